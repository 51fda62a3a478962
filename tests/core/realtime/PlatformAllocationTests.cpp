// The platform's audio-thread hooks allocate nothing: MIDI learn completing, bound controllers,
// and every phase of a muted change, bypassed blocks included.
#include "../PlatformHost.h"

#include "../../engine/fixtures/CountingAllocator.h"

#include <gtest/gtest.h>

namespace
{
using mirra::test::PlatformHost;

TEST (PlatformRealtime, BlockHooksDoNotAllocate)
{
    PlatformHost host;
    auto& platform = host.platform;
    juce::ValueTree bindings ("MIDI");
    bindings.appendChild (juce::ValueTree ("CC", { { "cc", 1 }, { "param", "amount" } }), nullptr);
    platform.getMidiLearn().restoreState (bindings);
    platform.getMidiLearn().startLearn ("mix");

    juce::MidiBuffer midi;
    for (int i = 0; i < 16; ++i)
        midi.addEvent (juce::MidiMessage::controllerEvent (1 + i % 16, i % 3 == 0 ? 1 : 40 + i, i * 8), i);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 121, 0), 20);
    juce::AudioBuffer<float> buffer (2, 480);
    buffer.clear();

    long allocations = 0;
    auto run = [&] (int blocks, bool bypassed) {
        for (int i = 0; i < blocks; ++i)
        {
            const long before = allocationCount().load();
            if (bypassed)
                host.processBlockBypassed (buffer, midi);
            else
                host.processBlock (buffer, midi);
            allocations += allocationCount().load() - before;
            host.advance (10.0);
        }
    };

    run (3, false);
    int runs = 0;
    platform.runAction ([&runs] { ++runs; }, true); // the message thread's part may allocate
    run (30, false);                               // fade-out, silence, forced release, hold, fade-in
    platform.timerCallback();
    platform.runAction ([&runs] { ++runs; }, true);
    run (2, true); // acknowledged while bypassed
    platform.timerCallback();
    run (10, false);

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (runs, 2);
    EXPECT_EQ (platform.getMidiLearn().ccForParameter ("mix"), 1);
}
} // namespace
