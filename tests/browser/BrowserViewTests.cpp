// The browser's layout, mouse and keys, its menu and dialogs, and what it looks like.
#include "BrowserTestSupport.h"

#include "editor/Fonts.h"

#include <gtest/gtest.h>

namespace
{
using tavrin::PresetBrowser;
using namespace mirra::test;

// Every test opens the browser at this width, and the geometry checks below depend on it.
constexpr int designWidth = 1526;
constexpr int designHeight = 528;

// Every fourth item (i % 4 == 3) is a user row named "User i" in category "User", and the rest are
// "Preset i" in "Drums". Each item gets a description for tooltips, so 20 items give user rows 3,
// 7, 11, 15 and 19.
std::vector<Item> manyItems (int count)
{
    std::vector<Item> items;
    for (int i = 0; i < count; ++i)
    {
        auto item = i % 4 == 3 ? userItem ("User " + juce::String (i)) : factoryItem ("Preset " + juce::String (i), "Drums");
        item.description = "Description " + juce::String (i);
        items.push_back (item);
    }
    return items;
}

// Row 0 starts at y 140, rows repeat every 40 pixels, and 19 is about half a row's 38-pixel
// height, so k = 1 gives y 199. The default x of 700 lies inside the row span of 262..1487.
juce::Point<float> rowPoint (int k, float x = 700.0f) { return { x, 140.0f + 40.0f * (float) k + 19.0f }; }

const juce::ModifierKeys leftButton (juce::ModifierKeys::leftButtonModifier);
const juce::ModifierKeys rightButton (juce::ModifierKeys::rightButtonModifier);

// Runs the action of the menu entry with that text, as choosing it would.
bool chooseMenuEntry (const juce::PopupMenu& menu, const juce::String& text)
{
    // Only the first matching entry that has an action runs. A false result lets a test assert
    // that the entry exists.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == text && it.getItem().action)
        {
            it.getItem().action();
            return true;
        }
    return false;
}

// Separators become "-", so an expected list shows where the menu splits.
juce::StringArray menuTexts (const juce::PopupMenu& menu)
{
    juce::StringArray texts;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        texts.add (it.getItem().isSeparator ? juce::String ("-") : it.getItem().text);
    return texts;
}

// Walks the modal stack in order and returns the first AlertWindow, or nullptr when none is open.
juce::AlertWindow* topAlert()
{
    auto* manager = juce::ModalComponentManager::getInstance();
    for (int i = 0; i < manager->getNumModalComponents(); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (manager->getModalComponent (i)))
            return alert;
    return nullptr;
}

// Ends the dialog with that result and lets its callback run.
void answer (juce::AlertWindow* alert, int result)
{
    // ASSERT_NE in a void helper returns from the helper on failure.
    ASSERT_NE (alert, nullptr);
    // The SafePointer becomes null when the window deletes itself, which ends the wait below
    // within 2000 ms. Without the wait, checks after answer() would run before the dialog's
    // callback.
    juce::Component::SafePointer<juce::AlertWindow> window (alert);
    alert->exitModalState (result);
    // The callback runs from the queue, just before the window deletes itself.
    pumpMessagesUntil ([&window] { return window == nullptr; }, 2000);
}

class BrowserView : public ::testing::Test
{
protected:
    // Each test starts with 20 rows, five of them user rows.
    void SetUp() override { store.items = manyItems (20); }
    void TearDown() override
    {
        // The browser is deleted first so the pump below lets its queued messages run out before
        // the next test.
        browser.reset();
        pumpMessagesFor (20);
    }

    PresetBrowser& open (int height = designHeight)
    {
        // Replaces any earlier browser and takes fresh callbacks, so the store's fields at call
        // time apply.
        browser = std::make_unique<PresetBrowser> (store.callbacks());
        browser->setSize (designWidth, height);
        return *browser;
    }

    FakeStore store;
    std::unique_ptr<PresetBrowser> browser;
};

TEST_F (BrowserView, Geometry)
{
    struct Case
    {
        int height, rows;
    };
    // Rows grow one per 40 pixels of height. 292 and 291 mark the step between 2 and 1 row, and
    // even 100 pixels keeps one row.
    for (const auto& c : { Case { 528, 7 }, Case { 292, 2 }, Case { 291, 1 }, Case { 100, 1 }, Case { 1000, 19 } })
        EXPECT_EQ (PresetBrowser::visibleRowsFor (c.height), c.rows) << c.height;

    auto& b = open();
    EXPECT_EQ (b.rowBounds (0), juce::Rectangle<int> (262, 140, 1226, 38));
    EXPECT_EQ (b.listBounds (2), juce::Rectangle<int> (28, 170, 210, 29));
    EXPECT_EQ (b.getUserKey().getBounds(), juce::Rectangle<int> (1406, 58, 92, 34));
    EXPECT_EQ (b.getFactoryKey().getBounds(), juce::Rectangle<int> (1306, 58, 92, 34));
    EXPECT_EQ (b.getSearchBox().getBounds(), juce::Rectangle<int> (28, 58, 1262, 34));
    EXPECT_EQ (b.getLoadKey().getBounds(), juce::Rectangle<int> (1388, 478, 110, 36));
    // Written as offsets back from LOAD's x of 1388: two gaps of 134 and one width of 110.
    EXPECT_EQ (b.getKeepOpenKey().getBounds().getX(), 1388 - 134 - 110 - 134);

    struct Hit
    {
        juce::Point<int> point;
        int index;
    };
    // Row 0 covers x 262..1487 and y 140..177 inclusive, because the right and bottom edges are
    // exclusive. y 178..179 is the gap between rows, y 417 is the last line of row 6 (380..417),
    // and y 420 is past the seven visible rows.
    const Hit hits[] = {
        { { 262, 140 }, 0 },  { { 1487, 177 }, 0 }, { { 1488, 150 }, -1 }, { { 261, 150 }, -1 },
        { { 700, 178 }, -1 }, { { 700, 180 }, 1 },  { { 700, 417 }, 6 },   { { 700, 420 }, -1 },
    };
    for (const auto& h : hits)
        EXPECT_EQ (b.rowAt (h.point), h.index) << h.point.toString();
    // A wheel delta of -1 in y scrolls down one row, and rowAt counts the scroll, so the top row
    // now reports index 1.
    b.mouseWheelMove (gui::mouseEvent (b, {}, {}), { 0.0f, -1.0f, false, false, false });
    EXPECT_EQ (b.rowAt ({ 700, 150 }), 1);
    // With only x movement, the browser scrolls up one row, from 1 back to 0.
    b.mouseWheelMove (gui::mouseEvent (b, {}, {}), { 1.0f, 0.0f, false, false, false }); // horizontal only: up
    EXPECT_EQ (b.getScroll(), 0);
}

TEST_F (BrowserView, TheCurrentPresetOpensAsTheThirdRow)
{
    // The scroll puts the current row third when it can. Preset 10 gives 10 - 2 = 8. Preset 1
    // would give -1, clamped to 0. Preset 18 would give 16, clamped to the maximum of 13 (20 rows
    // minus 7 shown). An unknown key leaves 0.
    for (const auto& [current, scroll] : { std::pair { "F:Preset 10", 8 }, { "F:Preset 1", 0 }, { "F:Preset 18", 13 }, { "F:Gone", 0 } })
    {
        store.current = current;
        auto& b = open();
        EXPECT_EQ (b.getScroll(), scroll) << current;
    }
}

TEST_F (BrowserView, MouseWithKeepOpenOffAndOn)
{
    for (const bool keepOpen : { false, true })
    {
        // The fixture is reused across the loop, so the store is cleared and refilled before each
        // browser opens.
        store = {};
        store.items = manyItems (20);
        store.keepOpen = keepOpen;
        auto& b = open();
        SCOPED_TRACE (keepOpen ? "KEEP OPEN on" : "KEEP OPEN off");

        // The click loads once in both modes and closes only with KEEP OPEN off. The double click
        // then closes only if nothing closed yet and never loads again, leaving one close and one
        // load in both modes.
        b.mouseDown (gui::mouseEvent (b, rowPoint (1), leftButton)); // a click loads
        EXPECT_EQ (store.loads, juce::StringArray ({ "F:Preset 1" }));
        EXPECT_EQ (store.closes, keepOpen ? 0 : 1);
        b.mouseDoubleClick (gui::mouseEvent (b, rowPoint (1), leftButton)); // the second click of a double
        EXPECT_EQ (store.closes, 1);
        EXPECT_EQ (store.loads.size(), 1);

        // x 270 falls in the star zone just past the row's left edge at 262, so it toggles the
        // favourite instead of loading. The double click there neither loads nor moves the
        // selection off row 1.
        b.mouseDown (gui::mouseEvent (b, rowPoint (2, 270.0f), leftButton)); // the star zone
        EXPECT_EQ (store.favourites, juce::StringArray ({ "F:Preset 2" }));
        b.mouseDoubleClick (gui::mouseEvent (b, rowPoint (2, 270.0f), leftButton));
        EXPECT_EQ (store.loads.size(), 1);
        EXPECT_EQ (b.getSelectedKey(), "F:Preset 1");

        // Lists start at y 108 with a 31-pixel pitch (listBounds(2) sits at 170 = 108 + 62), so +5
        // lands inside the fifth list. y 108 hits the first one, "All".
        b.mouseDown (gui::mouseEvent (b, { 100.0f, 108.0f + 31.0f * 4 + 5 }, leftButton)); // the fifth list
        EXPECT_EQ (b.getSelectedList(), b.getLists()[4]);
        b.mouseDown (gui::mouseEvent (b, { 100.0f, 108.0f }, leftButton));
        EXPECT_EQ (b.getSelectedList(), "All");

        // The tooltip is the hovered row's description, and leaving the component clears it.
        b.mouseMove (gui::mouseEvent (b, rowPoint (3), {}));
        EXPECT_EQ (b.getTooltip(), "Description 3");
        b.mouseExit (gui::mouseEvent (b, {}, {}));
        EXPECT_EQ (b.getTooltip(), "");
    }
}

TEST_F (BrowserView, KeysWithKeepOpenOffAndOn)
{
    using K = juce::KeyPress;
    for (const bool keepOpen : { false, true })
    {
        store = {};
        store.items = manyItems (20);
        store.keepOpen = keepOpen;
        auto& b = open();
        SCOPED_TRACE (keepOpen ? "KEEP OPEN on" : "KEEP OPEN off");

        // With nothing selected, Up selects row 0 instead of moving.
        EXPECT_TRUE (b.keyPressed (K (K::upKey))); // no selection: the first row
        EXPECT_EQ (b.getSelectedKey(), "F:Preset 0");
        // Nine Downs reach row 9, and scroll 3 shows rows 3..9 with the selection last. Each arrow
        // move loads only with KEEP OPEN on, 1 + 9 = 10 loads, and none with it off.
        for (int i = 0; i < 9; ++i)
            EXPECT_TRUE (b.keyPressed (K (K::downKey)));
        EXPECT_EQ (b.getSelectedKey(), "F:Preset 9");
        EXPECT_EQ (b.getScroll(), 3); // the selection scrolled into view
        EXPECT_EQ (store.loads.size(), keepOpen ? 10 : 0);
        // Shift+Down and a plain letter return false, so the browser leaves them unhandled.
        EXPECT_FALSE (b.keyPressed (K (K::downKey, juce::ModifierKeys::shiftModifier, 0)));
        EXPECT_FALSE (b.keyPressed (K ('a')));

        // Further Downs stop at the last row, 19, with the scroll at its maximum of 13.
        for (int i = 0; i < 30; ++i)
            b.keyPressed (K (K::downKey));
        EXPECT_EQ (b.getSelectedKey(), "U:User 19"); // the last row stays
        EXPECT_EQ (b.getScroll(), 13);

        // A search that hides the selection: Return still loads it while any row shows.
        b.getSearchBox().setText ("Preset 4", true);
        // The search text is applied through the message queue, so the scroll only resets to 0
        // after pumping.
        pumpMessagesFor (10);
        EXPECT_EQ (b.getScroll(), 0);
        const auto loadsBefore = store.loads.size();
        // Return loads the selection that the search hid and closes the browser in both modes, so
        // the close count reaches 1 even with KEEP OPEN on.
        EXPECT_TRUE (b.keyPressed (K (K::returnKey)));
        EXPECT_EQ (store.loads.size(), loadsBefore + 1);
        EXPECT_EQ (store.loads[store.loads.size() - 1], "U:User 19");
        EXPECT_EQ (store.closes, 1);
        b.getSearchBox().setText ("nothing at all", true);
        pumpMessagesFor (10);
        // With no rows showing, Return is not handled. Ctrl+Escape is not handled either, while
        // plain Escape closes.
        EXPECT_FALSE (b.keyPressed (K (K::returnKey)));
        EXPECT_FALSE (b.keyPressed (K (K::escapeKey, juce::ModifierKeys::ctrlModifier, 0)));
        EXPECT_TRUE (b.keyPressed (K (K::escapeKey)));
        EXPECT_EQ (store.closes, 2);
    }
}

TEST_F (BrowserView, Keys)
{
    store.keepOpen = false;
    auto& b = open();
    // Both filter keys start lit, and LOAD is styled as the accent key but stays disabled until a
    // row is selected.
    EXPECT_TRUE (b.getFactoryKey().lit);
    EXPECT_TRUE (b.getUserKey().lit);
    EXPECT_FALSE (b.getLoadKey().isEnabled()); // nothing selected
    EXPECT_TRUE (b.getLoadKey().accent);

    // items[3] is a user row (3 % 4 == 3), so Delete is enabled. A factory row disables it again.
    b.select (store.items[3]); // a user preset
    EXPECT_TRUE (b.getDeleteKey().isEnabled());
    b.select (store.items[0]);
    EXPECT_FALSE (b.getDeleteKey().isEnabled());
    EXPECT_TRUE (b.getLoadKey().isEnabled());

    // triggerClick delivers through the message queue, hence the pump before each check.
    b.getUserKey().triggerClick();
    pumpMessagesFor (10);
    EXPECT_FALSE (b.getUserKey().lit);
    b.getKeepOpenKey().triggerClick();
    pumpMessagesFor (10);
    EXPECT_TRUE (store.keepOpen);
    EXPECT_TRUE (b.getKeepOpenKey().lit);
    b.getLoadKey().triggerClick(); // LOAD closes whatever KEEP OPEN says
    pumpMessagesFor (10);
    EXPECT_EQ (store.loads, juce::StringArray ({ "F:Preset 0" }));
    EXPECT_EQ (store.closes, 1);

    // Without setKeepOpen there is no KEEP OPEN key.
    auto callbacks = store.callbacks();
    // With setKeepOpen null, the key is hidden. This browser lives on the stack and goes at the
    // end of the test.
    callbacks.setKeepOpen = nullptr;
    PresetBrowser plain (std::move (callbacks));
    EXPECT_FALSE (plain.getKeepOpenKey().isVisible());
}

TEST_F (BrowserView, RowMenus)
{
    auto& b = open();
    // The fixture's callbacks have no setHidden, showInFolder or editMeta, so a row menu holds
    // only its name as a title, Load and the favourite toggle.
    EXPECT_EQ (menuTexts (b.rowMenu (store.items[1])),
               juce::StringArray ({ "Preset 1", "Load", "Add to favourites" }));
    auto callbacks = store.callbacks();
    callbacks.setHidden = [] (const Item&, bool) {};
    callbacks.showInFolder = [] (const Item&) {};
    callbacks.editMeta = [] (const Item&) {};
    // Set before the menu is built, so the user row's toggle reads "Remove from favourites".
    store.favourites = { "U:User 3" };
    PresetBrowser full (std::move (callbacks));
    EXPECT_EQ (menuTexts (full.rowMenu (store.items[3])),
               juce::StringArray ({ "User 3", "Load", "Remove from favourites", "-", "Edit category / tags...", "Rename...",
                                    "Delete...", "Show in folder" }));
    // A hidden factory row adds only Unhide after the separator, because rename, delete and folder
    // entries appear only for user rows.
    auto hidden = store.items[1];
    hidden.hidden = true;
    EXPECT_EQ (menuTexts (full.rowMenu (hidden)), juce::StringArray ({ "Preset 1", "Load", "Add to favourites", "-", "Unhide" }));
    // This Init row gets the plain menu even though the full callbacks are present.
    EXPECT_EQ (menuTexts (full.rowMenu (factoryItem ("Default", "Init"))),
               juce::StringArray ({ "Default", "Load", "Add to favourites" }));

    // Load keeps the browser open.
    ASSERT_TRUE (chooseMenuEntry (b.rowMenu (store.items[5]), "Load"));
    EXPECT_EQ (store.loads, juce::StringArray ({ "F:Preset 5" }));
    EXPECT_EQ (store.closes, 0);

    // A right click selects the row before the menu opens.
    b.mouseDown (gui::mouseEvent (b, rowPoint (4), rightButton));
    EXPECT_EQ (b.getSelectedKey(), "F:Preset 4");
    EXPECT_TRUE (store.loads.size() == 1);
    // Closes the menu the right click opened, so it does not outlive the test.
    juce::PopupMenu::dismissAllActiveMenus();
}

TEST_F (BrowserView, MenuAndDialogsOutlivedByNothing)
{
    // A menu left open while the browser goes: choosing any entry afterwards does nothing.
    for (const auto* entry : { "Load", "Add to favourites", "Rename...", "Delete..." })
    {
        auto& b = open();
        // The menu is held by value and keeps its actions after the browser is deleted.
        // chooseMenuEntry returning true shows that each action still runs, yet the store stays
        // untouched and no dialog opens.
        const auto menu = b.rowMenu (store.items[3]);
        browser.reset();
        EXPECT_TRUE (chooseMenuEntry (menu, entry)) << entry;
        EXPECT_TRUE (store.loads.isEmpty());
        EXPECT_TRUE (store.favourites.isEmpty());
        EXPECT_EQ (topAlert(), nullptr);
    }

    // An open dialog goes with the browser; a late answer reaches nobody.
    for (const auto* entry : { "Rename...", "Delete..." })
    {
        auto& b = open();
        // Deleting the browser takes the dialog with it at once, so the SafePointer is null before
        // any pumping. The pump then shows that no late answer reaches the store.
        ASSERT_TRUE (chooseMenuEntry (b.rowMenu (store.items[3]), entry));
        juce::Component::SafePointer<juce::AlertWindow> dialog (topAlert());
        ASSERT_NE (dialog, nullptr) << entry;
        EXPECT_EQ (b.numOpenDialogs(), 1);
        browser.reset();
        EXPECT_EQ (dialog, nullptr) << entry;
        pumpMessagesFor (20);
        EXPECT_TRUE (store.renames.isEmpty());
        EXPECT_TRUE (store.removes.isEmpty());
    }
}

TEST_F (BrowserView, RenameOutcomes)
{
    struct Case
    {
        const char* typed;
        const char* stored;   // what the store answers
        bool called;
        const char* selected; // afterwards
        bool message;
    };
    // Unchanged or blank names never reach the store, and other text is trimmed before it is
    // passed. The selection follows the name the store returns, so "a:b" becomes "U:ab". An empty
    // return means refused: the selection stays and a message dialog opens.
    const Case cases[] = {
        { "User 3", "x", false, "U:User 3", false },   // the same name
        { "   ", "x", false, "U:User 3", false },      // blanks
        { " New ", "New", true, "U:New", false },      // trimmed; the stored name is selected
        { "a:b", "ab", true, "U:ab", false },
        { "Taken", "", true, "U:User 3", true },       // refused: a message, the selection kept
    };
    for (const auto& c : cases)
    {
        store = {};
        store.items = manyItems (8);
        store.renameResult = c.stored;
        // Opens with User 3 as the current row, which the cases that change nothing expect to stay
        // selected.
        store.current = "U:User 3";
        auto& b = open();
        // A successful rename must make the browser list again, shown by listings rising past this
        // count.
        const int listingsBefore = store.listings;
        ASSERT_TRUE (chooseMenuEntry (b.rowMenu (store.items[3]), "Rename..."));
        auto* dialog = topAlert();
        ASSERT_NE (dialog, nullptr);
        // The dialog's text editor is named "name" and starts with the row's current name.
        EXPECT_EQ (dialog->getTextEditorContents ("name"), "User 3");
        dialog->getTextEditor ("name")->setText (c.typed, false);
        // Result 1 confirms, while 0 is used below as Cancel.
        answer (dialog, 1);

        EXPECT_EQ (store.renames.size(), c.called ? 1 : 0) << c.typed;
        EXPECT_EQ (b.getSelectedKey(), c.selected) << c.typed;
        EXPECT_EQ (b.numOpenDialogs(), c.message ? 1 : 0) << c.typed;
        if (c.called)
        {
            EXPECT_GT (store.listings, listingsBefore) << c.typed;
        }
        if (c.message)
            answer (topAlert(), 0);
    }

    // Cancel does nothing.
    store.renames.clear();
    auto& b = open();
    ASSERT_TRUE (chooseMenuEntry (b.rowMenu (store.items[3]), "Rename..."));
    topAlert()->getTextEditor ("name")->setText ("Other", false);
    answer (topAlert(), 0);
    EXPECT_TRUE (store.renames.isEmpty());
}

TEST_F (BrowserView, DeleteOutcomes)
{
    for (const bool works : { true, false })
    {
        store = {};
        store.items = manyItems (8);
        store.removeResult = works;
        auto& b = open();
        b.select (store.items[3]);
        // The key's click reaches the browser through the queue, so the test waits up to 2000 ms
        // for the confirm dialog.
        b.getDeleteKey().triggerClick();
        ASSERT_TRUE (pumpMessagesUntil ([] { return topAlert() != nullptr; }, 2000));
        EXPECT_EQ (topAlert()->getName(), "Delete preset");
        // A confirm with two buttons, where answering 1 goes ahead with the removal.
        EXPECT_EQ (topAlert()->getNumButtons(), 2);
        answer (topAlert(), 1);
        EXPECT_EQ (store.removes, juce::StringArray ({ "U:User 3" }));
        // A failure is said, never passed over.
        EXPECT_EQ (b.numOpenDialogs(), works ? 0 : 1);
        if (! works)
        {
            EXPECT_EQ (topAlert()->getNumButtons(), 1); // a message with its OK
            answer (topAlert(), 0);
        }
    }
}

TEST_F (BrowserView, FooterTagsAndStars)
{
    auto item = factoryItem ("Warm", "Vocals");
    item.tags = { " Warm", "vocal ", "  ", "" };
    // Tags are trimmed and lowercased, blanks are dropped, each gets a '#', and they are joined by
    // two spaces: " Warm" and "vocal " give "#warm  #vocal".
    EXPECT_EQ (PresetBrowser::tagLine (item), "#warm  #vocal");
    EXPECT_EQ (PresetBrowser::tagLine (factoryItem ("None", "")), "");

    // The stars come from a face that has them, never a missing-glyph box.
    const auto rowFont = tavrin::fonts::font (tavrin::fonts::condensedBold, 19.0f, 0.0f);
    // U+2605 and U+2606 are the filled and hollow stars. fontFor picks the face used for that
    // character starting from the row font.
    for (const juce::juce_wchar star : { (juce::juce_wchar) 0x2605, (juce::juce_wchar) 0x2606 })
        EXPECT_TRUE (tavrin::fonts::hasGlyph (tavrin::fonts::fontFor (rowFont, star), star));
}
} // namespace
