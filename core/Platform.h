#pragma once

#include "core/MidiLearnMap.h"
#include "core/PresetFiles.h"
#include "core/SwitchTransition.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <functional>
#include <limits>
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
    // The program the host asked for last, from the moment it asked; else the current preset's.
    int getCurrentProgram() const { return currentProgram.load(); }
    float getUiSize() const { return uiSize.load(); }
    juce::String slotCopyLabel() const;

    void setIdentity (const Identity& newIdentity, bool notifyHost);
    void setUiSize (float size);

    // Message thread. Runs the action now, or queues it behind the output fade while audio runs.
    // A restore that comes before it has run voids it.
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

    // Any thread; loaded on the message thread. The newest request is the one that ends loaded.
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
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override;
    void handleAsyncUpdate() override;

    class IdentityAction;

    // Message thread. A change that a restore from another thread overtook: one that had not
    // begun does nothing (runChange); one in progress stops setting parameters (applyAsUndoStep),
    // leaves the identity and slots to the restore (setIdentity, switchToSlot), and what it set
    // in the instant between its check and its write is set back afterwards (yieldToRestores).
    class Change
    {
    public:
        Change (Platform& p, uint32_t since) : owner (p)
        {
            if (owner.changeDepth++ > 0)
                return;
            owner.changeSince = since;
            std::fill (owner.changedInRun.begin(), owner.changedInRun.end(), std::numeric_limits<float>::quiet_NaN());
        }

        ~Change()
        {
            if (--owner.changeDepth == 0)
                owner.yieldToRestores();
        }

    private:
        Platform& owner;
        JUCE_DECLARE_NON_COPYABLE (Change)
    };

    struct PendingAction
    {
        uint32_t since = 0; // the restore count when it was asked for
        std::function<void()> action;
    };

    struct ProgramRequest
    {
        int program = -1;
        uint32_t since = 0;
        uint32_t serial = 0;
    };

    static bool onMessageThread();

    void load (const Target& target);
    void moveThroughHistory (bool forward);
    void applyPendingProgram();
    void loadRequestedProgram (const ProgramRequest& request);
    void runAction (std::function<void()> action, bool muteIfPlaying, uint32_t since);
    void runChange (const std::function<void()>& action, uint32_t since);
    bool overtaken (uint32_t since) const { return restoreCount.load() != since; }
    bool changeOvertaken() const;
    void yieldToRestores();
    int programFor (const Identity& id) const;
    bool isParameterId (const juce::String& id) const;
    std::vector<float> restoredTargets (const juce::ValueTree& cleaned) const;
    void adoptRestoredTree (const juce::ValueTree& cleaned);
    void settleRestore();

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
    std::deque<PendingAction> pendingActions;
    // A restore that came from another thread and still owes the message thread its tree,
    // undo-history and muted-change work.
    bool restoreOwedToMessageThread = false;
    // What the last restore set each parameter to (normalised, by processor index; NaN for
    // what is no ranged parameter).
    std::vector<float> restoredValues;
    // The newest host program request the message thread has not taken yet (program -1: none);
    // requests are numbered, and one stays outstanding until it is loaded or a restore drops it.
    ProgramRequest programRequest;
    uint32_t programRequestSerial = 0;
    uint32_t servedProgramRequest = 0;

    // Raised by every restore, under `lock`, after it rebinds the controllers and before it sets
    // a parameter. Work of the message thread asked for under an older count was overtaken by
    // a restore and yields to it, so whichever came last holds whole.
    std::atomic<uint32_t> restoreCount { 0 };
    // Written under `lock`; read without it by the host.
    std::atomic<int> currentProgram { 0 };
    std::atomic<float> uiSize { 0.0f };
    // Gesture callbacks may arrive from any thread, so this is read atomically there.
    std::atomic<bool> applyingPreset { false };
    std::atomic<int> gestureDepth { 0 };

    // Message thread only.
    bool mutedChangePending = false;
    bool runningPendingActions = false;
    // The run of changes in progress (a queued action, the MIDI values of a tick), the restore
    // count it began under, and what it set to each parameter (NaN: nothing).
    int changeDepth = 0;
    uint32_t changeSince = 0;
    std::vector<float> changedInRun;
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
