/*
 * Splits a stereo detector feed, sample by sample, into two detector channels, two listen
 * channels, a mid/side amount and a link amount, with outputsOf as the single table of what each
 * mode produces. setTarget only records a target. process then takes one of two paths. The steady
 * path copies or fills whole buffers when no fade or link ramp is running. Otherwise a per-sample
 * path fades from the old mode to the new one along a raised cosine and blends every output field.
 */
#include "engine/StereoMatrix.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr float pi = 3.14159265358979323846f;
constexpr double fadeSeconds = 0.02;

void store (const StereoMatrix::Outputs& o, int32_t i, float* const* detector, float* const* listen, float* midSide,
            float* link) noexcept
{
    detector[0][i] = o.detector0;
    detector[1][i] = o.detector1;
    listen[0][i] = o.listen0;
    listen[1][i] = o.listen1;
    midSide[i] = o.midSide;
    if (link != nullptr)
        link[i] = o.link;
}

// Fills a whole block for a mode that stays put; modes other than linked and dual go sample by
// sample through outputsOf.
template <int32_t mode>
void writeSteady (const float* left, const float* right, float* const* detector, float* const* listen, float* midSide,
                  float* link, float linkAmount, int32_t n) noexcept
{
    if constexpr (mode == StereoMatrix::linked || mode == StereoMatrix::dual)
    {
        // Both uses see the channels as they are: whole-buffer copies and fills.
        const int32_t count = std::max (n, 0);
        for (float* const* to : { detector, listen })
        {
            // memmove, unlike memcpy, still works when a destination is the input buffer itself or
            // overlaps it.
            std::memmove (to[0], left, sizeof (float) * (size_t) count);
            std::memmove (to[1], right, sizeof (float) * (size_t) count);
        }
        std::fill (midSide, midSide + count, 0.0f);
        // The link value does not depend on the samples: outputsOf gives linkAmount for linked and
        // 0 for dual.
        if (link != nullptr)
            std::fill (link, link + count, StereoMatrix::outputsOf (mode, 0.0f, 0.0f, linkAmount).link);
    }
    else
        for (int32_t i = 0; i < n; ++i)
            store (StereoMatrix::outputsOf (mode, left[i], right[i], linkAmount), i, detector, listen, midSide, link);
}
} // namespace

// Example: left 1 and right 0.5 give mid 0.75. midSide, and any unknown mode, sends 0.75 and side
// 0.25 to the detector, the raw pair to listen, and a mid/side amount of 1. monoSum sends 0.75 to
// all four.
StereoMatrix::Outputs StereoMatrix::outputsOf (int32_t m, float left, float right, float linkAmount) noexcept
{
    const float mid = (left + right) * 0.5f;
    switch (m)
    {
        case monoSum: return { mid, mid, mid, mid, 0.0f, 0.0f };
        case linked: return { left, right, left, right, 0.0f, linkAmount };
        case dual: return { left, right, left, right, 0.0f, 0.0f };
        default: return { mid, (left - right) * 0.5f, left, right, 1.0f, 0.0f };
    }
}

// Out-of-range modes land on the nearest end: 7 becomes midSide (3), -2 becomes monoSum (0).
int32_t StereoMatrix::limitMode (int32_t m) noexcept { return std::clamp (m, (int32_t) 0, numModes - 1); }

float StereoMatrix::linkTargetFor (float linkAmt) noexcept
{
    // NaN or infinite amounts fall back to full link (1); others are held to 0..1, so 1.5 ramps to
    // 1.
    return std::isfinite (linkAmt) ? std::clamp (linkAmt, 0.0f, 1.0f) : 1.0f;
}

void StereoMatrix::prepare (double sampleRate) noexcept
{
    // At 48 kHz the fade lasts 960 samples, a step of 1/960. Rates under 50 Hz, 0 included, give a
    // step of 1: a switch within one sample.
    fadeStep = (float) (1.0 / std::max (fadeSeconds * sampleRate, 1.0));
    linkRamp.length = (int32_t) std::max (std::floor (fadeSeconds * sampleRate), 0.0);
}

void StereoMatrix::jumpTo (int32_t stereoMode, float linkAmt) noexcept
{
    mode = limitMode (stereoMode);
    // The raw value is kept for getLinkAmount; only the ramp sees the limited one.
    linkAmount = linkAmt;
    previousMode = currentMode = targetMode = mode;
    fadePosition = 1.0f;
    linkRamp.jump (linkTargetFor (linkAmt));
}

void StereoMatrix::setTarget (int32_t stereoMode, float linkAmt) noexcept
{
    mode = limitMode (stereoMode);
    linkAmount = linkAmt;
    // Only the target moves; currentMode follows inside process, and not before a running fade
    // ends, so of two calls during one fade only the later mode is faded to next.
    targetMode = mode;
    linkRamp.setTarget (linkTargetFor (linkAmt));
}

bool StereoMatrix::processSteady (const float* const* in, float* const* detector, float* const* listen, float* ms,
                                  float* link, int32_t n) noexcept
{
    // process comes here only when the ramp has nothing remaining, so its target is the value
    // every sample would get.
    const float k = linkRamp.target;
    switch (currentMode)
    {
        case monoSum: writeSteady<monoSum> (in[0], in[1], detector, listen, ms, link, k, n); return false;
        case linked: writeSteady<linked> (in[0], in[1], detector, listen, ms, link, k, n); return false;
        case dual: writeSteady<dual> (in[0], in[1], detector, listen, ms, link, k, n); return false;
        // Only midSide produces a mid/side amount above 0, and an empty block reports false even
        // then.
        default: writeSteady<midSide> (in[0], in[1], detector, listen, ms, link, k, n); return n > 0;
    }
}

bool StereoMatrix::process (const float* const* in, float* const* detector, float* const* listen, float* ms,
                            float* link, int32_t channels, int32_t n) noexcept
{
    if (channels < 2)
    {
        // One channel has no stereo image to work on: the feed passes to both uses unchanged.
        std::memmove (detector[0], in[0], sizeof (float) * (size_t) std::max (n, 0));
        std::memmove (listen[0], in[0], sizeof (float) * (size_t) std::max (n, 0));
        std::fill (ms, ms + std::max (n, 0), 0.0f);
        if (link != nullptr)
            std::fill (link, link + std::max (n, 0), 0.0f);
        // A pending mode change and link ramp complete on the spot, so a return to stereo does not
        // resume a stale fade.
        previousMode = currentMode = targetMode;
        fadePosition = 1.0f;
        linkRamp.jump (linkRamp.target);
        return false;
    }

    if (fadePosition >= 1.0f && currentMode == targetMode && linkRamp.remaining == 0)
        return processSteady (in, detector, listen, ms, link, n);

    bool anyMidSide = false;
    for (int32_t i = 0; i < n; ++i)
    {
        const float left = in[0][i], right = in[1][i];
        if (fadePosition >= 1.0f && currentMode != targetMode)
        {
            previousMode = currentMode;
            currentMode = targetMode;
            fadePosition = 0.0f;
        }

        float w = 1.0f;
        if (fadePosition < 1.0f)
        {
            fadePosition += fadeStep;
            // Snapping within half a step of 1 stops float rounding in the running sum from
            // leaving the position just below 1. Example at 48 kHz: the first faded sample has
            // position 1/960 and w about 0.0000027; position 0.5 gives w 0.5.
            if (fadePosition > 1.0f - fadeStep * 0.5f)
                fadePosition = 1.0f;
            else if (fadePosition <= 0.0f)
                w = 0.0f;
            else
                w = 0.5f - 0.5f * std::cos (pi * fadePosition);
        }

        const float k = linkRamp.next();
        auto o = outputsOf (currentMode, left, right, k);
        if (w < 1.0f)
        {
            // Every field uses the same weight, so the mid/side amount fades too: halfway from
            // dual to midSide it is 0.5, which already counts for the return value.
            const auto p = outputsOf (previousMode, left, right, k);
            o = { p.detector0 + (o.detector0 - p.detector0) * w, p.detector1 + (o.detector1 - p.detector1) * w,
                  p.listen0 + (o.listen0 - p.listen0) * w,       p.listen1 + (o.listen1 - p.listen1) * w,
                  p.midSide + (o.midSide - p.midSide) * w,       p.link + (o.link - p.link) * w };
        }

        store (o, i, detector, listen, ms, link);
        anyMidSide = anyMidSide || o.midSide > 0.0f;

        if (fadePosition >= 1.0f)
            previousMode = currentMode;
    }
    return anyMidSide;
}
