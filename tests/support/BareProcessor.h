/*
 * A minimal AudioProcessor whose overrides do nothing and report fixed values: one program, no
 * editor, no tail, and empty state. Tests attach parameters or buses to it and exercise framework
 * pieces with no audio processing of their own.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace mirra::test
{
// An AudioProcessor with nothing of its own: a host for parameters and platform pieces under test.
class BareProcessor : public juce::AudioProcessor
{
public:
    BareProcessor() = default;
    // For tests that need a specific bus layout.
    explicit BareProcessor (const BusesProperties& buses) : juce::AudioProcessor (buses) {}

    const juce::String getName() const override { return "BareProcessor"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    // Reports that it takes MIDI, so MIDI-related code has a processor that accepts it.
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    // State is neither saved nor restored.
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};
} // namespace mirra::test
