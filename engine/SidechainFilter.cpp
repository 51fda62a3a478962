/*
 * Runs a high-pass, a tilt and a band-pass stage in series over up to two channels, using
 * double-precision states. process walks a block in 16-sample control periods. At each period
 * start, updateCoefficients moves the parameter ramps on by a whole period and sets per-sample
 * coefficient steps. filterSamples then runs either a specialised loop for settled stages or a
 * general loop that interpolates coefficients and crossfades engaging stages. At each period end,
 * cleanStates zeroes tiny or non-finite states. prepare must come before process, and
 * setParameters only retargets ramps, which later periods then follow.
 */
#include "engine/SidechainFilter.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace
{
constexpr double pi = 3.141592653589793;
constexpr double sqrt2 = 1.4142135623730951;
constexpr double bandDamping = 1.0 / 1.4;
constexpr double bandCentresHz[] = { 1000.0, 3000.0 };
constexpr float hpfLowestHz = 20.0f, hpfHighestHz = 500.0f;
constexpr float tiltLimitDb = 6.0f;

// Corners are kept as log2 Hz so that a linear ramp sweeps evenly in octaves; 100 Hz becomes about
// 6.64. NaN maps to the lowest corner.
float hpfCornerLog2 (float hz) noexcept
{
    return std::isnan (hz) ? std::log2 (hpfLowestHz) : std::log2 (std::clamp (hz, hpfLowestHz, hpfHighestHz));
}

float tiltValue (float db) noexcept { return std::isnan (db) ? 0.0f : std::clamp (db, -tiltLimitDb, tiltLimitDb); }

float bandCentreLog2 (int32_t band) noexcept
{
    // Band 0 also gets the 1 kHz centre, so the band ramp always holds a real frequency even while
    // the stage is off.
    return static_cast<float> (std::log2 (bandCentresHz[band >= 2 ? 1 : 0]));
}

// NaN fails this comparison, so a NaN setting leaves the high-pass off.
bool hpfWanted (float hz) noexcept { return hz >= hpfLowestHz; }

// Raised-cosine weight of an engage ramp value.
float engageWeight (float v) noexcept
{
    if (v <= 0.0f)
        return 0.0f;
    if (v >= 1.0f)
        return 1.0f;
    // The weight follows an S-curve: v = 0.5 gives 0.5, v = 0.25 gives about 0.146.
    return 0.5f - 0.5f * std::cos (static_cast<float> (pi) * v);
}

// Calls f with b as a compile-time constant (std::true_type or std::false_type).
template <typename F>
void withConstant (bool b, F&& f) noexcept
{
    if (b)
        f (std::true_type {});
    else
        f (std::false_type {});
}

// Moves a parameter ramp on by one control period.
void advanceControlPeriod (LinearRamp& ramp, int32_t samples) noexcept
{
    // The ramp moves on by samples × step. The last period snaps to the target, so the ramp lands
    // exactly; for example, remaining 20 with 16 samples leaves 4, and the next call snaps.
    if (ramp.remaining > samples)
    {
        ramp.current += static_cast<float> (samples) * ramp.step;
        ramp.remaining -= samples;
    }
    else
    {
        ramp.current = ramp.target;
        ramp.remaining = 0;
    }
}
} // namespace

SidechainFilter::Parameters SidechainFilter::Parameters::from (const EngineSettings& s) noexcept
{
    return { s.scHpf, s.scTilt, std::clamp (s.scBand, 0, 2) };
}

void SidechainFilter::prepare (double rate, const Parameters& parameters) noexcept
{
    // A sample rate of zero or below falls back to 48 kHz.
    sampleRate = rate > 0.0 ? rate : 48000.0;
    // Corners are capped at 0.45 fs, which keeps the tan prewarp below pi/2.
    maxFrequency = 0.45 * sampleRate;
    tiltPivotWarp = std::tan (pi * std::min (0.45 * sampleRate, 1000.0) / sampleRate);
    // Parameter ramps last 20 ms and at least one sample, for example 960 samples at 48 kHz.
    rampSamples = std::max (static_cast<int32_t> (std::lround (0.02 * sampleRate)), 1);
    // Fades last 10 ms, for example 480 samples at 48 kHz. A length of 0 makes setTarget switch a
    // fade instantly.
    const auto fade = std::max (static_cast<int32_t> (std::floor (0.01 * sampleRate)), 0);
    hpfRamp.length = tiltRamp.length = bandRamp.length = rampSamples;
    hpfEngage.length = bandEngage.length = fade;
    hpfEngage.jump (hpfEngage.target);
    bandEngage.jump (bandEngage.target);
    params = parameters;
    reset();
}

void SidechainFilter::reset() noexcept
{
    // Every ramp lands on the settled value for params, and current equals target, so no sweep,
    // fade or interpolation is pending afterwards.
    hpfRamp.jump (hpfCornerLog2 (params.scHpf));
    tiltRamp.jump (tiltValue (params.scTilt));
    bandRamp.jump (bandCentreLog2 (params.scBand));
    hpfEngage.jump (hpfWanted (params.scHpf) ? 1.0f : 0.0f);
    bandEngage.jump (params.scBand > 0 ? 1.0f : 0.0f);
    tiltActive = tiltRamp.target != 0.0f;

    target = computeCoefficients (hpfRamp.current, tiltRamp.current, bandRamp.current);
    current = target;
    step = { 0.0, 0.0, 0.0, 0.0, 0.0 };
    coefficientSteps = 0;
    recomputeNorms();
    state[0] = state[1] = {};
}

void SidechainFilter::engageStage (LinearRamp& corner, LinearRamp& engage, float log2Hz, double Coefficients::*gain,
                                   double ChannelState::*s1, double ChannelState::*s2) noexcept
{
    // A stage that is fully out contributes nothing, so its corner jumps instead of sweeping. Its
    // states are zeroed so that the fade-in starts from rest rather than from stale memory.
    if (fullyOff (engage))
    {
        // Nothing to ramp from: the stage fades in at its new corner, from rest.
        corner.jump (log2Hz);
        // Setting both current and target with a zero step keeps any running interpolation from
        // pulling this gain back to its old value.
        current.*gain = target.*gain = warpedCorner (log2Hz);
        step.*gain = 0.0;
        recomputeNorms();
        for (auto& s : state)
            s.*s1 = s.*s2 = 0.0;
    }
    else
    {
        // An audible or fading stage sweeps its corner over the 20 ms ramp instead.
        corner.setTarget (log2Hz);
    }
    engage.setTarget (1.0f);
}

void SidechainFilter::setParameters (const Parameters& parameters) noexcept
{
    if (hpfWanted (parameters.scHpf))
        engageStage (hpfRamp, hpfEngage, hpfCornerLog2 (parameters.scHpf), &Coefficients::gHpf, &ChannelState::hpS1,
                     &ChannelState::hpS2);
    else
        hpfEngage.setTarget (0.0f);

    const float tilt = tiltValue (parameters.scTilt);
    // While tilt is inactive its states are not run, so they are cleared before it is switched
    // back on.
    if (! tiltActive && tilt != 0.0f)
    {
        tiltActive = true;
        for (auto& s : state)
            s.tiltA = s.tiltB = 0.0;
    }
    tiltRamp.setTarget (tilt);

    if (parameters.scBand >= 1)
        engageStage (bandRamp, bandEngage, bandCentreLog2 (parameters.scBand), &Coefficients::gBand,
                     &ChannelState::bandS1, &ChannelState::bandS2);
    else
        bandEngage.setTarget (0.0f);

    params = parameters;
}

bool SidechainFilter::isActive() const noexcept
{
    // Tilt has no engage fade; it stays active until its ramp has settled at exactly 0 dB.
    return ! fullyOff (hpfEngage) || ! fullyOff (bandEngage) || tiltActive;
}

SidechainFilter::Coefficients SidechainFilter::computeCoefficients (float hpfLog2, float tiltDb,
                                                                    float bandLog2) const noexcept
{
    Coefficients c;
    c.gHpf = warpedCorner (hpfLog2);
    c.gBand = warpedCorner (bandLog2);
    // m = 10^(-dB/40). Lows are scaled by m and highs by invM, so +6 dB gives m ≈ 0.708 (−3 dB
    // low) and invM ≈ 1.413 (+3 dB high).
    c.m = std::pow (10.0, -static_cast<double> (tiltDb) / 40.0);
    c.invM = 1.0 / c.m;
    c.gTilt = tiltPivotWarp / std::sqrt (c.m);
    return c;
}

double SidechainFilter::warpedCorner (float log2Hz) const noexcept
{
    // The value is turned back into Hz, capped, and prewarped as tan(pi·f/fs); 1 kHz at 48 kHz
    // gives about 0.0655.
    return std::tan (pi * std::min (maxFrequency, std::exp2 (static_cast<double> (log2Hz))) / sampleRate);
}

void SidechainFilter::recomputeNorms() noexcept
{
    // These depend nonlinearly on the gains, so they are recomputed whenever current changes. The
    // high-pass uses Butterworth damping sqrt2, and the band uses damping 1/1.4.
    hpfNorm = 1.0 / (1.0 + sqrt2 * current.gHpf + current.gHpf * current.gHpf);
    bandNorm = 1.0 / (1.0 + current.gBand / 1.4 + current.gBand * current.gBand);
    tiltCoef = current.gTilt / (1.0 + current.gTilt);
}

void SidechainFilter::updateCoefficients() noexcept
{
    const bool ramping = hpfRamp.remaining > 0 || tiltRamp.remaining > 0 || bandRamp.remaining > 0;
    if (ramping)
    {
        // Each ramp that is still running moves on by a full period. The new target is the
        // coefficient set at that period's end, and current walks towards it in 16 equal
        // per-sample steps.
        for (auto* ramp : { &hpfRamp, &tiltRamp, &bandRamp })
            if (ramp->remaining > 0)
                advanceControlPeriod (*ramp, controlPeriod);

        target = computeCoefficients (hpfRamp.current, tiltRamp.current, bandRamp.current);
        constexpr double sixteenth = 1.0 / controlPeriod;
        step.gHpf = (target.gHpf - current.gHpf) * sixteenth;
        step.gBand = (target.gBand - current.gBand) * sixteenth;
        step.gTilt = (target.gTilt - current.gTilt) * sixteenth;
        step.m = (target.m - current.m) * sixteenth;
        step.invM = (target.invM - current.invM) * sixteenth;
        coefficientSteps = controlPeriod;
    }
    else if (coefficientSteps > 0)
    {
        current = target;
        coefficientSteps = 0;
        recomputeNorms();
    }

    // Tilt switches off only when its ramp sits at exactly 0 and the coefficients are settled. The
    // exact landing of the ramps makes this comparison reliable.
    if (tiltActive && coefficientSteps == 0 && tiltRamp.remaining == 0 && tiltRamp.current == 0.0f)
        tiltActive = false;
}

void SidechainFilter::interpolateCoefficients() noexcept
{
    // The last step copies target rather than adding, so accumulated rounding never leaves current
    // off target.
    if (--coefficientSteps == 0)
    {
        current = target;
    }
    else
    {
        current.gHpf += step.gHpf;
        current.gBand += step.gBand;
        current.gTilt += step.gTilt;
        current.m += step.m;
        current.invM += step.invM;
    }
    recomputeNorms();
}

// Tiny states go to zero so that silence does not decay into denormals; a state that a
// non-finite input has poisoned is cleared too, or the detector would stay deaf for good.
void SidechainFilter::cleanStates() noexcept
{
    for (auto& s : state)
    {
        double* values[] = { &s.hpS1, &s.hpS2, &s.tiltA, &s.tiltB, &s.bandS1, &s.bandS2 };
        bool finite = true;
        for (double* v : values)
        {
            finite = finite && std::isfinite (*v);
            // Magnitudes below 1e-20 are flushed on every pass.
            if (std::abs (*v) < 1.0e-20)
                *v = 0.0;
        }
        // One non-finite value clears all six states of that channel.
        if (! finite)
            s = {};
    }
}

void SidechainFilter::process (float* const* channels, int32_t numChannels, int32_t numSamples) noexcept
{
    if (channels == nullptr || numChannels < 1 || numSamples < 1)
        return;

    if (! isActive())
    {
        // The phase keeps counting, so control periods stay aligned with the sample stream when a
        // stage engages again.
        controlPhase = (controlPhase + numSamples) % controlPeriod;
        return;
    }

    float* ch0 = channels[0];
    float* ch1 = numChannels >= 2 ? channels[1] : nullptr;
    int32_t done = 0;
    while (done < numSamples)
    {
        if (controlPhase == 0)
            updateCoefficients();
        // Each chunk ends at a period boundary or at the block end. For example, phase 10 with 100
        // samples gives chunks of 6, then five of 16, then 14, leaving the phase at 14.
        const int32_t count = std::min (controlPeriod - controlPhase, numSamples - done);
        filterSamples (ch0 + done, ch1 != nullptr ? ch1 + done : nullptr, count);
        done += count;
        controlPhase = (controlPhase + count) % controlPeriod;
        // States are cleaned only when a full period is complete.
        if (controlPhase == 0)
            cleanStates();
    }
}

void SidechainFilter::filterSamples (float* ch0, float* ch1, int32_t count) noexcept
{
    // Settled coefficients and stages that are fully in or fully out: the per-sample checks and
    // fades below would change nothing, and the states can stay in registers.
    const auto settledStage = [] (const LinearRamp& engage) noexcept {
        // A stage counts as settled when no fade is running and its target is 0 or 1.
        return engage.remaining == 0 && (engage.target >= 1.0f || engage.target <= 0.0f);
    };
    // With no coefficient interpolation and no fade running, per-sample work reduces to fixed
    // arithmetic.
    if (coefficientSteps == 0 && settledStage (hpfEngage) && settledStage (bandEngage))
    {
        const bool hpfOn = hpfEngage.target >= 1.0f, bandOn = bandEngage.target >= 1.0f, tiltOn = tiltActive;
        const double gH = current.gHpf, gB = current.gBand, m = current.m, invM = current.invM;
        const double hNorm = hpfNorm, bNorm = bandNorm, tCoef = tiltCoef;
        // One loop for each combination of stages, so no sample tests which ones run.
        const auto run = [&] (auto hpf, auto tilt, auto band) noexcept {
            // The arithmetic and stage order match the general loop's fully-in case, so switching
            // between the two paths leaves the output continuous.
            const auto settledStep = [&] (ChannelState& st, double v) noexcept {
                if constexpr (decltype (hpf)::value)
                {
                    const double hp = (v - (sqrt2 + gH) * st.hpS1 - st.hpS2) * hNorm;
                    const double bp = st.hpS1 + gH * hp;
                    st.hpS1 = bp + gH * hp;
                    st.hpS2 += 2.0 * gH * bp;
                    v = hp;
                }
                if constexpr (decltype (tilt)::value)
                {
                    double d = (v - st.tiltA) * tCoef;
                    const double lp = d + st.tiltA;
                    st.tiltA = lp + d;
                    const double e = v + (m - 1.0) * lp;
                    d = (e - st.tiltB) * tCoef;
                    const double lp2 = d + st.tiltB;
                    st.tiltB = lp2 + d;
                    v = (1.0 - invM) * lp2 + invM * e;
                }
                if constexpr (decltype (band)::value)
                {
                    const double u = (v - (gB + bandDamping) * st.bandS1 - st.bandS2) * bNorm * gB;
                    const double bp = st.bandS1 + u;
                    st.bandS1 = bp + u;
                    st.bandS2 += 2.0 * gB * bp;
                    v = bandDamping * bp;
                }
                return v;
            };
            // States are copied locally so they can stay in registers, and they are written back
            // after the loop.
            ChannelState s0 = state[0];
            if (ch1 == nullptr)
                for (int32_t i = 0; i < count; ++i)
                    ch0[i] = static_cast<float> (settledStep (s0, ch0[i]));
            else
            {
                ChannelState s1 = state[1];
                for (int32_t i = 0; i < count; ++i)
                {
                    ch0[i] = static_cast<float> (settledStep (s0, ch0[i]));
                    ch1[i] = static_cast<float> (settledStep (s1, ch1[i]));
                }
                state[1] = s1;
            }
            state[0] = s0;
        };
        // The three nested dispatches pick one of eight instantiations of run.
        withConstant (hpfOn, [&] (auto hpf) noexcept {
            withConstant (tiltOn, [&] (auto tilt) noexcept {
                withConstant (bandOn, [&] (auto band) noexcept { run (hpf, tilt, band); });
            });
        });
        return;
    }

    const int numChannels = ch1 != nullptr ? 2 : 1;
    for (int32_t i = 0; i < count; ++i)
    {
        if (coefficientSteps > 0)
            interpolateCoefficients();

        // For mono, the second lane is 0 and never processed, because numChannels is 1.
        double x[2] = { ch0[i], ch1 != nullptr ? static_cast<double> (ch1[i]) : 0.0 };

        if (! fullyOff (hpfEngage))
        {
            // The filter state always runs, and the output crossfades from the stage input to the
            // stage output, so a fade-in starts from a running filter.
            const float w = engageWeight (hpfEngage.next());
            const bool fullyIn = hpfEngage.remaining == 0 && hpfEngage.target >= 1.0f;
            const double g = current.gHpf;
            for (int c = 0; c < numChannels; ++c)
            {
                auto& s = state[c];
                const double hp = (x[c] - (sqrt2 + g) * s.hpS1 - s.hpS2) * hpfNorm;
                const double bp = s.hpS1 + g * hp;
                s.hpS1 = bp + g * hp;
                s.hpS2 += 2.0 * g * bp;
                x[c] = fullyIn ? hp : x[c] + (hp - x[c]) * w;
            }
        }

        // Tilt needs no crossfade: at 0 dB, m = invM = 1, and the output equals the input exactly.
        if (tiltActive)
        {
            for (int c = 0; c < numChannels; ++c)
            {
                auto& s = state[c];
                double d = (x[c] - s.tiltA) * tiltCoef;
                const double lp = d + s.tiltA;
                s.tiltA = lp + d;
                const double e = x[c] + (current.m - 1.0) * lp;
                d = (e - s.tiltB) * tiltCoef;
                const double lp2 = d + s.tiltB;
                s.tiltB = lp2 + d;
                x[c] = (1.0 - current.invM) * lp2 + current.invM * e;
            }
        }

        if (! fullyOff (bandEngage))
        {
            const float w = engageWeight (bandEngage.next());
            const bool fullyIn = bandEngage.remaining == 0 && bandEngage.target >= 1.0f;
            const double g = current.gBand;
            for (int c = 0; c < numChannels; ++c)
            {
                auto& s = state[c];
                // The band-pass is scaled by bandDamping, which gives it unity gain at the centre
                // frequency.
                const double u = (x[c] - (g + bandDamping) * s.bandS1 - s.bandS2) * bandNorm * g;
                const double bp = s.bandS1 + u;
                s.bandS1 = bp + u;
                s.bandS2 += 2.0 * g * bp;
                const double band = bandDamping * bp;
                x[c] = fullyIn ? band : x[c] + (band - x[c]) * w;
            }
        }

        ch0[i] = static_cast<float> (x[0]);
        if (ch1 != nullptr)
            ch1[i] = static_cast<float> (x[1]);
    }
}
