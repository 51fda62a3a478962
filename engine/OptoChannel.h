#pragma once

#include "engine/OptoDetector.h"
#include "engine/OptoModel.h"

// Soft-knee gain-reduction curve in dB, smoothly limited at the ceiling; 0 below 1e-6 dB.
float softKnee (float over, float slope, float knee, float kneeInv, float curvature, float ceiling,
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

    CachedCoefficient fastRelease, slowAttack, slowRelease;
    double fast = 0.0, slow = 0.0, memory = 0.0;
    float attackScale = 1.0f, releaseScale = 1.0f, memoryScale = 1.0f, sensitivity = 1.0f;

    void clear() noexcept;
    double step (double db, float weight, const CellParams& cp) noexcept;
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

private:
    struct Contribution
    {
        double value;
        double weight;
    };
    Contribution byMode (int mode, double env, const GainComputerParams& p) const noexcept;
};
