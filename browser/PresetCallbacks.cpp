/*
 * Builds the preset browser's callback bundle for one processor, routing each browser request
 * either to the preset store functions or to the processor's platform. It also maps a preset's
 * character text to chip colours through a first-match table. The lambdas hold the processor or
 * its platform by reference, so they read live state each time they run: listItems rebuilds the
 * rows from the current parameter state, and currentKey asks the platform which preset is loaded.
 * By contrast, categories and quickStart are computed once, when the bundle is made.
 */
#include "browser/PresetCallbacks.h"

#include "browser/PresetItems.h"
#include "core/FactoryPresets.h"
#include "core/MirraProcessor.h"
#include "core/PresetFiles.h"
#include "core/SystemOpener.h"
#include "editor/Palette.h"

namespace sarvik::ui
{
namespace
{
// One row of the chip table: the character text to match, or null for the catch-all row, and the
// fill and text colours used for it.
struct ChipColours
{
    const char* character;
    juce::Colour fill;
    juce::Colour text;
};

// The last row serves every other text ("CLASSIC", empty, unknown).
const ChipColours chipColours[] = {
    { "PUNCH", tavrin::palette::oxblood, tavrin::palette::linen },
    { "SILK", tavrin::palette::sand, tavrin::palette::cocoa },
    { "AIR", tavrin::palette::fog, tavrin::palette::navy },
    { nullptr, tavrin::palette::cobalt, tavrin::palette::ice },
};
} // namespace

tavrin::PresetBrowser::ChipLook chipLookFor (const juce::String& character)
{
    // Rows are tried in order and the first match wins, so the null row must stay last; "SILK",
    // for example, stops at the second row.
    for (const auto& row : chipColours)
        if (row.character == nullptr || character == row.character)
            return { row.fill, row.text };
    return {};
}

tavrin::PresetBrowser::Callbacks presetCallbacks (MirraProcessor& processor)
{
    using Item = tavrin::PresetBrowser::Item;
    auto& platform = processor.platform;

    tavrin::PresetBrowser::Callbacks c;
    // Factory and user presets are read again on every call, so the rows include files added or
    // removed since the browser opened.
    c.listItems = [&processor] { return toBrowserItems (listPresetEntries (processor.parameters)); };
    c.categories = presetCategories();
    c.quickStart = ! quickStartPresets().empty();
    c.chipTitle = "CHARACTER";
    c.chipLook = [] (const Item& item) { return chipLookFor (item.character); };
    c.getFavourites = [] { return favourites(); };
    c.setFavourites = [] (const juce::StringArray& keys) { setFavourites (keys); };
    c.renameItem = [&platform] (const Item& item, const juce::String& newName) {
        return platform.renameUserPreset (item.name, newName);
    };
    // Trash only; the platform also moves the loaded preset's badge to the file bank.
    c.removeItem = [&platform] (const Item& item) { return platform.deleteUserPreset (item.name); };
    // The folder that holds the file; the opener never runs what it is handed.
    c.showInFolder = [] (const Item& item) {
        // The file is found from the row's name alone, and nothing happens when it no longer
        // exists.
        const auto file = userPresetFile (item.name);
        if (file.existsAsFile())
            tavrin::openPath (file.getParentDirectory());
    };
    c.currentKey = [&platform] {
        const auto identity = platform.getIdentity();
        // A preset loaded from an outside file has no browser key, so no row is marked as current.
        if (identity.bank == Platform::file)
            return juce::String();
        // Otherwise the key combines whether the preset sits in the user bank with its name.
        return presetKey (identity.bank == Platform::user, identity.presetName);
    };
    c.setHidden = [] (const Item& item, bool hide) { setFactoryPresetHidden (item.name, hide); };
    c.getRecent = [] { return recentPresets(); };
    return c;
}
} // namespace sarvik::ui
