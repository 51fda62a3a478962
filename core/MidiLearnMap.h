#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <vector>

namespace sarvik
{
// Binds MIDI continuous controllers to parameters. The audio thread completes learns and parks
// controller values; the message thread moves parked values into the parameters as host
// gestures. Indexes are positions in the processor's flat parameter list.
//
// Each parked value carries the generation it arrived under: the owner's count of restores,
// read before the bindings and raised after a restore has rebound them. A value from before a
// restore is never applied after it.
class MidiLearnMap : public juce::ChangeBroadcaster
{
public:
    struct Binding
    {
        int cc = 0;
        juce::String paramId;
    };

    static constexpr int numControllers = 128;
    // Controllers 120..127 are channel-mode messages and never bind.
    static constexpr int firstModeController = 120;

    explicit MidiLearnMap (juce::AudioProcessor& processor);

    // Audio thread.
    void processMidi (const juce::MidiBuffer& midi, uint32_t generation = 0);

    // Message thread. Applies the values that arrived under this generation, drops older ones
    // and leaves newer ones for a later call.
    int applyPending (uint32_t generation = 0);
    void startLearn (const juce::String& paramId);
    void cancelLearn();
    void forget (const juce::String& paramId);
    void clearAll();

    juce::String learningParameterId() const;
    int ccForParameter (const juce::String& paramId) const;
    std::vector<Binding> bindings() const;
    int indexOfParameter (const juce::String& paramId) const;
    juce::String parameterIdAt (int index) const;

    // The type of the tree saveState makes, as the plug-in state holds it.
    static inline const juce::Identifier stateType { "MIDI" };

    juce::ValueTree saveState() const;
    void restoreState (const juce::ValueTree& tree);

private:
    void handleController (int cc, int data, uint32_t generation);
    void unbindParameter (int index);
    void unbindAll();

    juce::AudioProcessor& processor;
    std::array<std::atomic<int>, numControllers> ccToParam;
    // Per controller, 0 when nothing waits; else the generation in the upper half, and the
    // controller's 7-bit value with a marker bit in the lower.
    std::array<std::atomic<uint64_t>, numControllers> pending;
    std::atomic<int> learning { -1 };
    std::atomic<bool> learnDone { false };
    // Raised by every wholesale unbinding, so a learn that the audio thread completes while the
    // message thread clears can see the clear and take its binding back.
    std::atomic<uint32_t> clearGeneration { 0 };

    JUCE_DECLARE_NON_COPYABLE (MidiLearnMap)
};
} // namespace sarvik
