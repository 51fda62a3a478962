/*
 * Checks the editor's two clipboard actions: copying settings for the sibling, and the main menu's
 * system info row. Copying for the sibling puts the sibling snapshot's JSON on the clipboard and
 * in a shared file, then shows a message saying what it carried and where it got. Each test first
 * puts "before" on the clipboard, so a copy that did nothing still shows it. The fixture closes
 * alerts left open before the editor goes.
 */
#include "editor/EditorFixture.h"

#include "editor/HelpTexts.h"
#include "editor/MenuRows.h"

#include "core/Snapshot.h"

// The tests that put text on the X clipboard, which every test process shares: they run one at
// a time (extra.cmake).
namespace
{
// The destructor body runs before the base fixture's teardown: it ends the modal state of any
// alert a test left open, then pumps messages for 20 ms so what that posted runs first.
struct EditorClipboard : mirra::test::EditorFixture
{
    ~EditorClipboard() override
    {
        for (auto* alert : mirra::test::gui::openAlerts())
            alert->exitModalState (0);
        mirra::test::pumpMessagesFor (20);
    }
};
} // namespace

TEST_F (EditorClipboard, CopyForTheSiblingSaysWhatItCarriedAndWhereItGot)
{
    const auto shared = tavrin::sharedClipboardFile();
    const juce::String first = juce::CharPointer_UTF8 ("Copied for SARVIK-58. In SARVIK: \xe2\x98\xb0 Paste from MIRRA.");
    const juce::String tone = " The tone is carried from SARVIK 1.1 on.";
    const juce::String noFile = " (The shared file could not be written; the clipboard has it.)";

    struct Case
    {
        float low, high;
        bool fileWritable;
        juce::String message;
    };
    // Every message starts the same. The tone note comes when low is 2 or high is -1.5, but not
    // when high is only 0.04. The file note comes only when the file cannot be written.
    const Case cases[] = {
        { 0.0f, 0.0f, true, first },
        { 0.0f, 0.04f, true, first },
        { 2.0f, 0.0f, true, first + tone },
        { 0.0f, -1.5f, true, first + tone },
        { 0.0f, 0.0f, false, first + noFile },
        { 2.0f, -3.0f, false, first + tone + noFile },
    };

    auto& e = open();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.message + " low " + juce::String (c.low) + " high " + juce::String (c.high));
        // Both calls together start each case with neither the folder nor a file in its place.
        shared.getParentDirectory().deleteRecursively();
        shared.getParentDirectory().deleteFile();
        if (! c.fileWritable)
        {
            // A plain file where the folder should be keeps the shared file from being written.
            ASSERT_TRUE (shared.getParentDirectory().replaceWithText ("a file in the folder's way"));
        }
        // With "before" there, a copy that put nothing on the clipboard fails the check below.
        juce::SystemClipboard::copyTextToClipboard ("before");
        setParameter (sarvik::ids::toneLow, c.low);
        setParameter (sarvik::ids::toneHigh, c.high);

        e.copySettingsForSibling();
        expectMessage (c.message);

        // The clipboard must hold exactly this JSON, and the file must hold the same text.
        // Carriage returns are dropped from both before the file check, so line ends don't count.
        const auto json = tavrin::snapshotToJson (processor->siblingSnapshot());
        EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), json);
        EXPECT_TRUE (juce::JSON::parse (json).isObject());
        EXPECT_EQ (shared.existsAsFile(), c.fileWritable);
        if (c.fileWritable)
        {
            EXPECT_EQ (shared.loadFileAsString().removeCharacters ("\r"), json.removeCharacters ("\r"));
        }
        // In an unwritable case, this takes away the file that stood in the folder's way.
        shared.getParentDirectory().deleteFile();
    }
}

TEST_F (EditorClipboard, SystemInfoRowCopiesTheSupportSummaryAndADeadEditorsRowsCopyNothing)
{
    using mirra::test::menu::itemNamed;
    auto& e = open();
    juce::SystemClipboard::copyTextToClipboard ("before");
    itemNamed (e.buildMainMenu(), "Copy system info").action();
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), sarvik::ui::supportInfo (*processor));

    const auto menu = e.buildMainMenu();
    const auto systemInfo = itemNamed (menu, "Copy system info");
    const auto sibling = itemNamed (menu, "Copy settings for SARVIK-58");
    const auto shared = tavrin::sharedClipboardFile();
    shared.deleteFile();
    juce::SystemClipboard::copyTextToClipboard ("before");

    // The menu items were built while the editor lived and are run after it is gone. Neither may
    // touch the clipboard, write the shared file or open an alert.
    editor.reset();
    systemInfo.action();
    sibling.action();
    // Lets anything those actions posted run before the checks.
    mirra::test::pumpMessagesFor (20);
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "before");
    EXPECT_FALSE (shared.exists());
    EXPECT_TRUE (mirra::test::gui::openAlerts().isEmpty());
}
