#pragma once

#include "core/EngineSettings.h"
#include "engine/OptoEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

// Signals and runners shared by the engine tests and the allocation-counting binary.
namespace enginetest
{
inline constexpr double rate = 48000.0;

// Deterministic uniform noise in [-amplitude, amplitude).
class Noise
{
public:
    explicit Noise (uint32_t seed) : state (seed == 0 ? 0x9E3779B9u : seed) {}

    float next (float amplitude)
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return ((float) (state >> 8) * (1.0f / 8388608.0f) - 1.0f) * amplitude;
    }

    uint32_t nextInt (uint32_t range)
    {
        next (1.0f);
        return state % range;
    }

private:
    uint32_t state;
};

struct Stereo
{
    std::vector<float> left, right;

    explicit Stereo (size_t length = 0) : left (length, 0.0f), right (length, 0.0f) {}
    size_t size() const { return left.size(); }
    std::vector<float>& operator[] (int c) { return c == 0 ? left : right; }
    const std::vector<float>& operator[] (int c) const { return c == 0 ? left : right; }
};

inline Stereo makeNoise (size_t length, float amplitude, uint32_t seed)
{
    Stereo s (length);
    Noise noise (seed);
    for (size_t i = 0; i < length; ++i)
    {
        s.left[i] = noise.next (amplitude);
        s.right[i] = noise.next (amplitude);
    }
    return s;
}

inline Stereo makeSine (size_t length, double hz, float amplitude, double sampleRate = rate)
{
    Stereo s (length);
    for (size_t i = 0; i < length; ++i)
        s.left[i] = s.right[i] = amplitude * (float) std::sin (2.0 * M_PI * hz * (double) i / sampleRate);
    return s;
}

// The latency a freshly built JUCE oversampler of the engine's kind reports (no stages: none).
inline int32_t freshJuceLatency (int channels, int stages, int block)
{
    if (stages == 0)
        return 0;
    juce::dsp::Oversampling<float> os ((size_t) channels, (size_t) stages,
                                      juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, true);
    os.initProcessing ((size_t) block);
    return (int32_t) std::lround (os.getLatencyInSamples());
}

// The product's record for a mode and amount with every other control neutral.
inline EngineSettings productSettings (int mode = 0, float amount = 50.0f, float mix = 100.0f, int os = 1,
                                       int character = 0, float headroom = 18.0f)
{
    return makeEngineSettings (mode, amount, mix, 0.0f, 0.0f, 0.0f, character, os, false, headroom, 1, 0, false);
}

// Processes the signal in place in host blocks of blockSize, with `channels` channels.
inline void run (OptoEngine& engine, Stereo& signal, int blockSize, int channels = 2, size_t from = 0,
                 size_t to = SIZE_MAX)
{
    to = std::min (to, signal.size());
    for (size_t pos = from; pos < to; pos += (size_t) blockSize)
    {
        const auto len = (int32_t) std::min ((size_t) blockSize, to - pos);
        float* ptrs[2] = { signal.left.data() + pos, signal.right.data() + pos };
        engine.process (ptrs, channels, len, nullptr, 0);
    }
}
} // namespace enginetest
