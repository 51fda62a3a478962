// Changes made inside the plug-in (a gesture on the editor, a preset load) on their way to the
// host. The layer is linked in, so the test can act on the processor as the editor would.
#include "ClapTestHost.h"

#include "clap/ClapPlugin.h"
#include "core/FactoryPresets.h"
#include "core/MirraProcessor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace mirra::test
{
// Compares all four fields, with exact equality on value. Expected vectors must therefore hold the
// exact plain values the plug-in sends.
bool operator== (const OutputEvents::Event& a, const OutputEvents::Event& b)
{
    return a.type == b.type && a.time == b.time && a.paramId == b.paramId && a.value == b.value;
}

// Lets gtest print events in failure messages when vectors of them differ.
std::ostream& operator<< (std::ostream& os, const OutputEvents::Event& e)
{
    return os << "{type " << e.type << ", time " << e.time << ", param " << e.paramId << ", value " << e.value << "}";
}

namespace
{
using Event = OutputEvents::Event;

// Uses the clap_entry linked into the test binary, not the loaded library. This is so
// ClapPlugin::from works on a plug-in built from the same object code as the test.
const clap_plugin_factory_t& linkedFactory()
{
    return *static_cast<const clap_plugin_factory_t*> (clap_entry.get_factory (CLAP_PLUGIN_FACTORY_ID));
}

// Members are built in declaration order: host, then instance on that host, then processor from
// the instance. Reordering them would read an unbuilt member.
struct LinkedInstance
{
    TestHost host;
    Instance instance { host, linkedFactory() };
    MirraProcessor& processor = tavrin::clap::ClapPlugin::from (instance.plugin).audioProcessor();

    // Dereferences without a check, so every id passed must exist in the processor's parameters.
    juce::RangedAudioParameter& parameter (const char* id) { return *processor.parameters.getParameter (id); }

    // Acts like a knob on the editor: converts a plain value to 0..1 and wraps one change in a
    // begin and end gesture.
    void turn (const char* id, float plain)
    {
        auto& p = parameter (id);
        p.beginChangeGesture();
        p.setValueNotifyingHost (p.convertTo0to1 (plain));
        p.endChangeGesture();
    }
};

clap_id idOf (const char* id) { return tavrin::clap::ParameterMap::idFor (id); }

TEST (ClapLayer, GestureReachesTheHostThroughFlushWhileInactive)
{
    LinkedInstance l;
    // The linked processor is left with an undefined wrapper type.
    EXPECT_EQ (l.processor.wrapperType, juce::AudioProcessor::wrapperType_Undefined);
    l.turn ("amount", 80.0f);
    // Begin, value and end together raise only one flush request.
    EXPECT_EQ (l.host.flushRequests, 1) << "one request for the whole gesture";

    InputEvents none;
    OutputEvents out;
    l.instance.params->flush (l.instance.plugin, none.get(), out.get());
    const auto amount = idOf ("amount");
    // While inactive, the gesture arrives at time 0 as begin, plain value 80, end. A second flush
    // then sends nothing, so the queue empties once it is delivered.
    EXPECT_EQ (out.events, (std::vector<Event> { { CLAP_EVENT_PARAM_GESTURE_BEGIN, 0, amount, 0.0 },
                                                 { CLAP_EVENT_PARAM_VALUE, 0, amount, 80.0 },
                                                 { CLAP_EVENT_PARAM_GESTURE_END, 0, amount, 0.0 } }));

    OutputEvents again;
    l.instance.params->flush (l.instance.plugin, none.get(), again.get());
    EXPECT_TRUE (again.events.empty());

    // A value the host flushes in is applied and not sent back.
    InputEvents fromHost;
    fromHost.parameter (0, amount, 20.0);
    OutputEvents echo;
    l.instance.params->flush (l.instance.plugin, fromHost.get(), echo.get());
    EXPECT_TRUE (echo.events.empty());
    // Both the parameter's normalized value and the raw atomic the processor reads must hold 20.
    EXPECT_EQ (l.parameter ("amount").convertFrom0to1 (l.parameter ("amount").getValue()), 20.0f);
    EXPECT_EQ (l.processor.parameters.getRawParameterValue ("amount")->load(), 20.0f);
}

TEST (ClapLayer, ChangesReachTheHostInTheNextProcessCall)
{
    LinkedInstance l;
    ASSERT_TRUE (l.instance.activate (48000, 64));
    const int requestsBefore = l.host.flushRequests;

    // A preset load sets several values without gestures; a knob turn wraps its value in one.
    l.parameter ("mode").setValueNotifyingHost (l.parameter ("mode").convertTo0to1 (4.0f));
    l.parameter ("headroom").setValueNotifyingHost (l.parameter ("headroom").convertTo0to1 (21.0f));
    l.turn ("gain", -2.5f);
    // Three changes, two without a gesture and one with, still raise only one flush request while
    // active.
    EXPECT_EQ (l.host.flushRequests, requestsBefore + 1);

    std::vector<float> audio (64, 0.0f), outL (64), outR (64);
    InputEvents none;
    OutputEvents out;
    ASSERT_EQ (l.instance.process (audio.data(), audio.data(), outL.data(), outR.data(), 64, none, out),
               CLAP_PROCESS_CONTINUE);
    const auto gain = idOf ("gain");
    // Queued changes come out in the order they were made, each at time 0. Values set without a
    // gesture carry no begin or end events.
    EXPECT_EQ (out.events, (std::vector<Event> { { CLAP_EVENT_PARAM_VALUE, 0, idOf ("mode"), 4.0 },
                                                 { CLAP_EVENT_PARAM_VALUE, 0, idOf ("headroom"), 21.0 },
                                                 { CLAP_EVENT_PARAM_GESTURE_BEGIN, 0, gain, 0.0 },
                                                 { CLAP_EVENT_PARAM_VALUE, 0, gain, -2.5 },
                                                 { CLAP_EVENT_PARAM_GESTURE_END, 0, gain, 0.0 } }));

    OutputEvents next;
    l.instance.process (audio.data(), audio.data(), outL.data(), outR.data(), 64, none, next);
    EXPECT_TRUE (next.events.empty());
}

TEST (ClapLayer, MidiLearnTurnsAControllerIntoHostGestures)
{
    LinkedInstance l;
    ASSERT_TRUE (l.instance.activate (48000, 64));
    auto& learn = l.processor.platform.getMidiLearn();
    learn.startLearn ("mix");

    std::vector<float> audio (64, 0.0f), outL (64), outR (64);
    InputEvents controller;
    // The controller event sits at time 10 of a 64-frame block, inside this block.
    controller.midi (10, 0xb5, 21, 32); // controller 21 on channel 6
    OutputEvents out;
    l.instance.process (audio.data(), audio.data(), outL.data(), outR.data(), 64, controller, out);
    EXPECT_EQ (learn.ccForParameter ("mix"), 21);

    // The platform's timer, run by the host's main thread, moves the value into the parameter
    // as a gesture, which the next block hands to the host.
    const auto mix = idOf ("mix");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (5);
    // The same output list is reused across the whole loop. Stopping at the first non-empty block
    // is what lets the test expect exactly one gesture. The 5-second deadline keeps a failure from
    // hanging the test.
    while (out.events.empty() && std::chrono::steady_clock::now() < deadline)
    {
        l.host.runMainThread (l.instance.plugin);
        InputEvents none;
        l.instance.process (audio.data(), audio.data(), outL.data(), outR.data(), 64, none, out);
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    const double value = l.instance.value (mix);
    // The test expects the learned controller value 32 to land below 50 on the plain scale of mix.
    EXPECT_LT (value, 50.0);
    EXPECT_EQ (out.events, (std::vector<Event> { { CLAP_EVENT_PARAM_GESTURE_BEGIN, 0, mix, 0.0 },
                                                 { CLAP_EVENT_PARAM_VALUE, 0, mix, value },
                                                 { CLAP_EVENT_PARAM_GESTURE_END, 0, mix, 0.0 } }));
}

TEST (ClapLayer, StateChangesOutsideParametersMarkTheHostsCopyDirty)
{
    LinkedInstance l;
    l.processor.updateHostDisplay (juce::AudioProcessor::ChangeDetails {}.withNonParameterStateChanged (true));
    // Each call that flags a non-parameter or program change adds one dirty mark and asks for no
    // restart.
    EXPECT_EQ (l.host.dirtyMarks, 1);
    l.processor.updateHostDisplay (juce::AudioProcessor::ChangeDetails {}.withProgramChanged (true));
    EXPECT_EQ (l.host.dirtyMarks, 2);
    EXPECT_EQ (l.host.restartRequests, 0);
}

// A project recalls every parameter, the current preset and the MIDI controller bindings.
TEST (ClapLayer, StateRecallsPresetAndMidiBindings)
{
    LinkedInstance source;
    auto& platform = source.processor.platform;
    // Loads factory preset 5, then moves mix off the preset's value. The copy must keep both the
    // preset identity and the changed value.
    ASSERT_TRUE (platform.loadFactoryPreset (5, false));
    source.turn ("mix", 40.0f);
    juce::ValueTree bindings ("MIDI");
    // Binds controller 21 to mix by restoring a hand-built tree instead of learning from MIDI.
    bindings.appendChild (juce::ValueTree ("CC", { { "cc", 21 }, { "param", "mix" } }), nullptr);
    platform.getMidiLearn().restoreState (bindings);

    std::vector<uint8_t> bytes;
    ASSERT_TRUE (source.instance.save (bytes));
    LinkedInstance copy;
    // load streams the bytes in chunks of one to seven bytes, so restoring must cope with partial
    // reads.
    ASSERT_TRUE (copy.instance.load (bytes));
    EXPECT_EQ (copy.instance.allValues(), source.instance.allValues());
    EXPECT_EQ (copy.processor.platform.currentPresetName(), sarvik::factoryPresets()[5].name);
    EXPECT_EQ (copy.processor.getCurrentProgram(), 5);
    EXPECT_EQ (copy.processor.platform.getMidiLearn().ccForParameter ("mix"), 21);
}
} // namespace
} // namespace mirra::test
