/*
 * Wraps a JUCE MirraProcessor as one CLAP plug-in instance. The static functions in the
 * clap_plugin_t table recover the instance from plugin_data and forward each host call to the
 * matching member. init sets up JUCE, looks up host extensions, and builds the processor, bus
 * layout, parameter map, editor window and message pump; destroy takes these down in reverse and
 * deletes the instance. Calls the host only allows on its main thread (latency changed, parameter
 * rescan, mark dirty) are gathered as bits in mainThreadWork and run at once or later from
 * onMainThread or onTimer. Listener callbacks turn the processor's own changes into host events,
 * and flags keep values the host just applied from being sent back.
 */
#include "clap/ClapPlugin.h"

#include "clap/ClapExtensions.h"
#include "clap/StateStreams.h"
#include "core/MirraProcessor.h"

#include <cstring>

namespace tavrin::clap
{
namespace
{
    ClapPlugin& self (const clap_plugin_t* p) { return ClapPlugin::from (p); }

    bool pluginInit (const clap_plugin_t* p) { return self (p).init(); }
    void pluginDestroy (const clap_plugin_t* p) { self (p).destroy(); }
    bool pluginActivate (const clap_plugin_t* p, double rate, uint32_t minFrames, uint32_t maxFrames)
    {
        return self (p).activate (rate, minFrames, maxFrames);
    }
    void pluginDeactivate (const clap_plugin_t* p) { self (p).deactivate(); }
    bool pluginStartProcessing (const clap_plugin_t* p) { return self (p).startProcessing(); }
    void pluginStopProcessing (const clap_plugin_t* p) { self (p).stopProcessing(); }
    void pluginReset (const clap_plugin_t* p) { self (p).reset(); }
    clap_process_status pluginProcess (const clap_plugin_t* p, const clap_process_t* process)
    {
        // A null process struct gets an error status instead of being dereferenced.
        return process != nullptr ? self (p).process (*process) : CLAP_PROCESS_ERROR;
    }
    const void* pluginExtension (const clap_plugin_t* p, const char* id) { return self (p).getExtension (id); }
    void pluginOnMainThread (const clap_plugin_t* p) { self (p).onMainThread(); }
} // namespace

// Every function slot of the C table is filled, and plugin_data points back here so from() can
// recover the instance; the host reaches this object only through that table.
ClapPlugin::ClapPlugin (const clap_plugin_descriptor_t& descriptor, const clap_host_t& h) : host (h)
{
    plugin.desc = &descriptor;
    plugin.plugin_data = this;
    plugin.init = pluginInit;
    plugin.destroy = pluginDestroy;
    plugin.activate = pluginActivate;
    plugin.deactivate = pluginDeactivate;
    plugin.start_processing = pluginStartProcessing;
    plugin.stop_processing = pluginStopProcessing;
    plugin.reset = pluginReset;
    plugin.process = pluginProcess;
    plugin.get_extension = pluginExtension;
    plugin.on_main_thread = pluginOnMainThread;
}

ClapPlugin::~ClapPlugin() = default;

// The host gets the address of the embedded table, and the object lives until destroy deletes it.
const clap_plugin_t* ClapPlugin::create (const clap_plugin_descriptor_t& descriptor, const clap_host_t& host)
{
    // Nothing of JUCE yet: the factory may be called on any thread, init comes on the main one.
    return &(new ClapPlugin (descriptor, host))->plugin;
}

// The pointer must be a table made by create; nothing is checked.
ClapPlugin& ClapPlugin::from (const clap_plugin_t* p) { return *static_cast<ClapPlugin*> (p->plugin_data); }

template <typename Extension>
const Extension* ClapPlugin::hostExtension (const char* id) const
{
    // A host without get_extension yields null for every extension, and callers treat null as a
    // feature the host lacks.
    return host.get_extension != nullptr ? static_cast<const Extension*> (host.get_extension (&host, id)) : nullptr;
}

bool ClapPlugin::init()
{
    juceLibrary = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    // The host's main thread becomes JUCE's message thread, so JUCE code run from the host's
    // main-thread calls passes JUCE's own thread checks.
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();

    hostParams = hostExtension<clap_host_params_t> (CLAP_EXT_PARAMS);
    hostLatency = hostExtension<clap_host_latency_t> (CLAP_EXT_LATENCY);
    hostState = hostExtension<clap_host_state_t> (CLAP_EXT_STATE);
    hostThreadCheck = hostExtension<clap_host_thread_check_t> (CLAP_EXT_THREAD_CHECK);

    // The factory result is kept only if it is a MirraProcessor; anything else is freed by the
    // unique_ptr and init fails.
    std::unique_ptr<juce::AudioProcessor> created (createPluginFilter());
    if (dynamic_cast<MirraProcessor*> (created.get()) != nullptr)
        processor.reset (static_cast<MirraProcessor*> (created.release()));
    if (processor == nullptr)
        return false;

    // The CLAP ports are fixed: stereo main in and out, stereo sidechain always present.
    juce::AudioProcessor::BusesLayout layout;
    // Two stereo inputs, main then sidechain; a processor that refuses this layout fails init.
    layout.inputBuses.add (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    if (! processor->setBusesLayout (layout))
        return false;
    processor->setPlayHead (&playHead);

    parameters = std::make_unique<ParameterMap> (*processor);
    // CLAP addresses parameters by id, so duplicate ids fail init.
    if (! parameters->hasUniqueIds())
        return false;

    window = std::make_unique<EditorWindow> (*processor, host);
    // The listener is added only after parameters exists, because its callbacks look indices up
    // there.
    processor->addListener (this);
    pump.start (host);
    return true;
}

void ClapPlugin::destroy()
{
    // Deactivating first makes releaseResources run while the processor still exists.
    if (active)
        deactivate();
    window.reset(); // the editor goes before its processor and before JUCE's message loop
    pump.stop();
    if (processor != nullptr)
        processor->removeListener (this);
    processor.reset();
    // JUCE shuts down only after the editor and processor are gone; delete this must stay last,
    // since nothing may touch members afterwards.
    juceLibrary.reset();
    delete this;
}

bool ClapPlugin::activate (double sampleRate, uint32_t minFrames, uint32_t maxFrames)
{
    juce::ignoreUnused (minFrames);
    // Rejects a missing processor, a second activate, a zero, negative or NaN rate (the negated
    // test also catches NaN), and a zero maximum block.
    if (processor == nullptr || active || ! (sampleRate > 0.0) || maxFrames == 0)
        return false;

    // Longer host blocks are run in pieces, so the working buffers stay small whatever the host offers.
    maxBlock = (int) std::min<uint32_t> (maxFrames, (uint32_t) largestBlock);
    sidechainScratch.setSize (2, maxBlock, false, true, false);
    spareOutput.setSize (2, maxBlock, false, true, false);
    midi.clear();
    midi.ensureSize ((size_t) maxMidiEventsPerBlock * 16);

    // While set, audioProcessorChanged ignores latency reports raised by prepareToPlay; the value
    // is read right after.
    activating = true;
    processor->setProcessingPrecision (juce::AudioProcessor::singlePrecision);
    processor->setNonRealtime (false);
    processor->setRateAndBufferSizeDetails (sampleRate, maxBlock);
    processor->prepareToPlay (sampleRate, maxBlock);
    activating = false;

    // The latency is fixed from here until deactivate; the host hears of a change now.
    activeLatency = processor->getLatencySamples();
    // A negative latencyToldToHost means the host never asked, so there is nothing to correct. For
    // example, told 0 and prepared with 64, the host is notified.
    if (activeLatency != latencyToldToHost && latencyToldToHost >= 0 && hostLatency != nullptr)
        hostLatency->changed (&host);
    // Cleared so that a latency change during this activation can ask for one restart again.
    restartRequested = false;
    active = true;
    return true;
}

void ClapPlugin::deactivate()
{
    if (! active)
        return;
    active = false;
    // A deactivated instance is also no longer processing.
    processing = false;
    processor->releaseResources();
}

bool ClapPlugin::startProcessing()
{
    processing = true;
    return true;
}

void ClapPlugin::stopProcessing() { processing = false; }

void ClapPlugin::reset()
{
    // Only while active, since the processor is prepared only between activate and deactivate.
    if (active && processor != nullptr)
        processor->reset();
}

const void* ClapPlugin::getExtension (const char* id) const { return findExtension (id); }

bool ClapPlugin::isMainThread() const
{
    // The host's thread-check is preferred; without it, JUCE's message thread (set in init) stands
    // in.
    if (hostThreadCheck != nullptr && hostThreadCheck->is_main_thread != nullptr)
        return hostThreadCheck->is_main_thread (&host);
    return juce::MessageManager::existsAndIsCurrentThread();
}

void ClapPlugin::onMainThread()
{
    // Before a successful init there is nothing to pump or report.
    if (! isReady())
        return;
    pump.dispatch();
    doMainThreadWork();
    pump.callbackArrived();
}

void ClapPlugin::onTimer (clap_id timerId)
{
    // Timers the pump did not register are ignored.
    if (! isReady() || ! pump.isOurTimer (timerId))
        return;
    pump.dispatch();
    doMainThreadWork();
}

//==============================================================================
// Host calls that the CLAP rules keep to the main thread, asked for from anywhere.

void ClapPlugin::requestMainThreadWork (uint32_t work)
{
    // fetch_or merges bits, so repeated requests before the work runs collapse into one.
    mainThreadWork.fetch_or (work);
    // The work runs at once only on the main thread outside process or flush. Otherwise the host
    // is asked for a main-thread callback, unless the pump has a host timer whose onTimer will
    // pick it up.
    if (isMainThread() && ! inAudioContext())
        doMainThreadWork();
    else if (! pump.hasHostTimer() && host.request_callback != nullptr)
        host.request_callback (&host);
}

void ClapPlugin::doMainThreadWork()
{
    // exchange takes all pending bits at once; bits set after it wait for the next call.
    const uint32_t work = mainThreadWork.exchange (0);
    // Only while inactive, because an active instance asks for a restart instead, and only when
    // the host's last answer is out of date.
    if ((work & latencyChangedWork) != 0 && ! active && hostLatency != nullptr
        && processor->getLatencySamples() != latencyToldToHost)
        hostLatency->changed (&host);
    if ((work & rescanTextWork) != 0 && hostParams != nullptr)
        hostParams->rescan (&host, CLAP_PARAM_RESCAN_TEXT | CLAP_PARAM_RESCAN_INFO);
    if ((work & markDirtyWork) != 0 && hostState != nullptr)
        hostState->mark_dirty (&host);
}

//==============================================================================
// clap.params, clap.state, clap.latency bodies that need the processor.

bool ClapPlugin::parameterValue (clap_id id, double& value) const
{
    const auto* p = parameters->find (id);
    if (p == nullptr)
        return false;
    // The value is in plain units, as the host sees the parameter.
    value = p->currentPlain();
    return true;
}

void ClapPlugin::applyParameterEvent (const clap_event_param_value_t& event)
{
    // Unknown ids (and mismatched cookies, as ParameterMap judges them) are dropped silently.
    const auto* p = parameters->find (event.param_id, event.cookie);
    if (p == nullptr)
        return;
    const float normalised = p->normalisedFromPlain (event.value);
    // NaN and unchanged values are skipped, so a no-op raises no listener callback.
    if (std::isnan (normalised) || normalised == p->parameter->getValue())
        return;

    // The same call the VST3 wrapper makes, so the processor's raw values and listeners see it.
    if (inAudioContext())
    {
        // The scoped setter restores the flag on exit, so the processor's notification of this
        // value is not echoed into the output list.
        const juce::ScopedValueSetter<bool> applying (applyingInAudioContext, true);
        p->parameter->setValueNotifyingHost (normalised);
    }
    else
    {
        // The listener tests this flag together with isMainThread, so an audio-thread change that
        // lands meanwhile is still reported.
        applyingOnMainThread = true;
        p->parameter->setValueNotifyingHost (normalised);
        applyingOnMainThread = false;
    }
}

bool ClapPlugin::saveState (const clap_ostream_t& stream)
{
    juce::MemoryBlock data;
    processor->getStateInformation (data);
    // An empty state counts as a failed save.
    return data.getSize() > 0 && writeWhole (stream, data);
}

bool ClapPlugin::loadState (const clap_istream_t& stream)
{
    juce::MemoryBlock data;
    // Fails on a read error, an empty blob, or one larger than int, since restoreState takes an
    // int size.
    if (! readWhole (stream, data) || data.getSize() == 0 || data.getSize() > (size_t) std::numeric_limits<int>::max())
        return false;

    bool restored = false;
    {
        // The host gave these values; it rescans them rather than hearing them as automation.
        applyingOnMainThread = true;
        restored = processor->restoreState (data.getData(), (int) data.getSize());
        applyingOnMainThread = false;
    }
    if (restored && hostParams != nullptr)
        hostParams->rescan (&host, CLAP_PARAM_RESCAN_VALUES);
    return restored;
}

uint32_t ClapPlugin::latency()
{
    // Active instances report the frozen value. The answer is recorded so later changes can be
    // compared with what the host knows, and a negative latency is reported as 0.
    latencyToldToHost = active ? activeLatency : processor->getLatencySamples();
    return (uint32_t) std::max (0, latencyToldToHost);
}

//==============================================================================
// Changes made inside the plug-in, back to the host.

void ClapPlugin::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue)
{
    // Echo check: in the audio context the per-call flag applies; elsewhere only the main thread
    // during a host-driven apply.
    if (inAudioContext() ? applyingInAudioContext : (applyingOnMainThread && isMainThread()))
        return;
    // Indices outside the map give null and send nothing.
    if (const auto* p = parameters->at ((uint32_t) index))
        sendToHost ({ CLAP_EVENT_PARAM_VALUE, p->id, p->plainFromNormalised (newValue) });
}

void ClapPlugin::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    if (const auto* p = parameters->at ((uint32_t) index))
        sendToHost ({ CLAP_EVENT_PARAM_GESTURE_BEGIN, p->id, 0.0 });
}

void ClapPlugin::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
{
    if (const auto* p = parameters->at ((uint32_t) index))
        sendToHost ({ CLAP_EVENT_PARAM_GESTURE_END, p->id, 0.0 });
}

void ClapPlugin::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details)
{
    if (details.latencyChanged && ! activating)
    {
        // While active the latency is frozen: the host must restart us to take the new one.
        if (active)
        {
            // exchange makes one restart request per activation; activate clears the flag again.
            if (processor->getLatencySamples() != activeLatency && ! restartRequested.exchange (true))
                host.request_restart (&host);
        }
        else
        {
            requestMainThreadWork (latencyChangedWork);
        }
    }
    if (details.parameterInfoChanged)
        requestMainThreadWork (rescanTextWork);
    // The host's own state load leaves its copy clean.
    const bool hostLoadingState = applyingOnMainThread && isMainThread();
    // Program changes and other non-parameter state mark the host's saved copy dirty.
    if ((details.nonParameterStateChanged || details.programChanged) && ! hostLoadingState)
        requestMainThreadWork (markDirtyWork);
}
} // namespace tavrin::clap
