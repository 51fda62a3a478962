#pragma once

#include "core/EngineSettings.h"

#include <cstdint>
#include <vector>

// TEMPORARY stand-in until the opto engine lands: passes audio through, delayed by the latency
// that JUCE's oversampler reports for the "os" choice, so the processor's latency path is real.
class OptoEngine
{
public:
    OptoEngine();

    void prepare (double sampleRate, int32_t maxBlock, int32_t numChannels, const EngineSettings& settings);
    void update (const EngineSettings& settings);
    void process (float* const* channels, int32_t numChannels, int32_t numSamples,
                  const float* const* sidechain, int32_t sidechainChannels);
    int32_t getLatencySamples() const;

    float inputRms = 0.0f;
    float outputRms = 0.0f;
    float gainReductionDb = 0.0f;
    float detectorRms = 0.0f;

private:
    static constexpr int numFactors = 5;
    int32_t factorLatency[numFactors] {};
    int32_t targetFactor = 0;
    int32_t numChannels = 2;
    bool prepared = false;
    EngineSettings settings;
    std::vector<float> delay[2];
    int32_t delayPosition = 0;
};
