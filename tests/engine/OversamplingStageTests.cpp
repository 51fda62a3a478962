/*
 * Checks OversamplingStage, which holds one JUCE oversampler per factor index k with factor 2^k;
 * index 0 means no oversampling and has no object. Tests prepare a stage for a channel count and
 * block size, then call processUp and processDown on AudioBlocks that wrap plain vectors.
 * Latencies are compared with a fresh JUCE oversampler, and the measured group delay is checked by
 * lining a GainUpsampler curve up with up-sampled audio. Other tests cover when prepare rebuilds,
 * how arguments are limited, and that unbuilt slots or indexes do nothing.
 */
#include "engine/GainUpsampler.h"
#include "engine/OversamplingStage.h"

#include "EngineTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using Oversampler = juce::dsp::Oversampling<float>;
using enginetest::freshJuceLatency;

TEST (OversamplingStage, LatenciesAreWhatJuceReportsForEachFactor)
{
    for (int channels : { 1, 2 })
        for (int block : { 1, 64, 1024 })
        {
            OversamplingStage stage;
            stage.prepare (channels, block);
            EXPECT_EQ (stage.latency (0), 0);
            EXPECT_EQ (stage.measuredDelay (0), 0.0);
            // Index 0 is checked separately above because both its latency and its measured delay
            // are zero.
            for (int k = 1; k < OversamplingStage::numFactors; ++k)
            {
                EXPECT_EQ (stage.latency (k), freshJuceLatency (channels, k, block)) << k;
                // An up-sampler delays an event by a positive amount, within its host-rate latency.
                EXPECT_GT (stage.measuredDelay (k), 0.0) << k;
                // The bound is in oversampled samples: host latency plus one, times 2^k. For
                // example, latency 3 at k = 2 allows just under 16.
                EXPECT_LT (stage.measuredDelay (k), (stage.latency (k) + 1) * (1 << k)) << k;
            }
        }
}

TEST (OversamplingStage, UnchangedPrepareKeepsTheObjectsAndAnyChangeRebuilds)
{
    OversamplingStage stage;
    stage.prepare (2, 256);
    // Keeps each slot's address and delay so that a repeated prepare can be checked for reuse by
    // pointer identity.
    const Oversampler* before[OversamplingStage::numFactors];
    double delays[OversamplingStage::numFactors];
    for (int k = 0; k < OversamplingStage::numFactors; ++k)
    {
        before[k] = stage.slot (k);
        delays[k] = stage.measuredDelay (k);
    }
    // Slot 0 stays null after prepare.
    EXPECT_EQ (before[0], nullptr);

    // The same channels and block size keep the same objects and give bit-identical delays, so
    // nothing is rebuilt or measured again.
    stage.prepare (2, 256);
    for (int k = 1; k < OversamplingStage::numFactors; ++k)
    {
        EXPECT_EQ (stage.slot (k), before[k]) << k;
        EXPECT_EQ (stage.measuredDelay (k), delays[k]) << k;
    }

    stage.prepare (2, 512);
    for (int k = 1; k < OversamplingStage::numFactors; ++k)
        EXPECT_NE (stage.slot (k), before[k]) << k;
    EXPECT_EQ (stage.preparedBlock(), 512);
}

TEST (OversamplingStage, OutOfRangeArgumentsAreLimited)
{
    struct Case
    {
        int channels, block, wantChannels, wantBlock;
    };
    // Channels are limited to 1..2 and the block size to at least 1: 0 and -3 channels give 1, 5
    // gives 2, and block 0 gives 1.
    for (const auto c : { Case { 0, 64, 1, 64 }, Case { -3, 64, 1, 64 }, Case { 5, 64, 2, 64 }, Case { 2, 0, 2, 1 } })
    {
        OversamplingStage stage;
        stage.prepare (c.channels, c.block);
        EXPECT_EQ (stage.preparedChannels(), c.wantChannels) << c.channels;
        EXPECT_EQ (stage.preparedBlock(), c.wantBlock) << c.block;
        // The built slot must match a JUCE oversampler made from the limited values, not the raw
        // ones. getLatencyInSamples returns a float, hence the cast.
        EXPECT_EQ (stage.slot (1)->getLatencyInSamples(),
                   (float) freshJuceLatency (c.wantChannels, 1, c.wantBlock));
    }
}

TEST (OversamplingStage, MeasuringLeavesNoTrace)
{
    OversamplingStage stage;
    stage.prepare (1, 128);
    // a and b hold the same sine, so two passes can be compared bit for bit.
    std::vector<float> a (128), b (128);
    for (int i = 0; i < 128; ++i)
        a[(size_t) i] = b[(size_t) i] = (float) std::sin (0.05 * i);

    float* chA[] = { a.data() };
    const auto upA = stage.processUp (2, juce::dsp::AudioBlock<float> (chA, 1, 128));
    // 128 host samples at factor index 2 (×4) give 512 oversampled samples.
    const std::vector<float> oversampledA (upA.getChannelPointer (0), upA.getChannelPointer (0) + 512);
    stage.processDown (2, juce::dsp::AudioBlock<float> (chA, 1, 128));

    // Measuring again gives the same delay and leaves the slot as freshly reset.
    auto& slot = const_cast<Oversampler&> (*stage.slot (2));
    EXPECT_EQ (OversamplingStage::measureGroupDelay (slot, 128), stage.measuredDelay (2));
    float* chB[] = { b.data() };
    const auto upB = stage.processUp (2, juce::dsp::AudioBlock<float> (chB, 1, 128));
    const std::vector<float> oversampledB (upB.getChannelPointer (0), upB.getChannelPointer (0) + 512);
    stage.processDown (2, juce::dsp::AudioBlock<float> (chB, 1, 128));
    // The second pass matches the first, which ran straight after prepare, so measuring leaves the
    // filter state as prepare left it. The round trips also wrote identical results back into a
    // and b.
    EXPECT_EQ (oversampledA, oversampledB);
    EXPECT_EQ (a, b);
}

TEST (OversamplingStage, OneTimesPassesTheBlockAndUnbuiltSlotsDoNothing)
{
    OversamplingStage stage;
    std::vector<float> x { 1.0f, 2.0f, 3.0f };
    float* ch[] = { x.data() };
    const juce::dsp::AudioBlock<float> block (ch, 1, 3);
    // Index 0 hands back a block over the caller's own memory, not a copy.
    EXPECT_EQ (stage.processUp (0, block).getChannelPointer (0), x.data());
    // An unprepared slot returns an empty block, and processDown and reset on it leave the input
    // as it was.
    EXPECT_EQ (stage.processUp (2, block).getNumSamples(), 0u); // not prepared
    stage.processDown (2, block);
    stage.reset (3);
    EXPECT_EQ (x, (std::vector<float> { 1.0f, 2.0f, 3.0f }));
    // Out-of-range indexes such as 7 and -1 report zero latency.
    EXPECT_EQ (stage.latency (7), 0);
    EXPECT_EQ (stage.latency (-1), 0);
}

TEST (OversamplingStage, UpAndDownDelayAToneByTheReportedLatency)
{
    // The round trip at each factor is the input delayed by latency (k) samples.
    const int n = 2048;
    for (int k = 1; k < OversamplingStage::numFactors; ++k)
    {
        OversamplingStage stage;
        stage.prepare (1, 256);
        std::vector<float> x ((size_t) n), y;
        for (int i = 0; i < n; ++i)
            x[(size_t) i] = (float) std::sin (2.0 * 3.14159265358979 * 0.01 * i);
        y = x;
        // Each 256-sample block, the prepared size, is processed in place, and processDown writes
        // back into the same memory.
        for (int from = 0; from < n; from += 256)
        {
            float* ch[] = { y.data() + from };
            juce::dsp::AudioBlock<float> block (ch, 1, 256);
            stage.processUp (k, block);
            stage.processDown (k, block);
        }
        const int L = stage.latency (k);
        double err = 0.0;
        // The first 1024 samples are skipped so filter start-up is not counted. After that, y[i]
        // must match x[i - L] within 0.01.
        for (int i = 1024; i < n; ++i)
            err = std::max (err, (double) std::abs (y[(size_t) i] - x[(size_t) (i - L)]));
        EXPECT_LT (err, 0.01) << "factor index " << k;
    }
}

TEST (OversamplingStage, MeasuredDelayLinesTheGainUpsamplerUpWithTheAudio)
{
    // A slow ramp sent through the up-sampler comes out as the ramp at oversampled time (j - d) / P;
    // the gain upsampler with the measured delay must produce the same curve, so that a gain meets
    // the samples it was computed from.
    const int block = 256, blocks = 8;
    for (int k = 1; k < OversamplingStage::numFactors; ++k)
    {
        const int P = 1 << k;
        OversamplingStage stage;
        stage.prepare (1, block);
        GainUpsampler gains;
        gains.prepare (block);
        // The gain upsampler gets the stage's measured delay for factor k, so its curve lags by
        // the same oversampled amount as the audio.
        gains.setPhases (P, stage.measuredDelay (k));
        // History starts at 0, the value the ramp starts from.
        gains.fillHistory (0.0f);

        std::vector<float> curve ((size_t) block), audio ((size_t) block), spread ((size_t) (block * P));
        double worst = 0.0;
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < block; ++i)
                curve[(size_t) i] = audio[(size_t) i] = 0.001f * (float) (b * block + i);
            float* ch[] = { audio.data() };
            const auto up = stage.processUp (k, juce::dsp::AudioBlock<float> (ch, 1, (size_t) block));
            gains.process (curve.data(), block, spread.data());
            if (b < 2)
                continue; // let the filters settle
            for (int j = 0; j < block * P; ++j)
                worst = std::max (worst, (double) std::abs (up.getChannelPointer (0)[j] - spread[(size_t) j]));
        }
        // One oversampled sample of misalignment would show as 0.001 / P.
        EXPECT_LT (worst, 0.05 * 0.001 / P) << "factor index " << k << ", measured delay " << stage.measuredDelay (k);
    }
}
} // namespace
