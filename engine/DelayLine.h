#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

// Circular delay that lines up the paths bypassing the oversampler with its latency.
// size () allocates; everything else is allocation-free.
struct DelayLine
{
    std::vector<float> buffer;
    int64_t writePos = 0;
    int64_t delay = 0;

    void size (int64_t length, int64_t newDelay)
    {
        buffer.assign ((size_t) std::max<int64_t> (length, 0), 0.0f);
        writePos = 0;
        setDelay (newDelay);
    }

    // Limited to 0..length - 1: a longer delay cannot be held, a negative one would read ahead.
    void setDelay (int64_t newDelay) noexcept
    {
        delay = std::clamp<int64_t> (newDelay, 0, std::max<int64_t> ((int64_t) buffer.size() - 1, 0));
    }

    void process (float* x, int64_t n) noexcept
    {
        if (buffer.empty() || x == nullptr)
            return;
        const auto length = (int64_t) buffer.size();
        float* const b = buffer.data();
        for (int64_t i = 0; i < n; ++i)
        {
            b[writePos] = x[i];
            if (delay > 0)
                x[i] = b[writePos >= delay ? writePos - delay : writePos + length - delay];
            writePos = writePos + 1 == length ? 0 : writePos + 1;
        }
    }

    void clear (float fill = 0.0f) noexcept { std::fill (buffer.begin(), buffer.end(), fill); }
};
