#pragma once

#include "engine/EngineSettings.h"
#include "engine/Ramps.h"

#include <cstdint>

// The per-sample output stage: blends the dry source with the wet signal (mix), adds a parallel
// dry level, fades to the delta signal, and moves the dry source from the coloured dry to the
// clean dry while the mix rests at 0, so that a fully dry setting is the untouched input.
class OutputMixer
{
public:
    struct Targets
    {
        float mix = 1.0f;      // 0..1
        float dryLevel = 0.0f; // linear gain of the parallel dry
        float delta = 0.0f;    // 0 or 1
    };
    static Targets targetsFor (const EngineSettings& settings) noexcept;

    void prepare (double sampleRate) noexcept;
    // Ramps retarget; a mix above 0 sends the dry source back to the coloured dry.
    void setTargets (const Targets& t) noexcept;
    void setTargets (const EngineSettings& s) noexcept { setTargets (targetsFor (s)); }
    // Every ramp at its value; the clean blend at 1 when the mix is 0, else 0.
    void jumpTo (const Targets& t) noexcept;
    void jumpTo (const EngineSettings& s) noexcept { jumpTo (targetsFor (s)); }

    // One sample of every channel; arrays are indexed by channel.
    void process (const float* cleanDry, const float* colouredDry, const float* wet, const float* delta, float* out,
                  int32_t channels) noexcept;

    // False when the output is the clean dry or the wet signal alone, so the coloured dry path
    // may rest.
    bool needsColouredDry() const noexcept;
    // The delta signal is heard or fading.
    bool deltaActive() const noexcept { return deltaRamp.remaining > 0 || deltaRamp.target > 0.0f; }

private:
    LinearRamp mixRamp, dryRamp, deltaRamp, cleanBlendRamp;
};
