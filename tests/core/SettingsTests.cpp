/*
 * Tests the shared settings file: where it lives, the single object that file() hands out,
 * defaults while no file exists, and lists stored as newline-separated text. release() drops the
 * shared object, so the next file() call builds a fresh one from what is on disk. The fixture
 * releases and deletes everything before and after each test, so every test starts with no file.
 */
#include "UserFilesFixture.h"
#include "support/TestEnvironment.h"

namespace
{
using SettingsFile = mirra::test::UserFilesTest;
namespace keys = tavrin::settings::keys;

TEST_F (SettingsFile, LivesInTheConfigurationFolder)
{
    EXPECT_EQ (tavrin::settings::location(),
               mirra::test::configFolder().getChildFile ("Tavrin DSP/MIRRA-46/settings.xml"));
    EXPECT_EQ (tavrin::settings::file()->getFile(), tavrin::settings::location());
    // Calls return the same object until it is released.
    EXPECT_EQ (tavrin::settings::file(), tavrin::settings::file());
}

TEST_F (SettingsFile, FirstUseReadsDefaultsAndWritesNothingUntilAChange)
{
    const auto settings = tavrin::settings::file();
    // With no file on disk, the defaults apply: tooltips and update checks are on.
    EXPECT_TRUE (settings->getBoolValue (keys::tooltips, tavrin::settings::defaults::tooltips));
    EXPECT_TRUE (settings->getBoolValue (keys::checkForUpdates, tavrin::settings::defaults::checkForUpdates));
    EXPECT_FALSE (sarvik::showHiddenPresets());
    EXPECT_TRUE (sarvik::favourites().isEmpty());
    // Reading alone creates no file; the first setter below writes it.
    EXPECT_FALSE (tavrin::settings::location().exists());

    sarvik::setShowHiddenPresets (true);
    EXPECT_TRUE (tavrin::settings::location().existsAsFile());
}

TEST_F (SettingsFile, ListsSkipBlankEntriesAndKeepOrder)
{
    // Empty lines and lines of only spaces or tabs are dropped, and the remaining entries keep
    // their order.
    tavrin::settings::file()->setValue (keys::favourites, "U:b\n\n   \n\t\nF:a\n");
    EXPECT_EQ (sarvik::readSettingsList (keys::favourites), juce::StringArray ({ "U:b", "F:a" }));

    // Writing an empty list still stores the key, with an empty value rather than the "absent"
    // fallback.
    sarvik::writeSettingsList (keys::favourites, {});
    EXPECT_TRUE (tavrin::settings::file()->containsKey (keys::favourites));
    EXPECT_EQ (tavrin::settings::file()->getValue (keys::favourites, "absent"), "");
}

TEST_F (SettingsFile, ControlCharactersNeverReachAList)
{
    sarvik::writeSettingsList (keys::recentPresets, { "U:ok", "U:two\nlines", "U:tab\there", "F:fine" });
    // Entries that contain a newline or a tab are not returned, and the others keep their order.
    EXPECT_EQ (sarvik::recentPresets(), juce::StringArray ({ "U:ok", "F:fine" }));
}

TEST_F (SettingsFile, RecreatedObjectSeesWhatAnotherProcessSaved)
{
    sarvik::setFavourites ({ "F:Bass - Steady" });
    // The release comes before the other writer, so the next file() call reads the disk instead of
    // reusing an older object.
    tavrin::settings::release();

    {
        // Another process (the other plug-in format) writes the same file meanwhile.
        juce::PropertiesFile other (tavrin::settings::location(), tavrin::settings::options());
        EXPECT_EQ (other.getValue (keys::favourites), "F:Bass - Steady");
        // A JUCE PropertiesFile saves pending changes when it is destroyed, so leaving this scope
        // writes the value to disk.
        other.setValue (keys::presetKeepOpen, true);
    }

    EXPECT_TRUE (tavrin::settings::file()->getBoolValue (keys::presetKeepOpen, false));
    EXPECT_EQ (sarvik::favourites(), juce::StringArray ({ "F:Bass - Steady" }));
}

TEST_F (SettingsFile, AHolderOutlivesTheReleaseSafely)
{
    // An online job may still hold the object when JUCE shuts down and write to it later.
    const auto held = tavrin::settings::file();
    tavrin::settings::release();
    held->setValue (keys::lastUpdateCheck, "12345");

    const auto fresh = tavrin::settings::file();
    // After release, file() builds a new object, yet a write through the old one still reaches
    // disk and is seen here.
    EXPECT_NE (fresh, held);
    EXPECT_EQ (fresh->getValue (keys::lastUpdateCheck, tavrin::settings::defaults::lastUpdateCheck), "12345");
}

TEST_F (SettingsFile, DamagedFileReadsAsDefaults)
{
    tavrin::settings::location().getParentDirectory().createDirectory();
    // The XML is cut off mid-attribute, so reads fall back to defaults instead of failing.
    tavrin::settings::location().replaceWithText ("<PROPERTIES><VALUE name=\"favourites\" val=");
    EXPECT_TRUE (sarvik::favourites().isEmpty());
    EXPECT_TRUE (tavrin::settings::file()->getBoolValue (keys::tooltips, tavrin::settings::defaults::tooltips));
}
} // namespace
