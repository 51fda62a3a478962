#pragma once

#include "engine/EngineSettings.h"
#include "engine/OptoChannel.h"
#include "engine/OptoDetector.h"
#include "engine/OptoModel.h"
#include "engine/Ramps.h"
#include "engine/UnitTolerance.h"

#include <cstdint>

// A click-free switch between integer choices: a raised-cosine crossfade of fixed length.
struct ChoiceCrossfade
{
    int32_t from = 0, to = 0, pending = 0;
    int32_t length = 1, position = 1;

    // Advances one sample and returns the weight of `to` (1 when idle); starts a crossfade to
    // a pending choice once the running one has ended.
    float next() noexcept;
    int32_t inForce() const noexcept { return position >= length ? to : from; }
    bool running() const noexcept { return position < length; }
    void settle (int32_t choice) noexcept;
};

// The gain computer: two detectors, a level and a peak path, the light envelope and the cell
// response, one linear gain 0 < g <= 1 per channel and sample. Nothing here allocates after
// construction; the coefficients are derived at 16-sample boundaries and only while
// something moves.
class OptoCell
{
public:
    struct Settings
    {
        float threshold = 20.0f; // dB; 20 or more switches the cell off
        float ratio = 3.0f;
        float headroom = 18.0f;  // dBu at 0 dBFS
        float cell = 0.5f;       // 0..1
        int32_t arMode = 2;      // 0..2
        float attack = 10.0f;    // ms
        float release = 0.4f;    // s
        int32_t character = 0;   // 0 Classic, 1 Punch, 2 Silk, 3 Air

        // Straight from the record; where arStep is set the engine snaps attack and release first.
        static Settings from (const EngineSettings& settings) noexcept;
    };

    OptoCell() noexcept;

    void prepare (double sampleRate) noexcept;
    void reset() noexcept;
    void setParameters (const Settings& settings) noexcept;
    void setCharacterPair (int32_t from, int32_t to) noexcept;

    // detector: up to two channels; link: per-sample stereo link amount or null; gains: one
    // output per channel; staticGainOut and characterMix may be null.
    void process (const float* const* detector, const float* link, float* const* gains, float* staticGainOut,
                  int32_t numChannels, int32_t numSamples, const float* characterMix) noexcept;

    // Takes deviations 0..4 of each channel (attack, release, memory, threshold, sensitivity).
    void applyTolerance (const UnitTolerance& tolerance) noexcept;
    void applyTolerance (const float* channel0, const float* channel1) noexcept;

    void computeCoefficients() noexcept;
    float staticGain() const noexcept;

    const GainComputerParams& getParams() const noexcept { return params; }
    const OptoDetector& getDetector (int channel) const noexcept { return detectors[channel & 1]; }
    const OptoChannel& getChannel (int channel) const noexcept { return channels[channel & 1]; }
    bool isHeld() const noexcept { return held; }

private:
    static constexpr int32_t controlPeriod = 16;

    CharacterBlend characterBlend() const noexcept { return { charFrom, charTo, charMix }; }
    bool anySettingRamps() const noexcept;
    void retarget (bool jump) noexcept;
    void clearGainStates() noexcept;

    OptoModel model = fittedOptoModel;
    double sampleRate = 48000.0;
    Settings settings;
    OptoDetector detectors[2];
    OptoChannel channels[2];
    LinearRamp thresholdRamp, activeRamp, ratioRamp, headroomRamp, cellRamp, attackRamp, releaseRamp;
    ChoiceCrossfade arModeSwitch, characterSwitch;
    float charMix = 1.0f;
    int32_t charFrom = 0, charTo = 0;
    bool externalPair = false;
    GainComputerParams params;
    int32_t controlCounter = 0;
    bool dirty = true;
    bool held = true;
    bool prepared = false;
};
