/*
 * Turns the factory table and the user preset folder into browser rows. listPresetEntries gathers
 * PresetEntry records, each with its parameter values resolved against the processor's state.
 * toBrowserItems and toBrowserItem then copy each record into an Item, adding a text summary of
 * mode, amount and mix and the uppercased character name. Hidden factory presets are left out
 * unless the show-hidden setting is on, and user files that fail to read are skipped.
 */
#include "browser/PresetItems.h"

#include "core/FactoryPresets.h"
#include "core/ParameterLayout.h"
#include "core/PresetFiles.h"

namespace sarvik::ui
{
namespace
{
const juce::String summarySeparator (juce::CharPointer_UTF8 (" \xc2\xb7 "));

// Rounds a stored choice value to the nearest index and clamps it into the table, so in a
// three-entry table 2.6 gives entry 2 and 7.0 also gives entry 2.
juce::String tableEntry (const juce::StringArray& table, float value)
{
    return table[juce::jlimit (0, table.size() - 1, juce::roundToInt (value))];
}
} // namespace

float PresetEntry::value (const char* paramId, float fallback) const
{
    if (paramId == nullptr || *paramId == 0)
        return fallback;
    // The stored var is read as a double and then narrowed to float.
    if (const auto* stored = values.getVarPointer (juce::Identifier (paramId)))
        return (float) (double) *stored;
    return fallback;
}

std::vector<PresetEntry> listPresetEntries (juce::AudioProcessorValueTreeState& state)
{
    // Read once per listing, so every factory row is checked against the same hidden set and
    // show-hidden setting.
    const auto hidden = hiddenPresets();
    const bool showHidden = showHiddenPresets();
    const auto& quickStart = quickStartPresets();
    const auto& factory = factoryPresets();

    std::vector<PresetEntry> entries;
    for (size_t i = 0; i < factory.size(); ++i)
    {
        const auto& preset = factory[i];
        PresetEntry entry;
        // The name must match exactly, since contains is called case-sensitively.
        entry.hidden = hidden.contains (preset.name, false);
        if (entry.hidden && ! showHidden)
            continue;
        // The whole quick-start list is scanned, so a name listed twice takes its later position.
        for (size_t j = 0; j < quickStart.size(); ++j)
            if (quickStart[j].presetName == preset.name)
                entry.quickStartIndex = (int) j;
        entry.values = resolvePresetValues (state, factoryPresetValues (preset));
        entry.isUser = false;
        // This is the position in the factory table, counted before hidden rows are skipped, so it
        // still addresses the table when rows are missing.
        entry.index = (int) i;
        entry.name = preset.name;
        entry.category = preset.category;
        entry.description = preset.description;
        entry.tags = preset.tags;
        entries.push_back (std::move (entry));
    }

    const auto folder = userPresetFolder();
    const auto paths = userPresetPaths();
    for (int i = 0; i < paths.size(); ++i)
    {
        const auto& path = paths.getReference (i);
        // Every action on a row goes through the file of its name, so a file is listed only
        // when that name leads back to exactly this file ("Foo.MIRRA46" beside "Foo.mirra46",
        // a name the store refuses).
        const auto name = path.getFileNameWithoutExtension();
        // The name is tested against the file the store would build for it, so a file whose
        // extension differs only in case is left out.
        if (userPresetFile (folder, name).getFullPathName() != path.getFullPathName())
            continue;
        // An unreadable file is dropped on its own rather than failing the whole listing.
        const auto preset = readPresetFile (path);
        if (! preset)
            continue;

        PresetEntry entry;
        entry.isUser = true;
        // This is the position in userPresetPaths, and files skipped above still count, so user
        // indexes can have gaps.
        entry.index = i;
        entry.name = name;
        entry.category = preset->meta.category;
        entry.description = preset->meta.description;
        entry.tags = preset->meta.tags;
        // Factory and user rows both get their values through resolvePresetValues with the same
        // state.
        entry.values = resolvePresetValues (state, preset->values);
        entries.push_back (std::move (entry));
    }
    return entries;
}

std::vector<tavrin::PresetBrowser::Item> toBrowserItems (const std::vector<PresetEntry>& entries)
{
    std::vector<tavrin::PresetBrowser::Item> items;
    items.reserve (entries.size());
    for (const auto& entry : entries)
        items.push_back (toBrowserItem (entry));
    return items;
}

tavrin::PresetBrowser::Item toBrowserItem (const PresetEntry& entry)
{
    tavrin::PresetBrowser::Item item;
    item.isUser = entry.isUser;
    item.index = entry.index;
    item.name = entry.name;
    item.category = entry.category;
    item.description = entry.description;
    item.tags = entry.tags;
    item.hidden = entry.hidden;
    item.quickStartIndex = entry.quickStartIndex;
    item.summary = settingsSummary (entry);
    // A missing character value falls back to 0 and so to the first name; a stored 1.0 picks
    // characterNames()[1]. The result is uppercased to match the chip colour table.
    item.character = tableEntry (characterNames(), entry.value (ids::character, 0.0f)).toUpperCase();
    return item;
}

juce::String settingsSummary (const PresetEntry& entry)
{
    // Shows the mode name, then the amount rounded to a whole percent. Missing values fall back to
    // mode 0 and amount 50.
    auto text = tableEntry (modeNames(), entry.value (ids::mode, 0.0f)).toUpperCase() + summarySeparator
                + juce::String (juce::roundToInt (entry.value (ids::amount, 50.0f))) + " %";
    // Mix is added only below 99.5: a mix of 99.6 counts as full and adds nothing, while 72.4 adds
    // "MIX 72 %".
    if (const float mix = entry.value (ids::mix, 100.0f); mix < 99.5f)
        text << summarySeparator << "MIX " << juce::roundToInt (mix) << " %";
    return text;
}
} // namespace sarvik::ui
