/*
 * Tests the character chain's parts: the tuning table, the tube stage, the transformer model, the
 * coupling high-pass and CharacterState. Each is checked against double-precision references
 * written here, or against a second copy of itself. Helpers in the anonymous namespace build
 * tuned, prepared models and restate the tube law exactly. TwoChannels and expectSameState drive
 * paired and single-channel runs through the same blocks, then compare outputs and filter state
 * bit for bit. Many tests run a priming block first, because the stages ramp level, drive or
 * amount from the previous block's values. The silence tests run long zero blocks to show every
 * state flushes to exact zeros.
 */
#include "engine/CharacterChain.h"

#include "ColourTestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

using namespace colour_test;

namespace
{
// Tunes the model with row character of characterTunings and only then prepares it for kind and
// fs. Character is a raw table index here, not clamped the way characterTuningFor clamps it, so it
// must name an existing row.
TransformerModel makeModel (int32_t kind, double fs, int character = 0)
{
    TransformerModel m;
    m.setTuning (characterTunings[character]);
    m.prepare (kind, fs);
    return m;
}

// highRate is set before the tuning. TubeReference later reads the rate, coefficients, biases and
// gain back from the stage this returns.
TubeStage makeTube (int character, bool highRate = false)
{
    TubeStage t;
    t.highRate = highRate;
    t.setTuning (characterTunings[character]);
    return t;
}

// Gain in dB of a biquad section at frequency f and rate fs, taken from its five stored
// coefficients.
double sectionDb (const BiquadSection& s, double f, double fs)
{
    return colour_test::sectionDb (s.b0, s.b1, s.b2, s.a1, s.a2, f, fs);
}

// The tube law in double precision with the exact tanh and atanh: the two biased halves'
// curvature, and at high rates the curvature of neighbour averages plus its correction.
struct TubeReference
{
    // even and odd are the static polynomial's coefficients and a and b the two biases. slopeA and
    // slopeB are the tanh slopes at those biases, 1 - tanh², used to remove each half's linear
    // part so only its curvature is left.
    double even, odd, a, b, slopeA, slopeB, gain;
    bool highRate;

    // Copies the stage's coefficients, biases and gain as they stand, so the reference follows any
    // tuning or tolerance already applied to the stage.
    explicit TubeReference (const TubeStage& t)
        : even (t.evenCoef), odd (t.oddCoef), a (t.biasA), b (t.biasB), slopeA (1.0 - std::pow (std::tanh (t.biasA), 2)),
          slopeB (1.0 - std::pow (std::tanh (t.biasB), 2)), gain (t.outputGain), highRate (t.highRate)
    {
    }

    // One block; A and F reach their ends linearly, B is the previous scaled input.
    std::vector<double> run (const std::vector<float>& x, double A0, double A1, double F0, double F1, double B) const
    {
        // Returns the ideal output in double. B carries the previous sample's scaled input, both
        // between samples and across blocks.
        std::vector<double> y (x.size());
        const auto n = (double) x.size();
        for (size_t i = 0; i < x.size(); ++i)
        {
            // Steps use (i + 1) / n, so the first sample has already moved one step and the last
            // lands exactly on A1. For n = 4 and A going 1 to 2 this gives 1.25, 1.5, 1.75 and 2.
            // F ramps the same way.
            const double A = A0 + (A1 - A0) * (double) (i + 1) / n;
            const double F = F0 + (F1 - F0) * (double) (i + 1) / n;
            const double u = x[i];
            // H feeds the polynomial and is held to ±64; D feeds the tanh path and is held to
            // ±1e4. Both come from the same scaled input u·A.
            const double H = std::clamp (u * A, -64.0, 64.0);
            const double D = std::clamp (u * A, -1e4, 1e4);
            // The static polynomial: odd·|H|·H + even·H². Using |H| gives the odd term its sign,
            // so negative inputs bend the opposite way to positive ones.
            double I = (odd * std::abs (H) + even * H) * H;
            // With no drive (F = 0) only the static polynomial applies, which keeps the undriven
            // case exact and avoids the division by F below.
            if (F > 0.0)
            {
                // At high rates the tanh sees the mean of this and the previous scaled input;
                // otherwise it sees the current one. Either way the result is scaled by the drive
                // F.
                const double K = (highRate ? (D + B) / 2.0 : D) * F;
                const double ta = std::tanh (a), tb = std::tanh (b);
                // Each half subtracts its value at zero and its slope times K, so O has no
                // constant or linear part. The halves are biased +a and -b.
                double O = 0.5 * (std::tanh (K + a) - ta - K * slopeA) + 0.5 * (std::tanh (K - b) + tb - K * slopeB);
                // Half the step between neighbouring scaled inputs, times the drive.
                const double P = (D - B) * F / 2.0;
                // The correction runs only at high rates and only for a nonzero step, since it
                // divides by P.
                if (highRate && P != 0.0)
                {
                    const double T = std::tanh (P), RA = std::tanh (K + a), RB = std::tanh (K - b);
                    O += 0.5 * ((std::atanh (RB * T) / P - RB) + (std::atanh (RA * T) / P - RA));
                }
                // Divides the curvature by the mean slope times F, bringing it back to the scale
                // of the input.
                I += O / ((slopeA + slopeB) / 2.0 * F);
            }
            // Divides by A to undo the level scaling, adds the dry input u, then applies the
            // output gain.
            y[i] = (I / A + u) * gain;
            // Stores the clamped D rather than u, matching what the next sample's average and step
            // use.
            B = D;
        }
        return y;
    }
};

// Drive law. From drive 1 up, the gain is 2.2·10^(-2.96·(10 - drive)/20): drive 10 gives 2.2,
// drive 9 gives 2.2·10^-0.148. Below 1 it is linear from zero, 2.2·10^-1.332·drive, and meets the
// upper branch at drive 1 because 2.96·9/20 = 1.332.
double tubeDrive (double drive, double inputGain, double weight)
{
    const double k = drive >= 1.0 ? 2.2 * std::pow (10.0, -2.96 * (10.0 - drive) / 20.0)
                                  : 2.2 * std::pow (10.0, -1.332) * drive;
    return k * inputGain * weight;
}
} // namespace

// Reads a few fixed table entries. Checks that characterTuningFor clamps indices below and above
// the table to its first and last rows, and that the settings overload reads
// EngineSettings::character.
TEST (CharacterTunings, RowsAndLimits)
{
    EXPECT_EQ (characterTunings[0][CharacterTuning::tubeBiasA], 0.30000001f);
    EXPECT_EQ (characterTunings[2][CharacterTuning::transformerShelfDb], -1.0f);
    EXPECT_EQ (characterTunings[3][CharacterTuning::transformerShelfDb], 1.5f);
    EXPECT_EQ (characterTunings[3][CharacterTuning::detectorShelf], -3.0f);
    EXPECT_EQ (characterTunings[1][CharacterTuning::transformerDriveDb], 12.0f);
    EXPECT_EQ (&characterTuningFor (-4), &characterTunings[0]);
    EXPECT_EQ (&characterTuningFor (9), &characterTunings[3]);
    EngineSettings s;
    s.character = 2;
    EXPECT_EQ (&characterTuningFor (s), &characterTunings[2]);
}

//==============================================================================
TEST (TubeStage, ClassicWithoutDriveIsTheStaticPolynomial)
{
    // Row 0 at drive 0 must be exactly the static polynomial, with these two float coefficients.
    auto tube = makeTube (0);
    EXPECT_EQ (tube.evenCoef, 3.209e-5f);
    EXPECT_EQ (tube.oddCoef, -1.95e-5f);

    auto x = noise (512, 2.0f);
    // A zero sample and a negative sample exercise the |u| sign handling.
    x[3] = 0.0f;
    x[4] = -2.0f;
    const auto in = x;
    // The second pass starts from the state the first left behind, so the exact result must not
    // depend on whether the stage is freshly primed.
    for (int pass = 0; pass < 2; ++pass) // the primed pass and a steady one
    {
        x = in;
        // The signal is split into two blocks of 256 to show a block boundary leaves the result
        // unchanged.
        tube.process (x.data(), 256, 1.0f, 0.0f, 1.0f);
        tube.process (x.data() + 256, 256, 1.0f, 0.0f, 1.0f);
        for (size_t i = 0; i < x.size(); ++i)
        {
            const float u = in[i];
            // An exact float comparison: at level 1 and drive 0 the stage's arithmetic must equal
            // this float expression bit for bit.
            ASSERT_EQ (x[i], u + (-1.95e-5f * std::abs (u) + 3.209e-5f * u) * u) << i;
        }
    }
}

// Expected values follow from the row 1 tuning and from setTolerance (even/biasA factor, odd/biasB
// factor, output dB).
TEST (TubeStage, StaticTermsFollowTuningAndTolerance)
{
    // Punch: +4 dB in and +3 dB on the odd term; the tolerance scales the terms and the output.
    auto tube = makeTube (1);
    tube.setTolerance (0.1f, -0.2f, 0.5f);
    // +4 dB input factor, applied to both coefficients.
    const double a = std::pow (10.0, 4.0 / 20.0);
    // The first tolerance argument, 0.1, scales the even term and biasA by 1.1.
    EXPECT_FLOAT_EQ (tube.evenCoef, (float) (a * 3.209e-5 * 1.1));
    // The odd term takes a further +3 dB, and the second argument, -0.2, scales it and biasB by
    // 0.8.
    EXPECT_FLOAT_EQ (tube.oddCoef, (float) (std::pow (10.0, 3.0 / 20.0) * a * -1.95e-5 * 0.8));
    EXPECT_NEAR (tube.biasA, 1.1 * (double) 0.3f, 1e-9);
    EXPECT_NEAR (tube.biasB, 0.8 * (double) 0.21f, 1e-9);
    // The third argument, 0.5, is the output gain in dB.
    EXPECT_FLOAT_EQ (tube.outputGain, (float) std::pow (10.0, 0.5 / 20.0));
    // slopeA is recomputed from the tolerance-scaled bias, not from the tuning's own bias.
    EXPECT_FLOAT_EQ (tube.slopeA, 1.0f - std::pow (std::tanh (1.1f * 0.3f), 2.0f));

    // At level 4 the polynomial sees 4u and is scaled back.
    auto x = sine (100.0, 48000.0, 400, 0.8);
    const auto in = x;
    // Level 4 and drive 0: static polynomial only.
    tube.process (x.data(), (int32_t) x.size(), 4.0f, 0.0f, 1.0f);
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double u = in[i], H = 4.0 * u;
        // Same form as the reference's (I / A + u) · gain with H = 4u.
        const double want = (u + (tube.oddCoef * std::abs (H) + tube.evenCoef * H) * H / 4.0) * tube.outputGain;
        ASSERT_NEAR (x[i], want, 1e-6) << i;
    }
}

// Driven curvature is compared with TubeReference across four rows, both rates, drives on both
// sides of 1, and several weights and levels.
TEST (TubeStage, DrivenCurvatureMatchesTheExactLaw)
{
    struct Case
    {
        int character;
        bool highRate;
        float drive, weight, level;
    };
    // Row, high rate, drive, weight, level. Drive 0.5 takes the linear branch of the drive law and
    // the others the dB branch.
    const Case cases[] = {
        { 0, false, 10.0f, 1.0f, 1.0f }, { 1, false, 6.5f, 1.3f, 0.7f }, { 2, false, 0.5f, 1.0f, 2.0f },
        { 3, false, 3.0f, 1.0f, 1.0f },  { 0, true, 10.0f, 1.0f, 1.0f },  { 2, true, 7.0f, 0.8f, 1.5f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "character " << c.character << " highRate " << c.highRate << " drive "
                                           << c.drive);
        auto tube = makeTube (c.character, c.highRate);
        // High-rate stages are run at 192 kHz, the others at 48 kHz.
        const double fs = c.highRate ? 192000.0 : 48000.0;
        auto prime = sine (700.0, fs, 128, 0.9);
        // The priming block sets the stage's last drive and level, so the checked block starts at
        // its target with no ramp. That lets the reference use F0 = F1 = g.
        tube.process (prime.data(), 128, c.level, c.drive, c.weight);
        // The stage's own inputGain is part of the expected drive.
        const double g = tubeDrive (c.drive, tube.inputGain, c.weight);
        ASSERT_NEAR (tube.lastDrive, g, 1e-12);

        auto x = sine (700.0, fs, 512, 0.9);
        // Moving the first 128 samples to the end makes x start at the phase where the 128-sample
        // prime stopped.
        std::rotate (x.begin(), x.begin() + 128, x.end()); // continues the primed block
        // lastInput seeds the reference's previous sample B.
        const auto want = TubeReference (tube).run (x, c.level, c.level, g, g, tube.lastInput);
        tube.process (x.data(), (int32_t) x.size(), c.level, c.drive, c.weight);
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_NEAR (x[i], want[i], 2e-4) << i;
    }
}

// A drive and level change within one block must ramp linearly to the new values, at both rates,
// matching the reference ramp.
TEST (TubeStage, DriveAndLevelChangesRampAcrossTheBlock)
{
    for (bool highRate : { false, true })
    {
        auto tube = makeTube (0, highRate);
        auto x = sine (300.0, 96000.0, 256, 0.7);
        // A drive-0 block first, so the next block starts from zero drive.
        tube.process (x.data(), 256, 1.0f, 0.0f, 1.0f);
        EXPECT_EQ (tube.lastDrive, 0.0);

        // Drive 0 to 5 and level 1 to 2 within one block: no step, the ends reached at the last sample.
        x = sine (300.0, 96000.0, 256, 0.7);
        const double g = tubeDrive (5.0, 1.0, 1.0);
        // The reference ramps level 1 to 2 and drive 0 to g over the 256 samples.
        const auto want = TubeReference (tube).run (x, 1.0, 2.0, 0.0, g, tube.lastInput);
        tube.process (x.data(), 256, 2.0f, 5.0f, 1.0f);
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_NEAR (x[i], want[i], 1e-4) << "highRate " << highRate << " sample " << i;
        // The block's end values are kept as the start for the next block.
        EXPECT_EQ (tube.lastLevel, 2.0f);
        EXPECT_DOUBLE_EQ (tube.lastDrive, g);
    }
}

// Each drive maps through tubeDrive's law with inputGain and weight 1. The limits are the point of
// the test.
TEST (TubeStage, DriveLawAndLimits)
{
    auto tube = makeTube (0);
    float x[4] = { 0.1f, 0.2f, 0.3f, 0.4f };
    // Drive 25 gives the same 2.2 as drive 10, so drive is capped at 10. Zero, negative and NaN
    // drives all give a gain of 0.
    const std::pair<float, double> drives[] = { { 10.0f, 2.2 }, { 25.0f, 2.2 }, { 9.0f, 2.2 * std::pow (10.0, -0.148) },
                                                { 1.0f, 2.2 * std::pow (10.0, -1.332) },
                                                { 0.5f, 1.1 * std::pow (10.0, -1.332) }, { 0.0f, 0.0 },
                                                { -3.0f, 0.0 }, { std::nanf (""), 0.0 } };
    for (const auto& [drive, k] : drives)
    {
        tube.process (x, 4, 1.0f, drive, 1.0f);
        EXPECT_NEAR (tube.lastDrive, k, 1e-12) << drive;
    }
    tube.process (x, 4, 1.0f, 10.0f, -1.0f); // a negative weight counts as 0
    EXPECT_EQ (tube.lastDrive, 0.0);
}

// processPair on two stages must give exactly what two independent process calls give, including
// the state they carry to the next block.
TEST (TubeStage, PairMatchesTwoSingleStagesBitForBit)
{
    // Blocks whose drive starts from 0 (undriven first samples), signals that leave the series
    // forms, even and odd lengths (the pair takes two samples per step), at both rates.
    struct Block
    {
        int32_t n;
        float level, drive, amplitude;
    };
    const Block blocks[] = { { 64, 1.0f, 0.0f, 0.5f }, { 300, 1.5f, 6.0f, 0.3f }, { 299, 0.7f, 9.0f, 3.0f },
                             { 1, 0.7f, 9.0f, 0.2f },  { 257, 2.0f, 2.0f, 0.05f } };
    for (bool highRate : { false, true })
    {
        SCOPED_TRACE (highRate);
        auto left = makeTube (1, highRate), right = makeTube (1, highRate);
        // A different tolerance on the right stage means the pair must keep separate coefficients
        // for each channel.
        right.setTolerance (0.03f, -0.02f, 0.1f);
        // The single-stage copies are taken before any processing, so both paths start from
        // identical state.
        auto singleL = left, singleR = right;
        uint32_t seed = 5;
        for (const auto& block : blocks)
        {
            // The seed changes for every block, so each block's noise differs.
            auto x0 = sine (220.0, 48000.0, block.n, block.amplitude), x1 = noise (block.n, block.amplitude, ++seed);
            auto y0 = x0, y1 = x1;
            // Both paths use the same level, drive and weight 1.1.
            TubeStage::processPair (left, right, x0.data(), x1.data(), block.n, block.level, block.drive, 1.1f);
            singleL.process (y0.data(), block.n, block.level, block.drive, 1.1f);
            singleR.process (y1.data(), block.n, block.level, block.drive, 1.1f);
            ASSERT_EQ (x0, y0) << block.n;
            ASSERT_EQ (x1, y1) << block.n;
            for (const auto* pair : { &left, &right })
            {
                const auto& single = pair == &left ? singleL : singleR;
                // lastInput, lastLevel and lastDrive seed the next block's ramps and neighbour
                // averages, so they must match too.
                EXPECT_EQ (pair->lastInput, single.lastInput);
                EXPECT_EQ (pair->lastLevel, single.lastLevel);
                EXPECT_EQ (pair->lastDrive, single.lastDrive);
            }
        }
    }
}

// After loud noise, a block of zeros at drive 8 must come out exactly zero from its second sample
// on, at both rates, and leave a zero last input.
TEST (TubeStage, SilenceGivesExactZeros)
{
    for (bool highRate : { false, true })
    {
        auto tube = makeTube (2, highRate);
        auto x = noise (256, 1.0f);
        // Noise first, so the zero block starts from nonzero state.
        tube.process (x.data(), 256, 1.0f, 8.0f, 1.0f);
        std::vector<float> zeros (256, 0.0f);
        tube.process (zeros.data(), 256, 1.0f, 8.0f, 1.0f);
        for (size_t i = 1; i < zeros.size(); ++i) // the first sample still sees the previous one
            ASSERT_EQ (zeros[i], 0.0f) << i;
        EXPECT_EQ (tube.lastInput, 0.0f);
    }
}

//==============================================================================
TEST (TransformerModel, SaturatesTheLowPassedSignal)
{
    // Classic at drive 0 and level 1: amount 0.01, y = u + tanh (0.01 v) / 0.01 - v of the 80 Hz low-pass.
    const double fs = 48000.0;
    // An input model in row 0 at 48 kHz.
    auto model = makeModel (TransformerModel::input, fs);
    // One-pole trapezoidal low-pass coefficient for an 80 Hz corner: G = tan(π·80/fs) / (1 + tan).
    // lpCoef must equal it exactly.
    const double b = std::tan (pi * 80.0 / fs);
    const double G = b / (b + 1.0);
    EXPECT_DOUBLE_EQ (model.lpCoef, G);

    auto x = sine (25.0, fs, 4096, 40.0); // reaches both the series and the Pade form
    const auto in = x;
    // Two blocks of 2048, so the filter state and amount carry over one boundary.
    model.saturate (x.data(), 2048, 1.0f, 0.0f);
    model.saturate (x.data() + 2048, 2048, 1.0f, 0.0f);
    // Level 1 and drive 0 give the base amount of exactly 0.01.
    EXPECT_EQ (model.amount, 0.01f);

    double s = 0.0, largest = 0.0;
    for (size_t i = 0; i < in.size(); ++i)
    {
        const double u = in[i];
        // Output of the trapezoidal one-pole from the input and the state s. The state then
        // advances with 2G.
        const double v = G * u + (1.0 - G) * s;
        s = 2.0 * G * u + (1.0 - 2.0 * G) * s;
        // Only the low-passed part v is saturated; u - v passes unchanged. The allowance grows
        // with |u| because the tone peaks at 40.
        const double want = u + std::tanh (0.01 * v) / 0.01 - v;
        largest = std::max (largest, std::abs (v * 0.01));
        ASSERT_NEAR (x[i], want, 2e-4 + 1e-6 * std::abs (u)) << i;
    }
    // Checks that tanh was driven well past its linear range, so the comparison covered real
    // compression.
    EXPECT_GT (largest, 0.3);

    // High frequencies pass nearly untouched; the same level at 25 Hz is compressed.
    auto hf = makeModel (TransformerModel::input, fs);
    auto high = sine (8000.0, fs, 4096, 40.0);
    const auto highIn = high;
    hf.saturate (high.data(), 4096, 1.0f, 0.0f);
    double worst = 0.0;
    for (size_t i = 2048; i < high.size(); ++i)
        worst = std::max (worst, (double) std::abs (high[i] - highIn[i]));
    EXPECT_LT (worst, 0.01);
}

TEST (TransformerModel, AmountRampsFromTheLastBlock)
{
    const double fs = 96000.0;
    // An output model in row 1 at 96 kHz.
    auto model = makeModel (TransformerModel::output, fs, 1); // Punch: drive scale 0.01 x 10^(12/20)
    // driveScale is 0.01 times the row's +12 dB transformer drive.
    EXPECT_FLOAT_EQ (model.driveScale, (float) (0.01 * std::pow (10.0, 0.6)));

    auto x = sine (40.0, fs, 512, 8.0);
    // The first block after prepare starts at its target: amount = driveScale · level, here 2 ·
    // driveScale.
    model.saturate (x.data(), 512, 2.0f, 0.0f); // primed: starts at its target
    const float start = model.amount;
    EXPECT_FLOAT_EQ (start, model.driveScale * 2.0f);

    // Drive 0 to 5 in one block: the amount moves linearly, no step.
    x = sine (40.0, fs, 512, 8.0);
    const auto in = x;
    // The reference filter continues from the model's state after the first block.
    const double s0 = model.lpState, G = model.lpCoef;
    // Drive adds 2.5 dB per step, so drive 5 adds 12.5 dB on top of driveScale times level 2.
    const float target = (float) (std::pow (10.0, 5.0 * 2.5 / 20.0) * model.driveScale * 2.0);
    model.saturate (x.data(), 512, 2.0f, 5.0f);
    EXPECT_EQ (model.amount, target);
    double s = s0;
    for (size_t i = 0; i < in.size(); ++i)
    {
        // The amount ramps with (i + 1) / 512 and reaches the target at the last sample.
        const double amt = start + (target - start) * (double) (i + 1) / 512.0;
        const double u = in[i];
        const double v = G * u + (1.0 - G) * s;
        s = 2.0 * G * u + (1.0 - 2.0 * G) * s;
        ASSERT_NEAR (x[i], u + std::tanh (amt * v) / amt - v, 2e-5) << i;
    }

    // Cleared: the next block starts at its own target again.
    model.clear();
    EXPECT_TRUE (model.prime);
    x = sine (40.0, fs, 64, 8.0);
    model.saturate (x.data(), 64, 1.0f, 0.0f);
    EXPECT_FLOAT_EQ (model.amount, model.driveScale);
}

// saturatePair must match two single saturate calls exactly, for even, odd and single-sample
// lengths.
TEST (TransformerModel, PairMatchesTwoSingleModels)
{
    // Even and odd lengths: the pair takes two samples per step and a last one alone.
    for (int32_t n : { 300, 299, 1 })
    {
        SCOPED_TRACE (n);
        // The right model is a copy of the left. Its own deviation then makes the two differ.
        auto left = makeModel (TransformerModel::input, 48000.0, 2), right = left;
        right.setDeviation (0.05f);
        auto singleL = left, singleR = right;
        auto x0 = sine (30.0, 48000.0, n, 30.0), x1 = noise (n, 20.0f);
        auto y0 = x0, y1 = x1;
        TransformerModel::saturatePair (left, right, x0.data(), x1.data(), n, 1.5f, 3.0f);
        singleL.saturate (y0.data(), n, 1.5f, 3.0f);
        singleR.saturate (y1.data(), n, 1.5f, 3.0f);
        EXPECT_EQ (x0, y0);
        EXPECT_EQ (x1, y1);
        // Compares the whole objects byte for byte, so every part of the state must match, not
        // only the outputs.
        EXPECT_EQ (0, std::memcmp (&left, &singleL, sizeof left));
        EXPECT_EQ (0, std::memcmp (&right, &singleR, sizeof right));
    }
}

// Fixed output-filter responses in dB, held across three sample rates.
TEST (TransformerModel, OutputFilterResponse)
{
    for (double fs : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (fs);
        const auto classic = makeModel (TransformerModel::output, fs, 0);
        // Row 0 bypasses the shelf. Its resonance alone gives about -0.27 dB at 10 kHz, -1.27 dB
        // at 20 kHz and flat at 20 Hz.
        EXPECT_TRUE (classic.shelfBypass);
        EXPECT_NEAR (sectionDb (classic.resonance, 10000.0, fs), -0.269, 0.0005);
        EXPECT_NEAR (sectionDb (classic.resonance, 20000.0, fs), -1.274, 0.0005);
        EXPECT_NEAR (sectionDb (classic.resonance, 20.0, fs), 0.0, 0.001);

        // Silk cuts 1 dB and Air lifts 1.5 dB above 9 kHz; at the corner the shelf is halfway.
        const std::pair<int, double> shelves[] = { { 2, -1.0 }, { 3, 1.5 } };
        for (const auto& [character, gain] : shelves)
        {
            const auto model = makeModel (TransformerModel::output, fs, character);
            EXPECT_FALSE (model.shelfBypass);
            // At the 9 kHz corner the shelf gives half its gain in dB.
            EXPECT_NEAR (sectionDb (model.shelf, 9000.0, fs), gain / 2.0, 0.01) << character;
            EXPECT_NEAR (sectionDb (model.shelf, 20000.0, fs),
                         10.0 * std::log10 (highShelfPrototypeMagnitudeSquared (20000.0, 9000.0, gain, 0.9)), 1e-6);
            EXPECT_NEAR (sectionDb (model.shelf, 30.0, fs), 0.0, 0.01);
        }
    }

    // A deviation moves the resonance with it.
    auto shifted = makeModel (TransformerModel::output, 48000.0);
    shifted.setDeviation (0.05f);
    EXPECT_LT (sectionDb (shifted.resonance, 20000.0, 48000.0), -1.1);
    EXPECT_GT (sectionDb (shifted.resonance, 20000.0, 48000.0), -1.274);
}

// applyLinear must equal the resonance section followed by the shelf, run in double and rounded to
// float only at the end, exactly.
TEST (TransformerModel, ApplyLinearRunsResonanceThenShelf)
{
    for (int character : { 0, 3 })
    {
        auto model = makeModel (TransformerModel::output, 48000.0, character);
        // Section copies taken before processing, so the reference starts from the same state.
        auto resonance = model.resonance, shelf = model.shelf;
        auto x = noise (500, 1.0f);
        const auto in = x;
        model.applyLinear (x.data(), 500);
        for (size_t i = 0; i < in.size(); ++i)
        {
            double y = resonance.process (in[i]);
            // Only row 3 runs the shelf here, since row 0 has it bypassed.
            if (character != 0)
                y = shelf.process (y);
            ASSERT_EQ (x[i], (float) y) << character << " " << i;
        }
    }

    // An input model leaves the signal untouched under applyLinear, even with row 3's shelf
    // tuning.
    auto input = makeModel (TransformerModel::input, 48000.0, 3);
    auto x = noise (100, 1.0f);
    const auto in = x;
    input.applyLinear (x.data(), 100);
    EXPECT_EQ (x, in);
}

TEST (TransformerModel, TuningRedesignsOnlyOnAShelfChange)
{
    auto model = makeModel (TransformerModel::output, 48000.0, 0);
    // Overwrites lpCoef as a marker: any redesign replaces it, so its survival shows no redesign
    // happened.
    model.lpCoef = 0.5; // marks the design
    // Rows 0 and 1 share a shelf gain, so this setTuning must not redesign.
    model.setTuning (characterTunings[1]); // Punch: same shelf gain
    EXPECT_EQ (model.lpCoef, 0.5);
    EXPECT_TRUE (model.shelfBypass);
    // Row 3 changes the shelf gain, which forces a redesign and enables the shelf.
    model.setTuning (characterTunings[3]);
    EXPECT_NE (model.lpCoef, 0.5);
    EXPECT_FALSE (model.shelfBypass);
    EXPECT_EQ (model.shelfDb, 1.5f);
    // Row 3's driveScale is 0.01 · 10^(-12/20), updated even though it is not part of the filter
    // design.
    EXPECT_FLOAT_EQ (model.driveScale, (float) (0.01 * std::pow (10.0, -0.6)));

    model.lpCoef = 0.5;
    // A deviation equal to the current one (0) keeps the design; a new value of 0.02 redesigns it.
    model.setDeviation (0.0f);
    EXPECT_EQ (model.lpCoef, 0.5);
    model.setDeviation (0.02f);
    EXPECT_NE (model.lpCoef, 0.5);
}

//==============================================================================
TEST (CouplingHighPass, CornerAtFivePointFiveHertz)
{
    for (double fs : { 44100.0, 48000.0, 96000.0 })
    {
        CouplingHighPass hp[2];
        for (auto& f : hp)
            f.prepare (fs);
        const auto& f = hp[0];
        // Coefficients norm, -2·norm, norm over a1, a2 form a second-order high-pass.
        EXPECT_NEAR (sectionDb (f.norm, -2.0 * f.norm, f.norm, f.a1, f.a2, 5.5, fs), -3.0103, 0.0005) << fs;
        EXPECT_NEAR (sectionDb (f.norm, -2.0 * f.norm, f.norm, f.a1, f.a2, 1000.0, fs), 0.0, 1e-4) << fs;

        // Measured through processPair: a 5.5 Hz tone settles 3 dB down, on both channels.
        const int count = (int) (fs * 8.0);
        auto x0 = sine (5.5, fs, count), x1 = x0;
        CouplingHighPass::processPair (hp[0], hp[1], x0.data(), x1.data(), 2, count);
        const size_t from = (size_t) (fs * 4.0);
        EXPECT_NEAR (rmsDb (x0, from) - rmsDb (sine (5.5, fs, count), from), -3.0103, 0.01) << fs;
        // Both channels use identical filters and input, so their outputs match exactly.
        EXPECT_EQ (x0, x1);
    }

    CouplingHighPass shifted;
    // A deviation of 0.1 moves the corner up 10%, to 6.05 Hz. It takes effect only once design()
    // is called.
    shifted.deviation = 0.1f;
    shifted.design();
    EXPECT_NEAR (sectionDb (shifted.norm, -2.0 * shifted.norm, shifted.norm, shifted.a1, shifted.a2, 6.05, 48000.0),
                 -3.0103, 0.001);

    // One channel: only the first filter runs.
    CouplingHighPass a, b;
    auto x0 = noise (64, 1.0f), x1 = noise (64, 1.0f, 2);
    const auto keep = x1;
    // With one channel the second buffer and the second filter's state stay untouched.
    CouplingHighPass::processPair (a, b, x0.data(), x1.data(), 1, 64);
    EXPECT_EQ (x1, keep);
    EXPECT_EQ (b.s1, 0.0);
}

// Two channels that fall silent at different times, then together for long enough that even the
// coupling filters decay and flush (not at the same sample); processed in blocks of 128.
struct TwoChannels
{
    // 32768 is a multiple of 128, so every block is full.
    static constexpr int length = 32768;
    // Noise with seed 3 on the left and a 70 Hz sine on the right.
    std::vector<float> left = noise (length, 0.8f, 3), right = sine (70.0, 48000.0, length, 0.7);

    TwoChannels()
    {
        // Left is silent over 300–800 and right over 1000–1500, then both from 1900 to the end.
        std::fill (left.begin() + 300, left.begin() + 800, 0.0f);
        std::fill (right.begin() + 1000, right.begin() + 1500, 0.0f);
        std::fill (left.begin() + 1900, left.end(), 0.0f);
        std::fill (right.begin() + 1900, right.end(), 0.0f);
    }

    template <typename Process>
    static void inBlocks (std::vector<float>& a, std::vector<float>& b, Process process)
    {
        // The last block is shortened if the length is not a multiple of 128.
        for (size_t i = 0; i < a.size(); i += 128)
            process (a.data() + i, b.data() + i, (int32_t) std::min<size_t> (128, a.size() - i));
    }
};

// Compares the two state variables and zeroCount of two filter sections.
template <typename Section>
void expectSameState (const Section& a, const Section& b, const char* what)
{
    EXPECT_EQ (a.s1, b.s1) << what;
    EXPECT_EQ (a.s2, b.s2) << what;
    EXPECT_EQ (a.zeroCount, b.zeroCount) << what;
}

// Paired filter calls must give exactly what single-channel calls give, for outputs, copies and
// all filter state, with and without the shelf.
TEST (CharacterChain, PairedFiltersMatchSingleChannelsBitForBit)
{
    for (int character : { 0, 2 }) // without and with the transformer shelf
    {
        SCOPED_TRACE (character);
        CouplingHighPass coupling[2], dry[2];
        // Different deviations on each channel's coupling, dry and linear filters, so a pair
        // cannot share coefficients between channels.
        coupling[1].deviation = 0.04f;
        coupling[1].design();
        dry[0].deviation = -0.02f;
        dry[0].design();
        TransformerModel linear[2] = { makeModel (TransformerModel::output, 48000.0, character),
                                       makeModel (TransformerModel::output, 48000.0, character) };
        linear[1].setDeviation (0.05f);
        // The single-channel filters are copied before any processing.
        CouplingHighPass singleCoupling[2] = { coupling[0], coupling[1] }, singleDry[2] = { dry[0], dry[1] };
        TransformerModel singleLinear[2] = { linear[0], linear[1] };

        TwoChannels pair, single;
        std::vector<float> pairCopy[2] = { std::vector<float> (TwoChannels::length),
                                           std::vector<float> (TwoChannels::length) };
        std::vector<float> singleCopy[2] = { pairCopy[0], pairCopy[1] };
        TwoChannels::inBlocks (pair.left, pair.right, [&] (float* x0, float* x1, int32_t n) {
            // The block's offset in the left signal locates the matching slice of each copy
            // buffer.
            const size_t at = (size_t) (x0 - pair.left.data());
            float* x[] = { x0, x1 };
            float* y[] = { pairCopy[0].data() + at, pairCopy[1].data() + at };
            // Per block: the paired coupling-then-copy step, then the paired linear transformer
            // filters, then a second pass of the same coupling filters.
            CouplingHighPass::processPairThenCopy (coupling, dry, x, y, 2, n);
            TransformerModel::applyLinearPair (linear[0], linear[1], x0, x1, n);
            CouplingHighPass::processPair (coupling[0], coupling[1], x0, x1, 2, n);
        });
        std::vector<float>* singleSignal[] = { &single.left, &single.right };
        for (int c = 0; c < 2; ++c)
            TwoChannels::inBlocks (*singleSignal[c], singleCopy[c], [&] (float* x0, float* y0, int32_t n) {
                // The single path passes one filter and one pointer each, with a channel count of
                // 1.
                CouplingHighPass::processPairThenCopy (&singleCoupling[c], &singleDry[c], &x0, &y0, 1, n);
                singleLinear[c].applyLinear (x0, n);
                // With a channel count of 1 only the first filter runs, so passing the same filter
                // twice is harmless.
                CouplingHighPass::processPair (singleCoupling[c], singleCoupling[c], x0, x0, 1, n);
            });

        EXPECT_EQ (pair.left, single.left);
        EXPECT_EQ (pair.right, single.right);
        EXPECT_EQ (pairCopy[0], singleCopy[0]);
        EXPECT_EQ (pairCopy[1], singleCopy[1]);
        for (int c = 0; c < 2; ++c)
        {
            expectSameState (coupling[c], singleCoupling[c], "coupling");
            expectSameState (dry[c], singleDry[c], "dry coupling");
            expectSameState (linear[c].resonance, singleLinear[c].resonance, "resonance");
            expectSameState (linear[c].shelf, singleLinear[c].shelf, "shelf");
        }
        // The silences did reach the rule: every state ends flushed.
        for (int c = 0; c < 2; ++c)
        {
            // A spot check of one state variable from each kind of filter.
            EXPECT_EQ (coupling[c].s1, 0.0);
            EXPECT_EQ (dry[c].s2, 0.0);
            EXPECT_EQ (linear[c].resonance.s1, 0.0);
        }
    }
}

//==============================================================================
TEST (CharacterChain, SilenceReachesExactZeros)
{
    // Silk at 96 kHz with a shelf, plus a separate coupling pair and a row 3 output model, all
    // driven at drive 6.
    CharacterState state;
    state.prepare (96000.0);
    state.setTuning (characterTunings[2]); // Silk: the shelf runs too
    CouplingHighPass hp[2];
    auto colour = makeModel (TransformerModel::output, 48000.0, 3);

    auto x0 = noise (512, 0.8f), x1 = noise (512, 0.8f, 7);
    // A noise block fills every state before the silence.
    state.processInput (x0.data(), x1.data(), 2, 512, 1.0f, 6.0f);
    state.processOutput (x0.data(), x1.data(), 2, 512, 1.0f, 6.0f, 1.0f);
    CouplingHighPass::processPair (hp[0], hp[1], x0.data(), x1.data(), 2, 512);
    colour.applyLinear (x0.data(), 512);
    colour.saturate (x1.data(), 512, 1.0f, 6.0f);

    std::vector<float> z0 (100), z1 (100);
    // A thousand zero blocks of 100 samples: long enough for the filters to decay and flush.
    for (int block = 0; block < 1000; ++block)
    {
        std::fill (z0.begin(), z0.end(), 0.0f);
        std::fill (z1.begin(), z1.end(), 0.0f);
        state.processInput (z0.data(), z1.data(), 2, 100, 1.0f, 6.0f);
        state.processOutput (z0.data(), z1.data(), 2, 100, 1.0f, 6.0f, 1.0f);
        CouplingHighPass::processPair (hp[0], hp[1], z0.data(), z1.data(), 2, 100);
        colour.applyLinear (z0.data(), 100);
        colour.saturate (z1.data(), 100, 1.0f, 6.0f);
    }
    for (int c = 0; c < 2; ++c)
    {
        for (const auto* m : { &state.input[c], &state.output[c] })
        {
            EXPECT_EQ (m->lpState, 0.0);
            // The saturating models' zeroRun ends at 64.
            EXPECT_EQ (m->zeroRun, 64);
        }
        EXPECT_EQ (hp[c].s1, 0.0);
        EXPECT_EQ (hp[c].s2, 0.0);
    }
    EXPECT_EQ (colour.lpState, 0.0);
    EXPECT_EQ (colour.resonance.s1, 0.0);
    EXPECT_EQ (colour.resonance.s2, 0.0);
    EXPECT_EQ (colour.shelf.s1, 0.0);
    EXPECT_EQ (colour.shelf.s2, 0.0);
    // The zero blocks come out exactly zero, not just small.
    EXPECT_EQ (z0, std::vector<float> (100, 0.0f));
    EXPECT_EQ (z1, std::vector<float> (100, 0.0f));
}

TEST (CharacterChain, StatePreparesPerRateAndCopiesExactly)
{
    CharacterState at2x, at4x;
    at2x.prepare (96000.0);
    at4x.prepare (192000.0);
    // 96 kHz runs the tube at normal rate; 192 kHz runs it at high rate.
    EXPECT_FALSE (at2x.tube[0].highRate);
    EXPECT_TRUE (at4x.tube[1].highRate);
    EXPECT_EQ (at4x.input[1].kind, TransformerModel::input);
    EXPECT_EQ (at4x.output[0].kind, TransformerModel::output);
    EXPECT_EQ (at4x.output[1].sampleRate, 192000.0);
    CharacterState unrated;
    // A rate of 0 falls back to 48 kHz.
    unrated.prepare (0.0);
    EXPECT_EQ (unrated.input[0].sampleRate, 48000.0);

    // A copy taken mid-stream continues exactly like the original: the crossfade relies on it.
    auto x0 = noise (400, 0.5f), x1 = noise (400, 0.5f, 3);
    at4x.setTuning (characterTunings[1]);
    at4x.processInput (x0.data(), x1.data(), 2, 400, 1.2f, 4.0f);
    at4x.processOutput (x0.data(), x1.data(), 2, 400, 1.2f, 4.0f, 1.1f);
    // A copy taken by value after two blocks of processing.
    CharacterState copy = at4x;
    auto y0 = noise (400, 0.5f, 4), y1 = noise (400, 0.5f, 5);
    auto c0 = y0, c1 = y1;
    at4x.processInput (y0.data(), y1.data(), 2, 400, 1.0f, 7.0f);
    at4x.processOutput (y0.data(), y1.data(), 2, 400, 1.0f, 7.0f, 1.0f);
    copy.processInput (c0.data(), c1.data(), 2, 400, 1.0f, 7.0f);
    copy.processOutput (c0.data(), c1.data(), 2, 400, 1.0f, 7.0f, 1.0f);
    // The copy and the original give identical output for the next block.
    EXPECT_EQ (y0, c0);
    EXPECT_EQ (y1, c1);

    // One channel leaves the second buffer alone.
    auto m0 = noise (64, 0.5f), m1 = noise (64, 0.5f, 9);
    const auto keep = m1;
    // A channel count of 1 must leave the second buffer untouched in both input and output
    // processing.
    copy.processInput (m0.data(), m1.data(), 1, 64, 1.0f, 2.0f);
    copy.processOutput (m0.data(), m1.data(), 1, 64, 1.0f, 2.0f, 1.0f);
    EXPECT_EQ (m1, keep);
}

TEST (CharacterChain, UnitToleranceReachesEveryModel)
{
    // Ten states (five pairs), two slots of detectors, two slots of four colour models, and three
    // coupling pairs, all given one unit's tolerance.
    CharacterState states[5][2];
    TransformerModel detector[2][2], colour[2][4];
    CouplingHighPass in[2], out[2], dry[2];
    for (auto& factor : states)
        for (auto& s : factor)
            s.prepare (48000.0);
    for (auto& slot : colour)
        for (auto& m : slot)
            m = makeModel (TransformerModel::output, 48000.0);
    for (auto& slot : detector)
        for (auto& m : slot)
            m = makeModel (TransformerModel::input, 48000.0);

    // Tolerance for serial 1104 with two channels. Each channel gets its own deviation row.
    const auto tolerance = makeUnitTolerance (1104, 2);
    // The states are passed as a pointer and a count of 10, followed by the detector and colour
    // arrays, a channel count of 2, and the in, out and dry coupling filters.
    applyUnitTolerance (tolerance, { &states[0][0], 10, detector, colour, 2, in, out, dry });

    for (int c = 0; c < 2; ++c)
    {
        const float* v = tolerance.deviation[c];
        for (auto& factor : states)
            for (auto& s : factor)
            {
                // Index 7 goes to input transformers, 8 to output transformers, 5 and 6 to the
                // tube's two bias deviations, and 9 to the tube output gain in dB.
                EXPECT_EQ (s.input[c].deviation, v[7]);
                EXPECT_EQ (s.output[c].deviation, v[8]);
                EXPECT_EQ (s.tube[c].deviationA, v[5]);
                EXPECT_EQ (s.tube[c].deviationB, v[6]);
                EXPECT_FLOAT_EQ (s.tube[c].outputGain, (float) std::pow (10.0, v[9] / 20.0));
            }
        for (int slot = 0; slot < 2; ++slot)
        {
            EXPECT_EQ (detector[slot][c].deviation, v[7]);
            EXPECT_EQ (colour[slot][c].deviation, v[8]);
            // Colour slots c and c + 2 both take the output deviation of channel c.
            EXPECT_EQ (colour[slot][c + 2].deviation, v[8]);
        }
        // The in coupling filter takes the input deviation; out and dry take the output deviation.
        EXPECT_EQ (in[c].deviation, v[7]);
        EXPECT_EQ (out[c].deviation, v[8]);
        EXPECT_EQ (dry[c].deviation, v[8]);
    }
    // The designs follow: channel 1 of serial 1104 has a wider output transformer band.
    EXPECT_NE (states[4][1].output[1].lpCoef, makeModel (TransformerModel::output, 48000.0).lpCoef);
    // K is compared with a default-constructed filter: a nonzero deviation changes it, and a zero
    // one leaves it equal.
    EXPECT_NE (out[1].K, CouplingHighPass().K);
    EXPECT_EQ (in[0].K, CouplingHighPass().K); // deviation 7 of serial 1104 is 0
}
