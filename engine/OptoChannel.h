#pragma once

#include "engine/OptoDetector.h"
#include "engine/OptoModel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

// Soft-knee gain-reduction curve in dB, smoothly limited at the ceiling; 0 below 1e-6 dB.
inline float softKnee (float over, float slope, float knee, float kneeInv, float curvature, float ceiling,
                       float softness) noexcept;

// The light source: follows the peak path's reduction with program-dependent attack and
// release; deeper reduction releases faster, the cell's memory slows the release.
struct LightEnvelope
{
    double k0 = 3.1, k1 = 0.5;
    double exponent = 0.4;
    double dischargeKnee = 0.5;
    double minReleaseFactor = 1.0;
    double level = 0.0;
    double releaseStartLevel = 0.0;
    double releaseFactor = 1.0;
    bool releasing = false;

    void setUp (const OptoModel& model) noexcept;
    void clear() noexcept;
    void prime (double value) noexcept;
    double step (double target, double memoryFactor, const OptoTiming& timing) noexcept;
    // Turning from attack to release: the release speed follows the depth the attack reached.
    void startRelease() noexcept;
};

// The photo-resistive element: a fast and a slow part and a memory of past light. Returns the
// linear reduction r, the gain being 1 / (1 + r).
struct CellResponse
{
    struct CachedCoefficient
    {
        float rate = -1.0f;
        float coef = 0.0f;
        float get (float x) noexcept;
    };

    CachedCoefficient fastAttack, fastRelease, slowAttack, slowRelease;
    double fast = 0.0, slow = 0.0, memory = 0.0;
    float attackScale = 1.0f, releaseScale = 1.0f, memoryScale = 1.0f, sensitivity = 1.0f;

    void clear() noexcept;
    // memoryFactor: cp.memoryAmount x memoryScale x the memory (at least 0) + 1, as it stands
    // before this step.
    double step (double db, float weight, const CellParams& cp, double memoryFactor) noexcept;
};

// One channel's gain state: level and peak paths, light envelope, cell response.
struct OptoChannel
{
    float toleranceScale = 2.0f;
    float thresholdOffset = 0.0f;
    LightEnvelope envelope;
    CellResponse response;
    float levelGrDb = 0.0f;
    float peakGrDb = 0.0f;
    double combinedDb = 0.0;
    bool peakPathPrimed = false;

    void clearGainState() noexcept;
    // The unit's deviations 0..4 of this channel: attack, release, memory, threshold, sensitivity.
    void applyTolerance (const float* deviations) noexcept;
    float gainStep (float levelDb, float peak, const GainComputerParams& p) noexcept;

    // Both channels' steps over a run in which the parameters hold still: the mode is not
    // crossfading and the cell is fully active. Bit for bit what gainStep gives channel by
    // channel, the two channels sharing SSE2 registers where the target has them.
    static void gainStepPair (OptoChannel& left, OptoChannel& right, const float* const* levelDb,
                              const float* const* peak, float* const* gains, int32_t numSamples,
                              const GainComputerParams& p) noexcept;

private:
    struct Contribution
    {
        double value;
        double weight;
    };
    Contribution byMode (int mode, double env, const GainComputerParams& p) const noexcept;
};

// The per-sample steps, inline: the cell runs them for every channel and sample.
inline float softKnee (float over, float slope, float knee, float kneeInv, float curvature, float ceiling,
                       float softness) noexcept
{
    const float h = knee * fastSoftplus (over * kneeInv);
    float y = h * (h * curvature + slope);
    if (y > ceiling - 12.0f * softness)
    {
        // Far above the ceiling the subtraction cancels, and its rounding could land past it.
        y = std::min (y - softness * fastSoftplus ((y - ceiling) / softness), ceiling);
    }
    return y > 1.0e-6f ? y : 0.0f;
}

inline double LightEnvelope::step (double target, double memoryFactor, const OptoTiming& timing) noexcept
{
    const double b = std::max (memoryFactor, 1.0);
    if (level < target)
    {
        releasing = false;
        const double rise = std::min ((target - level) * timing.attackCoef, static_cast<double> (timing.maxAttackStep));
        const double discharge = timing.dischargeStep * level / ((level + dischargeKnee) * b);
        level = std::max (level + rise - discharge, 0.0);
        releaseStartLevel = level;
    }
    else if (level > target)
    {
        if (! releasing)
            startRelease();
        double v = std::max (level - timing.releaseStep * releaseFactor / b, target);
        if (timing.tailWeight > 0.0f)
        {
            const double floor = std::min (level, static_cast<double> (timing.tailFloor));
            v += ((std::max (floor, target) - level) * timing.tailCoef / b + level - v) * timing.tailWeight;
        }
        level = v;
    }
    return level;
}

inline void LightEnvelope::startRelease() noexcept
{
    releasing = true;
    if (exponent != 0.0)
    {
        const double start = std::min (10000.0, std::max (releaseStartLevel, 0.0));
        const double octaves = exponent * std::log2 ((start + k1) / k0);
        releaseFactor = std::max (static_cast<double> (fastExp2 (static_cast<float> (octaves))), minReleaseFactor);
    }
    else
    {
        releaseFactor = std::max (minReleaseFactor, 1.0);
    }
}

inline float CellResponse::CachedCoefficient::get (float x) noexcept
{
    if (x != rate)
    {
        rate = x;
        coef = fastOneMinusExp (x);
    }
    return coef;
}

inline double CellResponse::step (double db, float weight, const CellParams& cp, double memoryFactor) noexcept
{
    const double d = db > 0.0 ? db : 0.0; // NaN fails the test too
    const double lin = d > 0.0 ? (fastExp2 (static_cast<float> (d) * optolevel::octavesPerDb) - 1.0f) * sensitivity : 0.0;

    float rel = releaseScale;
    if (cp.memoryAmount > 0.0f)
        rel /= static_cast<float> (memoryFactor);

    const float attack = weight >= 1.0f ? attackScale : attackScale / std::max (weight, 0.01f);
    // Without a boost lin x 0 + 1 is exactly 1 (lin stays finite below a sensitivity of 2), so the
    // coefficient only changes with the attack.
    const float ka = cp.sensitivityBoost == 0.0f && sensitivity < 2.0f
                         ? fastAttack.get (cp.fastAttackRate * attack)
                         : fastOneMinusExp (static_cast<float> (lin * cp.sensitivityBoost + 1.0) * cp.fastAttackRate * attack);
    const float kr = fastRelease.get (rel * cp.fastReleaseRate);

    const double fastTarget = std::max ((cp.slowShare * lin - slow) * cp.slowCoupling + (1.0 - cp.slowShare) * lin, 0.0);
    fast += (fastTarget - fast) * (fastTarget > fast ? ka : kr);

    const double slowTarget = cp.slowShare * lin;
    slow += (slowTarget - slow)
            * (slowTarget > slow ? slowAttack.get (attackScale * cp.slowAttackRate)
                                 : slowRelease.get (rel * cp.slowReleaseRate));

    memory += (d - memory) * (memory < d ? cp.memoryChargeCoef : cp.memoryDischargeCoef);

    if (fast <= 1.0e-12)
        fast = 0.0;
    if (slow <= 1.0e-12)
        slow = 0.0;
    if (memory <= 1.0e-9)
        memory = 0.0;
    return fast + slow;
}

inline OptoChannel::Contribution OptoChannel::byMode (int mode, double env, const GainComputerParams& p) const noexcept
{
    switch (mode)
    {
        case 0: return { levelGrDb, 1.0 };
        case 1: return { std::max (env, static_cast<double> (levelGrDb)), 1.0 };
        default: return { env, p.timing.attackSpeedUp };
    }
}

inline float OptoChannel::gainStep (float levelDb, float peak, const GainComputerParams& p) noexcept
{
    const bool mixing = p.arModeMix < 1.0f;

    const bool levelPath = ! (p.arModeTo == 2 && (! mixing || p.arModeFrom == 2));
    if (levelPath)
        levelGrDb = softKnee (levelDb - (p.levelThreshold + thresholdOffset), p.slope, p.levelKnee, p.levelKneeInv,
                              p.curvature, p.ceiling, p.ceilingSoftness);

    // The light envelope and the cell both slow down with the memory as it stands now.
    const double memoryFactor = p.cell.memoryAmount * response.memoryScale * std::max (response.memory, 0.0) + 1.0;
    double env = envelope.level;
    const bool peakPath = ! (p.arModeTo == 0 && (! mixing || p.arModeFrom == 0));
    if (peakPath)
    {
        if (! peakPathPrimed)
        {
            // Taking over from the level path: start from the reduction already in force.
            envelope.prime (std::isfinite (combinedDb) && combinedDb >= 0.0 ? combinedDb : 0.0);
            peakPathPrimed = true;
        }
        const float peakDb = peak > 1.0e-15f ? optolevel::dbPerAmplitudeOctave * fastLog2 (peak) : -300.0f;
        const float over = peakDb - (p.peakThreshold + thresholdOffset);
        float u = softKnee (over, p.peakSlope, p.peakKnee, p.peakKneeInv, p.peakCurvature, p.ceiling, p.ceilingSoftness);
        if (p.extraWeight > 0.0f)
        {
            const float w = fastSoftplus ((over - p.extraOffset) * p.extraKneeInv) * p.extraWeight * p.extraKnee;
            if (w > 1.0e-6f)
                u = std::min (u + w, p.ceiling);
        }
        peakGrDb = u;

        env = envelope.step (u, memoryFactor, p.timing);

        const OptoTiming& t = p.timing;
        if (t.letThrough > 0.0f && u > env)
        {
            const double gap = u - env;
            env += gap * t.letThrough / ((gap * t.letThroughGapInv + 1.0) * (env * t.letThroughDepthInv + 1.0));
        }
    }
    else
    {
        peakPathPrimed = false;
    }

    Contribution c = byMode (p.arModeTo, env, p);
    if (mixing)
    {
        const Contribution from = byMode (p.arModeFrom, env, p);
        c.value = from.value + (c.value - from.value) * p.arModeMix;
        c.weight = from.weight + (c.weight - from.weight) * p.arModeMix;
    }
    combinedDb = c.value;

    const double r = response.step (combinedDb, static_cast<float> (c.weight), p.cell, memoryFactor);
    if (p.active >= 1.0f)
        return static_cast<float> (1.0 / (1.0 + r));
    const double t = p.active <= 0.0f ? 0.0 : 0.5 - 0.5 * std::cos (optolevel::pi * p.active);
    return static_cast<float> (std::exp (-t * std::log1p (r)));
}
