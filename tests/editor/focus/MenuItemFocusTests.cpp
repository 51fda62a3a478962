// What a menu item opens takes the keys at once, whether the item was clicked or reached with
// Down and Return: a click on a menu gives the menu's own window the X focus for a moment, and
// the editor's window gets it back only after the item has run.
#include "editor/focus/RealWindow.h"

#include "browser/AboutCard.h"
#include "core/ParameterLayout.h"
#include "core/PresetFiles.h"

#include <functional>

using Pointer = mirra::test::RealWindow::Pointer;
using Choice = mirra::test::RealWindow::Choice;
using mirra::test::pumpMessagesUntil;
namespace gui = mirra::test::gui;

namespace
{
// Each case runs once with a click on the item and once with Down and Return.
constexpr Choice bothChoices[] { Choice::mouse, Choice::keys };

struct MenuItemFocus : mirra::test::RealWindow
{
    // The user preset's row menu in the browser's "User" list.
    void openRowMenu (tavrin::PresetBrowser& browser, const juce::String& name)
    {
        // Keys of the User list carry the "U:" prefix. rowOf gives the on-screen row, or -1 when
        // the row is not shown, which fails the assert.
        const auto row = rowOf (browser, "U:" + name);
        ASSERT_GE (row, 0) << name << " is not listed";
        // Button 3 opens the row's menu, and openMenu clicks again if no menu shows.
        openMenu ([&] { click (browser, browser.rowBounds (row).toFloat().getCentre(), Pointer::steady, 3); });
    }

    // Once what opened over the browser has closed: the browser, still open, has the keys again.
    void expectKeysBackTo (tavrin::PresetBrowser* browser)
    {
        // If the editor's browser is no longer this same one, a key meant for the dialog got to
        // the browser behind it.
        ASSERT_EQ (editor->getBrowser(), browser) << "a key meant for what was open reached the browser";
        EXPECT_TRUE (pumpMessagesUntil ([browser] { return owns (*browser); }, 2000)) << "the keys did not go back to the browser";
    }

    // The editor's window with the browser open on the "User" list, which holds "Mine".
    tavrin::PresetBrowser* openBrowserOnMine()
    {
        // Saves "Mine" before the window opens, so the User list shows it when the browser opens.
        processor->platform.saveUserPreset ("Mine", {}, false);
        openWindow();
        auto* browser = openBrowser (Pointer::steady);
        // Null when the browser did not open; the caller asserts on it.
        if (browser != nullptr)
            browser->selectList ("User");
        return browser;
    }
};
} // namespace

TEST_F (MenuItemFocus, TheValueBoxTakesTheDigitsHoweverItOpened)
{
    auto& e = openWindow();
    auto& knob = *e.getPanel().controlFor (sarvik::ids::amount);
    // The item's title ends in a single ellipsis character, not three dots, so it is built from
    // UTF-8.
    const juce::String typeAValue = juce::CharPointer_UTF8 ("Type a value\xe2\x80\xa6");

    struct Way
    {
        const char* what;
        std::function<void()> open;
        const char* digits;
    };
    // Three ways open the same box. Each types other digits, so the value shows that this way's
    // typing took.
    const Way ways[] {
        { "the menu item clicked", [&] { openMenu ([&] { clickCentre (knob, Pointer::steady, 3); }); choose (typeAValue, Choice::mouse); }, "20" },
        { "the menu item reached with the keys", [&] { openMenu ([&] { clickCentre (knob, Pointer::steady, 3); }); choose (typeAValue, Choice::keys); }, "30" },
        { "Ctrl+click on the knob",
          [&] { const auto at = onScreen (knob, knob.getLocalBounds().toFloat().getCentre()); user.click (at.x, at.y, 1, { "Control_L" }); settle(); },
          "40" },
    };
    // Only the first way writes the picture: std::exchange returns false once and leaves true
    // behind.
    bool shot = false;
    for (const auto& way : ways)
    {
        SCOPED_TRACE (way.what);
        way.open();
        // waitFor polls for up to three seconds until the panel shows a value box.
        auto* box = waitFor ([&e] { return e.getPanel().getValueEditor(); });
        ASSERT_NE (box, nullptr);
        expectKeysIn (*box, "the value box", std::exchange (shot, true) ? nullptr : "focus-type-value.png");
        // The whole old text must be selected, so the typed digits replace it rather than add to
        // it.
        EXPECT_EQ (box->getHighlightedRegion().getLength(), box->getText().length()) << "the value is all selected";
        type (way.digits);
        press ("Return");
        EXPECT_TRUE (pumpMessagesUntil ([&] { return e.getPanel().getValueEditor() == nullptr; }, 2000)) << "Return did not reach the box";
        // Amount reads back as a percent; for example, typing 30 gives "30 %".
        EXPECT_EQ (parameter (sarvik::ids::amount).getCurrentValueAsText(), juce::String (way.digits) + " %");
    }
}

TEST_F (MenuItemFocus, WhatTheRowMenuOpensTakesTheKeys)
{
    auto* browser = openBrowserOnMine();
    ASSERT_NE (browser, nullptr);
    juce::String name = "Mine";

    struct Entry
    {
        const char* item;
        std::function<void (Choice)> use;
    };
    const Entry entries[] {
        { "Edit category / tags...",
          [&] (Choice how)
          {
              // The mouse pass writes "Warm" and the key pass "Dark", so each pass's description
              // is checked on its own.
              auto* plate = waitForPlate();
              ASSERT_NE (plate, nullptr);
              expectKeysIn (plate->descriptionBox, "the description", how == Choice::mouse ? "focus-edit-plate.png" : nullptr);
              const std::string description = how == Choice::mouse ? "Warm" : "Dark";
              // Ctrl+A selects the old description, so typing replaces it.
              press ("a", { "Control_L" });
              type (description);
              press ("Return");
              EXPECT_TRUE (pumpMessagesUntil ([this] { return openPlate() == nullptr; }, 2000)) << "Return did not reach the plate";
              // Read back from the preset file on disk, not from the plate.
              const auto record = sarvik::readPresetFile (sarvik::userPresetFile (name));
              ASSERT_TRUE (record.has_value());
              EXPECT_EQ (record->meta.description, juce::String (description));
          } },
        { "Delete...",
          [&] (Choice how)
          {
              // Escape cancels; Return must not delete (Delete has no key), it reaches Cancel.
              juce::Component::SafePointer<juce::AlertWindow> question (waitForAlert());
              ASSERT_NE (question, nullptr);
              EXPECT_EQ (question->getName(), "Delete preset");
              press (how == Choice::mouse ? "Escape" : "Return");
              EXPECT_TRUE (pumpMessagesUntil ([&] { return question == nullptr; }, 2000)) << "the key did not reach the question";
              // Either key leaves the preset on disk, so later entries still find it under the
              // same name.
              EXPECT_TRUE (sarvik::userPresetFile (name).existsAsFile());
          } },
        { "Rename...",
          [&] (Choice how)
          {
              auto* dialog = waitForAlert();
              ASSERT_NE (dialog, nullptr);
              auto* field = dialog->getTextEditor ("name");
              ASSERT_NE (field, nullptr);
              expectKeysIn (*field, "the name field", how == Choice::mouse ? "focus-rename.png" : nullptr);
              // The whole name must be selected, so typing replaces it.
              EXPECT_EQ (field->getHighlightedRegion(), juce::Range<int> (0, field->getText().length())) << "the name is all selected";
              const std::string newName = how == Choice::mouse ? "Yours" : "Theirs";
              type (newName);
              press ("Return");
              EXPECT_TRUE (pumpMessagesUntil ([] { return gui::openAlerts().isEmpty(); }, 2000));
              EXPECT_TRUE (sarvik::userPresetFile (newName).existsAsFile());
              EXPECT_FALSE (sarvik::userPresetFile (name).existsAsFile());
              // Rename runs twice: "Mine" becomes "Yours", then "Theirs". Later row menus are
              // opened on the current name.
              name = newName;
          } },
    };
    for (const auto& entry : entries)
        for (const auto how : bothChoices)
        {
            SCOPED_TRACE (juce::String (entry.item) + ", " + nameOf (how));
            // A failed ASSERT inside a helper returns only from that helper, so each call is
            // wrapped to stop the test there.
            ASSERT_NO_FATAL_FAILURE (openRowMenu (*browser, name));
            ASSERT_NO_FATAL_FAILURE (choose (entry.item, how));
            ASSERT_NO_FATAL_FAILURE (entry.use (how));
            ASSERT_NO_FATAL_FAILURE (expectKeysBackTo (browser));
        }
}

TEST_F (MenuItemFocus, TheAboutCardClosesOnEscapeAndKeepsTheEditorsKeys)
{
    // Loading a factory preset leaves a step to undo, so a Ctrl+Z that reached the editor would
    // show up as a redo.
    processor->platform.loadFactoryPresetByName ("Vocal - Close");
    auto& e = openWindow();
    ASSERT_TRUE (processor->undoManager.canUndo());

    struct Way
    {
        const char* what;
        Choice how;
        bool clickOnCard;
    };
    // The third way clicks inside the card first, so the card must keep the keys after a click on
    // it too.
    for (const auto& way : { Way { "chosen with the mouse", Choice::mouse, false }, Way { "chosen with the keys", Choice::keys, false },
                             Way { "after a click on the card", Choice::mouse, true } })
    {
        SCOPED_TRACE (way.what);
        openMenu ([&] { clickCentre (e.getTopBar().getMenuKey(), Pointer::steady); });
        choose ("About MIRRA-46", way.how);
        auto* card = waitFor ([&e] { return e.getAboutCard(); });
        ASSERT_NE (card, nullptr);
        if (way.clickOnCard)
            click (*card, { 200.0f, 200.0f }, Pointer::steady);
        // Ctrl+Z goes in while the card is open; the card must take it, so nothing is undone.
        press ("z", { "Control_L" });
        press ("Escape");
        EXPECT_TRUE (pumpMessagesUntil ([&e] { return e.getAboutCard() == nullptr; }, 2000)) << "Escape did not close the card";
        // Read once the later key has done its work.
        EXPECT_FALSE (processor->undoManager.canRedo()) << "Ctrl+Z reached the editor behind the card";
        EXPECT_TRUE (pumpMessagesUntil ([this] { return keysWithEditor(); }, 2000)) << "the keys did not go back to the editor";
    }
    // With the card closed, the same key must now reach the editor and undo the preset load.
    press ("z", { "Control_L" });
    EXPECT_TRUE (pumpMessagesUntil ([this] { return processor->undoManager.canRedo(); }, 2000))
        << "Ctrl+Z did not reach the editor once the card was closed";
}
