/*
 * Checks that the engine's building blocks allocate nothing in their per-block calls once
 * prepared. Each test sets up its objects, reads the global allocation counter, loops for 40
 * rounds changing settings and processing, and compares the counter afterwards, so only the loop
 * is measured. The sums kept in sink give the loop a result, which is checked to be finite.
 */
#include "engine/CharacterChain.h"
#include "engine/DelayLine.h"
#include "engine/FastMath.h"
#include "engine/GainUpsampler.h"
#include "engine/NoiseFloor.h"
#include "engine/OutputMixer.h"
#include "engine/OversamplingStage.h"
#include "engine/Ramps.h"
#include "engine/StereoMatrix.h"
#include "engine/ToneEq.h"
#include "engine/UnitTolerance.h"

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
        // Cycles through every factor index. reset comes first each round, so switching factors is
        // covered.
        const int k = round % OversamplingStage::numFactors;
        // Lengths vary from 1 to 512: round 1 gives 98, and round 6 gives 1 + 582 % 512 = 71.
        const int len = 1 + (round * 97) % 512;
        juce::dsp::AudioBlock<float> block (ch, 2, (size_t) len);
        stage.reset (k);
        auto up = stage.processUp (k, block);
        // Touches the upsampled data before it is brought back down into block.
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
        // Low gain cycles through -3..3 dB and high gain through -2..2 dB, while the low corner
        // rises 1 Hz a round, so each round starts a new ramp.
        tone.retarget ((float) (round % 7) - 3.0f, (float) (round % 5) - 2.0f, 80.0f + (float) round, 9000.0f);
        tone.process (ch, 2, 256);
        delay.setDelay (round % 10);
        delay.process (left.data(), 256);
        // Factors 1, 2, 4, 8 and 16; oversampled holds 256 × 16 samples for the largest.
        upsampler.setPhases (1 << (round % 5), 0.37 * round);
        upsampler.process (left.data(), 256, oversampled.data());
        linear.setTarget ((float) round);
        gain.setTarget (1.0f + (float) round);
        // Each fast-math helper runs per sample. fastLog2 gets 1 + i, so its input is at least 1.
        for (int i = 0; i < 256; ++i)
            sink += linear.next() + gain.next() + fastSoftplus (left[(size_t) i]) + fastLog2 (1.0f + (float) i)
                  + fastExp2 (right[(size_t) i]) + tanhResidual (left[(size_t) i]);
    }
    EXPECT_EQ (allocationCount().load() - before, 0);
    EXPECT_TRUE (std::isfinite (sink));
}

TEST (ColourStagesRealtime, PerBlockWorkDoesNotAllocate)
{
    // Driven, level-ramped blocks at a high rate (the tube's correction path), tolerance changes,
    // mode crossfades, mixer fades and the noise floor: everything the audio thread calls.
    CharacterState state;
    // Prepared at 192 kHz, the high rate the comment above ties to the tube's correction path.
    state.prepare (192000.0);
    TransformerModel colour;
    colour.prepare (TransformerModel::output, 48000.0);
    CouplingHighPass coupling[2];
    StereoMatrix matrix;
    matrix.prepare (48000.0);
    matrix.jumpTo (1, 1.0f);
    OutputMixer mixer;
    mixer.prepare (48000.0);
    NoiseFloor noise (1u);
    noise.prepare (48000.0);
    std::vector<float> left (1024), right (1024), a (256), b (256), c (256), d (256), ms (256), link (256);
    for (size_t i = 0; i < left.size(); ++i)
    {
        left[i] = 0.8f * std::sin (0.01f * (float) i);
        right[i] = 0.5f * std::cos (0.013f * (float) i);
    }

    const long before = allocationCount().load();
    float sink = 0.0f;
    for (int round = 0; round < 40; ++round)
    {
        state.setTuning (characterTunings[round % 4]);
        // Serials 1, 38, 75 and so on. Serial 1 gives no deviation, and the table is built inside
        // the measured region as well.
        const auto tolerance = makeUnitTolerance (1 + round * 37, 2);
        state.applyTolerance (0, tolerance.deviation[0]);
        colour.setDeviation (tolerance.deviation[0][UnitTolerance::outputTransformer]);
        const float level = 0.5f + 0.1f * (float) (round % 5), drive = (float) (round % 11);
        // Processes all 1024 samples in place; the stages after it use only the first 256.
        state.processInput (left.data(), right.data(), 2, 1024, level, drive);
        state.processOutput (left.data(), right.data(), 2, 1024, level, drive, 1.2f);
        colour.applyLinear (left.data(), 256);
        CouplingHighPass::processPair (coupling[0], coupling[1], left.data(), right.data(), 2, 256);

        matrix.setTarget (round % 4, 0.5f);
        const float* in[] = { left.data(), right.data() };
        float* detector[] = { a.data(), b.data() };
        float* listen[] = { c.data(), d.data() };
        // Fills a and b (detector), c and d (listen), ms and link from the first 256 samples.
        matrix.process (in, detector, listen, ms.data(), link.data(), 2, 256);

        // The mix targets move every round, so the mixer fades between them.
        mixer.setTargets (OutputMixer::Targets { (float) (round % 3) * 0.5f, 0.5f, (float) (round % 2) });
        noise.setLevel (round % 4);
        for (int i = 0; i < 256; ++i)
        {
            const float clean[] = { left[(size_t) i], right[(size_t) i] }, coloured[] = { a[(size_t) i], b[(size_t) i] },
                        wet[] = { c[(size_t) i], d[(size_t) i] }, delta[] = { ms[(size_t) i], link[(size_t) i] };
            float out[2];
            mixer.process (clean, coloured, wet, delta, out, 2);
            // Noise is only added while the floor reports itself active.
            if (noise.isActive())
                noise.process (out, 2);
            sink += out[0] + out[1];
        }
    }
    EXPECT_EQ (allocationCount().load() - before, 0);
    EXPECT_TRUE (std::isfinite (sink));
}
} // namespace
