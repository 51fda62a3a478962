#pragma once

#include "core/MidiLearnMap.h"
#include "core/PresetFiles.h"
#include "core/SwitchTransition.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <deque>
#include <functional>
#include <optional>

namespace sarvik
{
// One entry of the preset cycle that the previous and next keys walk.
struct PresetRef
{
    bool isUser = false;
    juce::String name;
};

// One instance's hub for everything that changes many parameters at once: preset identity,
// A/B slots, undo steps, MIDI learn and the muted changes that wait for the output fade.
class Platform : public juce::AudioProcessorListener,
                 public juce::Timer,
                 public juce::AsyncUpdater,
                 public juce::ChangeBroadcaster
{
public:
    // Milliseconds from a monotonic high-resolution counter.
    using Clock = std::function<double()>;

    enum Bank
    {
        factory = 0,
        user = 1,
        file = 2
    };

    struct Identity
    {
        juce::String presetName;
        int bank = factory;
        int slot = 0;

        bool operator== (const Identity& other) const
        {
            return presetName == other.presetName && bank == other.bank && slot == other.slot;
        }
        bool operator!= (const Identity& other) const { return ! operator== (other); }
    };

    struct Target
    {
        juce::NamedValueSet values;
        juce::String name;
        int bank = factory;
    };

    struct Slot
    {
        bool filled = false;
        juce::NamedValueSet values;
        juce::String presetName;
        int bank = factory;
    };

    static constexpr int idleTimerMs = 33;
    static constexpr int pendingTimerMs = 2;
    // The output stays silent this long after a muted change (plus the engine latency).
    static constexpr double switchHoldMs = 30.0;
    static constexpr int undoSplitActions = 256;

    Platform (juce::AudioProcessor& processor, juce::AudioProcessorValueTreeState& parameters,
              juce::UndoManager& undoManager, Clock clock = {});
    ~Platform() override;

    static juce::String bankName (int bank);
    static int bankFromName (const juce::String& name);
    static bool isMutedTransactionName (const juce::String& name);

    Identity getIdentity() const;
    juce::String currentPresetName() const;
    int currentBank() const;
    int currentSlot() const;
    int getCurrentProgram() const { return currentProgram.load(); }
    float getUiSize() const { return uiSize.load(); }
    juce::String slotCopyLabel() const;

    void setIdentity (const Identity& newIdentity, bool notifyHost);
    void setUiSize (float size);

    // Message thread. Runs the action now, or queues it behind the output fade while audio runs.
    void runAction (std::function<void()> action, bool muteIfPlaying);
    void runPendingActions();
    bool isAudioRunning() const;

    // Audio thread.
    void beginAudioBlock (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, bool bypassed);
    void applySwitchTransition (juce::AudioBuffer<float>& buffer, int extraHoldSamples, double holdMs);

    void startNewUndoStep();
    void refreshTreeValues();

    // Preset loads; muted when they move a parameter.
    bool loadFactoryPreset (int index, bool addToRecent);
    bool loadFactoryPresetByName (const juce::String& name);
    void loadDefaultPreset();
    bool loadPresetFile (const juce::File& file);
    bool loadUserPreset (const juce::String& name);
    void step (int delta);
    std::optional<Target> stepTarget (int delta) const;
    void applyLoad (const Target& target);
    void applyAsUndoStep (const juce::NamedValueSet& values, const Identity& newIdentity,
                          const juce::String& transactionName);

    // A/B slots.
    void selectSlot (int slot);
    void switchToSlot (int slot);
    void copySlotToOther();
    Slot captureSlot() const;
    Slot getSlot (int slot) const;

    void undo();
    void redo();
    bool canUndo() const { return undoManager.canUndo(); }
    bool canRedo() const { return undoManager.canRedo(); }

    // Any thread; applied on the message thread, only the newest request survives.
    void setCurrentProgram (int index);

    // User presets and preset files. Each applies a waiting muted change first.
    PresetFile makePresetFile() const;
    int saveUserPreset (const juce::String& name, const PresetMeta& meta, bool overwrite);
    int saveCurrentUserPreset();
    bool savePresetFile (const juce::File& file);
    // The name the preset is stored under now, empty when it was not renamed.
    juce::String renameUserPreset (const juce::String& oldName, const juce::String& newName);
    bool deleteUserPreset (const juce::String& name);
    bool editUserPresetMeta (const juce::String& name, const PresetMeta& meta);

    // The host's project state; any thread. setState returns false for a refused blob, which
    // changes nothing but drops a host program change that was still waiting.
    void getState (juce::MemoryBlock& destData);
    bool setState (const void* data, int sizeInBytes);

    MidiLearnMap& getMidiLearn() { return midiLearn; }
    const SwitchTransition& getTransition() const { return transition; }
    juce::UndoManager& getUndoManager() { return undoManager; }

    void timerCallback() override;

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override;
    void handleAsyncUpdate() override;

    class IdentityAction;

    static bool onMessageThread();

    void load (const Target& target);
    void moveThroughHistory (bool forward);
    void applyPendingProgram();
    bool isParameterId (const juce::String& id) const;
    juce::ValueTree treeForParameters (const juce::ValueTree& cleaned, bool keepCurrentValues) const;
    void applyRestoredValues (const juce::ValueTree& handed);
    void finishRestoreOnMessageThread();

    double now() const { return clock(); }
    double mutedWaitLimitMs() const;
    void finishMutedChange();

    juce::AudioProcessor& processor;
    juce::AudioProcessorValueTreeState& parameters;
    juce::UndoManager& undoManager;
    const Clock clock;
    const juce::Identifier stateType;
    juce::RangedAudioParameter* const bypassParameter;

    MidiLearnMap midiLearn;
    SwitchTransition transition;

    juce::CriticalSection lock;
    Identity identity { "Default", factory, 0 };
    Slot slots[2];
    juce::ValueTree lastState;
    std::deque<std::function<void()>> pendingActions;
    // A restore that came from another thread and still owes the message thread its tree,
    // undo-history and muted-change work.
    bool restoreOwedToMessageThread = false;

    std::atomic<int> currentProgram { 0 };
    std::atomic<int> pendingProgram { -1 };
    std::atomic<float> uiSize { 0.0f };
    // Gesture callbacks may arrive from any thread, so this is read atomically there.
    std::atomic<bool> applyingPreset { false };
    std::atomic<int> gestureDepth { 0 };

    // Message thread only.
    bool mutedChangePending = false;
    int pendingRelease = 0;
    double pendingSince = 0.0;

    // Written by the audio thread, read by the message thread.
    std::atomic<double> lastBlockTime { -1.0e12 };
    std::atomic<double> blockDurationMs { 0.0 };
    std::atomic<bool> blockBypassed { false };
    std::atomic<bool> fadeBypassed { false };

    JUCE_DECLARE_NON_COPYABLE (Platform)
};
} // namespace sarvik
