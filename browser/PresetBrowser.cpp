// The browser's data: lists, filtering, counts and selection. The drawing and input are in
// PresetBrowserView.cpp.
#include "browser/PresetBrowser.h"

#include <algorithm>

namespace tavrin
{
namespace
{
// These names are both the selectedList values and the names itemsInList tests; the view file
// compares against the same literals.
const juce::String allList ("All");
const juce::String favouritesList ("Favourites");
const juce::String recentList ("Recent");
const juce::String quickStartList ("Quick Start");
const juce::String userList ("User");
const juce::String initCategory ("Init");
} // namespace

// A user and a factory preset of the same name get distinct keys, e.g. "U:Warm" and "F:Warm";
// favourites, recent and selectedKey all hold these keys.
juce::String PresetBrowser::Item::key() const { return (isUser ? "U:" : "F:") + name; }

// Every token must appear, ignoring case, in the name, category, description or a tag; an empty
// token list matches every item.
bool PresetBrowser::Item::matches (const juce::StringArray& tokens) const
{
    const auto joinedTags = tags.joinIntoString (" ");
    for (const auto& token : tokens)
        if (! name.containsIgnoreCase (token) && ! category.containsIgnoreCase (token)
            && ! description.containsIgnoreCase (token) && ! joinedTags.containsIgnoreCase (token))
            return false;
    return true;
}

// Order: All, Favourites, Recent, Quick Start when asked, the given categories, then factory
// categories in first-seen order, with User last. Names compare ignoring case, so "warm" after
// "Warm" is dropped; user items and the Init category add nothing.
juce::StringArray PresetBrowser::listNames (const std::vector<Item>& items, const juce::StringArray& categories, bool quickStart)
{
    juce::StringArray names { allList, favouritesList, recentList };
    if (quickStart)
        names.add (quickStartList);

    const auto addOnce = [&names] (const juce::String& name) {
        if (! names.contains (name, false))
            names.add (name);
    };
    for (const auto& category : categories)
        addOnce (category);
    for (const auto& item : items)
        if (! item.isUser && item.category.isNotEmpty() && item.category != initCategory)
            addOnce (item.category);

    // User may have arrived as a category name; removing every copy and appending one keeps
    // exactly one, at the end.
    names.removeString (userList, false);
    names.add (userList);
    return names;
}

// "#Bass  dark" gives "Bass" and "dark": leading hashes go, so a tag can be typed as the tag line
// shows it, and empty pieces, such as a lone "#", are dropped.
juce::StringArray PresetBrowser::searchTokens (const juce::String& search)
{
    juce::StringArray tokens;
    for (auto piece : juce::StringArray::fromTokens (search.trim(), " ", ""))
    {
        while (piece.startsWithChar ('#'))
            piece = piece.substring (1);
        piece = piece.trim();
        if (piece.isNotEmpty())
            tokens.add (piece);
    }
    return tokens;
}

std::vector<PresetBrowser::Item> PresetBrowser::itemsInList (const std::vector<Item>& items, const juce::String& list,
                                                             const juce::String& search, const juce::StringArray& favourites,
                                                             const juce::StringArray& recent)
{
    const auto tokens = searchTokens (search);
    std::vector<Item> result;

    // Recent follows the order of the recent keys, not of the items; a key with no matching item
    // is skipped.
    if (list == recentList)
    {
        for (const auto& key : recent)
            for (const auto& item : items)
                if (item.key() == key && item.matches (tokens))
                    result.push_back (item);
        return result;
    }

    // Any other list name is taken as a category and compared exactly; hidden items are not
    // filtered out here.
    const auto belongs = [&] (const Item& item) {
        if (list == allList)
            return true;
        if (list == favouritesList)
            return favourites.contains (item.key(), false);
        if (list == quickStartList)
            return item.quickStartIndex >= 0;
        if (list == userList)
            return item.isUser;
        return item.category == list;
    };
    for (const auto& item : items)
        if (belongs (item) && item.matches (tokens))
            result.push_back (item);

    // stable_sort keeps the item order among equal quick-start indices.
    if (list == quickStartList)
        std::stable_sort (result.begin(), result.end(),
                          [] (const Item& a, const Item& b) { return a.quickStartIndex < b.quickStartIndex; });
    return result;
}

std::vector<PresetBrowser::Item> PresetBrowser::visibleItems() const
{
    // The recent list is read again on each call, so it can change between refreshes.
    const auto recent = callbacks.getRecent ? callbacks.getRecent() : juce::StringArray();
    auto rows = itemsInList (items, selectedList, searchBox.getText(), favourites, recent);
    rows.erase (std::remove_if (rows.begin(), rows.end(),
                                [this] (const Item& item) { return item.isUser ? ! showUser : ! showFactory; }),
                rows.end());
    return rows;
}

int PresetBrowser::listCount (const juce::String& list) const
{
    const auto recent = callbacks.getRecent ? callbacks.getRecent() : juce::StringArray();
    // Counts ignore the search text and the Factory and User toggles, so the side numbers stay
    // fixed while typing.
    return (int) itemsInList (items, list, {}, favourites, recent).size();
}

void PresetBrowser::refresh()
{
    // A missing callback leaves an empty list.
    items = callbacks.listItems ? callbacks.listItems() : std::vector<Item>();
    favourites = callbacks.getFavourites ? callbacks.getFavourites() : juce::StringArray();
    lists = listNames (items, callbacks.categories, callbacks.quickStart);
    // A selected list that no longer exists, such as a category whose last preset went, falls back
    // to All.
    if (! lists.contains (selectedList, false))
        selectedList = allList;
    clampScroll();
    updateButtons();
}

void PresetBrowser::clampScroll()
{
    const int count = (int) visibleItems().size();
    // E.g. 25 visible items with 10 rows that fit allows scroll 0 to 15; with fewer items than
    // rows the only value is 0.
    scroll = juce::jlimit (0, std::max (0, count - visibleRows()), scroll);
}

void PresetBrowser::selectList (const juce::String& list)
{
    // Unknown names are ignored, leaving the selection and scroll unchanged.
    if (! lists.contains (list, false))
        return;
    selectedList = list;
    scroll = 0;
    repaint();
}

const PresetBrowser::Item* PresetBrowser::selectedItem() const
{
    // Searched in all items, not only visible rows, so a selection stays valid while filtered out
    // of view.
    for (const auto& item : items)
        if (item.key() == selectedKey)
            return &item;
    return nullptr;
}

void PresetBrowser::select (const Item& item)
{
    selectedKey = item.key();
    updateButtons();
}

void PresetBrowser::loadSelected()
{
    const auto* selected = selectedItem();
    if (selected == nullptr || ! callbacks.loadItem)
        return;
    // loadItem may lead to a refresh that replaces items, which would leave selected dangling
    // mid-call.
    const Item copy = *selected;
    callbacks.loadItem (copy);
    repaint();
}

void PresetBrowser::chooseItem (const Item& item)
{
    const Item chosen = item; // the caller's reference may point into items
    select (chosen);
    loadSelected();
    // Closes unless keep-open reads on; with no getKeepOpen the browser closes after every choice.
    if (! (callbacks.getKeepOpen && callbacks.getKeepOpen()) && callbacks.close)
        callbacks.close();
}

void PresetBrowser::toggleFavourite (const Item& item)
{
    const auto key = item.key();
    // Start from what is stored now, so that a change another window made since the last
    // refresh survives this one.
    auto keys = callbacks.getFavourites && callbacks.setFavourites ? callbacks.getFavourites() : favourites;
    // Without both favourite callbacks the in-memory list is the starting point.
    if (keys.contains (key, false))
        keys.removeString (key, false);
    else
        keys.add (key);
    // The in-memory list changes even with no setter, so the star still turns for this session.
    favourites = keys;
    if (callbacks.setFavourites)
        callbacks.setFavourites (favourites);
    repaint();
}

void PresetBrowser::toggleFactory()
{
    // At least one of the two stays on: with both on this one goes off, otherwise it goes on, so
    // turning off the last one shown does nothing.
    showFactory = ! (showFactory && showUser);
    // The row set changed, so scroll returns to the top.
    scroll = 0;
    updateButtons();
}

void PresetBrowser::toggleUser()
{
    showUser = ! (showUser && showFactory);
    scroll = 0;
    updateButtons();
}

// 212 pixels go to the header and footer and 40 to each row; e.g. height 612 gives 10 rows, and
// any height below 252 still gives 1.
int PresetBrowser::visibleRowsFor (int height) { return std::max (1, (int) ((double) (height - 212) / 40.0)); }

int PresetBrowser::visibleRows() const { return visibleRowsFor (getHeight()); }
} // namespace tavrin
