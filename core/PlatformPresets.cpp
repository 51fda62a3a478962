// Preset loads, steps, A/B slots, undo and redo, host programs and user preset files.
#include "core/Platform.h"

#include "core/FactoryPresets.h"

namespace sarvik
{
namespace
{
// isMutedTransactionName tests for the same text, so these names decide whether undo or redo is
// muted.
const juce::String presetTransactionPrefix ("Preset: ");
const juce::String slotTransactionPrefix ("A/B: ");
} // namespace

// Makes the identity part of the undo transaction that also holds the parameter changes.
class Platform::IdentityAction : public juce::UndoableAction
{
public:
    // Both directions set the identity and notify the host, so undo brings back the preset name,
    // bank and slot along with the values.
    IdentityAction (Platform& p, Identity b, Identity a) : owner (p), before (std::move (b)), after (std::move (a)) {}

    bool perform() override
    {
        owner.setIdentity (after, true);
        return true;
    }

    bool undo() override
    {
        owner.setIdentity (before, true);
        return true;
    }

private:
    Platform& owner;
    Identity before;
    Identity after;
};

void Platform::load (const Target& target)
{
    // Muted only when at least one parameter would move; a load that matches the current values
    // runs unmuted.
    const bool moves = countPresetChanges (parameters, target.values) > 0;
    runAction ([this, target] { applyLoad (target); }, moves);
}

void Platform::applyLoad (const Target& target)
{
    // Name and bank change; the current A/B slot is kept.
    applyAsUndoStep (target.values, { target.name, target.bank, currentSlot() }, presetTransactionPrefix + target.name);
}

void Platform::applyAsUndoStep (const juce::NamedValueSet& values, const Identity& newIdentity,
                                const juce::String& transactionName)
{
    // Closes any open step, then opens one named step holding the identity action and the
    // parameter writes.
    startNewUndoStep();
    undoManager.beginNewTransaction (transactionName);
    // Suppresses the gesture-driven undo splits during the writes; the previous flag is put back
    // so nested calls keep theirs.
    const bool wasApplying = applyingPreset.exchange (true);

    if (const auto current = getIdentity(); current != newIdentity)
        undoManager.perform (new IdentityAction (*this, current, newIdentity));
    // Parameter writes stop as soon as a restore overtakes the running change.
    applyPresetValues (parameters, values, [this] { return ! changeOvertaken(); });

    applyingPreset.store (wasApplying);
    // Closing the step again sends later edits to a step of their own.
    startNewUndoStep();
}

bool Platform::loadFactoryPreset (int index, bool addToRecent)
{
    const auto& presets = factoryPresets();
    // The unsigned cast also rejects negative indexes, such as an unknown name in
    // loadFactoryPresetByName.
    if ((unsigned) index >= (unsigned) presets.size())
        return false;
    const auto& preset = presets[(size_t) index];
    load ({ factoryPresetValues (preset), preset.name, factory });
    // Index 0, the preset loadDefaultPreset uses, is never added to the recent list.
    if (addToRecent && index > 0)
        addRecentPreset (false, preset.name);
    return true;
}

bool Platform::loadFactoryPresetByName (const juce::String& name) { return loadFactoryPreset (findFactoryPreset (name), true); }

void Platform::loadDefaultPreset() { loadFactoryPreset (0, false); }

bool Platform::loadPresetFile (const juce::File& file)
{
    const auto preset = readPresetFile (file);
    if (! preset)
        return false;

    const bool inUser = isUserPresetFile (file);
    const auto storedName = preset->name.trim();
    // Presets in the user folder are named by their file; others use their stored name unless it
    // is blank.
    const auto name = inUser || storedName.isEmpty() ? file.getFileNameWithoutExtension() : storedName;
    load ({ preset->values, name, inUser ? user : Platform::file });
    if (inUser)
        addRecentPreset (true, name);
    return true;
}

bool Platform::loadUserPreset (const juce::String& name)
{
    return name.isNotEmpty() && loadPresetFile (userPresetFile (name));
}

void Platform::step (int delta)
{
    runAction (
        [this, delta] {
            // The target is computed when the action runs, from the identity at that moment, so
            // two steps queued behind one fade move two presets.
            const auto target = stepTarget (delta);
            if (! target)
                return;
            applyLoad (*target);
            const bool isUser = target->bank == user;
            // User presets always enter the recent list; the factory "Default" never does.
            if (isUser || target->name != "Default")
                addRecentPreset (isUser, target->name);
        },
        true);
}

std::optional<Platform::Target> Platform::stepTarget (int delta) const
{
    const auto hidden = hiddenPresets();
    const bool showHidden = showHiddenPresets();

    // The cycle is the visible factory presets in their order, then every user preset file.
    std::vector<PresetRef> cycle;
    for (const auto& preset : factoryPresets())
        if (showHidden || ! hidden.contains (preset.name))
            cycle.push_back ({ false, preset.name });
    for (const auto& file : userPresetPaths())
        cycle.push_back ({ true, file.getFileNameWithoutExtension() });

    const int count = (int) cycle.size();
    if (count == 0 || delta == 0)
        return std::nullopt;

    const auto current = getIdentity();
    // When the current preset is not in the cycle, a forward step starts before the first entry
    // and a backward step lands on the last.
    int position = delta > 0 ? -1 : 0;
    for (int i = count; --i >= 0;)
        if (cycle[(size_t) i].isUser == (current.bank == user) && cycle[(size_t) i].name == current.presetName)
        {
            position = i;
            break;
        }

    // Wraps any delta: with 5 entries, position 3 and delta -7, (5 + (-2 + 3) % 5) % 5 gives entry
    // 1; position -1 and delta 1 give entry 0.
    const auto& entry = cycle[(size_t) ((count + (delta % count + position) % count) % count)];
    if (entry.isUser)
    {
        const auto preset = readPresetFile (userPresetFile (entry.name));
        // An unreadable user file yields no target, so the step does nothing.
        if (! preset)
            return std::nullopt;
        return Target { preset->values, entry.name, user };
    }
    return Target { factoryPresetValues (factoryPresets()[(size_t) findFactoryPreset (entry.name)]), entry.name, factory };
}

Platform::Slot Platform::captureSlot() const
{
    const auto current = getIdentity();
    return { true, capturePresetValues (parameters), current.presetName, current.bank };
}

Platform::Slot Platform::getSlot (int slot) const
{
    const juce::ScopedLock sl (lock);
    // Out-of-range slot numbers are clamped to A or B.
    return slots[juce::jlimit (0, 1, slot)];
}

void Platform::selectSlot (int slot)
{
    const int s = juce::jlimit (0, 1, slot);
    bool muted = false;
    {
        const juce::ScopedLock sl (lock);
        // Muted only when moving to the other slot and it holds values; filling an empty slot
        // moves no parameter.
        muted = slots[s].filled && s != identity.slot;
    }
    runAction ([this, s] { switchToSlot (s); }, muted);
}

void Platform::switchToSlot (int s)
{
    const auto current = getIdentity();
    // Selecting the current slot changes nothing.
    if (s == current.slot)
        return;

    const auto captured = captureSlot();
    Slot target;
    {
        const juce::ScopedLock sl (lock);
        // A restore overtook this change: the slots and identity are left to it.
        if (changeOvertaken())
            return;
        slots[current.slot] = captured;
        // The first switch into an empty slot copies the slot being left, so both then hold the
        // same values.
        if (! slots[s].filled)
            slots[s] = captured;
        target = slots[s];
    }
    // Applied as one undoable step named after the new slot, which also sets the slot in the
    // identity.
    applyAsUndoStep (target.values, { target.presetName, target.bank, s }, slotTransactionPrefix + (s == 1 ? "B" : "A"));
}

void Platform::copySlotToOther()
{
    runAction (
        [this] {
            // Both slots take the current values and identity; the action is unmuted because no
            // parameter moves.
            const auto captured = captureSlot();
            const juce::ScopedLock sl (lock);
            if (changeOvertaken())
                return;
            slots[identity.slot] = captured;
            slots[1 - identity.slot] = captured;
        },
        false);
}

void Platform::undo() { moveThroughHistory (false); }
void Platform::redo() { moveThroughHistory (true); }

void Platform::moveThroughHistory (bool forward)
{
    // A restore not yet settled has emptied the history: nothing from before it comes back.
    settleRestore();
    // Closing the open step first makes a just-made edit an undo step of its own.
    startNewUndoStep();
    const auto name = forward ? undoManager.getRedoDescription() : undoManager.getUndoDescription();
    runAction (
        [this, forward] {
            if (forward ? undoManager.redo() : undoManager.undo())
                refreshTreeValues();
        },
        isMutedTransactionName (name));
}

void Platform::setCurrentProgram (int index)
{
    // Only factory preset indexes are accepted.
    if ((unsigned) index >= (unsigned) factoryPresets().size())
        return;
    {
        const juce::ScopedLock sl (lock);
        // Each request gets a new serial and the current restore count; a later call replaces a
        // request still waiting.
        programRequest = { index, restoreCount.load(), ++programRequestSerial };
        // The host reads the requested program at once, before it loads.
        currentProgram.store (index);
    }
    if (onMessageThread())
        applyPendingProgram();
    else
        triggerAsyncUpdate();
}

void Platform::applyPendingProgram()
{
    ProgramRequest request;
    {
        const juce::ScopedLock sl (lock);
        // Leaves program -1 behind, so a second async call finds nothing to do.
        request = std::exchange (programRequest, {});
    }
    if (request.program < 0)
        return;
    // Muted only when the program differs from the current one and its values would move a
    // parameter.
    const bool moves = programFor (getIdentity()) != request.program
                       && countPresetChanges (parameters, factoryPresetValues (factoryPresets()[(size_t) request.program])) > 0;
    // Passing the request's count voids it if a restore came after the host asked.
    runAction ([this, request] { loadRequestedProgram (request); }, moves, request.since);
}

// Runs after every change queued before it: a newer request makes it void (that one loads
// instead), and the preset loads only when the current one is not already that program.
void Platform::loadRequestedProgram (const ProgramRequest& request)
{
    {
        const juce::ScopedLock sl (lock);
        // A newer request exists; that one loads instead.
        if (request.serial != programRequestSerial)
            return;
    }
    // Already on that program: no load, but the request is still served below.
    if (programFor (getIdentity()) != request.program)
    {
        const auto& preset = factoryPresets()[(size_t) request.program];
        applyLoad ({ factoryPresetValues (preset), preset.name, factory });
    }

    const juce::ScopedLock sl (lock);
    // Served only if still the newest and not overtaken; then currentProgram follows the identity
    // again.
    if (request.serial == programRequestSerial && ! changeOvertaken())
    {
        servedProgramRequest = request.serial;
        currentProgram.store (programFor (identity));
    }
}

PresetFile Platform::makePresetFile() const
{
    const auto current = getIdentity();
    PresetFile result;
    // The factory "Default" preset is offered under "My preset" rather than its own name.
    result.name = current.bank == factory && current.presetName == "Default" ? juce::String ("My preset") : current.presetName;

    if (current.bank == user)
    {
        if (const auto stored = readPresetFile (userPresetFile (current.presetName)))
            result.meta = stored->meta;
    }
    else if (current.bank == factory)
    {
        // Index 0 and unknown names carry no factory metadata.
        if (const int index = findFactoryPreset (current.presetName); index > 0)
        {
            const auto& preset = factoryPresets()[(size_t) index];
            result.meta = { preset.category, preset.tags, preset.description };
        }
    }

    result.values = capturePresetValues (parameters);
    return result;
}

int Platform::saveUserPreset (const juce::String& name, const PresetMeta& meta, bool overwrite)
{
    // A waiting muted change is applied first, so the file captures the values asked for; the
    // Change scope lets setIdentity yield to a restore.
    runPendingActions();
    const Change change (*this, restoreCount.load());
    juce::String savedName;
    const int code = saveUserPresetFile ({ name, meta, capturePresetValues (parameters) }, overwrite, savedName);
    if (code == saveOk)
        setIdentity ({ savedName, user, currentSlot() }, true);
    return code;
}

int Platform::saveCurrentUserPreset()
{
    runPendingActions();
    const Change change (*this, restoreCount.load());
    const auto current = getIdentity();
    // Only a current user preset whose file still reads can be resaved in place.
    if (current.bank != user)
        return saveBadName;
    const auto stored = readPresetFile (userPresetFile (current.presetName));
    if (! stored)
        return saveBadName;

    // Back into the very file that was read: sanitising the name again could pick another file.
    const int code = resaveUserPresetFile ({ current.presetName, stored->meta, capturePresetValues (parameters) });
    if (code == saveOk)
        setIdentity (current, true);
    return code;
}

bool Platform::savePresetFile (const juce::File& file)
{
    runPendingActions();
    const Change change (*this, restoreCount.load());
    // Adds the preset extension when the chosen path lacks it.
    const auto path = file.hasFileExtension (presetFileExtension) ? file : file.withFileExtension (presetFileExtension);
    auto record = makePresetFile();
    record.name = path.getFileNameWithoutExtension();
    if (! writePresetFile (path, record))
        return false;

    // Saving into the user folder makes the saved file the current user preset; elsewhere the
    // identity stays and listeners are still told.
    if (isUserPresetFile (path))
        setIdentity ({ record.name, user, currentSlot() }, true);
    else
        sendChangeMessage();
    return true;
}

juce::String Platform::renameUserPreset (const juce::String& oldName, const juce::String& newName)
{
    runPendingActions();
    const Change change (*this, restoreCount.load());
    const auto stored = renameUserPresetFile (oldName, newName);
    if (stored.isEmpty())
        return {};

    Identity renamed;
    {
        const juce::ScopedLock sl (lock);
        // Overtaken: the file is renamed, but slots and identity are left to the restore; the
        // stored name is still returned.
        if (changeOvertaken())
            return stored;
        // Filled slots pointing at the old user preset follow the rename.
        for (auto& slot : slots)
            if (slot.filled && slot.bank == user && slot.presetName == oldName)
                slot.presetName = stored;
        renamed = identity;
    }
    if (renamed.bank == user && renamed.presetName == oldName)
        renamed.presetName = stored;
    setIdentity (renamed, true);
    return stored;
}

bool Platform::deleteUserPreset (const juce::String& name)
{
    runPendingActions();
    const Change change (*this, restoreCount.load());
    if (! deleteUserPresetFile (name))
        return false;
    auto current = getIdentity();
    // Deleting the current user preset keeps its name but moves it to the file bank, so it no
    // longer names a user file.
    if (current.bank == user && current.presetName == name)
        current.bank = Platform::file;
    setIdentity (current, true);
    return true;
}

bool Platform::editUserPresetMeta (const juce::String& name, const PresetMeta& meta)
{
    const bool written = editUserPresetFileMeta (name, meta);
    // Listeners are told even when writing failed.
    sendChangeMessage();
    return written;
}
} // namespace sarvik
