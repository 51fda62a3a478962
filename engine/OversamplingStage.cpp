/*
 * Keeps one juce::dsp::Oversampling object for each of slots 1 to 4, while slot 0 passes the host
 * block through unchanged. Each slot also stores its reported latency and a measured impulse
 * centroid, and the process calls are routed to the chosen slot. prepare must run off the audio
 * thread before any processing. processUp followed by processDown on the same slot and block makes
 * one round trip. A slot that was never built yields an empty block on the way up and does nothing
 * on the way down.
 */
#include "engine/OversamplingStage.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr int32_t measureLength = 2048; // host-rate samples of impulse response summed
}

OversamplingStage::OversamplingStage() = default;
OversamplingStage::~OversamplingStage() = default;

void OversamplingStage::prepare (int32_t numChannels, int32_t maxBlock)
{
    const int32_t c = std::clamp (numChannels, 1, 2);
    const int32_t b = std::max (maxBlock, 1);

    // Same shape as before: the existing objects still fit, so only their filter memory is
    // cleared. Slot 0 holds nothing to clear.
    if (c == channels && b == block)
    {
        for (int32_t k = 1; k < numFactors; ++k)
            reset (k);
        return;
    }

    latencies[0] = 0;
    measuredDelays[0] = 0.0;
    for (int32_t k = 1; k < numFactors; ++k)
    {
        // The slot keeps its old object until the new one is complete.
        auto fresh = std::make_unique<Oversampler> ((size_t) c, (size_t) k, Oversampler::filterHalfBandPolyphaseIIR,
                                                    true, true);
        fresh->initProcessing ((size_t) b);
        // The reported latency is rounded to the nearest whole host sample.
        latencies[k] = (int32_t) std::lround (fresh->getLatencyInSamples());
        measuredDelays[k] = measureGroupDelay (*fresh, b);
        // The move assignment frees the previous object only after its replacement has been
        // initialised and measured.
        slots[k] = std::move (fresh);
    }
    // The prepared shape is recorded only once every slot is built, so the fast path above matches
    // what the slots hold.
    channels = c;
    block = b;
}

double OversamplingStage::measureGroupDelay (Oversampler& oversampler, int32_t maxBlock)
{
    oversampler.reset();
    const int32_t b = std::max (maxBlock, 1);
    std::vector<float> buffer ((size_t) b);
    float* channel[] = { buffer.data() };

    double sum = 0.0, weighted = 0.0;
    int64_t j = 0;
    // The measureLength host samples are fed in chunks of at most maxBlock samples.
    for (int32_t done = 0; done < measureLength;)
    {
        const int32_t chunk = std::min (measureLength - done, b);
        std::fill (buffer.begin(), buffer.end(), 0.0f);
        // Only the first sample of the first chunk is 1, and every later sample is 0, so the
        // impulse tail flows out through the remaining chunks.
        if (done == 0)
            buffer[0] = 1.0f;
        const auto up = oversampler.processSamplesUp (juce::dsp::AudioBlock<const float> (channel, 1, (size_t) chunk));
        const float* y = up.getChannelPointer (0);
        // j counts oversampled samples across all chunks, so the weights are absolute positions.
        // For example, slot 2 gives 4x, so j runs 0 to 8191 over the 2048 host samples.
        for (size_t i = 0; i < up.getNumSamples(); ++i, ++j)
        {
            sum += y[i];
            weighted += (double) j * y[i];
        }
        done += chunk;
    }
    oversampler.reset();
    // The centroid is sum(j*y)/sum(y). A response that sums to exactly zero gives 0 instead of a
    // division by zero.
    return sum != 0.0 ? weighted / sum : 0.0;
}

OversamplingStage::Oversampler* OversamplingStage::built (int32_t k) const noexcept
{
    // Slot 0 and out-of-range indices give nullptr, so every caller below treats them as nothing
    // to run.
    return k >= 1 && k < numFactors ? slots[k].get() : nullptr;
}

const OversamplingStage::Oversampler* OversamplingStage::slot (int32_t k) const noexcept
{
    return built (k);
}

juce::dsp::AudioBlock<float> OversamplingStage::processUp (int32_t k, juce::dsp::AudioBlock<float> hostBlock) noexcept
{
    if (k == 0)
        return hostBlock;
    if (auto* o = built (k))
        return o->processSamplesUp (juce::dsp::AudioBlock<const float> (hostBlock));
    return {};
}

void OversamplingStage::processDown (int32_t k, juce::dsp::AudioBlock<float> hostBlock) noexcept
{
    if (auto* o = built (k))
        o->processSamplesDown (hostBlock);
}

void OversamplingStage::reset (int32_t k) noexcept
{
    if (auto* o = built (k))
        o->reset();
}

int32_t OversamplingStage::latency (int32_t k) const noexcept
{
    // Unlike built, index 0 is accepted here and reads the 0 stored by prepare.
    return k >= 0 && k < numFactors ? latencies[k] : 0;
}

double OversamplingStage::measuredDelay (int32_t k) const noexcept
{
    return k >= 0 && k < numFactors ? measuredDelays[k] : 0.0;
}
