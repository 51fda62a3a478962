#pragma once

#include "TestConstants.h"

#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <vector>

// Signals and measurements shared by the colour-stage tests.
namespace colour_test
{
using enginetest::pi;

inline std::vector<float> sine (double hz, double fs, int count, double amplitude = 1.0)
{
    std::vector<float> x ((size_t) count);
    for (int i = 0; i < count; ++i)
        x[(size_t) i] = (float) (amplitude * std::sin (2.0 * pi * hz * i / fs));
    return x;
}

inline std::vector<float> noise (int count, float amplitude, uint32_t seed = 1)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    std::vector<float> x ((size_t) count);
    for (auto& v : x)
        v = dist (rng);
    return x;
}

// Magnitude in dB of b0 + b1 z^-1 + b2 z^-2 over 1 + a1 z^-1 + a2 z^-2 at f.
inline double sectionDb (double b0, double b1, double b2, double a1, double a2, double f, double fs)
{
    const std::complex<double> z1 = std::polar (1.0, -2.0 * pi * f / fs);
    const auto h = (b0 + b1 * z1 + b2 * z1 * z1) / (1.0 + a1 * z1 + a2 * z1 * z1);
    return 20.0 * std::log10 (std::abs (h));
}

// RMS level in dB of x[from..].
inline double rmsDb (const std::vector<float>& x, size_t from = 0)
{
    double sum = 0.0;
    for (size_t i = from; i < x.size(); ++i)
        sum += (double) x[i] * x[i];
    return 10.0 * std::log10 (sum / (double) (x.size() - from));
}
} // namespace colour_test
