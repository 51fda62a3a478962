#pragma once

#include "engine/FastMath.h"
#include "engine/OptoModel.h"

// Level conversions and floors of the cell's per-sample code.
namespace optolevel
{
inline constexpr float silentPower = 1.0e-30f;
inline constexpr float silentPeak = 1.0e-15f;
inline constexpr float floorDb = -300.0f;
inline constexpr float dbPerPowerOctave = 3.0103f;     // 10 log10(2)
inline constexpr float dbPerAmplitudeOctave = 6.0206f; // 20 log10(2)
inline constexpr float octavesPerDb = 0.1660964f;      // log2(10) / 20
inline constexpr float largestInput = 10000.0f;
inline constexpr double pi = 3.141592653589793;

inline float limitInput (float v) noexcept
{
    return v >= 0.0f ? std::min (v, largestInput) : 0.0f; // NaN fails the test and reads as 0
}
} // namespace optolevel

// 1 - e^-x for x > 0 (0 for x <= 0 and NaN): the one-pole coefficient of a time constant
// given in samples^-1. Inline: the cell calls it per sample.
inline float fastOneMinusExp (float x) noexcept
{
    if (! (x > 0.0f))
        return 0.0f;
    if (x <= 0.25f)
        return (1.0f - (0.5f - (0.16666667f - x * 0.041666668f) * x) * x) * x;
    if (x <= 1.0f)
        return x / ((x * 0.083333336f + 0.5f) * x + 1.0f);
    return 1.0f - fastExp2 (-x * 1.442695f);
}

// One channel's level detector inside the opto cell: a power-mean level in dB (a sine of
// peak A reads 20 log10 A) and a linear peak envelope.
class OptoDetector
{
public:
    struct Reading
    {
        float levelDb;
        float peak;
    };

    void prepare (double sampleRate, const OptoModel& model) noexcept;

    // Values the cell hands over at every coefficient update; recomputes the coefficients.
    void handOver (const DetectorHandover& values) noexcept;
    void updateCoefficients() noexcept;

    // levelLive false pauses the power detector; the level it returns is then meaningless.
    // Inline, like link: the cell calls both per sample.
    Reading step (float sample, bool levelLive) noexcept;

    // The stereo link of one sample's readings; the detectors' own states stay unlinked.
    static void link (Reading& a, Reading& b, float amount) noexcept;

    void clear() noexcept;

    float getPowerCoef() const noexcept { return powerCoef; }
    float getPeakAttackCoef() const noexcept { return peakAttackCoef; }
    float getPeakReleaseMul() const noexcept { return peakReleaseMul; }
    float getSineNorm() const noexcept { return sineNorm; }

private:
    void computeExponent() noexcept;

    OptoModel model = fittedOptoModel;
    double sampleRate = 48000.0;
    float releaseRateDb = 0.0f;
    double attackScale = 1.0;
    float posWeight = 1.0f, negWeight = 1.0f;
    float peakPosWeight = 1.0f, peakNegWeight = 1.0f;
    float powerCoef = 1.0f;
    float peakAttackCoef = 1.0f;
    float peakReleaseMul = 0.0f;
    bool isSquare = false;
    float exponent = 2.0f;
    float twoOverP = 1.0f;
    float sineNorm = 0.0f;
    float negOffset = 0.0f;
    bool restart = false;
    float power = 0.0f;
    float peak = 0.0f;
};

inline OptoDetector::Reading OptoDetector::step (float v, bool levelLive) noexcept
{
    using namespace optolevel;
    float q, r;
    if (v >= 0.0f)
    {
        q = v * posWeight;
        r = v * peakPosWeight;
    }
    else
    {
        q = std::max (-v - negOffset, 0.0f) * negWeight;
        r = -v * peakNegWeight;
    }
    q = limitInput (q);
    r = limitInput (r);

    if (levelLive)
    {
        float s = isSquare ? q * q : (q > 0.0f ? fastExp2 (exponent * fastLog2 (q)) : 0.0f);
        if (! restart)
            s = power + (s - power) * powerCoef;
        power = s;
    }
    restart = ! levelLive;

    if (r > peak)
        peak += (r - peak) * peakAttackCoef;
    else
        peak *= peakReleaseMul;

    if (power <= silentPower)
        power = 0.0f;
    if (peak <= silentPeak)
        peak = 0.0f;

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

inline void OptoDetector::link (Reading& a, Reading& b, float amount) noexcept
{
    using namespace optolevel;
    if (amount >= 1.0f)
    {
        a.levelDb = b.levelDb = std::max (a.levelDb, b.levelDb);
        a.peak = b.peak = std::max (a.peak, b.peak);
        return;
    }
    if (! (amount > 0.0f))
        return;

    const auto amplitude = [] (float db) { return db > -290.0f ? fastExp2 (db * octavesPerDb) : 0.0f; };
    const float ampA = amplitude (a.levelDb), ampB = amplitude (b.levelDb);
    const float shared = amount * std::max (ampA, ampB);
    const auto toDb = [] (float amp) { return amp > silentPeak ? dbPerAmplitudeOctave * fastLog2 (amp) : floorDb; };
    a.levelDb = toDb (shared + ampA * (1.0f - amount));
    b.levelDb = toDb (shared + ampB * (1.0f - amount));

    const float sharedPeak = amount * std::max (a.peak, b.peak);
    a.peak = (1.0f - amount) * a.peak + sharedPeak;
    b.peak = (1.0f - amount) * b.peak + sharedPeak;
}
