/*
 * Tests the platform layer through a test host that feeds audio blocks, moves a fake clock and
 * ticks the timer by hand. A muted action queued by runAction waits until an audio block has faded
 * to silence and recorded an acknowledgement. The next timerCallback then runs it, after which a
 * hold and a fade-in reopen the output. Each step is checked through the transition counters
 * (request, mutedAck, release, forced). Further tests cover when actions skip the wait, the wait
 * limit, undo grouping, naming helpers, a second audio thread and the real processor.
 */
#include "PlatformHost.h"

#include "core/FactoryPresets.h"
#include "core/MirraProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace
{
using mirra::test::PlatformHost;
using sarvik::Platform;

// Checks the half-open range [from, to) of v against value with exact float equality, which the
// fade tests need to tell true silence and a fully open gain from values merely close to them. The
// offsets are cast to long for iterator arithmetic, and to must not exceed v.size().
bool allEqual (const std::vector<float>& v, size_t from, size_t to, float value)
{
    return std::all_of (v.begin() + (long) from, v.begin() + (long) to, [value] (float x) { return x == value; });
}

// Fixture with one host per test; runs counts how many queued actions have executed, so a test can
// tell whether a request ran inside runAction or is still waiting for the timer.
class PlatformMuting : public testing::Test
{
protected:
    // Queues an action that counts its runs.
    void requestMuted() { host.platform.runAction ([this] { ++runs; }, true); }

    PlatformHost host;
    // A reference into host, valid only because host is declared first and so is constructed
    // before this member is initialised.
    Platform& platform = host.platform;
    int runs = 0;
};

// At 48 kHz with 480-sample (10 ms) blocks the expected timeline is as follows. The request queues
// and the timer switches to the faster pending interval. The next block fades to zero by sample
// 240 and records the acknowledgement. The following tick runs the action and returns to the idle
// interval. Then come 1440 silent samples, a rising 480-sample fade-in and full gain.
TEST_F (PlatformMuting, MutedChangeAt48kWith480SampleBlocks)
{
    // A first block marks audio as running, so the request below is queued instead of run at once.
    host.block();
    requestMuted();
    EXPECT_EQ (runs, 0);
    EXPECT_EQ (platform.getTimerInterval(), Platform::pendingTimerMs);

    platform.timerCallback(); // not yet acknowledged: the action keeps waiting
    EXPECT_EQ (runs, 0);

    // This is the fade-out block: its first sample is already below one, the second half is exact
    // zero, and the acknowledgement is counted by the time the block returns.
    const auto fadeOut = host.block();
    EXPECT_LT (fadeOut[0], 1.0f);
    EXPECT_TRUE (allEqual (fadeOut, 240, 480, 0.0f));
    EXPECT_EQ (platform.getTransition().mutedAckNumber.load(), 1);
    EXPECT_EQ (runs, 0);

    platform.timerCallback();
    EXPECT_EQ (runs, 1);
    EXPECT_EQ (platform.getTransition().releaseNumber.load(), 1);
    EXPECT_EQ (platform.getTimerInterval(), Platform::idleTimerMs);

    // Five blocks give 2400 samples, so the hold and the fade-in can be checked across block
    // boundaries. The 1440 zeros fill three blocks, and the ramp fills samples 1440 to 1919 of the
    // fourth.
    std::vector<float> after;
    for (int i = 0; i < 5; ++i)
    {
        const auto b = host.block();
        after.insert (after.end(), b.begin(), b.end());
    }
    EXPECT_TRUE (allEqual (after, 0, 1440, 0.0f)); // ceil(30 ms x 48 kHz) of hold
    EXPECT_GT (after[1440], 0.0f);
    // Strictly increasing from 1441 on shows the ramp has no flat step anywhere inside it.
    for (size_t i = 1441; i < 1920; ++i)
        ASSERT_GT (after[i], after[i - 1]) << i;
    EXPECT_EQ (after[1919], 1.0f); // a 480-sample fade-in ending exactly open
    EXPECT_TRUE (allEqual (after, 1920, after.size(), 1.0f));
}

// With 96 samples of reported latency the hold grows from 1440 to 1536 samples (1440 + 96), so the
// silence also covers audio that the engine delays.
TEST_F (PlatformMuting, EngineLatencyLengthensTheHold)
{
    host.latencySamples = 96;
    host.block();
    requestMuted();
    host.block();
    platform.timerCallback();
    std::vector<float> after;
    for (int i = 0; i < 5; ++i)
    {
        const auto b = host.block();
        after.insert (after.end(), b.begin(), b.end());
    }
    EXPECT_TRUE (allEqual (after, 0, 1536, 0.0f));
    EXPECT_GT (after[1536], 0.0f);
}

// One row of the table-driven idle test. The block size sets the block duration, gapMs is the idle
// time after that block, and muted says whether the request should still wait.
struct IdleCase
{
    const char* what;
    int blockSamples;
    double gapMs; // time from the end of the last block to the request
    bool muted;
};

TEST_F (PlatformMuting, ActionsRunAtOnceWhenAudioIsNotRunning)
{
    // Audio counts as running for max(4 x block duration, 100) ms after a block began.
    const IdleCase cases[] = { { "10 ms blocks, 89 ms later", 480, 89.0, true },
                               { "10 ms blocks, 90 ms later", 480, 90.0, false },
                               { "50 ms blocks, 149 ms later", 2400, 149.0, true },
                               { "50 ms blocks, 150 ms later", 2400, 150.0, false } };
    // Worked bounds: a 480-sample block lasts 10 ms, so max(40, 100) = 100 ms. The block began 10
    // ms before its end, so a gap of 89 ms gives 99 ms (running) and 90 ms gives 100 ms (stopped).
    // For 2400 samples, max(200, 100) = 200 ms, and 50 + 149 = 199 and 50 + 150 = 200 split the
    // same way.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case uses its own host, so the fixture's host stays without any block for the final
        // check below.
        PlatformHost fresh;
        int count = 0;
        fresh.block (c.blockSamples);
        fresh.advance (c.gapMs);
        fresh.platform.runAction ([&count] { ++count; }, true);
        EXPECT_EQ (count, c.muted ? 0 : 1);
        EXPECT_EQ (fresh.platform.isAudioRunning(), c.muted);
    }

    // Never before the first block.
    requestMuted();
    EXPECT_EQ (runs, 1);
}

// Three ways to skip the fade are tested: the bypass parameter, a block flagged as host-bypassed,
// and non-realtime rendering. Each makes the next muted request run inside runAction.
TEST_F (PlatformMuting, BypassRunsActionsAtOnce)
{
    host.block();
    host.parameter ("bypass").setValueNotifyingHost (1.0f);
    requestMuted();
    EXPECT_EQ (runs, 1);

    host.parameter ("bypass").setValueNotifyingHost (0.0f);
    // The third argument marks this block as host-bypassed. The bypass parameter was reset just
    // above, so only the host path is being tested here.
    host.block (480, {}, true); // the host's own bypass
    requestMuted();
    EXPECT_EQ (runs, 2);

    host.block();
    host.setNonRealtime (true);
    requestMuted();
    EXPECT_EQ (runs, 3);
}

// A host-bypassed block acknowledges a pending request without writing any fade. The first normal
// block afterwards must start above zero and reach exactly 1 by its last sample.
TEST_F (PlatformMuting, BypassedBlockAcknowledgesAtOnce)
{
    host.block();
    requestMuted();
    host.block (480, {}, true);
    EXPECT_EQ (platform.getTransition().mutedAckNumber.load(), 1);
    platform.timerCallback();
    EXPECT_EQ (runs, 1);
    // Back to normal processing the output fades in from the silence the bypass left.
    const auto back = host.block();
    EXPECT_GT (back[0], 0.0f);
    EXPECT_EQ (back[479], 1.0f);
}

// The wait limit is 200 ms from the request. Ticks every 10 ms up to 200 ms leave runs at zero,
// and half a millisecond beyond that, one tick runs the action.
TEST_F (PlatformMuting, UnacknowledgedChangeRunsAfterTheWaitLimit)
{
    host.block();
    requestMuted();
    // Blocks keep coming but the fade never runs, so no acknowledgement arrives.
    juce::AudioBuffer<float> buffer (2, 480);
    const double requested = host.nowMs;
    while (host.nowMs.load() - requested < 200.0)
    {
        // Calling beginAudioBlock on every step keeps audio counted as running, so the action is
        // held by the wait limit rather than released by the idle rule.
        platform.beginAudioBlock (buffer, {}, false);
        host.advance (10.0);
        platform.timerCallback();
        ASSERT_EQ (runs, 0) << host.nowMs.load() - requested;
    }
    host.advance (0.5);
    platform.beginAudioBlock (buffer, {}, false);
    platform.timerCallback();
    EXPECT_EQ (runs, 1);
}

// Two routes to completion are tested. The first is a normal acknowledged fade. The second is a
// request whose fade never ran; after 100 ms without blocks audio no longer counts as running, and
// the next tick runs the action.
TEST_F (PlatformMuting, StoppedAudioCompletesTheChangeOnTheNextTick)
{
    host.block();
    requestMuted();
    host.block();
    host.advance (20.0);
    platform.timerCallback();
    EXPECT_EQ (runs, 1); // acknowledged
    EXPECT_EQ (platform.getTimerInterval(), Platform::idleTimerMs);

    host.block();
    requestMuted();
    host.advance (100.0); // transport stopped before the fade ran
    platform.timerCallback();
    EXPECT_EQ (runs, 2);
}

// Requests made while one is pending join that transition, whether muted or not. requestNumber
// stays at 1, a single tick runs all three in call order, and releaseNumber ends at 1.
TEST_F (PlatformMuting, RequestsWithinOneFadeShareIt)
{
    std::vector<int> order;
    host.block();
    platform.runAction ([&] { order.push_back (1); }, true);
    platform.runAction ([&] { order.push_back (2); }, true);
    platform.runAction ([&] { order.push_back (3); }, false); // unmuted, but it must not overtake
    EXPECT_TRUE (order.empty());
    EXPECT_EQ (platform.getTransition().requestNumber.load(), 1);

    host.block();
    platform.timerCallback();
    EXPECT_EQ (order, (std::vector<int> { 1, 2, 3 }));
    EXPECT_EQ (platform.getTransition().releaseNumber.load(), 1);

    // Unmuted actions run at once when nothing waits.
    platform.runAction ([&] { order.push_back (4); }, false);
    EXPECT_EQ (order.size(), 4u);
}

// With the clock held still and no ticks, blocks alone end the wait: forcedNumber becomes 1 and
// the output is fully open again. The action stays queued until the next tick runs it, and output
// then stays open with no second fade.
TEST_F (PlatformMuting, ForcedReleaseReopensWhileTheActionStillWaits)
{
    host.block();
    requestMuted();
    std::vector<float> out;
    for (int i = 0; i < 30; ++i)
    {
        const auto b = host.block();
        out.insert (out.end(), b.begin(), b.end());
        host.advance (-10.0); // hold the clock: the timer is not running in this test
    }
    EXPECT_EQ (platform.getTransition().forcedNumber.load(), 1);
    EXPECT_EQ (out.back(), 1.0f);
    EXPECT_EQ (runs, 0);
    platform.timerCallback();
    EXPECT_EQ (runs, 1);
    EXPECT_TRUE (allEqual (host.block(), 0, 480, 1.0f));
}

// Undo tests: each change a test wants recorded must be followed by flush, which turns the
// parameter value into a tree change that the undo manager can count.
class PlatformUndo : public testing::Test
{
protected:
    void flush() { host.parameters.copyState(); } // what the value-tree state's own timer does

    PlatformHost host;
    Platform& platform = host.platform;
    juce::UndoManager& undo = host.undoManager;
};

// Moves inside one begin/end gesture form a single undo step. The first undo restores mix to 1.0,
// its value before its gesture, and leaves amount at 0.6. The second undo restores amount's
// starting value in one go, and redo brings back 0.6.
TEST_F (PlatformUndo, GestureWithThreeMovesIsOneUndoStep)
{
    auto& amount = host.parameter ("amount");
    auto& mix = host.parameter ("mix");
    const float before = amount.getValue();

    amount.beginChangeGesture();
    for (float v : { 0.2f, 0.4f, 0.6f })
    {
        amount.setValueNotifyingHost (v);
        flush();
    }
    amount.endChangeGesture();

    mix.beginChangeGesture();
    mix.setValueNotifyingHost (0.3f);
    mix.endChangeGesture();

    ASSERT_TRUE (undo.undo());
    EXPECT_FLOAT_EQ (mix.getValue(), 1.0f);
    EXPECT_FLOAT_EQ (amount.getValue(), 0.6f);
    ASSERT_TRUE (undo.undo());
    EXPECT_FLOAT_EQ (amount.getValue(), before);
    ASSERT_TRUE (undo.redo());
    EXPECT_FLOAT_EQ (amount.getValue(), 0.6f);
}

// Controller-driven changes have no gesture, so the platform splits the transaction itself. The
// per-transaction count climbs from 1 to 256 and restarts, and 1000 changes give ceil(1000 / 256)
// = 4 undo steps.
TEST_F (PlatformUndo, MidiDrivenChangesSplitEvery256Actions)
{
    auto& map = platform.getMidiLearn();
    juce::ValueTree bindings ("MIDI");
    bindings.appendChild (juce::ValueTree ("CC", { { "cc", 1 }, { "param", "amount" } }), nullptr);
    bindings.appendChild (juce::ValueTree ("CC", { { "cc", 2 }, { "param", "mix" } }), nullptr);
    map.restoreState (bindings);
    flush();
    undo.beginNewTransaction();

    // Two bound controllers alternate, so no two tree changes in a row merge.
    for (int i = 0; i < 1000; ++i)
    {
        // Controllers 1 and 2 alternate, and each one's value flips between 10 and 90 on its own
        // turns. For example, i = 0, 2, 4 sends CC 1 the values 10, 90, 10, so every change is a
        // real value change.
        host.block (480, PlatformHost::controller (1 + i % 2, (i / 2) % 2 == 0 ? 10 : 90));
        platform.timerCallback();
        flush();
        ASSERT_EQ (undo.getNumActionsInCurrentTransaction(), i % 256 + 1) << i;
    }

    int steps = 0;
    while (undo.undo())
        ++steps;
    EXPECT_EQ (steps, 4);
}

// While a gesture is open no split happens, and 300 changes stay in one transaction. After the
// gesture ends, plus an extra unmatched end, splitting resumes, and 300 further changes leave 300
// - 256 = 44 in the current transaction.
TEST_F (PlatformUndo, NoSplitWhileAGestureIsOpen)
{
    auto& amount = host.parameter ("amount");
    auto& mix = host.parameter ("mix");
    amount.beginChangeGesture();
    for (int i = 0; i < 300; ++i)
    {
        (i % 2 == 0 ? amount : mix).setValueNotifyingHost ((float) (i % 4) / 4.0f);
        flush();
        platform.timerCallback();
    }
    EXPECT_EQ (undo.getNumActionsInCurrentTransaction(), 300);

    // An unmatched end leaves the count at zero, so later splits still happen.
    amount.endChangeGesture();
    amount.endChangeGesture();
    for (int i = 0; i < 300; ++i)
    {
        (i % 2 == 0 ? amount : mix).setValueNotifyingHost ((float) (i % 4) / 4.0f);
        flush();
        platform.timerCallback();
    }
    EXPECT_EQ (undo.getNumActionsInCurrentTransaction(), 300 - 256);
}

// refreshTreeValues writes the parameters' values back into the tree without adding undo actions.
// A stored 3.4 for the choice parameter mode comes back as 3.0, and the action count stays the
// same.
TEST_F (PlatformUndo, RefreshTreeValuesWritesSnappedValuesWithoutUndo)
{
    flush();
    undo.beginNewTransaction();
    // The tree may hold a value the parameter snapped (here to the choice 3).
    auto child = host.parameters.state.getChildWithProperty ("id", "mode");
    child.setProperty ("value", 3.4, nullptr);
    const int actions = undo.getNumActionsInCurrentTransaction();
    platform.refreshTreeValues();
    EXPECT_EQ ((double) child["value"], 3.0);
    EXPECT_EQ (undo.getNumActionsInCurrentTransaction(), actions);
}

// Bank names map both ways, and anything unknown falls back to factory: index 7 gives "factory",
// and "User" in the wrong case gives the factory bank. Muted transaction names are matched
// case-sensitively and need the space after the colon.
TEST (PlatformBasics, NamesIdentityAndUiSize)
{
    EXPECT_EQ (Platform::bankName (Platform::user), "user");
    EXPECT_EQ (Platform::bankName (Platform::file), "file");
    EXPECT_EQ (Platform::bankName (7), "factory");
    EXPECT_EQ (Platform::bankFromName ("user"), Platform::user);
    EXPECT_EQ (Platform::bankFromName ("file"), Platform::file);
    EXPECT_EQ (Platform::bankFromName ("User"), Platform::factory);
    EXPECT_TRUE (Platform::isMutedTransactionName ("Preset: Drums"));
    EXPECT_TRUE (Platform::isMutedTransactionName ("A/B: B"));
    EXPECT_FALSE (Platform::isMutedTransactionName ("preset: Drums"));
    EXPECT_FALSE (Platform::isMutedTransactionName ("Preset:Drums"));

    // A fresh host starts on the factory preset Default, with the idle timer interval.
    PlatformHost host;
    auto& platform = host.platform;
    EXPECT_EQ (platform.currentPresetName(), "Default");
    EXPECT_EQ (platform.currentBank(), Platform::factory);
    EXPECT_EQ (platform.slotCopyLabel(), juce::String (juce::CharPointer_UTF8 ("A \xe2\x86\x92 B")));
    EXPECT_EQ (platform.getTimerInterval(), Platform::idleTimerMs);

    const auto& presets = sarvik::factoryPresets();
    // The program index is resolved only for a factory preset found by name. Here that gives 5,
    // while the same name in the user bank, or an unknown name, gives 0. The copy label also
    // changes after this identity.
    platform.setIdentity ({ presets[5].name, Platform::factory, 1 }, false);
    EXPECT_EQ (platform.getCurrentProgram(), 5);
    EXPECT_EQ (platform.slotCopyLabel(), juce::String (juce::CharPointer_UTF8 ("B \xe2\x86\x92 A")));
    platform.setIdentity ({ presets[5].name, Platform::user, 1 }, false);
    EXPECT_EQ (platform.getCurrentProgram(), 0);
    platform.setIdentity ({ "No such preset", Platform::factory, 0 }, false);
    EXPECT_EQ (platform.getCurrentProgram(), 0);

    // The UI size is clamped into 0.75 to 2.0, so 3.0 becomes 2.0 and 0.5 becomes 0.75, while 1.25
    // is kept. Zero and negative sizes are stored as 0.
    const std::pair<float, float> sizes[] = { { 3.0f, 2.0f }, { 0.5f, 0.75f }, { 1.25f, 1.25f }, { 0.0f, 0.0f }, { -1.0f, 0.0f } };
    for (const auto& [given, stored] : sizes)
    {
        platform.setUiSize (given);
        EXPECT_EQ (platform.getUiSize(), stored) << given;
    }
}

// Blocks run on their own thread, with bound controllers moving, while the message thread
// requests muted changes and ticks the timer: every change completes and the numbers agree.
TEST (PlatformThreads, MutedChangesWithAudioOnItsOwnThread)
{
    PlatformHost host;
    auto& platform = host.platform;
    // Learning is armed, so the first controller block binds CC 1 to amount; the final check shows
    // the binding survives the threaded traffic.
    platform.getMidiLearn().startLearn ("amount");
    host.block (480, PlatformHost::controller (1, 0));

    std::atomic<bool> stop { false };
    // The audio thread runs blocks as fast as it can with controller 1 moving, racing the message
    // thread's requests and ticks.
    std::thread audio ([&] {
        for (int i = 0; ! stop.load(); ++i)
            host.block (480, PlatformHost::controller (1, i % 128));
    });

    int runs = 0;
    for (int n = 1; n <= 200; ++n)
    {
        // Every third request is unmuted. The loop ticks until this request's action has run, so
        // each iteration finishes its transition, and requestNumber and releaseNumber must match
        // at the end.
        platform.runAction ([&runs] { ++runs; }, n % 3 != 0);
        while (runs < n)
            platform.timerCallback();
    }
    stop.store (true);
    audio.join();

    const auto& transition = platform.getTransition();
    EXPECT_EQ (transition.releaseNumber.load(), transition.requestNumber.load());
    EXPECT_GT (transition.requestNumber.load(), 0);
    EXPECT_EQ (platform.getMidiLearn().ccForParameter ("amount"), 1);
}

// The processor runs the platform's hooks: controllers reach MIDI learn, and a muted change
// silences its output until the platform applies it.
TEST (ProcessorPlatform, BlocksFeedMidiLearnAndTheFade)
{
    // The real processor runs at 48 kHz with 480-sample blocks. Each run refills both channels
    // with the same sine, so a zero magnitude shows the fade's effect rather than silent input.
    MirraProcessor processor;
    processor.prepareToPlay (48000.0, 480);
    auto& platform = processor.platform;
    juce::AudioBuffer<float> buffer (2, 480);
    auto run = [&] (juce::MidiBuffer midi, bool bypassed) {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 480; ++i)
                buffer.setSample (c, i, 0.25f * std::sin ((float) i * 0.05f));
        if (bypassed)
            processor.processBlockBypassed (buffer, midi);
        else
            processor.processBlock (buffer, midi);
    };

    platform.getMidiLearn().startLearn ("gain");
    // Controller 33 at value 127, at sample 5, arrives while learning and binds CC 33 to gain.
    run (PlatformHost::controller (33, 127, 5), false);
    EXPECT_EQ (platform.getMidiLearn().ccForParameter ("gain"), 33);

    int runs = 0;
    platform.runAction ([&runs] { ++runs; }, true);
    ASSERT_EQ (runs, 0);
    // After two blocks the request is acknowledged, and the whole second block is silent because
    // the hold follows the fade.
    run ({}, false);
    run ({}, false);
    EXPECT_EQ (platform.getTransition().mutedAckNumber.load(), 1);
    EXPECT_EQ (buffer.getMagnitude (0, 480), 0.0f);

    platform.timerCallback();
    EXPECT_EQ (runs, 1);

    // The host's bypass path acknowledges a new request at once and applies no fade.
    platform.runAction ([&runs] { ++runs; }, true);
    // A bypassed block acknowledges the new request at once and passes the sine through unfaded,
    // so its magnitude stays above zero.
    run ({}, true);
    EXPECT_EQ (platform.getTransition().mutedAckNumber.load(), 2);
    EXPECT_GT (buffer.getMagnitude (0, 480), 0.0f);
    run (PlatformHost::controller (120, 0), true);
    platform.timerCallback();
    EXPECT_EQ (runs, 2);
}
} // namespace
