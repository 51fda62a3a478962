#include "engine/GainUpsampler.h"

#include <algorithm>
#include <cmath>
#include <iterator>

GainUpsampler::GainUpsampler()
{
    prepare (1);
}

void GainUpsampler::prepare (int32_t maxBlock)
{
    // History, the block and one held sample past its end.
    work.assign ((size_t) (std::max (maxBlock, 1) + historyLength + 1), 1.0f);
    phases = 1;
    offset[0] = 0;
    fraction[0] = 0.0f;
    fillHistory (1.0f);
}

void GainUpsampler::setPhases (int32_t P, double d) noexcept
{
    phases = std::clamp<int32_t> (P, 1, maxPhases);
    // A negative (or NaN) delay would read past the newest input; group delays are never negative.
    if (! (d >= 0.0))
        d = 0.0;
    d = std::min (d, 1.0e6);
    for (int32_t p = 0; p < phases; ++p)
    {
        const double x = (p - d) / phases;
        const double whole = std::floor (x);
        offset[p] = std::max ((int32_t) whole, 1 - historyLength);
        fraction[p] = (float) (x - whole);
    }
}

void GainUpsampler::fillHistory (float value) noexcept
{
    std::fill (std::begin (history), std::end (history), value);
}

void GainUpsampler::process (const float* in, int32_t n, float* out) noexcept
{
    // Blocks longer than prepared for go through in pieces, as if the caller had split them.
    const auto capacity = (int32_t) work.size() - historyLength - 1;
    while (n > 0)
    {
        const int32_t k = std::min (n, capacity);
        processChunk (in, k, out);
        in += k;
        out += (size_t) k * (size_t) phases;
        n -= k;
    }
}

void GainUpsampler::processChunk (const float* in, int32_t n, float* out) noexcept
{
    float* const w = work.data();
    std::copy (history, history + historyLength, w);
    std::copy (in, in + n, w + historyLength);
    w[historyLength + n] = in[n - 1];

    if (phases == 1 && offset[0] == 0 && fraction[0] == 0.0f)
        std::copy (in, in + n, out);
    else
        for (int32_t i = 0; i < n; ++i)
            for (int32_t p = 0; p < phases; ++p)
            {
                const float* v = w + historyLength + i + offset[p];
                out[i * phases + p] = v[0] + (v[1] - v[0]) * fraction[p];
            }

    std::copy (w + n, w + n + historyLength, history);
}
