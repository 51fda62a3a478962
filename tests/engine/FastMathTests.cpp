#include "engine/FastMath.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

namespace
{
constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

double exactSoftplus (double x)
{
    return x > 0.0 ? x + std::log1p (std::exp (-x)) : std::log1p (std::exp (x));
}

TEST (FastLog2, ExactAtPowersOfTwo)
{
    for (int e = -126; e <= 127; ++e)
        EXPECT_EQ (fastLog2 (std::ldexp (1.0f, e)), (float) e) << e;
}

TEST (FastLog2, ErrorIsThatOfLinearInterpolationOverOneFiveHundredTwelfthOctave)
{
    // Interpolating log2 (1 + u) over steps of 1/512 errs by at most h^2 / 8 x max|f''| = h^2 / (8 ln 2);
    // the float table entries and the final sum add a few ulps of the result.
    const double h = 1.0 / 512.0;
    const double interpolation = h * h / (8.0 * std::log (2.0));
    double worst = 0.0;
    for (float x = 1.0f / 1024.0f; x < 1024.0f; x *= 1.0001237f)
    {
        const double error = std::abs ((double) fastLog2 (x) - std::log2 ((double) x));
        const double allowed = interpolation + 4.0 * FLT_EPSILON * std::max (1.0, std::abs (std::log2 ((double) x)));
        ASSERT_LE (error, allowed) << x;
        worst = std::max (worst, error);
    }
    EXPECT_GT (worst, 0.5 * interpolation); // the bound is tight, not vacuous
}

TEST (FastLog2, NeverDecreases)
{
    // Gains computed through it must not wobble: check every mantissa step across two octaves,
    // including both table seams at the powers of two.
    float x = 0.5f, previous = fastLog2 (x);
    while (x < 2.0f)
    {
        x = std::nextafter (x, 4.0f);
        const float y = fastLog2 (x);
        ASSERT_GE (y, previous) << x;
        previous = y;
    }
}

TEST (FastExp2, EdgeValues)
{
    EXPECT_EQ (fastExp2 (0.0f), 1.0f);
    EXPECT_EQ (fastExp2 (1.0f), 2.0f);
    EXPECT_EQ (fastExp2 (-1.0f), 0.5f);
    EXPECT_EQ (fastExp2 (200.0f), fastExp2 (126.0f));
    EXPECT_EQ (fastExp2 (-200.0f), FLT_MIN);
    EXPECT_EQ (fastExp2 (inf), fastExp2 (126.0f));
    EXPECT_EQ (fastExp2 (-inf), FLT_MIN);
    // NaN takes the low limit instead of converting NaN to an integer.
    EXPECT_EQ (fastExp2 (nan), FLT_MIN);
}

TEST (FastExp2, RelativeErrorAndAlwaysNormal)
{
    // The quintic on -0.5..0.5 is within 4e-6 of 2^f (worst at the ends); the power of two is exact.
    for (float x = -130.0f; x <= 130.0f; x += 0.0137f)
    {
        const float y = fastExp2 (x);
        ASSERT_EQ (std::fpclassify (y), FP_NORMAL) << x;
        const double a = std::clamp ((double) x, -126.0, 126.0);
        ASSERT_NEAR (y / std::exp2 (a), 1.0, 4.0e-6) << x;
    }
}

TEST (FastExp2, HalvesRoundAwayFromZero)
{
    // The models are tuned on the exact quintic, so its split into 2^n x p (f) is pinned at the halves.
    const auto p = [] (float f)
    { return ((((0.0013333558f * f + 0.0096181287f) * f + 0.055504110f) * f + 0.24022651f) * f + 0.69314718f) * f + 1.0f; };
    EXPECT_EQ (fastExp2 (0.5f), 2.0f * p (-0.5f));
    EXPECT_EQ (fastExp2 (2.5f), 8.0f * p (-0.5f));
    EXPECT_EQ (fastExp2 (-0.5f), 0.5f * p (0.5f));
    EXPECT_EQ (fastExp2 (-2.5f), 0.125f * p (0.5f));
    EXPECT_NEAR (fastExp2 (0.5f) / std::sqrt (2.0), 1.0, 4.0e-6);

    // Just inside the halves the nearest integer is the lower one, so f stays within -0.5..0.5;
    // 0.49999997 + 0.5 in float would round up to 1 and push f to -0.50000003.
    for (const float h : { 0.5f, 1.5f, 2.5f, 125.5f })
    {
        const float in = std::nextafter (h, 0.0f);
        const float n = std::floor (h);
        EXPECT_EQ (fastExp2 (in), std::ldexp (p (in - n), (int) n)) << in;
        EXPECT_EQ (fastExp2 (-in), std::ldexp (p (n - in), -(int) n)) << -in;
    }
}

TEST (FastSoftplus, EdgeValues)
{
    EXPECT_EQ (fastSoftplus (16.0f), 16.0f);
    EXPECT_EQ (fastSoftplus (100.0f), 100.0f);
    EXPECT_EQ (fastSoftplus (-100.0f), 0.0f);
    EXPECT_EQ (fastSoftplus (0.0f), softplusTable[512]);
    EXPECT_FLOAT_EQ (fastSoftplus (0.0f), (float) std::log (2.0));
    EXPECT_EQ (fastSoftplus (-16.0f), fastExp2 (-16.0f * 1.442695f));
    EXPECT_NEAR (fastSoftplus (-16.0f), std::exp (-16.0), 1e-12);
    EXPECT_GT (fastSoftplus (-87.0f), 0.0f);
    EXPECT_EQ (fastSoftplus (-87.5f), 0.0f);
}

TEST (FastSoftplus, NonFiniteAndTableEndsStayInsideTheTable)
{
    EXPECT_EQ (fastSoftplus (nan), 0.0f);
    EXPECT_EQ (fastSoftplus (-nan), 0.0f);
    EXPECT_EQ (fastSoftplus (inf), inf);
    EXPECT_EQ (fastSoftplus (-inf), 0.0f);
    // Just below 16, (x + 16) x 32 rounds to exactly 1024: the last table entry is read.
    const float below16 = std::nextafter (16.0f, 0.0f);
    EXPECT_NEAR (fastSoftplus (below16), 16.0f, 1e-5f);
    const float above16 = std::nextafter (-16.0f, 0.0f);
    EXPECT_NEAR (fastSoftplus (above16), std::exp (-16.0), 1e-9);
}

TEST (FastSoftplus, ErrorIsThatOfLinearInterpolationAtThirtyTwoPointsPerUnit)
{
    // softplus'' = sigmoid' <= 1/4: linear interpolation over 1/32 errs by at most (1/32)^2 / 32.
    const double interpolation = 1.0 / (32.0 * 32.0 * 32.0);
    for (float x = -20.0f; x <= 20.0f; x += 0.001953f)
        ASSERT_NEAR (fastSoftplus (x), exactSoftplus (x), interpolation + 4.0 * FLT_EPSILON * std::max (1.0f, x))
            << x;
}

TEST (PadeTanh, EdgeValuesAndRange)
{
    EXPECT_EQ (padeTanh (5.0f), 1.0f);
    EXPECT_EQ (padeTanh (-5.0f), -1.0f);
    EXPECT_EQ (padeTanh (0.0f), 0.0f);
    EXPECT_EQ (padeTanh (inf), 1.0f);
    EXPECT_EQ (padeTanh (-inf), -1.0f);
    for (float x = -6.0f; x <= 6.0f; x += 0.00071f)
    {
        const float y = padeTanh (x);
        ASSERT_GE (y, -1.0f) << x;
        ASSERT_LE (y, 1.0f) << x;
        ASSERT_EQ (padeTanh (-x), -y) << x;
        ASSERT_NEAR (y, std::tanh ((double) x), 1.5e-4) << x;
    }
}

TEST (TanhMinusX, KeepsTheSmallResidualAccurate)
{
    for (float x = -6.0f; x <= 6.0f; x += 0.00071f)
    {
        const double exact = std::tanh ((double) x) - x;
        ASSERT_NEAR (tanhMinusX (x), exact, 1.5e-4 + 1e-6 * std::abs (exact)) << x;
    }
    // Far from saturation the relative error of the residual is small even where tanh (x) - x
    // in float would cancel to nothing.
    for (float x : { 1e-3f, 1e-2f, 0.1f, -0.1f, 0.5f })
    {
        const double exact = std::tanh ((double) x) - x;
        EXPECT_NEAR (tanhMinusX (x) / exact, 1.0, 1e-5) << x;
    }
    EXPECT_EQ (tanhMinusX (5.0f), 1.0f - 5.0f);
}

TEST (TanhResidual, SeriesMeetsThePadeFormAtAQuarter)
{
    const float quarter = 0.25f;
    const float below = std::nextafter (quarter, 0.0f);
    EXPECT_NEAR (tanhResidual (quarter), -0.00508134f, 1e-8f);
    // The two forms on either side of the switch agree to a few ulps.
    const float ulp = std::nextafter (0.00508134f, 1.0f) - 0.00508134f;
    EXPECT_NEAR (tanhResidual (below), tanhMinusX (below), 4.0f * ulp);
    EXPECT_NEAR (tanhResidual (-below), -tanhResidual (below), 0.0f);
    for (float z = -0.3f; z <= 0.3f; z += 0.0011f)
    {
        const double exact = std::tanh ((double) z) - z;
        ASSERT_NEAR (tanhResidual (z), exact, 1e-6 * std::abs (exact) + 1e-12) << z;
    }
    EXPECT_EQ (tanhResidual (0.0f), 0.0f);
}
} // namespace
