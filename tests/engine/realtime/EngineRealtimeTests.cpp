/*
 * Drives OptoEngine through thousands of blocks of random settings and noise, counting global
 * allocations around each update and process call and checking that the output stays finite. The
 * first test draws far beyond the legal ranges, with NaN and infinite values, one or two channels,
 * blocks longer than the 512 given to prepare, and a changing oversampling choice. The second
 * draws only the product's controls, runs a simulated minute at each os from 0 to 3, and also
 * bounds the peak. Both read the counter only after prepare, so prepare's own allocations are left
 * out.
 */
#include "../EngineTestSignals.h"
#include "../fixtures/CountingAllocator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace enginetest;

namespace
{
// Counts the allocations made while `body` runs.
template <typename Body>
long countAllocations (Body&& body)
{
    // The difference between two loads of the shared counter counts what happens while body runs.
    const long before = allocationCount().load();
    body();
    return allocationCount().load() - before;
}

float uniform (Noise& noise, float lo, float hi) { return lo + (hi - lo) * (noise.next (0.5f) + 0.5f); }
// Asks for hi - lo + 1 values; for example, 6 for the -1..4 range of s.noise.
int32_t choice (Noise& noise, int32_t lo, int32_t hi) { return lo + (int32_t) noise.nextInt ((uint32_t) (hi - lo + 1)); }
bool coin (Noise& noise, float chance = 0.5f) { return uniform (noise, 0.0f, 1.0f) < chance; }

// Any record the engine may be handed, limits and a little damage included.
EngineSettings randomRecord (Noise& noise, int32_t os)
{
    EngineSettings s;
    s.inTrim = uniform (noise, -30.0f, 30.0f);
    s.outTrim = uniform (noise, -30.0f, 30.0f);
    s.gain = uniform (noise, -50.0f, 35.0f);
    s.mix = uniform (noise, -0.2f, 1.2f);
    s.dry = uniform (noise, -60.0f, 10.0f);
    s.delta = coin (noise, 0.3f);
    s.autoGain = coin (noise);
    s.extSc = coin (noise);
    s.bypass = coin (noise, 0.1f);
    // Ranges such as mix -0.2..1.2 and the -1 in each mode choice reach past the limits.
    s.noise = choice (noise, -1, 4);
    // os comes from the caller so the test can hold it across many blocks.
    s.os = os;
    s.scHpf = uniform (noise, 0.0f, 800.0f);
    s.scTilt = uniform (noise, -8.0f, 8.0f);
    s.scBand = choice (noise, -1, 3);
    s.stereoMode = choice (noise, -1, 4);
    s.linkAmt = uniform (noise, -0.5f, 1.5f);
    s.scListen = coin (noise, 0.1f);
    s.arMode = choice (noise, -1, 3);
    s.attack = uniform (noise, 0.0f, 400.0f);
    s.release = uniform (noise, 0.0f, 12.0f);
    s.arStep = coin (noise);
    s.unitSerial = choice (noise, 0, 12000);
    s.tolerance = choice (noise, -1, 3);
    s.threshold = uniform (noise, -60.0f, 25.0f);
    s.ratio = uniform (noise, 0.5f, 25.0f);
    s.cell = uniform (noise, -0.5f, 1.5f);
    s.drive = uniform (noise, -2.0f, 12.0f);
    s.character = choice (noise, -1, 4);
    s.headroom = uniform (noise, 6.0f, 30.0f);
    s.toneLowDb = uniform (noise, -12.0f, 12.0f);
    s.toneHighDb = uniform (noise, -12.0f, 12.0f);
    s.toneLowHz = uniform (noise, 20.0f, 1000.0f);
    s.toneHighHz = uniform (noise, 1000.0f, 16000.0f);
    // Each of these has a 5% chance of damaging the record, with a NaN threshold or an infinite
    // mix.
    if (coin (noise, 0.05f))
        s.threshold = std::numeric_limits<float>::quiet_NaN();
    if (coin (noise, 0.05f))
        s.mix = std::numeric_limits<float>::infinity();
    return s;
}

// The product's own parameter space.
EngineSettings randomProductRecord (Noise& noise, int32_t os)
{
    // Everything passes through makeEngineSettings, so the record is one the product itself could
    // build.
    return makeEngineSettings (choice (noise, 0, 9), uniform (noise, 0.0f, 100.0f), uniform (noise, 0.0f, 100.0f),
                               uniform (noise, -12.0f, 12.0f), uniform (noise, -6.0f, 6.0f), uniform (noise, -6.0f, 6.0f),
                               choice (noise, 0, 3), os, coin (noise), uniform (noise, 12.0f, 24.0f),
                               choice (noise, 1, 9999), choice (noise, 0, 2), coin (noise, 0.05f));
}

TEST (OptoEngineRealtime, TheCounterSeesAllocations)
{
    std::vector<float>* p = nullptr;
    // Shows that the counter sees global new. The delete happens outside the counted lambda.
    const auto counted = countAllocations ([&p] { p = new std::vector<float> (16); });
    delete p;
    EXPECT_GE (counted, 1);
}

TEST (OptoEngineRealtime, NothingAllocatesAfterPrepareWhateverTheSettingsDo)
{
    for (int channels : { 2, 1 })
    {
        // Each channel count gets its own seed.
        Noise noise (101u + (uint32_t) channels);
        OptoEngine engine;
        engine.prepare (rate, 512, channels, randomRecord (noise, 1));

        // 1500 samples, longer than the 512 given to prepare, to hold the oversized blocks below.
        Stereo buffer (1500);
        Stereo sidechain (1500);
        const float* scPtrs[2] = { sidechain.left.data(), sidechain.right.data() };
        int32_t os = 1;
        long allocations = 0;
        bool finite = true;
        for (int block = 0; block < 3000; ++block)
        {
            if (block % 40 == 0)
                os = choice (noise, 0, 4);
            const auto settings = randomRecord (noise, os);
            // Every 97th block, block 0 included, is 1500 samples long; the rest range from 0 to
            // 512, so empty blocks occur too.
            const int32_t length = block % 97 == 0 ? 1500 : choice (noise, 0, 512);
            for (int32_t i = 0; i < length; ++i)
            {
                buffer.left[(size_t) i] = noise.next (0.3f);
                buffer.right[(size_t) i] = noise.next (0.3f);
                sidechain.left[(size_t) i] = noise.next (0.5f);
                sidechain.right[(size_t) i] = noise.next (0.5f);
            }
            float* ptrs[2] = { buffer.left.data(), buffer.right.data() };
            // 0, 1 or 2 sidechain channels; with 0, a null pointer array is passed.
            const int32_t scChannels = choice (noise, 0, 2);

            // update and the latency query sit inside the counted region too, since they run every
            // block.
            allocations += countAllocations ([&] {
                engine.update (settings);
                (void) engine.getLatencySamples();
                engine.process (ptrs, channels, length, scChannels > 0 ? scPtrs : nullptr, scChannels);
            });

            // Only the processed length is checked. With one channel, the right buffer holds
            // unprocessed noise.
            for (int32_t i = 0; i < length; ++i)
                finite = finite && std::isfinite (buffer.left[(size_t) i]) && std::isfinite (buffer.right[(size_t) i]);
        }
        EXPECT_EQ (allocations, 0) << channels << " channels";
        EXPECT_TRUE (finite) << channels << " channels";
    }
}

TEST (OptoEngineRealtime, RandomAutomationStaysFiniteAndBelowPlus24dBFS)
{
    // A minute of noise at every oversampling choice, every control of the product moving every block.
    const float limit = std::pow (10.0f, 24.0f / 20.0f);
    // limit is 10^(24/20) ≈ 15.85, which is +24 dBFS as a linear peak.
    for (int32_t os = 0; os <= 3; ++os)
    {
        Noise noise (200u + (uint32_t) os);
        OptoEngine engine;
        engine.prepare (rate, 512, 2, randomProductRecord (noise, os));
        Stereo buffer (512);
        float peak = 0.0f;
        bool finite = true;
        long allocations = 0;
        // One minute of 512-sample blocks at the test rate.
        const int blocks = (int) (60.0 * rate / 512.0);
        for (int block = 0; block < blocks; ++block)
        {
            for (size_t i = 0; i < 512; ++i)
            {
                buffer.left[i] = noise.next (0.5f);
                buffer.right[i] = noise.next (0.5f);
            }
            float* ptrs[2] = { buffer.left.data(), buffer.right.data() };
            const auto settings = randomProductRecord (noise, os);
            allocations += countAllocations ([&] {
                engine.update (settings);
                engine.process (ptrs, 2, 512, nullptr, 0);
            });
            for (size_t i = 0; i < 512; ++i)
            {
                finite = finite && std::isfinite (buffer.left[i]) && std::isfinite (buffer.right[i]);
                peak = std::max ({ peak, std::abs (buffer.left[i]), std::abs (buffer.right[i]) });
            }
        }
        EXPECT_TRUE (finite) << "os " << os;
        EXPECT_LT (peak, limit) << "os " << os;
        EXPECT_EQ (allocations, 0) << "os " << os;
    }
}
} // namespace
