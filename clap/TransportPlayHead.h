#pragma once

#include <clap/events.h>

#include <juce_audio_basics/juce_audio_basics.h>

namespace tavrin::clap
{
// The host's transport as JUCE's play head, valid for the block being processed.
// Written and read on the audio thread only.
class TransportPlayHead : public juce::AudioPlayHead
{
public:
    // transport may be null: a free-running host has no transport.
    void update (const clap_event_transport_t* transport, double sampleRate);
    // Moves the sample position to a sub-block that starts offset samples into the block.
    void setBlockOffset (int offset) { blockOffset = offset; }
    // The steady time of the block's first sample, or -1.
    void setSteadyTime (int64_t time) { steadyTime = time; }

    juce::Optional<PositionInfo> getPosition() const override;

private:
    clap_event_transport_t current {};
    bool hasTransport = false;
    double sampleRate = 0.0;
    int64_t steadyTime = -1;
    int blockOffset = 0;
};
} // namespace tavrin::clap
