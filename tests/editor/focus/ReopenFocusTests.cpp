// Open, close, cancel and open again, with a pointer that rests before it clicks and with one
// that moves and clicks at once: what is open has the keys each time, and none of them reaches
// the editor behind it.
#include "editor/focus/RealWindow.h"

#include "core/PresetFiles.h"
#include "editor/TopBar.h"

using Pointer = mirra::test::RealWindow::Pointer;
using mirra::test::pumpMessagesUntil;
namespace gui = mirra::test::gui;

namespace
{
// Each test runs once with a pointer that rests before it clicks and once with one that moves and
// clicks at once.
constexpr Pointer bothPointers[] { Pointer::steady, Pointer::quick };
using ReopenFocus = mirra::test::RealWindow;
} // namespace

TEST_F (ReopenFocus, TheBrowserReopenedAfterARowLoadedTakesItsKeys)
{
    auto& e = openWindow();
    auto& undo = processor->undoManager;

    for (const auto pointer : bothPointers)
    {
        SCOPED_TRACE (nameOf (pointer));
        auto* browser = openBrowser (pointer);
        ASSERT_NE (browser, nullptr);
        // The name in the fifth row shown, counted from the scroll position, is what the click on
        // screen row 4 should load.
        const auto loaded = browser->visibleItems()[(size_t) browser->getScroll() + 4].name;
        click (*browser, browser->rowBounds (4).toFloat().getCentre(), pointer);
        // A click on a row loads its preset and closes the browser.
        EXPECT_TRUE (pumpMessagesUntil ([&e] { return e.getBrowser() == nullptr; }, 2000)) << "the click did not close the browser";
        EXPECT_EQ (processor->platform.currentPresetName(), loaded);
        EXPECT_TRUE (pumpMessagesUntil ([this] { return keysWithEditor(); }, 2000)) << "the keys did not go back to the editor";

        browser = openBrowser (pointer);
        ASSERT_NE (browser, nullptr);
        const auto selected = browser->getSelectedKey();
        // Down must move the selection, and Up then brings it back, so the browser ends on the row
        // it opened on.
        press ("Down");
        EXPECT_TRUE (pumpMessagesUntil ([&] { return browser->getSelectedKey() != selected; }, 2000)) << "Down did not reach the browser";
        if (pointer == Pointer::quick)
        {
            // Only the quick-pointer pass writes a picture.
            EXPECT_TRUE (shoot ("focus-browser-reopen.png"));
        }
        press ("Up");
        EXPECT_TRUE (pumpMessagesUntil ([&] { return browser->getSelectedKey() == selected; }, 2000)) << "Up did not reach the browser";
        // Ctrl+Z is sent with the browser open; had the editor got it, an undo would have run and
        // left a redo.
        press ("z", { "Control_L" });
        press ("Escape");
        EXPECT_TRUE (pumpMessagesUntil ([&e] { return e.getBrowser() == nullptr; }, 2000)) << "Escape did not reach the browser";
        // Read once the later key has done its work.
        EXPECT_FALSE (undo.canRedo()) << "Ctrl+Z reached the editor behind the browser";
        // Escape closes the browser without loading another preset.
        EXPECT_EQ (processor->platform.currentPresetName(), loaded);
        EXPECT_TRUE (pumpMessagesUntil ([this] { return keysWithEditor(); }, 2000)) << "the keys did not go back to the editor";

        // Once it is closed, the editor's own keys work again.
        press ("z", { "Control_L" });
        EXPECT_TRUE (pumpMessagesUntil ([&undo] { return undo.canRedo(); }, 2000)) << "Ctrl+Z did not reach the editor";
        // Clears the history so the next pass starts with no redo left over.
        undo.clearUndoHistory();
    }
}

TEST_F (ReopenFocus, TheSavePlateAfterACancelledReplaceTakesTheName)
{
    // "Mine" exists with its own metadata, so saving under that name asks whether to replace it.
    processor->platform.saveUserPreset ("Mine", { "User", {}, "the first one" }, false);
    const auto existing = sarvik::userPresetFile ("Mine");
    const auto before = existing.loadFileAsString();
    auto& e = openWindow();
    auto* saveAs = gui::findChild<juce::Component> (e.getTopBar(), "SAVE AS");
    ASSERT_NE (saveAs, nullptr);

    for (const auto pointer : bothPointers)
    {
        SCOPED_TRACE (nameOf (pointer));
        clickCentre (*saveAs, pointer);
        auto* plate = waitForPlate();
        ASSERT_NE (plate, nullptr);
        expectKeysIn (plate->nameBox, "the name");
        type ("Mine");
        press ("Return");
        juce::Component::SafePointer<juce::AlertWindow> question (waitForAlert());
        ASSERT_NE (question, nullptr) << "no question about replacing Mine";
        press ("Escape");
        EXPECT_TRUE (pumpMessagesUntil ([&question] { return question == nullptr; }, 2000)) << "Escape did not reach the question";
        // Escape cancels the replace, so the file's text stays as it was.
        EXPECT_EQ (existing.loadFileAsString(), before);

        // The plate opened again must take the typed name, though the last one ended in a
        // cancelled question.
        clickCentre (*saveAs, pointer);
        plate = waitForPlate();
        ASSERT_NE (plate, nullptr);
        expectKeysIn (plate->nameBox, "the name", pointer == Pointer::quick ? "focus-save-after-replace.png" : nullptr);
        // Each pass saves under a new name, so no replace question comes.
        const std::string name = pointer == Pointer::steady ? "Second" : "Third";
        type (name);
        press ("Return");
        EXPECT_TRUE (pumpMessagesUntil ([this] { return openPlate() == nullptr; }, 2000)) << "Return did not reach the plate";
        EXPECT_TRUE (sarvik::userPresetFile (name).existsAsFile());
        EXPECT_TRUE (pumpMessagesUntil ([this] { return keysWithEditor(); }, 2000)) << "the keys did not go back to the editor";
    }
}
