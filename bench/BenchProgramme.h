#pragma once

// What the engine and processor benchmarks share: CPU time, heap use, the programme material
// and the cases, so that both measure the same thing.

#include <malloc.h>
#include <time.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace bench
{
inline constexpr int blockSize = 512;

inline double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}

inline size_t heapInUse()
{
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Programme-like stereo material: a bass line, two voices with vibrato, drum-like noise bursts
// with fast decays and a slow level envelope, about -14 dBFS RMS.
struct Programme
{
    std::vector<float> left, right;

    Programme (double rate, double seconds)
    {
        const auto n = (size_t) (rate * seconds);
        left.resize (n);
        right.resize (n);
        uint32_t noise = 0x12345678u;
        auto white = [&noise] {
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            return (float) (noise >> 8) * (2.0f / 16777216.0f) - 1.0f;
        };
        const double twoPi = 2.0 * M_PI;
        double hit = 0.0, snare = 0.0;
        for (size_t i = 0; i < n; ++i)
        {
            const double t = (double) i / rate;
            const double beat = std::fmod (t, 0.5);
            if (beat < 1.0 / rate)
                hit = 1.0;
            if (std::fabs (beat - 0.25) < 0.5 / rate)
                snare = 0.8;
            hit *= std::exp (-1.0 / (0.06 * rate));
            snare *= std::exp (-1.0 / (0.12 * rate));
            const double swell = 0.6 + 0.4 * std::sin (twoPi * 0.13 * t);
            const double bass = 0.25 * std::sin (twoPi * (55.0 + 27.5 * (std::fmod (t, 2.0) > 1.0)) * t);
            const double voice = 0.12 * std::sin (twoPi * 440.0 * t + 0.6 * std::sin (twoPi * 5.5 * t))
                               + 0.08 * std::sin (twoPi * 1320.0 * t);
            const double kick = 0.5 * hit * std::sin (twoPi * 60.0 * t);
            const float n1 = white(), n2 = white();
            left[i] = (float) (swell * (bass + voice + kick) + 0.3 * snare * n1);
            right[i] = (float) (swell * (bass + 0.8 * voice + kick) + 0.3 * snare * (0.7f * n1 + 0.3f * n2));
        }
    }
};

struct Case
{
    const char* name;
    int os;
    float mix;
    bool characterChanges;
};

inline const Case cases[] = {
    { "1x", 0, 100.0f, false },
    { "2x", 1, 100.0f, false },
    { "4x", 2, 100.0f, false },
    { "8x", 3, 100.0f, false },
    { "2x, character change every 0.5 s", 1, 100.0f, true },
    { "2x, mix 70 %", 1, 70.0f, false },
    { "8x, mix 70 %", 3, 70.0f, false },
};

struct Result
{
    double rtf, nsPerFrame;
};

// One row per case and rate: real-time factor and ns per stereo frame. A quick run takes a
// fraction of a second at 48 kHz only, to show that the benchmark works.
template <typename TimeCase>
void printTable (const char* scope, bool quick, TimeCase&& timeCase)
{
    const double seconds = quick ? 0.1 : 20.0;
    std::printf ("\n%-10s %-8s %-36s %10s %14s\n", "scope", "rate", "case", "RTF", "ns/frame");
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        if (quick && rate != 48000.0)
            continue;
        const Programme programme (rate, seconds);
        for (const auto& c : cases)
        {
            const Result r = timeCase (programme, rate, c);
            std::printf ("%-10s %-8.0f %-36s %10.1f %14.1f\n", scope, rate, c.name, r.rtf, r.nsPerFrame);
        }
        std::fflush (stdout);
    }
}
} // namespace bench
