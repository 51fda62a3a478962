#include "engine/Biquad.h"

#include <algorithm>

namespace
{
constexpr double pi = 3.14159265358979323846;

// The sin^2 terms of the squared-magnitude polynomials at frequency f.
struct MatchPoint
{
    double p0, p1, p2;

    MatchPoint (double f, double fs)
    {
        const double s = std::sin (pi * f / fs);
        p1 = s * s;
        p0 = 1.0 - p1;
        p2 = 4.0 * p0 * p1;
    }
};

// Poles by the impulse-invariant mapping of a pair at fp with damping 1 / (2 Q); the numerator
// makes the magnitude equal m0, mLow and mHigh (squared) at 0 Hz, fLow and fHigh.
void designMatched (BiquadSection& s, double fp, double Q, double fs, double fLow, double fHigh, double m0,
                    double mLow, double mHigh)
{
    const double zeta = 1.0 / (2.0 * Q);
    const double w = 2.0 * pi * fp / fs;
    const double decay = std::exp (-zeta * w);
    const double a1 = -2.0 * decay
                    * (zeta <= 1.0 ? std::cos (std::sqrt (1.0 - zeta * zeta) * w)
                                   : std::cosh (std::sqrt (zeta * zeta - 1.0) * w));
    const double a2 = std::exp (-2.0 * zeta * w);

    const double A0 = (1.0 + a1 + a2) * (1.0 + a1 + a2);
    const double A1 = (1.0 - a1 + a2) * (1.0 - a1 + a2);
    const double A2 = -4.0 * a2;

    const MatchPoint p (fLow, fs), q (fHigh, fs);
    const double B0 = m0 * A0;
    const double R1 = mLow * (A0 * p.p0 + A1 * p.p1 + A2 * p.p2) - B0 * p.p0;
    const double R2 = mHigh * (A0 * q.p0 + A1 * q.p1 + A2 * q.p2) - B0 * q.p0;

    const double den = q.p2 * p.p1 - q.p1 * p.p2;
    const double B2 = (R2 * p.p1 - q.p1 * R1) / den;
    const double B1 = std::max (0.0, (q.p2 * R1 - R2 * p.p2) / den);

    const double W = (std::sqrt (B0) + std::sqrt (B1)) / 2.0;
    const double b0 = (W + std::sqrt (std::max (W * W + B2, 0.0))) / 2.0;
    const double b1 = (std::sqrt (B0) - std::sqrt (B1)) / 2.0;
    const double b2 = -B2 / (4.0 * b0);

    // Degenerate match points (fLow = fHigh, a frequency of 0) or a non-finite argument leave no
    // usable solution; a section with NaN coefficients would never recover, so it passes instead.
    if (! (std::isfinite (b0) && std::isfinite (b1) && std::isfinite (b2) && std::isfinite (a1) && std::isfinite (a2)))
    {
        s.setIdentity();
        return;
    }
    s.b0 = b0;
    s.b1 = b1;
    s.b2 = b2;
    s.a1 = a1;
    s.a2 = a2;
}
} // namespace

double lowPassPrototypeMagnitudeSquared (double f, double f0, double Q)
{
    const double x = f / f0;
    const double u = 1.0 - x * x;
    const double v = x / Q;
    return 1.0 / (u * u + v * v);
}

double highShelfPrototypeMagnitudeSquared (double f, double corner, double gainDb, double Q)
{
    const double x = f / corner;
    const double A = std::pow (10.0, gainDb / 40.0);
    const double c = std::sqrt (A) / Q;
    const double d = (1.0 - A * x * x) * A;
    const double e = A - x * x;
    return ((c * A * x) * (c * A * x) + d * d) / ((c * x) * (c * x) + e * e);
}

void designMatchedLowPass (BiquadSection& section, double f0, double Q, double fs, double fLow, double fHigh)
{
    designMatched (section, f0, Q, fs, fLow, fHigh, lowPassPrototypeMagnitudeSquared (0.0, f0, Q),
                   lowPassPrototypeMagnitudeSquared (fLow, f0, Q), lowPassPrototypeMagnitudeSquared (fHigh, f0, Q));
}

void designMatchedHighShelf (BiquadSection& section, double corner, double gainDb, double Q, double fs, double fLow,
                             double fHigh)
{
    // The shelf's poles sit at corner x sqrt (A), A = 10^(gainDb / 40).
    const double polesAt = corner * std::pow (10.0, gainDb / 80.0);
    designMatched (section, polesAt, Q, fs, fLow, fHigh, highShelfPrototypeMagnitudeSquared (0.0, corner, gainDb, Q),
                   highShelfPrototypeMagnitudeSquared (fLow, corner, gainDb, Q),
                   highShelfPrototypeMagnitudeSquared (fHigh, corner, gainDb, Q));
}

bool designShelfOrIdentity (BiquadSection& section, double corner, double gainDb, double Q, double fs)
{
    if (gainDb == 0.0)
    {
        section.setIdentity();
        return true;
    }
    const double fHigh = matchHighFrequency (fs);
    const double fLow = std::min (0.5 * fHigh, corner);
    designMatchedHighShelf (section, corner, gainDb, Q, fs, fLow, fHigh);
    return false;
}
