#include "engine/DelayLine.h"
#include "engine/FastMath.h"
#include "engine/GainUpsampler.h"
#include "engine/OversamplingStage.h"
#include "engine/Ramps.h"
#include "engine/ToneEq.h"

#include "../fixtures/CountingAllocator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
TEST (OversamplingStageRealtime, ProcessAndResetDoNotAllocate)
{
    OversamplingStage stage;
    stage.prepare (2, 512);
    std::vector<float> left (512, 0.25f), right (512, -0.25f);
    float* ch[] = { left.data(), right.data() };

    const long before = allocationCount().load();
    for (int round = 0; round < 40; ++round)
    {
        const int k = round % OversamplingStage::numFactors;
        const int len = 1 + (round * 97) % 512;
        juce::dsp::AudioBlock<float> block (ch, 2, (size_t) len);
        stage.reset (k);
        auto up = stage.processUp (k, block);
        up.multiplyBy (0.5f);
        stage.processDown (k, block);
    }
    EXPECT_EQ (allocationCount().load() - before, 0);
}

TEST (BuildingBlocksRealtime, PerBlockWorkDoesNotAllocate)
{
    ToneEq tone;
    tone.prepare (48000.0);
    DelayLine delay;
    delay.size (64, 6);
    GainUpsampler upsampler;
    upsampler.prepare (256);
    LinearRamp linear;
    linear.length = 960;
    GainRamp gain;
    gain.length = 960;
    std::vector<float> left (256, 0.25f), right (256, -0.25f), oversampled (256 * 16);
    float* ch[] = { left.data(), right.data() };

    const long before = allocationCount().load();
    float sink = 0.0f;
    for (int round = 0; round < 40; ++round)
    {
        tone.retarget ((float) (round % 7) - 3.0f, (float) (round % 5) - 2.0f, 80.0f + (float) round, 9000.0f);
        tone.process (ch, 2, 256);
        delay.setDelay (round % 10);
        delay.process (left.data(), 256);
        upsampler.setPhases (1 << (round % 5), 0.37 * round);
        upsampler.process (left.data(), 256, oversampled.data());
        linear.setTarget ((float) round);
        gain.setTarget (1.0f + (float) round);
        for (int i = 0; i < 256; ++i)
            sink += linear.next() + gain.next() + fastSoftplus (left[(size_t) i]) + fastLog2 (1.0f + (float) i)
                  + fastExp2 (right[(size_t) i]) + tanhResidual (left[(size_t) i]);
    }
    EXPECT_EQ (allocationCount().load() - before, 0);
    EXPECT_TRUE (std::isfinite (sink));
}
} // namespace
