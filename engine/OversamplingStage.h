#pragma once

#include <juce_dsp/juce_dsp.h>

#include <cstdint>
#include <memory>

// The up- and down-samplers for 1x (index 0, no resampling) to 16x (index 4), built in advance so
// that switching factors on the audio thread costs only a reset. Each slot k is a chain of k
// polyphase IIR half-band stages with integer latency; besides its latency the stage keeps the
// measured group delay of the up-sampling, where a host-rate event lands in the oversampled signal.
class OversamplingStage
{
public:
    using Oversampler = juce::dsp::Oversampling<float>;
    static constexpr int32_t numFactors = 5;

    OversamplingStage();
    ~OversamplingStage();

    // Builds all four slots, or only resets them when channels and block size are unchanged.
    // numChannels is limited to 1..2, maxBlock to at least 1. Allocates; not on the audio thread.
    void prepare (int32_t numChannels, int32_t maxBlock);

    // Centroid of the up-sampler's response to a unit impulse, in oversampled samples. Resets the
    // oversampler before and after, so it leaves no trace in later processing.
    static double measureGroupDelay (Oversampler& oversampler, int32_t maxBlock);

    // k = 0 returns the block itself. A slot that is not built returns an empty block.
    juce::dsp::AudioBlock<float> processUp (int32_t k, juce::dsp::AudioBlock<float> block) noexcept;
    void processDown (int32_t k, juce::dsp::AudioBlock<float> block) noexcept;
    void reset (int32_t k) noexcept;

    int32_t latency (int32_t k) const noexcept;
    double measuredDelay (int32_t k) const noexcept;

    int32_t preparedChannels() const noexcept { return channels; }
    int32_t preparedBlock() const noexcept { return block; }
    const Oversampler* slot (int32_t k) const noexcept;

private:
    Oversampler* built (int32_t k) const noexcept;

    std::unique_ptr<Oversampler> slots[numFactors];
    int32_t latencies[numFactors] {};
    double measuredDelays[numFactors] {};
    int32_t channels = 0;
    int32_t block = 0;
};
