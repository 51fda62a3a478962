// The browser's lists, search, filters and selection, driven through fake callbacks.
#include "browser/PresetBrowser.h"

#include "BrowserTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using tavrin::PresetBrowser;
using Item = PresetBrowser::Item;
using namespace mirra::test;

// The third argument is the quick-start position: Kick Glue 0, Deep Bass 1, Silk Vox 2. Items
// given none stay out of Quick Start.
const std::vector<Item> sampleItems {
    factoryItem ("Default", "Init"),
    factoryItem ("Silk Vox", "Vocals", 2),
    factoryItem ("Kick Glue", "Drums", 0),
    factoryItem ("Wide Keys", "Keys"),
    factoryItem ("Deep Bass", "Bass", 1),
    userItem ("Mine", "Drums"),
    userItem ("Ours", "Podcast"),
};

// All, Favourites and Recent always come first, Quick Start only when asked for, and User always
// last.
TEST (BrowserModel, ListNames)
{
    struct Case
    {
        std::vector<Item> items;
        juce::StringArray categories;
        bool quickStart;
        juce::StringArray expected;
    };
    const Case cases[] = {
        { {}, {}, false, { "All", "Favourites", "Recent", "User" } },
        { {}, {}, true, { "All", "Favourites", "Recent", "Quick Start", "User" } },
        // Categories first, then factory categories in item order; Init, empty and user
        // categories never make lists.
        { sampleItems, { "Vocals", "Drums" }, true,
          { "All", "Favourites", "Recent", "Quick Start", "Vocals", "Drums", "Keys", "Bass", "User" } },
        { { factoryItem ("A", ""), factoryItem ("B", "Init"), userItem ("C", "Mine") }, {}, false,
          { "All", "Favourites", "Recent", "User" } },
        // "User" offered as a category still comes once and last; a repeated category once.
        { { factoryItem ("A", "User"), factoryItem ("B", "Drums") }, { "User", "Drums", "Drums" }, false,
          { "All", "Favourites", "Recent", "Drums", "User" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (PresetBrowser::listNames (c.items, c.categories, c.quickStart), c.expected)
            << c.expected.joinIntoString (",");
}

TEST (BrowserModel, SearchTokensAndMatching)
{
    // Tokens split on runs of spaces; every leading '#' is stripped, and tokens left empty vanish.
    EXPECT_EQ (PresetBrowser::searchTokens ("  #vocal   warm "), juce::StringArray ({ "vocal", "warm" }));
    EXPECT_EQ (PresetBrowser::searchTokens ("##bass #  x"), juce::StringArray ({ "bass", "x" }));
    EXPECT_TRUE (PresetBrowser::searchTokens ("#").isEmpty());
    EXPECT_TRUE (PresetBrowser::searchTokens ("   ").isEmpty());

    Item item = factoryItem ("Silk Vox", "Vocals");
    item.description = "Smooth and warm";
    item.tags = { "air", "lead" };

    struct Case
    {
        const char* search;
        bool matches;
    };
    // Every token must match, case-insensitively, somewhere in the name, category, description or
    // the tags joined by a space. So "r l" matches inside "air lead", while "silkvox" fails
    // because the name has a space.
    const Case cases[] = {
        { "", true },         { "#", true },         { "silk", true },     { "VOCALS", true },
        { "WARM", true },     { "#lead", true },     { "air lead", true }, { "r l", true }, // across the joined tags
        { "vox warm", true }, { "vox drums", false }, { "bass", false },  { "silkvox", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (item.matches (PresetBrowser::searchTokens (c.search)), c.matches) << c.search;
}

TEST (BrowserModel, ItemsInEachList)
{
    // Keys are "F:" or "U:" plus the name. Keys with no item, such as "F:Gone", are skipped.
    const juce::StringArray favourites { "U:Mine", "F:Wide Keys", "F:Gone" };
    const juce::StringArray recent { "F:Deep Bass", "U:Gone", "U:Ours", "F:Default" };

    struct Case
    {
        const char* list;
        const char* search;
        juce::StringArray expected;
    };
    // Favourites follow item order (Wide Keys before Mine), while Recent follows the recent list's
    // order. A search filters within the chosen list, and an unknown list is empty.
    const Case cases[] = {
        { "All", "", { "Default", "Silk Vox", "Kick Glue", "Wide Keys", "Deep Bass", "Mine", "Ours" } },
        { "Favourites", "", { "Wide Keys", "Mine" } },
        { "Recent", "", { "Deep Bass", "Ours", "Default" } }, // newest first, the stale key skipped
        { "Recent", "e", { "Deep Bass", "Default" } },
        { "Quick Start", "", { "Kick Glue", "Deep Bass", "Silk Vox" } }, // by quick-start position
        { "User", "", { "Mine", "Ours" } },
        { "Drums", "", { "Kick Glue", "Mine" } },
        { "Drums", "mine", { "Mine" } },
        { "Podcast", "", { "Ours" } },
        { "Nothing", "", {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ (namesOf (PresetBrowser::itemsInList (sampleItems, c.list, c.search, favourites, recent)), c.expected)
            << c.list << " / " << c.search;

    // A category named like a special list is shown by that list's rule.
    const std::vector<Item> odd { factoryItem ("R", "Recent"), factoryItem ("S", "Vocals") };
    // The item in category "Recent" is not listed, because the list is built from the recent keys.
    EXPECT_EQ (namesOf (PresetBrowser::itemsInList (odd, "Recent", "", {}, { "F:S" })), juce::StringArray ({ "S" }));
}

TEST (BrowserModel, TogglesAndCounts)
{
    FakeStore store;
    store.items = sampleItems;
    store.favourites = { "U:Mine", "F:Silk Vox" };
    PresetBrowser browser (store.callbacks());
    browser.setSize (1526, 528);

    // At least one kind stays shown: hiding the last shown kind does nothing.
    browser.toggleUser();
    EXPECT_TRUE (browser.isShowingFactory());
    EXPECT_FALSE (browser.isShowingUser());
    browser.toggleFactory(); // the only kind shown stays on
    EXPECT_TRUE (browser.isShowingFactory());
    EXPECT_FALSE (browser.isShowingUser());
    browser.toggleUser(); // a hidden kind comes back
    EXPECT_TRUE (browser.isShowingUser());
    browser.toggleFactory();
    EXPECT_FALSE (browser.isShowingFactory());
    EXPECT_TRUE (browser.isShowingUser());

    browser.selectList ("Favourites");
    EXPECT_EQ (namesOf (browser.visibleItems()), juce::StringArray ({ "Mine" }));
    browser.getSearchBox().setText ("silk", false);
    EXPECT_TRUE (browser.visibleItems().empty());
    // The counts beside the lists ignore the search text and the two keys.
    EXPECT_EQ (browser.listCount ("Favourites"), 2);
    EXPECT_EQ (browser.listCount ("All"), 7);
    EXPECT_EQ (browser.listCount ("Quick Start"), 3);

    // An unknown list is ignored and the selection stays where it was.
    browser.selectList ("No such list");
    EXPECT_EQ (browser.getSelectedList(), "Favourites");
}

TEST (BrowserModel, RefreshFallsBackToAllAndClampsTheScroll)
{
    FakeStore store;
    for (int i = 0; i < 30; ++i)
        store.items.push_back (factoryItem ("Preset " + juce::String (i), i == 29 ? "Lonely" : "Bass"));
    store.current = "F:Preset 25";
    PresetBrowser browser (store.callbacks());
    browser.setSize (1526, 528); // seven rows
    // With seven rows and the current preset at index 25, a scroll of 25 - 2 = 23 puts it on the
    // third row.
    EXPECT_EQ (browser.getScroll(), 23); // the current preset is the third row

    browser.selectList ("Lonely");
    EXPECT_EQ (browser.getScroll(), 0);
    store.items.pop_back();
    store.items.resize (12);
    // Lonely's only item is gone, so the list no longer exists and the browser falls back to All.
    browser.refresh();
    EXPECT_EQ (browser.getSelectedList(), "All");
    EXPECT_EQ (browser.getSelectedKey(), "F:Preset 25"); // kept, though no item has it
    EXPECT_EQ (browser.selectedItem(), nullptr);

    for (int i = 0; i < 10; ++i)
        browser.mouseWheelMove (gui::mouseEvent (browser, { 600, 200 }, {}), juce::MouseWheelDetails { 0.0f, -1.0f, false, false, false });
    // The scroll stops at 12 - 7 = 5; after shrinking to 9 items, refresh clamps it to 9 - 7 = 2.
    EXPECT_EQ (browser.getScroll(), 5); // 12 rows, 7 shown
    store.items.resize (9);
    browser.refresh();
    EXPECT_EQ (browser.getScroll(), 2);
}

TEST (BrowserModel, StarToggleKeepsAChangeMadeElsewhere)
{
    FakeStore store;
    store.items = sampleItems;
    store.favourites = { "F:Silk Vox" };
    PresetBrowser browser (store.callbacks());

    // Another window stars a preset after this browser's last refresh.
    store.favourites.add ("U:Ours");
    // The toggle starts from the store's current favourites, not the browser's copy, and adds the
    // key at the end.
    browser.toggleFavourite (sampleItems[2]);
    EXPECT_EQ (store.favourites, juce::StringArray ({ "F:Silk Vox", "U:Ours", "F:Kick Glue" }));
    EXPECT_EQ (browser.getFavourites(), store.favourites);

    // Twice leaves it as before, apart from duplicate copies of that key.
    store.favourites.add ("F:Kick Glue");
    // Un-starring removes every copy of the key.
    browser.toggleFavourite (sampleItems[2]);
    EXPECT_EQ (store.favourites, juce::StringArray ({ "F:Silk Vox", "U:Ours" }));
}

TEST (BrowserModel, ChoosingLoadsAndClosesUnlessKeptOpen)
{
    FakeStore store;
    store.items = sampleItems;
    PresetBrowser browser (store.callbacks());

    // The chosen item is a reference the load may invalidate, yet the key loaded is still the
    // right one.
    browser.chooseItem (browser.getItems()[3]); // a reference into the items the load may replace
    EXPECT_EQ (store.loads, juce::StringArray ({ "F:Wide Keys" }));
    EXPECT_EQ (store.closes, 1);

    store.keepOpen = true;
    // With keepOpen the item is loaded and selected, but close is not called.
    browser.chooseItem (browser.getItems()[5]);
    EXPECT_EQ (browser.getSelectedKey(), "U:Mine");
    EXPECT_EQ (store.loads.size(), 2);
    EXPECT_EQ (store.closes, 1);
}

TEST (BrowserModel, EmptyCallbacksAreTolerated)
{
    // With no callbacks nothing fails: favourites are kept locally, and keys are left unhandled.
    PresetBrowser browser ({});
    browser.setSize (1526, 528);
    browser.refresh();
    EXPECT_TRUE (browser.visibleItems().empty());
    EXPECT_EQ (browser.getLists(), juce::StringArray ({ "All", "Favourites", "Recent", "User" }));
    const auto item = factoryItem ("X", "Y");
    browser.select (item);
    browser.toggleFavourite (item);
    EXPECT_EQ (browser.getFavourites(), juce::StringArray ({ "F:X" }));
    browser.chooseItem (item);
    browser.loadSelected();
    EXPECT_FALSE (browser.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_FALSE (browser.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (browser.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
}
} // namespace
