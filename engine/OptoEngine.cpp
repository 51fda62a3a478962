#include "engine/OptoEngine.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

OptoEngine::OptoEngine() = default;

void OptoEngine::prepare (double, int32_t maxBlock, int32_t channels, const EngineSettings& s)
{
    numChannels = std::clamp (channels, 1, 2);
    for (int k = 1; k < numFactors; ++k)
    {
        juce::dsp::Oversampling<float> os ((size_t) numChannels, (size_t) k,
                                          juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, true);
        os.initProcessing ((size_t) std::max (maxBlock, 1));
        factorLatency[k] = (int32_t) std::lround (os.getLatencyInSamples());
    }
    const int32_t longest = *std::max_element (factorLatency, factorLatency + numFactors);
    for (auto& d : delay)
        d.assign ((size_t) longest + 1, 0.0f);
    delayPosition = 0;
    settings = s;
    targetFactor = std::clamp (s.os, 0, 3);
    prepared = true;
}

void OptoEngine::update (const EngineSettings& s)
{
    settings = s;
    targetFactor = std::clamp (s.os, 0, 3);
}

int32_t OptoEngine::getLatencySamples() const { return factorLatency[targetFactor]; }

void OptoEngine::process (float* const* channels, int32_t channelCount, int32_t numSamples, const float* const*, int32_t)
{
    if (! prepared || channels == nullptr || numSamples <= 0)
        return;
    const int32_t n = std::min (channelCount, numChannels);
    const auto size = (int32_t) delay[0].size();
    const int32_t latency = getLatencySamples();
    double sum = 0.0;
    int32_t position = delayPosition;
    for (int32_t c = 0; c < n; ++c)
    {
        if (channels[c] == nullptr)
            continue;
        position = delayPosition;
        for (int32_t i = 0; i < numSamples; ++i)
        {
            const float x = channels[c][i];
            sum += (double) x * x;
            delay[(size_t) c][(size_t) position] = x;
            const int32_t read = (position - latency + size) % size;
            channels[c][i] = delay[(size_t) c][(size_t) read];
            position = (position + 1) % size;
        }
    }
    delayPosition = position;
    inputRms = outputRms = (float) std::sqrt (sum / std::max (1, n * numSamples));
    gainReductionDb = 0.0f;
}
