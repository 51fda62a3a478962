#pragma once

#include <clap/ext/params.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace tavrin::clap
{
// One JUCE parameter as the host sees it. The cookie the host hands back is a pointer to it.
struct HostParameter
{
    juce::AudioProcessorParameter* parameter = nullptr;
    clap_id id = CLAP_INVALID_ID;
    clap_param_info_flags flags = 0;
    juce::NormalisableRange<float> range { 0.0f, 1.0f };

    double plainFromNormalised (float normalised) const;
    // NaN when the plain value is not a number; out-of-range values are limited to the range,
    // stepped ones truncated as the CLAP rules say.
    float normalisedFromPlain (double plain) const;
    double currentPlain() const { return plainFromNormalised (parameter->getValue()); }
};

// The processor's parameters in its own order, with the ids, ranges and flags the host sees.
// Built once on the main thread; read-only afterwards, so any thread may look things up.
class ParameterMap
{
public:
    explicit ParameterMap (juce::AudioProcessor& processor);

    // False when two parameters would share an id.
    bool hasUniqueIds() const;
    uint32_t size() const { return (uint32_t) entries.size(); }
    const HostParameter* at (uint32_t index) const { return index < size() ? &entries[index] : nullptr; }
    const HostParameter* find (clap_id id) const;
    const HostParameter* find (clap_id id, const void* cookie) const;

    bool fillInfo (uint32_t index, clap_param_info_t& info) const;
    bool valueToText (clap_id id, double plain, char* display, uint32_t size) const;
    bool textToValue (clap_id id, const char* display, double& plain) const;

    // The id of a parameter ID string: the same hash the VST3 wrapper gives, so a host sees one
    // parameter under one number whichever format it loads.
    static clap_id idFor (const juce::String& parameterId);

private:
    std::vector<HostParameter> entries;
};
} // namespace tavrin::clap
