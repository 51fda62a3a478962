/*
 * Runs the gain step for a stereo pair of channels. Where paired lanes are built in and the run's
 * parameters hold still (no mode crossfade, cell fully active), both channels' state sits in the
 * low lanes of SSE2 registers for the whole run: the knees, the light envelope and the cell
 * response. That state is loaded from the OptoChannel structs before the loop and stored back
 * after it, so the next call starts where this one ended. In every other case, and in builds
 * without lanes, each sample calls gainStep on the left channel and then on the right one.
 */
#include "engine/OptoChannel.h"

#include "engine/FastMath.h"
#include "engine/PairedLanes.h"

#include <algorithm>

namespace
{
// The scalar form: where lanes are missing, and for runs that are not settled.
void stepEachChannel (OptoChannel& left, OptoChannel& right, const float* const* levelDb, const float* const* peak,
                      float* const* gains, int32_t numSamples, const GainComputerParams& p) noexcept
{
    // The two channels share only p, so stepping them in turn sample by sample gives what running
    // each one over the whole block would.
    for (int32_t i = 0; i < numSamples; ++i)
    {
        gains[0][i] = left.gainStep (levelDb[0][i], peak[0][i], p);
        gains[1][i] = right.gainStep (levelDb[1][i], peak[1][i], p);
    }
}
} // namespace

// The lane helpers are small and called per sample; a call would spill the loop's registers.
#if defined(__GNUC__)
    #define LANE_INLINE [[gnu::always_inline]] inline
#elif defined(_MSC_VER)
    #define LANE_INLINE __forceinline
#else
    #define LANE_INLINE inline
#endif

#if MIRRA_PAIRED_LANES
// Two channels' steps in the low two lanes of SSE2 registers: float lanes 0 and 1 of an __m128,
// the two doubles of an __m128d. Every lane operation is the scalar one, in the same order and
// precision, so the result is the scalar result bit for bit. Where the scalar code branches, both
// sides are computed (or the rare side only when some lane takes it) and each lane picks its own.
// std::max (a, b) is _mm_max (b, a) and std::min (a, b) is _mm_min (b, a): that keeps which
// operand a NaN or a signed zero comes from.
namespace
{
using F = __m128;
using D = __m128d;
using I = __m128i;

// _mm_set_ps lists lanes from high to low, so a lands in lanes 0 and 2 and b in lanes 1 and 3; the
// copies keep the four-lane helpers in range.
LANE_INLINE F pair (float a, float b) noexcept { return _mm_set_ps (b, a, b, a); }
LANE_INLINE F all (float v) noexcept { return _mm_set1_ps (v); }
LANE_INLINE D allD (double v) noexcept { return _mm_set1_pd (v); }

// Comparison masks are all ones or all zeros per lane, so each lane takes a where the mask is set
// and b where it is clear.
LANE_INLINE F pick (F mask, F a, F b) noexcept { return _mm_or_ps (_mm_and_ps (mask, a), _mm_andnot_ps (mask, b)); }
LANE_INLINE D pickD (D mask, D a, D b) noexcept { return _mm_or_pd (_mm_and_pd (mask, a), _mm_andnot_pd (mask, b)); }
// Only the two channel lanes count here, hence the mask 3.
LANE_INLINE bool any (F mask) noexcept { return (_mm_movemask_ps (mask) & 3) != 0; }
// The helpers below work on all four float lanes, so two quantities of both channels can share
// one call; unused lanes hold copies or zeros, which read in range everywhere.
LANE_INLINE bool anyOfFour (F mask) noexcept { return _mm_movemask_ps (mask) != 0; }
LANE_INLINE bool anyD (D mask) noexcept { return _mm_movemask_pd (mask) != 0; }

// widen turns float lanes 0 and 1 into the two doubles; narrow puts them back into float lanes 0
// and 1.
LANE_INLINE D widen (F v) noexcept { return _mm_cvtps_pd (v); }
LANE_INLINE F narrow (D v) noexcept { return _mm_cvtpd_ps (v); }

// Lane 1 is shuffled down to lane 0 before the scalar is read.
LANE_INLINE float lane (F v, int j) noexcept { return _mm_cvtss_f32 (j == 0 ? v : _mm_shuffle_ps (v, v, 1)); }

// table[i] and table[i + 1] of each lane's index; every lane's index must lie in the table.
// Lanes 0 and 1 only, copied into 2 and 3, unless all four are asked for.
template <int lanes>
LANE_INLINE void gather (const float* table, I index, F& at, F& next) noexcept
{
    // SSE2 has no gather, so the indices go through memory and each table read is a scalar load.
    alignas (16) int32_t i[4];
    _mm_store_si128 (reinterpret_cast<I*> (i), index);
    const auto k = [&i] (int j) { return static_cast<std::size_t> (i[j]); };
    if constexpr (lanes == 4)
    {
        at = _mm_set_ps (table[k (3)], table[k (2)], table[k (1)], table[k (0)]);
        next = _mm_set_ps (table[k (3) + 1], table[k (2) + 1], table[k (1) + 1], table[k (0) + 1]);
    }
    else
    {
        // The two-lane form reads only i[0] and i[1]; pair copies them into the upper lanes.
        at = pair (table[k (0)], table[k (1)]);
        next = pair (table[k (0) + 1], table[k (1) + 1]);
    }
}

// Computes 2^x per lane: x is clamped to plus or minus exp2Limit, split into an integer n and a
// fraction f, a polynomial in f is evaluated and the result is scaled by 2^n built directly in the
// exponent bits.
LANE_INLINE F exp2Lanes (F x) noexcept
{
    using namespace fastmath;
    // The comparison fails for NaN, so NaN lanes take -exp2Limit.
    const F inRange = _mm_cmpge_ps (x, all (-exp2Limit));
    const F a = pick (inRange, _mm_min_ps (all (exp2Limit), x), all (-exp2Limit));
    const D da = widen (a);
    // Rounding to nearest with ties away from zero: for a >= 0 truncate a + 0.5, for a < 0 negate
    // the truncation of 0.5 - a. Example: a = -1.3 gives 1.8, truncated to 1, so n = -1 and f =
    // -0.3.
    const I up = _mm_cvttpd_epi32 (_mm_add_pd (da, allD (0.5)));
    const I down = _mm_sub_epi32 (_mm_setzero_si128(), _mm_cvttpd_epi32 (_mm_sub_pd (allD (0.5), da)));
    const I positive = _mm_castps_si128 (_mm_cmpge_ps (a, _mm_setzero_ps()));
    const I n = _mm_or_si128 (_mm_and_si128 (positive, up), _mm_andnot_si128 (positive, down));
    // f lies in [-0.5, 0.5], the range the polynomial is evaluated over.
    const F f = _mm_sub_ps (a, _mm_cvtepi32_ps (n));
    F p = _mm_add_ps (_mm_mul_ps (all (exp2C5), f), all (exp2C4));
    p = _mm_add_ps (_mm_mul_ps (p, f), all (exp2C3));
    p = _mm_add_ps (_mm_mul_ps (p, f), all (exp2C2));
    p = _mm_add_ps (_mm_mul_ps (p, f), all (exp2C1));
    p = _mm_add_ps (_mm_mul_ps (p, f), all (1.0f));
    // n + 127 shifted to bit 23 is the float 2^n: n = 3 gives the exponent field 130, which is
    // 8.0f.
    return _mm_mul_ps (p, _mm_castsi128_ps (_mm_slli_epi32 (_mm_add_epi32 (n, _mm_set1_epi32 (127)), 23)));
}

// Computes log2 of a positive normal float as its unbiased exponent plus the log2 of its mantissa,
// taken from a table and interpolated linearly. The caller keeps only the lanes whose peak exceeds
// 1e-15.
LANE_INLINE F log2Lanes (F x) noexcept
{
    const I b = _mm_castps_si128 (x);
    const I e = _mm_sub_epi32 (_mm_and_si128 (_mm_srli_epi32 (b, 23), _mm_set1_epi32 (0xff)), _mm_set1_epi32 (127));
    // The top nine mantissa bits pick the entry, so k runs 0..511, and the gather also reads k +
    // 1.
    const I k = _mm_and_si128 (_mm_srli_epi32 (b, 14), _mm_set1_epi32 (0x1ff));
    // The low fourteen bits become the interpolation fraction, from 0 up to 16383/16384.
    const F f = _mm_mul_ps (_mm_cvtepi32_ps (_mm_and_si128 (b, _mm_set1_epi32 (0x3fff))), all (1.0f / 16384.0f));
    F at, next;
    gather<2> (log2Table.data(), k, at, next);
    return _mm_add_ps (_mm_add_ps (_mm_cvtepi32_ps (e), at), _mm_mul_ps (_mm_sub_ps (next, at), f));
}

// Computes softplus per lane: the input itself at or above softplusRange, a table interpolation
// inside the range, and below it an exponential term down to softplusUnderflow with zero beneath.
// The template argument decides how many lanes the gather fills.
template <int lanes = 2>
LANE_INLINE F softplusLanes (F x) noexcept
{
    using namespace fastmath;
    const F above = _mm_cmpge_ps (x, all (softplusRange));
    const F below = _mm_cmpnlt_ps (all (-softplusRange), x); // ! (x > -16), NaN included
    // Lanes outside the table read its last entries; their result is not taken.
    const F t = _mm_max_ps (_mm_min_ps (_mm_mul_ps (_mm_add_ps (x, all (softplusRange)), all (softplusPointsPerUnit)),
                                        all (1024.0f)),
                            _mm_setzero_ps());
    const I i = _mm_cvttps_epi32 (t);
    F at, next;
    gather<lanes> (softplusTable.data(), i, at, next);
    // Linear interpolation between entries i and i + 1 by the fractional part of t.
    const F inTable = _mm_add_ps (at, _mm_mul_ps (_mm_sub_ps (next, at), _mm_sub_ps (t, _mm_cvtepi32_ps (i))));
    F low = _mm_setzero_ps();
    // NaN passes below but fails this comparison, so a NaN input yields +0.
    const F exponential = _mm_and_ps (below, _mm_cmpge_ps (x, all (softplusUnderflow)));
    // exp2Lanes runs only when some lane of the four needs the exponential.
    if (anyOfFour (exponential))
        low = _mm_and_ps (exponential, exp2Lanes (_mm_mul_ps (x, all (log2OfE))));
    // above is tested first, then below, and the table value covers the rest.
    return pick (above, x, pick (below, low, inTable));
}

// Computes 1 - e^-x per lane. Up to 0.25 it uses a fourth-order polynomial, up to 1 a rational
// form, and above 1 it goes through exp2Lanes.
LANE_INLINE F oneMinusExpLanes (F x) noexcept
{
    const F positive = _mm_cmpgt_ps (x, _mm_setzero_ps());
    const F small = _mm_cmple_ps (x, all (0.25f));
    const F upToOne = _mm_cmple_ps (x, all (1.0f));
    F y = _mm_mul_ps (_mm_sub_ps (all (0.16666667f), _mm_mul_ps (x, all (0.041666668f))), x);
    y = _mm_mul_ps (_mm_sub_ps (all (1.0f), _mm_mul_ps (_mm_sub_ps (all (0.5f), y), x)), x);
    // The rational form is computed only when some positive lane exceeds 0.25, and the exponential
    // only when one exceeds 1.
    if (anyOfFour (_mm_andnot_ps (small, positive)))
    {
        const F ratio = _mm_div_ps (
            x, _mm_add_ps (_mm_mul_ps (_mm_add_ps (_mm_mul_ps (x, all (0.083333336f)), all (0.5f)), x), all (1.0f)));
        F large = y;
        if (anyOfFour (_mm_andnot_ps (upToOne, positive)))
            large = _mm_sub_ps (all (1.0f), exp2Lanes (_mm_mul_ps (_mm_sub_ps (_mm_setzero_ps(), x), all (1.442695f))));
        y = pick (small, y, pick (upToOne, ratio, large));
    }
    // Lanes at or below zero, and NaN lanes, give +0.
    return _mm_and_ps (positive, y);
}

// Holds one softKnee curve's constants broadcast to every lane and built once per run; softStart
// is the ceiling - 12 x softness threshold of the scalar test.
struct KneeShape
{
    F slope, knee, kneeInv, curvature, ceiling, softness, softStart;

    KneeShape (float slopeValue, float kneeValue, float kneeInvValue, float curvatureValue, const GainComputerParams& p) noexcept
        : slope (all (slopeValue)), knee (all (kneeValue)), kneeInv (all (kneeInvValue)), curvature (all (curvatureValue)),
          ceiling (all (p.ceiling)), softness (all (p.ceilingSoftness)), softStart (all (p.ceiling - 12.0f * p.ceilingSoftness))
    {
    }

    // The two-lane softplus is enough because the knee input only fills lanes 0 and 1.
    F apply (F over) const noexcept { return fromSoftplus (softplusLanes (_mm_mul_ps (over, kneeInv))); }

    // The curve from softplus (over / knee) in lanes 0 and 1.
    F fromSoftplus (F softplus) const noexcept
    {
        const F h = _mm_mul_ps (knee, softplus);
        F y = _mm_mul_ps (h, _mm_add_ps (_mm_mul_ps (h, curvature), slope));
        // The ceiling's softplus runs only when a lane crosses softStart, as the scalar branch
        // does; lanes below it keep y.
        const F nearCeiling = _mm_cmpgt_ps (y, softStart);
        if (any (nearCeiling))
        {
            const F soft = _mm_sub_ps (y, _mm_mul_ps (softness, softplusLanes (_mm_div_ps (_mm_sub_ps (y, ceiling), softness))));
            y = pick (nearCeiling, _mm_min_ps (ceiling, soft), y);
        }
        // Values at or below 1e-6 dB, and NaN, become +0, matching the scalar ternary.
        return _mm_and_ps (_mm_cmpgt_ps (y, all (1.0e-6f)), y);
    }
};
} // namespace

// The mode stays fixed for the whole run, so which paths run is decided once before the loop
// rather than per sample.
void OptoChannel::gainStepPair (OptoChannel& left, OptoChannel& right, const float* const* levelDb,
                                const float* const* peak, float* const* gains, int32_t numSamples,
                                const GainComputerParams& shared) noexcept
{
    // Local copies: the gain stores could alias the caller's parameters, which would reload and
    // re-broadcast every constant each sample.
    const GainComputerParams p = shared;
    // The channel pointers are read into locals for the same aliasing reason as the parameters.
    const float* const levelA = levelDb[0];
    const float* const levelB = levelDb[1];
    const float* const peakA = peak[0];
    const float* const peakB = peak[1];
    float* const gainA = gains[0];
    float* const gainB = gains[1];
    // A crossfading mode or a partly active cell needs byMode blending and the cosine gain blend,
    // which the lanes do not carry.
    if (p.arModeMix < 1.0f || p.active < 1.0f)
    {
        stepEachChannel (left, right, levelDb, peak, gains, numSamples, p);
        return;
    }

    OptoChannel* const channel[2] = { &left, &right };
    const int mode = p.arModeTo;
    const bool levelPath = mode != 2;
    const bool peakPath = mode != 0;
    // This is the same priming gainStep does on the first sample of a peak path; it is done once
    // because the mode holds for the run.
    for (auto* ch : channel)
    {
        if (! peakPath)
            ch->peakPathPrimed = false;
        else if (! ch->peakPathPrimed)
        {
            ch->envelope.prime (std::isfinite (ch->combinedDb) && ch->combinedDb >= 0.0 ? ch->combinedDb : 0.0);
            ch->peakPathPrimed = true;
        }
    }

    // both reads one float member of each channel into lanes 0 and 1.
    const auto both = [&left, &right] (auto member) { return pair (left.*member, right.*member); };
    const OptoTiming& t = p.timing;
    const CellParams& cp = p.cell;
    LightEnvelope& envA = left.envelope;
    LightEnvelope& envB = right.envelope;
    CellResponse& resA = left.response;
    CellResponse& resB = right.response;

    // Each channel's threshold offset is added to its own lane once for the run.
    const F levelThreshold = _mm_add_ps (all (p.levelThreshold), both (&OptoChannel::thresholdOffset));
    const F peakThreshold = _mm_add_ps (all (p.peakThreshold), both (&OptoChannel::thresholdOffset));
    const KneeShape levelKnee (p.slope, p.levelKnee, p.levelKneeInv, p.curvature, p);
    const KneeShape peakKnee (p.peakSlope, p.peakKnee, p.peakKneeInv, p.peakCurvature, p);
    // The float product comes first and is widened after, as in the scalar expression, so the
    // memory factor matches bit for bit.
    const D memoryScale = widen (_mm_mul_ps (all (cp.memoryAmount), pair (resA.memoryScale, resB.memoryScale)));

    // The cell's weight is the same in both channels: 1, or the attack speed-up in mode 2.
    const float weight = static_cast<float> (mode == 2 ? static_cast<double> (t.attackSpeedUp) : 1.0);
    // This repeats CellResponse::step's attack scaling; with the weight fixed for the run, each
    // channel's attack is a constant.
    const auto attackOf = [weight] (const CellResponse& r) {
        return weight >= 1.0f ? r.attackScale : r.attackScale / std::max (weight, 0.01f);
    };
    const F attack = pair (attackOf (resA), attackOf (resB));
    const F releaseScale = pair (resA.releaseScale, resB.releaseScale);
    const F sensitivity = pair (resA.sensitivity, resB.sensitivity);
    // Without a sensitivity boost the fast attack coefficient holds still (see CellResponse::step).
    const bool fixedAttack = cp.sensitivityBoost == 0.0f && resA.sensitivity < 2.0f && resB.sensitivity < 2.0f;
    // The coefficient the scalar step reads from its fastAttack cache, for both channels at once.
    const F fixedAttackCoef = oneMinusExpLanes (_mm_mul_ps (all (cp.fastAttackRate), attack));
    // The slow attack rate holds still for the run, so each channel's cache is consulted once and
    // updated as a scalar step would update it.
    const D slowAttackCoef = widen (pair (resA.slowAttack.get (resA.attackScale * cp.slowAttackRate),
                                          resB.slowAttack.get (resB.attackScale * cp.slowAttackRate)));
    const D dischargeKnee = lanes::pair (envA.dischargeKnee, envB.dischargeKnee);
    const D zero = _mm_setzero_pd(), one = allD (1.0);

    // The envelope and cell states are doubles, as in the structs; the knee outputs stay floats.
    D level = lanes::pair (envA.level, envB.level);
    D releaseStart = lanes::pair (envA.releaseStartLevel, envB.releaseStartLevel);
    D releaseFactor = lanes::pair (envA.releaseFactor, envB.releaseFactor);
    // releasing is kept as all-ones or all-zeros 64-bit lanes, so it works directly as a mask for
    // pickD and andnot.
    D releasing = _mm_castsi128_pd (_mm_set_epi64x (envB.releasing ? -1 : 0, envA.releasing ? -1 : 0));
    D fast = lanes::pair (resA.fast, resB.fast);
    D slow = lanes::pair (resA.slow, resB.slow);
    D memory = lanes::pair (resA.memory, resB.memory);
    F levelGr = pair (left.levelGrDb, right.levelGrDb);
    F peakGr = pair (left.peakGrDb, right.peakGrDb);
    D combined = lanes::pair (left.combinedDb, right.combinedDb);
    // The release caches' rates and coefficients are loaded so they can be written back after the
    // run.
    F fastReleaseRate = pair (resA.fastRelease.rate, resB.fastRelease.rate);
    F fastReleaseCoef = pair (resA.fastRelease.coef, resB.fastRelease.coef);
    F slowReleaseRate = pair (resA.slowRelease.rate, resB.slowRelease.rate);
    F slowReleaseCoef = pair (resA.slowRelease.coef, resB.slowRelease.coef);

    for (int32_t i = 0; i < numSamples; ++i)
    {
        if (levelPath)
            levelGr = levelKnee.apply (_mm_sub_ps (pair (levelA[i], levelB[i]), levelThreshold));

        // std::max (memory, 0.0) becomes _mm_max_pd (zero, memory), keeping the scalar's operand
        // order.
        const D memoryFactor = _mm_add_pd (_mm_mul_pd (memoryScale, _mm_max_pd (zero, memory)), one);
        D env = level;
        if (peakPath)
        {
            const F pk = pair (peakA[i], peakB[i]);
            // Peaks at or below 1e-15, and NaN peaks, read as -300 dB, so log2Lanes' value for
            // such inputs is never used.
            const F peakDb = pick (_mm_cmpgt_ps (pk, all (1.0e-15f)),
                                   _mm_mul_ps (all (optolevel::dbPerAmplitudeOctave), log2Lanes (pk)), all (-300.0f));
            const F over = _mm_sub_ps (peakDb, peakThreshold);
            F u;
            if (p.extraWeight > 0.0f)
            {
                // The knee's and the extra term's softplus in one call: lanes 0-1 and 2-3.
                const F extraOver = _mm_mul_ps (_mm_sub_ps (over, all (p.extraOffset)), all (p.extraKneeInv));
                // movelh puts the knee input in lanes 0-1 and the extra term's input in lanes 2-3,
                // so the gather fills all four.
                const F softplus = softplusLanes<4> (_mm_movelh_ps (_mm_mul_ps (over, peakKnee.kneeInv), extraOver));
                u = peakKnee.fromSoftplus (softplus);
                // movehl brings the extra term's softplus down into lanes 0 and 1.
                const F w = _mm_mul_ps (_mm_mul_ps (_mm_movehl_ps (softplus, softplus), all (p.extraWeight)), all (p.extraKnee));
                // As in the scalar branch, w is added only where it exceeds 1e-6, and the sum is
                // capped at the ceiling.
                u = pick (_mm_cmpgt_ps (w, all (1.0e-6f)), _mm_min_ps (all (p.ceiling), _mm_add_ps (u, w)), u);
            }
            else
            {
                u = peakKnee.apply (over);
            }
            peakGr = u;
            const D target = widen (u);

            // The light envelope.
            const D b = _mm_max_pd (one, memoryFactor);
            // A lane equal to its target, or NaN, is in neither mask and keeps its level, as the
            // scalar if/else-if does.
            const D rising = _mm_cmplt_pd (level, target);
            const D falling = _mm_cmpgt_pd (level, target);
            // A lane that starts falling while not releasing must run startRelease first, using
            // the release start from before this sample.
            const D turning = _mm_andnot_pd (releasing, falling);
            if (anyD (turning))
            {
                // startRelease runs through the scalar member so its log and exp2 match bit for
                // bit; it reads releaseStartLevel from the struct, so the lane's value is stored
                // there first.
                LightEnvelope* const env2[2] = { &envA, &envB };
                alignas (16) double start[2], factor[2];
                _mm_store_pd (start, releaseStart);
                _mm_store_pd (factor, releaseFactor);
                const int turns = _mm_movemask_pd (turning);
                for (int j = 0; j < 2; ++j)
                {
                    if ((turns >> j) & 1)
                    {
                        env2[j]->releaseStartLevel = start[j];
                        env2[j]->startRelease();
                        factor[j] = env2[j]->releaseFactor;
                    }
                }
                releaseFactor = _mm_load_pd (factor);
                releasing = _mm_or_pd (releasing, turning);
            }
            D next = level;
            if (anyD (rising))
            {
                const D rise = _mm_min_pd (allD (t.maxAttackStep), _mm_mul_pd (_mm_sub_pd (target, level), allD (t.attackCoef)));
                D attacked = _mm_add_pd (level, rise);
                // Without discharge the term is +0, and taking +0 away changes nothing: the sum is
                // never -0, the rise being at least +0.
                if (t.dischargeStep != 0.0f)
                    attacked = _mm_sub_pd (attacked, _mm_div_pd (_mm_mul_pd (allD (t.dischargeStep), level),
                                                                 _mm_mul_pd (_mm_add_pd (level, dischargeKnee), b)));
                // _mm_max_pd (zero, attacked) keeps the operand order of the scalar std::max (x,
                // 0.0).
                attacked = _mm_max_pd (zero, attacked);
                next = pickD (rising, attacked, next);
                // As in the scalar attack branch, the release start follows the attacked level and
                // releasing is cleared.
                releaseStart = pickD (rising, attacked, releaseStart);
                releasing = _mm_andnot_pd (rising, releasing);
            }
            if (anyD (falling))
            {
                // The release step is scaled by releaseFactor, divided by b and never taken below
                // the target; the tail term then pulls the result toward max (target, min
                // (tailFloor, level)).
                D v = _mm_max_pd (target, _mm_sub_pd (level, _mm_div_pd (_mm_mul_pd (allD (t.releaseStep), releaseFactor), b)));
                if (t.tailWeight > 0.0f)
                {
                    const D floor = _mm_min_pd (allD (t.tailFloor), level);
                    const D towards = _mm_add_pd (
                        _mm_div_pd (_mm_mul_pd (_mm_sub_pd (_mm_max_pd (target, floor), level), allD (t.tailCoef)), b), level);
                    v = _mm_add_pd (v, _mm_mul_pd (_mm_sub_pd (towards, v), allD (t.tailWeight)));
                }
                next = pickD (falling, v, next);
            }
            level = next;
            env = level;

            if (t.letThrough > 0.0f)
            {
                // The lift changes only this sample's env and not the stored level, just as in the
                // scalar step.
                const D under = _mm_cmpgt_pd (target, env);
                if (anyD (under))
                {
                    const D gap = _mm_sub_pd (target, env);
                    const D lifted = _mm_add_pd (
                        env, _mm_div_pd (_mm_mul_pd (gap, allD (t.letThrough)),
                                         _mm_mul_pd (_mm_add_pd (_mm_mul_pd (gap, allD (t.letThroughGapInv)), one),
                                                     _mm_add_pd (_mm_mul_pd (env, allD (t.letThroughDepthInv)), one))));
                    env = pickD (under, lifted, env);
                }
            }
        }

        // Mode 0 takes the level path, mode 1 the larger of the level path and the envelope, and
        // mode 2 the envelope, as byMode does; combined persists for the next priming.
        if (mode == 0)
            combined = widen (levelGr);
        else if (mode == 1)
            combined = _mm_max_pd (widen (levelGr), env);
        else
            combined = env;

        // The cell's response.
        const D d = _mm_and_pd (_mm_cmpgt_pd (combined, zero), combined);
        // d is combined clamped at zero, with NaN going to zero. lin is computed in float as the
        // scalar computes it, and is zero where d is zero.
        const D lin = _mm_and_pd (
            _mm_cmpgt_pd (d, zero),
            widen (_mm_mul_ps (_mm_sub_ps (exp2Lanes (_mm_mul_ps (narrow (d), all (optolevel::octavesPerDb))), all (1.0f)),
                               sensitivity)));
        // The memory factor is narrowed to float before the division, as the scalar's cast does.
        const F rel = cp.memoryAmount > 0.0f ? _mm_div_ps (releaseScale, narrow (memoryFactor)) : releaseScale;
        const F ka = fixedAttack ? fixedAttackCoef
                                 : oneMinusExpLanes (_mm_mul_ps (
                                     _mm_mul_ps (narrow (_mm_add_pd (_mm_mul_pd (lin, allD (cp.sensitivityBoost)), one)),
                                                 all (cp.fastAttackRate)),
                                     attack));
        // Both release coefficients in one call; the slow one is taken only where the slow part falls.
        fastReleaseRate = _mm_mul_ps (rel, all (cp.fastReleaseRate));
        slowReleaseRate = _mm_mul_ps (rel, all (cp.slowReleaseRate));
        // The two release rates share one oneMinusExpLanes call. They are recomputed every sample,
        // which gives the same coefficient the cache would return.
        const F releaseCoefs = oneMinusExpLanes (_mm_movelh_ps (fastReleaseRate, slowReleaseRate));
        fastReleaseCoef = releaseCoefs;
        slowReleaseCoef = _mm_movehl_ps (releaseCoefs, releaseCoefs);

        const D share = allD (cp.slowShare);
        const D fastTarget = _mm_max_pd (
            zero, _mm_add_pd (_mm_mul_pd (_mm_sub_pd (_mm_mul_pd (share, lin), slow), allD (cp.slowCoupling)),
                              _mm_mul_pd (allD (1.0 - cp.slowShare), lin)));
        // Widening the float coefficients matches the scalar's promotion of its float coefficient
        // to double.
        fast = _mm_add_pd (fast, _mm_mul_pd (_mm_sub_pd (fastTarget, fast),
                                             pickD (_mm_cmpgt_pd (fastTarget, fast), widen (ka), widen (fastReleaseCoef))));

        const D slowTarget = _mm_mul_pd (share, lin);
        const D slowRising = _mm_cmpgt_pd (slowTarget, slow);
        slow = _mm_add_pd (slow, _mm_mul_pd (_mm_sub_pd (slowTarget, slow), pickD (slowRising, slowAttackCoef, widen (slowReleaseCoef))));

        // memory charges toward d with one coefficient and discharges with the other.
        memory = _mm_add_pd (memory, _mm_mul_pd (_mm_sub_pd (d, memory),
                                                 pickD (_mm_cmplt_pd (memory, d), allD (cp.memoryChargeCoef),
                                                        allD (cp.memoryDischargeCoef))));

        // Values at or below the scalar's thresholds snap to +0.
        fast = _mm_andnot_pd (_mm_cmple_pd (fast, allD (1.0e-12)), fast);
        slow = _mm_andnot_pd (_mm_cmple_pd (slow, allD (1.0e-12)), slow);
        memory = _mm_andnot_pd (_mm_cmple_pd (memory, allD (1.0e-9)), memory);

        // The cell is fully active in this path, so the gain is 1 / (1 + r) with no blend.
        const F g = narrow (_mm_div_pd (one, _mm_add_pd (one, _mm_add_pd (fast, slow))));
        gainA[i] = lane (g, 0);
        gainB[i] = lane (g, 1);
    }

    const auto store = [] (D value, double& a, double& b) {
        a = lanes::lane0 (value);
        b = lanes::lane1 (value);
    };
    store (level, envA.level, envB.level);
    store (releaseStart, envA.releaseStartLevel, envB.releaseStartLevel);
    store (releaseFactor, envA.releaseFactor, envB.releaseFactor);
    // Bits 0 and 1 of the mask become each envelope's releasing flag.
    const int releasingLanes = _mm_movemask_pd (releasing);
    envA.releasing = (releasingLanes & 1) != 0;
    envB.releasing = (releasingLanes & 2) != 0;
    store (fast, resA.fast, resB.fast);
    store (slow, resA.slow, resB.slow);
    store (memory, resA.memory, resB.memory);
    store (combined, left.combinedDb, right.combinedDb);
    left.levelGrDb = lane (levelGr, 0);
    right.levelGrDb = lane (levelGr, 1);
    left.peakGrDb = lane (peakGr, 0);
    right.peakGrDb = lane (peakGr, 1);
    // With no sample run, the caches keep what they held.
    if (numSamples > 0)
    {
        resA.fastRelease = { lane (fastReleaseRate, 0), lane (fastReleaseCoef, 0) };
        resB.fastRelease = { lane (fastReleaseRate, 1), lane (fastReleaseCoef, 1) };
        resA.slowRelease = { lane (slowReleaseRate, 0), lane (slowReleaseCoef, 0) };
        resB.slowRelease = { lane (slowReleaseRate, 1), lane (slowReleaseCoef, 1) };
    }
}
#else
// Builds without paired lanes always take the scalar form.
void OptoChannel::gainStepPair (OptoChannel& left, OptoChannel& right, const float* const* levelDb,
                                const float* const* peak, float* const* gains, int32_t numSamples,
                                const GainComputerParams& p) noexcept
{
    stepEachChannel (left, right, levelDb, peak, gains, numSamples, p);
}
#endif
