/*
 * Mixes four per-frame signals into the output: a clean dry signal, a coloured dry signal, the wet
 * signal and a delta signal, each move smoothed by ramps. prepare sets the ramp lengths from the
 * sample rate. targetsFor turns settings into targets, which setTargets ramps toward or jumpTo
 * applies at once. process is then called once per frame of channels samples. needsColouredDry
 * tells the caller whether process will read the coloured dry signal under the current targets.
 */
#include "engine/OutputMixer.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float pi = 3.14159265358979323846f;
// At 48 kHz these give 960-sample ramps for mix, dry and delta, and a 480-sample clean blend.
constexpr double rampSeconds = 0.02;
constexpr double cleanBlendSeconds = 0.01;
constexpr float dryOffDb = -48.0f; // at or below: no parallel dry
constexpr float dryMaxDb = 6.0f;

int32_t rampLength (double seconds, double sampleRate) noexcept
{
    return (int32_t) std::max (std::floor (seconds * sampleRate), 0.0);
}

bool moving (const LinearRamp& r) noexcept { return r.remaining > 0; }
} // namespace

OutputMixer::Targets OutputMixer::targetsFor (const EngineSettings& s) noexcept
{
    Targets t;
    // A non-finite mix counts as fully wet, as other 0..1 amounts do; NaN must not reach the ramps.
    t.mix = std::isnan (s.mix) ? 1.0f : std::clamp (s.mix, 0.0f, 1.0f);
    // Converts dB to linear, so -6 dB gives about 0.50. The value is capped at +6 dB (about 2.0),
    // and -48 dB or less switches the parallel dry off.
    t.dryLevel = (std::isnan (s.dry) || s.dry <= dryOffDb) ? 0.0f : std::pow (10.0f, std::min (s.dry, dryMaxDb) / 20.0f);
    t.delta = s.delta ? 1.0f : 0.0f;
    return t;
}

void OutputMixer::prepare (double sampleRate) noexcept
{
    mixRamp.length = dryRamp.length = deltaRamp.length = rampLength (rampSeconds, sampleRate);
    cleanBlendRamp.length = rampLength (cleanBlendSeconds, sampleRate);
}

void OutputMixer::setTargets (const Targets& t) noexcept
{
    mixRamp.setTarget (t.mix);
    dryRamp.setTarget (t.dryLevel);
    deltaRamp.setTarget (t.delta);
    // Only the return to coloured dry starts here; the move to clean dry starts in process once
    // the mix has settled at fully dry.
    if (t.mix > 0.0f)
        cleanBlendRamp.setTarget (0.0f);
}

void OutputMixer::jumpTo (const Targets& t) noexcept
{
    mixRamp.jump (t.mix);
    dryRamp.jump (t.dryLevel);
    deltaRamp.jump (t.delta);
    cleanBlendRamp.jump (t.mix <= 0.0f ? 1.0f : 0.0f);
}

void OutputMixer::process (const float* cleanDry, const float* colouredDry, const float* wet, const float* delta,
                           float* out, int32_t channels) noexcept
{
    // Idle states are read before the ramps advance, so they describe this frame's starting state.
    const bool mixIdle = ! moving (mixRamp);
    const bool deltaIdle = ! moving (deltaRamp);
    const bool blendIdle = ! moving (cleanBlendRamp);
    const float b = mixRamp.next();
    const float d = dryRamp.next();
    const float g = deltaRamp.next();

    if (mixIdle && b <= 0.0f)
        cleanBlendRamp.setTarget (1.0f);
    const float l = cleanBlendRamp.next();
    // Raised-cosine shaping of the blend: l = 0.25 gives o ≈ 0.146, and l = 0.5 gives 0.5.
    const float o = l <= 0.0f ? 0.0f : (l >= 1.0f ? 1.0f : 0.5f - 0.5f * std::cos (pi * l));

    if (mixIdle && b <= 0.0f && blendIdle && o >= 1.0f)
    {
        std::copy (cleanDry, cleanDry + channels, out);
    }
    else
    {
        const bool fullWet = mixIdle && b >= 1.0f;
        for (int32_t c = 0; c < channels; ++c)
        {
            const float dry = o <= 0.0f ? colouredDry[c]
                                        : (o >= 1.0f ? cleanDry[c] : colouredDry[c] + (cleanDry[c] - colouredDry[c]) * o);
            const float mixed = fullWet ? wet[c] : dry + (wet[c] - dry) * b;
            // The parallel dry is scaled by the mix, so it adds nothing while fully dry.
            out[c] = d > 0.0f ? mixed + d * b * dry : mixed;
        }
    }

    // Delta is crossfaded over whatever the mix produced, replacing it completely once the ramp
    // has settled at 1.
    if (g > 0.0f)
    {
        if (deltaIdle && g >= 1.0f)
            std::copy (delta, delta + channels, out);
        else
            for (int32_t c = 0; c < channels; ++c)
                out[c] = out[c] + (delta[c] - out[c]) * g;
    }
}

bool OutputMixer::needsColouredDry() const noexcept
{
    // Returns false only when delta is settled off and the output is either settled clean dry or
    // settled wet with no parallel dry.
    if (moving (mixRamp))
        return true;
    const bool deltaOff = ! moving (deltaRamp) && deltaRamp.target <= 0.0f;
    const bool cleanDryOnly = mixRamp.target <= 0.0f && ! moving (cleanBlendRamp) && cleanBlendRamp.target >= 1.0f;
    const bool wetOnly = mixRamp.target >= 1.0f && ! moving (dryRamp) && dryRamp.target <= 0.0f && ! moving (cleanBlendRamp)
                      && cleanBlendRamp.target <= 0.0f;
    return ! (deltaOff && (cleanDryOnly || wetOnly));
}
