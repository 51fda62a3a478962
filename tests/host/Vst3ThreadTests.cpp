// Host calls from the host's own thread. A JUCE VST3 with no editor open runs a message thread
// of its own on Linux, so restores, program changes and MIDI reach the plug-in on another
// thread than the one that does its deferred work: what the host asked for last must stay.
#include "host/HostUtilities.h"
#include "support/StateDocuments.h"

#include <atomic>
#include <cmath>
#include <thread>

namespace mirra::test
{
namespace
{
constexpr double tolerance = 1.0e-6;

std::vector<juce::AudioProcessorParameter*> productParameters (juce::AudioProcessor& p)
{
    std::vector<juce::AudioProcessorParameter*> result;
    for (auto* id : productIds)
        result.push_back (findParameter (p, id));
    return result;
}

std::vector<juce::AudioProcessorParameter*> automatable (juce::AudioProcessor& p)
{
    auto result = productParameters (p);
    result.erase (std::remove_if (result.begin(), result.end(), [] (auto* param) { return ! param->isAutomatable(); }), result.end());
    return result;
}

std::vector<float> valuesOf (const std::vector<juce::AudioProcessorParameter*>& params)
{
    std::vector<float> values;
    for (auto* p : params)
        values.push_back (p->getValue());
    return values;
}

// A legal value: a discrete parameter takes one of its steps, so the plug-in keeps it as set.
std::vector<float> setRandomValues (const std::vector<juce::AudioProcessorParameter*>& params, juce::Random& random)
{
    std::vector<float> values;
    for (auto* p : params)
    {
        const int steps = p->getNumSteps();
        const float v = steps > 1 && steps < 0x7fffffff ? (float) random.nextInt (steps) / (float) (steps - 1) : random.nextFloat();
        p->setValueNotifyingHost (v);
        values.push_back (v);
    }
    return values;
}

::testing::AssertionResult holdValues (const std::vector<juce::AudioProcessorParameter*>& params, const std::vector<float>& expected)
{
    for (size_t i = 0; i < params.size(); ++i)
        if (! (std::abs ((double) params[i]->getValue() - (double) expected[i]) <= tolerance))
            return ::testing::AssertionFailure() << params[i]->getName (100) << " is " << params[i]->getValue() << ", not "
                                                 << expected[i];
    return ::testing::AssertionSuccess();
}

// The plug-in's own state inside the host's blob, and back.
std::unique_ptr<juce::XmlElement> mirraStateOf (const juce::MemoryBlock& hostState)
{
    const auto head = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    juce::MemoryBlock component;
    if (head == nullptr || head->getChildByName ("IComponent") == nullptr
        || ! component.fromBase64Encoding (head->getChildByName ("IComponent")->getAllSubText()))
        return nullptr;
    return juce::AudioProcessor::getXmlFromBinary (component.getData(), (int) component.getSize());
}

juce::MemoryBlock hostStateOf (const juce::XmlElement& mirra)
{
    juce::MemoryBlock component, result;
    juce::AudioProcessor::copyXmlToBinary (mirra, component);
    juce::XmlElement head ("VST3PluginState");
    head.createNewChildElement ("IComponent")->addTextElement (component.toBase64Encoding());
    juce::AudioProcessor::copyXmlToBinary (head, result);
    return result;
}

juce::MemoryBlock stateOf (juce::AudioProcessor& p)
{
    juce::MemoryBlock state;
    p.getStateInformation (state);
    return state;
}

// The plug-in's own document, for comparisons that show what differs.
juce::String mirraText (const juce::MemoryBlock& hostState)
{
    const auto xml = mirraStateOf (hostState);
    return xml != nullptr ? xml->toString (juce::XmlElement::TextFormat().singleLine()) : juce::String ("(no state)");
}

double storedValue (const juce::XmlElement& mirra, const char* id)
{
    for (auto* param : mirra.getChildWithTagNameIterator ("PARAM"))
        if (param->getStringAttribute ("id") == id)
            return param->getDoubleAttribute ("value");
    return std::nan ("");
}

// A DAW's audio thread: blocks through every instance, one after the other, until it ends.
class AudioThread
{
public:
    explicit AudioThread (std::vector<juce::AudioPluginInstance*> toRun) : instances (std::move (toRun))
    {
        for (auto* p : instances)
            p->prepareToPlay (48000.0, blockSize);
        thread = std::thread ([this] { run(); });
    }

    ~AudioThread()
    {
        running.store (false);
        thread.join();
        for (auto* p : instances)
            p->releaseResources();
    }

    // Returns once every instance has processed two whole blocks begun after the call, so what
    // the host queued for the plug-in before it has been delivered.
    void waitForBlocks()
    {
        const auto target = passes.load() + 2;
        while (passes.load() < target)
            std::this_thread::sleep_for (std::chrono::microseconds (200));
    }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        while (running.load())
        {
            for (auto* p : instances)
            {
                buffer.clear();
                p->processBlock (buffer, midi);
            }
            passes.fetch_add (1);
            std::this_thread::sleep_for (std::chrono::microseconds (250));
        }
    }

    static constexpr int blockSize = 128;
    std::vector<juce::AudioPluginInstance*> instances;
    std::atomic<bool> running { true };
    std::atomic<int64_t> passes { 0 };
    std::thread thread;
};

class Vst3HostThread : public Vst3Host
{
protected:
    // Instances share the waits: each round restores in every one, then waits once.
    static constexpr int instanceCount = 8;

    void SetUp() override
    {
        Vst3Host::SetUp();
        instances.push_back (std::move (plugin));
        while ((int) instances.size() < instanceCount)
            instances.push_back (load());
    }

    std::vector<juce::AudioPluginInstance*> all() const
    {
        std::vector<juce::AudioPluginInstance*> result;
        for (auto& i : instances)
            result.push_back (i.get());
        return result;
    }

    // Rounds of: random values, save, other random values, restore. Every value is the saved
    // one at once, and saving again gives the same bytes; the last round of each instance's run
    // is looked at again 50 ms later. Each instance runs its rounds back to back, so a restore
    // meets the work the one before left to the plug-in's message thread. With audio running,
    // the other values reach the plug-in on the audio thread while the restore runs, and the
    // restore is made once more after they have: the last restore wins.
    void restoreRounds (int rounds, AudioThread* audio)
    {
        constexpr int roundsPerRun = 10;
        juce::Random random (rounds);
        struct Saved
        {
            juce::MemoryBlock state;
            std::vector<float> values;
        };

        for (int round = 0; round < rounds; round += instanceCount * roundsPerRun)
        {
            std::vector<Saved> saved;
            for (auto& instance : instances)
            {
                const auto params = automatable (*instance);
                for (int i = 0; i < roundsPerRun; ++i)
                {
                    auto values = setRandomValues (params, random);
                    if (audio != nullptr)
                        audio->waitForBlocks();
                    const auto state = stateOf (*instance);
                    setRandomValues (params, random);
                    instance->setStateInformation (state.getData(), (int) state.getSize());
                    if (audio != nullptr)
                    {
                        audio->waitForBlocks();
                        instance->setStateInformation (state.getData(), (int) state.getSize());
                    }
                    ASSERT_TRUE (holdValues (params, values)) << "at once, round " << round + i;
                    ASSERT_EQ (mirraText (stateOf (*instance)), mirraText (state)) << "at once, round " << round + i;
                    if (i == roundsPerRun - 1)
                        saved.push_back ({ state, std::move (values) });
                }
            }

            pumpMessagesFor (50);
            for (size_t i = 0; i < instances.size(); ++i)
            {
                ASSERT_TRUE (holdValues (automatable (*instances[i]), saved[i].values)) << "50 ms later, round " << round;
                ASSERT_EQ (mirraText (stateOf (*instances[i])), mirraText (saved[i].state)) << "50 ms later, round " << round;
            }
        }
    }

    std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;
};

TEST_F (Vst3HostThread, EveryRestoreHolds)
{
    restoreRounds (2000, nullptr);
}

TEST_F (Vst3HostThread, EveryRestoreHoldsWithAnEditorOpen)
{
    // An editor the host shows makes the host's thread the plug-in's message thread.
    std::unique_ptr<juce::AudioProcessorEditor> editor (instances.front()->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->addToDesktop (0);
    editor->setVisible (true);
    pumpMessagesFor (100);
    restoreRounds (2000, nullptr);
}

TEST_F (Vst3HostThread, EveryRestoreHoldsWhileAudioMovesParameters)
{
    AudioThread audio (all());
    restoreRounds (2000, &audio);
}

// The settings that rebuild parts of the engine, restored and at once restored back.
TEST_F (Vst3HostThread, ARestoreUndoneAtOnceLeavesTheOriginal)
{
    for (bool withAudio : { false, true })
    {
        std::unique_ptr<AudioThread> audio (withAudio ? new AudioThread (all()) : nullptr);
        for (int round = 0; round < 25; ++round)
        {
            std::vector<juce::MemoryBlock> originals;
            for (auto& instance : instances)
            {
                const auto original = stateOf (*instance);
                auto changed = mirraStateOf (original);
                ASSERT_NE (changed, nullptr);
                for (auto* param : changed->getChildWithTagNameIterator ("PARAM"))
                {
                    const auto id = param->getStringAttribute ("id");
                    const auto v = param->getDoubleAttribute ("value");
                    if (id == "headroom")
                        param->setAttribute ("value", v > 18.0 ? 12.0 : 24.0);
                    else if (id == "unitSerial")
                        param->setAttribute ("value", v > 5000.0 ? 17.0 : 9001.0);
                    else if (id == "os")
                        param->setAttribute ("value", v > 1.0 ? 0.0 : 3.0);
                    else if (id == "character")
                        param->setAttribute ("value", v > 1.0 ? 0.0 : 3.0);
                    else if (id == "mode")
                        param->setAttribute ("value", v > 4.0 ? 1.0 : 8.0);
                }
                const auto away = hostStateOf (*changed);
                const auto before = valuesOf (productParameters (*instance));
                instance->setStateInformation (away.getData(), (int) away.getSize());
                instance->setStateInformation (original.getData(), (int) original.getSize());
                ASSERT_TRUE (holdValues (productParameters (*instance), before)) << "at once, round " << round;
                originals.push_back (original);
            }
            pumpMessagesFor (100);
            for (size_t i = 0; i < instances.size(); ++i)
                ASSERT_EQ (mirraText (stateOf (*instances[i])), mirraText (originals[i])) << "audio " << withAudio << ", round " << round;
        }
    }
}

// Two program requests in quick succession: the second is the one that ends loaded and the
// one the host is told, also while a fade holds the first back.
TEST_F (Vst3HostThread, TheLastProgramAskedForWins)
{
    auto& p = *instances.front();
    const auto mode = findParameter (p, "mode");
    for (bool withAudio : { false, true })
    {
        std::unique_ptr<AudioThread> audio (withAudio ? new AudioThread ({ &p }) : nullptr);
        for (int round = 0; round < 10; ++round)
        {
            p.setCurrentProgram (5);
            p.setCurrentProgram (0);
            EXPECT_EQ (p.getCurrentProgram(), 0);
            pumpMessagesFor (400);
            EXPECT_EQ (p.getCurrentProgram(), 0) << "audio " << withAudio << ", round " << round;
            const auto state = mirraStateOf (stateOf (p));
            ASSERT_NE (state, nullptr);
            EXPECT_EQ (state->getStringAttribute ("presetName"), "Default") << "audio " << withAudio << ", round " << round;
            EXPECT_EQ (storedValue (*state, "mode"), 0.0);
            EXPECT_EQ (mode->getValue(), 0.0f);
        }
    }
}

// A host that saves right after asking for a program saves that program, whether or not the
// plug-in has loaded it yet.
TEST_F (Vst3HostThread, AStateSavedRightAfterAProgramRequestHoldsThatProgram)
{
    auto& p = *instances.front();
    const auto programName = p.getProgramName (7);
    p.setCurrentProgram (7);
    const auto early = mirraStateOf (stateOf (p));
    ASSERT_NE (early, nullptr);
    EXPECT_TRUE (programName.endsWith (" - " + early->getStringAttribute ("presetName"))) << programName;
    EXPECT_EQ (early->getStringAttribute ("presetBank"), "factory");

    pumpMessagesFor (400);
    const auto loaded = mirraStateOf (stateOf (p));
    ASSERT_NE (loaded, nullptr);
    EXPECT_EQ (loaded->getStringAttribute ("presetName"), early->getStringAttribute ("presetName"));
    for (auto* id : productIds)
        EXPECT_NEAR (storedValue (*loaded, id), storedValue (*early, id), 1.0e-4) << id;
}

// A controller moved while it was bound to one control, followed at once by a restore that
// binds it to another: the controller's value goes nowhere. With an editor open the host's
// thread is the plug-in's message thread and nothing runs between the two calls: no
// parameter may move. Without one, the plug-in's timer may apply the value to the old binding
// just before the restore, which a host may echo back; the new binding must never take it.
TEST_F (Vst3HostThread, AControllerValueFromBeforeARestoreNeverLands)
{
    auto& p = *instances.front();
    const auto base = mirraStateOf (stateOf (p));
    ASSERT_NE (base, nullptr);
    const auto toAmount = hostStateOf (mixAndController7BoundTo (*base, "amount", 50.0));
    const auto toMix = hostStateOf (mixAndController7BoundTo (*base, "mix", 20.0));

    p.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    auto moveController = [&] (int value) {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, value), 0);
        buffer.clear();
        p.processBlock (buffer, midi);
    };

    for (bool withEditor : { true, false })
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (withEditor ? p.createEditorIfNeeded() : nullptr);
        if (editor != nullptr)
        {
            editor->addToDesktop (0);
            editor->setVisible (true);
            pumpMessagesFor (100);
        }
        for (int round = 0; round < 5; ++round)
        {
            p.setStateInformation (toAmount.getData(), (int) toAmount.getSize());
            pumpMessagesFor (50);
            moveController (127);
            p.setStateInformation (toMix.getData(), (int) toMix.getSize());
            pumpMessagesFor (150);
            const auto state = mirraStateOf (stateOf (p));
            ASSERT_NE (state, nullptr);
            EXPECT_EQ (storedValue (*state, "mix"), 20.0) << "editor " << withEditor << ", round " << round;
            EXPECT_NEAR (findParameter (p, "mix")->getValue(), 0.2f, tolerance) << "editor " << withEditor << ", round " << round;
            if (withEditor)
                EXPECT_EQ (storedValue (*state, "amount"), 50.0) << "round " << round;
        }

        // A move after the restore goes where the restore bound it.
        moveController (127);
        EXPECT_TRUE (pumpMessagesUntil ([&] { return storedValue (*mirraStateOf (stateOf (p)), "mix") == 100.0; }, 2000))
            << "editor " << withEditor;
    }
    p.releaseResources();
}
} // namespace
} // namespace mirra::test
