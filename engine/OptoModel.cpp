/*
 * Turns a fixed table of fitted constants into the per-sample parameters of an optical compressor
 * model. Settings (ratio, attack, release, threshold, cell amount and a blend between four
 * characters) are mapped onto positions along the table's curves. Those positions are then read
 * back by geometric or linear interpolation. deriveCoefficients is the entry point that ties the
 * steps together: it takes the ratio curve first, then derives knees, slopes and thresholds from
 * it, then timing and cell response. It fills both the gain computer's parameters and the values
 * handed to the detectors. Every function is a pure read of the const model, so none of them keeps
 * state between calls.
 */
#include "engine/OptoModel.h"

#include "engine/FastMath.h"

#include <algorithm>
#include <cmath>

namespace
{
// clang-format off
constexpr float fitted[] = {
    // 0..18: detector, peak path and threshold
    0.0f, -6.32266f, 0.45f, 0.06489f, 1.16853f, 0.0f, 0.435175f, 37.0801f, 0.180435f, 3.59462f,
    0.167825f, -0.062407f, 0.989293f, -8.651743e-05f, 0.471383f, 7.43449f, -7.21197f, 8.67527f, 1.09004f,
    // 19..22 ratio breakpoints
    2.0f, 4.0f, 6.0f, 10.0f,
    // 23..26 slope, 27..30 knee, 31..34 curvature, 35..38 threshold offset
    0.57123f, 0.598309f, 0.748555f, 0.937843f,
    6.33609f, 6.41269f, 6.48789f, 6.58264f,
    0.0f, 0.00227854f, 0.0002512146f, -0.00230291f,
    -0.0764574f, 0.0f, 1.2981f, 2.9335f,
    // 39 ceiling, 40 softness
    40.4f, 0.7f,
    // 41..44 static gain, 45..48 attack time scale
    -0.0515f, -0.3438f, -0.64f, -1.1932f,
    0.931154f, 1.0f, 1.07471f, 1.16883f,
    // 49 peak knee exponent
    1.14788f,
    // 50..60 attack time ms by attack position
    1.1681f, 1.1681f, 1.1681f, 2.5005f, 3.4643f, 5.3512f, 10.642f, 13.699f, 14.273f, 18.7f, 20.706f,
    // 61..71 envelope attack time constant ms
    0.05f, 0.05f, 0.05f, 0.05f, 0.812146f, 2.50468f, 6.69518f, 8.18045f, 7.60922f, 12.7162f, 15.1877f,
    // 72..82 largest attack speed dB/s
    100000.0f, 100000.0f, 100000.0f, 3000.0f, 2000.0f, 1200.0f, 600.0f, 300.0f, 220.0f, 170.0f, 140.0f,
    // 83..93 release speed dB/s by release position
    2300.27f, 2300.27f, 1020.02f, 343.742f, 140.506f, 75.5132f, 46.6996f, 24.1229f, 9.81425f, 1.68214f, 0.3f,
    // 94 discharge speed, 95 discharge knee
    0.0f, 0.5f,
    // 96..106 peak detector attack scale by attack position
    0.0341912f, 0.0341912f, 0.0341912f, 1.0f, 1.0f, 1.0f, 2.03674f, 5.1123f, 11.591f, 12.2748f, 13.4691f,
    // 107..117 release speed multiplier by attack position
    1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.15162f, 1.34404f, 1.70694f, 1.69331f, 1.72582f,
    // 118..124 release factor and tail
    2.6f, 0.5f, 0.4f, 1.0f, 0.87f, 6.46448f, 9.0f,
    // 125 mode 1 attack scale, 126 mode 1 release multiplier
    1.05499f, 1.02054f,
    // 127..137 mode 1 release multiplier by release position
    1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.17567f, 1.17589f, 1.0f,
    // 138..140 let-through
    1.0f, 7.34758f, 0.25f,
    // 141..147 cell
    0.927994f, 0.0f, 1.77126f, 21.1475f, 28.8244f, 0.205471f, 0.25913f,
    // 148..151 memory
    2.0f, 4.0f, 6.0f, 1.0f,
    // by character (Classic, Punch, Silk, Air)
    1.0f, 0.6f, 1.6f, 1.0f,   // 152 attack scale
    1.0f, 0.7f, 1.3f, 1.0f,   // 156 time scale
    1.0f, 0.5f, 1.5f, 1.0f,   // 160 slow share scale
    0.5f, 0.5f, 0.0f, 0.5f,   // 164 memory onset
    1.0f, 0.6f, 1.0f, 1.0f,   // 168 knee scale
    0.0f, 0.0f, 6.0f, 0.0f,   // 172 knee addition dB
    1.0f, 0.0f, 0.0f, 0.0f,   // 176 static gain weight
    // 180 threshold deviation per unit of tolerance, dB
    2.0f,
};
// clang-format on
static_assert (sizeof (fitted) / sizeof (fitted[0]) == OptoModel::size, "the table holds every constant");

// Built at compile time so the global below needs no runtime work; the static_assert above
// guarantees the loop reads exactly the table's entries.
constexpr OptoModel makeFittedModel()
{
    OptoModel model {};
    for (int i = 0; i < OptoModel::size; ++i)
        model.values[static_cast<std::size_t> (i)] = fitted[i];
    return model;
}
} // namespace

// The single shared table every caller reads; being const, it cannot be changed after
// initialisation.
const OptoModel fittedOptoModel = makeFittedModel();

namespace
{
// 1 - e^-x without cancellation.
double oneMinusExp (double x) noexcept { return -std::expm1 (-x); }

// Rejects NaN, infinities, zero and negatives in one test, so callers can fall back to a neutral
// scale.
bool isPositive (double x) noexcept { return std::isfinite (x) && x > 0.0; }

// The float nearest to 0.05: release positions are measured from it.
constexpr double shortestRelease = static_cast<double> (0.05f);
} // namespace

// Linear blend of one character slot: mix 0 gives from, mix 1 gives to. For example, attack scale
// from Classic (0) to Punch (1) at mix 0.25 gives 1 + (0.6 - 1) * 0.25 = 0.9.
float byCharacter (const OptoModel& model, int index, const CharacterBlend& character) noexcept
{
    const float a = model[index + std::clamp (character.from, 0, 3)];
    const float b = model[index + std::clamp (character.to, 0, 3)];
    return a + (b - a) * character.mix;
}

RatioCurve ratioCurve (const OptoModel& model, float ratio) noexcept
{
    using namespace opto;
    const float* bp = model.row (ratioBreakpoints);
    const double x = std::clamp (std::isnan (ratio) ? static_cast<double> (bp[1]) : static_cast<double> (ratio),
                                 static_cast<double> (bp[0]), static_cast<double> (bp[3]));

    // Selects the segment i in 0..2 for four breakpoints. A flat or descending segment leaves f at
    // 0, which keeps the log ratio from dividing by zero.
    const int i = (x > bp[1] ? 1 : 0) + (x > bp[2] ? 1 : 0);
    double f = 0.0;
    if (bp[i + 1] > bp[i])
        f = std::clamp (std::log (x / bp[i]) / std::log (static_cast<double> (bp[i + 1]) / bp[i]), 0.0, 1.0);

    const auto lerp = [&] (int k) {
        const double a = model[k + i];
        return a + (model[k + 1 + i] - a) * f;
    };

    RatioCurve rc;
    rc.slope = static_cast<float> (lerp (ratioSlope));
    // The floors keep the knee from collapsing to zero and the attack scale from reaching zero.
    // Curvature is kept non-negative and the static gain never above 0 dB.
    rc.knee = static_cast<float> (std::max (lerp (ratioKneeDb), 0.1));
    rc.curvature = static_cast<float> (std::max (lerp (ratioCurvature), 0.0));
    rc.thresholdOffset = static_cast<float> (lerp (ratioThresholdOffsetDb));
    rc.staticGainDb = static_cast<float> (std::min (lerp (ratioStaticGainDb), 0.0));
    rc.attackScale = static_cast<float> (std::max (lerp (ratioAttackScale), 0.05));
    return rc;
}

// The position is clamped to 0..10 and a NaN position reads as 5; index 9 is the last segment, so
// x = 10 reads table[10] exactly. For example, envelope attack at position 3.5 reads 0.05 and
// 0.812146, giving 0.05 * (16.24)^0.5 ≈ 0.20 ms. Any non-positive neighbour falls back to linear
// interpolation.
double curveAt (const float* table, double position) noexcept
{
    const double x = std::isnan (position) ? 5.0 : std::clamp (position, 0.0, 10.0);
    const int i = std::min (static_cast<int> (x), 9);
    const double a = table[i], b = table[i + 1], t = x - i;
    if (a > 0.0 && b > 0.0)
        return a * std::pow (b / a, t);
    return a + (b - a) * t;
}

AttackPosition attackPosition (const OptoModel& model, double attackMs) noexcept
{
    const double A = (std::isnan (attackMs) || attackMs <= 0.0) ? 10.0 : attackMs;
    const float* times = model.row (opto::attackTimeMs);
    const double lo = std::max (static_cast<double> (times[2]), 0.001);
    const double hi = std::max (static_cast<double> (times[10]), lo);
    if (A <= lo)
        return { 2.0, A / lo };
    if (A >= hi)
        return { 10.0, A / hi };
    for (int i = 2; i <= 9; ++i)
    {
        const double a = times[i], b = times[i + 1];
        if (A <= b)
        {
            // Equal neighbours (the fitted table repeats its first entries) would make the log
            // ratio divide by zero, so the upper position is taken instead.
            if (b <= a || a <= 0.0)
                return { i + 1.0, 1.0 };
            return { i + std::clamp (std::log (A / a) / std::log (b / a), 0.0, 1.0), 1.0 };
        }
    }
    return { 10.0, 1.0 };
}

double releasePosition (double releaseSeconds) noexcept
{
    // For example, 0.4 s gives 10 * ln 8 / ln 200 ≈ 3.93. Clamping to the float-rounded 0.05 makes
    // the shortest release land exactly on 0.
    const double S = std::isnan (releaseSeconds) ? 0.4 : std::clamp (releaseSeconds, shortestRelease, 10.0);
    return 10.0 * std::log (S / shortestRelease) / std::log (10.0 / shortestRelease);
}

OptoTiming makeOptoTiming (const OptoModel& model, double attackMs, double releaseSeconds, double sampleRate,
                           double timeScale, bool mode1, double ratioScale) noexcept
{
    using namespace opto;
    // A non-positive sample rate falls back to 48 kHz. An invalid time scale means unscaled; it
    // divides speeds, so a larger scale means slower movement.
    const double fs = sampleRate > 0.0 ? sampleRate : 48000.0;
    const double g = isPositive (timeScale) ? timeScale : 1.0;
    OptoTiming t;

    const auto [P, excess] = attackPosition (model, attackMs);
    // B is the envelope attack time in seconds; D is the largest attack speed in dB/s; F is the
    // discharge speed, also divided by the time scale.
    double B = std::max (curveAt (model.row (envelopeAttackMs), P), 0.0) * 0.001;
    double D = std::max (curveAt (model.row (maxAttackSpeedDbPerS), P), 0.001);
    double F = std::max (static_cast<double> (model[dischargeSpeedDbPerS]), 0.0) / g;

    double m = 1.0;
    if (! mode1)
    {
        // Linear, not geometric: the scale table starts far below 1.
        const float* scales = model.row (detectorAttackScale);
        const double x = std::clamp (P, 0.0, 10.0);
        const int i = std::min (static_cast<int> (x), 9);
        m = std::max (scales[i] + (scales[i + 1] - static_cast<double> (scales[i])) * (x - i), 0.01);
    }
    t.detectorAttackScale = static_cast<float> (m);

    // Each attack scale stretches the envelope time and slows the speed limit by the same factor,
    // keeping both changes consistent.
    if (isPositive (ratioScale) && ratioScale != 1.0)
    {
        D /= ratioScale;
        B *= ratioScale;
    }
    if (mode1 && isPositive (model[mode1AttackScale]))
    {
        D /= model[mode1AttackScale];
        B *= model[mode1AttackScale];
    }

    // An attack longer than the fitted range stretches attack further by the excess; a shorter one
    // is only recorded as a speed-up, floored at 0.05.
    if (excess > 1.0)
    {
        F /= excess;
        t.detectorAttackScale = static_cast<float> (excess * m);
        D /= excess;
        B *= excess;
    }
    else if (excess < 1.0)
    {
        t.attackSpeedUp = static_cast<float> (std::max (excess, 0.05));
    }

    // A one-pole coefficient 1 - e^(-1/(B*fs)); an envelope time of zero gives 1, meaning the
    // envelope follows at once.
    t.attackCoef = B * fs > 1.0e-6 ? static_cast<float> (oneMinusExp (1.0 / (B * fs))) : 1.0f;
    t.maxAttackStep = static_cast<float> (D / fs);

    const double Q = releasePosition (releaseSeconds);

    // The release speed comes from the release position. Mode 1 reads its own release curve, while
    // other modes scale the release by the attack position.
    double L = std::max (curveAt (model.row (releaseSpeedDbPerS), Q), 0.0) / g;
    if (mode1)
    {
        if (isPositive (model[mode1ReleaseMultiplier]))
            L *= std::max (curveAt (model.row (mode1ReleaseByPosition), Q), 0.01) * model[mode1ReleaseMultiplier];
    }
    else
    {
        L *= std::max (curveAt (model.row (releaseMultiplier), P), 0.01);
    }

    t.releaseSpeed = static_cast<float> (L);
    t.releaseStep = static_cast<float> (L / fs);
    t.dischargeStep = static_cast<float> (F / fs);

    const double N = std::min (10.0, static_cast<double> (model[releaseTailStart]));
    // Tail weight ramps from 0 at release position N to 1 at 10. With the fitted N = 9, position
    // 9.5 gives 0.5. If N is 10 or more, the weight switches fully on only at position 10.
    t.tailWeight = static_cast<float> (N < 10.0 ? std::clamp ((Q - N) / (10.0 - N), 0.0, 1.0) : (Q >= 10.0 ? 1.0 : 0.0));
    t.tailCoef = static_cast<float> (
        oneMinusExp (1.0 / (std::max (static_cast<double> (model[releaseTailSeconds]), 0.001) * g * fs)));
    t.tailFloor = std::max (model[releaseTailFloorDb], 0.0f);

    const float through = model[letThroughAmount];
    // The let-through amount is kept in 0..1. The gap and depth inverses become 0 when their dB
    // value is too small, so nothing is divided by zero.
    t.letThrough = std::isnan (through) ? 0.0f : std::clamp (through, 0.0f, 1.0f);
    t.letThroughGapInv = model[letThroughGapDb] > 0.001f ? 1.0f / model[letThroughGapDb] : 0.0f;
    t.letThroughDepthInv = model[letThroughDepthDb] > 0.01f ? 1.0f / model[letThroughDepthDb] : 0.0f;
    return t;
}

CellParams makeCellParams (const OptoModel& model, double sampleRate, double cellValue, double attackTimeScale,
                           double timeScale, double slowScale, double memoryOnset) noexcept
{
    using namespace opto;
    // The stage rates are 1 / (time * fs) with a 1 µs floor. For example, the fitted 0.927994 ms
    // fast attack at 48 kHz gives 1 / 44.5 ≈ 0.0225 per sample. Attack times scale by the attack
    // scale and release times by the time scale.
    const double fs = sampleRate > 0.0 ? sampleRate : 48000.0;
    const double d = isPositive (attackTimeScale) ? attackTimeScale : 1.0;
    const double g = isPositive (timeScale) ? timeScale : 1.0;
    const double m = std::isnan (cellValue) ? 0.5 : std::clamp (cellValue, 0.0, 1.0);

    const auto rate = [fs] (double ms, double scale) {
        return static_cast<float> (1.0 / (std::max (ms * 0.001 * scale, 1.0e-6) * fs));
    };

    CellParams c;
    c.fastAttackRate = rate (model[cellFastAttackMs], d);
    c.sensitivityBoost = std::max (model[cellSensitivityBoost], 0.0f);
    c.fastReleaseRate = rate (model[cellFastReleaseMs], g);
    c.slowAttackRate = rate (model[cellSlowAttackMs], d);
    c.slowReleaseRate = rate (model[cellSlowReleaseMs], g);
    // The slow stage's share grows with the cell amount until 0.5 and is then full. It is capped
    // at 0.95, so the fast stage always keeps part of the response.
    c.slowShare = static_cast<float> (
        std::clamp (std::min (2.0 * m, 1.0) * model[cellSlowShare] * std::max (slowScale, 0.0), 0.0, 0.95));
    c.slowCoupling = std::clamp (model[cellSlowCoupling], 0.0f, 1.0f);
    c.memoryChargeCoef = static_cast<float> (
        oneMinusExp (1.0 / (std::max (static_cast<double> (model[memoryChargeSeconds]), 0.001) * fs)));
    c.memoryDischargeCoef = static_cast<float> (
        oneMinusExp (1.0 / (std::max (static_cast<double> (model[memoryDischargeSeconds]), 0.001) * fs)));
    // Memory starts at the onset cell amount and is full at 1, per dB of depth. For example, onset
    // 0.5 and cell 0.75 give 0.5 * 1 / 6 ≈ 0.083 with the fitted amount and depth.
    const double q = std::clamp (memoryOnset, 0.0, 0.999);
    c.memoryAmount = static_cast<float> (std::max (static_cast<double> (model[memoryAmount]), 0.0)
                                         * std::clamp ((m - q) / (1.0 - q), 0.0, 1.0)
                                         / std::max (static_cast<double> (model[memoryDepthDb]), 0.01));
    return c;
}

// Its order matters: the ratio curve feeds the knees, slopes, thresholds and timing, and the level
// threshold must be set before the negative offset is derived from it.
void deriveCoefficients (const OptoModel& model, const CoefficientInputs& in, GainComputerParams& p,
                         DetectorHandover& detector) noexcept
{
    using namespace opto;
    const auto orIfNan = [] (float v, float fallback) { return std::isnan (v) ? fallback : v; };
    const CharacterBlend& ch = in.character;

    const double ratio = std::exp (static_cast<double> (in.logRatio));
    const RatioCurve rc = ratioCurve (model, static_cast<float> (ratio));
    p.slope = rc.slope;
    p.curvature = rc.curvature;

    p.levelKnee = std::max (byCharacter (model, charKneeScale, ch) * rc.knee + byCharacter (model, charKneeAddDb, ch), 0.1f);
    p.levelKneeInv = 1.0f / p.levelKnee;

    const float kneeExponent = model[peakKneeRatioExponent];
    // Scales the peak knee by (ratio / 4) to the power of the exponent, so at a ratio of 4 the
    // peak knee is just the level knee times its factor.
    const double u = (! std::isnan (kneeExponent) && kneeExponent != 0.0f) ? std::pow (ratio * 0.25, static_cast<double> (kneeExponent)) : 1.0;
    p.peakKnee = static_cast<float> (std::max (p.levelKnee * orIfNan (model[peakKneeFactor], 1.0f) * u, 0.1));
    p.peakKneeInv = 1.0f / p.peakKnee;

    // E is split between the extra stage and the peak path, and the two shares always add up to E.
    const float E = std::clamp (orIfNan (model[peakSlopeFactor], 1.0f) * rc.slope, 0.0f, 0.999f);
    const float H = std::clamp (orIfNan (model[extraSlopeShare], 0.0f), 0.0f, 0.95f);
    p.extraWeight = H * E;
    p.peakSlope = (1.0f - H) * E;

    p.extraKnee = std::max (orIfNan (model[extraKneeDb], 8.0f), 0.1f);
    p.extraKneeInv = 1.0f / p.extraKnee;
    p.extraOffset = orIfNan (model[extraOffsetDb], 0.0f);

    p.ceiling = model[ceilingDb];
    p.peakCurvature = std::max (orIfNan (model[peakCurvatureOffset], 0.0f) + rc.curvature, 0.0f);
    p.ceilingSoftness = std::max (model[ceilingSoftnessDb], 0.01f);

    const float T = in.threshold, R = in.headroom;
    // Both thresholds share the threshold-dependent base and subtract the headroom. The peak
    // threshold also adds its own extra slope in T.
    const float base = T * model[thresholdSlope] + model[thresholdOffsetDb] + rc.thresholdOffset;
    p.levelThreshold = base - R - model[levelThresholdOffsetDb];
    p.peakThreshold = T * model[peakExtraThresholdSlope] + base - R - model[peakThresholdOffsetDb];

    const float timeScale = byCharacter (model, charTimeScale, ch);
    p.timing = makeOptoTiming (model, std::exp (static_cast<double> (in.logAttack)),
                               std::exp (static_cast<double> (in.logRelease)), in.sampleRate, timeScale,
                               in.arModeTo == 1, rc.attackScale);
    p.cell = makeCellParams (model, in.sampleRate, in.cell, byCharacter (model, charAttackScale, ch) * rc.attackScale,
                             timeScale, byCharacter (model, charSlowShareScale, ch),
                             byCharacter (model, charMemoryOnset, ch));

    float negOffset = 0.0f;
    // Left at 0 when the table's offset is -200 dB or lower.
    if (model[powerNegOffsetDb] > -200.0f)
        negOffset = fastExp2 ((model[powerNegOffsetDb] + p.levelThreshold) * 0.1660964f);

    const float release = p.timing.releaseSpeed;
    // Detectors get sanitised values: NaN or negative release becomes 0, and a non-positive attack
    // scale becomes 1.
    detector.releaseRateDb = std::isnan (release) ? 0.0f : std::max (release, 0.0f);
    detector.attackScale = isPositive (p.timing.detectorAttackScale) ? p.timing.detectorAttackScale : 1.0;
    detector.negOffset = isPositive (negOffset) ? negOffset : 0.0f;

    p.staticGain = cellStaticGain (model, in.logRatio, ch);
}

// The ratio curve's static gain is already at most 0 dB, so after weighting only a negative value
// is converted. Otherwise the gain is exactly 1.
float cellStaticGain (const OptoModel& model, float logRatio, const CharacterBlend& character) noexcept
{
    const float ratio = static_cast<float> (std::exp (static_cast<double> (logRatio)));
    const float x = byCharacter (model, opto::charStaticGainWeight, character) * ratioCurve (model, ratio).staticGainDb;
    return x < 0.0f ? fastExp2 (x * 0.1660964f) : 1.0f;
}
