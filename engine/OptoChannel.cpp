/*
 * Sets up and clears the light envelope and the cell response, and maps one unit's tolerance
 * deviations onto a channel's threshold offset and its attack, release, memory and sensitivity
 * scales.
 */
#include "engine/OptoChannel.h"

#include "engine/FastMath.h"

#include <algorithm>
#include <cmath>

namespace
{
// A non-finite deviation counts as 0, so that quantity stays at its nominal value.
double finiteOr (float v, double fallback) noexcept { return std::isfinite (v) ? v : fallback; }
} // namespace

void LightEnvelope::setUp (const OptoModel& model) noexcept
{
    using namespace opto;
    // Both release-level constants are floored at 0.01, so k0 stays above k1 and the ratio (start
    // + k1) / k0 that startRelease takes the log of is always positive.
    k1 = std::max (model[releaseLevelOffset], 0.01f);
    k0 = std::max (model[releaseLevelPart], 0.01f) + k1;
    // A NaN exponent becomes 0, which startRelease takes as a fixed release factor.
    exponent = std::isnan (model[releaseExponent]) ? 0.0 : model[releaseExponent];
    dischargeKnee = std::max (model[dischargeKneeDb], 0.001f);
    minReleaseFactor = std::isnan (model[releaseMinFactor]) ? 0.0 : std::max (model[releaseMinFactor], 0.0f);
}

void LightEnvelope::clear() noexcept
{
    prime (0.0);
}

void LightEnvelope::prime (double value) noexcept
{
    level = releaseStartLevel = value;
    releaseFactor = 1.0;
    releasing = false;
}



void CellResponse::clear() noexcept
{
    fast = slow = memory = 0.0;
}


void OptoChannel::clearGainState() noexcept
{
    envelope.clear();
    response.clear();
    levelGrDb = peakGrDb = 0.0f;
    combinedDb = 0.0;
    peakPathPrimed = false;
}

void OptoChannel::applyTolerance (const float* dev) noexcept
{
    const double attack = finiteOr (dev[0], 0.0), release = finiteOr (dev[1], 0.0), memory = finiteOr (dev[2], 0.0),
                 threshold = finiteOr (dev[3], 0.0), sensitivityDev = finiteOr (dev[4], 0.0);
    thresholdOffset = static_cast<float> (threshold * toleranceScale);
    // Each divisor is floored at 0.1: a deviation of +1 halves the scale, -0.5 doubles it, and
    // anything below -0.9 stops at 10.
    response.attackScale = static_cast<float> (1.0 / std::max (1.0 + attack, 0.1));
    response.releaseScale = static_cast<float> (1.0 / std::max (1.0 + release, 0.1));
    response.memoryScale = static_cast<float> (std::max (1.0 + memory, 0.0));
    response.sensitivity = static_cast<float> (std::max (1.0 + sensitivityDev, 0.1));
}


