/*
 * Builds Item rows for tests, gives gtest printers so juce strings read clearly in failure output,
 * and provides a FakeStore whose Callbacks lambdas read and write the store's own public fields. A
 * test can change those fields between calls, as another window would, and then check what the
 * browser asked of the store. Every lambda captures this, so a store must outlive any browser
 * built from its callbacks.
 */
#pragma once
// Rows, a fake preset store and readable failures for the browser's tests.

#include "browser/PresetBrowser.h"
#include "editor/GuiProbes.h"

#include <algorithm>
#include <ostream>
#include <vector>

namespace juce
{
// gtest finds these overloads through argument-dependent lookup because they sit in namespace
// juce; an array prints as [a | b].
inline void PrintTo (const StringArray& array, std::ostream* os) { *os << "[" << array.joinIntoString (" | ") << "]"; }
inline void PrintTo (const String& text, std::ostream* os) { *os << '"' << text << '"'; }
} // namespace juce

namespace mirra::test
{
using Item = tavrin::PresetBrowser::Item;

// A quickStart of -1 is the default, and isUser keeps its default, so the row counts as a factory
// row.
inline Item factoryItem (const juce::String& name, const juce::String& category, int quickStart = -1)
{
    Item item;
    item.name = name;
    item.category = category;
    item.quickStartIndex = quickStart;
    return item;
}

// The category defaults to "User" when none is given.
inline Item userItem (const juce::String& name, const juce::String& category = "User")
{
    Item item;
    item.isUser = true;
    item.name = name;
    item.category = category;
    return item;
}

inline juce::StringArray namesOf (const std::vector<Item>& items)
{
    juce::StringArray names;
    for (const auto& item : items)
        names.add (item.name);
    return names;
}

// A store behind the callbacks that the test can change as another window would.
struct FakeStore
{
    // listItems hands back a copy of this on every call, so an edit shows up the next time the
    // browser lists.
    std::vector<Item> items;
    juce::StringArray favourites;
    juce::StringArray recent;
    juce::String current;
    int closes = 0;
    juce::StringArray loads;
    bool keepOpen = false;
    juce::StringArray renames; // "old>new"
    juce::String renameResult;  // what renameItem returns
    juce::StringArray removes;
    bool removeResult = true;
    // Counts listItems calls, so a test can compare before and after to see whether the browser
    // listed again.
    int listings = 0;

    tavrin::PresetBrowser::Callbacks callbacks()
    {
        tavrin::PresetBrowser::Callbacks c;
        c.listItems = [this] {
            ++listings;
            return items;
        };
        // Unlike the other members, these are fixed values and not read from the store.
        c.categories = { "Vocals", "Drums" };
        c.quickStart = true;
        c.getFavourites = [this] { return favourites; };
        c.setFavourites = [this] (const juce::StringArray& keys) { favourites = keys; };
        c.getRecent = [this] { return recent; };
        c.currentKey = [this] { return current; };
        // loadItem and removeItem record item.key(), which is why tests compare them against
        // strings such as "F:Preset 1".
        c.loadItem = [this] (const Item& item) { loads.add (item.key()); };
        c.close = [this] { ++closes; };
        c.getKeepOpen = [this] { return keepOpen; };
        c.setKeepOpen = [this] (bool on) { keepOpen = on; };
        c.renameItem = [this] (const Item& item, const juce::String& newName) {
            renames.add (item.name + ">" + newName);
            return renameResult;
        };
        c.removeItem = [this] (const Item& item) {
            removes.add (item.key());
            return removeResult;
        };
        return c;
    }
};
// Runs "Rename..." from the row menu of the first user row shown, as a user would; false when
// no user row shows.
inline bool renameFirstUserRow (tavrin::PresetBrowser& browser)
{
    const auto rows = browser.visibleItems();
    const auto user = std::find_if (rows.begin(), rows.end(), [] (const Item& i) { return i.isUser; });
    if (user == rows.end())
        return false;
    const auto menu = browser.rowMenu (*user);
    // Runs the action of each entry with that text directly. The return is true whenever a user
    // row shows, whether or not the menu had the entry.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == "Rename...")
            it.getItem().action();
    return true;
}
} // namespace mirra::test
