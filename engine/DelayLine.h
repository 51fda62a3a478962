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
        // With no delay nothing is read back, so of a run longer than the ring only its last
        // length samples would stay in it.
        if (delay == 0 && n > length)
        {
            const int64_t skip = n - length;
            writePos = (writePos + skip) % length;
            x += skip;
            n = length;
        }
        // In runs where neither the write nor the read position wraps, the per-sample steps
        // need no index arithmetic; with no delay a run is a plain copy into the ring.
        while (n > 0)
        {
            const int64_t readPos = writePos >= delay ? writePos - delay : writePos + length - delay;
            const int64_t run = std::min ({ n, length - writePos, length - readPos });
            if (delay > 0)
            {
                const float* const from = b + readPos;
                float* const to = b + writePos;
                for (int64_t i = 0; i < run; ++i)
                {
                    to[i] = x[i];
                    x[i] = from[i];
                }
            }
            else
                std::copy (x, x + run, b + writePos);
            x += run;
            n -= run;
            writePos = writePos + run == length ? 0 : writePos + run;
        }
    }

    void clear (float fill = 0.0f) noexcept { std::fill (buffer.begin(), buffer.end(), fill); }
};
