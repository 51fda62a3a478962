/*
 * Loads the built CLAP library once per test run and wraps it in a scripted host and a plug-in
 * instance for the tests. TestHost fills the host structure and its host-side extensions with
 * callbacks that only count or record what the plug-in asks for. Instance creates and initialises
 * a plug-in from the factory, keeps its extensions, and drives activation, processing, parameter
 * flushes and state save and load. InputEvents and OutputEvents back the event lists handed to
 * process and flush. Host main-thread work happens only when a test calls runMainThread, which
 * fires the registered timers and then answers a pending callback request.
 */
#include "ClapTestHost.h"

#include "TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

namespace mirra::test
{
namespace
{
    // The built library, opened on first use. At the end of the run the host's last calls are
    // made: deinit, then unloading, which must find no thread of the library still running.
    class Library : public ::testing::Environment
    {
    public:
        // Opens the library and calls init on its entry only on the first call; later calls return
        // the cached entry. Any failure aborts the whole run.
        const clap_plugin_entry_t& entry()
        {
            if (handle == nullptr)
            {
                handle = dlopen (MIRRA_CLAP_PATH, RTLD_NOW | RTLD_LOCAL);
                if (handle == nullptr)
                {
                    ADD_FAILURE() << "dlopen " << MIRRA_CLAP_PATH << ": " << dlerror();
                    std::abort();
                }
                loaded = static_cast<const clap_plugin_entry_t*> (dlsym (handle, "clap_entry"));
                if (loaded == nullptr || ! loaded->init (MIRRA_CLAP_PATH))
                    std::abort();
            }
            return *loaded;
        }

        // Runs once, after all tests. deinit has to come before dlclose, because the entry's
        // functions live in the library being closed.
        void TearDown() override
        {
            if (handle == nullptr)
                return;
            loaded->deinit();
            EXPECT_EQ (dlclose (handle), 0) << dlerror();
            handle = nullptr;
            loaded = nullptr;
            // RTLD_NOLOAD loads nothing; it returns a handle only if the library is still mapped,
            // so nullptr shows that dlclose really unloaded it.
            EXPECT_EQ (dlopen (MIRRA_CLAP_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr) << "the library stayed loaded";
            // A thread of the library left running would now run unmapped code.
            std::this_thread::sleep_for (std::chrono::milliseconds (200));
        }

    private:
        void* handle = nullptr;
        const clap_plugin_entry_t* loaded = nullptr;
    };

    // Registered during static initialisation. gtest takes ownership and calls TearDown at the end
    // of the run.
    Library* const library = static_cast<Library*> (::testing::AddGlobalTestEnvironment (new Library));
} // namespace

const clap_plugin_entry_t& clapEntry() { return library->entry(); }

const clap_plugin_factory_t& clapFactory()
{
    // Asks the entry for the plug-in factory on every call; the entry opens the library on first
    // use.
    return *static_cast<const clap_plugin_factory_t*> (clapEntry().get_factory (CLAP_PLUGIN_FACTORY_ID));
}

//==============================================================================
TestHost::TestHost (Options o) : options (o)
{
    host.clap_version = CLAP_VERSION;
    // host_data points back at this TestHost, so the captureless callbacks below can reach it from
    // h alone.
    host.host_data = this;
    host.name = "MIRRA test host";
    host.vendor = "Tavrin DSP";
    host.url = "";
    host.version = "1.0";
    host.get_extension = extension;
    // Restart and callback requests are only counted; the tests and runMainThread act on the
    // counts.
    host.request_restart = [] (const clap_host_t* h) { ++from (h).restartRequests; };
    host.request_process = [] (const clap_host_t*) {};
    host.request_callback = [] (const clap_host_t* h) { ++from (h).callbackRequests; };

    params.rescan = [] (const clap_host_t* h, clap_param_rescan_flags flags) { from (h).rescans.push_back (flags); };
    params.clear = [] (const clap_host_t*, clap_id, clap_param_clear_flags) {};
    params.request_flush = [] (const clap_host_t* h) { ++from (h).flushRequests; };
    latency.changed = [] (const clap_host_t* h) { ++from (h).latencyChanges; };
    state.mark_dirty = [] (const clap_host_t* h) { ++from (h).dirtyMarks; };
    // Ids are the current list size plus 7, so the first timer gets 7 and the second 8.
    // timerPeriod keeps only the last period asked for.
    timerSupport.register_timer = [] (const clap_host_t* h, uint32_t period, clap_id* id)
    {
        auto& self = from (h);
        self.timerPeriod = period;
        *id = (clap_id) self.timers.size() + 7;
        self.timers.push_back (*id);
        return true;
    };
    // An id that is not in the list returns false, so unregistering the same id twice is reported
    // to the plug-in.
    timerSupport.unregister_timer = [] (const clap_host_t* h, clap_id id)
    {
        auto& list = from (h).timers;
        const auto it = std::find (list.begin(), list.end(), id);
        if (it == list.end())
            return false;
        list.erase (it);
        return true;
    };
    audioPorts.is_rescan_flag_supported = [] (const clap_host_t*, uint32_t) { return false; };
    audioPorts.rescan = [] (const clap_host_t*, uint32_t) {};
    notePorts.supported_dialects = [] (const clap_host_t*) { return (uint32_t) CLAP_NOTE_DIALECT_MIDI; };
    notePorts.rescan = [] (const clap_host_t*, uint32_t) {};
    gui.resize_hints_changed = [] (const clap_host_t*) {};
    // Records every request and answers with the acceptResize option.
    gui.request_resize = [] (const clap_host_t* h, uint32_t width, uint32_t height)
    {
        auto& self = from (h);
        self.resizeRequests.emplace_back (width, height);
        return self.options.acceptResize;
    };
    gui.request_show = [] (const clap_host_t*) { return false; };
    gui.request_hide = [] (const clap_host_t*) { return false; };
    gui.closed = [] (const clap_host_t*, bool) {};
}

const void* TestHost::extension (const clap_host_t* h, const char* id)
{
    auto& self = from (h);
    if (std::strcmp (id, CLAP_EXT_PARAMS) == 0)
        return &self.params;
    if (std::strcmp (id, CLAP_EXT_LATENCY) == 0)
        return &self.latency;
    if (std::strcmp (id, CLAP_EXT_STATE) == 0)
        return &self.state;
    // Timer support is offered only when the option asks for it, which gives a host with
    // request_callback only. Any unknown id gets nullptr.
    if (std::strcmp (id, CLAP_EXT_TIMER_SUPPORT) == 0 && self.options.timerSupport)
        return &self.timerSupport;
    if (std::strcmp (id, CLAP_EXT_AUDIO_PORTS) == 0)
        return &self.audioPorts;
    if (std::strcmp (id, CLAP_EXT_NOTE_PORTS) == 0)
        return &self.notePorts;
    if (std::strcmp (id, CLAP_EXT_GUI) == 0)
        return &self.gui;
    return nullptr;
}

void TestHost::runMainThread (const clap_plugin_t* plugin)
{
    // Timers fire only if the plug-in exposes timer support. A copy of the list is iterated, so a
    // callback that registers or unregisters a timer leaves the loop intact.
    if (const auto* t = static_cast<const clap_plugin_timer_support_t*> (plugin->get_extension (plugin, CLAP_EXT_TIMER_SUPPORT)))
        for (const auto id : std::vector<clap_id> (timers))
            t->on_timer (plugin, id);

    // exchange(0) takes and clears the pending count in one step, so several requests since the
    // last run lead to one on_main_thread call.
    if (callbackRequests.exchange (0) > 0)
        plugin->on_main_thread (plugin);
}

//==============================================================================
InputEvents::InputEvents()
{
    // ctx holds this object's address, which the size and get callbacks read back.
    list.ctx = this;
    list.size = [] (const clap_input_events_t* l) { return (uint32_t) static_cast<const InputEvents*> (l->ctx)->offsets.size(); };
    list.get = [] (const clap_input_events_t* l, uint32_t index) -> const clap_event_header_t*
    {
        const auto* self = static_cast<const InputEvents*> (l->ctx);
        // Out-of-range indices get nullptr rather than reading past the offsets.
        if (index >= self->offsets.size())
            return nullptr;
        return reinterpret_cast<const clap_event_header_t*> (self->storage.data() + self->offsets[index]);
    };
}

// The byte size is rounded up to whole 8-byte words: 56 bytes take 7 words, 57 take 8. Each event
// is copied at the old end of storage, and that index goes into offsets. Because indices are kept
// rather than pointers, a later resize that moves storage leaves earlier events reachable.
void InputEvents::add (const void* event, uint32_t size)
{
    offsets.push_back (storage.size());
    const size_t words = (size + 7) / 8;
    storage.resize (storage.size() + words);
    std::memcpy (storage.data() + offsets.back(), event, size);
}

void InputEvents::parameter (uint32_t time, clap_id id, double value)
{
    clap_event_param_value_t e {};
    e.header = { sizeof (e), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
    e.param_id = id;
    // -1 for note id, port, channel and key is the CLAP wildcard, so the value applies to the
    // parameter as a whole.
    e.note_id = -1;
    e.port_index = -1;
    e.channel = -1;
    e.key = -1;
    e.value = value;
    add (&e, sizeof (e));
}

void InputEvents::midi (uint32_t time, uint8_t status, uint8_t data1, uint8_t data2)
{
    clap_event_midi_t e {};
    e.header = { sizeof (e), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_MIDI, 0 };
    // The three MIDI bytes go out unchanged on port 0.
    e.port_index = 0;
    e.data[0] = status;
    e.data[1] = data1;
    e.data[2] = data2;
    add (&e, sizeof (e));
}

OutputEvents::OutputEvents()
{
    list.ctx = this;
    list.try_push = [] (const clap_output_events_t* l, const clap_event_header_t* header)
    {
        auto* self = static_cast<OutputEvents*> (l->ctx);
        // Keeps the type and time, plus the parameter id for value and gesture events and the
        // value for value events. Other types record CLAP_INVALID_ID and 0.0.
        Event e { header->type, header->time, CLAP_INVALID_ID, 0.0 };
        if (header->type == CLAP_EVENT_PARAM_VALUE)
        {
            const auto* v = reinterpret_cast<const clap_event_param_value_t*> (header);
            e.paramId = v->param_id;
            e.value = v->value;
        }
        else if (header->type == CLAP_EVENT_PARAM_GESTURE_BEGIN || header->type == CLAP_EVENT_PARAM_GESTURE_END)
        {
            e.paramId = reinterpret_cast<const clap_event_param_gesture_t*> (header)->param_id;
        }
        self->events.push_back (e);
        // Always accepts, so the plug-in never sees a full output queue.
        return true;
    };
}

//==============================================================================
Instance::Instance (TestHost& h, const clap_plugin_factory_t& factory) : host (h)
{
    plugin = factory.create_plugin (&factory, host.get(), pluginId);
    // Failing to create or initialise the plug-in, or a missing one of the five extensions below,
    // aborts the run.
    if (plugin == nullptr || ! plugin->init (plugin))
    {
        ADD_FAILURE() << "the plug-in did not start";
        std::abort();
    }
    params = static_cast<const clap_plugin_params_t*> (plugin->get_extension (plugin, CLAP_EXT_PARAMS));
    state = static_cast<const clap_plugin_state_t*> (plugin->get_extension (plugin, CLAP_EXT_STATE));
    latency = static_cast<const clap_plugin_latency_t*> (plugin->get_extension (plugin, CLAP_EXT_LATENCY));
    audioPorts = static_cast<const clap_plugin_audio_ports_t*> (plugin->get_extension (plugin, CLAP_EXT_AUDIO_PORTS));
    notePorts = static_cast<const clap_plugin_note_ports_t*> (plugin->get_extension (plugin, CLAP_EXT_NOTE_PORTS));
    if (params == nullptr || state == nullptr || latency == nullptr || audioPorts == nullptr || notePorts == nullptr)
    {
        ADD_FAILURE() << "an extension is missing";
        std::abort();
    }
}

Instance::~Instance()
{
    // deactivate undoes only what is running, so destroying an active instance first stops
    // processing and deactivates it.
    deactivate();
    plugin->destroy (plugin);
}

bool Instance::activate (double sampleRate, uint32_t maxFrames)
{
    // Asks for a minimum of 1 frame. Processing starts only after a successful activate, and the
    // result is true only when both succeeded. The flags let deactivate undo exactly what was
    // done.
    active = plugin->activate (plugin, sampleRate, 1, maxFrames);
    processing = active && plugin->start_processing (plugin);
    return processing;
}

void Instance::deactivate()
{
    if (processing)
        plugin->stop_processing (plugin);
    if (active)
        plugin->deactivate (plugin);
    // Clearing both flags makes a second call do nothing.
    processing = active = false;
}

ProcessCall::ProcessCall (const float* inL, const float* inR, float* outL, float* outR, const float* sideL,
                          const float* sideR, uint32_t frames, int64_t steadyTime, const InputEvents& in, OutputEvents& out)
    : inputs { const_cast<float*> (inL), const_cast<float*> (inR) },
      sidechain { const_cast<float*> (sideL), const_cast<float*> (sideR) },
      outputs { outL, outR }
{
    // The plug-in sees two stereo input ports, main then sidechain, and one stereo output port.
    // The process struct points into this object's member arrays, so it is valid only while the
    // ProcessCall lives.
    audioIn[0].data32 = inputs;
    audioIn[0].channel_count = 2;
    audioIn[1].data32 = sidechain;
    audioIn[1].channel_count = 2;
    audioOut.data32 = outputs;
    audioOut.channel_count = 2;

    process.steady_time = steadyTime;
    process.frames_count = frames;
    process.audio_inputs = audioIn;
    process.audio_outputs = &audioOut;
    process.audio_inputs_count = 2;
    process.audio_outputs_count = 1;
    process.in_events = in.get();
    process.out_events = out.get();
}

clap_process_status Instance::process (const float* inL, const float* inR, float* outL, float* outR, uint32_t frames,
                                       const InputEvents& in, OutputEvents& out, const float* sideL, const float* sideR)
{
    // A missing sidechain channel reads from this silent buffer of frames samples, which lives
    // until plugin->process returns.
    const std::vector<float> silence (frames, 0.0f);
    const ProcessCall call (inL, inR, outL, outR, sideL != nullptr ? sideL : silence.data(),
                            sideR != nullptr ? sideR : silence.data(), frames, steadyTime, in, out);
    // steady_time advances by frames on each call, giving 0, 256 and 512 for three blocks of 256.
    steadyTime += frames;
    return plugin->process (plugin, &call.process);
}

clap_id Instance::idOf (const std::string& name) const
{
    // Linear search by display name. An unknown name adds a failure but lets the test go on with
    // CLAP_INVALID_ID.
    for (uint32_t i = 0; i < params->count (plugin); ++i)
    {
        clap_param_info_t info {};
        if (params->get_info (plugin, i, &info) && name == info.name)
            return info.id;
    }
    ADD_FAILURE() << "no parameter " << name;
    return CLAP_INVALID_ID;
}

double Instance::value (clap_id id) const
{
    // The sentinel stays in the returned value if get_value fails, besides the failed expectation.
    double v = -12345.0;
    EXPECT_TRUE (params->get_value (plugin, id, &v));
    return v;
}

std::vector<double> Instance::allValues() const
{
    std::vector<double> values;
    // Values follow parameter index order, so vectors taken from two instances can be compared
    // element by element.
    for (uint32_t i = 0; i < params->count (plugin); ++i)
    {
        clap_param_info_t info {};
        params->get_info (plugin, i, &info);
        values.push_back (value (info.id));
    }
    return values;
}

void Instance::setValues (const std::vector<std::pair<clap_id, double>>& values)
{
    // All values go at time 0 through params->flush, outside process; any output events are
    // dropped.
    InputEvents in;
    for (const auto& [id, v] : values)
        in.parameter (0, id, v);
    OutputEvents out;
    params->flush (plugin, in.get(), out.get());
}

namespace
{
    // Simulates a host stream that moves a few bytes at a time.
    struct ChunkedStream
    {
        const std::vector<uint8_t>* source = nullptr;
        std::vector<uint8_t>* sink = nullptr;
        size_t position = 0;
        int call = 0;
        int64_t failAfter = -1;

        // Caps each transfer at 1 to 7 bytes, cycling with the call count: calls 0 to 6 allow 1 to
        // 7, then the cycle starts again at 1. Asking for 100 bytes on call 3 moves 4, so the
        // plug-in has to loop over short reads and writes.
        uint64_t nextChunk (uint64_t asked) { return std::min<uint64_t> (asked, (uint64_t) (call++ % 7) + 1); }
    };
} // namespace

bool Instance::save (std::vector<uint8_t>& bytes) const
{
    bytes.clear();
    ChunkedStream s;
    s.sink = &bytes;
    // Each write takes only the capped part and reports that count, leaving the plug-in to write
    // the rest.
    clap_ostream_t stream { &s, [] (const clap_ostream_t* st, const void* buffer, uint64_t size) -> int64_t
                            {
                                auto& c = *static_cast<ChunkedStream*> (st->ctx);
                                const auto n = c.nextChunk (size);
                                const auto* b = static_cast<const uint8_t*> (buffer);
                                c.sink->insert (c.sink->end(), b, b + n);
                                return (int64_t) n;
                            } };
    return state->save (plugin, &stream);
}

bool Instance::load (const std::vector<uint8_t>& bytes, int64_t failAfter) const
{
    ChunkedStream s;
    s.source = &bytes;
    s.failAfter = failAfter;
    clap_istream_t stream { &s, [] (const clap_istream_t* st, void* buffer, uint64_t size) -> int64_t
                            {
                                auto& c = *static_cast<ChunkedStream*> (st->ctx);
                                // Once failAfter bytes have been delivered, every read fails with
                                // -1.
                                if (c.failAfter >= 0 && (int64_t) c.position >= c.failAfter)
                                    return -1;
                                // Clamped to what remains of the source, so a read at the end
                                // returns 0.
                                const auto n = std::min<uint64_t> (c.nextChunk (size), c.source->size() - c.position);
                                std::memcpy (buffer, c.source->data() + c.position, n);
                                c.position += n;
                                return (int64_t) n;
                            } };
    return state->load (plugin, &stream);
}
} // namespace mirra::test
