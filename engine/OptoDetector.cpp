/*
 * Turns one channel's samples into two readings per sample: a smoothed power mean, given as a dB
 * level, and a linear peak envelope with its own attack and release. prepare stores the table and
 * the rate, fixes the exponent and builds the coefficients. handOver replaces the values taken
 * from the cell and rebuilds the coefficients, so a setting only takes effect through
 * updateCoefficients. step weights positive and negative half-waves separately for the two paths
 * before it updates the state. The static link merges two channels' readings of the same sample
 * and leaves both detectors' states as they were.
 */
#include "engine/OptoDetector.h"

#include "engine/FastMath.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float silentPower = 1.0e-30f;
constexpr float silentPeak = 1.0e-15f;
constexpr float floorDb = -300.0f;
constexpr float dbPerPowerOctave = 3.0103f;    // 10 log10(2)
constexpr float dbPerAmplitudeOctave = 6.0206f; // 20 log10(2)
constexpr float octavesPerDb = 0.1660964f;      // log2(10) / 20
constexpr float largestInput = 10000.0f;
constexpr double pi = 3.141592653589793;

// Keeps both weighted inputs between 0 and 10000, so the power (at most 10000 raised to the
// fourth) stays within float range.
float limitInput (float v) noexcept
{
    return v >= 0.0f ? std::min (v, largestInput) : 0.0f; // NaN fails the test and reads as 0
}
} // namespace

void OptoDetector::prepare (double rate, const OptoModel& table) noexcept
{
    model = table;
    // A zero or negative rate falls back to 48000.
    sampleRate = rate > 0.0 ? rate : 48000.0;
    computeExponent();
    updateCoefficients();
    clear();
}

// The exponent and its sine normalisation depend on the table alone, so the Gamma functions
// run once per preparation rather than at every coefficient update. std::tgamma, unlike
// lgamma, writes no global, so instances on different threads do not race.
void OptoDetector::computeExponent() noexcept
{
    const float p = model[opto::powerExponent];
    // A NaN exponent reads as 2, and any other value is clamped to 0.5 to 4.
    exponent = std::isnan (p) ? 2.0f : std::clamp (p, 0.5f, 4.0f);
    isSquare = exponent == 2.0f;
    twoOverP = 2.0f / exponent;
    const double pd = exponent;
    // This is the mean of |sin|^p. For p = 2 it is Γ(1.5) / (√π Γ(2)) = 0.5, which makes sineNorm
    // equal to -1.
    const double meanAbsSinPower = std::tgamma ((pd + 1.0) * 0.5) / (std::sqrt (pi) * std::tgamma (pd * 0.5 + 1.0));
    // sineNorm removes that mean from the level, so a sine of peak A reads 20 log10 A whatever p
    // is. The square branch in step gets the same -1 through its factor of 2.
    sineNorm = static_cast<float> ((2.0 / pd) * std::log2 (meanAbsSinPower));
}

void OptoDetector::handOver (const DetectorHandover& values) noexcept
{
    // A negative or NaN rate reads as 0, and 0 turns release following off.
    releaseRateDb = values.releaseRateDb > 0.0f ? values.releaseRateDb : 0.0f;
    attackScale = std::isfinite (values.attackScale) && values.attackScale > 0.0 ? values.attackScale : 1.0;
    negOffset = std::isfinite (values.negOffset) && values.negOffset > 0.0f ? values.negOffset : 0.0f;
    updateCoefficients();
}

void OptoDetector::updateCoefficients() noexcept
{
    // With a = 0.2, positive half-waves are weighted 0.8 and negative ones 1.2.
    const float a = std::clamp (model[opto::powerAsymmetry], -0.5f, 0.5f);
    posWeight = 1.0f - a;
    negWeight = 1.0f + a;

    const float asym = model[opto::peakAsymmetry];
    const float b = std::isnan (asym) ? 0.0f : std::clamp (asym, -0.5f, 0.5f);
    // Dividing by 1 + |b| keeps the larger weight at 1. For example, b = 0.5 gives 1/3 for
    // positive and 1 for negative.
    peakPosWeight = (1.0f - b) / (1.0f + std::abs (b));
    peakNegWeight = (1.0f + b) / (1.0f + std::abs (b));

    const double fs = sampleRate;
    // A smoothing time below 0.001 ms is raised to that value. Worked number: 10 ms at 48 kHz
    // gives x = 1/480, so the coefficient is about 0.00208.
    powerCoef = fastOneMinusExp (
        static_cast<float> (1.0 / (std::max (static_cast<double> (model[opto::powerSmoothingMs]), 0.001) * 0.001 * fs)));

    const double attackMs = model[opto::peakAttackMs];
    // A zero, negative or NaN attack gives a coefficient of 1, so the peak jumps straight to a
    // rising input.
    peakAttackCoef = attackMs > 0.0 ? fastOneMinusExp (static_cast<float> (1.0 / (attackMs * attackScale * 0.001 * fs)))
                                    : 1.0f;

    // The peak release follows the gain computer's release when that is faster.
    double releaseSeconds = std::max (static_cast<double> (model[opto::peakReleaseMs]), 0.01) * 0.001;
    if (releaseRateDb > 0.0f)
    {
        // The depth, scaled by the fixed factor and divided by the release rate, is the time the
        // gain computer takes for that depth. A depth of 1 at a rate of 20 gives about 0.43 s.
        const double followed = std::max (static_cast<double> (model[opto::peakReleaseDepthNepers]), 0.01)
                                * 8.68588924407959 / releaseRateDb;
        // Of the two times, the shorter one wins.
        releaseSeconds = std::min (releaseSeconds, followed);
    }
    // Worked number: 0.1 s at 48 kHz multiplies the peak by exp(-1/4800) on each sample.
    peakReleaseMul = static_cast<float> (std::exp (-1.0 / (fs * releaseSeconds)));
}

OptoDetector::Reading OptoDetector::step (float v, bool levelLive) noexcept
{
    float q, r;
    if (v >= 0.0f)
    {
        q = v * posWeight;
        r = v * peakPosWeight;
    }
    else
    {
        // negOffset is taken off the magnitude of negative samples, so smaller dips add no power.
        // The peak path does not apply the offset.
        q = std::max (-v - negOffset, 0.0f) * negWeight;
        r = -v * peakNegWeight;
    }
    q = limitInput (q);
    r = limitInput (r);

    if (levelLive)
    {
        // For p = 2 this skips the log and exp. A zero input gives zero power directly.
        float s = isSquare ? q * q : (q > 0.0f ? fastExp2 (exponent * fastLog2 (q)) : 0.0f);
        // After a paused sample, the first live sample seeds the power with its own value instead
        // of gliding from the stale state.
        if (! restart)
            s = power + (s - power) * powerCoef;
        power = s;
    }
    // restart records whether this sample was paused, for use on the next call.
    restart = ! levelLive;

    // The peak follows a rising input at the attack rate. Otherwise it decays by the release
    // multiplier, even when the input sits just below it.
    if (r > peak)
        peak += (r - peak) * peakAttackCoef;
    else
        peak *= peakReleaseMul;

    // Tiny states are set to zero so they do not keep decaying through ever smaller values.
    if (power <= silentPower)
        power = 0.0f;
    if (peak <= silentPeak)
        peak = 0.0f;

    // When the detector is paused or silent, the level reads the -300 dB floor.
    float levelDb = floorDb;
    if (levelLive && power > silentPower)
    {
        if (isSquare)
            levelDb = dbPerPowerOctave * fastLog2 (2.0f * power);
        else
            levelDb = std::max (dbPerPowerOctave * (twoOverP * fastLog2 (power) - sineNorm), floorDb);
    }
    return { levelDb, peak };
}

void OptoDetector::link (Reading& a, Reading& b, float amount) noexcept
{
    if (amount >= 1.0f)
    {
        // With full link, both channels take the louder level and the higher peak.
        a.levelDb = b.levelDb = std::max (a.levelDb, b.levelDb);
        a.peak = b.peak = std::max (a.peak, b.peak);
        return;
    }
    // A zero, negative or NaN amount leaves both readings untouched.
    if (! (amount > 0.0f))
        return;

    // Levels at the -300 floor, or anything at or below -290, count as zero amplitude.
    const auto amplitude = [] (float db) { return db > -290.0f ? fastExp2 (db * octavesPerDb) : 0.0f; };
    const float ampA = amplitude (a.levelDb), ampB = amplitude (b.levelDb);
    const float shared = amount * std::max (ampA, ampB);
    const auto toDb = [] (float amp) { return amp > silentPeak ? dbPerAmplitudeOctave * fastLog2 (amp) : floorDb; };
    // Worked example: at -6 dB (0.5) and -20 dB (0.1) with amount 0.5, shared is 0.25. Channel a
    // stays at 0.5 (-6 dB), and b rises to 0.3 (about -10.5 dB).
    a.levelDb = toDb (shared + ampA * (1.0f - amount));
    b.levelDb = toDb (shared + ampB * (1.0f - amount));

    // Peaks are mixed in the same way, but linearly and with no dB conversion.
    const float sharedPeak = amount * std::max (a.peak, b.peak);
    a.peak = (1.0f - amount) * a.peak + sharedPeak;
    b.peak = (1.0f - amount) * b.peak + sharedPeak;
}

void OptoDetector::clear() noexcept
{
    // Only the running state is cleared. Coefficients and handed-over values are kept.
    restart = false;
    power = 0.0f;
    peak = 0.0f;
}
