// Host calls from other threads against the message thread's own work: whichever came last,
// a restore, a program request or a controller move, is what holds.
#include "PlatformHost.h"

#include "core/FactoryPresets.h"
#include "core/PresetFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace
{
using mirra::test::blobOf;
using mirra::test::PlatformHost;
using mirra::test::restore;
using mirra::test::stateOf;
using sarvik::Platform;

bool onMessageThread() { return juce::MessageManager::getInstance()->isThisTheMessageThread(); }

// Called on the message thread when a hooked parameter has taken a value, before anyone hears
// of it: outside the parameter's listener lock, which a restore on another thread needs too.
struct WriteHook
{
    std::function<void()> after;
};

template <typename Base, typename Value>
struct Hooked : Base
{
    template <typename... Args>
    explicit Hooked (WriteHook& h, Args&&... args) : Base (std::forward<Args> (args)...), hook (h)
    {
    }

    void valueChanged (Value) override
    {
        if (hook.after && onMessageThread())
            hook.after();
    }

    WriteHook& hook;
};

// The product's parameters once more, each a hooked copy.
juce::AudioProcessorValueTreeState::ParameterLayout hookedLayout (WriteHook& hook)
{
    mirra::test::BareProcessor source;
    const juce::AudioProcessorValueTreeState state (source, nullptr, "MIRRA", sarvik::createParameterLayout (5));
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (auto* p : source.getParameters())
    {
        const juce::ParameterID id { static_cast<juce::RangedAudioParameter*> (p)->paramID, 1 };
        const auto name = p->getName (100);
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (p))
            layout.add (std::make_unique<Hooked<juce::AudioParameterChoice, int>> (hook, id, name, choice->choices, choice->getIndex()));
        else if (auto* toggle = dynamic_cast<juce::AudioParameterBool*> (p))
            layout.add (std::make_unique<Hooked<juce::AudioParameterBool, bool>> (hook, id, name, toggle->get()));
        else if (auto* whole = dynamic_cast<juce::AudioParameterInt*> (p))
            layout.add (std::make_unique<Hooked<juce::AudioParameterInt, int>> (hook, id, name, whole->getRange().getStart(),
                                                                            whole->getRange().getEnd(), whole->get()));
        else if (auto* number = dynamic_cast<juce::AudioParameterFloat*> (p))
            layout.add (std::make_unique<Hooked<juce::AudioParameterFloat, float>> (hook, id, name, number->range, number->get()));
    }
    return layout;
}

// The steps a change takes on the message thread: the program it reports and each value it
// sets; `at` runs at step `target`, after what that step changed and before anyone hears of it.
struct Steps : juce::AudioProcessorListener
{
    explicit Steps (WriteHook& h) : hook (h) { hook.after = [this] { step(); }; }
    ~Steps() override { hook.after = nullptr; }

    void step()
    {
        if (seen++ == target && at)
            at();
    }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.programChanged && onMessageThread())
            step();
    }

    WriteHook& hook;
    int target = -1;
    int seen = 0;
    std::function<void()> at;
};

struct HookedHost
{
    WriteHook hook;
    PlatformHost host { hookedLayout (hook) };
};

const juce::String projectDocument =
    "<MIRRA presetName=\"Proj\" presetBank=\"user\">"
    "<PARAM id=\"mode\" value=\"7\"/><PARAM id=\"amount\" value=\"33\"/><PARAM id=\"toneLow\" value=\"-2.5\"/>"
    "<PARAM id=\"toneHigh\" value=\"3.5\"/><PARAM id=\"mix\" value=\"61\"/><PARAM id=\"gain\" value=\"-4\"/>"
    "<PARAM id=\"character\" value=\"2\"/><PARAM id=\"bypass\" value=\"0\"/><PARAM id=\"os\" value=\"2\"/>"
    "<PARAM id=\"autoGain\" value=\"1\"/><PARAM id=\"headroom\" value=\"21\"/><PARAM id=\"unitSerial\" value=\"4321\"/>"
    "<PARAM id=\"tolerance\" value=\"2\"/><MIDI><CC cc=\"9\" param=\"gain\"/></MIDI></MIRRA>";

std::vector<float> valuesOf (juce::AudioProcessor& p)
{
    std::vector<float> values;
    for (auto* parameter : p.getParameters())
        values.push_back (parameter->getValue());
    return values;
}

// Every parameter, the identity, the program, the slots, the history and the bindings are the
// restore's, as on an instance that only ever saw the restore.
::testing::AssertionResult whollyRestored (PlatformHost& host, const juce::MemoryBlock& blob)
{
    PlatformHost reference;
    restore (reference.platform, blob);
    auto& platform = host.platform;
    const auto values = valuesOf (host), expected = valuesOf (reference);
    for (size_t i = 0; i < values.size(); ++i)
        if (sarvik::normalisedValueMoves (values[i], expected[i]))
            return ::testing::AssertionFailure() << host.getParameters()[(int) i]->getName (100) << " is " << values[i]
                                                 << ", not " << expected[i];
    if (platform.getIdentity() != reference.platform.getIdentity())
        return ::testing::AssertionFailure() << "identity " << platform.currentPresetName() << " / " << platform.currentBank();
    if (platform.getCurrentProgram() != reference.platform.getCurrentProgram())
        return ::testing::AssertionFailure() << "program " << platform.getCurrentProgram();
    if (platform.getSlot (0).filled || platform.getSlot (1).filled)
        return ::testing::AssertionFailure() << "a slot is filled";
    if (host.undoManager.canUndo() || host.undoManager.canRedo())
        return ::testing::AssertionFailure() << "the history holds " << host.undoManager.getUndoDescription();
    if (stateOf (platform) != stateOf (reference.platform))
        return ::testing::AssertionFailure() << "another state";
    return ::testing::AssertionSuccess();
}

// A restore from another thread lands at each step of a change that the message thread makes:
// once the message thread has caught up, everything is the restore's.
TEST (PlatformOrder, ARestoreLandingInAChangeHoldsWhole)
{
    struct Operation
    {
        const char* name;
        std::function<void (PlatformHost&)> prepare;
        std::function<void (PlatformHost&)> run;
    };
    const Operation operations[] = {
        { "preset load", {}, [] (PlatformHost& h) { h.platform.loadFactoryPreset (5, false); } },
        { "preset step", {}, [] (PlatformHost& h) { h.platform.step (1); } },
        { "host program", {}, [] (PlatformHost& h) { h.platform.setCurrentProgram (5); } },
        { "A/B switch",
          [] (PlatformHost& h) {
              h.platform.selectSlot (1);
              h.platform.loadFactoryPreset (9, false);
          },
          [] (PlatformHost& h) { h.platform.selectSlot (0); } },
        { "undo", [] (PlatformHost& h) { h.platform.loadFactoryPreset (5, false); }, [] (PlatformHost& h) { h.platform.undo(); } },
        { "redo",
          [] (PlatformHost& h) {
              h.platform.loadFactoryPreset (5, false);
              h.platform.undo();
          },
          [] (PlatformHost& h) { h.platform.redo(); } },
        { "load behind the fade",
          [] (PlatformHost& h) {
              h.block();
              h.platform.loadFactoryPreset (5, false);
              h.block();
          },
          [] (PlatformHost& h) { h.platform.timerCallback(); } },
    };

    const auto project = blobOf (projectDocument);
    for (const auto& operation : operations)
    {
        int stepCount = 0;
        {
            HookedHost dry;
            if (operation.prepare)
                operation.prepare (dry.host);
            Steps steps (dry.hook);
            dry.host.addListener (&steps);
            operation.run (dry.host);
            dry.host.removeListener (&steps);
            stepCount = steps.seen;
        }
        ASSERT_GT (stepCount, 1) << operation.name;

        for (int step = 0; step < stepCount; ++step)
        {
            HookedHost hooked;
            auto& host = hooked.host;
            if (operation.prepare)
                operation.prepare (host);
            Steps steps (hooked.hook);
            steps.target = step;
            steps.at = [&] { std::thread ([&] { restore (host.platform, project); }).join(); };
            host.addListener (&steps);
            operation.run (host);
            host.removeListener (&steps);
            ASSERT_GT (steps.seen, step) << operation.name << " took fewer steps";

            host.platform.handleUpdateNowIfNeeded();
            host.platform.timerCallback();
            EXPECT_TRUE (whollyRestored (host, project)) << operation.name << ", restored at step " << step;
        }
    }
}

// Rounds of: random values, save, other random values, restore, from a host thread, while the
// message thread works as fast as it can: every restore leaves the saved values.
TEST (PlatformOrder, RestoresFromAHostThreadHoldWhileTheMessageThreadWorks)
{
    PlatformHost host;
    auto& platform = host.platform;
    std::vector<juce::RangedAudioParameter*> params;
    for (auto* p : host.getParameters())
        params.push_back (static_cast<juce::RangedAudioParameter*> (p));

    std::atomic<bool> done { false };
    std::atomic<int> wrong { 0 };
    juce::String firstWrong;
    std::thread hostThread ([&] {
        juce::Random random (33);
        auto setRandom = [&] {
            for (auto* p : params)
                p->setValueNotifyingHost (p->convertTo0to1 (p->convertFrom0to1 (random.nextFloat())));
        };
        for (int round = 0; round < 2000; ++round)
        {
            setRandom();
            const auto saved = valuesOf (host);
            const auto state = stateOf (platform);
            setRandom();
            restore (platform, state);
            const auto now = valuesOf (host);
            for (size_t i = 0; i < now.size(); ++i)
                if (sarvik::normalisedValueMoves (now[i], saved[i]) && wrong++ == 0)
                    firstWrong << "round " << round << ": " << params[i]->paramID << " is " << now[i] << ", not " << saved[i];
        }
        done.store (true);
    });

    while (! done.load())
    {
        platform.handleUpdateNowIfNeeded();
        platform.timerCallback();
        host.parameters.copyState(); // what the value-tree state's own timer does
    }
    hostThread.join();
    EXPECT_EQ (wrong.load(), 0) << firstWrong;
}

// A controller value parked while the controller was bound to one control, then a restore that
// binds it to another: the value goes nowhere; moves after the restore follow its bindings.
TEST (PlatformOrder, AControllerValueFromBeforeARestoreIsVoid)
{
    const auto toAmount = blobOf ("<MIRRA><MIDI><CC cc=\"7\" param=\"amount\"/></MIDI></MIRRA>");
    const auto toMix = blobOf ("<MIRRA><PARAM id=\"mix\" value=\"20\"/><MIDI><CC cc=\"7\" param=\"mix\"/></MIDI></MIRRA>");
    for (bool fromHostThread : { true, false })
    {
        PlatformHost host;
        auto& platform = host.platform;
        restore (platform, toAmount);
        host.block (480, PlatformHost::controller (7, 127));
        if (fromHostThread)
            std::thread ([&] { restore (platform, toMix); }).join();
        else
            restore (platform, toMix);
        platform.handleUpdateNowIfNeeded();
        platform.timerCallback();
        EXPECT_FLOAT_EQ (host.plainValue ("mix"), 20.0f) << "host thread " << fromHostThread;
        EXPECT_FLOAT_EQ (host.plainValue ("amount"), 50.0f) << "host thread " << fromHostThread;
        EXPECT_FALSE (host.undoManager.canUndo());

        host.block (480, PlatformHost::controller (7, 127));
        platform.timerCallback();
        EXPECT_FLOAT_EQ (host.plainValue ("mix"), 100.0f) << "host thread " << fromHostThread;
    }
}

// Two host program requests from another thread: the host is told each at once, and the
// second ends loaded, also when the first waits for the output fade.
TEST (PlatformOrder, TheLastProgramAskedForIsTheOneThatLoads)
{
    for (bool audioRuns : { false, true })
    {
        PlatformHost host;
        auto& platform = host.platform;
        if (audioRuns)
            host.block();
        std::thread ([&] { platform.setCurrentProgram (5); }).join();
        EXPECT_EQ (platform.getCurrentProgram(), 5) << "audio " << audioRuns;
        platform.handleUpdateNowIfNeeded();
        std::thread ([&] { platform.setCurrentProgram (0); }).join();
        EXPECT_EQ (platform.getCurrentProgram(), 0) << "audio " << audioRuns;
        platform.handleUpdateNowIfNeeded();
        if (audioRuns)
        {
            host.block();
            platform.timerCallback();
        }
        EXPECT_EQ (platform.currentPresetName(), "Default") << "audio " << audioRuns;
        EXPECT_EQ (platform.getCurrentProgram(), 0) << "audio " << audioRuns;
        EXPECT_EQ (sarvik::countPresetChanges (host.parameters, sarvik::factoryPresetValues (sarvik::factoryPresets()[0])), 0)
            << "audio " << audioRuns;
    }
}

// A host that saves right after asking for a program, before the plug-in has loaded it (here
// it waits for the output fade), saves that program.
TEST (PlatformOrder, AStateTakenRightAfterAProgramRequestIsThatProgram)
{
    PlatformHost host;
    auto& platform = host.platform;
    host.block();
    std::thread ([&] { platform.setCurrentProgram (7); }).join();
    const auto asked = stateOf (platform);
    platform.handleUpdateNowIfNeeded();
    ASSERT_EQ (platform.currentPresetName(), "Default"); // the load waits for the fade
    const auto waiting = stateOf (platform);
    host.block();
    platform.timerCallback();
    ASSERT_EQ (platform.currentPresetName(), sarvik::factoryPresets()[7].name);

    for (const auto* blob : { &asked, &waiting })
    {
        PlatformHost copy;
        restore (copy.platform, *blob);
        EXPECT_EQ (copy.platform.getIdentity(), platform.getIdentity());
        EXPECT_EQ (copy.platform.getCurrentProgram(), 7);
        const auto values = valuesOf (copy), expected = valuesOf (host);
        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_FALSE (sarvik::normalisedValueMoves (values[i], expected[i])) << copy.getParameters()[(int) i]->getName (100);
    }
}
} // namespace
