#pragma once

#include "engine/Biquad.h"
#include "engine/PairedLanes.h"

#include <cstdint>

// The low and high tone shelves. The low shelf is a high shelf cutting by lowDb above lowHz
// followed by a gain of lowDb. Changes ramp over 20 ms, linear in dB and geometric in Hz, with
// the shelves redesigned every 16 samples while ramping; flat and steady costs nothing.
struct ToneEq
{
    static constexpr int32_t maxChannels = 2;
    static constexpr int32_t designInterval = 16;
    static constexpr double shelfQ = 0.707;
    static constexpr double rampSeconds = 0.02;

    enum Value
    {
        lowDb,
        highDb,
        lowHz,
        highHz,
        numValues
    };

    struct Channel
    {
        BiquadSection low, high;
        double lowGain = 1.0;
        bool lowOn = false;
        bool highOn = false;
    };

    double sampleRate = 48000.0;
    int32_t rampLength = 960;
    int32_t remaining = 0;
    float current[numValues] { 0.0f, 0.0f, 100.0f, 10000.0f };
    float start[numValues] { 0.0f, 0.0f, 100.0f, 10000.0f };
    float target[numValues] { 0.0f, 0.0f, 100.0f, 10000.0f };
    Channel channel[maxChannels];

    // Sets the rate and ramp length, jumps to the targets, designs and clears the states.
    void prepare (double fs);
    // Starts a 20 ms ramp from wherever the shelves stand now.
    void retarget (float newLowDb, float newHighDb, float newLowHz, float newHighHz);
    // Designs both channels' shelves for the current values.
    void design();
    void process (float* const* channels, int32_t numChannels, int32_t len);
    // No ramp running: the shelves stay as they are designed.
    bool isSteady() const noexcept { return remaining == 0; }

#if MIRRA_PAIRED_LANES
    // The steady filter step on both channels, one per lane; like filter it returns floats.
    struct Lanes
    {
        lanes::BiquadLanes low, high;
        __m128d lowGain;
        bool lowOn, highOn;

        explicit Lanes (const ToneEq& eq) noexcept;
        __m128d process (__m128d x) noexcept
        {
            if (lowOn)
                x = _mm_mul_pd (low.process (x), lowGain);
            if (highOn)
                x = high.process (x);
            return lanes::roundToFloat (x);
        }
    };
    // Both channels switch their shelves together, so they can share lanes.
    bool fitsLanes() const noexcept
    {
        return channel[0].lowOn == channel[1].lowOn && channel[0].highOn == channel[1].highOn;
    }
    void storeLanes (const Lanes& l) noexcept;
#endif

private:
    void filter (float* const* channels, int32_t numChannels, int32_t from, int32_t count);
};
