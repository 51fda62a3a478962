/*
 * Checks the matched biquad designs against their analog prototypes, and the section's run-time
 * rules. digitalMagnitudeSquared evaluates a section's transfer function on the unit circle. Each
 * design must match its prototype's squared magnitude at DC and at its two match frequencies, as a
 * ratio within 1e-9 of one. Further tests cover the shelf-or-identity choice, degenerate
 * arguments, exact identity pass-through, and flushing the states after a run of zero inputs.
 */
#include "engine/Biquad.h"

#include "TestConstants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace
{
using enginetest::pi;

// z1 is z^-1 at frequency f. The response is (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2),
// with a0 taken as 1. At f = 0, z1 is 1, so the result is (b0+b1+b2)^2 / (1+a1+a2)^2.
double digitalMagnitudeSquared (const BiquadSection& s, double f, double fs)
{
    const std::complex<double> z1 = std::polar (1.0, -2.0 * pi * f / fs);
    const auto num = s.b0 + s.b1 * z1 + s.b2 * z1 * z1;
    const auto den = 1.0 + s.a1 * z1 + s.a2 * z1 * z1;
    return std::norm (num / den);
}

struct LowPassCase
{
    // fLow and fHigh are the two frequencies, besides DC, at which the design is matched.
    double f0, Q, fs, fLow, fHigh;
};

TEST (MatchedDesign, LowPassEqualsItsPrototypeAtZeroLowAndHigh)
{
    // Q 0.5 is critically damped (cos form meets cosh form); Q 0.3 takes the cosh form.
    const LowPassCase cases[] = { { 1000.0, 0.707, 48000.0, 500.0, 20000.0 },
                                  { 12000.0, 0.707, 44100.0, 6000.0, 20000.0 },
                                  { 18000.0, 1.2, 96000.0, 9000.0, 20000.0 },
                                  { 5000.0, 0.5, 48000.0, 2500.0, 22080.0 },
                                  { 3000.0, 0.3, 192000.0, 1500.0, 20000.0 },
                                  { 40.0, 2.0, 48000.0, 20.0, 20000.0 } };
    // In the fourth case, fHigh 22080 is 0.46 of 48000.
    for (const auto& c : cases)
    {
        BiquadSection s;
        designMatchedLowPass (s, c.f0, c.Q, c.fs, c.fLow, c.fHigh);
        for (double f : { 0.0, c.fLow, c.fHigh })
        {
            const double want = lowPassPrototypeMagnitudeSquared (f, c.f0, c.Q);
            // Comparing the ratio with 1 keeps the tolerance relative. It still holds where the
            // low-pass is far down, such as 20 kHz for a 40 Hz corner.
            EXPECT_NEAR (digitalMagnitudeSquared (s, f, c.fs) / want, 1.0, 1e-9) << c.f0 << " Q " << c.Q << " at " << f;
        }
    }
}

struct ShelfCase
{
    double corner, gainDb, Q, fs, fLow, fHigh;
};

TEST (MatchedDesign, HighShelfEqualsItsPrototypeAtZeroLowAndHigh)
{
    // In the second case, fHigh 10143 is 0.46 of 22050. In most cases fLow is the corner itself.
    const ShelfCase cases[] = { { 2200.0, -3.0, 0.8, 48000.0, 2200.0, 20000.0 },   // detector shelf
                                { 2200.0, -3.0, 0.8, 22050.0, 2200.0, 10143.0 },
                                { 100.0, -6.0, 0.707, 48000.0, 100.0, 20000.0 },   // low tone shelf
                                { 10000.0, 6.0, 0.707, 44100.0, 10000.0, 20000.0 }, // high tone shelf
                                { 16000.0, -12.0, 0.707, 96000.0, 10000.0, 20000.0 },
                                { 9000.0, 4.5, 0.707, 192000.0, 9000.0, 20000.0 } };
    for (const auto& c : cases)
    {
        BiquadSection s;
        designMatchedHighShelf (s, c.corner, c.gainDb, c.Q, c.fs, c.fLow, c.fHigh);
        for (double f : { 0.0, c.fLow, c.fHigh })
        {
            const double want = highShelfPrototypeMagnitudeSquared (f, c.corner, c.gainDb, c.Q);
            EXPECT_NEAR (digitalMagnitudeSquared (s, f, c.fs) / want, 1.0, 1e-9)
                << c.corner << " Hz " << c.gainDb << " dB at " << c.fs << ", f " << f;
        }
    }
}

TEST (MatchedDesign, ShelfPrototypeEnds)
{
    // At DC the shelf passes the signal unchanged, a squared magnitude of 1.
    EXPECT_DOUBLE_EQ (highShelfPrototypeMagnitudeSquared (0.0, 1000.0, 6.0, 0.707), 1.0);
    // Far above the corner the squared magnitude is the shelf gain squared.
    EXPECT_NEAR (highShelfPrototypeMagnitudeSquared (1e7, 1000.0, 6.0, 0.707), std::pow (10.0, 12.0 / 20.0), 1e-4);
}

TEST (MatchedDesign, ShelfOrIdentity)
{
    BiquadSection s;
    designMatchedLowPass (s, 1000.0, 0.707, 48000.0, 500.0, 20000.0);
    s.s1 = 0.25;
    // A 0 dB gain gives the identity and returns true. The low-pass coefficients set before are
    // all overwritten.
    EXPECT_TRUE (designShelfOrIdentity (s, 1000.0, 0.0, 0.707, 48000.0));
    EXPECT_EQ (s.b0, 1.0);
    EXPECT_EQ (s.b1, 0.0);
    EXPECT_EQ (s.b2, 0.0);
    EXPECT_EQ (s.a1, 0.0);
    EXPECT_EQ (s.a2, 0.0);

    // Matched at min (corner, fHigh / 2) and fHigh = min (0.46 fs, 20 kHz).
    for (double fs : { 44100.0, 96000.0 })
        for (double corner : { 300.0, 15000.0 })
        {
            BiquadSection shelf;
            // A 6 dB gain designs a real shelf and returns false.
            EXPECT_FALSE (designShelfOrIdentity (shelf, corner, 6.0, 0.707, fs));
            // At 44100, fHigh = min(20286, 20000) = 20000, and fLow is 300 for the 300 Hz corner
            // or 10000 for the 15000 Hz corner. At 96000, fHigh is also 20000.
            const double fHigh = std::min (0.46 * fs, 20000.0);
            const double fLow = std::min (0.5 * fHigh, corner);
            for (double f : { 0.0, fLow, fHigh })
                EXPECT_NEAR (digitalMagnitudeSquared (shelf, f, fs)
                                 / highShelfPrototypeMagnitudeSquared (f, corner, 6.0, 0.707),
                             1.0, 1e-9)
                    << fs << " " << corner << " " << f;
        }
}

TEST (MatchedDesign, DegenerateArgumentsLeaveAPassingSectionNotNaN)
{
    // Zero and NaN corners must still give finite coefficients, and a finite output for an input
    // of 1.
    for (double corner : { 0.0, std::nan ("") })
    {
        BiquadSection s;
        designShelfOrIdentity (s, corner, 6.0, 0.707, 48000.0);
        EXPECT_TRUE (std::isfinite (s.b0) && std::isfinite (s.b1) && std::isfinite (s.b2) && std::isfinite (s.a1)
                     && std::isfinite (s.a2))
            << corner;
        EXPECT_TRUE (std::isfinite (s.process (1.0)));
    }
    BiquadSection s;
    designMatchedLowPass (s, 1000.0, 0.707, 48000.0, 5000.0, 5000.0); // one match point twice
    // With both match points equal, b0 comes out exactly 1.
    EXPECT_EQ (s.b0, 1.0);
}

TEST (BiquadSection, IdentityPassesExactly)
{
    BiquadSection s;
    // A default section is the identity: output equals input exactly, even for -1e-30 and 0.
    for (double x : { 0.3, -1e-30, 12345.678, 0.0 })
        EXPECT_EQ (s.process (x), x);
}

TEST (BiquadSection, SilenceRuleFlushesDecayedStatesAfterSixtyFourZeros)
{
    BiquadSection s;
    designMatchedLowPass (s, 1000.0, 0.707, 48000.0, 500.0, 20000.0);
    s.process (1e-6); // small impulse: its tail falls below 1e-8 quickly
    int zeros = 0;
    // Feeds zeros until both states are exactly 0; the 100000 cap stops a section that never
    // flushes.
    while (s.s1 != 0.0 || s.s2 != 0.0)
    {
        s.process (0.0);
        ++zeros;
        ASSERT_LT (zeros, 100000);
        // No flush may happen before silenceRun zeros have gone in.
        if (zeros < BiquadSection::silenceRun)
        {
            ASSERT_TRUE (s.s1 != 0.0 || s.s2 != 0.0) << "flushed before 64 zeros";
        }
    }
    EXPECT_GE (zeros, BiquadSection::silenceRun);
    EXPECT_EQ (s.zeroCount, BiquadSection::silenceRun);

    // Not flushed while the states are still above the floor, and any non-zero input restarts the count.
    BiquadSection loud;
    designMatchedLowPass (loud, 20.0, 0.707, 48000.0, 10.0, 20000.0);
    loud.process (1.0);
    for (int i = 0; i < 200; ++i)
        loud.process (0.0);
    EXPECT_GT (std::abs (loud.s1), 1e-8);
    // After 200 zeros the count has stopped at silenceRun. With a 20 Hz corner the state is still
    // above 1e-8, so it is kept.
    EXPECT_EQ (loud.zeroCount, BiquadSection::silenceRun);
    loud.process (1e-20);
    // Even 1e-20 counts as non-zero input and resets the count.
    EXPECT_EQ (loud.zeroCount, 0);

    // clear() zeroes both states.
    loud.clear();
    EXPECT_EQ (loud.s1, 0.0);
    EXPECT_EQ (loud.s2, 0.0);
}
} // namespace
