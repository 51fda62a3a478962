#pragma once

// A small CLAP host for tests: it loads the built MIRRA-46.clap and speaks to it only through
// the C ABI. Everything runs on the test thread, which is the host's main thread and, while
// process or flush runs, its audio thread (the CLAP rules allow one thread to be both).
#include <clap/entry.h>
#include <clap/ext/audio-ports.h>
#include <clap/ext/gui.h>
#include <clap/ext/latency.h>
#include <clap/ext/note-ports.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/ext/timer-support.h>
#include <clap/plugin-factory.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace mirra::test
{
// The built library, opened once per process; its entry is initialised once.
const clap_plugin_entry_t& clapEntry();
const clap_plugin_factory_t& clapFactory();
inline constexpr const char* pluginId = "com.tavrin-dsp.mirra46";

// A host that records what the plug-in asks of it.
class TestHost
{
public:
    struct Options
    {
        bool timerSupport = true;
        bool acceptResize = true; // the answer to the plug-in's request_resize
    };

    explicit TestHost (Options options);
    TestHost() : TestHost (Options {}) {}
    TestHost (const TestHost&) = delete;
    TestHost& operator= (const TestHost&) = delete;

    const clap_host_t* get() const { return &host; }

    // Runs the host's main-thread duties once: due timers and requested callbacks.
    void runMainThread (const clap_plugin_t* plugin);

    int restartRequests = 0;
    std::atomic<int> callbackRequests { 0 }; // asked from the plug-in's own threads too
    int flushRequests = 0;
    int latencyChanges = 0;
    int dirtyMarks = 0;
    std::vector<uint32_t> rescans;
    std::vector<clap_id> timers;
    uint32_t timerPeriod = 0;
    std::vector<std::pair<uint32_t, uint32_t>> resizeRequests;

private:
    static TestHost& from (const clap_host_t* h) { return *static_cast<TestHost*> (h->host_data); }
    static const void* extension (const clap_host_t* h, const char* id);

    Options options;
    clap_host_t host {};
    clap_host_params_t params {};
    clap_host_latency_t latency {};
    clap_host_state_t state {};
    clap_host_timer_support_t timerSupport {};
    clap_host_audio_ports_t audioPorts {};
    clap_host_note_ports_t notePorts {};
    clap_host_gui_t gui {};
};

// An event list the host fills before a process or flush call; events sorted by time.
class InputEvents
{
public:
    InputEvents();
    void parameter (uint32_t time, clap_id id, double value);
    void midi (uint32_t time, uint8_t status, uint8_t data1, uint8_t data2);
    const clap_input_events_t* get() const { return &list; }
    size_t size() const { return offsets.size(); }

private:
    void add (const void* event, uint32_t size);
    std::vector<uint64_t> storage; // 8-byte aligned event copies
    std::vector<size_t> offsets;
    clap_input_events_t list {};
};

// What the plug-in sends back.
class OutputEvents
{
public:
    struct Event
    {
        uint16_t type;
        uint32_t time;
        clap_id paramId;
        double value;
    };

    OutputEvents();
    const clap_output_events_t* get() const { return &list; }
    std::vector<Event> events;

private:
    clap_output_events_t list {};
};

// The structures of one process call over caller-owned buffers; building it allocates nothing.
struct ProcessCall
{
    ProcessCall (const float* inL, const float* inR, float* outL, float* outR, const float* sideL, const float* sideR,
                 uint32_t frames, int64_t steadyTime, const InputEvents& in, OutputEvents& out);
    ProcessCall (const ProcessCall&) = delete;
    ProcessCall& operator= (const ProcessCall&) = delete;

    float* inputs[2];
    float* sidechain[2];
    float* outputs[2];
    clap_audio_buffer_t audioIn[2] {};
    clap_audio_buffer_t audioOut {};
    clap_process_t process {};
};

// One plug-in instance with the extensions a host uses; destroyed (deactivated first) on scope exit.
class Instance
{
public:
    // From the built library's factory, or from another (the layer linked into the test).
    explicit Instance (TestHost& host, const clap_plugin_factory_t& factory = clapFactory());
    ~Instance();
    Instance (const Instance&) = delete;
    Instance& operator= (const Instance&) = delete;

    const clap_plugin_t* plugin = nullptr;
    const clap_plugin_params_t* params = nullptr;
    const clap_plugin_state_t* state = nullptr;
    const clap_plugin_latency_t* latency = nullptr;
    const clap_plugin_audio_ports_t* audioPorts = nullptr;
    const clap_plugin_note_ports_t* notePorts = nullptr;

    bool activate (double sampleRate, uint32_t maxFrames);
    void deactivate();

    // Processes one block of stereo audio in place of the outputs; sidechain optional.
    clap_process_status process (const float* inL, const float* inR, float* outL, float* outR, uint32_t frames,
                                 const InputEvents& in, OutputEvents& out, const float* sideL = nullptr,
                                 const float* sideR = nullptr);

    clap_id idOf (const std::string& name) const; // by display name
    double value (clap_id id) const;
    std::vector<double> allValues() const;
    // Sets values the way a host does while the plug-in is inactive: through flush.
    void setValues (const std::vector<std::pair<clap_id, double>>& values);

    // State through streams that move 1, 2, ... 7 bytes per call in turn.
    bool save (std::vector<uint8_t>& bytes) const;
    bool load (const std::vector<uint8_t>& bytes, int64_t failAfter = -1) const;

    TestHost& host;
    bool active = false;
    bool processing = false;
    int64_t steadyTime = 0;
};
} // namespace mirra::test
