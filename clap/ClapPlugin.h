#pragma once

#include "clap/EditorWindow.h"
#include "clap/MessagePump.h"
#include "clap/OutgoingEvents.h"
#include "clap/ParameterMap.h"
#include "clap/TransportPlayHead.h"

#include <clap/ext/latency.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/ext/thread-check.h>
#include <clap/plugin.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <thread>

class MirraProcessor;

namespace tavrin::clap
{
// One plug-in instance: a MirraProcessor driven through the CLAP calls of its host.
// Thread rules are those of the CLAP headers: [main-thread] calls come from the host's main
// thread, which is also JUCE's message thread; process, flush-while-active and reset come
// from the audio thread and neither allocate nor lock.
class ClapPlugin : private juce::AudioProcessorListener
{
public:
    static const clap_plugin_t* create (const clap_plugin_descriptor_t& descriptor, const clap_host_t& host);
    static ClapPlugin& from (const clap_plugin_t* plugin);

    // clap_plugin
    bool init();
    void destroy();
    bool activate (double sampleRate, uint32_t minFrames, uint32_t maxFrames);
    void deactivate();
    bool startProcessing();
    void stopProcessing();
    void reset();
    clap_process_status process (const clap_process_t& process);
    const void* getExtension (const char* id) const;
    void onMainThread();

    // False before a successful init: the extension tables then answer nothing.
    bool isReady() const { return processor != nullptr && parameters != nullptr; }

    // The wrapped processor, on the main thread (the editor's clap.gui extension builds on it).
    MirraProcessor& audioProcessor() const { return *processor; }

    // clap.params
    const ParameterMap& parameterMap() const { return *parameters; }
    bool parameterValue (clap_id id, double& value) const;
    void flushParameters (const clap_input_events_t* in, const clap_output_events_t* out);

    // clap.state
    bool saveState (const clap_ostream_t& stream);
    bool loadState (const clap_istream_t& stream);

    // clap.latency
    uint32_t latency();

    // clap.timer-support
    void onTimer (clap_id timerId);

    // clap.gui
    EditorWindow& editorWindow() const { return *window; }

private:
    ClapPlugin (const clap_plugin_descriptor_t& descriptor, const clap_host_t& host);
    ~ClapPlugin() override;

    // While process or flush runs, the thread that runs it and the host's output list: a
    // change the processor makes on that thread goes straight into the list.
    struct AudioContext;
    bool inAudioContext() const { return audioContextThread.load() == std::this_thread::get_id(); }

    template <typename Extension>
    const Extension* hostExtension (const char* id) const;

    bool isMainThread() const;
    void applyParameterEvent (const clap_event_param_value_t& event);
    void handleInputEvent (const clap_event_header_t& header, int blockStart);
    void sendToHost (const OutgoingEvent& event);
    void drainOutgoing (const clap_output_events_t* out);
    void runBlock (int start, int length);
    void requestMainThreadWork (uint32_t work);
    void doMainThreadWork();

    // juce::AudioProcessorListener
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override;
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override;

    enum MainThreadWork : uint32_t
    {
        latencyChangedWork = 1u << 0,
        rescanTextWork = 1u << 1,
        markDirtyWork = 1u << 2,
    };

    clap_plugin_t plugin {};
    const clap_host_t& host;
    const clap_host_params_t* hostParams = nullptr;
    const clap_host_latency_t* hostLatency = nullptr;
    const clap_host_state_t* hostState = nullptr;
    const clap_host_thread_check_t* hostThreadCheck = nullptr;

    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceLibrary;
    std::unique_ptr<MirraProcessor> processor;
    std::unique_ptr<ParameterMap> parameters;
    std::unique_ptr<EditorWindow> window;
    MessagePump pump;
    OutgoingEvents outgoing;
    TransportPlayHead playHead;

    std::atomic<bool> active { false };
    std::atomic<bool> processing { false };
    std::atomic<bool> restartRequested { false };
    std::atomic<bool> flushRequested { false };
    std::atomic<uint32_t> mainThreadWork { 0 };
    std::atomic<std::thread::id> audioContextThread {};
    const clap_output_events_t* audioContextOut = nullptr;
    uint32_t audioContextTime = 0;
    // Set while a value from the host is applied, so the processor's notification of it is not
    // sent back: one flag for the audio context, one for the main thread (state loads).
    bool applyingInAudioContext = false;
    std::atomic<bool> applyingOnMainThread { false };
    bool activating = false;
    int activeLatency = 0;
    int latencyToldToHost = -1;

    // Audio-thread resources, sized in activate.
    int maxBlock = 0;
    juce::AudioBuffer<float> sidechainScratch;
    juce::AudioBuffer<float> spareOutput;
    juce::AudioBuffer<float> blockView;
    juce::MidiBuffer midi;
    int midiEventsInBlock = 0;
    float* mainChannels[2] {};
    const float* sidechainInput[2] {};

    static constexpr int largestBlock = 8192;
    static constexpr int maxMidiEventsPerBlock = 2048;
};
} // namespace tavrin::clap
