#pragma once

#include "engine/Biquad.h"

#include <cstdint>
#include <cstring>
#include <tuple>

// Two channels' identical per-sample steps can share one SSE2 register, one channel per lane: the
// same operations in the same order on each lane, so each channel's result is exactly the scalar
// one (SSE2 arithmetic is IEEE like the scalar unit's; we never build with FMA contraction).
#if defined(__SSE2__) || defined(_M_X64)
    #include <emmintrin.h>
    #define MIRRA_PAIRED_LANES 1
#else
    #define MIRRA_PAIRED_LANES 0
#endif

#if MIRRA_PAIRED_LANES
namespace lanes
{
// Sample i of two channels, widened to double.
inline __m128d load (const float* x0, const float* x1, int32_t i) noexcept
{
    return _mm_cvtps_pd (_mm_unpacklo_ps (_mm_load_ss (x0 + i), _mm_load_ss (x1 + i)));
}

inline void store (__m128d y, float* x0, float* x1, int32_t i) noexcept
{
    const __m128 f = _mm_cvtpd_ps (y);
    _mm_store_ss (x0 + i, f);
    _mm_store_ss (x1 + i, _mm_shuffle_ps (f, f, 1));
}

// Two consecutive floats of one channel in the low lanes, and back; any alignment.
inline __m128 loadTwo (const float* x) noexcept
{
    double bits;
    std::memcpy (&bits, x, sizeof bits);
    return _mm_castpd_ps (_mm_set_sd (bits));
}

inline void storeTwo (__m128 v, float* x) noexcept
{
    const double bits = _mm_cvtsd_f64 (_mm_castps_pd (v));
    std::memcpy (x, &bits, sizeof bits);
}

// What a float store and reload between two stages would do.
inline __m128d roundToFloat (__m128d y) noexcept { return _mm_cvtps_pd (_mm_cvtpd_ps (y)); }

inline __m128d pair (double left, double right) noexcept { return _mm_set_pd (right, left); }
inline double lane0 (__m128d v) noexcept { return _mm_cvtsd_f64 (v); }
inline double lane1 (__m128d v) noexcept { return _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v)); }

// The second-order states of two channels with the biquad silence rule of each: after 64 exact
// zero inputs in a row, states decayed below the floor are flushed to 0.
struct SecondOrderStates
{
    __m128d s1, s2;
    int32_t zeroCount[2];

    SecondOrderStates (double s1Left, double s2Left, int32_t zerosLeft, double s1Right, double s2Right,
                       int32_t zerosRight) noexcept
        : s1 (pair (s1Left, s1Right)), s2 (pair (s2Left, s2Right)), zeroCount { zerosLeft, zerosRight }
    {
    }

    // The rule after a sample whose inputs were x; the usual case, two non-zero inputs, is one test.
    void afterSample (__m128d x) noexcept
    {
        const int32_t nonZero = _mm_movemask_pd (_mm_cmpneq_pd (x, _mm_setzero_pd()));
        if (nonZero == 3)
            zeroCount[0] = zeroCount[1] = 0;
        else
            lanesWithZeros (nonZero);
    }

    template <typename Section>
    void storeTo (Section& left, Section& right) const noexcept
    {
        left.s1 = lane0 (s1);
        left.s2 = lane0 (s2);
        right.s1 = lane1 (s1);
        right.s2 = lane1 (s2);
        left.zeroCount = zeroCount[0];
        right.zeroCount = zeroCount[1];
    }

private:
    void lanesWithZeros (int32_t nonZero) noexcept
    {
        double a[2] = { lane0 (s1), lane1 (s1) }, b[2] = { lane0 (s2), lane1 (s2) };
        for (int32_t c = 0; c < 2; ++c)
        {
            int32_t& count = zeroCount[c];
            if ((nonZero >> c) & 1)
            {
                count = 0;
                continue;
            }
            if (count < BiquadSection::silenceRun)
                ++count;
            if (count == BiquadSection::silenceRun && std::abs (a[c]) < BiquadSection::silenceFloor
                && std::abs (b[c]) < BiquadSection::silenceFloor)
                a[c] = b[c] = 0.0;
        }
        s1 = pair (a[0], a[1]);
        s2 = pair (b[0], b[1]);
    }
};

// BiquadSection::process on two sections, one per lane.
struct BiquadLanes
{
    __m128d b0, b1, b2, a1, a2;
    SecondOrderStates states;

    BiquadLanes (const BiquadSection& l, const BiquadSection& r) noexcept
        : b0 (pair (l.b0, r.b0)), b1 (pair (l.b1, r.b1)), b2 (pair (l.b2, r.b2)), a1 (pair (l.a1, r.a1)),
          a2 (pair (l.a2, r.a2)), states (l.s1, l.s2, l.zeroCount, r.s1, r.s2, r.zeroCount)
    {
    }

    __m128d process (__m128d x) noexcept
    {
        const __m128d y = _mm_add_pd (_mm_mul_pd (b0, x), states.s1);
        states.s1 = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (b1, x), _mm_mul_pd (a1, y)), states.s2);
        states.s2 = _mm_sub_pd (_mm_mul_pd (b2, x), _mm_mul_pd (a2, y));
        states.afterSample (x);
        return y;
    }

    void storeTo (BiquadSection& l, BiquadSection& r) const noexcept { states.storeTo (l, r); }
};

// Runs the stages one after another on each sample of two channels, in place. Each stage is an
// object with __m128d process (__m128d) that rounds its result to float where its scalar form does.
template <typename... Stages>
void run (float* x0, float* x1, int32_t n, Stages&... stages) noexcept
{
    // The SSE types may alias any store, so members reached through a reference would be written
    // back on every sample; local copies keep the states in registers.
    std::tuple<Stages...> local (stages...);
    std::apply (
        [x0, x1, n] (Stages&... s) noexcept {
            for (int32_t i = 0; i < n; ++i)
            {
                __m128d v = load (x0, x1, i);
                ((v = s.process (v)), ...);
                store (v, x0, x1, i);
            }
        },
        local);
    std::tie (stages...) = local;
}
} // namespace lanes
#endif
