// The C tables of the extensions the plug-in offers; each entry forwards to the instance.
#include "clap/ClapExtensions.h"

#include "clap/ClapPlugin.h"

#include <clap/ext/audio-ports.h>
#include <clap/ext/gui.h>
#include <clap/ext/latency.h>
#include <clap/ext/note-ports.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/ext/timer-support.h>

#include <cstring>

namespace tavrin::clap
{
namespace
{
    // Most entries below call this before touching the instance, so until the instance reports
    // ready they return false, zero or nothing.
    bool ready (const clap_plugin_t* p) { return ClapPlugin::from (p).isReady(); }

    // strncpy leaves the copy unterminated when the name fills capacity - 1 bytes, so the last
    // byte is set to zero by hand; capacity must be at least 1.
    void copyName (const char* name, char* destination, size_t capacity)
    {
        std::strncpy (destination, name, capacity - 1);
        destination[capacity - 1] = 0;
    }

    //==========================================================================
    // clap.audio-ports: stereo main in and out (a pair for in-place processing), and the
    // sidechain as a second stereo input.
    enum PortId : clap_id
    {
        // The main ports share id 0, which is what lets the main input name the main output as its
        // in-place partner.
        mainPort = 0,
        sidechainPort = 1
    };

    // Inputs are main plus sidechain (2); the output is the main port alone (1). The plug-in
    // argument is not used, which is why audioPortInfo can pass nullptr.
    uint32_t audioPortCount (const clap_plugin_t*, bool isInput) { return isInput ? 2 : 1; }

    bool audioPortInfo (const clap_plugin_t*, uint32_t index, bool isInput, clap_audio_port_info_t* info)
    {
        // The index is checked against the same count the host was given, so index 1 is valid for
        // inputs only, and index 1 on the output side returns false.
        if (info == nullptr || index >= audioPortCount (nullptr, isInput))
            return false;
        // Zeroing first leaves every field that is not set below at zero.
        std::memset (info, 0, sizeof (*info));
        const bool main = index == 0;
        info->id = main ? mainPort : sidechainPort;
        // Index 0 is named Input or Output by direction; index 1 can only be the input sidechain.
        copyName (main ? (isInput ? "Input" : "Output") : "Sidechain", info->name, sizeof (info->name));
        // Only index 0 is flagged as main; the sidechain gets no flags.
        info->flags = main ? CLAP_AUDIO_PORT_IS_MAIN : 0;
        info->channel_count = 2;
        info->port_type = CLAP_PORT_STEREO;
        // The sidechain has no in-place partner, so it gets CLAP_INVALID_ID.
        info->in_place_pair = main ? mainPort : CLAP_INVALID_ID;
        return true;
    }

    const clap_plugin_audio_ports_t audioPorts = { audioPortCount, audioPortInfo };

    //==========================================================================
    // clap.note-ports: one MIDI input, for MIDI learn.
    uint32_t notePortCount (const clap_plugin_t*, bool isInput) { return isInput ? 1 : 0; }

    bool notePortInfo (const clap_plugin_t*, uint32_t index, bool isInput, clap_note_port_info_t* info)
    {
        // Only input index 0 exists, matching notePortCount's 1 and 0.
        if (info == nullptr || ! isInput || index != 0)
            return false;
        std::memset (info, 0, sizeof (*info));
        info->id = 0;
        // MIDI is both the only dialect offered and the preferred one.
        info->supported_dialects = CLAP_NOTE_DIALECT_MIDI;
        info->preferred_dialect = CLAP_NOTE_DIALECT_MIDI;
        copyName ("MIDI In", info->name, sizeof (info->name));
        return true;
    }

    const clap_plugin_note_ports_t notePorts = { notePortCount, notePortInfo };

    //==========================================================================
    // clap.params
    uint32_t paramCount (const clap_plugin_t* p) { return ready (p) ? ClapPlugin::from (p).parameterMap().size() : 0; }

    bool paramInfo (const clap_plugin_t* p, uint32_t index, clap_param_info_t* info)
    {
        // The && chain checks info before dereferencing it, and readiness before reaching the
        // parameter map; the result of fillInfo is passed back as is.
        return info != nullptr && ready (p) && ClapPlugin::from (p).parameterMap().fillInfo (index, *info);
    }

    bool paramValue (const clap_plugin_t* p, clap_id id, double* value)
    {
        // The value comes from the instance, not from the parameter map.
        return value != nullptr && ready (p) && ClapPlugin::from (p).parameterValue (id, *value);
    }

    bool paramValueToText (const clap_plugin_t* p, clap_id id, double value, char* display, uint32_t size)
    {
        // Conversion to text is left to the parameter map.
        return ready (p) && ClapPlugin::from (p).parameterMap().valueToText (id, value, display, size);
    }

    bool paramTextToValue (const clap_plugin_t* p, clap_id id, const char* display, double* value)
    {
        // The value pointer is checked before it is dereferenced, so a null pointer gives false.
        return value != nullptr && ready (p) && ClapPlugin::from (p).parameterMap().textToValue (id, display, *value);
    }

    void paramFlush (const clap_plugin_t* p, const clap_input_events_t* in, const clap_output_events_t* out)
    {
        // Before the instance is ready, nothing is read from in or written to out.
        if (ready (p))
            ClapPlugin::from (p).flushParameters (in, out);
    }

    // The initializer is positional, so the functions must stay in the order of the fields of
    // clap_plugin_params_t.
    const clap_plugin_params_t params = { paramCount, paramInfo, paramValue, paramValueToText, paramTextToValue, paramFlush };

    //==========================================================================
    // clap.state
    bool stateSave (const clap_plugin_t* p, const clap_ostream_t* stream)
    {
        // A null stream or an instance that is not ready gives false without touching the stream.
        return stream != nullptr && ready (p) && ClapPlugin::from (p).saveState (*stream);
    }

    bool stateLoad (const clap_plugin_t* p, const clap_istream_t* stream)
    {
        // Loading has the same guards as saving; its result is whatever loadState returns.
        return stream != nullptr && ready (p) && ClapPlugin::from (p).loadState (*stream);
    }

    const clap_plugin_state_t state = { stateSave, stateLoad };

    //==========================================================================
    // clap.latency
    uint32_t latencyGet (const clap_plugin_t* p) { return ready (p) ? ClapPlugin::from (p).latency() : 0; }

    // Latency reads as 0 until the instance is ready.
    const clap_plugin_latency_t latency = { latencyGet };

    //==========================================================================
    // clap.timer-support: the host's timer drives JUCE's message thread (MessagePump).
    void timerFired (const clap_plugin_t* p, clap_id timerId) { ClapPlugin::from (p).onTimer (timerId); }

    // Unlike most entries here, timer calls are forwarded without the ready check.
    const clap_plugin_timer_support_t timerSupport = { timerFired };

    //==========================================================================
    // clap.gui: the editor embedded in a host window (x11).
    EditorWindow* window (const clap_plugin_t* p) { return ready (p) ? &ClapPlugin::from (p).editorWindow() : nullptr; }

    bool guiApiSupported (const clap_plugin_t*, const char* api, bool isFloating)
    {
        // The answer depends only on the API name and floating flag, never on the instance.
        return EditorWindow::isApiSupported (api, isFloating);
    }

    bool guiPreferredApi (const clap_plugin_t*, const char** api, bool* isFloating)
    {
        // Both out-pointers must be present; the answer is always an embedded X11 window.
        if (api == nullptr || isFloating == nullptr)
            return false;
        *api = CLAP_WINDOW_API_X11;
        *isFloating = false;
        return true;
    }

    bool guiCreate (const clap_plugin_t* p, const char* api, bool isFloating)
    {
        // window() gives nullptr before the instance is ready, so each GUI call below returns
        // false until then.
        auto* w = window (p);
        return w != nullptr && w->create (api, isFloating);
    }

    void guiDestroy (const clap_plugin_t* p)
    {
        if (auto* w = window (p))
            w->destroy();
    }

    // Scale requests are always refused.
    bool guiSetScale (const clap_plugin_t*, double) { return false; }

    bool guiGetSize (const clap_plugin_t* p, uint32_t* width, uint32_t* height)
    {
        auto* w = window (p);
        // All pointers are checked before getSize writes through them.
        return w != nullptr && width != nullptr && height != nullptr && w->getSize (*width, *height);
    }

    bool guiCanResize (const clap_plugin_t* p)
    {
        auto* w = window (p);
        // The answer is the editor window's own.
        return w != nullptr && w->canResize();
    }

    bool guiResizeHints (const clap_plugin_t* p, clap_gui_resize_hints_t* hints)
    {
        auto* w = window (p);
        // A null hints pointer gives false.
        return w != nullptr && hints != nullptr && w->getResizeHints (*hints);
    }

    bool guiAdjustSize (const clap_plugin_t* p, uint32_t* width, uint32_t* height)
    {
        auto* w = window (p);
        // The window may change width and height in place to a size it accepts.
        return w != nullptr && width != nullptr && height != nullptr && w->adjustSize (*width, *height);
    }

    bool guiSetSize (const clap_plugin_t* p, uint32_t width, uint32_t height)
    {
        auto* w = window (p);
        return w != nullptr && w->setSize (width, height);
    }

    bool guiSetParent (const clap_plugin_t* p, const clap_window_t* parent)
    {
        auto* w = window (p);
        // A null parent window gives false.
        return w != nullptr && parent != nullptr && w->setParent (*parent);
    }

    // Floating windows are not offered.
    bool guiSetTransient (const clap_plugin_t*, const clap_window_t*) { return false; }
    // The suggested title is ignored.
    void guiSuggestTitle (const clap_plugin_t*, const char*) {}

    bool guiShow (const clap_plugin_t* p)
    {
        auto* w = window (p);
        return w != nullptr && w->show();
    }

    bool guiHide (const clap_plugin_t* p)
    {
        auto* w = window (p);
        return w != nullptr && w->hide();
    }

    // This initializer is positional too, so the functions must match the field order of
    // clap_plugin_gui_t.
    const clap_plugin_gui_t gui = { guiApiSupported, guiPreferredApi, guiCreate,     guiDestroy,   guiSetScale,
                                    guiGetSize,      guiCanResize,    guiResizeHints, guiAdjustSize, guiSetSize,
                                    guiSetParent,    guiSetTransient, guiSuggestTitle, guiShow,     guiHide };

    struct Extension
    {
        const char* id;
        const void* table;
    };

    // Each entry pairs a CLAP extension id with its table; an extension not listed here is one the
    // plug-in does not offer.
    const Extension extensions[] = {
        { CLAP_EXT_GUI, &gui },
        { CLAP_EXT_AUDIO_PORTS, &audioPorts }, { CLAP_EXT_NOTE_PORTS, &notePorts },
        { CLAP_EXT_PARAMS, &params },          { CLAP_EXT_STATE, &state },
        { CLAP_EXT_LATENCY, &latency },        { CLAP_EXT_TIMER_SUPPORT, &timerSupport },
    };
} // namespace

// A linear search compares the requested id with each entry in turn and returns the first match.
const void* findExtension (const char* id)
{
    // A null id returns nullptr, as does an unknown id after the loop.
    if (id == nullptr)
        return nullptr;
    for (const auto& e : extensions)
        if (std::strcmp (e.id, id) == 0)
            return e.table;
    return nullptr;
}
} // namespace tavrin::clap
