#pragma once

#include "engine/EngineSettings.h"
#include "engine/Ramps.h"

#include <cstdint>

// Turns the detector feed into the pair the opto cell sees, the pair sidechain listen plays, and
// two per-sample controls: the mid/side amount (gain applied to mid and side) and the link amount.
// Mode changes crossfade along a raised cosine.
class StereoMatrix
{
public:
    enum Mode : int32_t
    {
        monoSum = 0,
        linked = 1,
        dual = 2,
        midSide = 3
    };
    static constexpr int32_t numModes = 4;

    // The six outputs of a mode for one sample.
    struct Outputs
    {
        float detector0, detector1, listen0, listen1, midSide, link;
    };
    static Outputs outputsOf (int32_t mode, float left, float right, float linkAmount) noexcept;

    void prepare (double sampleRate) noexcept;
    // Every mode at the given one, no crossfade, the link amount at its value.
    void jumpTo (int32_t stereoMode, float linkAmt) noexcept;
    void jumpTo (const EngineSettings& s) noexcept { jumpTo (s.stereoMode, s.linkAmt); }
    // A new mode crossfades in (after a running crossfade ends); the link amount ramps.
    void setTarget (int32_t stereoMode, float linkAmt) noexcept;
    void setTarget (const EngineSettings& s) noexcept { setTarget (s.stereoMode, s.linkAmt); }

    // True when any mid/side amount of this call is above 0. link may be null.
    bool process (const float* const* in, float* const* detector, float* const* listen, float* midSide, float* link,
                  int32_t channels, int32_t n) noexcept;

    int32_t getMode() const noexcept { return mode; }
    float getLinkAmount() const noexcept { return linkAmount; }
    bool isCrossfading() const noexcept { return fadePosition < 1.0f; }

private:
    static int32_t limitMode (int32_t m) noexcept;
    static float linkTargetFor (float linkAmt) noexcept;
    bool processSteady (const float* const* in, float* const* detector, float* const* listen, float* midSide,
                        float* link, int32_t n) noexcept;

    int32_t mode = linked;
    float linkAmount = 1.0f;
    LinearRamp linkRamp;
    int32_t previousMode = linked;
    int32_t currentMode = linked;
    int32_t targetMode = linked;
    float fadePosition = 1.0f;
    float fadeStep = 1.0f;
};
