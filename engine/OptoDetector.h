#pragma once

#include "engine/FastMath.h"
#include "engine/OptoModel.h"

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
