/*
 * Implements the per-channel analog character models: a transformer that adds a low-passed
 * flux-saturation residual to the signal (the output kind also runs a matched resonance low-pass
 * and an optional shelf), a tube stage with static even and odd terms plus a drive-dependent
 * curvature from two oppositely biased tanh halves, and a Butterworth coupling high-pass.
 * CharacterState holds two channels of the transformer and tube models, and its processOutput runs
 * the tube stage before the output transformer's saturation. Each block ramps level and drive
 * linearly from the previous block's values to the new targets. After clear, the first block jumps
 * straight to its targets instead of ramping. prepare must run before processing, and a tuning or
 * tolerance change redesigns the affected filters. With MIRRA_PAIRED_LANES the stereo paths run
 * both channels in SSE lanes, repeating the scalar operations in the same order.
 */
#include "engine/CharacterChain.h"

#include "engine/FastMath.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

// The crossfade duplicates whole states on the audio thread, so these types must stay copyable as
// plain bytes: no owning pointers, containers or user-defined copy constructors.
static_assert (std::is_trivially_copyable_v<CharacterState>, "the character crossfade copies states on the audio thread");
static_assert (std::is_trivially_copyable_v<TransformerModel>);
static_assert (std::is_trivially_copyable_v<CouplingHighPass>);

namespace
{
constexpr double pi = 3.14159265358979323846;

// Transformer designs.
constexpr double fluxCornerHz = 80.0;
constexpr double maxCornerOfRate = 0.49; // one-pole and coupling corners stay below 0.49 fs
// Pole frequency and Q of the output transformer's matched resonance low-pass; design scales the
// frequency by 1 + deviation.
constexpr double resonanceHz = 34471.8;
constexpr double resonanceQ = 0.61132;
// Lower match point of the resonance design, min (0.25 fs, 10 kHz): 10 kHz at 48 kHz, 8 kHz at 32
// kHz.
constexpr double resonanceMatchLowHz = 10000.0;
constexpr double resonanceMatchLowOfRate = 0.25;
constexpr double shelfCornerHz = 9000.0;
constexpr double shelfQ = 0.9;
// Transformer drive law: the amount is 10^(drive x 2.5 / 20) x driveScale x level, so drive 4 adds
// 10 dB, a factor of about 3.16.
constexpr double driveDbPerUnit = 2.5;
constexpr double driveScaleAt0Db = 0.01;
// Below this amount the direct residual form would divide by almost zero, so it returns 0 instead.
constexpr float amountFloor = 1e-9f;
constexpr float seriesLimit = fastmath::residualSeriesLimit; // squared argument below which the series forms hold

// Tube.
constexpr double evenBase = 3.209e-5;
constexpr double oddBase = -1.95e-5;
constexpr float levelFloor = 1e-9f;
// H, the level-scaled input of the static terms, is clamped to +/-64. D, the input to the drive
// curvature, is clamped to +/-10000.
constexpr float staticLimit = 64.0f;
constexpr float inputLimit = 10000.0f;
// Tube drive law, worked in beginBlock: drive 10 gives k = 2.2 and drive 9 gives 2.2 x
// 10^(-0.148), about 1.56. At drive 1, k = 2.2 x 10^(-1.332), about 0.102. Below 1, k scales
// linearly, so drive 0.5 gives about 0.051.
constexpr double maxDrive = 10.0;
constexpr double driveAtMax = 2.2;
constexpr double driveDbPerStep = 2.96;
// Keeps the atanh argument strictly inside (-1, 1), so the log ratio stays finite.
constexpr float atanhLimit = 0.99999f;

// Shared trailing-silence rule of the models: run lengths and the floor of a decayed state.
constexpr int32_t silenceRun = BiquadSection::silenceRun;
constexpr double silenceFloor = BiquadSection::silenceFloor;

// A zero, negative or NaN rate fails the comparison and falls back to 48 kHz, which keeps every
// tan (pi f / fs) finite.
double validRate (double rate) noexcept { return rate > 0.0 ? rate : 48000.0; }

// Prewarped one-pole gain b / (1 + b) with b = tan (pi fc / fs). The corner is capped at 0.49 fs
// to stay below the tan pole at fs / 2. Example: 80 Hz at 48 kHz gives b of about 0.005236 and a
// coefficient of about 0.005209.
double onePoleCoefficient (double cornerHz, double fs) noexcept
{
    const double b = std::tan (pi * std::min (maxCornerOfRate * fs, cornerHz) / fs);
    return b / (b + 1.0);
}

// Counts exact zeros back from the end of the block, stopping at silenceRun. With n = 100 and the
// last 10 samples zero it returns 10; with an all-zero block it returns 64, not 100.
int32_t trailingZeros (const float* x, int32_t n) noexcept
{
    int32_t z = 0;
    while (z < n && z < silenceRun && x[n - 1 - z] == 0.0f)
        ++z;
    return z;
}

// One transformer's block: the per-block values of saturate, so one and two channels share the
// per-sample law.
struct SaturationRun
{
    // The run works on copies of the model's state (G, s, amount), and finish writes them back.
    // Nothing else may touch the model between construction and finish.
    TransformerModel& model;
    float target, step, amount;
    double G, s;
    int32_t zeros, n;

    // target is the amount at the end of the block. After clear (prime set) the current amount
    // jumps to target, so the first block does not ramp up from a stale value. step spreads the
    // change over n samples; callers guarantee n >= 1.
    SaturationRun (TransformerModel& m, const float* x, int32_t count, float level, float drive) noexcept
        : model (m), n (count)
    {
        target = (float) (std::pow (10.0, (double) drive * driveDbPerUnit / 20.0) * (double) m.driveScale * (double) level);
        if (m.prime)
        {
            m.amount = target;
            m.prime = false;
        }
        zeros = trailingZeros (x, n);
        amount = m.amount;
        step = (target - amount) / (float) n;
        G = m.lpCoef;
        s = m.lpState;
    }

    // The flux-saturation residual of the low-passed sample v at the given amount.
    static float residual (float v, float amount) noexcept
    {
        // The series branch is the same quantity rewritten: amount^2 v^3 series (z^2) equals z^3
        // series (z^2) / amount. It therefore needs no division by amount.
        const float z = v * amount;
        const float zz = z * z;
        if (zz < seriesLimit)
            return amount * amount * (v * v * v) * tanhResidualSeries (zz); // holds at amount 0 as well
        return amount <= amountFloor ? 0.0f : tanhResidual (z) / amount;
    }

    float next (float u) noexcept
    {
        // Trapezoidal one-pole: v = G u + (1 - G) s, and the new state 2 v - s expands to 2 G u +
        // (1 - 2 G) s. The amount is stepped before use, so sample i sees amount + (i + 1) x step,
        // and the last sample sees the target.
        const auto v = (float) (G * (double) u + (1.0 - G) * s);
        amount += step;
        const float r = residual (v, amount);
        s = 2.0 * G * (double) u + (1.0 - 2.0 * G) * s;
        return u + r;
    }

    void finish() noexcept
    {
        // An all-zero block, or a trailing run that reached silenceRun, extends the previous run
        // (capped at 64); otherwise the run restarts at this block's trailing count. Example: a
        // previous run of 40 plus a 32-sample all-zero block gives min (64, 72) = 64, and the
        // state may then be flushed.
        model.zeroRun = (zeros == n || zeros == silenceRun) ? std::min (silenceRun, zeros + model.zeroRun) : zeros;
        if (model.zeroRun >= silenceRun && std::abs (s) < silenceFloor)
            s = 0.0;
        model.lpState = s;
        // Storing the exact target, rather than the float-accumulated amount, keeps rounding in
        // step from drifting across blocks.
        model.amount = target;
    }
};

#if MIRRA_PAIRED_LANES
// SaturationRun::next for two runs at once, one per lane of an SSE2 register: the same operations
// in the same order on each lane, so each channel's result is exactly the scalar one. Two samples
// go per step: their low-passed values and amounts fill all four float lanes, so the residual's
// series is taken once for both. Where any lane leaves the series form, that step's residuals
// are taken one lane at a time.
void runInLanes (SaturationRun& a, SaturationRun& b, float* x0, float* x1, int32_t n) noexcept
{
    // Lane 0 carries channel 0 (run a) and lane 1 carries channel 1 (run b): _mm_set_ps and
    // _mm_set_pd list their lanes high to low.
    const __m128d one = _mm_set1_pd (1.0);
    const __m128d G = _mm_set_pd (b.G, a.G);
    const __m128d keep = _mm_sub_pd (one, G);
    const __m128d twoG = _mm_mul_pd (_mm_set1_pd (2.0), G);
    const __m128d keepTwice = _mm_sub_pd (one, twoG);
    // The upper step and amount lanes stay zero. The pair loop only moves the low two lanes into
    // the residual inputs, and on the single-sample path those zero lanes give a zero residual.
    const __m128 step = _mm_set_ps (0.0f, 0.0f, b.step, a.step);
    const __m128 limit = _mm_set1_ps (seriesLimit);
    const __m128 s0 = _mm_set1_ps (fastmath::residualS0), s1 = _mm_set1_ps (fastmath::residualS1),
                 s2 = _mm_set1_ps (fastmath::residualS2), s3 = _mm_set1_ps (fastmath::residualS3);
    __m128d s = _mm_set_pd (b.s, a.s);
    __m128 amount = _mm_set_ps (0.0f, 0.0f, b.amount, a.amount);

    // The low-passed value of input pair u, then the state moved on past it.
    const auto lowPass = [&] (__m128d u) noexcept {
        const __m128 v = _mm_cvtpd_ps (_mm_add_pd (_mm_mul_pd (G, u), _mm_mul_pd (keep, s)));
        s = _mm_add_pd (_mm_mul_pd (twoG, u), _mm_mul_pd (keepTwice, s));
        return v;
    };
    // Residuals of every lane of v at the amounts am; lanes is 3 (one sample) or 15 (two).
    const auto residuals = [&] (__m128 v, __m128 am, int lanes) noexcept {
        const __m128 z = _mm_mul_ps (v, am);
        const __m128 zz = _mm_mul_ps (z, z);
        // lanes is a bit mask over the four float lanes. Only lanes in the mask must be inside the
        // series range; otherwise every lane goes through the scalar residual.
        if ((_mm_movemask_ps (_mm_cmplt_ps (zz, limit)) & lanes) == lanes)
        {
            const __m128 series = _mm_add_ps (
                _mm_mul_ps (_mm_add_ps (_mm_mul_ps (_mm_add_ps (_mm_mul_ps (s3, zz), s2), zz), s1), zz), s0);
            const __m128 cube = _mm_mul_ps (_mm_mul_ps (v, v), v);
            return _mm_mul_ps (_mm_mul_ps (_mm_mul_ps (am, am), cube), series);
        }
        alignas (16) float vs[4], as[4], r[4];
        _mm_store_ps (vs, v);
        _mm_store_ps (as, am);
        for (int k = 0; k < 4; ++k)
            r[k] = SaturationRun::residual (vs[k], as[k]);
        return _mm_load_ps (r);
    };

    int32_t i = 0;
    for (; i + 2 <= n; i += 2)
    {
        // Lanes: channel 0 and 1 at sample i, then at sample i + 1.
        const __m128 x = _mm_unpacklo_ps (lanes::loadTwo (x0 + i), lanes::loadTwo (x1 + i));
        // The two lowPass calls must stay in sample order: each one moves the shared state s on
        // past its sample before the next reads it.
        const __m128 vFirst = lowPass (_mm_cvtps_pd (x));
        const __m128 vSecond = lowPass (_mm_cvtps_pd (_mm_movehl_ps (x, x)));
        // The amount is advanced once per sample, exactly as two scalar next calls would do.
        const __m128 amountFirst = _mm_add_ps (amount, step);
        amount = _mm_add_ps (amountFirst, step);
        const __m128 r = residuals (_mm_movelh_ps (vFirst, vSecond), _mm_movelh_ps (amountFirst, amount), 15);
        // Back to channel order: channel 0's two samples, then channel 1's.
        const __m128 y = _mm_shuffle_ps (_mm_add_ps (x, r), _mm_add_ps (x, r), _MM_SHUFFLE (3, 1, 2, 0));
        lanes::storeTwo (y, x0 + i);
        lanes::storeTwo (_mm_movehl_ps (y, y), x1 + i);
    }
    if (i < n)
    {
        // Odd last sample: the lanes hold x0[i], x1[i], 0, 0, so only mask 3 is checked.
        const __m128 x = _mm_unpacklo_ps (_mm_load_ss (x0 + i), _mm_load_ss (x1 + i));
        const __m128 v = lowPass (_mm_cvtps_pd (x));
        amount = _mm_add_ps (amount, step);
        const __m128 y = _mm_add_ps (x, residuals (v, amount, 3));
        _mm_store_ss (x0 + i, y);
        // The shuffle brings lane 1 (channel 1's result) down to lane 0 for the single-float
        // store.
        _mm_store_ss (x1 + i, _mm_shuffle_ps (y, y, 1));
    }

    // Hands the final states and amounts back to the runs; finish then applies the silence rule
    // and writes them to the models.
    alignas (16) double ss[2];
    alignas (16) float as[4];
    _mm_store_pd (ss, s);
    _mm_store_ps (as, amount);
    a.s = ss[0];
    b.s = ss[1];
    a.amount = as[0];
    b.amount = as[1];
}
#endif

float clampInput (float v) noexcept { return std::clamp (v, -inputLimit, inputLimit); }

// atanh (q) / q - 1, with its series for small q.
float atanhRatioMinusOne (float q) noexcept
{
    // Series of atanh (q) / q - 1 = q^2/3 + q^4/5 + q^6/7 + q^8/9, in Horner form.
    const float qq = q * q;
    if (qq < seriesLimit)
        return (((qq / 9.0f + 1.0f / 7.0f) * qq + 1.0f / 5.0f) * qq + 1.0f / 3.0f) * qq;
    return 0.5f * std::log ((1.0f + q) / (1.0f - q)) / q - 1.0f;
}

// tanh (p) / p - 1, with a short series for small p.
float tanhRatioMinusOne (float p) noexcept
{
    const float pp = p * p;
    // Uses the first three coefficients of the series that the residual forms use with four. The
    // product is tanh (p) / p - 1 in the same series terms.
    if (pp < seriesLimit)
        return ((fastmath::residualS1 + fastmath::residualS2 * pp) * pp + fastmath::residualS0) * pp;
    return padeTanh (p) / p - 1.0f;
}
} // namespace

const CharacterTuning& characterTuningFor (int32_t character) noexcept
{
    // An out-of-range index is clamped rather than rejected: -3 selects row 0, and a too-large
    // index selects the last row.
    return characterTunings[std::clamp (character, (int32_t) 0, (int32_t) numCharacters - 1)];
}

//==============================================================================
void TransformerModel::prepare (int32_t newKind, double rate) noexcept
{
    // Kind and rate must be set before design reads them. clear comes last and sets prime, so the
    // next block starts at its targets.
    kind = newKind;
    sampleRate = validRate (rate);
    design();
    clear();
}

void TransformerModel::design() noexcept
{
    const double fs = sampleRate;
    const double d = deviation;
    // Every corner here scales by 1 + deviation, so a deviation of 0.02 moves the 80 Hz flux
    // corner to 81.6 Hz.
    lpCoef = onePoleCoefficient ((1.0 + d) * fluxCornerHz, fs);
    // Match points at 44.1 kHz: fLow = min (11025, 10000) = 10 kHz and fHigh = min (20286, 20000)
    // = 20 kHz. At 32 kHz they are 8 kHz and 14.72 kHz.
    designMatchedLowPass (resonance, (1.0 + d) * resonanceHz, resonanceQ, fs,
                          std::min (resonanceMatchLowOfRate * fs, resonanceMatchLowHz), matchHighFrequency (fs));
    // A shelf gain of exactly 0 dB makes the shelf the identity and sets shelfBypass, so
    // applyLinear skips it.
    shelfBypass = designShelfOrIdentity (shelf, shelfCornerHz, shelfDb, shelfQ, fs);
}

void TransformerModel::setTuning (const CharacterTuning& row) noexcept
{
    // driveScale = 0.01 x 10^(dB / 20) is a plain gain and needs no redesign. Only a change in
    // shelf gain reruns design.
    driveScale = (float) (driveScaleAt0Db * std::pow (10.0, (double) row[CharacterTuning::transformerDriveDb] / 20.0));
    if (shelfDb != row[CharacterTuning::transformerShelfDb])
    {
        shelfDb = row[CharacterTuning::transformerShelfDb];
        design();
    }
}

void TransformerModel::setDeviation (float newDeviation) noexcept
{
    // Exact comparison: only an unchanged value skips the redesign.
    if (deviation == newDeviation)
        return;
    deviation = newDeviation;
    design();
}

void TransformerModel::clear() noexcept
{
    lpState = 0.0;
    zeroRun = 0;
    resonance.clear();
    shelf.clear();
    // prime makes the next saturate start at its target amount instead of ramping from the
    // previous one.
    prime = true;
}

void TransformerModel::saturate (float* x, int32_t n, float level, float drive) noexcept
{
    // An empty block returns before SaturationRun, which would otherwise divide by n.
    if (n < 1)
        return;
    SaturationRun run (*this, x, n, level, drive);
    for (int32_t i = 0; i < n; ++i)
        x[i] = run.next (x[i]);
    run.finish();
}

void TransformerModel::saturatePair (TransformerModel& left, TransformerModel& right, float* x0, float* x1, int32_t n,
                                     float level, float drive) noexcept
{
    if (n < 1)
        return;
    // Both runs read their models' state and prime flags before either channel's samples are
    // changed.
    SaturationRun a (left, x0, n, level, drive);
    SaturationRun b (right, x1, n, level, drive);
#if MIRRA_PAIRED_LANES
    runInLanes (a, b, x0, x1, n);
#else
    for (int32_t i = 0; i < n; ++i)
    {
        x0[i] = a.next (x0[i]);
        x1[i] = b.next (x1[i]);
    }
#endif
    a.finish();
    b.finish();
}

void TransformerModel::applyLinear (float* x, int32_t n) noexcept
{
    // Only the output kind has a linear part; the input transformer leaves the block untouched.
    if (kind != output)
        return;
    // Local copies keep the states in registers across the loop.
    BiquadSection r = resonance;
    // Resonance comes first and the shelf second, sample by sample. With shelfBypass the identity
    // shelf is skipped entirely.
    if (shelfBypass)
        for (int32_t i = 0; i < n; ++i)
            x[i] = (float) r.process ((double) x[i]);
    else
    {
        BiquadSection h = shelf;
        for (int32_t i = 0; i < n; ++i)
            x[i] = (float) h.process (r.process ((double) x[i]));
        shelf = h;
    }
    resonance = r;
}

void TransformerModel::applyLinearPair (TransformerModel& left, TransformerModel& right, float* x0, float* x1,
                                        int32_t n) noexcept
{
#if MIRRA_PAIRED_LANES
    // When the lane path does not apply, each channel runs through applyLinear on its own, with
    // the same result per channel.
    if (TransformerLinearLanes::fits (left, right))
    {
        TransformerLinearLanes linear (left, right);
        lanes::run (x0, x1, n, linear);
        linear.storeTo (left, right);
        return;
    }
#endif
    left.applyLinear (x0, n);
    right.applyLinear (x1, n);
}

//==============================================================================
void TubeStage::setUp() noexcept
{
    // a is the linear input gain. Even and odd coefficients scale by their dB gains, by a, and by
    // 1 + the tolerance deviation of their half. Example: tubeInputDb 6 gives a of about 1.995.
    const double a = std::pow (10.0, (double) tuning[CharacterTuning::tubeInputDb] / 20.0);
    evenCoef = (float) (std::pow (10.0, (double) tuning[CharacterTuning::tubeEvenDb] / 20.0) * a * evenBase
                        * ((double) deviationA + 1.0));
    oddCoef = (float) (std::pow (10.0, (double) tuning[CharacterTuning::tubeOddDb] / 20.0) * a * oddBase
                       * ((double) deviationB + 1.0));
    inputGain = a;
    biasA = ((double) deviationA + 1.0) * (double) tuning[CharacterTuning::tubeBiasA];
    biasB = ((double) deviationB + 1.0) * (double) tuning[CharacterTuning::tubeBiasB];
    // Each slope is 1 - tanh^2 of its bias, the tanh derivative there. slopeNorm is their mean and
    // normalises the curvature term to unity small-signal gain in drivenStep.
    tanhBiasA = padeTanh ((float) biasA);
    tanhBiasB = padeTanh ((float) biasB);
    slopeA = 1.0f - tanhBiasA * tanhBiasA;
    slopeB = 1.0f - tanhBiasB * tanhBiasB;
    slopeNorm = ((double) slopeA + (double) slopeB) / 2.0;
}

void TubeStage::setTuning (const CharacterTuning& row) noexcept
{
    // Both setters end in setUp, so the derived coefficients always follow the latest tuning row
    // and tolerance.
    tuning = row;
    setUp();
}

void TubeStage::setTolerance (float devA, float devB, float gainDb) noexcept
{
    deviationA = devA;
    deviationB = devB;
    // Example: gainDb -1 gives an output gain of about 0.891.
    outputGain = (float) std::pow (10.0, (double) gainDb / 20.0);
    setUp();
}

TubeStage::Block TubeStage::beginBlock (const float* x, float level, float drive, float driveWeight) noexcept
{
    // The level floor keeps the later division by the level (I / A, invM) finite when level is 0.
    const float m = std::max (level, levelFloor);

    // Drive 10 gives 2.2, each unit less 2.96 dB less; below 1 the curve runs linearly to 0.
    const double dv = std::isnan (drive) ? 0.0 : std::clamp ((double) drive, 0.0, maxDrive);
    double g = 0.0;
    if (dv > 0.0)
    {
        const double k = dv >= 1.0 ? driveAtMax * std::pow (10.0, -driveDbPerStep * (maxDrive - dv) / 20.0)
                                   : driveAtMax * std::pow (10.0, -driveDbPerStep * (maxDrive - 1.0) / 20.0) * dv;
        // The drive gain is g = k x inputGain x driveWeight, with a negative weight treated as 0.
        // A drive of 0 leaves g at 0, which selects the undriven paths.
        g = k * inputGain * std::max ((double) driveWeight, 0.0);
    }

    // The first block after clear jumps to its targets: last level and drive become the new ones,
    // and the previous input is taken from the first sample.
    if (prime)
    {
        lastLevel = m;
        lastDrive = g;
        lastInput = clampInput (m * x[0]);
        prime = false;
    }
    // steady means the previous and new drive are both 0 and the level has not changed. process
    // then takes the static-only loop.
    return { m, g, lastDrive <= 0.0 && g <= 0.0 && lastLevel == m };
}

inline float TubeStage::drivenStep (float u, float A, double F, float& B) const noexcept
{
    // The static terms use H clamped to +/-64. odd x |H| x H is odd-symmetric and even x H^2 is
    // even-symmetric.
    const float H = std::clamp (u * A, -staticLimit, staticLimit);
    const float D = clampInput (u * A);
    float I = (oddCoef * std::abs (H) + evenCoef * H) * H;

    // With no drive the curvature term is skipped; its normalisation divides by F.
    if (F > 0.0)
    {
        const float tA = tanhBiasA, tB = tanhBiasB;
        const float halfSlopeA = slopeA / 2.0f, halfSlopeB = slopeB / 2.0f;
        // The curvature of two oppositely biased tanh halves, normalised to unity small-signal gain.
        const auto K = (float) ((double) (highRate ? (D + B) / 2.0f : D) * F);
        const float c = tanhResidual (K);
        const float N = c + K;
        float O = (c - N * K * tA) * halfSlopeA / (N * tA + 1.0f) + (N * K * tB + c) * halfSlopeB / (1.0f - N * tB);

        if (highRate)
        {
            // Taken on the average of neighbouring samples above; this corrects for the half-step.
            const auto P = (float) ((double) (D - B) * F / 2.0);
            const float e = tanhRatioMinusOne (P);
            const float T = e * P + P;
            const float RA = (N + tA) / (N * tA + 1.0f);
            const float RB = (N - tB) / (1.0f - N * tB);
            const auto phi = [&] (float r) noexcept
            {
                const float q = std::clamp (r * T, -atanhLimit, atanhLimit);
                const float h = atanhRatioMinusOne (q);
                return e * h + e + h;
            };
            // The two atanh ratios at RA and RB correct the midpoint value for the half-step P
            // between the samples.
            O += (phi (RB) * RB + phi (RA) * RA) / 2.0f;
        }
        I += (float) ((double) O / (slopeNorm * F));
    }

    // B passes this sample's level-scaled input to the next step, and to the next block through
    // lastInput.
    B = D;
    return (I / A + u) * outputGain;
}

void TubeStage::process (float* x, int32_t n, float level, float drive, float driveWeight) noexcept
{
    if (n < 1)
        return;
    const Block block = beginBlock (x, level, drive, driveWeight);
    const float m = block.level;
    const double g = block.drive;

    if (block.steady)
    {
        // No drive, steady level: only the two small static terms.
        lastInput = clampInput (m * x[n - 1]);
        const float invM = 1.0f / m;
        for (int32_t i = 0; i < n; ++i)
        {
            const float u = x[i];
            const float H = std::clamp (m * u, -staticLimit, staticLimit);
            x[i] = (u + (oddCoef * std::abs (H) + evenCoef * H) * H * invM) * outputGain;
        }
        return;
    }

    // Level and drive ramp linearly. They are stepped before each sample, so the last sample runs
    // at exactly m and g, which are then stored as the next block's start.
    const float levelStep = (m - lastLevel) / (float) n;
    const double driveStep = (g - lastDrive) / (double) n;
    float A = lastLevel;
    double F = lastDrive;
    float B = lastInput;
    for (int32_t i = 0; i < n; ++i)
    {
        A += levelStep;
        F += driveStep;
        x[i] = drivenStep (x[i], A, F, B);
    }

    lastInput = B;
    lastLevel = m;
    lastDrive = g;
}

#if MIRRA_PAIRED_LANES
namespace
{
// std::clamp lane by lane, NaN passing through as it does there.
__m128 clampLanes (__m128 v, __m128 lo, __m128 hi) noexcept
{
    // maxps (lo, v) is v < lo ? lo : v and minps (hi, t) is hi < t ? hi : t, the comparisons of
    // std::clamp, a NaN v falling through both.
    return _mm_min_ps (hi, _mm_max_ps (lo, v));
}

// The driven step of two tube stages on four float lanes: channel 0 and 1 at one sample, then at
// the next. The same operations in the same order as TubeStage::drivenStep on each lane, so
// each result is exactly the scalar one; the per-sample drive F is double, one register per
// sample. Only taken while both samples are driven and every residual is in its series form.
struct TubeLanes
{
    // Float constants hold each stage's value in lanes 0 and 2 (left) and 1 and 3 (right),
    // matching the sample layout of the input.
    __m128 odd, even, tA, tB, halfSlopeA, halfSlopeB, gain;
    __m128d slopeNorm;
    // Constants as members: read from memory as operands rather than rebuilt in the loop.
    __m128 one = _mm_set1_ps (1.0f), two = _mm_set1_ps (2.0f), limit = _mm_set1_ps (fastmath::residualSeriesLimit);
    __m128 s0 = _mm_set1_ps (fastmath::residualS0), s1 = _mm_set1_ps (fastmath::residualS1),
           s2 = _mm_set1_ps (fastmath::residualS2), s3 = _mm_set1_ps (fastmath::residualS3);
    __m128 hLo = _mm_set1_ps (-staticLimit), hHi = _mm_set1_ps (staticLimit);
    __m128 dLo = _mm_set1_ps (-inputLimit), dHi = _mm_set1_ps (inputLimit), signBit = _mm_set1_ps (-0.0f);
    __m128 qLo = _mm_set1_ps (-atanhLimit), qHi = _mm_set1_ps (atanhLimit), nine = _mm_set1_ps (9.0f),
           seventh = _mm_set1_ps (1.0f / 7.0f), fifth = _mm_set1_ps (1.0f / 5.0f), third = _mm_set1_ps (1.0f / 3.0f);
    __m128d twoD = _mm_set1_pd (2.0);

    // _mm_set_ps lists lanes high to low, so quad (l, r) gives lanes l, r, l, r.
    static __m128 quad (float l, float r) noexcept { return _mm_set_ps (r, l, r, l); }

    TubeLanes (const TubeStage& l, const TubeStage& r) noexcept
        : odd (quad (l.oddCoef, r.oddCoef)), even (quad (l.evenCoef, r.evenCoef)), tA (quad (l.tanhBiasA, r.tanhBiasA)),
          tB (quad (l.tanhBiasB, r.tanhBiasB)), halfSlopeA (quad (l.slopeA / 2.0f, r.slopeA / 2.0f)),
          halfSlopeB (quad (l.slopeB / 2.0f, r.slopeB / 2.0f)), gain (quad (l.outputGain, r.outputGain)),
          slopeNorm (_mm_set_pd (r.slopeNorm, l.slopeNorm))
    {
    }

    // (float) ((double) v * F) per sample: the low lanes with F0, the high ones with F1.
    static __m128 timesDrive (__m128 v, __m128d F0, __m128d F1) noexcept
    {
        return _mm_movelh_ps (_mm_cvtpd_ps (_mm_mul_pd (_mm_cvtps_pd (v), F0)),
                              _mm_cvtpd_ps (_mm_mul_pd (_mm_cvtps_pd (_mm_movehl_ps (v, v)), F1)));
    }

    // One step on inputs u at levels A and drives F0, F1, with B the last level-scaled inputs in
    // the low lanes; high: the stages run at a high rate. Writes the outputs and the level-scaled
    // inputs D; false where a lane of mask needs the scalar step (nothing is written then).
    template <bool high>
    bool step (__m128 u, __m128 A, __m128d F0, __m128d F1, __m128 B, int mask, __m128& out, __m128& D) const noexcept
    {
        const __m128d zero = _mm_setzero_pd();
        // Any non-positive drive on either sample needs the scalar step, which skips the curvature
        // there instead of dividing by F.
        if (_mm_movemask_pd (_mm_cmpgt_pd (F0, zero)) != 3 || _mm_movemask_pd (_mm_cmpgt_pd (F1, zero)) != 3)
            return false;

        const __m128 t = _mm_mul_ps (u, A);
        const __m128 H = clampLanes (t, hLo, hHi);
        D = clampLanes (t, dLo, dHi);
        // Each lane's previous level-scaled input: B for the first sample, D for the second.
        const __m128 Bv = _mm_movelh_ps (B, D);
        const __m128 K = timesDrive (high ? _mm_div_ps (_mm_add_ps (D, Bv), two) : D, F0, F1);
        const __m128 ss = _mm_mul_ps (K, K);
        // The lane form computes tanh and atanh only through their series. A lane outside the
        // series range in the mask sends the whole step back to scalar.
        __m128 inSeries = _mm_cmplt_ps (ss, limit);
        __m128 P = ss, pp = ss;
        if constexpr (high)
        {
            const __m128 d = _mm_sub_ps (D, Bv);
            P = _mm_movelh_ps (_mm_cvtpd_ps (_mm_div_pd (_mm_mul_pd (_mm_cvtps_pd (d), F0), twoD)),
                               _mm_cvtpd_ps (_mm_div_pd (_mm_mul_pd (_mm_cvtps_pd (_mm_movehl_ps (d, d)), F1), twoD)));
            pp = _mm_mul_ps (P, P);
            inSeries = _mm_and_ps (inSeries, _mm_cmplt_ps (pp, limit));
        }
        if ((_mm_movemask_ps (inSeries) & mask) != mask)
            return false;

        __m128 I = _mm_mul_ps (_mm_add_ps (_mm_mul_ps (odd, _mm_andnot_ps (signBit, H)), _mm_mul_ps (even, H)), H);
        const __m128 series = _mm_add_ps (
            _mm_mul_ps (_mm_add_ps (_mm_mul_ps (_mm_add_ps (_mm_mul_ps (s3, ss), s2), ss), s1), ss), s0);
        // c = K^3 series (K^2), the series form of tanhResidual (K), as in
        // SaturationRun::residual.
        const __m128 c = _mm_mul_ps (_mm_mul_ps (K, ss), series);
        const __m128 N = _mm_add_ps (c, K);
        const __m128 NK = _mm_mul_ps (N, K);
        const __m128 partA = _mm_div_ps (_mm_mul_ps (_mm_sub_ps (c, _mm_mul_ps (NK, tA)), halfSlopeA),
                                         _mm_add_ps (_mm_mul_ps (N, tA), one));
        const __m128 partB = _mm_div_ps (_mm_mul_ps (_mm_add_ps (_mm_mul_ps (NK, tB), c), halfSlopeB),
                                         _mm_sub_ps (one, _mm_mul_ps (N, tB)));
        __m128 O = _mm_add_ps (partA, partB);
        if constexpr (high)
        {
            const __m128 e = _mm_mul_ps (_mm_add_ps (_mm_mul_ps (_mm_add_ps (s1, _mm_mul_ps (s2, pp)), pp), s0), pp);
            const __m128 T = _mm_add_ps (_mm_mul_ps (e, P), P);
            const __m128 RA = _mm_div_ps (_mm_add_ps (N, tA), _mm_add_ps (_mm_mul_ps (N, tA), one));
            const __m128 RB = _mm_div_ps (_mm_sub_ps (N, tB), _mm_sub_ps (one, _mm_mul_ps (N, tB)));
            const __m128 qA = clampLanes (_mm_mul_ps (RA, T), qLo, qHi);
            const __m128 qB = clampLanes (_mm_mul_ps (RB, T), qLo, qHi);
            const __m128 qqA = _mm_mul_ps (qA, qA), qqB = _mm_mul_ps (qB, qB);
            if ((_mm_movemask_ps (_mm_and_ps (_mm_cmplt_ps (qqA, limit), _mm_cmplt_ps (qqB, limit))) & mask) != mask)
                return false;
            const auto atanhSeries = [&] (__m128 qq) noexcept {
                return _mm_mul_ps (
                    _mm_add_ps (_mm_mul_ps (_mm_add_ps (_mm_mul_ps (_mm_add_ps (_mm_div_ps (qq, nine), seventh), qq), fifth), qq),
                                third),
                    qq);
            };
            const auto phi = [&] (__m128 h) noexcept { return _mm_add_ps (_mm_add_ps (_mm_mul_ps (e, h), e), h); };
            const __m128 both = _mm_add_ps (_mm_mul_ps (phi (atanhSeries (qqB)), RB), _mm_mul_ps (phi (atanhSeries (qqA)), RA));
            O = _mm_add_ps (O, _mm_div_ps (both, two));
        }
        // Like the scalar (double) O / (slopeNorm x F), the correction is divided in double: lanes
        // 0 and 1 use F0 and lanes 2 and 3 use F1.
        const __m128 correction =
            _mm_movelh_ps (_mm_cvtpd_ps (_mm_div_pd (_mm_cvtps_pd (O), _mm_mul_pd (slopeNorm, F0))),
                           _mm_cvtpd_ps (_mm_div_pd (_mm_cvtps_pd (_mm_movehl_ps (O, O)), _mm_mul_pd (slopeNorm, F1))));
        I = _mm_add_ps (I, correction);
        // out and D are written only on this path; every false return leaves them untouched.
        out = _mm_mul_ps (_mm_add_ps (_mm_div_ps (I, A), u), gain);
        return true;
    }
};
} // namespace
#endif

#if MIRRA_PAIRED_LANES
namespace
{
// TubeStage::drivenStep for both channels in lanes while both are driven (the usual case), two
// samples per step and one alone at an odd end; a and b are the blocks' targets.
template <bool high>
void runTubeLanes (TubeStage& left, TubeStage& right, float* x0, float* x1, int32_t n, const TubeStage::Block& a,
                   const TubeStage::Block& b) noexcept
{
    const TubeLanes tube (left, right);
    // Each channel ramps from its own last level and drive, so a stage that was primed differently
    // still ends at its own targets.
    const __m128 levelStep = _mm_set_ps (0.0f, 0.0f, (b.level - right.lastLevel) / (float) n,
                                         (a.level - left.lastLevel) / (float) n);
    const __m128d driveStep = _mm_set_pd ((b.drive - right.lastDrive) / (double) n, (a.drive - left.lastDrive) / (double) n);
    // The unused lanes run at level 1 so that they stay finite.
    __m128 A = _mm_set_ps (1.0f, 1.0f, right.lastLevel, left.lastLevel);
    __m128d F = _mm_set_pd (right.lastDrive, left.lastDrive);
    __m128 B = _mm_set_ps (0.0f, 0.0f, right.lastInput, left.lastInput);

    // The scalar step of one sample of both channels, at the low lanes of A and F.
    const auto scalarStep = [&] (int32_t i, __m128 At, __m128d Ft) noexcept {
        alignas (16) float as[4], bs[4];
        alignas (16) double fs[2];
        _mm_store_ps (as, At);
        _mm_store_ps (bs, B);
        _mm_store_pd (fs, Ft);
        x0[i] = left.drivenStep (x0[i], as[0], fs[0], bs[0]);
        x1[i] = right.drivenStep (x1[i], as[1], fs[1], bs[1]);
        B = _mm_load_ps (bs);
    };

    int32_t i = 0;
    for (; i + 2 <= n; i += 2)
    {
        // A0 and F0 belong to sample i, and A and F to sample i + 1. movelh (A0, A) lays the
        // levels out as u does: ch0 and ch1 at i, then ch0 and ch1 at i + 1.
        const __m128 A0 = _mm_add_ps (A, levelStep);
        A = _mm_add_ps (A0, levelStep);
        const __m128d F0 = _mm_add_pd (F, driveStep);
        F = _mm_add_pd (F0, driveStep);
        const __m128 u = _mm_unpacklo_ps (lanes::loadTwo (x0 + i), lanes::loadTwo (x1 + i));
        __m128 out, D;
        if (tube.step<high> (u, _mm_movelh_ps (A0, A), F0, F, B, 15, out, D))
        {
            const __m128 y = _mm_shuffle_ps (out, out, _MM_SHUFFLE (3, 1, 2, 0));
            lanes::storeTwo (y, x0 + i);
            lanes::storeTwo (_mm_movehl_ps (y, y), x1 + i);
            // The high lanes of D, sample i + 1's level-scaled inputs, become the low lanes of B
            // for the next step.
            B = _mm_movehl_ps (_mm_setzero_ps(), D);
            continue;
        }
        // The scalar fallback runs both samples in order, so B is updated between them just as in
        // drivenStep.
        scalarStep (i, A0, F0);
        scalarStep (i + 1, A, F);
    }
    if (i < n)
    {
        A = _mm_add_ps (A, levelStep);
        F = _mm_add_pd (F, driveStep);
        const __m128 u = _mm_unpacklo_ps (_mm_load_ss (x0 + i), _mm_load_ss (x1 + i));
        __m128 out, D;
        // A single sample passes F as both drives; mask 3 checks only the low lanes.
        if (tube.step<high> (u, A, F, F, B, 3, out, D))
        {
            _mm_store_ss (x0 + i, out);
            _mm_store_ss (x1 + i, _mm_shuffle_ps (out, out, 1));
            B = _mm_movelh_ps (D, _mm_setzero_ps());
        }
        else
            scalarStep (i, A, F);
    }

    alignas (16) float bs[4];
    _mm_store_ps (bs, B);
    left.lastInput = bs[0];
    right.lastInput = bs[1];
    // Exact targets are stored, as in process, so float ramp rounding does not carry into the next
    // block.
    left.lastLevel = a.level;
    right.lastLevel = b.level;
    left.lastDrive = a.drive;
    right.lastDrive = b.drive;
}
} // namespace
#endif

void TubeStage::processPair (TubeStage& left, TubeStage& right, float* x0, float* x1, int32_t n, float level,
                             float drive, float driveWeight) noexcept
{
#if MIRRA_PAIRED_LANES
    // Both stages must share one rate mode, because a single template instance runs both channels.
    if (n >= 1 && left.highRate == right.highRate)
    {
        // Calling beginBlock here is repeated harmlessly by process on the fallback path: priming
        // happens only once, and otherwise beginBlock changes no state.
        const Block a = left.beginBlock (x0, level, drive, driveWeight);
        const Block b = right.beginBlock (x1, level, drive, driveWeight);
        if (! a.steady && ! b.steady)
        {
            if (left.highRate)
                runTubeLanes<true> (left, right, x0, x1, n, a, b);
            else
                runTubeLanes<false> (left, right, x0, x1, n, a, b);
            return;
        }
    }
#endif
    left.process (x0, n, level, drive, driveWeight);
    right.process (x1, n, level, drive, driveWeight);
}

//==============================================================================
void CouplingHighPass::prepare (double rate) noexcept
{
    sampleRate = validRate (rate);
    design();
    clear();
}

void CouplingHighPass::design() noexcept
{
    const double fs = sampleRate;
    // Deviation scales the corner, capped at 0.49 fs like the one-pole corners.
    const double fc = std::min (maxCornerOfRate * fs, ((double) deviation + 1.0) * cornerHz);
    // Bilinear Butterworth high-pass. Example: at fc = fs / 4, K = 1, norm = 1 / (2 + sqrt2),
    // about 0.293; a1 = 0 and a2 is about 0.172.
    K = std::tan (pi * fc / fs);
    norm = 1.0 / (1.0 + sqrt2 * K + K * K);
    a1 = 2.0 * (K * K - 1.0) * norm;
    a2 = (1.0 - sqrt2 * K + K * K) * norm;
}

void CouplingHighPass::clear() noexcept
{
    s1 = s2 = 0.0;
    zeroCount = 0;
}

namespace
{
// Butterworth high-pass, numerator norm x (1, -2, 1), with the biquad silence rule.
inline float couplingStep (CouplingHighPass& f, float in) noexcept
{
    const double x = in;
    // The numerator norm x (1, -2, 1) is applied as one scaled input h feeding the transposed
    // direct-form states.
    const double h = x * f.norm;
    const double y = h + f.s1;
    f.s1 = f.s2 - 2.0 * h - f.a1 * y;
    f.s2 = h - f.a2 * y;
    if (x != 0.0)
        f.zeroCount = 0;
    else
    {
        // Same rule as BiquadSection: after 64 zeros in a row, states below 1e-8 are flushed to 0.
        f.zeroCount = std::min (f.zeroCount + 1, silenceRun);
        if (f.zeroCount == silenceRun && std::abs (f.s1) < silenceFloor && std::abs (f.s2) < silenceFloor)
            f.s1 = f.s2 = 0.0;
    }
    return (float) y;
}
} // namespace

void CouplingHighPass::processPair (CouplingHighPass& first, CouplingHighPass& second, float* x0, float* x1,
                                    int32_t channels, int32_t n) noexcept
{
    // Mono filters only x0 with the first filter; the second filter's state is left unchanged.
    if (channels < 2)
    {
        for (int32_t i = 0; i < n; ++i)
            x0[i] = couplingStep (first, x0[i]);
        return;
    }
#if MIRRA_PAIRED_LANES
    CouplingLanes pair (first, second);
    lanes::run (x0, x1, n, pair);
    pair.storeTo (first, second);
#else
    for (int32_t i = 0; i < n; ++i)
    {
        x0[i] = couplingStep (first, x0[i]);
        x1[i] = couplingStep (second, x1[i]);
    }
#endif
}

void CouplingHighPass::processPairThenCopy (CouplingHighPass* pair, CouplingHighPass* copyPair, float* const* x,
                                            float* const* y, int32_t channels, int32_t n) noexcept
{
    // Each filtered sample is written back to x, then filtered again by copyPair into y, so y
    // holds the signal after both pairs.
    if (channels < 2)
    {
        for (int32_t i = 0; i < n; ++i)
        {
            const float v = couplingStep (pair[0], x[0][i]);
            x[0][i] = v;
            y[0][i] = couplingStep (copyPair[0], v);
        }
        return;
    }
#if MIRRA_PAIRED_LANES
    CouplingLanes first (pair[0], pair[1]), second (copyPair[0], copyPair[1]);
    for (int32_t i = 0; i < n; ++i)
    {
        const __m128d v = first.process (lanes::load (x[0], x[1], i));
        lanes::store (v, x[0], x[1], i);
        lanes::store (second.process (v), y[0], y[1], i);
    }
    first.storeTo (pair[0], pair[1]);
    second.storeTo (copyPair[0], copyPair[1]);
#else
    for (int32_t i = 0; i < n; ++i)
    {
        const float v0 = couplingStep (pair[0], x[0][i]);
        const float v1 = couplingStep (pair[1], x[1][i]);
        x[0][i] = v0;
        x[1][i] = v1;
        y[0][i] = couplingStep (copyPair[0], v0);
        y[1][i] = couplingStep (copyPair[1], v1);
    }
#endif
}

//==============================================================================
void CharacterState::prepare (double rate) noexcept
{
    // The rate is validated once here and the valid value passed to every model.
    rate = validRate (rate);
    for (int c = 0; c < 2; ++c)
    {
        input[c].prepare (TransformerModel::input, rate);
        output[c].prepare (TransformerModel::output, rate);
        // The rate mode is set before setUp, which uses the tube's stored tuning row; prepare
        // itself applies no new row.
        tube[c].highRate = rate >= TubeStage::highRateThreshold;
        tube[c].setUp();
        tube[c].clear();
    }
}

void CharacterState::setTuning (const CharacterTuning& row) noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        input[c].setTuning (row);
        output[c].setTuning (row);
        tube[c].setTuning (row);
    }
}

// channel must be 0 or 1: the state holds two models of each kind.
void CharacterState::applyTolerance (int32_t channel, const float* v) noexcept
{
    input[channel].setDeviation (v[UnitTolerance::inputTransformer]);
    output[channel].setDeviation (v[UnitTolerance::outputTransformer]);
    tube[channel].setTolerance (v[UnitTolerance::tubeBiasA], v[UnitTolerance::tubeBiasB], v[UnitTolerance::tubeGainDb]);
}

void CharacterState::clear() noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        input[c].clear();
        output[c].clear();
        tube[c].clear();
    }
}

void CharacterState::processInput (float* x0, float* x1, int32_t channels, int32_t n, float level, float drive) noexcept
{
    // Mono processes channel 0's model only; x1 is not read.
    if (channels < 2)
        input[0].saturate (x0, n, level, drive);
    else
        TransformerModel::saturatePair (input[0], input[1], x0, x1, n, level, drive);
}

void CharacterState::processOutput (float* x0, float* x1, int32_t channels, int32_t n, float level, float drive,
                                    float driveWeight) noexcept
{
    // Tube first, then the output transformer's saturation, in both the mono and the stereo path.
    if (channels < 2)
    {
        tube[0].process (x0, n, level, drive, driveWeight);
        output[0].saturate (x0, n, level, drive);
        return;
    }
    TubeStage::processPair (tube[0], tube[1], x0, x1, n, level, drive, driveWeight);
    TransformerModel::saturatePair (output[0], output[1], x0, x1, n, level, drive);
}

//==============================================================================
void applyUnitTolerance (const UnitTolerance& tolerance, const CharacterToleranceTargets& t) noexcept
{
    // For each channel, the deviation row goes to every character state and to each optional
    // target; null target arrays are skipped.
    for (int32_t c = 0; c < 2; ++c)
    {
        const float* v = tolerance.deviation[c];
        const float inputSide = v[UnitTolerance::inputTransformer];
        const float outputSide = v[UnitTolerance::outputTransformer];

        for (int32_t k = 0; k < t.numCharacterStates; ++k)
            t.characterStates[k].applyTolerance (c, v);
        for (int32_t slot = 0; slot < t.numSlots; ++slot)
        {
            if (t.detectorTransformers != nullptr)
                t.detectorTransformers[slot][c].setDeviation (inputSide);
            if (t.colourFilters != nullptr)
            {
                // Each slot holds four colour filters: indexes 0 and 1 are post, indexes 2 and 3
                // are pre, and both take the output-side deviation.
                t.colourFilters[slot][c].setDeviation (outputSide);     // post
                t.colourFilters[slot][c + 2].setDeviation (outputSide); // pre
            }
        }
        // Coupling filters are redesigned unconditionally, with no equality check like
        // setDeviation's.
        const auto redesign = [] (CouplingHighPass* filters, int32_t channel, float deviation) noexcept
        {
            if (filters == nullptr)
                return;
            filters[channel].deviation = deviation;
            filters[channel].design();
        };
        // The input coupling filter follows the input transformer's deviation; the output and dry
        // filters follow the output side.
        redesign (t.couplingIn, c, inputSide);
        redesign (t.couplingOut, c, outputSide);
        redesign (t.couplingDry, c, outputSide);
    }
}
