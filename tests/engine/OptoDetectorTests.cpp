/*
 * Tests fastOneMinusExp against the exact 1 - exp(-x) and its edge cases. It also tests
 * OptoDetector: prepare with a sample rate and model, step per sample returning a Reading of
 * levelDb and peak, handOver, clear, and the static link that shares readings between two
 * channels. The tests cover sine calibration, the dB floor, bounded output on non-finite input,
 * peak release, restart after a pause, and link amounts.
 */
#include "engine/OptoDetector.h"

#include "TestConstants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using enginetest::pi;

// A detector on a copy of the table with a long power smoothing, so that a sine reads steady.
OptoDetector smoothedDetector (float exponent)
{
    // Works on a copy, so the shared fittedOptoModel stays unchanged for other tests.
    OptoModel model = fittedOptoModel;
    model.values[opto::powerSmoothingMs] = 200.0f;
    model.values[opto::powerExponent] = exponent;
    OptoDetector d;
    d.prepare (enginetest::fs, model);
    return d;
}

// Feeds 48000 samples of a 997 Hz sine and returns only the last reading, once the 200 ms
// smoothing has settled.
float sineLevel (OptoDetector& d, double amplitude)
{
    float level = 0.0f;
    for (int i = 0; i < 48000; ++i)
        level = d.step (static_cast<float> (amplitude * std::sin (2.0 * pi * 997.0 * i / enginetest::fs)), true).levelDb;
    return level;
}
} // namespace

TEST (FastOneMinusExp, FollowsTheExponentialOnEveryBranch)
{
    // The points sit on both sides of 0.25 and 1.0, and the tolerance is 0.1 % of the exact value.
    for (float x : { 1.0e-6f, 0.01f, 0.1f, 0.25f, 0.2500001f, 0.5f, 1.0f, 1.0000001f, 2.0f, 10.0f, 100.0f })
        EXPECT_NEAR (fastOneMinusExp (x), -std::expm1 (-static_cast<double> (x)), 1.0e-3 * -std::expm1 (-x)) << x;
    // Zero, negative and NaN arguments all give exactly 0, and infinity stays at or below 1.
    EXPECT_EQ (fastOneMinusExp (0.0f), 0.0f);
    EXPECT_EQ (fastOneMinusExp (-1.0f), 0.0f);
    EXPECT_EQ (fastOneMinusExp (std::nanf ("")), 0.0f);
    EXPECT_LE (fastOneMinusExp (std::numeric_limits<float>::infinity()), 1.0f);
}

TEST (OptoDetector, SineReadsItsPeakInDecibelsForAnyExponent)
{
    for (float exponent : { 1.16853f, 2.0f, 3.0f })
    {
        SCOPED_TRACE (exponent);
        OptoDetector d = smoothedDetector (exponent);
        // For each exponent, a sine must read its peak amplitude in dB within 0.05 dB, for example
        // -6.02 dB for 0.5.
        EXPECT_NEAR (sineLevel (d, 0.5), 20.0 * std::log10 (0.5), 0.05);
        // Clearing between amplitudes keeps the 0.5 reading from leaking into the 0.05 one.
        d.clear();
        EXPECT_NEAR (sineLevel (d, 0.05), 20.0 * std::log10 (0.05), 0.05);
    }
}

TEST (OptoDetector, NegativeOffsetSilencesSmallNegativeSamplesOnlyForThePower)
{
    OptoDetector d;
    d.prepare (enginetest::fs, fittedOptoModel);
    d.handOver ({ 0.0f, 1.0, 0.1f });
    OptoDetector::Reading r {};
    for (int i = 0; i < 1000; ++i)
        r = d.step (-0.05f, true);
    // A steady -0.05 input reads the -300 dB power floor exactly, while the peak still sees it.
    // The same magnitude with positive sign then reads above -40 dB.
    EXPECT_EQ (r.levelDb, -300.0f);
    EXPECT_GT (r.peak, 0.0f);

    for (int i = 0; i < 1000; ++i)
        r = d.step (0.05f, true);
    EXPECT_GT (r.levelDb, -40.0f);
}

TEST (OptoDetector, NonFiniteAndHugeSamplesStayBounded)
{
    OptoDetector d;
    d.prepare (enginetest::fs, fittedOptoModel);
    const float inf = std::numeric_limits<float>::infinity();
    // Includes NaN, both infinities, both near float max, a denormal and an ordinary value. Each
    // is held for 100 samples, and the peak must stay within [0, 10000].
    for (float v : { std::nanf (""), inf, -inf, 3.0e38f, -3.0e38f, 1.0e-40f, 0.5f, std::nanf ("") })
    {
        for (int i = 0; i < 100; ++i)
        {
            const auto r = d.step (v, true);
            ASSERT_TRUE (std::isfinite (r.levelDb)) << v;
            ASSERT_TRUE (r.peak >= 0.0f && r.peak <= 10000.0f) << v;
        }
    }
}

TEST (OptoDetector, PeakReleaseFollowsAFasterGainRelease)
{
    OptoDetector slow, fast;
    slow.prepare (enginetest::fs, fittedOptoModel);
    fast.prepare (enginetest::fs, fittedOptoModel);
    fast.handOver ({ 2000.0f, 1.0, 0.0f });
    float held = 0.0f;
    for (auto* d : { &slow, &fast })
        for (int i = 0; i < 480; ++i)
            held = d->step (1.0f, true).peak;
    float a = 0, b = 0;
    for (int i = 0; i < 480; ++i)
    {
        a = slow.step (0.0f, true).peak;
        b = fast.step (0.0f, true).peak;
    }
    // 37 ms against 0.18 nepers at 2000 dB/s (0.78 ms): after 10 ms one has barely moved.
    EXPECT_NEAR (a, held * std::exp (-10.0 / 37.0801), 1e-3);
    // The detector handed 2000 must fall below 1e-4 of the held peak within 480 samples.
    EXPECT_LT (b, 1.0e-4f * held);
}

TEST (OptoDetector, RestartTakesTheFirstLiveSampleUnsmoothed)
{
    OptoDetector d = smoothedDetector (2.0f);
    for (int i = 0; i < 10; ++i)
        d.step (0.0f, false);
    // Square detector: 3.0103 log2 (2 q^2) for q = 0.5 is -3.01 dB straight away.
    EXPECT_NEAR (d.step (0.5f, true).levelDb, -3.0103f, 1e-3f);
}

TEST (OptoDetector, LinkSharesTheLouderChannel)
{
    using R = OptoDetector::Reading;
    // With amount 1, both channels take the louder channel's level and peak.
    R a { -10.0f, 0.5f }, b { -30.0f, 0.1f };
    OptoDetector::link (a, b, 1.0f);
    EXPECT_EQ (a.levelDb, -10.0f);
    EXPECT_EQ (b.levelDb, -10.0f);
    EXPECT_EQ (b.peak, 0.5f);

    a = { -10.0f, 0.5f };
    b = { -300.0f, 0.0f };
    OptoDetector::link (a, b, 0.5f);
    EXPECT_NEAR (a.levelDb, -10.0f, 1e-3f); // half its own plus half the louder (itself)
    // The values match a linear blend. Channel b's -300 dB is close to zero, so half of it plus
    // half of a gives -10 + 20 log10(0.5) = -16.0206 dB, and the peak gives 0.5 × 0.5 = 0.25.
    EXPECT_NEAR (b.levelDb, -16.0206f, 1e-3f);
    EXPECT_FLOAT_EQ (b.peak, 0.25f);

    // Zero, negative and NaN amounts leave the quieter channel's reading unchanged.
    for (float amount : { 0.0f, -1.0f, std::nanf ("") })
    {
        R c { -10.0f, 0.5f }, e { -30.0f, 0.1f };
        OptoDetector::link (c, e, amount);
        EXPECT_EQ (e.levelDb, -30.0f);
        EXPECT_EQ (e.peak, 0.1f);
    }
}
