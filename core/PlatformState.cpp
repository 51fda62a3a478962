// The host's project state: the "MIRRA" XML in the framework's binary wrapper.
#include "core/Platform.h"

#include "core/FactoryPresets.h"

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
    {
        const juce::ScopedLock sl (lock);
        stored = lastState.createCopy();
        current = identity;
    }

    juce::ValueTree tree (stateType);
    tree.setProperty (stateVersionProperty, stateVersion, nullptr);
    tree.setProperty (presetNameProperty, current.presetName, nullptr);
    tree.setProperty (presetBankProperty, bankName (current.bank), nullptr);
    if (const float size = uiSize.load(); size > 0.0f)
        tree.setProperty (uiSizeProperty, (double) size, nullptr);

    for (auto* parameter : rangedParameters (processor))
    {
        const float value = parameter->getValue();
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

// The tree handed to the value-tree state: exactly one "PARAM" per parameter, because the
// state would apply every child naming a parameter, whatever its type, the last one winning.
// A parameter the restored state does not mention keeps its value.
juce::ValueTree Platform::treeForParameters (const juce::ValueTree& cleaned, bool keepCurrentValues) const
{
    juce::ValueTree result (stateType);
    result.copyPropertiesFrom (cleaned, nullptr);
    for (const auto& child : cleaned)
        if (! isParameterId (child[idProperty].toString()))
            result.appendChild (child.createCopy(), nullptr);

    for (auto* parameter : rangedParameters (processor))
    {
        juce::ValueTree param (paramType);
        param.setProperty (idProperty, parameter->paramID, nullptr);
        const auto stored = paramChild (cleaned, parameter->paramID);
        if (keepCurrentValues || ! stored.isValid())
            param.setProperty (valueProperty, (double) parameter->convertFrom0to1 (parameter->getValue()), nullptr);
        else if (stored.hasProperty (valueProperty))
            param.setProperty (valueProperty, stored[valueProperty], nullptr);
        result.appendChild (param, nullptr);
    }
    return result;
}

// Sets each parameter to what the handed tree says (its default where the value is missing),
// notifying the host of every parameter that moves.
void Platform::applyRestoredValues (const juce::ValueTree& handed)
{
    for (auto* parameter : rangedParameters (processor))
    {
        const auto child = paramChild (handed, parameter->paramID);
        const float target = child.hasProperty (valueProperty)
                                 ? parameter->convertTo0to1 ((float) (double) child[valueProperty])
                                 : parameter->getDefaultValue();
        if (normalisedValueMoves (target, parameter->getValue()))
            parameter->setValueNotifyingHost (target);
    }
}

bool Platform::setState (const void* data, int sizeInBytes)
{
    // A host program change not applied yet is dropped.
    pendingProgram.store (-1);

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

    const bool messageThread = onMessageThread();
    {
        const juce::ScopedLock sl (lock);
        pendingActions.clear();
        slots[0] = {};
        slots[1] = {};
        lastState = tree.createCopy();
        if (messageThread)
            restoreOwedToMessageThread = false;
    }

    const auto handed = treeForParameters (tree, false);
    if (messageThread)
        parameters.replaceState (handed);
    applyRestoredValues (handed);

    setIdentity ({ name, bank, 0 }, false);

    // The tree, the undo history and the muted change belong to the message thread; a restore
    // from another thread leaves them to it, so that it never races an undo in progress.
    if (messageThread)
    {
        parameters.copyState();
        undoManager.clearUndoHistory();
        if (mutedChangePending)
            finishMutedChange();
    }
    else
    {
        // Owed only now that the values are in: a message-thread pass that ran earlier, for a
        // previous restore, flushed the values as they were then and must run once more.
        {
            const juce::ScopedLock sl (lock);
            restoreOwedToMessageThread = true;
        }
        triggerAsyncUpdate();
    }

    processor.updateHostDisplay (juce::AudioProcessor::ChangeDetails().withProgramChanged (true));
    return true;
}

void Platform::finishRestoreOnMessageThread()
{
    juce::ValueTree restored;
    bool actionsWait = false;
    {
        const juce::ScopedLock sl (lock);
        if (! std::exchange (restoreOwedToMessageThread, false))
            return;
        restored = lastState.createCopy();
        actionsWait = ! pendingActions.empty();
    }

    // The parameters were set when the state arrived; anything moved since then stays.
    parameters.replaceState (treeForParameters (restored, true));
    parameters.copyState();
    undoManager.clearUndoHistory();
    // Only a fade whose actions the restore discarded ends here; actions queued since then
    // keep it until they have run.
    if (mutedChangePending && ! actionsWait)
        finishMutedChange();
}
} // namespace sarvik
