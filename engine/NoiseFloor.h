#pragma once

#include "engine/Ramps.h"

#include <cstdint>

// The emulated unit's analog noise floor: band-limited hiss per channel plus a 50 Hz mains hum
// with its second and third harmonics, added to the wet signal.
class NoiseFloor
{
public:
    static constexpr int numLevels = 4;            // 0 = off
    static constexpr double levelDb[numLevels] = { 0.0, -90.0, -80.0, -70.0 }; // dBFS, hiss RMS
    static constexpr double humBelowHissDb = 4.0;

    explicit NoiseFloor (uint32_t seed) noexcept;

    void prepare (double sampleRate) noexcept;
    void reset() noexcept;
    void setLevel (int index) noexcept;
    int getLevel() const noexcept { return level; }

    // True while the floor adds anything: a level is set or a fade is still running.
    bool isActive() const noexcept { return level >= 1 || hissGain.remaining > 0 || humGain.remaining > 0; }

    // Adds one sample of noise to out[0] and, with two or more channels, out[1].
    void process (float* out, int numChannels) noexcept;

private:
    void computeCoefficients (double sampleRate) noexcept;
    double nextUniform() noexcept;

    double h2 = 0.0, h3 = 0.0;
    int level = 0;
    uint32_t rngState;
    double humSin = 0.0, humCos = 1.0;
    double rotSin = 0.0, rotCos = 1.0;
    double hissPole = 0.0, rumblePole = 0.0, hissNorm = 1.0;
    double hissState[2] {};
    double rumbleState[2] {};
    LinearRamp hissGain, humGain;
};

// A fresh noise-generator seed for one engine, so that no two engines of a process (nor, almost
// surely, of two processes) share a noise sequence. Never 0: xorshift would stick there.
uint32_t makeNoiseSeed();

// The per-engine step of makeNoiseSeed: the seed for the count-th engine from a process base.
uint32_t noiseSeedFor (uint32_t count, uint32_t base) noexcept;
