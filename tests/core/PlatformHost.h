#pragma once

#include "core/ParameterLayout.h"
#include "core/Platform.h"
#include "support/BareProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <vector>

namespace mirra::test
{
// A processor whose whole audio path is the platform's per-block hooks, driven by a clock the
// test owns: the output shows the muted-change fade alone and time never passes by itself.
class PlatformHost : public BareProcessor
{
public:
    PlatformHost() : PlatformHost (sarvik::createParameterLayout (5)) {}

    explicit PlatformHost (juce::AudioProcessorValueTreeState::ParameterLayout layout)
        : BareProcessor (BusesProperties()
                                    .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                    .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
          parameters (*this, &undoManager, "MIRRA", std::move (layout)),
          platform (*this, parameters, undoManager, [this] { return nowMs.load(); })
    {
        setRateAndBufferSizeDetails (48000.0, 480);
    }

    // One block of ones (two channels) through the platform; returns channel 0.
    std::vector<float> block (int numSamples = 480, const juce::MidiBuffer& midi = {}, bool bypassed = false)
    {
        juce::AudioBuffer<float> buffer (2, numSamples);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 1.0f, numSamples);
        juce::MidiBuffer events (midi);
        if (bypassed)
            processBlockBypassed (buffer, events);
        else
            processBlock (buffer, events);
        advance (numSamples * 1000.0 / getSampleRate());
        return { buffer.getReadPointer (0), buffer.getReadPointer (0) + numSamples };
    }

    juce::RangedAudioParameter& parameter (const char* id) { return *parameters.getParameter (id); }
    float plainValue (const char* id) { return parameters.getRawParameterValue (id)->load(); }

    static juce::MidiBuffer controller (int cc, int value, int channel = 1)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (channel, cc, value), 0);
        return midi;
    }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        platform.beginAudioBlock (buffer, midi, false);
        platform.applySwitchTransition (buffer, latencySamples, sarvik::Platform::switchHoldMs);
    }
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        platform.beginAudioBlock (buffer, midi, true);
    }
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

    // Atomic so that a test may run blocks on another thread.
    void advance (double ms) { nowMs.store (nowMs.load() + ms); }

    std::atomic<double> nowMs { 1000.0 };
    int latencySamples = 0;
    juce::UndoManager undoManager { 1, 100 };
    juce::AudioProcessorValueTreeState parameters;
    sarvik::Platform platform;
};

// A state blob of the given document, in the framework's binary wrapper.
inline juce::MemoryBlock blobOf (const juce::String& xmlText)
{
    juce::MemoryBlock blob;
    if (auto xml = juce::parseXML (xmlText))
        juce::AudioProcessor::copyXmlToBinary (*xml, blob);
    return blob;
}

inline juce::MemoryBlock stateOf (sarvik::Platform& platform)
{
    juce::MemoryBlock blob;
    platform.getState (blob);
    return blob;
}

inline void restore (sarvik::Platform& platform, const juce::MemoryBlock& blob)
{
    platform.setState (blob.getData(), (int) blob.getSize());
}
} // namespace mirra::test
