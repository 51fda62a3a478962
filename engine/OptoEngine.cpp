/*
 * Runs a one- or two-channel opto compressor over host blocks, cutting each call into sub-blocks
 * of at most maxBlock samples. A sub-block also ends where a pending oversampling switch fades out
 * or a character crossfade ends, so those changes land on sub-block edges. Each sub-block makes
 * clean and coloured dry copies and applies the input trim. processCore then builds the detector
 * feed and runs the opto cell to get per-sample gains. Those gains are upsampled and applied
 * inside the oversampled character stage, followed by the post filters, and processOutputStage
 * mixes wet, dry, delta, listen and bypass and fills the meters. prepare must run before process,
 * which returns without work until then; update only retargets ramps and stages whose settings
 * changed.
 */
#include "engine/OptoEngine.h"

#include "engine/FastMath.h"
#include "engine/PairedLanes.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace
{
// Every fixed number of the frame in one place.
struct FrameConstants
{
    // Used when prepare receives a zero or negative rate.
    static constexpr double defaultRate = 48000.0;
    // The upper bound for maxBlock, and so for every scratch buffer and sub-block.
    static constexpr int32_t maxSubBlock = 1024;
    // The largest oversampling factor. It sizes the oversampled scratch and caps the number of
    // upsampler phases.
    static constexpr int32_t maxFactor = 16;
    // Worked number: 0.02 s at 44.1 kHz gives ramps of 882 samples, since rampLength floors.
    static constexpr double rampSeconds = 0.02;
    static constexpr double cleanBlendSeconds = 0.01;
    // At least one sample. At 48 kHz a character crossfade lasts 1440 samples.
    static constexpr double crossfadeSeconds = 0.03;
    // The per-sample fade step is the reciprocal, 1/960 at 48 kHz.
    static constexpr double switchFadeOutSeconds = 0.02;
    static constexpr double switchFadeInSeconds = 0.03;
    // Time constant of the auto-gain smoother, about 1.39e-5 per sample at 48 kHz.
    static constexpr double autoGainSeconds = 1.5;
    // Auto gain never raises the wet signal by more than 18 dB.
    static constexpr float autoGainCapDb = 18.0f;
    // Below this level, a switched-off auto gain is zeroed and stops running.
    static constexpr double autoGainFloorDb = 1e-6;
    // The dry oversampler keeps running this long after the mixer stops asking for coloured dry,
    // which is 48000 samples at 48 kHz.
    static constexpr double dryHoldSeconds = 1.0;

    // Input and output trims are limited to ±24 dB before conversion to gain.
    static constexpr float trimLimitDb = 24.0f;
    // At or below -40 dB of makeup, the wet signal is faded out by gainOnRamp.
    static constexpr float gainMinDb = -40.0f;
    static constexpr float gainMaxDb = 30.0f;
    static constexpr float dryOffDb = -48.0f;
    static constexpr float dryMaxDb = 6.0f;
    // Drive is limited to 0 to 10.
    static constexpr float driveMax = 10.0f;
    // Headroom is limited to 12 to 24 dBu and read relative to 18 dBu, so 24 gives about ×2.0 and
    // 12 gives about ×0.5.
    static constexpr float headroomMinDbu = 12.0f;
    static constexpr float headroomMaxDbu = 24.0f;
    static constexpr float headroomReferenceDbu = 18.0f;

    // Shelf applied to the detector feed for characters whose tuning turns it on.
    static constexpr double detectorShelfHz = 2200.0;
    static constexpr double detectorShelfDb = -3.0;
    static constexpr double detectorShelfQ = 0.8;

    // Attack range in ms, with a default for non-finite values.
    static constexpr float attackMinMs = 0.5f, attackMaxMs = 300.0f, attackDefaultMs = 10.0f;
    // Release range in seconds, with a default for non-finite values.
    static constexpr float releaseMinS = 0.05f, releaseMaxS = 10.0f, releaseDefaultS = 0.4f;

    // Multiplying dB by this gives log2 of the amplitude, so 6 dB becomes about 0.997, roughly a
    // doubling.
    static constexpr float dbToLog2 = 0.1660964f;  // log2 (10) / 20
    static constexpr float log2ToDb = 6.0206f;     // 20 / log2 (10)
};

using K = FrameConstants;

// The float fields of a settings record, for the non-finite guard.
constexpr float EngineSettings::*floatFields[] = {
    &EngineSettings::inTrim,    &EngineSettings::outTrim,    &EngineSettings::gain,       &EngineSettings::mix,
    &EngineSettings::dry,       &EngineSettings::scHpf,      &EngineSettings::scTilt,     &EngineSettings::linkAmt,
    &EngineSettings::attack,    &EngineSettings::release,    &EngineSettings::threshold,  &EngineSettings::ratio,
    &EngineSettings::cell,      &EngineSettings::drive,      &EngineSettings::headroom,   &EngineSettings::toneLowDb,
    &EngineSettings::toneHighDb, &EngineSettings::toneLowHz, &EngineSettings::toneHighHz,
};

// For example, -6 dB gives about 0.501.
float dbToGain (float db) { return std::pow (10.0f, db / 20.0f); }

// Maps 0..1 onto an S-curve with zero slope at both ends. Inputs are clamped, so 0.5 gives 0.5 and
// 1.2 gives 1.
float raisedCosine (float x)
{
    if (x <= 0.0f)
        return 0.0f;
    if (x >= 1.0f)
        return 1.0f;
    return 0.5f - 0.5f * std::cos (juce::MathConstants<float>::pi * x);
}

// Floors to whole samples and never goes below 0.
int32_t rampLength (double sampleRate, double seconds)
{
    return std::max ((int32_t) std::floor (seconds * sampleRate), 0);
}

// Stores the length used by later targets, then jumps the ramp to value.
template <typename Ramp>
void setLength (Ramp& ramp, int32_t length, float value)
{
    ramp.length = length;
    ramp.jump (value);
}

// Runs a ramp over a sub-block and returns the value it reaches; only the end point is used.
template <typename Ramp>
float advance (Ramp& ramp, int32_t len)
{
    // Stops stepping once the ramp has arrived, so a finished ramp costs nothing.
    for (int32_t i = 0; i < len && ramp.remaining > 0; ++i)
        ramp.next();
    // A ramp that is still moving returns where it stopped, and a finished one returns its target.
    return ramp.remaining > 0 ? ramp.current : ramp.target;
}

// Fills out with the ramp's per-sample values; true when every value is exactly 1.
bool fillGains (GainRamp& ramp, float* out, int32_t len)
{
    // A settled ramp fills the buffer with its target. It reports unity only when that target is
    // exactly 1, which lets the caller skip the multiply.
    if (ramp.remaining < 1)
    {
        std::fill (out, out + len, ramp.target);
        return ramp.target == 1.0f;
    }
    // A moving ramp reports false even if every value it gives happens to be 1.
    for (int32_t i = 0; i < len; ++i)
        out[i] = ramp.next();
    return false;
}

// Four running sums keep the additions independent of each other; in lanes, sums 0 and 1 share
// one register and 2 and 3 another, each taking the same additions in the same order.
double sumOfSquares (const float* x, int32_t len)
{
    // In the scalar path, sums 0 to 3 take samples i+0 to i+3 of each group of four.
    double sum[4] = {};
    int32_t i = 0;
#if MIRRA_PAIRED_LANES
    // low takes lanes 0 and 1 of each group of four converted to double; movehl brings lanes 2 and
    // 3 down for high.
    __m128d low = _mm_setzero_pd(), high = _mm_setzero_pd();
    for (; i + 4 <= len; i += 4)
    {
        const __m128 v = _mm_loadu_ps (x + i);
        const __m128d a = _mm_cvtps_pd (v), b = _mm_cvtps_pd (_mm_movehl_ps (v, v));
        low = _mm_add_pd (low, _mm_mul_pd (a, a));
        high = _mm_add_pd (high, _mm_mul_pd (b, b));
    }
    // Stored this way, the lane sums hold exactly what sum[0..3] hold in the scalar path.
    _mm_storeu_pd (sum, low);
    _mm_storeu_pd (sum + 2, high);
#else
    for (; i + 4 <= len; i += 4)
        for (int32_t k = 0; k < 4; ++k)
            sum[k] += (double) x[i + k] * (double) x[i + k];
#endif
    // The last len mod 4 samples go to sum[0] in both paths.
    for (; i < len; ++i)
        sum[0] += (double) x[i] * (double) x[i];
    // This fixed pairing of the four sums gives both builds the same result.
    return (sum[0] + sum[1]) + (sum[2] + sum[3]);
}

// std::min (start, x[0], ..., x[len - 1]) taken in order; in lanes each lane keeps the same
// "smaller or keep" rule, so a NaN is never taken either. Only a signed zero could come out with
// the other sign, and the meter reads both alike.
float lowestOf (const float* x, int32_t len, float start)
{
    int32_t i = 0;
#if MIRRA_PAIRED_LANES
    // Lanes are used only when there is at least one full group of four.
    if (len >= 4)
    {
        // Each lane starts from start. Passing the samples as the first operand makes a NaN sample
        // leave the lane's minimum unchanged.
        __m128 m = _mm_set1_ps (start);
        for (; i + 4 <= len; i += 4)
            m = _mm_min_ps (_mm_loadu_ps (x + i), m);
        alignas (16) float each[4];
        _mm_store_ps (each, m);
        // Reduces the four lane minima to one before the scalar tail.
        start = std::min ({ each[0], each[1], each[2], each[3] });
    }
#endif
    for (; i < len; ++i)
        start = std::min (start, x[i]);
    return start;
}

// A NaN or infinite sample would stay in every recursive state downstream; it is heard as
// silence instead. Returns the block's sum of squares after the repair.
double repairAndMeasure (float* x, int32_t len)
{
    // Any non-finite sample makes the sum non-finite, so a finite sum shows the block needs no
    // scan.
    double sum = sumOfSquares (x, len);
    if (std::isfinite (sum))
        return sum;
    // Only the non-finite samples are zeroed, and the sum is then taken again.
    for (int32_t i = 0; i < len; ++i)
        if (! std::isfinite (x[i]))
            x[i] = 0.0f;
    return sumOfSquares (x, len);
}

// When step is false the time is returned unchanged, and the caller clamps it.
float snapTime (float v, float lo, float hi, bool step)
{
    if (! step)
        return v;
    double t;
    // A NaN, or a value at or below lo, snaps to lo.
    if (! (v > lo))
        t = 0.0;
    else if (v >= hi)
        t = 1.0;
    else
        t = std::log ((double) v / lo) / std::log ((double) hi / lo);
    // Rounds to tenths of that log range. Worked example: 10 ms in 0.5–300 gives t ≈ 0.468, which
    // rounds to 0.5, giving 0.5 × 600^0.5 ≈ 12.25 ms.
    const double s = std::round (10.0 * t) / 10.0;
    if (s <= 0.0)
        return lo;
    if (s >= 1.0)
        return hi;
    return (float) (lo * std::pow ((double) hi / lo, s));
}

// Characters are indices 0 to 3.
int32_t clampCharacter (int32_t c) { return std::clamp (c, 0, 3); }

// The shelf is in use when the character's tuning row has a nonzero shelf entry.
bool detectorShelfOn (int32_t character)
{
    return characterTuningFor (character)[CharacterTuning::detectorShelf] != 0.0f;
}

// A non-finite headroom reads as 18 dBu, which is unity gain.
float headroomGain (float headroom)
{
    const float h = std::isfinite (headroom) ? std::clamp (headroom, K::headroomMinDbu, K::headroomMaxDbu)
                                             : K::headroomReferenceDbu;
    return dbToGain (h - K::headroomReferenceDbu);
}

// A NaN, infinite or negative drive gives 0, and larger values are capped at 10.
float driveTarget (float drive)
{
    return (! std::isfinite (drive) || drive < 0.0f) ? 0.0f : std::min (drive, K::driveMax);
}

void retargetToneIfChanged (ToneEq& tone, const EngineSettings& s)
{
    const float values[ToneEq::numValues] = { s.toneLowDb, s.toneHighDb, s.toneLowHz, s.toneHighHz };
    // Compares the exact values against the tone's target, so an unchanged record does not restart
    // the tone's glide.
    if (! std::equal (values, values + ToneEq::numValues, tone.target))
        tone.retarget (s.toneLowDb, s.toneHighDb, s.toneLowHz, s.toneHighHz);
}

// The record's cell fields, with the detector timing snapped and limited by the frame.
OptoCell::Settings cellSettings (const EngineSettings& s, const DetectorTiming& timing)
{
    // Takes every cell field from the record, then replaces the timing with the snapped and
    // limited values.
    auto c = OptoCell::Settings::from (s);
    c.arMode = timing.arMode;
    c.attack = timing.attack;
    c.release = timing.release;
    return c;
}
} // namespace

// Builds the timing the cell uses from the record's raw values.
DetectorTiming makeDetectorTiming (const EngineSettings& s)
{
    DetectorTiming t;
    // The mode is clamped to 0 to 2.
    t.arMode = std::clamp (s.arMode, 0, 2);
    const float attack = snapTime (s.attack, K::attackMinMs, K::attackMaxMs, s.arStep);
    // Snapping runs before the clamp. A NaN that stepping leaves in place gets the default.
    t.attack = std::isfinite (attack) ? std::clamp (attack, K::attackMinMs, K::attackMaxMs) : K::attackDefaultMs;
    const float release = snapTime (s.release, K::releaseMinS, K::releaseMaxS, s.arStep);
    t.release = std::isfinite (release) ? std::clamp (release, K::releaseMinS, K::releaseMaxS) : K::releaseDefaultS;
    return t;
}

// Each float field that is NaN or infinite takes lastGood's value. Every other field is copied
// from incoming as it is.
EngineSettings withFiniteFields (const EngineSettings& incoming, const EngineSettings& lastGood)
{
    EngineSettings s = incoming;
    for (auto field : floatFields)
        if (! std::isfinite (s.*field))
            s.*field = lastGood.*field;
    return s;
}

//==============================================================================
OptoEngine::OptoEngine() : noiseFloor (makeNoiseSeed()) {}

OptoEngine::~OptoEngine() = default;

// Reports the latency of the requested factor, even while the switch to it is still pending.
int32_t OptoEngine::getLatencySamples() const { return wetOversampling.latency (targetFactor); }

// Carves one allocation into every working buffer. The counts must match the take calls: 10
// n-sized and 2 oversampled buffers per channel, plus 9 n-sized and 1 oversampled shared. Worked
// number: maxBlock 512 gives 55808 floats.
void OptoEngine::sizeScratch()
{
    const auto n = (size_t) maxBlock;
    const auto nOver = n * (size_t) K::maxFactor;
    const size_t perChannelSize = 10 * n + 2 * nOver;
    const size_t sharedSize = 9 * n + nOver;
    // Reallocating moves every buffer, which is why each pointer is taken again below.
    scratch.assign (2 * perChannelSize + sharedSize, 0.0f);

    float* p = scratch.data();
    auto take = [&p] (size_t count) {
        float* q = p;
        p += count;
        return q;
    };
    for (auto& c : perChannel)
    {
        c.cleanDry = take (n);
        c.colouredDry = take (n);
        c.feed = take (n);
        c.gain = take (n);
        c.combined = take (n);
        c.delayedGain = take (n);
        c.sidechainCopy = take (n);
        c.detector = take (n);
        c.listen = take (n);
        c.crossfadeCopy = take (n);
        c.oversampledGain = take (nOver);
        c.oversampledCopy = take (nOver);
    }
    trimValues = take (n);
    makeupValues = take (n);
    trimReciprocal = take (n);
    midSideAmount = take (n);
    sideTerm = take (n);
    deltaSide = take (n);
    linkAmount = take (n);
    cellStaticGain = take (n);
    characterCurve = take (n);
    oversampledSide = take (nOver);
    // These three start at unity.
    std::fill (trimValues, trimValues + n, 1.0f);
    std::fill (makeupValues, makeupValues + n, 1.0f);
    std::fill (characterCurve, characterCurve + n, 1.0f);

    // The rings hold the most recent coloured dry samples used to prime the dry oversampler.
    for (auto& ring : dryRing)
        ring.assign ((size_t) ringSize, 0.0f);
}

void OptoEngine::prepare (double rate, int32_t block, int32_t channels, const EngineSettings& incoming)
{
    // The record is cleaned against the previous settings before anything below reads it.
    sampleRate = rate > 0.0 ? rate : K::defaultRate;
    numChannels = std::clamp (channels, 1, 2);
    maxBlock = std::clamp (block, 1, K::maxSubBlock);
    settings = withFiniteFields (incoming, settings);
    const auto& s = settings;

    retargetToneIfChanged (toneEq, s);
    toneEq.prepare (sampleRate);

    // Delay lines are sized for the largest latency over all factors, so switching factor never
    // resizes them.
    wetOversampling.prepare (numChannels, maxBlock);
    dryOversampling.prepare (numChannels, maxBlock);
    int32_t maxLatency = 0;
    for (int32_t k = 0; k < numFactorIndices; ++k)
        maxLatency = std::max (maxLatency, wetOversampling.latency (k));

    // Each factor's states run at its own rate. For example, index 2 at 48 kHz runs at 192 kHz.
    for (int32_t k = 0; k < numFactorIndices; ++k)
        for (auto& state : characterStates[k])
            state.prepare ((double) (1 << k) * sampleRate);

    for (auto& slot : detectorTransformers)
        for (auto& model : slot)
            model.prepare (TransformerModel::input, sampleRate);

    for (int32_t c = 0; c < 2; ++c)
    {
        // Each shelf is reset to a default section before it is designed.
        detectorShelf[c] = BiquadSection {};
        designShelfOrIdentity (detectorShelf[c], K::detectorShelfHz, K::detectorShelfDb, K::detectorShelfQ, sampleRate);
        for (auto* coupling : { &couplingIn[c], &couplingOut[c], &couplingDry[c] })
            coupling->prepare (sampleRate);
        // Entries 0 and 1 of a slot filter the wet output, and entries 2 and 3 filter the coloured
        // dry.
        for (auto& slot : colourFilters)
        {
            slot[c].prepare (TransformerModel::output, sampleRate);
            slot[2 + c].prepare (TransformerModel::output, sampleRate);
        }
        gainUpsamplers[c].prepare (maxBlock);
        for (auto* line : { &listenDelay[c], &cleanDryDelay[c], &gainDelay[c] })
            line->size (maxLatency + 1, 0);
    }
    sideDelay.size (maxLatency + 1, 0);
    sizeScratch();
    sideUpsampler.prepare (maxBlock);

    // Kept at one sample or more, because crossfadePosition is divided by it.
    crossfadeLength = std::max ((int32_t) std::lround (K::crossfadeSeconds * sampleRate), 1);
    // A crossfadePosition equal to the length means no crossfade is in progress.
    characterCurrent = characterNext = characterPending;
    crossfadePosition = crossfadeLength;

    // Trim, makeup and bypass ramps only get their lengths here. reset, called at the end, jumps
    // them to the record's values.
    const int32_t ramp = rampLength (sampleRate, K::rampSeconds);
    setLength (driveRamp, ramp, driveTarget (s.drive));
    setLength (headroomRamp, ramp, headroomGain (s.headroom));
    setLength (extScBlend, ramp, 0.0f);
    setLength (listenRamp, ramp, s.scListen ? 1.0f : 0.0f);
    setLength (inTrimRamp, ramp, 1.0f);
    setLength (outTrimRamp, ramp, 1.0f);
    setLength (makeupRamp, ramp, 1.0f);
    setLength (gainOnRamp, ramp, 1.0f);
    setLength (bypassRamp, ramp, 0.0f);
    outputMixer.prepare (sampleRate);
    outputMixer.jumpTo (s);
    sidechainFilter.prepare (sampleRate, SidechainFilter::Parameters::from (s));
    stereoMatrix.prepare (sampleRate);
    stereoMatrix.jumpTo (s);
    optoCell.prepare (sampleRate);
    // A one-pole coefficient for the auto-gain smoother.
    autoGainCoef = 1.0 - std::exp (-1.0 / (K::autoGainSeconds * sampleRate));
    autoGainState = 0.0;
    noiseFloor.prepare (sampleRate);
    // Each fade runs from 1 to 0 or from 0 to 1 in these steps, so the fade-out takes 0.02 s.
    switchFadeOutStep = (float) (1.0 / (K::switchFadeOutSeconds * sampleRate));
    switchFadeInStep = (float) (1.0 / (K::switchFadeInSeconds * sampleRate));
    dryHoldLength = (int32_t) std::lround (K::dryHoldSeconds * sampleRate);

    detectorTiming = makeDetectorTiming (s);
    optoCell.setParameters (cellSettings (s, detectorTiming));

    // The unit tolerance is applied after all the components above are prepared.
    applyUnitTolerance (s);

    // Set before reset, which does nothing while prepared is false.
    prepared = true;
    reset();
}

void OptoEngine::update (const EngineSettings& incoming)
{
    // old refers to settings, which is overwritten only at the end, so every comparison below sees
    // the previous record.
    const EngineSettings s = withFiniteFields (incoming, settings);
    const EngineSettings& old = settings;

    // Each stage is retargeted only when its own fields change, and ramps glide to the new values.
    if (s.inTrim != old.inTrim)
        inTrimRamp.setTarget (dbToGain (std::clamp (s.inTrim, -K::trimLimitDb, K::trimLimitDb)));
    if (s.outTrim != old.outTrim)
        outTrimRamp.setTarget (dbToGain (std::clamp (s.outTrim, -K::trimLimitDb, K::trimLimitDb)));
    if (s.gain != old.gain)
    {
        makeupRamp.setTarget (dbToGain (std::clamp (s.gain, K::gainMinDb, K::gainMaxDb)));
        // A makeup at or below -40 dB fades the wet signal to silence rather than leaving it at
        // -40.
        gainOnRamp.setTarget (s.gain <= K::gainMinDb ? 0.0f : 1.0f);
    }
    if (s.mix != old.mix || s.dry != old.dry || s.delta != old.delta)
        outputMixer.setTargets (s);
    autoGainOn = s.autoGain;
    if (s.noise != old.noise)
        noiseFloor.setLevel (s.noise);
    bypassRamp.setTarget (s.bypass ? 1.0f : 0.0f);
    if (s.scHpf != old.scHpf || s.scTilt != old.scTilt || s.scBand != old.scBand)
        sidechainFilter.setParameters (SidechainFilter::Parameters::from (s));
    if (s.stereoMode != old.stereoMode || s.linkAmt != old.linkAmt)
        stereoMatrix.setTarget (s);
    listenRamp.setTarget (s.scListen ? 1.0f : 0.0f);
    // Any of these fields changes the cell's parameters, so the timing and the parameters are
    // rebuilt together.
    if (s.arMode != old.arMode || s.attack != old.attack || s.release != old.release || s.arStep != old.arStep
        || s.threshold != old.threshold || s.ratio != old.ratio || s.headroom != old.headroom || s.cell != old.cell
        || s.character != old.character)
    {
        detectorTiming = makeDetectorTiming (s);
        optoCell.setParameters (cellSettings (s, detectorTiming));
    }
    if (s.unitSerial != old.unitSerial || s.tolerance != old.tolerance)
        applyUnitTolerance (s);
    if (s.drive != old.drive)
        driveRamp.setTarget (driveTarget (s.drive));
    retargetToneIfChanged (toneEq, s);
    if (s.headroom != old.headroom)
        headroomRamp.setTarget (headroomGain (s.headroom));
    // The pending character is picked up by process when no crossfade is running.
    if (prepared)
        characterPending = clampCharacter (s.character);
    // The factor only changes inside process, once the fade-out has reached zero.
    targetFactor = std::clamp (s.os, 0, numFactorIndices - 1);
    switchPending = prepared && targetFactor != runningFactor;
    settings = s;
}

// The tolerance goes to the cell and to every character component. States are handed over as one
// flat run of numFactorIndices × 2.
void OptoEngine::applyUnitTolerance (const EngineSettings& s)
{
    unitTolerance = unitToleranceFor (s);
    optoCell.applyTolerance (unitTolerance);
    CharacterToleranceTargets targets;
    targets.characterStates = &characterStates[0][0];
    targets.numCharacterStates = numFactorIndices * 2;
    targets.detectorTransformers = detectorTransformers;
    targets.colourFilters = colourFilters;
    targets.numSlots = 2;
    targets.couplingIn = couplingIn;
    targets.couplingOut = couplingOut;
    targets.couplingDry = couplingDry;
    ::applyUnitTolerance (unitTolerance, targets);
}

// Jumps all smoothing to the current record and clears all filter, delay and oversampler history.
// It also cancels any crossfade and any oversampling switch.
void OptoEngine::reset()
{
    if (! prepared)
        return;
    const auto& s = settings;

    inTrimRamp.jump (dbToGain (std::clamp (s.inTrim, -K::trimLimitDb, K::trimLimitDb)));
    outTrimRamp.jump (dbToGain (std::clamp (s.outTrim, -K::trimLimitDb, K::trimLimitDb)));
    makeupRamp.jump (dbToGain (std::clamp (s.gain, K::gainMinDb, K::gainMaxDb)));
    gainOnRamp.jump (s.gain <= K::gainMinDb ? 0.0f : 1.0f);
    bypassRamp.jump (s.bypass ? 1.0f : 0.0f);
    outputMixer.jumpTo (s);
    autoGainOn = s.autoGain;
    autoGainState = 0.0;

    noiseFloor.setLevel (s.noise);
    noiseFloor.reset();

    const int32_t character = clampCharacter (s.character);
    // Every character index is set to one value, so nothing crossfades after a reset.
    characterCurrent = characterNext = characterPending = blockCharacterFrom = blockCharacterTo = character;
    crossfadePosition = crossfadeLength;
    activeSlot = 0;
    crossfadeRunning = false;

    driveRamp.jump (driveTarget (s.drive));
    headroomRamp.jump (headroomGain (s.headroom));
    subBlockDrive = driveRamp.current;
    subBlockHeadroom = headroomRamp.current;

    // All slots get the same tuning, so either slot can be active.
    const auto& row = characterTuningFor (character);
    for (auto& factor : characterStates)
        for (auto& state : factor)
        {
            state.setTuning (row);
            state.clear();
        }
    for (auto& slot : colourFilters)
        for (auto& model : slot)
        {
            model.setTuning (row);
            model.clear();
        }
    for (auto& slot : detectorTransformers)
        for (auto& model : slot)
        {
            model.setTuning (row);
            model.clear();
        }

    for (int32_t c = 0; c < 2; ++c)
    {
        couplingIn[c].clear();
        couplingOut[c].clear();
        couplingDry[c].clear();
        detectorShelf[c].clear();
        detectorShelf[c].zeroCount = 0;
    }
    colourPreActive = false;

    optoCell.reset();
    optoCell.setCharacterPair (character, character);
    sidechainFilter.reset();

    stereoMatrix.jumpTo (s);

    extScBlend.jump (0.0f);
    extScSnap = true;
    listenRamp.jump (s.scListen ? 1.0f : 0.0f);
    trimCacheValue = trimCacheReciprocal = 1.0f;

    sideUpsampler.fillHistory (0.0f);
    // The gain upsamplers start from the settled static gain times makeup, so the first gains do
    // not ramp up from zero.
    const float g0 = makeupRamp.current * optoCell.getParams().staticGain;
    for (auto& upsampler : gainUpsamplers)
        upsampler.fillHistory (g0);

    for (int32_t c = 0; c < 2; ++c)
    {
        cleanDryDelay[c].clear (0.0f);
        listenDelay[c].clear (0.0f);
        // The delta signal uses one minus the delayed gain, so filling with 1 keeps delta silent
        // for the first latency samples.
        gainDelay[c].clear (1.0f);
    }
    sideDelay.clear (0.0f);

    for (int32_t k = 1; k < numFactorIndices; ++k)
    {
        wetOversampling.reset (k);
        dryOversampling.reset (k);
    }
    for (auto& ring : dryRing)
        std::fill (ring.begin(), ring.end(), 0.0f);
    ringPosition = 0;

    targetFactor = std::clamp (s.os, 0, numFactorIndices - 1);
    // Runs the switch now, so the running factor matches the target with no fade.
    switchOversampling (targetFactor);

    inputSum = outputSum = detectorSum = 0.0;
    inputRms = outputRms = gainReductionDb = detectorRms = 0.0f;
    // The output starts at full level with no switch fade in progress.
    switchFade = 1.0f;
    minGain = 1.0f;
}

// Changes the running factor and resets everything that depends on it. The dry oversampler is
// marked unprimed, so it is refilled from the ring when it is next needed.
void OptoEngine::switchOversampling (int32_t k)
{
    runningFactor = k;
    switchPending = false;
    if (k > 0)
    {
        wetOversampling.reset (k);
        dryOversampling.reset (k);
    }
    dryPrimed = false;
    dryHold = 0;
    // Clears this factor's character states so no history is left over from earlier use.
    for (auto& state : characterStates[k])
        state.clear();

    // Dry, listen, gain and side delays take the wet path's latency for the new factor, so they
    // stay aligned with the wet signal.
    const int32_t latency = wetOversampling.latency (k);
    for (int32_t c = 0; c < 2; ++c)
        for (auto* line : { &listenDelay[c], &cleanDryDelay[c], &gainDelay[c] })
            line->setDelay (latency);
    sideDelay.setDelay (latency);

    // The upsamplers take 2^k phases and the oversampler's measured delay. Index 0 has one phase
    // and no delay.
    const int32_t phases = std::min (1 << k, K::maxFactor);
    const double delay = k > 0 ? wetOversampling.measuredDelay (k) : 0.0;
    for (auto& upsampler : gainUpsamplers)
        upsampler.setPhases (phases, delay);
    sideUpsampler.setPhases (phases, delay);
}

// Copies the active slot's components into the other slot and gives the copies the next
// character's tuning. Both slots then start from the same history and are blended along
// characterCurve.
void OptoEngine::beginCharacterCrossfade()
{
    const int32_t incoming = activeSlot ^ 1;
    const auto& row = characterTuningFor (characterNext);
    for (auto& factor : characterStates)
    {
        factor[incoming] = factor[activeSlot];
        factor[incoming].setTuning (row);
    }
    for (int32_t m = 0; m < 4; ++m)
    {
        colourFilters[incoming][m] = colourFilters[activeSlot][m];
        colourFilters[incoming][m].setTuning (row);
    }
    for (int32_t c = 0; c < 2; ++c)
    {
        detectorTransformers[incoming][c] = detectorTransformers[activeSlot][c];
        detectorTransformers[incoming][c].setTuning (row);
    }
    // The character being faded out is the current one while a crossfade is in progress.
    const int32_t outgoing = crossfadePosition < crossfadeLength ? characterCurrent : characterNext;
    // If the outgoing character has no shelf, the shelf state may be stale, so it is cleared
    // before it fades in.
    if (! detectorShelfOn (outgoing))
        for (auto& shelf : detectorShelf)
            shelf.clear();
    crossfadeRunning = true;
}

//==============================================================================
void OptoEngine::process (float* const* channels, int32_t channelCount, int32_t numSamples,
                          const float* const* sidechain, int32_t sidechainChannels)
{
    // Denormals are flushed for the whole call.
    const juce::ScopedNoDenormals noDenormals;

    // Any channels beyond the prepared count pass through untouched.
    const int32_t n = std::min (channelCount, numChannels);
    // Null or empty input returns without writing anything.
    if (! prepared || n < 1 || numSamples < 1 || channels == nullptr)
        return;
    for (int32_t c = 0; c < n; ++c)
        if (channels[c] == nullptr)
            return;

    // A single null sidechain channel disables the whole external sidechain for this call.
    int32_t scCount = sidechain == nullptr ? 0 : std::max (sidechainChannels, 0);
    for (int32_t c = 0; c < scCount; ++c)
        if (sidechain[c] == nullptr)
            scCount = 0;

    const float blendTarget = settings.extSc && scCount >= 1 ? 1.0f : 0.0f;
    // The first call after a reset jumps to the target instead of gliding.
    if (extScSnap)
        extScBlend.jump (blendTarget);
    else
        extScBlend.setTarget (blendTarget);
    extScSnap = false;

    // Meters are summed over this call only.
    inputSum = outputSum = detectorSum = 0.0;
    minGain = 1.0f;

    // With one channel the second pointer is the first; every loop below stops at n.
    float* const main[2] = { channels[0], n > 1 ? channels[1] : channels[0] };

    int32_t pos = 0;
    while (pos < numSamples)
    {
        // The switch is made only once the output has faded to zero.
        if (switchPending && switchFade <= 0.0f)
            switchOversampling (targetFactor);

        int32_t len = std::min (maxBlock, numSamples - pos);
        // Ends the sub-block where the fade reaches zero. Worked number: a fade of 1 with step
        // 1/960 gives ceil(959.5) = 960 samples.
        if (switchPending)
            len = std::min (len, std::max (1, (int32_t) std::ceil (switchFade / switchFadeOutStep - 0.5f)));

        // A new crossfade starts only after the previous one has finished.
        if (crossfadePosition >= crossfadeLength && characterNext != characterPending)
        {
            characterCurrent = characterNext;
            characterNext = characterPending;
            crossfadePosition = 0;
        }
        if (crossfadePosition < crossfadeLength)
        {
            // The sub-block ends no later than the crossfade end, so the slot flip falls on a
            // sub-block edge.
            len = std::min (len, crossfadeLength - crossfadePosition);
            // Slots are copied once per crossfade, on its first sub-block.
            if (! crossfadeRunning)
                beginCharacterCrossfade();
        }

        processSubBlock (main, n, pos, len, sidechain, scCount);

        if (crossfadeRunning && crossfadePosition >= crossfadeLength)
        {
            // The incoming slot becomes the active one.
            activeSlot ^= 1;
            crossfadeRunning = false;
        }
        pos += len;
    }

    // RMS is taken over every sample of every processed channel.
    const double count = (double) numSamples * n;
    inputRms = (float) std::sqrt (inputSum / count);
    outputRms = (float) std::sqrt (outputSum / count);
    detectorRms = (float) std::sqrt (detectorSum / count);
    // Worked number: a lowest gain of 0.5 reports about 6.02 dB. The floor caps the reading at 200
    // dB.
    gainReductionDb = minGain < 1.0f ? -20.0f * std::log10 (std::max (minGain, 1e-10f)) : 0.0f;
}

// Feeds the ring's stored coloured dry samples, oldest first, through the factor's up and down
// filters. This builds their history before the dry path resumes. The colouredDry scratch is used
// as working space and later overwritten.
void OptoEngine::primeDryOversampler (int32_t k)
{
    dryOversampling.reset (k);
    int32_t done = 0;
    while (done < ringSize)
    {
        // Chunks are limited to maxBlock because colouredDry holds only that many samples.
        const int32_t chunk = std::min (ringSize - done, maxBlock);
        float* buffers[2] = { perChannel[0].colouredDry, perChannel[1].colouredDry };
        for (int32_t c = 0; c < numChannels; ++c)
            for (int32_t i = 0; i < chunk; ++i)
                buffers[c][i] = dryRing[c][(size_t) ((ringPosition + done + i) % ringSize)];
        juce::dsp::AudioBlock<float> block (buffers, (size_t) numChannels, (size_t) chunk);
        dryOversampling.processUp (k, block);
        dryOversampling.processDown (k, block);
        done += chunk;
    }
}

void OptoEngine::processSubBlock (float* const* channels, int32_t n, int32_t pos, int32_t len,
                                  const float* const* sidechain, int32_t scCount)
{
    const int32_t r = runningFactor;
    const int32_t factor = 1 << r;
    float* main[2] = { channels[0] + pos, channels[n > 1 ? 1 : 0] + pos };
    float* cleanDry[2] = { perChannel[0].cleanDry, perChannel[n > 1 ? 1 : 0].cleanDry };
    float* colouredDry[2] = { perChannel[0].colouredDry, perChannel[n > 1 ? 1 : 0].colouredDry };

    // 1. Dry oversampler upkeep.
    const bool mixerNeedsDry = outputMixer.needsColouredDry();
    // Coloured dry needs its own oversampler only when the wet path is oversampled.
    const bool needDry = r >= 1 && mixerNeedsDry;
    bool dryRunning;
    if (needDry)
    {
        // Each request resets the hold, so the dry oversampler keeps running for a while after the
        // mixer stops asking.
        dryHold = dryHoldLength;
        dryRunning = true;
    }
    else
    {
        dryRunning = dryPrimed && dryHold > 0;
        if (! dryRunning)
            dryPrimed = false;
    }
    // Priming happens here, before the colouredDry buffers are filled below.
    if (dryRunning && ! dryPrimed)
    {
        primeDryOversampler (r);
        dryPrimed = true;
    }
    // The hold counts down only while the mixer no longer needs dry.
    if (! needDry)
        dryHold = std::max (dryHold - len, 0);

    // 2. Clean dry and the input meter.
    for (int32_t c = 0; c < n; ++c)
    {
        // The input meter reads the repaired input before any trim.
        inputSum += repairAndMeasure (main[c], len);
        std::copy (main[c], main[c] + len, cleanDry[c]);
        // Clean dry is delayed by the latency so it lines up with the wet signal.
        cleanDryDelay[c].process (cleanDry[c], len);
    }

    // 3.-4. Input coupling, then the coloured dry copy with its own coupling.
    CouplingHighPass::processPairThenCopy (couplingIn, couplingDry, main, colouredDry, n, len);

    // 5. The ring keeps the last 256 coloured dry samples; a longer sub-block only leaves its tail.
    {
        // Only the last ringSize samples are kept. Worked example with ringSize 256 and len 300:
        // skip is 44 and the last 256 samples are written.
        const int32_t skip = std::max (len - ringSize, 0);
        const int32_t w = (ringPosition + skip) % ringSize;
        // Worked example: ringPosition 200 with len 100 writes 56 samples up to the end and 44
        // from the start, leaving ringPosition at 44.
        const int32_t first = std::min (len - skip, ringSize - w); // up to the ring's end, the rest from its start
        for (int32_t c = 0; c < n; ++c)
        {
            const float* from = colouredDry[c] + skip;
            std::copy (from, from + first, dryRing[c].data() + w);
            std::copy (from + first, from + (len - skip), dryRing[c].data());
        }
        ringPosition = (ringPosition + len) % ringSize;
    }

    // 6. Trims.
    const bool trimIsOne = fillGains (inTrimRamp, trimValues, len);
    // Makeup is not applied here. Its values feed the combined gain and the colour context.
    fillGains (makeupRamp, makeupValues, len);
    if (! trimIsOne)
        for (int32_t c = 0; c < n; ++c)
            for (int32_t i = 0; i < len; ++i)
                main[c][i] *= trimValues[i];

    // 7. Character curve, drive and headroom.
    blockCharacterFrom = crossfadePosition >= crossfadeLength ? characterNext : characterCurrent;
    blockCharacterTo = characterNext;
    // Drive and headroom hold one value per sub-block, taken at its end.
    subBlockDrive = advance (driveRamp, len);
    subBlockHeadroom = advance (headroomRamp, len);
    if (crossfadePosition < crossfadeLength)
    {
        // The curve rises from 1/L to 1 over the crossfade's L samples. Worked example: with L =
        // 1440 the first sample gets raisedCosine(1/1440).
        for (int32_t i = 0; i < len; ++i)
        {
            if (crossfadePosition < crossfadeLength)
            {
                ++crossfadePosition;
                characterCurve[i] = raisedCosine ((float) crossfadePosition / (float) crossfadeLength);
            }
            else
                characterCurve[i] = 1.0f;
        }
    }
    else
        std::fill (characterCurve, characterCurve + len, 1.0f);

    // 8. The coloured dry takes the wet path's latency through its own oversampler.
    if (r >= 1 && dryRunning)
    {
        // The oversampler's up and down passes give the coloured dry the same latency as the wet
        // path.
        juce::dsp::AudioBlock<float> block (colouredDry, (size_t) n, (size_t) len);
        dryOversampling.processUp (r, block);
        dryOversampling.processDown (r, block);
    }

    // 9. Pre colour filters.
    if (r < 1 ? mixerNeedsDry : dryRunning)
    {
        // When the pre filters come back into use, their history is cleared in both slots so it
        // does not carry sound from before the pause.
        if (! colourPreActive)
            for (auto& slot : colourFilters)
            {
                slot[2].clear();
                slot[3].clear();
            }
        colourPreActive = true;
        processColourFilters (true, colouredDry, n, len);
    }
    else
        colourPreActive = false;

    // 10. Detector path.
    bool midSide = false;
    processCore (main, n, pos, len, sidechain, scCount, midSide);

    // 11.-13. Colour chain at the running rate.
    {
        juce::dsp::AudioBlock<float> hostBlock (main, (size_t) n, (size_t) len);
        // processUp returns the oversampled block, and processDown further down writes the result
        // back into main.
        auto block = wetOversampling.processUp (r, hostBlock);
        float* over[2] = { block.getChannelPointer (0), block.getChannelPointer (n > 1 ? 1 : 0) };

        ColourContext context;
        context.channels = n;
        // At factor 4 a 256-sample sub-block is processed as 1024 samples.
        context.length = len * factor;
        context.headroom = subBlockHeadroom;
        context.drive = subBlockDrive;
        context.midSide = midSide;
        // The colour stage is scaled by the makeup at the end of the sub-block.
        const float mLast = makeupValues[len - 1];
        context.levelRatio = subBlockHeadroom / mLast;
        context.driveWeight = std::sqrt (mLast);

        auto& states = characterStates[r];
        if (! crossfadeRunning)
            processCharacterState (context, states[activeSlot], over);
        else
        {
            // During a crossfade the copy passes through the incoming slot and is blended in along
            // the curve.
            float* copy[2] = { perChannel[0].oversampledCopy, perChannel[n > 1 ? 1 : 0].oversampledCopy };
            for (int32_t c = 0; c < n; ++c)
                std::copy (over[c], over[c] + context.length, copy[c]);
            processCharacterState (context, states[activeSlot], over);
            processCharacterState (context, states[activeSlot ^ 1], copy);
            for (int32_t c = 0; c < n; ++c)
                for (int32_t j = 0; j < context.length; ++j)
                    over[c][j] += (copy[c][j] - over[c][j]) * characterCurve[j >> r];
        }
        wetOversampling.processDown (r, hostBlock);
    }

    // 14.-15. Base-rate colour, output coupling and tone.
    processPostFilters (main, n, len);

    // 16.-17. Gains and side term delayed for the delta signal.
    for (int32_t c = 0; c < n; ++c)
    {
        // A copy of the gains is delayed by the latency to match the coloured dry used by delta.
        std::copy (perChannel[c].gain, perChannel[c].gain + len, perChannel[c].delayedGain);
        gainDelay[c].process (perChannel[c].delayedGain, len);
    }
    if (midSide)
        for (int32_t i = 0; i < len; ++i)
            deltaSide[i] = (perChannel[0].gain[i] - perChannel[1].gain[i]) * (0.5f * midSideAmount[i]);
    else
        std::fill (deltaSide, deltaSide + len, 0.0f);
    sideDelay.process (deltaSide, len);

    // 18.-19. Output stage, which also sums the output meter.
    processOutputStage (main, n, len, midSide);
}

void OptoEngine::processCore (float* const* main, int32_t n, int32_t pos, int32_t len,
                              const float* const* sidechain, int32_t scCount, bool& midSide)
{
    // With one channel, index 1 maps back to channel 0.
    const int32_t c1 = n > 1 ? 1 : 0;
    float* feed[2] = { perChannel[0].feed, perChannel[c1].feed };

    // 1.-2. Detector feed through the detector transformer.
    for (int32_t c = 0; c < n; ++c)
        std::copy (main[c], main[c] + len, feed[c]);
    auto saturate = [&] (TransformerModel* models, float* const* x) {
        if (n > 1)
            TransformerModel::saturatePair (models[0], models[1], x[0], x[1], len, subBlockHeadroom, subBlockDrive);
        else
            models[0].saturate (x[0], len, subBlockHeadroom, subBlockDrive);
    };
    if (! crossfadeRunning)
        saturate (detectorTransformers[activeSlot], feed);
    else
    {
        // The copy passes through the incoming slot's transformers and is blended in along the
        // curve.
        float* copy[2] = { perChannel[0].crossfadeCopy, perChannel[c1].crossfadeCopy };
        for (int32_t c = 0; c < n; ++c)
            std::copy (feed[c], feed[c] + len, copy[c]);
        saturate (detectorTransformers[activeSlot ^ 1], copy);
        saturate (detectorTransformers[activeSlot], feed);
        for (int32_t c = 0; c < n; ++c)
            for (int32_t i = 0; i < len; ++i)
                feed[c][i] += (copy[c][i] - feed[c][i]) * characterCurve[i];
    }

    // 3. Trim reciprocal, dividing only when the trim value changes.
    auto reciprocal = [this] (float t) {
        if (t != trimCacheValue)
        {
            trimCacheValue = t;
            trimCacheReciprocal = 1.0f / t;
        }
        return trimCacheReciprocal;
    };
    bool reciprocalIsOne;
    // The block is treated as constant when its first and last trim values match.
    if (trimValues[0] == trimValues[len - 1])
    {
        const float value = reciprocal (trimValues[0]);
        std::fill (trimReciprocal, trimReciprocal + len, value);
        reciprocalIsOne = value == 1.0f;
    }
    else
    {
        for (int32_t i = 0; i < len; ++i)
            trimReciprocal[i] = reciprocal (trimValues[i]);
        reciprocalIsOne = false;
    }

    // 4. External sidechain blend.
    if (extScBlend.remaining > 0 || extScBlend.target > 0.0f)
    {
        float* copy[2] = { perChannel[0].sidechainCopy, perChannel[c1].sidechainCopy };
        for (int32_t c = 0; c < n; ++c)
        {
            // With no sidechain channels, the blend fades the feed toward silence.
            if (scCount < 1)
                std::fill (copy[c], copy[c] + len, 0.0f);
            else if (n == 1 && scCount > 1)
                for (int32_t i = 0; i < len; ++i)
                    copy[c][i] = (sidechain[0][pos + i] + sidechain[1][pos + i]) * 0.5f;
            else
                std::copy (sidechain[std::min (c, scCount - 1)] + pos, sidechain[std::min (c, scCount - 1)] + pos + len,
                           copy[c]);
            // Its sum of squares is not used; only the repair is.
            repairAndMeasure (copy[c], len);
        }
        if (extScBlend.remaining < 1)
        {
            for (int32_t c = 0; c < n; ++c)
                std::copy (copy[c], copy[c] + len, feed[c]);
            // The external sidechain is untrimmed, so it needs no undoing.
            std::fill (trimReciprocal, trimReciprocal + len, 1.0f);
        }
        else
        {
            for (int32_t i = 0; i < len; ++i)
            {
                const float w = raisedCosine (extScBlend.next());
                for (int32_t c = 0; c < n; ++c)
                    feed[c][i] += (copy[c][i] - feed[c][i]) * w;
                // Blends the trim toward 1 with the feed. At w = 0 this is 1/t, and at w = 1 it is
                // 1.
                trimReciprocal[i] = 1.0f / ((1.0f - trimValues[i]) * w + trimValues[i]);
            }
        }
        // Assumed not to be unity after any blending.
        reciprocalIsOne = false;
    }

    // 5. Detector meter.
    for (int32_t c = 0; c < n; ++c)
        detectorSum += sumOfSquares (feed[c], len);

    // 6. Detector shelf, faded along the character curve when only one side uses it.
    const bool on1 = detectorShelfOn (blockCharacterFrom);
    const bool on2 = detectorShelfOn (blockCharacterTo);
    if (on1 || on2)
        for (int32_t c = 0; c < n; ++c)
            for (int32_t i = 0; i < len; ++i)
            {
                const float x = feed[c][i];
                const auto y = (float) detectorShelf[c].process ((double) x);
                // When both characters use the shelf, it is applied fully. Otherwise it fades in
                // along the curve or out against it; for example, a curve of 0.25 applies a
                // quarter of the shelf when fading in.
                const float w = on1 == on2 ? 1.0f : (on2 ? characterCurve[i] : 1.0f - characterCurve[i]);
                feed[c][i] = x + (y - x) * w;
            }

    // 7. Sidechain equaliser on the untrimmed feed.
    const bool filterActive = sidechainFilter.isActive();
    // When active, the filter works on the untrimmed level, so the input trim is divided back out
    // first.
    if (filterActive && ! reciprocalIsOne)
        for (int32_t c = 0; c < n; ++c)
            for (int32_t i = 0; i < len; ++i)
                feed[c][i] *= trimReciprocal[i];
    sidechainFilter.process (feed, n, len);

    // 8. Stereo matrix.
    float* detector[2] = { perChannel[0].detector, perChannel[c1].detector };
    float* listen[2] = { perChannel[0].listen, perChannel[c1].listen };
    const float* feedIn[2] = { feed[0], feed[1] };
    // Mid-side handling needs two channels even when the matrix asks for it.
    midSide = stereoMatrix.process (feedIn, detector, listen, midSideAmount, linkAmount, n, len) && n == 2;

    // 9. The cell sees the trimmed level, the listen pair the untrimmed one.
    if (! reciprocalIsOne)
    {
        if (! filterActive)
            for (int32_t c = 0; c < n; ++c)
                for (int32_t i = 0; i < len; ++i)
                    listen[c][i] *= trimReciprocal[i];
        else
            for (int32_t c = 0; c < n; ++c)
                for (int32_t i = 0; i < len; ++i)
                    detector[c][i] /= trimReciprocal[i];
    }
    for (int32_t c = 0; c < n; ++c)
        listenDelay[c].process (listen[c], len);

    // 10.-11. Opto cell.
    float* gain[2] = { perChannel[0].gain, perChannel[c1].gain };
    optoCell.setCharacterPair (blockCharacterFrom, blockCharacterTo);
    const float* detectorIn[2] = { detector[0], detector[1] };
    optoCell.process (detectorIn, linkAmount, gain, cellStaticGain, n, len, characterCurve);
    // The gain-reduction meter tracks the cell's gain alone, without static gain or makeup.
    for (int32_t c = 0; c < n; ++c)
        minGain = lowestOf (gain[c], len, minGain);

    // 12.-13. Gain curves to the oversampled rate.
    for (int32_t c = 0; c < n; ++c)
    {
        float* combined = perChannel[c].combined;
        for (int32_t i = 0; i < len; ++i)
            combined[i] = gain[c][i] * cellStaticGain[i] * makeupValues[i];
        gainUpsamplers[c].process (combined, len, perChannel[c].oversampledGain);
    }
    if (midSide)
    {
        // The side term uses the same half difference as the delta, with static gain and makeup
        // applied.
        for (int32_t i = 0; i < len; ++i)
            sideTerm[i] = (gain[0][i] - gain[1][i]) * midSideAmount[i] * 0.5f * cellStaticGain[i] * makeupValues[i];
        sideUpsampler.process (sideTerm, len, oversampledSide);
    }
    else
        sideUpsampler.fillHistory (0.0f);
}

// Runs the input stage, applies the upsampled gains, then runs the output stage, all at the
// oversampled rate.
void OptoEngine::processCharacterState (const ColourContext& context, CharacterState& state, float* const* block)
{
    const int32_t n = context.channels;
    const int32_t len = context.length;
    state.processInput (block[0], block[1], n, len, context.headroom, context.drive);

    if (context.midSide)
    {
        // Gain g0 on the mid and g1 on the side, s = (g0 - g1) / 2 carrying the difference.
        const float* g0 = perChannel[0].oversampledGain;
        const float* g1 = perChannel[1].oversampledGain;
        const float* s = oversampledSide;
        float* left = block[0];
        float* right = block[1];
        for (int32_t j = 0; j < len; ++j)
        {
            const float l = left[j];
            const float r = right[j];
            // Check with the mid-side amount at 1: l = r = 1 gives both channels g0, and l = 1, r
            // = -1 gives g1 and -g1.
            left[j] = l * g0[j] - (l - r) * s[j];
            right[j] = r * g1[j] + (r + l) * s[j];
        }
    }
    else
        for (int32_t c = 0; c < n; ++c)
        {
            const float* g = perChannel[c].oversampledGain;
            float* x = block[c];
            for (int32_t j = 0; j < len; ++j)
                x[j] *= g[j];
        }

    state.processOutput (block[0], block[1], n, len, context.levelRatio, context.drive, context.driveWeight);
}

void OptoEngine::processColourFilters (bool pre, float* const* block, int32_t n, int32_t len)
{
    // Entries 2 and 3 are the pre filters, entries 0 and 1 the post filters.
    const int32_t first = pre ? 2 : 0;
    if (! crossfadeRunning)
    {
        auto* models = colourFilters[activeSlot] + first;
        if (n > 1)
            TransformerModel::applyLinearPair (models[0], models[1], block[0], block[1], len);
        else
            models[0].applyLinear (block[0], len);
        return;
    }
    for (int32_t c = 0; c < n; ++c)
    {
        float* copy = perChannel[c].crossfadeCopy;
        std::copy (block[c], block[c] + len, copy);
        // The copy passes through the incoming slot, and the active slot's output is blended
        // toward it along the curve.
        colourFilters[activeSlot ^ 1][first + c].applyLinear (copy, len);
        colourFilters[activeSlot][first + c].applyLinear (block[c], len);
        for (int32_t i = 0; i < len; ++i)
            block[c][i] += (copy[i] - block[c][i]) * characterCurve[i];
    }
}

void OptoEngine::processPostFilters (float* const* main, int32_t n, int32_t len)
{
#if MIRRA_PAIRED_LANES
    // One pass for the three filters: their recursions then overlap instead of each waiting out its
    // own loop.
    auto* models = colourFilters[activeSlot];
    // The combined pass is used only for two channels, outside a crossfade, with a steady tone and
    // with filters that fit the lanes.
    if (n > 1 && ! crossfadeRunning && toneEq.isSteady() && toneEq.fitsLanes()
        && TransformerLinearLanes::fits (models[0], models[1]))
    {
        TransformerLinearLanes colour (models[0], models[1]);
        CouplingLanes coupling (couplingOut[0], couplingOut[1]);
        ToneEq::Lanes tone (toneEq);
        lanes::run (main[0], main[1], len, colour, coupling, tone);
        // Lane states are written back so the separate path can continue from them.
        colour.storeTo (models[0], models[1]);
        coupling.storeTo (couplingOut[0], couplingOut[1]);
        toneEq.storeLanes (tone);
        return;
    }
#endif
    // The separate path applies the same three stages in the same order: colour, then coupling,
    // then tone.
    processColourFilters (false, main, n, len);
    CouplingHighPass::processPair (couplingOut[0], couplingOut[1], main[0], main[1], n, len);
    toneEq.process (main, n, len);
}

void OptoEngine::processOutputStage (float* const* main, int32_t n, int32_t len, bool midSide)
{
    const bool deltaOn = outputMixer.deltaActive();
    // Auto gain keeps running after it is switched off until its state decays to zero.
    const bool autoOn = autoGainOn || autoGainState > 0.0;
    const bool noiseOn = noiseFloor.isActive();
    const int32_t c1 = n > 1 ? 1 : 0;
    const float* gain[2] = { perChannel[0].gain, perChannel[c1].gain };
    const float* delayedGain[2] = { perChannel[0].delayedGain, perChannel[c1].delayedGain };
    const float* cleanDry[2] = { perChannel[0].cleanDry, perChannel[c1].cleanDry };
    const float* colouredDry[2] = { perChannel[0].colouredDry, perChannel[c1].colouredDry };
    const float* listen[2] = { perChannel[0].listen, perChannel[c1].listen };
    (void) midSide;

    // The steady wet case: every stage below would pass the wet signal through unchanged.
    const bool steadyWet = ! autoOn && ! noiseOn && ! deltaOn && gainOnRamp.remaining < 1 && outTrimRamp.remaining < 1
                        && ! outputMixer.needsColouredDry() && settings.mix >= 1.0f && listenRamp.remaining < 1
                        && listenRamp.target <= 0.0f && bypassRamp.remaining < 1 && bypassRamp.target <= 0.0f
                        && ! switchPending && switchFade >= 1.0f;
    if (steadyWet)
    {
        // g is 0 when makeup is at its floor, which mutes the wet signal.
        const float g = gainOnRamp.target;
        const float o = outTrimRamp.target;
        for (int32_t c = 0; c < n; ++c)
        {
            float* x = main[c];
            if (g != 1.0f)
                for (int32_t i = 0; i < len; ++i)
                    x[i] *= g;
            if (o != 1.0f)
                for (int32_t i = 0; i < len; ++i)
                    x[i] *= o;
            outputSum += sumOfSquares (x, len);
        }
        return;
    }

    for (int32_t i = 0; i < len; ++i)
    {
        // 1. Auto gain from the mean reduction of the channels.
        float a = 1.0f;
        if (autoOn)
        {
            float sum = 0.0f;
            for (int32_t c = 0; c < n; ++c)
                sum += -K::log2ToDb * fastLog2 (gain[c][i]);
            // The average reduction in dB across channels; 0.5 on both gives about 6.02. Once
            // switched off, the target is 0 and the state decays.
            const double v = autoGainOn ? (double) sum / n : 0.0;
            autoGainState += (v - autoGainState) * autoGainCoef;
            // A switched-off state that has decayed below the floor is zeroed, so autoOn ends from
            // the next sub-block on.
            if (autoGainState <= K::autoGainFloorDb)
            {
                if (! autoGainOn)
                    autoGainState = 0.0;
            }
            else
                a = fastExp2 (std::min ((float) autoGainState, K::autoGainCapDb) * K::dbToLog2);
        }

        // 2.-4. Wet signal.
        const float g = gainOnRamp.next();
        const float o = outTrimRamp.next();
        float noise[2] = { 0.0f, 0.0f };
        if (noiseOn)
            noiseFloor.process (noise, n);

        float dryClean[2], dryCol[2], wet[2], delta[2] = { 0.0f, 0.0f }, out[2];
        for (int32_t c = 0; c < n; ++c)
        {
            dryClean[c] = cleanDry[c][i];
            dryCol[c] = colouredDry[c][i];
            // Auto gain and noise are applied before the output trim, so the trim scales them too.
            float w = main[c][i] * g;
            if (a != 1.0f)
                w *= a;
            if (noiseOn)
                w += noise[c];
            if (o != 1.0f)
                w *= o;
            wet[c] = w;
        }

        // 5. Delta: the dry signal minus what the gain took from it.
        if (deltaOn)
        {
            for (int32_t c = 0; c < n; ++c)
                delta[c] = (1.0f - delayedGain[c][i]) * dryCol[c];
            const float d = deltaSide[i];
            if (d != 0.0f && n == 2)
            {
                // Matches the mid-side gain formula: left loses (l - r)·s and right gains (r +
                // l)·s, which makes delta exactly dry minus the gained signal.
                delta[0] += (dryCol[0] - dryCol[1]) * d;
                delta[1] -= (dryCol[0] + dryCol[1]) * d;
            }
        }

        // 6. Mixer.
        outputMixer.process (dryClean, dryCol, wet, delta, out, n);

        // 7. Sidechain listen.
        const float v = listenRamp.next();
        if (v > 0.0f)
        {
            // A settled listen at full level replaces the output outright. Otherwise it is blended
            // in with a raised cosine.
            if (listenRamp.remaining < 1 && v >= 1.0f)
                for (int32_t c = 0; c < n; ++c)
                    out[c] = listen[c][i];
            else
            {
                const float w = raisedCosine (v);
                for (int32_t c = 0; c < n; ++c)
                    out[c] += w * (listen[c][i] - out[c]);
            }
        }

        // 8. Bypass.
        const float b = bypassRamp.next();
        if (b > 0.0f)
        {
            // A settled full bypass outputs the clean dry, which is delayed to line up with the
            // wet signal.
            if (bypassRamp.remaining < 1 && b >= 1.0f)
                for (int32_t c = 0; c < n; ++c)
                    out[c] = dryClean[c];
            else
            {
                const float w = raisedCosine (b);
                for (int32_t c = 0; c < n; ++c)
                    out[c] += w * (dryClean[c] - out[c]);
            }
        }

        // 9. Oversampling-switch fade.
        if (switchPending)
        {
            switchFade -= switchFadeOutStep;
            // Snaps to zero within half a step, so the sub-block length set in process ends
            // exactly here.
            if (switchFade < 0.5f * switchFadeOutStep)
                switchFade = 0.0f;
        }
        else if (switchFade < 1.0f)
        {
            switchFade += switchFadeInStep;
            // Snaps to 1 within half a step, which ends the fade-in.
            if (switchFade > 1.0f - 0.5f * switchFadeInStep)
                switchFade = 1.0f;
        }
        if (switchFade < 1.0f)
        {
            // A fade of zero mutes the output for the samples before the switch happens.
            const float f = switchFade <= 0.0f ? 0.0f : raisedCosine (switchFade);
            for (int32_t c = 0; c < n; ++c)
                out[c] *= f;
        }

        // 10. Output and its meter, once per sample.
        for (int32_t c = 0; c < n; ++c)
        {
            main[c][i] = out[c];
            // The output meter reads the final output, after every stage.
            outputSum += (double) out[c] * (double) out[c];
        }
    }
}
