// The host's project state: the "MIRRA" XML in the framework's binary wrapper.
#include "core/Platform.h"

#include "core/FactoryPresets.h"

#include <limits>

namespace sarvik
{
namespace
{
const juce::Identifier paramType ("PARAM");
const juce::Identifier idProperty ("id");
const juce::Identifier valueProperty ("value");
const juce::Identifier stateVersionProperty ("stateVersion");
const juce::Identifier presetNameProperty ("presetName");
const juce::Identifier presetBankProperty ("presetBank");
const juce::Identifier uiSizeProperty ("uiSize");

constexpr int stateVersion = 1;

// The first "PARAM" child naming the parameter; later ones are ignored.
juce::ValueTree paramChild (const juce::ValueTree& tree, const juce::String& id)
{
    for (const auto& child : tree)
        if (child.hasType (paramType) && child[idProperty].toString() == id)
            return child;
    return {};
}

juce::Array<juce::RangedAudioParameter*> rangedParameters (juce::AudioProcessor& processor)
{
    juce::Array<juce::RangedAudioParameter*> result;
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            result.add (ranged);
    return result;
}
} // namespace

bool Platform::isParameterId (const juce::String& id) const
{
    for (auto* parameter : rangedParameters (processor))
        if (parameter->paramID == id)
            return true;
    return false;
}

void Platform::getState (juce::MemoryBlock& destData)
{
    juce::ValueTree stored;
    Identity current;
    int requested = -1;
    {
        const juce::ScopedLock sl (lock);
        stored = lastState.createCopy();
        current = identity;
        if (programRequestSerial != servedProgramRequest)
            requested = currentProgram.load();
    }

    // A program the host asked for that has not loaded yet (it may wait for the output fade):
    // the state is already that program's, so a host that saves right after asking keeps it.
    juce::NamedValueSet requestedValues;
    if (requested >= 0)
    {
        const auto& preset = factoryPresets()[(size_t) requested];
        current = { preset.name, factory, current.slot };
        requestedValues = factoryPresetValues (preset);
    }

    juce::ValueTree tree (stateType);
    tree.setProperty (stateVersionProperty, stateVersion, nullptr);
    tree.setProperty (presetNameProperty, current.presetName, nullptr);
    tree.setProperty (presetBankProperty, bankName (current.bank), nullptr);
    if (const float size = uiSize.load(); size > 0.0f)
        tree.setProperty (uiSizeProperty, (double) size, nullptr);

    for (auto* parameter : rangedParameters (processor))
    {
        const float value = requested >= 0 && ! isExcludedFromPresets (parameter->paramID)
                                ? presetTargetNormalised (*parameter, requestedValues)
                                : parameter->getValue();
        juce::ValueTree child (paramType);
        child.setProperty (idProperty, parameter->paramID, nullptr);

        // A stored text that still means the current value is written back verbatim, so that
        // saving a restored state gives the same bytes.
        const auto storedChild = paramChild (stored, parameter->paramID);
        if (storedChild.hasProperty (valueProperty)
            && ! normalisedValueMoves (parameter->convertTo0to1 ((float) (double) storedChild[valueProperty]), value))
            child.setProperty (valueProperty, storedChild[valueProperty], nullptr);
        else
            child.setProperty (valueProperty, (double) parameter->convertFrom0to1 (value), nullptr);
        tree.appendChild (child, nullptr);
    }

    for (const auto& child : stored)
        if (child.hasType (paramType) && ! isParameterId (child[idProperty].toString()))
            tree.appendChild (child.createCopy(), nullptr);

    tree.appendChild (midiLearn.saveState(), nullptr);

    if (const auto xml = tree.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, destData);
}

// What a restore sets each parameter to, by processor index: the stored value, the default
// where the child has no value, the current value where the state has no child.
std::vector<float> Platform::restoredTargets (const juce::ValueTree& cleaned) const
{
    const auto& all = processor.getParameters();
    std::vector<float> targets ((size_t) all.size(), std::numeric_limits<float>::quiet_NaN());
    for (int i = 0; i < all.size(); ++i)
        if (auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (all.getUnchecked (i)))
        {
            const auto child = paramChild (cleaned, parameter->paramID);
            targets[(size_t) i] = ! child.isValid()                 ? parameter->getValue()
                                  : child.hasProperty (valueProperty) ? parameter->convertTo0to1 ((float) (double) child[valueProperty])
                                                                      : parameter->getDefaultValue();
        }
    return targets;
}

// The parameter state's tree takes the restore's other attributes and children in place.
// Replacing the tree would set every parameter from the values in it, over anything set since
// they were read; the parameters' own children stay and take their values from the parameters.
// A child whose "id" names a parameter, whatever its type, is left out: the tree would apply it.
void Platform::adoptRestoredTree (const juce::ValueTree& cleaned)
{
    auto& tree = parameters.state;
    tree.copyPropertiesFrom (cleaned, nullptr);
    for (int i = tree.getNumChildren(); --i >= 0;)
        if (! isParameterId (tree.getChild (i)[idProperty].toString()))
            tree.removeChild (i, nullptr);
    for (const auto& child : cleaned)
        if (! isParameterId (child[idProperty].toString()))
            tree.appendChild (child.createCopy(), nullptr);
}

bool Platform::setState (const void* data, int sizeInBytes)
{
    // A host program change not loaded yet is dropped, also when the blob is refused.
    {
        const juce::ScopedLock sl (lock);
        programRequest = {};
        servedProgramRequest = programRequestSerial;
        currentProgram.store (programFor (identity));
    }

    if (data == nullptr)
        return false;
    const auto xml = juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);
    // Exact tag: the framework's hasTagName ignores letter case.
    if (xml == nullptr || xml->getTagName() != stateType.toString())
        return false;

    auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid())
        return false;

    const auto name = tree.getProperty (presetNameProperty, "Default").toString();
    const int bank = bankFromName (tree[presetBankProperty].toString());
    if (const auto size = (float) (double) tree[uiSizeProperty]; size > 0.0f)
        setUiSize (size);

    // Rebound before the count rises: a controller value tagged with the new count arrived
    // under the new bindings.
    const auto midi = tree.getChildWithName (MidiLearnMap::stateType);
    midiLearn.restoreState (midi);
    tree.removeChild (midi, nullptr);

    for (const auto& property : { stateVersionProperty, presetNameProperty, presetBankProperty, uiSizeProperty })
        tree.removeProperty (property, nullptr);

    for (auto* parameter : rangedParameters (processor))
    {
        auto child = paramChild (tree, parameter->paramID);
        if (! child.hasProperty (valueProperty))
            continue;
        const auto value = (float) (double) child[valueProperty];
        const auto& range = parameter->getNormalisableRange();
        if (! std::isfinite (value))
            child.removeProperty (valueProperty, nullptr);
        else if (value < range.start)
            child.setProperty (valueProperty, (double) range.start, nullptr);
        else if (value > range.end)
            child.setProperty (valueProperty, (double) range.end, nullptr);
    }

    const auto targets = restoredTargets (tree);
    const bool messageThread = onMessageThread();
    {
        // From here every change the message thread had asked for before yields to this one.
        const juce::ScopedLock sl (lock);
        restoreCount.fetch_add (1);
        pendingActions.clear();
        slots[0] = {};
        slots[1] = {};
        lastState = tree.createCopy();
        restoredValues = targets;
        identity = { name, bank, 0 };
        programRequest = {};
        servedProgramRequest = programRequestSerial;
        currentProgram.store (programFor (identity));
    }

    const auto& all = processor.getParameters();
    for (size_t i = 0; i < targets.size(); ++i)
        if (! std::isnan (targets[i]) && normalisedValueMoves (targets[i], all.getUnchecked ((int) i)->getValue()))
            all.getUnchecked ((int) i)->setValueNotifyingHost (targets[i]);
    sendChangeMessage();

    // The tree, the undo history and the muted change belong to the message thread; a restore
    // from another thread leaves them to it, so that it never races an undo in progress.
    if (messageThread)
    {
        {
            const juce::ScopedLock sl (lock);
            restoreOwedToMessageThread = false;
        }
        adoptRestoredTree (tree);
        parameters.copyState();
        undoManager.clearUndoHistory();
        if (mutedChangePending && ! runningPendingActions)
            finishMutedChange();
    }
    else
    {
        // Owed only now that the values are in: the message thread's share flushes them into
        // the tree and then clears the history they went into.
        {
            const juce::ScopedLock sl (lock);
            restoreOwedToMessageThread = true;
        }
        triggerAsyncUpdate();
    }

    processor.updateHostDisplay (juce::AudioProcessor::ChangeDetails().withProgramChanged (true));
    return true;
}

// The message thread's share of restores that came from another thread; the work of the
// message thread calls it first, so nothing it does meets a restore half done.
void Platform::settleRestore()
{
    if (! onMessageThread())
        return;
    juce::ValueTree restored;
    bool actionsWait = false;
    {
        const juce::ScopedLock sl (lock);
        if (! std::exchange (restoreOwedToMessageThread, false))
            return;
        restored = lastState.createCopy();
        actionsWait = ! pendingActions.empty();
    }

    adoptRestoredTree (restored);
    parameters.copyState();
    undoManager.clearUndoHistory();
    // Only a fade whose actions the restore discarded ends here; actions queued since then
    // keep it until they have run.
    if (mutedChangePending && ! actionsWait && ! runningPendingActions)
        finishMutedChange();
}
} // namespace sarvik
