/*
 * Drives sarvik::MidiLearnMap through a PlatformHost's platform. processMidi parks controller
 * values and completes learns. applyPending later moves the parked values onto parameters and
 * returns how many it applied. A learn started with startLearn binds the first eligible controller
 * to the waiting parameter. Bindings save and restore as a "MIDI" tree of "CC" children, and each
 * value carries the restore generation it arrived under. Two tests run processMidi on a second
 * thread against clearAll or applyPending on the test thread.
 */
#include "PlatformHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utility>

namespace
{
using mirra::test::PlatformHost;
using sarvik::MidiLearnMap;

// Counts change callbacks from a broadcaster; registration lasts exactly as long as the object.
struct ChangeCounter : juce::ChangeListener
{
    explicit ChangeCounter (juce::ChangeBroadcaster& b) : broadcaster (b) { broadcaster.addChangeListener (this); }
    ~ChangeCounter() override { broadcaster.removeChangeListener (this); }
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int take()
    {
        // Delivers the queued change message synchronously. Several broadcasts before this point
        // arrive as one callback, so take reports whether anything changed rather than how many
        // times.
        broadcaster.dispatchPendingMessages();
        // Resets the count so each take covers only what happened since the previous one.
        return std::exchange (count, 0);
    }
    juce::ChangeBroadcaster& broadcaster;
    int count = 0;
};

// Builds a saved-binding tree; a void controller leaves the "cc" property out, to test a child
// with no controller number.
juce::ValueTree bindingsTree (std::initializer_list<std::pair<juce::var, juce::String>> entries)
{
    juce::ValueTree tree ("MIDI");
    for (const auto& [cc, param] : entries)
    {
        juce::ValueTree child ("CC");
        if (! cc.isVoid())
            child.setProperty ("cc", cc, nullptr);
        child.setProperty ("param", param, nullptr);
        tree.appendChild (child, nullptr);
    }
    return tree;
}

class MidiLearn : public testing::Test
{
protected:
    // Uses the processMidi overload without a generation argument, unlike the generation test
    // further down.
    void feed (int cc, int value, int channel = 1) { map.processMidi (PlatformHost::controller (cc, value, channel)); }
    // mode is a choice parameter whose plain value is its index, so it is rounded to an int.
    int modeIndex() { return juce::roundToInt (host.plainValue ("mode")); }

    PlatformHost host;
    // The reference is bound during construction from host; members initialise in declaration
    // order, so host must stay declared above map.
    MidiLearnMap& map = host.platform.getMidiLearn();
};

TEST_F (MidiLearn, LearnBindsFirstControllerOnAnyChannelAndSetsItsValue)
{
    map.startLearn ("amount");
    EXPECT_EQ (map.learningParameterId(), "amount");
    // Channel 16 binds just as channel 1 would.
    feed (21, 127, 16);
    EXPECT_EQ (map.learningParameterId(), "");
    ASSERT_EQ (map.bindings().size(), 1u);
    EXPECT_EQ (map.bindings()[0].cc, 21);
    EXPECT_EQ (map.bindings()[0].paramId, "amount");
    EXPECT_EQ (map.ccForParameter ("amount"), 21);

    ChangeCounter changes (map);
    // The value 127 that completed the learn is parked, not applied, until applyPending runs.
    EXPECT_EQ (map.applyPending(), 1);
    EXPECT_EQ (changes.take(), 1); // the completed learn is announced on the message thread
    EXPECT_FLOAT_EQ (host.plainValue ("amount"), 100.0f);
}

TEST_F (MidiLearn, ChannelModeControllersNeverBind)
{
    map.startLearn ("amount");
    // Controllers 120 to 127 are ignored: the learn keeps waiting and nothing is parked.
    for (int cc = 120; cc < 128; ++cc)
        feed (cc, 64);
    EXPECT_TRUE (map.bindings().empty());
    EXPECT_EQ (map.learningParameterId(), "amount");
    EXPECT_EQ (map.applyPending(), 0);

    // 119 is the highest controller that can bind.
    feed (119, 0);
    EXPECT_EQ (map.ccForParameter ("amount"), 119);

    // Nor can a saved state bind them.
    map.restoreState (bindingsTree ({ { 120, "mix" }, { 127, "gain" }, { -1, "tone" }, { {}, "mix" }, { 5, "nope" } }));
    // Every entry is rejected: controllers 120 and 127, a negative number, a missing number, and
    // ids that match no parameter.
    EXPECT_TRUE (map.bindings().empty());
}

TEST_F (MidiLearn, ChoiceParameterMovesInWholeSteps)
{
    map.restoreState (bindingsTree ({ { 3, "mode" } }));
    // mode has ten choices, 0 to 9. The cases fit rounding value/127 × 9 to the nearest index: 64
    // gives about 4.54 and lands on 5, 63 gives about 4.46 and lands on 4, and 14 gives about 0.99
    // and lands on 1.
    const std::pair<int, int> cases[] = { { 63, 4 }, { 64, 5 }, { 0, 0 }, { 127, 9 }, { 14, 1 } };
    for (const auto& [value, index] : cases)
    {
        feed (3, value);
        map.applyPending();
        EXPECT_EQ (modeIndex(), index) << "value " << value;
        // The normalised value is exactly index/9, with no in-between position.
        EXPECT_EQ (host.parameter ("mode").getValue(), (float) index / 9.0f);
    }
}

TEST_F (MidiLearn, LearningABoundParameterMovesItsBinding)
{
    map.restoreState (bindingsTree ({ { 7, "amount" }, { 8, "mix" } }));
    map.startLearn ("amount");
    // The old binding stays in force until a controller arrives for the learn.
    EXPECT_EQ (map.ccForParameter ("amount"), 7); // kept while the learn waits
    feed (11, 127);
    EXPECT_EQ (map.ccForParameter ("amount"), 11);
    // Controller 7 is dropped and 11 is added; bindings are listed by controller number.
    ASSERT_EQ (map.bindings().size(), 2u);
    EXPECT_EQ (map.bindings()[0].cc, 8);
    EXPECT_EQ (map.bindings()[1].cc, 11);

    map.applyPending();
    EXPECT_FLOAT_EQ (host.plainValue ("amount"), 100.0f);
}

TEST_F (MidiLearn, UnchangedValueSendsNoGesture)
{
    struct GestureCounter : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override {}
        void parameterGestureChanged (int, bool) override { ++gestures; }
        int gestures = 0;
    } counter;

    map.restoreState (bindingsTree ({ { 1, "mix" } }));
    host.parameter ("mix").addListener (&counter);
    // Controller 127 maps to the top of the range, where mix already sits, so nothing applies and
    // no gesture is sent.
    feed (1, 127); // "mix" defaults to 100 %, its top
    EXPECT_EQ (map.applyPending(), 0);
    EXPECT_EQ (counter.gestures, 0);
    feed (1, 0);
    EXPECT_EQ (map.applyPending(), 1);
    // A real change sends a begin and an end gesture, counted as two.
    EXPECT_EQ (counter.gestures, 2);
    host.parameter ("mix").removeListener (&counter);
}

TEST_F (MidiLearn, ForgetClearAndCancelAnnounceOnlyRealChanges)
{
    ChangeCounter changes (map);
    map.forget ("amount");
    map.cancelLearn();
    map.startLearn ("no such parameter");
    // None of these calls changes anything, so none of them is announced.
    EXPECT_EQ (changes.take(), 0);

    map.clearAll();
    EXPECT_EQ (changes.take(), 1);

    map.restoreState (bindingsTree ({ { 4, "gain" } }));
    // Discards the restore's announcement so the next take counts the forget alone.
    changes.take();
    map.forget ("gain");
    EXPECT_EQ (changes.take(), 1);
    EXPECT_TRUE (map.bindings().empty());

    map.startLearn ("gain");
    changes.take();
    map.cancelLearn();
    EXPECT_EQ (changes.take(), 1);
    // After the cancel, controller 4 binds nothing, which shows the learn really ended.
    feed (4, 100);
    EXPECT_TRUE (map.bindings().empty());
}

TEST_F (MidiLearn, SavedFormAndRestore)
{
    // mix moves from 9 to 5, and controller 2 passes from amount to gain, so two bindings remain.
    map.restoreState (bindingsTree ({ { 9, "mix" }, { 2, "amount" }, { 5, "mix" }, { 2, "gain" } }));
    // The later child wins for a parameter and for a controller; the listing is in controller order.
    EXPECT_EQ (map.saveState().toXmlString (juce::XmlElement::TextFormat().singleLine().withoutHeader()),
               "<MIDI><CC cc=\"2\" param=\"gain\"/><CC cc=\"5\" param=\"mix\"/></MIDI>");

    // tolerance can be a learn target even though it is not automatable.
    map.startLearn ("tolerance");
    map.restoreState (map.saveState());
    EXPECT_EQ (map.learningParameterId(), ""); // a restore cancels a waiting learn
    feed (30, 1);
    // Controller 30 bound nothing because the restore ended the learn.
    EXPECT_EQ (map.bindings().size(), 2u);

    // An empty tree clears every binding.
    map.restoreState (juce::ValueTree ("MIDI"));
    EXPECT_TRUE (map.bindings().empty());
}

// A value carries the count of restores it arrived under: an older one is void, a newer one
// waits for the call that knows of its restore.
TEST_F (MidiLearn, AValueAppliesOnlyUnderTheGenerationItArrivedIn)
{
    map.restoreState (bindingsTree ({ { 7, "amount" }, { 8, "mix" } }));
    map.processMidi (PlatformHost::controller (7, 127), 4);
    map.processMidi (PlatformHost::controller (8, 0), 6);
    // Generation 4 is older than 5, so that value is discarded. Generation 6 is newer, so it is
    // held, and the call applies nothing.
    EXPECT_EQ (map.applyPending (5), 0);
    EXPECT_FLOAT_EQ (host.plainValue ("amount"), 50.0f);
    EXPECT_FLOAT_EQ (host.plainValue ("mix"), 100.0f);

    EXPECT_EQ (map.applyPending (6), 1);
    EXPECT_FLOAT_EQ (host.plainValue ("mix"), 0.0f);
    EXPECT_FLOAT_EQ (host.plainValue ("amount"), 50.0f); // dropped for good
}

TEST_F (MidiLearn, ParameterIndexLookups)
{
    // Indices follow the layout order: mode is first, and tolerance is last of the thirteen
    // parameters.
    EXPECT_EQ (map.indexOfParameter ("mode"), 0);
    EXPECT_EQ (map.indexOfParameter ("Mode"), -1);
    EXPECT_EQ (map.parameterIdAt (12), "tolerance");
    EXPECT_EQ (map.parameterIdAt (-1), "");
    EXPECT_EQ (map.parameterIdAt (13), "");
}

// The audio thread completes learns while the message thread clears: once both have finished
// an iteration, no binding may be left, however the two interleaved.
TEST_F (MidiLearn, LearnRacingClearNeverLeavesABinding)
{
    // A round handshake: the audio thread handles one controller message each time round advances,
    // then reports the round in done.
    std::atomic<int> round { 0 };
    std::atomic<int> done { 0 };
    std::atomic<bool> stop { false };
    const auto midi = PlatformHost::controller (17, 64);

    std::thread audio ([&] {
        int seen = 0;
        while (! stop.load())
        {
            const int r = round.load();
            if (r == seen)
                continue;
            seen = r;
            map.processMidi (midi);
            done.store (r);
        }
    });

    for (int r = 1; r <= 20000; ++r)
    {
        // The learn starts before the audio thread is released, so clearAll races the audio
        // thread's completion of that learn.
        map.startLearn (r % 2 == 0 ? "amount" : "mix");
        round.store (r);
        map.clearAll();
        // Spins until this round's processMidi has returned, so the checks see both threads' work.
        while (done.load() != r) {}
        ASSERT_TRUE (map.bindings().empty()) << "round " << r;
        ASSERT_EQ (map.learningParameterId(), "");
    }
    stop.store (true);
    audio.join();
    // Delivers the change messages queued during the rounds while the map still exists.
    map.dispatchPendingMessages();
}

// Values parked by the audio thread reach the parameter; the newest one wins.
TEST_F (MidiLearn, ValuesCrossThreadsIntact)
{
    map.restoreState (bindingsTree ({ { 1, "amount" } }));
    std::atomic<bool> finished { false };
    std::thread audio ([&] {
        // 20000 values cycling through 0 to 127, then a final 127 that must be the value left on
        // the parameter.
        for (int i = 0; i < 20000; ++i)
            map.processMidi (PlatformHost::controller (1, i % 128));
        map.processMidi (PlatformHost::controller (1, 127));
        finished.store (true);
    });
    while (! finished.load())
        map.applyPending();
    audio.join();
    // Picks up any value parked after the last poll, so the newest one always lands.
    map.applyPending();
    EXPECT_FLOAT_EQ (host.plainValue ("amount"), 100.0f);
}
} // namespace
