#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

// One second-order section, transposed direct form II, designs and states in double.
// The silence rule: after 64 exact zeros in a row the states are flushed to 0 once they have
// decayed below 1e-8, so a silent input never leaves them ringing down into denormals.
struct BiquadSection
{
    static constexpr int32_t silenceRun = 64;
    static constexpr double silenceFloor = 1e-8;

    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double s1 = 0.0, s2 = 0.0;
    int32_t zeroCount = 0;

    double process (double x) noexcept
    {
        const double y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        if (x != 0.0)
            zeroCount = 0;
        else
        {
            if (zeroCount < silenceRun)
                ++zeroCount;
            if (zeroCount == silenceRun && std::abs (s1) < silenceFloor && std::abs (s2) < silenceFloor)
                s1 = s2 = 0.0;
        }
        return y;
    }

    void clear() noexcept { s1 = s2 = 0.0; }

    // Coefficients of the identity; states are kept.
    void setIdentity() noexcept
    {
        b0 = 1.0;
        b1 = b2 = a1 = a2 = 0.0;
    }
};

// Second-order designs whose poles come from the impulse-invariant mapping and whose numerator
// makes the digital magnitude equal the analog prototype's at 0 Hz, fLow and fHigh.
void designMatchedLowPass (BiquadSection& section, double f0, double Q, double fs, double fLow, double fHigh);
void designMatchedHighShelf (BiquadSection& section, double corner, double gainDb, double Q, double fs, double fLow,
                             double fHigh);

// The upper match point of the designs: 0.46 fs, at most 20 kHz.
inline constexpr double matchHighOfRate = 0.46;
inline constexpr double matchHighLimitHz = 20000.0;
inline double matchHighFrequency (double fs) noexcept { return std::min (matchHighOfRate * fs, matchHighLimitHz); }

// A shelf matched at min(corner, fHigh / 2) and fHigh = matchHighFrequency (fs); a gain of exactly
// 0 dB makes the identity instead and returns true (bypass).
bool designShelfOrIdentity (BiquadSection& section, double corner, double gainDb, double Q, double fs);

// Squared magnitudes of the analog prototypes, the references of the matched designs.
double lowPassPrototypeMagnitudeSquared (double f, double f0, double Q);
double highShelfPrototypeMagnitudeSquared (double f, double corner, double gainDb, double Q);
