/*
 * Coordinates message-thread changes with restores and with the audio thread. runAction either
 * runs a change at once inside a Change scope, or queues it while audio plays. A queued change
 * asks the switch transition for a fade, and the timer waits until the audio side acknowledges it
 * or a time limit passes. restoreCount marks work that a restore overtook, and each Change records
 * what it set so that yieldToRestores can hand those parameters back. The audio thread only stores
 * block timing and bypass state and drives the transition, while gesture callbacks split undo
 * steps.
 */
#include "core/Platform.h"

#include "core/FactoryPresets.h"
#include "core/FloatTolerance.h"
#include "core/ParameterLayout.h"

#include <limits>

namespace sarvik
{
namespace
{
// Default clock when none is supplied; a supplied clock replaces it for every now() reading.
double systemClock() { return juce::Time::getMillisecondCounterHiRes(); }
} // namespace

bool Platform::onMessageThread()
{
    // getInstanceWithoutCreating keeps this check from creating a MessageManager when called from
    // an audio or host thread; without one, the answer is false.
    auto* manager = juce::MessageManager::getInstanceWithoutCreating();
    return manager != nullptr && manager->isThisTheMessageThread();
}

// Both per-parameter vectors are sized to the processor's parameter count and start as NaN:
// nothing restored, nothing set in a run.
Platform::Platform (juce::AudioProcessor& p, juce::AudioProcessorValueTreeState& state, juce::UndoManager& undo,
                    Clock clockToUse)
    : processor (p),
      parameters (state),
      undoManager (undo),
      clock (clockToUse ? std::move (clockToUse) : Clock (systemClock)),
      stateType (state.state.getType()),
      bypassParameter (state.getParameter (ids::bypass)),
      midiLearn (p),
      restoredValues ((size_t) p.getParameters().size(), std::numeric_limits<float>::quiet_NaN()),
      changedInRun ((size_t) p.getParameters().size(), std::numeric_limits<float>::quiet_NaN())
{
    // Listening begins before the first timer tick, so gestures and parameter changes are seen
    // from the start.
    processor.addListener (this);
    undoManager.clearUndoHistory();
    startTimer (idleTimerMs);
}

Platform::~Platform()
{
    // The timer and the async update are stopped first so neither fires while the listener is
    // being removed.
    stopTimer();
    cancelPendingUpdate();
    processor.removeListener (this);
    undoManager.clearUndoHistory();
}

// Unknown numbers read as "factory", as unknown names do in bankFromName, so the three banks
// round-trip.
juce::String Platform::bankName (int bank)
{
    if (bank == user)
        return "user";
    if (bank == file)
        return "file";
    return "factory";
}

int Platform::bankFromName (const juce::String& name)
{
    if (name == "user")
        return user;
    if (name == "file")
        return file;
    return factory;
}

bool Platform::isMutedTransactionName (const juce::String& name)
{
    // applyLoad and switchToSlot name their transactions with these prefixes; moveThroughHistory
    // mutes undo or redo of such steps.
    return name.startsWith ("Preset: ") || name.startsWith ("A/B: ");
}

Platform::Identity Platform::getIdentity() const
{
    const juce::ScopedLock sl (lock);
    return identity;
}

juce::String Platform::currentPresetName() const { return getIdentity().presetName; }
int Platform::currentBank() const { return getIdentity().bank; }
int Platform::currentSlot() const { return getIdentity().slot; }

juce::String Platform::slotCopyLabel() const
{
    // With slot 1 (B) current the label names B first, otherwise A first.
    return currentSlot() == 1 ? juce::String (juce::CharPointer_UTF8 ("B \xe2\x86\x92 A"))
                              : juce::String (juce::CharPointer_UTF8 ("A \xe2\x86\x92 B"));
}

int Platform::programFor (const Identity& id) const
{
    // Only factory identities map to a host program, their preset index; an unknown factory name
    // clamps to 0, and user and file presets report 0.
    return id.bank == factory ? std::max (findFactoryPreset (id.presetName), 0) : 0;
}

void Platform::setIdentity (const Identity& newIdentity, bool notifyHost)
{
    // Identity and program are swapped under the lock, but listeners and the host are told after
    // it is released.
    int previous = 0, program = 0;
    {
        const juce::ScopedLock sl (lock);
        if (changeOvertaken())
            return;
        identity = newIdentity;
        previous = currentProgram.load();
        // While a host's program request waits, the host keeps being told the program it asked for.
        program = programRequestSerial == servedProgramRequest ? programFor (identity) : previous;
        currentProgram.store (program);
    }
    sendChangeMessage();
    // The host is told only when the number changed; moving between two user presets, both program
    // 0, sends nothing.
    if (notifyHost && program != previous)
        processor.updateHostDisplay (juce::AudioProcessor::ChangeDetails().withProgramChanged (true));
}

void Platform::setUiSize (float size)
{
    // Non-positive sizes store 0; others are clamped, so 3.0 becomes 2.0 and 0.5 becomes 0.75.
    uiSize.store (size > 0.0f ? juce::jlimit (0.75f, 2.0f, size) : 0.0f);
}

bool Platform::isAudioRunning() const
{
    // Offline rendering and a bypassed block or bypass parameter count as not running, so nothing
    // waits on a fade that will not happen.
    if (processor.isNonRealtime() || blockBypassed.load())
        return false;
    if (bypassParameter != nullptr && bypassParameter->getValue() >= 0.5f)
        return false;
    // The window is four block lengths but at least 100 ms: 512 samples at 48 kHz (10.67 ms) gives
    // 100 ms, 4096 samples (85.3 ms) gives 341 ms.
    return now() - lastBlockTime.load() < std::max (4.0 * blockDurationMs.load(), 100.0);
}

// Three blocks plus 5 ms, at least 200 ms; 4096 samples at 48 kHz gives 261 ms.
double Platform::mutedWaitLimitMs() const { return std::max (3.0 * blockDurationMs.load() + 5.0, 200.0); }

void Platform::runAction (std::function<void()> action, bool muteIfPlaying)
{
    // Stamps the action with the restore count now, so a restore that arrives before it runs voids
    // it.
    runAction (std::move (action), muteIfPlaying, restoreCount.load());
}

void Platform::runAction (std::function<void()> action, bool muteIfPlaying, uint32_t since)
{
    settleRestore();
    bool queued = false;
    {
        const juce::ScopedLock sl (lock);
        // Once anything waits, later actions queue too, even unmuted ones, so they run in the
        // order asked for.
        if (! pendingActions.empty() || (muteIfPlaying && isAudioRunning()))
        {
            pendingActions.push_back ({ since, std::move (action) });
            queued = true;
        }
    }

    if (! queued)
    {
        runChange (action, since);
        return;
    }

    // A fade is already requested; this action runs with the queue when it is acknowledged.
    if (mutedChangePending)
        return;

    if (isAudioRunning())
    {
        // The transition's new request number; timerCallback waits until the audio side's
        // acknowledgement reaches it.
        pendingRelease = transition.requestNumber.fetch_add (1) + 1;
        mutedChangePending = true;
        pendingSince = now();
        // Polling every 2 ms instead of 33 lets the queue run soon after the acknowledgement.
        startTimer (pendingTimerMs);
    }
    else
    {
        // Audio stopped after the check above, so nothing needs fading and the queue runs now.
        runPendingActions();
    }
}

void Platform::runPendingActions()
{
    settleRestore();
    {
        const juce::ScopedValueSetter<bool> running (runningPendingActions, true);
        for (;;)
        {
            PendingAction next;
            {
                const juce::ScopedLock sl (lock);
                if (pendingActions.empty())
                    break;
                // Each action is taken under the lock but run outside it, so work an action queues
                // is drained in the same loop.
                next = std::move (pendingActions.front());
                pendingActions.pop_front();
            }
            runChange (next.action, next.since);
        }
    }

    // The transition is released only after the queue is empty, so every queued change lands while
    // the output is silent.
    if (mutedChangePending)
        finishMutedChange();
}

void Platform::runChange (const std::function<void()>& action, uint32_t since)
{
    // An action asked for under an older restore count is dropped whole; otherwise its Change
    // scope hands back to a restore that arrives mid-action.
    if (! action || overtaken (since))
        return;
    const Change change (*this, since);
    action();
}

bool Platform::changeOvertaken() const
{
    // False on any other thread or outside a Change, so host-thread callers never see themselves
    // overtaken.
    return onMessageThread() && changeDepth > 0 && overtaken (changeSince);
}

void Platform::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue)
{
    // Any thread, the audio thread too: only a thread-id comparison before the message
    // thread's own fields.
    if (onMessageThread() && changeDepth > 0 && (size_t) index < changedInRun.size())
        changedInRun[(size_t) index] = newValue;
}

// A restore overtook the run of changes that just ended: each parameter the run set, and that
// still holds what it set, takes the restored value. A value somebody else set since stays.
void Platform::yieldToRestores()
{
    // No restore came since the run began, so nothing is handed back.
    if (! overtaken (changeSince))
        return;

    const auto& all = processor.getParameters();
    for (;;)
    {
        uint32_t count = 0;
        std::vector<float> restored;
        {
            // The count and the restored values are copied under one lock, so they describe the
            // same restore.
            const juce::ScopedLock sl (lock);
            count = restoreCount.load();
            restored = restoredValues;
        }
        for (size_t i = 0; i < restored.size() && i < changedInRun.size(); ++i)
        {
            const float set = changedInRun[i], target = restored[i];
            if (std::isnan (set) || std::isnan (target))
                continue;
            auto* parameter = all.getUnchecked ((int) i);
            const float current = parameter->getValue();
            // Example: the run set 0.8, the restore gave 0.2, and the parameter still reads 0.8,
            // so it becomes 0.2; if it reads 0.5, someone else moved it and it stays.
            if (normalisedValueMoves (set, current) || ! normalisedValueMoves (target, current))
                continue;
            parameter->setValueNotifyingHost (target);
            changedInRun[i] = target; // a restore that comes during this pass is met on the next
        }
        changeSince = count;
        // Repeats while another restore raised the count during the pass.
        if (! overtaken (count))
            return;
    }
}

void Platform::finishMutedChange()
{
    // Lets the audio side fade back in, and returns to the 33 ms idle tick.
    transition.releaseNumber.store (pendingRelease);
    mutedChangePending = false;
    startTimer (idleTimerMs);
}

void Platform::timerCallback()
{
    settleRestore();
    {
        // Controller values that arrived under the restores seen so far; the next tick takes
        // those that arrive after a restore.
        const uint32_t since = restoreCount.load();
        const Change change (*this, since);
        // Flagged as preset application so gestures caused by MIDI values open no undo steps.
        const bool wasApplying = applyingPreset.exchange (true);
        midiLearn.applyPending (since);
        applyingPreset.store (wasApplying);
    }

    // Outside gestures and muted changes, a transaction of 256 or more actions is closed, so long
    // controller sweeps split into bounded undo steps.
    if (gestureDepth.load() == 0 && ! mutedChangePending
        && undoManager.getNumActionsInCurrentTransaction() >= undoSplitActions)
        undoManager.beginNewTransaction();

    if (! mutedChangePending)
        return;

    // Unsigned subtraction keeps the test right across wraparound: an acknowledgement of 1 against
    // a pending 0xFFFFFFFF gives 2, which counts as acknowledged.
    const int sinceRequest = (int) ((unsigned) transition.mutedAckNumber.load() - (unsigned) pendingRelease);
    const bool acknowledged = sinceRequest >= 0;
    // Waits only while unacknowledged, audio still runs and the limit has not passed, so stopped
    // audio never holds the change back.
    if (! acknowledged && isAudioRunning() && now() - pendingSince <= mutedWaitLimitMs())
        return;
    runPendingActions();
}

void Platform::handleAsyncUpdate()
{
    settleRestore();
    // Serves program requests made by setCurrentProgram off the message thread.
    applyPendingProgram();
}

void Platform::beginAudioBlock (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, bool bypassed)
{
    midiLearn.processMidi (midi, restoreCount.load());

    fadeBypassed.store (bypassed);
    blockBypassed.store (bypassed);

    const double sampleRate = processor.getSampleRate();
    // 512 samples at 44.1 kHz store 11.61 ms; an unknown sample rate of 0 stores 0.
    blockDurationMs.store (sampleRate > 0.0 ? buffer.getNumSamples() * 1000.0 / sampleRate : 0.0);
    lastBlockTime.store (now());

    if (bypassed)
        transition.settleBypassed();
    else
        transition.takeSnapshot();
}

void Platform::applySwitchTransition (juce::AudioBuffer<float>& buffer, int extraHoldSamples, double holdMs)
{
    if (fadeBypassed.load())
        return;
    const auto* output = processor.getBus (false, 0);
    // No more channels than both the main output bus and the buffer hold; none means no
    // processing.
    const int channels = std::min (output != nullptr ? output->getNumberOfChannels() : 0, buffer.getNumChannels());
    if (channels >= 1)
        transition.process (buffer.getArrayOfWritePointers(), channels, buffer.getNumSamples(),
                            processor.getSampleRate(), extraHoldSamples, holdMs);
}

void Platform::startNewUndoStep()
{
    // Undo steps are split only on the message thread; copyState is called for its side effect of
    // writing the parameter values into the state tree before the boundary.
    if (! onMessageThread())
        return;
    settleRestore();
    parameters.copyState();
    undoManager.beginNewTransaction();
}

void Platform::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int)
{
    // Counts open gestures from any thread; both ends begin a new undo step unless a preset is
    // being applied, so one drag forms one step.
    gestureDepth.fetch_add (1);
    if (! applyingPreset.load())
        startNewUndoStep();
}

void Platform::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int)
{
    int depth = gestureDepth.load();
    // Decrements without going below zero, so an unmatched end leaves the depth at 0.
    while (depth > 0 && ! gestureDepth.compare_exchange_weak (depth, depth - 1)) {}
    if (! applyingPreset.load())
        startNewUndoStep();
}

// After undo or redo, writes each ranged parameter's plain value into its tree child when they
// differ beyond float tolerance, without recording the write for undo.
void Platform::refreshTreeValues()
{
    static const juce::Identifier idProperty ("id");
    static const juce::Identifier valueProperty ("value");

    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            continue;
        const float plain = ranged->convertFrom0to1 (ranged->getValue());
        auto child = parameters.state.getChildWithProperty (idProperty, ranged->paramID);
        if (child.isValid() && child.hasProperty (valueProperty)
            && ! withinFloatTolerance ((double) child[valueProperty], plain))
            child.setProperty (valueProperty, plain, nullptr);
    }
}
} // namespace sarvik
