#pragma once

#include "engine/EngineSettings.h"
#include "engine/Ramps.h"

#include <cstdint>

// The detector's equaliser at the host rate: a switchable Butterworth high-pass, a tilt
// pivoting at 1 kHz and a switchable band focus. Parameter changes ramp over 20 ms, engaging
// or releasing a stage fades it over 10 ms, and the coefficients move in 16-sample steps,
// interpolated per sample in between.
class SidechainFilter
{
public:
    struct Parameters
    {
        float scHpf = 0.0f;  // Hz; below 20 the high-pass is off
        float scTilt = 0.0f; // dB
        int32_t scBand = 0;  // 0 off, 1 = 1 kHz, 2 = 3 kHz

        static Parameters from (const EngineSettings& settings) noexcept;
    };

    void prepare (double sampleRate, const Parameters& parameters) noexcept;
    void reset() noexcept;
    void setParameters (const Parameters& parameters) noexcept;

    // Filters up to two channels in place (one channel: channel 0 only).
    void process (float* const* channels, int32_t numChannels, int32_t numSamples) noexcept;

    // False while all three stages are off: process then only keeps the control phase.
    bool isActive() const noexcept;

    const Parameters& getParameters() const noexcept { return params; }

private:
    struct Coefficients
    {
        double gHpf = 0.0, gBand = 0.0, gTilt = 0.0, m = 1.0, invM = 1.0;
    };
    struct ChannelState
    {
        double hpS1 = 0.0, hpS2 = 0.0, tiltA = 0.0, tiltB = 0.0, bandS1 = 0.0, bandS2 = 0.0;
    };

    static constexpr int controlPeriod = 16;

    double warpedCorner (float log2Hz) const noexcept;
    void engageStage (LinearRamp& corner, LinearRamp& engage, float log2Hz, double Coefficients::*gain,
                      double ChannelState::*s1, double ChannelState::*s2) noexcept;
    Coefficients computeCoefficients (float hpfLog2, float tiltDb, float bandLog2) const noexcept;
    void updateCoefficients() noexcept;
    void interpolateCoefficients() noexcept;
    void recomputeNorms() noexcept;
    void cleanStates() noexcept;
    void filterSamples (float* ch0, float* ch1, int32_t count) noexcept;

    static bool fullyOff (const LinearRamp& engage) noexcept { return engage.remaining == 0 && engage.target <= 0.0f; }

    double sampleRate = 48000.0;
    double maxFrequency = 0.45 * 48000.0;
    double tiltPivotWarp = 0.0;
    int32_t rampSamples = 960;
    Parameters params;
    LinearRamp hpfRamp, tiltRamp, bandRamp;
    LinearRamp hpfEngage, bandEngage;
    bool tiltActive = false;
    Coefficients current, target, step;
    int32_t coefficientSteps = 0;
    double hpfNorm = 1.0, bandNorm = 1.0, tiltCoef = 0.0;
    ChannelState state[2];
    int32_t controlPhase = 0;
};
