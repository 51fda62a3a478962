/*
 * Each sample and channel, two xorshift uniform draws pass through one-pole low-passes, a hiss
 * near 12 kHz and a 300 Hz rumble, and are summed as twice the rumble plus the hiss; a rotating
 * phasor adds a hum common to both channels. Both parts fade over 20 ms through linear ramps, and
 * prepare derives every pole and ramp length from the rate.
 */
#include "engine/NoiseFloor.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double humHz = 50.0;
constexpr double secondHarmonicExponent = -0.25; // 10^x: -5 dB
constexpr double thirdHarmonicExponent = -0.45;  // -9 dB
constexpr double hissCornerHz = 12000.0;
constexpr double hissCornerOfRate = 0.45; // the hiss corner never passes 0.45 fs
constexpr double rumbleCornerHz = 300.0;
constexpr double rampSeconds = 0.02;
constexpr uint32_t nonZeroSeed = 0x9E3779B9u;

uint32_t xorshift32 (uint32_t x) noexcept
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

std::atomic<uint32_t> seedCounter { 0 };

// Each step is invertible, so distinct sums of count and base hash to distinct values.
uint32_t fmix32 (uint32_t h) noexcept
{
    h ^= h >> 16;
    h *= 0x85ebca6bu;
    h ^= h >> 13;
    h *= 0xc2b2ae35u;
    h ^= h >> 16;
    return h;
}

uint32_t processSeedBase()
{
    using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10000000>>; // 100 ns
    // The two clocks and the counter's address are folded through a 64-bit mixer, whose halves are
    // then xored down to 32 bits.
    const auto steady = (uint64_t) std::chrono::steady_clock::now().time_since_epoch().count();
    const auto wall =
        (uint64_t) std::chrono::duration_cast<Ticks> (std::chrono::system_clock::now().time_since_epoch()).count();
    // The counter's address moves with the load address of the library.
    uint64_t z = steady ^ (wall * 0x9e3779b97f4a7c15ull) ^ (uint64_t) reinterpret_cast<uintptr_t> (&seedCounter);
    z ^= z >> 30;
    z *= 0xbf58476d1ce4e5b9ull;
    z ^= z >> 27;
    z *= 0x94d049bb133111ebull;
    z ^= z >> 31;
    return (uint32_t) z ^ (uint32_t) (z >> 32);
}
} // namespace

NoiseFloor::NoiseFloor (uint32_t seed) noexcept : rngState (seed != 0 ? seed : nonZeroSeed)
{
    computeCoefficients (48000.0);
}

void NoiseFloor::computeCoefficients (double sampleRate) noexcept
{
    rotSin = std::sin (2.0 * pi * humHz / sampleRate);
    rotCos = std::cos (2.0 * pi * humHz / sampleRate);
    h2 = std::pow (10.0, secondHarmonicExponent);
    h3 = std::pow (10.0, thirdHarmonicExponent);
    // The hiss corner is 12 kHz unless 0.45 fs is lower: at 22.05 kHz it becomes 9922.5 Hz.
    const double a1 = std::exp (-2.0 * pi * std::min (hissCornerOfRate * sampleRate, hissCornerHz) / sampleRate);
    const double a2 = std::exp (-2.0 * pi * rumbleCornerHz / sampleRate);
    // Each one-pole passes (1 - a) / (1 + a) of a white input's variance; the doubled rumble
    // counts four times in the sum under the root.
    hissPole = a1;
    rumblePole = a2;
    // Unit variance of (2 rumble + hiss) for unit-variance white input.
    hissNorm = 1.0 / std::sqrt (4.0 * (1.0 - a2) / (1.0 + a2) + (1.0 - a1) / (1.0 + a1));
}

void NoiseFloor::prepare (double sampleRate) noexcept
{
    if (! (sampleRate > 0.0))
        sampleRate = 48000.0;
    computeCoefficients (sampleRate);
    const auto length = (int32_t) std::max (std::floor (rampSeconds * sampleRate), 0.0);
    hissGain.length = humGain.length = length;
    hissGain.jump (hissGain.target);
    humGain.jump (humGain.target);
    // setLevel recomputes the targets for the new hissNorm, and reset then jumps the ramps onto
    // them, so no fade is heard after prepare.
    setLevel (level);
    reset();
}

void NoiseFloor::reset() noexcept
{
    for (int c = 0; c < 2; ++c)
        hissState[c] = rumbleState[c] = 0.0;
    humSin = 0.0;
    humCos = 1.0;
    hissGain.jump (hissGain.target);
    humGain.jump (humGain.target);
}

void NoiseFloor::setLevel (int index) noexcept
{
    level = std::clamp (index, 0, numLevels - 1);
    float hissTarget = 0.0f, humTarget = 0.0f;
    if (level >= 1)
    {
        const double db = levelDb[level];
        // Uniform noise in [-1, 1) has an RMS of 1 / sqrt 3; the hum's three partials share its power.
        hissTarget = (float) (std::pow (10.0, db / 20.0) * std::sqrt (3.0) * hissNorm);
        // Partials of amplitude 1, h2 and h3 carry (1 + h2^2 + h3^2) / 2 of power, so the root
        // sets unit RMS before the 4 dB drop below the hiss.
        humTarget = (float) (std::sqrt (2.0 / (1.0 + h2 * h2 + h3 * h3)) * std::pow (10.0, (db - humBelowHissDb) / 20.0));
    }
    hissGain.setTarget (hissTarget);
    humGain.setTarget (humTarget);
}

double NoiseFloor::nextUniform() noexcept
{
    rngState = xorshift32 (rngState);
    // Maps states 1..2^32 - 1 onto [-1, 1) in steps of 2^-31; -1 itself would need state 0 and
    // never appears.
    return (double) rngState * (1.0 / 2147483648.0) - 1.0;
}

void NoiseFloor::process (float* out, int numChannels) noexcept
{
    const double g = hissGain.next();
    const double d = humGain.next();

    const double sn = humSin, cs = humCos;
    // sin 2t = 2 sin cos and sin 3t = 3 sin - 4 sin^3 give both harmonics from the one phasor.
    const double hum = (sn + h2 * 2.0 * sn * cs + h3 * (3.0 * sn - 4.0 * sn * sn * sn)) * d;
    humCos = rotCos * cs - rotSin * sn;
    humSin = rotSin * cs + rotCos * sn;

    const int channels = std::min (numChannels, 2);
    for (int i = 0; i < channels; ++i)
    {
        const double w1 = nextUniform();
        const double w2 = nextUniform();
        hissState[i] = w1 + (hissState[i] - w1) * hissPole;
        rumbleState[i] = w2 + (rumbleState[i] - w2) * rumblePole;
        out[i] += (float) ((2.0 * rumbleState[i] + hissState[i]) * g + hum);
    }
}

uint32_t noiseSeedFor (uint32_t count, uint32_t base) noexcept
{
    const uint32_t h = fmix32 (count + base);
    return h != 0 ? h : nonZeroSeed;
}

uint32_t makeNoiseSeed()
{
    // Built once per process; relaxed ordering is used since only distinct counts matter.
    static const uint32_t base = processSeedBase();
    return noiseSeedFor (seedCounter.fetch_add (1, std::memory_order_relaxed), base);
}
