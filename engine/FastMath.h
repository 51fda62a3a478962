#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

// Single-precision approximations used per sample at up to 16x the host rate. The models are
// tuned on these exact forms, so their constants must not drift towards the standard library.

// log2 (1 + i / 512), i = 0..512; ends exactly 0 and 1. Filled once during static initialisation.
extern const std::array<float, 513> log2Table;
// softplus (i / 32 - 16), i = 0..1025; the extra entry covers t rounding up to 1024.
extern const std::array<float, 1026> softplusTable;

// The approximations' constants; the models are tuned on exactly these values.
namespace fastmath
{
inline constexpr float exp2Limit = 126.0f; // |x| limit of fastExp2: results stay normal
inline constexpr float exp2C1 = 0.69314718f, exp2C2 = 0.24022651f, exp2C3 = 0.055504110f, exp2C4 = 0.0096181287f,
                       exp2C5 = 0.0013333558f;
inline constexpr float softplusRange = 16.0f;     // table span -16..16; softplus (x) = x above it
inline constexpr float softplusUnderflow = -87.0f; // e^x is 0 in float below it
inline constexpr float softplusPointsPerUnit = 32.0f;
inline constexpr float log2OfE = 1.442695f;
inline constexpr float tanhSaturation = 4.97f; // padeTanh is +-1 beyond it
// (tanh (z) - z) / z^3 = -1/3 + 2/15 s - 17/315 s^2 + 62/2835 s^3, s = z^2, used while s < residualSeriesLimit.
inline constexpr float residualSeriesLimit = 0.0625f;
inline constexpr float residualS0 = -0.33333334f, residualS1 = 0.13333334f, residualS2 = -0.053968254f,
                       residualS3 = 0.021869488f;
} // namespace fastmath

namespace fastmath_detail
{
inline uint32_t bitsOf (float x) noexcept
{
    uint32_t b;
    std::memcpy (&b, &x, sizeof b);
    return b;
}

inline float floatOf (uint32_t b) noexcept
{
    float x;
    std::memcpy (&x, &b, sizeof x);
    return x;
}

// The Pade denominator shared by padeTanh and tanhMinusX.
inline float padeDenominator (float a) noexcept
{
    return ((28.0f * a + 3150.0f) * a + 62370.0f) * a + 135135.0f;
}
} // namespace fastmath_detail

// log2 (x) for positive, normal, finite x: exponent bits plus a table of the top 9 mantissa bits,
// linearly interpolated over the remaining 14.
inline float fastLog2 (float x) noexcept
{
    const uint32_t b = fastmath_detail::bitsOf (x);
    const int32_t e = (int32_t) ((b >> 23) & 0xffu) - 127;
    const uint32_t k = (b >> 14) & 0x1ffu;
    const float f = (float) (b & 0x3fffu) * (1.0f / 16384.0f);
    return (float) e + log2Table[k] + (log2Table[k + 1] - log2Table[k]) * f;
}

// 2^x with x limited to -126..126, so the result is always a normal float. A NaN takes the low
// limit: converting it to an integer would be undefined.
inline float fastExp2 (float x) noexcept
{
    float a;
    int32_t n;
    if (! (x >= -fastmath::exp2Limit))
    {
        a = -fastmath::exp2Limit;
        n = -(int32_t) fastmath::exp2Limit;
    }
    else
    {
        a = std::min (x, fastmath::exp2Limit);
        // The half is added in double: in float, 0.49999997 + 0.5 rounds up to 1.
        n = a >= 0.0f ? (int32_t) ((double) a + 0.5) : -(int32_t) (0.5 - (double) a);
    }
    const float f = a - (float) n;
    using namespace fastmath;
    const float p = ((((exp2C5 * f + exp2C4) * f + exp2C3) * f + exp2C2) * f + exp2C1) * f + 1.0f;
    return p * fastmath_detail::floatOf ((uint32_t) (n + 127) << 23);
}

// ln (1 + e^x). NaN gives 0 like the far negative end; it must never reach the table index.
inline float fastSoftplus (float x) noexcept
{
    using namespace fastmath;
    if (x >= softplusRange)
        return x;
    if (! (x > -softplusRange))
        return x >= softplusUnderflow ? fastExp2 (x * log2OfE) : 0.0f;
    const float t = (x + softplusRange) * softplusPointsPerUnit;
    const auto i = (int32_t) t;
    return softplusTable[(size_t) i] + (softplusTable[(size_t) i + 1] - softplusTable[(size_t) i]) * (t - (float) i);
}

// tanh (x) by the [7/6] Pade approximant, saturated beyond +-4.97.
inline float padeTanh (float x) noexcept
{
    if (x > fastmath::tanhSaturation)
        return 1.0f;
    if (x < -fastmath::tanhSaturation)
        return -1.0f;
    const float a = x * x;
    const float y = x * (((a + 378.0f) * a + 17325.0f) * a + 135135.0f) / fastmath_detail::padeDenominator (a);
    return std::clamp (y, -1.0f, 1.0f);
}

// tanh (x) - x with x subtracted inside the approximant, so the small residual stays accurate.
inline float tanhMinusX (float x) noexcept
{
    if (std::abs (x) > fastmath::tanhSaturation)
        return padeTanh (x) - x;
    const float a = x * x;
    return ((-2772.0f - 27.0f * a) * a - 45045.0f) * a * x / fastmath_detail::padeDenominator (a);
}

// (tanh (z) - z) / z^3 as its odd series in s = z^2, good for s below 0.0625 (|z| < 0.25). The
// transformer model scales it itself so that a zero saturation amount stays exact.
inline float tanhResidualSeries (float s) noexcept
{
    using namespace fastmath;
    return ((residualS3 * s + residualS2) * s + residualS1) * s + residualS0;
}

// tanh (z) - z; below |z| = 0.25 by its odd series, which needs no division.
inline float tanhResidual (float z) noexcept
{
    const float s = z * z;
    if (s < fastmath::residualSeriesLimit)
        return z * s * tanhResidualSeries (s);
    return tanhMinusX (z);
}
