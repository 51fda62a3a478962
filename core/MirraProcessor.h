#pragma once

#include "core/EngineSettings.h"
#include "core/Platform.h"
#include "core/Snapshot.h"
#include "engine/OptoEngine.h"
#include "online/OnlineJobs.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

class MirraProcessor : public juce::AudioProcessor
{
public:
    MirraProcessor();
    ~MirraProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorParameter* getBypassParameter() const override;
    bool hasEditor() const override;
    juce::AudioProcessorEditor* createEditor() override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    // The body of setStateInformation for wrappers that must tell the host whether the state
    // was taken: false means it was refused and nothing changed.
    bool restoreState (const void* data, int sizeInBytes);

    EngineSettings readEngineSettings() const;

    // The current settings in the sibling product's terms, named after the current preset.
    tavrin::Snapshot siblingSnapshot() const;
    tavrin::Snapshot siblingSnapshot (const juce::String& presetName) const;

    // The latency timer's work: tells the host of a latency the audio thread left pending.
    void publishPendingLatency();

    juce::UndoManager undoManager { 1, 100 };
    juce::AudioProcessorValueTreeState parameters;

    std::atomic<float> inputMeterDb { -100.0f };
    std::atomic<float> outputMeterDb { -100.0f };
    std::atomic<float> gainReductionMeterDb { 0.0f };

private:
    class LatencyTimer : public juce::Timer
    {
    public:
        explicit LatencyTimer (MirraProcessor& p) : processor (p) {}
        void timerCallback() override;

    private:
        MirraProcessor& processor;
    };

    void processInternal (juce::AudioBuffer<float>& buffer, bool bypassed);
    void publishLatency (int samples);

    juce::AudioParameterBool* bypassParameter = nullptr;
    std::atomic<float>* modeValue = nullptr;
    std::atomic<float>* amountValue = nullptr;
    std::atomic<float>* toneLowValue = nullptr;
    std::atomic<float>* toneHighValue = nullptr;
    std::atomic<float>* mixValue = nullptr;
    std::atomic<float>* gainValue = nullptr;
    std::atomic<float>* characterValue = nullptr;
    std::atomic<float>* osValue = nullptr;
    std::atomic<float>* autoGainValue = nullptr;
    std::atomic<float>* headroomValue = nullptr;
    std::atomic<float>* unitSerialValue = nullptr;
    std::atomic<float>* toleranceValue = nullptr;

    OptoEngine engine;
    std::atomic<int> pendingLatency { -1 };
    // The latency the host was last told, readable from the audio thread without a race on
    // the base class's plain field (written on the message thread).
    std::atomic<int> reportedLatency { 0 };
    // What the log last heard of the audio set-up: hosts prepare again and again unchanged.
    juce::String loggedSetup;
    LatencyTimer latencyTimer { *this };
    // The last processor to go stops the online jobs.
    tavrin::online::ProcessorLink processorLink;

public:
    sarvik::Platform platform { *this, parameters, undoManager };

private:

    static int drawDefaultUnitSerial();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MirraProcessor)
};
