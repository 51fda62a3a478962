// Activation, processing, sample-accurate parameter events and latency changes.
#include "ClapTestHost.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace mirra::test
{
namespace
{
// Deterministic noise from a 32-bit linear congruential step that wraps through unsigned overflow.
// The top 24 bits of each state, divided by 2^24, give a value in [0, 1), so every sample lies in
// [-0.5, 0.5). The same seed always gives the same samples, so runs can be compared exactly.
std::vector<float> noise (size_t length, uint32_t seed)
{
    std::vector<float> samples (length);
    for (auto& s : samples)
    {
        seed = seed * 1664525u + 1013904223u;
        s = (float) (seed >> 8) / (float) (1u << 24) - 0.5f;
    }
    return samples;
}

// Counts the samples of actual that differ from expected (exactly), and names the first.
::testing::AssertionResult sameSamples (const std::vector<float>& expected, const std::vector<float>& actual,
                                        size_t from, size_t to)
{
    size_t wrong = 0, first = 0;
    // wrong++ == 0 holds only at the first mismatch, so first keeps that index while wrong goes on
    // counting; mismatches at 5 and 9 give wrong 2 and first 5.
    for (size_t i = from; i < to; ++i)
        if (expected[i] != actual[i] && wrong++ == 0)
            first = i;
    if (wrong == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << wrong << " samples differ, first at " << first << ": expected "
                                         << expected[first] << ", got " << actual[first];
}

// The input delayed by latency samples, silence before it.
std::vector<float> delayed (const std::vector<float>& input, size_t latency)
{
    std::vector<float> out (input.size(), 0.0f);
    // Starting at latency keeps i - latency from wrapping below zero; a latency at or beyond the
    // input's length leaves the whole output silent.
    for (size_t i = latency; i < input.size(); ++i)
        out[i] = input[i - latency];
    return out;
}

// Buffers for a whole run: a stereo input, a stereo sidechain and a stereo output. Each channel
// has its own seed, so swapped or leaked channels show as mismatches. Outputs start at 9.0, so a
// sample the plug-in leaves unwritten fails the exact comparison.
struct StereoRun
{
    std::vector<float> inL, inR, sideL, sideR, outL, outR;

    explicit StereoRun (size_t length)
        : inL (noise (length, 1)), inR (noise (length, 2)), sideL (noise (length, 3)), sideR (noise (length, 4)),
          outL (length, 9.0f), outR (length, 9.0f)
    {
    }

    // Offsets every buffer, the sidechain included, by start, so calls whose start advances by
    // frames fill the output as one continuous run.
    clap_process_status block (Instance& instance, size_t start, size_t frames, const InputEvents& in, OutputEvents& out)
    {
        return instance.process (inL.data() + start, inR.data() + start, outL.data() + start, outR.data() + start,
                                 (uint32_t) frames, in, out, sideL.data() + start, sideR.data() + start);
    }
};

// Each rate and block-size pair gets a fresh host and instance, with bypass flushed in before
// activation.
TEST (ClapProcess, AudioPassesThroughDelayedByTheReportedLatency)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const uint32_t blockSize : { 1u, 64u, 4096u })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, blocks of " << blockSize);
            TestHost host;
            Instance instance (host);
            // At bypass the output is exactly the delayed input, whatever the engine does otherwise.
            instance.setValues ({ { instance.idOf ("Bypass"), 1.0 } });
            ASSERT_TRUE (instance.activate (rate, blockSize));
            const uint32_t latency = instance.latency->get (instance.plugin);
            EXPECT_LT (latency, 4096u);

            // The extra latency samples let a full 8192 input samples reach the output after the
            // delay. The min below shortens the last block whenever blockSize does not divide
            // length, as with blocks of 4096.
            const size_t length = 8192 + latency;
            StereoRun run (length);
            for (size_t start = 0; start < length; start += blockSize)
            {
                InputEvents in;
                in.midi (0, 0xb2, 7, 100); // a controller on channel 3 must not disturb the audio
                OutputEvents out;
                ASSERT_EQ (run.block (instance, start, std::min<size_t> (blockSize, length - start), in, out),
                           CLAP_PROCESS_CONTINUE);
                // No block may produce any output event, the controller message included.
                ASSERT_TRUE (out.events.empty());
            }
            EXPECT_TRUE (sameSamples (delayed (run.inL, latency), run.outL, 0, length));
            EXPECT_TRUE (sameSamples (delayed (run.inR, latency), run.outR, 0, length));
            instance.deactivate();
        }
}

TEST (ClapProcess, ParameterEventTakesEffectFromItsSample)
{
    TestHost host;
    Instance instance (host);
    const clap_id os = instance.idOf ("Oversampling");
    // Oversampling 1.0 is the 2x setting and 0.0 the 1x one, as the comment below describes. The
    // first 512-sample block runs with no events before the changes arrive.
    instance.setValues ({ { instance.idOf ("Bypass"), 1.0 }, { os, 1.0 } });
    ASSERT_TRUE (instance.activate (48000, 512));
    const size_t latency2x = instance.latency->get (instance.plugin);
    ASSERT_GT (latency2x, 0u);

    // Bypassed, the output is the delayed input times the engine's oversampling-switch fade, so
    // it shows the sample at which each change took hold: a switch to 1x starts the fade-out at
    // 100, the return to 2x at 300 turns it round (no switch is made) and it rises again.
    StereoRun run (1024);
    InputEvents none;
    OutputEvents out;
    run.block (instance, 0, 512, none, out);
    InputEvents changes;
    changes.parameter (100, os, 0.0);
    changes.parameter (300, os, 1.0);
    changes.midi (200, 0x90, 60, 100);
    ASSERT_EQ (run.block (instance, 512, 512, changes, out), CLAP_PROCESS_CONTINUE);
    EXPECT_TRUE (out.events.empty()) << "a host's own change must not come back to it";
    // The later event, at 300, leaves the reported value at 2x.
    EXPECT_EQ (instance.value (os), 1.0);

    const auto expected2x = delayed (run.inL, latency2x);
    // Everything before sample 100 of the second block must still be the exact delayed input, so
    // nothing took effect early.
    EXPECT_TRUE (sameSamples (expected2x, run.outL, 0, 512 + 100));
    auto fade = [&] (size_t i) { return run.outL[i] / expected2x[i]; };
    size_t falling = 0, rising = 0, measured = 0;
    // Steps are measured only where this and the previous expected sample both exceed 1e-3 in
    // magnitude, which keeps the ratio away from near-zero divisors.
    for (size_t i = 512 + 101; i < 1024; ++i)
        if (std::abs (expected2x[i]) > 1e-3f && std::abs (expected2x[i - 1]) > 1e-3f)
        {
            ++measured;
            if (i < 512 + 300 && fade (i) < fade (i - 1))
                ++falling;
            if (i > 512 + 300 && fade (i) > fade (i - 1))
                ++rising;
        }
    EXPECT_GT (measured, 300u);
    // A measured step before offset 300 must fall and one after it must rise. The step at 300
    // itself counts as neither, hence measured - 1.
    EXPECT_EQ (falling + rising, measured - 1) << "one turn, at the second event";
    // The fade has already begun by the sample before the return, so the switch to 1x really
    // started.
    EXPECT_LT (fade (512 + 299), 1.0f);
}

TEST (ClapProcess, LatencyChangeWhileActiveArrivesThroughRequestRestart)
{
    // One pass offers timer support. The other leaves only request_callback, which runMainThread
    // answers through on_main_thread.
    for (const bool timerSupport : { true, false })
    {
        SCOPED_TRACE (timerSupport ? "host with timer-support" : "host with request_callback only");
        TestHost host (TestHost::Options { timerSupport });
        Instance instance (host);
        // With timer support the plug-in registers exactly one timer while it is created; without
        // it none.
        EXPECT_EQ (host.timers.size(), timerSupport ? 1u : 0u);
        if (timerSupport)
        {
            EXPECT_LE (host.timerPeriod, 33u);
        }

        const clap_id os = instance.idOf ("Oversampling");
        ASSERT_TRUE (instance.activate (48000, 256));
        const uint32_t before = instance.latency->get (instance.plugin);
        ASSERT_GT (before, 0u);

        StereoRun run (256);
        InputEvents toOneX;
        toOneX.parameter (0, os, 0.0);
        OutputEvents out;
        run.block (instance, 0, 256, toOneX, out);

        // The host's main thread runs; the plug-in's 33 ms latency timer must reach it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (5);
        // Keeps processing blocks and running the main thread until a restart is requested or five
        // seconds pass. The same buffers are reused because the output is not checked here.
        while (host.restartRequests == 0 && std::chrono::steady_clock::now() < deadline)
        {
            InputEvents none;
            run.block (instance, 0, 256, none, out);
            host.runMainThread (instance.plugin);
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
        ASSERT_EQ (host.restartRequests, 1);
        // Until the host restarts it, the plug-in keeps the latency it was activated with.
        EXPECT_EQ (instance.latency->get (instance.plugin), before);
        // Further main-thread runs must not repeat the request.
        for (int i = 0; i < 20; ++i)
        {
            host.runMainThread (instance.plugin);
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
        EXPECT_EQ (host.restartRequests, 1) << "one request per change";

        const int changesBefore = host.latencyChanges;
        // Reactivation acts as the restart: at 1x the latency reads 0, and activate reports the
        // change exactly once through latency.changed.
        instance.deactivate();
        ASSERT_TRUE (instance.activate (48000, 256));
        EXPECT_EQ (instance.latency->get (instance.plugin), 0u);
        EXPECT_EQ (host.latencyChanges, changesBefore + 1) << "activate tells the host the new latency";
    }
}
} // namespace
} // namespace mirra::test
