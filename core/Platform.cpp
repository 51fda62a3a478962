#include "core/Platform.h"

#include "core/FactoryPresets.h"
#include "core/FloatTolerance.h"
#include "core/ParameterLayout.h"

namespace sarvik
{
namespace
{
double systemClock() { return juce::Time::getMillisecondCounterHiRes(); }
} // namespace

bool Platform::onMessageThread()
{
    auto* manager = juce::MessageManager::getInstanceWithoutCreating();
    return manager != nullptr && manager->isThisTheMessageThread();
}

Platform::Platform (juce::AudioProcessor& p, juce::AudioProcessorValueTreeState& state, juce::UndoManager& undo,
                    Clock clockToUse)
    : processor (p),
      parameters (state),
      undoManager (undo),
      clock (clockToUse ? std::move (clockToUse) : Clock (systemClock)),
      stateType (state.state.getType()),
      bypassParameter (state.getParameter (ids::bypass)),
      midiLearn (p)
{
    processor.addListener (this);
    undoManager.clearUndoHistory();
    startTimer (idleTimerMs);
}

Platform::~Platform()
{
    stopTimer();
    cancelPendingUpdate();
    processor.removeListener (this);
    undoManager.clearUndoHistory();
}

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
    return currentSlot() == 1 ? juce::String (juce::CharPointer_UTF8 ("B \xe2\x86\x92 A"))
                              : juce::String (juce::CharPointer_UTF8 ("A \xe2\x86\x92 B"));
}

void Platform::setIdentity (const Identity& newIdentity, bool notifyHost)
{
    {
        const juce::ScopedLock sl (lock);
        identity = newIdentity;
    }
    const int program = newIdentity.bank == factory ? std::max (findFactoryPreset (newIdentity.presetName), 0) : 0;
    const int previous = currentProgram.exchange (program);
    sendChangeMessage();
    if (notifyHost && program != previous)
        processor.updateHostDisplay (juce::AudioProcessor::ChangeDetails().withProgramChanged (true));
}

void Platform::setUiSize (float size)
{
    uiSize.store (size > 0.0f ? juce::jlimit (0.75f, 2.0f, size) : 0.0f);
}

bool Platform::isAudioRunning() const
{
    if (processor.isNonRealtime() || blockBypassed.load())
        return false;
    if (bypassParameter != nullptr && bypassParameter->getValue() >= 0.5f)
        return false;
    return now() - lastBlockTime.load() < std::max (4.0 * blockDurationMs.load(), 100.0);
}

double Platform::mutedWaitLimitMs() const { return std::max (3.0 * blockDurationMs.load() + 5.0, 200.0); }

void Platform::runAction (std::function<void()> action, bool muteIfPlaying)
{
    bool queued = false;
    {
        const juce::ScopedLock sl (lock);
        if (! pendingActions.empty() || (muteIfPlaying && isAudioRunning()))
        {
            pendingActions.push_back (std::move (action));
            queued = true;
        }
    }

    if (! queued)
    {
        if (action)
            action();
        return;
    }

    if (mutedChangePending)
        return;

    if (isAudioRunning())
    {
        pendingRelease = transition.requestNumber.fetch_add (1) + 1;
        mutedChangePending = true;
        pendingSince = now();
        startTimer (pendingTimerMs);
    }
    else
    {
        runPendingActions();
    }
}

void Platform::runPendingActions()
{
    for (;;)
    {
        std::function<void()> action;
        {
            const juce::ScopedLock sl (lock);
            if (pendingActions.empty())
                break;
            action = std::move (pendingActions.front());
            pendingActions.pop_front();
        }
        if (action)
            action();
    }

    if (mutedChangePending)
        finishMutedChange();
}

void Platform::finishMutedChange()
{
    transition.releaseNumber.store (pendingRelease);
    mutedChangePending = false;
    startTimer (idleTimerMs);
}

void Platform::timerCallback()
{
    {
        const bool wasApplying = applyingPreset.exchange (true);
        midiLearn.applyPending();
        applyingPreset.store (wasApplying);
    }

    if (gestureDepth.load() == 0 && ! mutedChangePending
        && undoManager.getNumActionsInCurrentTransaction() >= undoSplitActions)
        undoManager.beginNewTransaction();

    if (! mutedChangePending)
        return;

    const int sinceRequest = (int) ((unsigned) transition.mutedAckNumber.load() - (unsigned) pendingRelease);
    const bool acknowledged = sinceRequest >= 0;
    if (! acknowledged && isAudioRunning() && now() - pendingSince <= mutedWaitLimitMs())
        return;
    runPendingActions();
}

void Platform::handleAsyncUpdate()
{
    finishRestoreOnMessageThread();
    applyPendingProgram();
}

void Platform::beginAudioBlock (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, bool bypassed)
{
    midiLearn.processMidi (midi);

    fadeBypassed.store (bypassed);
    blockBypassed.store (bypassed);

    const double sampleRate = processor.getSampleRate();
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
    const int channels = std::min (output != nullptr ? output->getNumberOfChannels() : 0, buffer.getNumChannels());
    if (channels >= 1)
        transition.process (buffer.getArrayOfWritePointers(), channels, buffer.getNumSamples(),
                            processor.getSampleRate(), extraHoldSamples, holdMs);
}

void Platform::startNewUndoStep()
{
    if (! onMessageThread())
        return;
    parameters.copyState();
    undoManager.beginNewTransaction();
}

void Platform::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int)
{
    gestureDepth.fetch_add (1);
    if (! applyingPreset.load())
        startNewUndoStep();
}

void Platform::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int)
{
    int depth = gestureDepth.load();
    while (depth > 0 && ! gestureDepth.compare_exchange_weak (depth, depth - 1)) {}
    if (! applyingPreset.load())
        startNewUndoStep();
}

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
