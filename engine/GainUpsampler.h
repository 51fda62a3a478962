#pragma once

#include <cstdint>
#include <vector>

// Carries a host-rate gain curve to the oversampled rate by linear interpolation, shifted so that
// output phase p of host sample i reads the curve at time i + (p - d) / P: the gain then lags by
// exactly the up-sampler's group delay d (oversampled samples) and meets the audio it belongs to.
struct GainUpsampler
{
    static constexpr int32_t maxPhases = 16;
    static constexpr int32_t historyLength = 16;

    int32_t phases = 1;
    int32_t offset[maxPhases] {};
    float fraction[maxPhases] {};
    float history[historyLength] { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f,
                                   1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };
    std::vector<float> work;

    GainUpsampler();

    // Sizes the work buffer for blocks of up to maxBlock values and returns to one phase. Allocates.
    void prepare (int32_t maxBlock);
    void setPhases (int32_t P, double d) noexcept;
    void fillHistory (float value) noexcept;
    // Writes n x phases values to out.
    void process (const float* in, int32_t n, float* out) noexcept;

private:
    void processChunk (const float* in, int32_t n, float* out) noexcept;
};
