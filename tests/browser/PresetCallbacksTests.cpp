// The browser's callbacks against a real processor, its platform and the user's folders.
#include "browser/PresetCallbacks.h"

#include "core/MirraProcessor.h"
#include "core/SystemOpener.h"
#include "core/UserFilesFixture.h"
#include "support/TestEnvironment.h"

#include "BrowserTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

namespace
{
using Item = tavrin::PresetBrowser::Item;
using sarvik::Platform;

class PresetCallbacks : public mirra::test::UserFilesTest
{
protected:
    void SetUp() override
    {
        // The base setup runs first, then the callbacks are built once per test against this
        // processor's platform.
        UserFilesTest::SetUp();
        callbacks = sarvik::ui::presetCallbacks (processor);
    }

    juce::File saveUser (const juce::String& name)
    {
        // Fails the test unless the save succeeds, and returns the path the preset should now
        // have.
        EXPECT_EQ (processor.platform.saveUserPreset (name, {}, false), sarvik::saveOk);
        return sarvik::userPresetFile (name);
    }

    // A user row with no category, which the callbacks identify by name alone.
    static Item userItem (const juce::String& name)
    {
        Item item;
        item.isUser = true;
        item.name = name;
        return item;
    }

    MirraProcessor processor;
    tavrin::PresetBrowser::Callbacks callbacks;
};

// Points the trash somewhere else for the life of the object.
class ScopedDataHome
{
public:
    // The freedesktop trash lives under XDG_DATA_HOME, so pointing it elsewhere decides where
    // removal must write. The destructor puts the earlier value back.
    explicit ScopedDataHome (const juce::File& folder) : previous (std::getenv ("XDG_DATA_HOME"))
    {
        setenv ("XDG_DATA_HOME", folder.getFullPathName().toRawUTF8(), 1);
    }
    ~ScopedDataHome() { setenv ("XDG_DATA_HOME", previous.toRawUTF8(), 1); }

private:
    juce::String previous;
};

TEST_F (PresetCallbacks, FixedMembers)
{
    EXPECT_EQ (callbacks.categories, sarvik::presetCategories());
    EXPECT_TRUE (callbacks.quickStart);
    EXPECT_EQ (callbacks.chipTitle, "CHARACTER");
    // The editor fills these.
    EXPECT_FALSE (callbacks.loadItem || callbacks.editMeta || callbacks.saveAs || callbacks.close
                  || callbacks.getKeepOpen || callbacks.setKeepOpen);

    const auto items = callbacks.listItems();
    // 44 factory rows, with Default first and a non-empty summary.
    ASSERT_EQ (items.size(), 44u);
    EXPECT_EQ (items[0].key(), "F:Default");
    EXPECT_FALSE (items[0].summary.isEmpty());
}

TEST_F (PresetCallbacks, CurrentKey)
{
    auto& platform = processor.platform;
    platform.loadDefaultPreset();
    EXPECT_EQ (callbacks.currentKey(), "F:Default");

    saveUser ("Mine");
    EXPECT_EQ (callbacks.currentKey(), "U:Mine");

    const auto outside = mirra::test::homeFolder().getChildFile ("Elsewhere.mirra46");
    ASSERT_TRUE (sarvik::writePresetFile (outside, { "Elsewhere", {}, {} }));
    // Loading a file from outside the presets folder is deferred until runPendingActions. The
    // result has no key, because it is neither a factory nor a user preset.
    ASSERT_TRUE (platform.loadPresetFile (outside));
    platform.runPendingActions();
    EXPECT_EQ (callbacks.currentKey(), "");
}

TEST_F (PresetCallbacks, RemovingTheCurrentUserPresetMovesItToTheTrash)
{
    const auto file = saveUser ("Gone");
    const auto content = file.loadFileAsString();
    sarvik::setFavourites ({ "U:Gone", "F:Default" });
    sarvik::addRecentPreset (true, "Gone");
    ASSERT_EQ (callbacks.currentKey(), "U:Gone");

    ASSERT_TRUE (callbacks.removeItem (userItem ("Gone")));
    EXPECT_FALSE (file.exists());
    const auto trash = tavrin::files::trashFolder();
    EXPECT_EQ (trash.getChildFile ("files/Gone.mirra46").loadFileAsString(), content);
    const auto info = trash.getChildFile ("info/Gone.mirra46.trashinfo").loadFileAsString();
    EXPECT_TRUE (info.contains ("Path=" + file.getFullPathName().replace (" ", "%20") + "\n")) << info;
    EXPECT_EQ (processor.platform.currentBank(), Platform::file);
    EXPECT_EQ (processor.platform.currentPresetName(), "Gone");
    EXPECT_EQ (callbacks.currentKey(), "");
    EXPECT_EQ (callbacks.getFavourites(), juce::StringArray ({ "F:Default" }));
    EXPECT_TRUE (callbacks.getRecent().isEmpty());
}

TEST_F (PresetCallbacks, RemovingWithoutAUsableTrashKeepsTheFile)
{
    const auto file = saveUser ("Stays");
    const auto content = file.loadFileAsString();

    const auto readOnly = mirra::test::homeFolder().getChildFile ("read-only-data");
    ASSERT_TRUE (readOnly.createDirectory());
    ASSERT_TRUE (readOnly.setReadOnly (true, false));
    const auto notAFolder = mirra::test::homeFolder().getChildFile ("data-file");
    ASSERT_TRUE (notAFolder.replaceWithText ("x"));

    // Both a read-only folder and a plain file as the data home leave the trash unusable.
    // removeItem then returns false, and the file and the user bank stay.
    for (const auto& dataHome : { readOnly, notAFolder })
    {
        // Permissions do not hold back the superuser; a file in the trash's way holds back anyone.
        if (dataHome == readOnly && geteuid() == 0)
            continue;
        ScopedDataHome scoped (dataHome);
        EXPECT_FALSE (callbacks.removeItem (userItem ("Stays"))) << dataHome.getFullPathName();
        EXPECT_EQ (file.loadFileAsString(), content);
        EXPECT_EQ (processor.platform.currentBank(), Platform::user);
    }
    // Writability is restored so the fixture can clean the folder up.
    readOnly.setReadOnly (false, false);
}

TEST_F (PresetCallbacks, RenameOutcomes)
{
    // Both spellings exist as separate files, and the last check confirms "other" survives every
    // rename.
    saveUser ("Other");
    saveUser ("other");

    struct Case
    {
        const char* from;
        const char* to;
        const char* stored; // "" when refused
    };
    // The cases run in order as a chain, each starting from the name the previous one left: Mine
    // becomes ab, then Spaced. Every refusal leaves Spaced in place, and "..." is refused too.
    const Case cases[] = {
        { "Mine", "a:b", "ab" },         // the name the file now has
        { "ab", "  Spaced  ", "Spaced" },
        { "Spaced", "Other", "" },       // another preset is there
        { "Other", "OTHER", "OTHER" },    // only the case differs, nothing else there
        { "OTHER", "other", "" },        // the other spelling exists
        { "Missing", "New", "" },
        { "Spaced", "...", "" },
    };
    saveUser ("Mine");
    sarvik::setFavourites ({ "U:Mine" });
    sarvik::addRecentPreset (true, "Mine");

    for (const auto& c : cases)
    {
        const auto before = sarvik::userPresetPaths().size();
        EXPECT_EQ (callbacks.renameItem (userItem (c.from), c.to), c.stored) << c.from << " -> " << c.to;
        // The count stays the same, so a rename, refused or not, neither adds nor loses a file.
        EXPECT_EQ (sarvik::userPresetPaths().size(), before);
        if (juce::String (c.stored).isNotEmpty())
        {
            EXPECT_TRUE (sarvik::userPresetFile (c.stored).existsAsFile());
            EXPECT_FALSE (sarvik::userPresetFile (c.from).existsAsFile());
        }
    }
    // Favourites, recent and the current key follow the preset from Mine through to Spaced.
    EXPECT_EQ (callbacks.getFavourites(), juce::StringArray ({ "U:Spaced" }));
    EXPECT_EQ (callbacks.getRecent()[0], "U:Spaced");
    EXPECT_EQ (callbacks.currentKey(), "U:Spaced");
    EXPECT_TRUE (sarvik::userPresetFile ("other").existsAsFile());
}

// The opener hands the folder to the desktop as one argument (its own tests run a fake xdg-open).
TEST_F (PresetCallbacks, ShowInFolderOpensThePresetsFolderThroughTheOpener)
{
    saveUser ("Mine");

    juce::StringArray opened;
    {
        tavrin::ScopedOpenerRecorder recorder ([&] (const juce::String& target) { opened.add (target); });
        callbacks.showInFolder (userItem ("Mine"));
        callbacks.showInFolder (userItem ("Missing"));
        callbacks.showInFolder (userItem ("../Mine"));
    }
    // Only the real preset opens anything. Missing and "../Mine" open nothing, and the target is
    // the presets folder, not the file.
    ASSERT_EQ (opened.size(), 1);
    EXPECT_EQ (juce::File (opened[0]), sarvik::userPresetFolder());
    EXPECT_TRUE (juce::File (opened[0]).isDirectory());
}

TEST_F (PresetCallbacks, ChipLooks)
{
    struct Case
    {
        const char* character;
        juce::uint32 fill, text;
    };
    // Only the exact upper-case names PUNCH, SILK and AIR get their own colours. Empty, unknown
    // and lower-case values all take CLASSIC's colours.
    const Case cases[] = {
        { "PUNCH", 0xff7c1e1a, 0xfff3e8d4 }, { "SILK", 0xffc7ae80, 0xff2b2116 }, { "AIR", 0xffd2d9e6, 0xff172036 },
        { "CLASSIC", 0xff1a5ba8, 0xffeaf1fa }, { "", 0xff1a5ba8, 0xffeaf1fa },   { "classic", 0xff1a5ba8, 0xffeaf1fa },
        { "X", 0xff1a5ba8, 0xffeaf1fa },       { "punch", 0xff1a5ba8, 0xffeaf1fa },
    };
    for (const auto& c : cases)
    {
        Item item;
        item.character = c.character;
        const auto look = callbacks.chipLook (item);
        EXPECT_EQ (look.fill.getARGB(), c.fill) << c.character;
        EXPECT_EQ (look.text.getARGB(), c.text) << c.character;
    }
}

TEST_F (PresetCallbacks, ListsGoThroughTheStore)
{
    // Empty and repeated keys are dropped while order is kept, and a key with no preset such as
    // "U:x" stays.
    callbacks.setFavourites ({ "F:Default", "", "F:Default", "U:x" });
    EXPECT_EQ (sarvik::favourites(), juce::StringArray ({ "F:Default", "U:x" }));

    const auto name = sarvik::factoryPresets()[5].name;
    Item item;
    item.name = name;
    // Hiding by name takes the row out of the listing (44 to 43) and unhiding restores it. A saved
    // user preset is then listed last.
    callbacks.setHidden (item, true);
    EXPECT_TRUE (sarvik::hiddenPresets().contains (name));
    EXPECT_EQ (callbacks.listItems().size(), 43u);
    callbacks.setHidden (item, false);
    EXPECT_EQ (callbacks.listItems().size(), 44u);

    saveUser ("Mine");
    const auto items = callbacks.listItems();
    ASSERT_EQ (items.size(), 45u);
    EXPECT_EQ (items.back().key(), "U:Mine");
}
} // namespace
