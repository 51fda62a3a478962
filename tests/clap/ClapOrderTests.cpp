// The state and controller values through the built CLAP with its audio thread running. The
// host's main thread is the plug-in's message thread there, so a load runs in one go.
#include "ClapTestHost.h"

#include "support/StateDocuments.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <chrono>
#include <mutex>
#include <thread>

namespace mirra::test
{
namespace
{
using Values = std::vector<std::pair<clap_id, double>>;

// A DAW's audio thread: blocks of silence, each with the parameter values handed to it since
// the block before.
class ClapAudioThread
{
public:
    explicit ClapAudioThread (Instance& i) : instance (i), thread ([this] { run(); }) {}

    ~ClapAudioThread()
    {
        running.store (false);
        thread.join();
    }

    void send (const Values& values)
    {
        const std::lock_guard<std::mutex> hold (mutex);
        queued.insert (queued.end(), values.begin(), values.end());
    }

    // Returns once two whole blocks begun after the call have run: what was sent is in.
    void waitForBlocks()
    {
        const auto target = blocks.load() + 2;
        while (blocks.load() < target)
            std::this_thread::sleep_for (std::chrono::microseconds (200));
    }

private:
    void run()
    {
        std::vector<float> in (256, 0.0f), outL (256), outR (256);
        while (running.load())
        {
            InputEvents events;
            {
                const std::lock_guard<std::mutex> hold (mutex);
                for (const auto& [id, value] : queued)
                    events.parameter (0, id, value);
                queued.clear();
            }
            OutputEvents out;
            instance.process (in.data(), in.data(), outL.data(), outR.data(), 256, events, out);
            blocks.fetch_add (1);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    }

    Instance& instance;
    std::mutex mutex;
    Values queued;
    std::atomic<bool> running { true };
    std::atomic<int64_t> blocks { 0 };
    std::thread thread;
};

// Random plain values for every automatable parameter; whole numbers for stepped ones.
Values randomValues (Instance& instance, juce::Random& random)
{
    Values values;
    for (uint32_t i = 0; i < instance.params->count (instance.plugin); ++i)
    {
        clap_param_info_t info {};
        instance.params->get_info (instance.plugin, i, &info);
        if ((info.flags & CLAP_PARAM_IS_AUTOMATABLE) == 0)
            continue;
        const bool stepped = (info.flags & CLAP_PARAM_IS_STEPPED) != 0;
        values.push_back ({ info.id, stepped ? info.min_value + random.nextInt ((int) (info.max_value - info.min_value) + 1)
                                             : info.min_value + random.nextDouble() * (info.max_value - info.min_value) });
    }
    return values;
}

void runMainThreadFor (TestHost& host, Instance& instance, int milliseconds)
{
    for (int i = 0; i < milliseconds; ++i)
    {
        host.runMainThread (instance.plugin);
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
}

std::vector<uint8_t> bytesOf (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    const auto* data = static_cast<const uint8_t*> (block.getData());
    return { data, data + block.getSize() };
}

// Rounds of: values from the audio thread, save, other values from the audio thread arriving
// while the state loads, load once more after they have (the last load wins). The values are
// the saved ones at once and still after the main thread has run its timers.
TEST (ClapOrder, LoadsHoldWithTheAudioThreadRunning)
{
    TestHost host;
    Instance instance (host);
    ASSERT_TRUE (instance.activate (48000, 256));
    juce::Random random (17);
    {
        ClapAudioThread audio (instance);
        for (int round = 0; round < 500; ++round)
        {
            audio.send (randomValues (instance, random));
            audio.waitForBlocks();
            const auto expected = instance.allValues();
            std::vector<uint8_t> saved;
            ASSERT_TRUE (instance.save (saved));

            audio.send (randomValues (instance, random));
            ASSERT_TRUE (instance.load (saved));
            audio.waitForBlocks();
            ASSERT_TRUE (instance.load (saved));
            ASSERT_EQ (instance.allValues(), expected) << "at once, round " << round;

            if (round % 25 == 24)
            {
                runMainThreadFor (host, instance, 50);
                ASSERT_EQ (instance.allValues(), expected) << "later, round " << round;
                std::vector<uint8_t> again;
                ASSERT_TRUE (instance.save (again));
                ASSERT_EQ (again, saved) << "round " << round;
            }
        }
    }
    instance.deactivate();
}

// A controller moved while it was bound to one control, then a load that binds it to another:
// the value goes nowhere; a move after the load follows the new binding.
TEST (ClapOrder, AControllerValueFromBeforeALoadGoesNowhere)
{
    TestHost host;
    Instance instance (host);
    ASSERT_TRUE (instance.activate (48000, 256));
    std::vector<uint8_t> base;
    ASSERT_TRUE (instance.save (base));
    const auto document = juce::AudioProcessor::getXmlFromBinary (base.data(), (int) base.size());
    ASSERT_NE (document, nullptr);
    const auto toAmount = bytesOf (mixAndController7BoundTo (*document, "amount", 50.0));
    const auto toMix = bytesOf (mixAndController7BoundTo (*document, "mix", 20.0));
    const clap_id mix = instance.idOf ("Mix"), amount = instance.idOf ("Amount");

    std::vector<float> in (256, 0.0f), outL (256), outR (256);
    auto moveController = [&] {
        InputEvents events;
        events.midi (0, 0xb0, 7, 127);
        OutputEvents out;
        instance.process (in.data(), in.data(), outL.data(), outR.data(), 256, events, out);
    };

    ASSERT_TRUE (instance.load (toAmount));
    moveController();
    ASSERT_TRUE (instance.load (toMix));
    runMainThreadFor (host, instance, 100);
    EXPECT_EQ (instance.value (mix), 20.0);
    EXPECT_EQ (instance.value (amount), 50.0);

    moveController();
    runMainThreadFor (host, instance, 100);
    EXPECT_EQ (instance.value (mix), 100.0);
    instance.deactivate();
}
} // namespace
} // namespace mirra::test
