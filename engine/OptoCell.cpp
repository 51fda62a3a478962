/*
 * Turns detector signals into per-sample gain for up to two channels. setParameters stores
 * settings, retargets 20 ms ramps and queues mode and character choices on crossfades; process
 * advances them each sample, re-derives the model coefficients at most once per control period
 * while something changed, steps each detector, optionally links the pair and lets each channel
 * compute its gain. Blocks where nothing moves take a shorter path running the same detector and
 * gain steps. prepare must run first: until then process returns at once.
 */
#include "engine/OptoCell.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double pi = 3.141592653589793;
// A threshold at or above 20 dB switches the cell off, so EngineSettings' default of 20 leaves it
// off.
constexpr float offThreshold = 20.0f;

// A ramp's value as the derivation reads it: its target once it has arrived.
float settled (const LinearRamp& ramp) noexcept { return ramp.remaining > 0 ? ramp.current : ramp.target; }

float orIfNan (float v, float fallback) noexcept { return std::isnan (v) ? fallback : v; }
} // namespace

// Raised-cosine fade from 0 to 1 over length calls; once finished, a different pending choice
// starts the next fade from the old target, so a choice set mid-fade waits its turn. With length
// 480, call 240 returns 0.5.
float ChoiceCrossfade::next() noexcept
{
    if (position >= length)
    {
        if (pending == to)
            return 1.0f;
        from = to;
        to = pending;
        position = 0;
    }
    ++position;
    if (position >= length)
        return 1.0f;
    return static_cast<float> (0.5 - 0.5 * std::cos (pi * position / length));
}

// Ends any fade at once, with nothing left queued.
void ChoiceCrossfade::settle (int32_t choice) noexcept
{
    from = to = pending = choice;
    position = length;
}

OptoCell::Settings OptoCell::Settings::from (const EngineSettings& s) noexcept
{
    Settings c;
    c.threshold = s.threshold;
    c.ratio = s.ratio;
    c.headroom = s.headroom;
    c.cell = s.cell;
    c.arMode = s.arMode;
    c.attack = s.attack;
    c.release = s.release;
    c.character = std::clamp (s.character, 0, 3);
    return c;
}

OptoCell::OptoCell() noexcept
{
    for (auto& ch : channels)
    {
        ch.envelope.setUp (model);
        ch.toleranceScale = orIfNan (model[opto::toleranceThresholdDb], 0.0f);
    }
}

void OptoCell::prepare (double rate) noexcept
{
    sampleRate = std::isfinite (rate) && rate > 0.0 ? rate : 48000.0;

    // 20 ms is 960 samples at 48 kHz. Each ramp is jumped to its target so no fade survives a rate
    // change.
    const auto rampLength = std::max (static_cast<int32_t> (std::floor (0.02 * sampleRate)), 0);
    for (auto* ramp : { &thresholdRamp, &activeRamp, &ratioRamp, &headroomRamp, &cellRamp, &attackRamp, &releaseRamp })
    {
        ramp->length = rampLength;
        ramp->jump (ramp->target);
    }
    // Mode fades last 10 ms and character fades 30 ms, 480 and 1440 samples at 48 kHz, never under
    // one sample.
    arModeSwitch.length = std::max (static_cast<int32_t> (std::lround (0.01 * sampleRate)), 1);
    characterSwitch.length = std::max (static_cast<int32_t> (std::lround (0.03 * sampleRate)), 1);
    arModeSwitch.settle (arModeSwitch.pending);
    characterSwitch.settle (characterSwitch.pending);

    for (auto& d : detectors)
        d.prepare (sampleRate, model);
    for (auto& ch : channels)
    {
        ch.envelope.setUp (model);
        ch.toleranceScale = orIfNan (model[opto::toleranceThresholdDb], 0.0f);
    }
    clearGainStates();
    // prepared is set before reset, which derives the coefficients for the new rate.
    prepared = true;
    reset();
}

void OptoCell::retarget (bool jump) noexcept
{
    const Settings& s = settings;
    const auto go = [jump] (LinearRamp& ramp, float value) {
        if (jump)
            ramp.jump (value);
        else
            ramp.setTarget (value);
    };

    // The cell fades on or off through activeRamp; the threshold follows the setting only while
    // on, so switching off leaves the last threshold in place.
    go (activeRamp, s.threshold < offThreshold ? 1.0f : 0.0f);
    if (s.threshold < offThreshold)
    {
        // While held the threshold is stale: the cell comes back at the new one, not ramping.
        const float threshold = std::max (s.threshold, -40.0f);
        if (jump || held)
            thresholdRamp.jump (threshold);
        else
            thresholdRamp.setTarget (threshold);
    }
    // Ratio, attack and release ramp in the log domain, so the midpoint is geometric: a ratio move
    // from 2 to 8 passes 4 halfway. NaN falls back to the defaults.
    go (ratioRamp, std::log (std::isnan (s.ratio) ? 3.0f : std::clamp (s.ratio, 2.0f, 10.0f)));
    go (headroomRamp, std::isnan (s.headroom) ? 18.0f : std::clamp (s.headroom, 12.0f, 24.0f));
    go (cellRamp, std::isnan (s.cell) ? 0.5f : std::clamp (s.cell, 0.0f, 1.0f));
    go (attackRamp, std::log (std::isnan (s.attack) ? 10.0f : std::clamp (s.attack, 0.5f, 300.0f)));
    go (releaseRamp, std::log (std::isnan (s.release) ? 0.4f : std::clamp (s.release, 0.05f, 10.0f)));
}

// Lands every ramp and switch on its target, forgets the external character pair, clears detector
// and gain state, and derives coefficients at once so nothing waits for a control tick.
void OptoCell::reset() noexcept
{
    retarget (true);
    const int32_t arMode = std::clamp (settings.arMode, 0, 2);
    const int32_t character = std::clamp (settings.character, 0, 3);
    arModeSwitch.settle (arMode);
    characterSwitch.settle (character);
    charFrom = charTo = character;
    charMix = 1.0f;
    externalPair = false;

    for (auto& d : detectors)
        d.clear();
    clearGainStates();
    controlCounter = 0;

    params.arModeMix = 1.0f;
    params.arModeFrom = params.arModeTo = arMode;
    // Starts held when the cell is switched off.
    held = activeRamp.target <= 0.0f;
    params.active = activeRamp.remaining > 0 ? activeRamp.current : activeRamp.target;
    computeCoefficients();
    dirty = false;
}

// Choices only queue here; the crossfades pick them up inside process, and dirty asks for a
// derivation at the next control tick.
void OptoCell::setParameters (const Settings& s) noexcept
{
    settings = s;
    retarget (false);
    arModeSwitch.pending = std::clamp (s.arMode, 0, 2);
    characterSwitch.pending = std::clamp (s.character, 0, 3);
    dirty = true;
}

// Hands the character blend to the caller: the own switch is settled on to so it stops fading, and
// only a changed pair forces a new derivation.
void OptoCell::setCharacterPair (int32_t from, int32_t to) noexcept
{
    from = std::clamp (from, 0, 3);
    to = std::clamp (to, 0, 3);
    if (from != charFrom || to != charTo)
        dirty = true;
    charFrom = from;
    charTo = to;
    externalPair = true;
    characterSwitch.settle (to);
}

void OptoCell::applyTolerance (const UnitTolerance& tolerance) noexcept
{
    applyTolerance (tolerance.deviation[0], tolerance.deviation[1]);
}

void OptoCell::applyTolerance (const float* channel0, const float* channel1) noexcept
{
    channels[0].applyTolerance (channel0);
    channels[1].applyTolerance (channel1);
}

// The active ramp is left out: computeCoefficients never reads it.
bool OptoCell::anySettingRamps() const noexcept
{
    return thresholdRamp.remaining > 0 || ratioRamp.remaining > 0 || headroomRamp.remaining > 0
           || cellRamp.remaining > 0 || attackRamp.remaining > 0 || releaseRamp.remaining > 0;
}

// settled reads a ramp's current value while it moves, so derivations during a ramp follow it;
// both detectors receive the same handover.
void OptoCell::computeCoefficients() noexcept
{
    CoefficientInputs in;
    in.sampleRate = sampleRate;
    in.logRatio = settled (ratioRamp);
    in.threshold = settled (thresholdRamp);
    in.headroom = settled (headroomRamp);
    in.cell = settled (cellRamp);
    in.logAttack = settled (attackRamp);
    in.logRelease = settled (releaseRamp);
    in.character = characterBlend();
    in.arModeTo = params.arModeTo;

    DetectorHandover handover;
    deriveCoefficients (model, in, params, handover);
    for (auto& d : detectors)
        d.handOver (handover);
}

// Used between control ticks while the ratio ramps or the character pair differs.
float OptoCell::staticGain() const noexcept
{
    return cellStaticGain (model, settled (ratioRamp), characterBlend());
}

void OptoCell::clearGainStates() noexcept
{
    for (auto& ch : channels)
        ch.clearGainState();
}

void OptoCell::process (const float* const* detector, const float* link, float* const* gains, float* staticGainOut,
                        int32_t numChannels, int32_t numSamples, const float* characterMix) noexcept
{
    // Channels past the second are ignored.
    if (! prepared || numSamples < 1 || numChannels < 1 || detector == nullptr || gains == nullptr)
        return;
    const int32_t n = std::min (numChannels, static_cast<int32_t> (2));

    // Nothing starts a ramp or a mode switch inside a block: idle ones can be skipped throughout.
    const bool rampsIdle = activeRamp.remaining < 1 && ! anySettingRamps();
    const bool arModeIdle = arModeSwitch.position >= arModeSwitch.length && arModeSwitch.pending == arModeSwitch.to;

    // The steady block: nothing ramps, switches or waits for new coefficients, the cell is not
    // held and the engine supplies the character mix. The loop below would only repeat its
    // bookkeeping sample by sample.
    if (rampsIdle && arModeIdle && arModeSwitch.to == params.arModeTo && ! dirty && charFrom == charTo
        && characterMix != nullptr && activeRamp.target > 0.0f)
    {
        params.active = activeRamp.target;
        params.arModeMix = 1.0f;
        params.arModeFrom = arModeSwitch.to;
        held = false;
        // Only the block's last mix value is kept, as the per-sample loop would leave it.
        const float m = characterMix[numSamples - 1];
        charMix = std::isnan (m) ? 1.0f : std::clamp (m, 0.0f, 1.0f);
        // The counter moves as if the loop had run, so control ticks stay on the same grid.
        controlCounter = (controlCounter + numSamples) % controlPeriod;

        const bool levelLive = params.arModeTo != 2;
        if (n == 2)
        {
            // The detectors first, a chunk at a time, then both channels' gain steps side by side.
            constexpr int32_t chunk = 64;
            // Stack buffers of 64 samples per channel keep this path allocation-free for any block
            // length.
            float levelDb[2][chunk], peak[2][chunk];
            const float* const levels[2] = { levelDb[0], levelDb[1] };
            const float* const peaks[2] = { peak[0], peak[1] };
            for (int32_t start = 0; start < numSamples; start += chunk)
            {
                const int32_t length = std::min (chunk, numSamples - start);
                for (int32_t i = 0; i < length; ++i)
                {
                    OptoDetector::Reading a = detectors[0].step (detector[0][start + i], levelLive);
                    OptoDetector::Reading b = detectors[1].step (detector[1][start + i], levelLive);
                    if (link != nullptr)
                        OptoDetector::link (a, b, link[start + i]);
                    levelDb[0][i] = a.levelDb;
                    levelDb[1][i] = b.levelDb;
                    peak[0][i] = a.peak;
                    peak[1][i] = b.peak;
                }
                float* const out[2] = { gains[0] + start, gains[1] + start };
                OptoChannel::gainStepPair (channels[0], channels[1], levels, peaks, out, length, params);
            }
        }
        else
        {
            for (int32_t i = 0; i < numSamples; ++i)
            {
                const OptoDetector::Reading r = detectors[0].step (detector[0][i], levelLive);
                gains[0][i] = channels[0].gainStep (r.levelDb, r.peak, params);
            }
        }
        if (staticGainOut != nullptr)
            std::fill (staticGainOut, staticGainOut + numSamples, params.staticGain);
        return;
    }

    for (int32_t i = 0; i < numSamples; ++i)
    {
        if (rampsIdle)
            params.active = activeRamp.target;
        else
        {
            params.active = activeRamp.next();
            // rampsIdle is fixed at block start; when anything ramps, every ramp steps each
            // sample.
            for (auto* ramp : { &thresholdRamp, &ratioRamp, &headroomRamp, &cellRamp, &attackRamp, &releaseRamp })
                ramp->next();
        }

        if (arModeIdle)
        {
            params.arModeMix = 1.0f;
            params.arModeFrom = arModeSwitch.to;
        }
        else
        {
            params.arModeMix = arModeSwitch.next();
            params.arModeFrom = arModeSwitch.inForce();
        }
        // A mode queued behind a running crossfade arrives after the update its change asked
        // for; its timing still has to be derived.
        if (arModeSwitch.to != params.arModeTo)
            dirty = true;
        params.arModeTo = arModeSwitch.to;

        // An engine-supplied mix replaces the own switch; the pair then comes from
        // setCharacterPair.
        if (characterMix != nullptr)
        {
            const float m = characterMix[i];
            charMix = std::isnan (m) ? 1.0f : std::clamp (m, 0.0f, 1.0f);
        }
        else
        {
            charMix = characterSwitch.next();
            charFrom = characterSwitch.inForce();
            charTo = characterSwitch.to;
        }

        // dirty stays set while settings ramp, the own character switch moves or the pair differs,
        // so the derivation repeats every control tick until all settle.
        if (controlCounter == 0 && dirty)
        {
            computeCoefficients();
            const bool ownSwitchMoves = ! externalPair && (characterSwitch.running() || characterSwitch.pending != characterSwitch.to);
            dirty = anySettingRamps() || ownSwitchMoves || charFrom != charTo;
        }
        else if (ratioRamp.remaining > 0 || charFrom != charTo)
        {
            params.staticGain = staticGain();
        }
        controlCounter = (controlCounter + 1) % controlPeriod;

        // Held only once the fade-out has ended and the cell stays off; gain states are cleared on
        // entry, and a held channel outputs unity gain.
        if (params.active <= 0.0f && activeRamp.target <= 0.0f)
        {
            if (! held)
                clearGainStates();
            held = true;
        }
        else
        {
            held = false;
        }

        // The level path stops only in mode 2, once its fade is done or while it fades from mode 2
        // itself.
        const bool levelLive = ! (params.arModeTo == 2 && (params.arModeMix >= 1.0f || params.arModeFrom == 2));
        OptoDetector::Reading readings[2];
        for (int32_t c = 0; c < n; ++c)
            readings[c] = detectors[c].step (detector[c][i], levelLive);
        if (n == 2 && link != nullptr)
            OptoDetector::link (readings[0], readings[1], link[i]);

        for (int32_t c = 0; c < n; ++c)
            gains[c][i] = held ? 1.0f : channels[c].gainStep (readings[c].levelDb, readings[c].peak, params);

        if (staticGainOut != nullptr)
            staticGainOut[i] = params.staticGain;
    }
}
