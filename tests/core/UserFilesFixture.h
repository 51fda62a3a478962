/*
 * Test fixture base that deletes the settings file, the user preset folder and the trash folder
 * before and after every test. It releases the shared settings object first, so no cached values
 * carry over into the next test. writeUserFile puts a file under the user preset folder for tests
 * that need one on disk.
 */
#pragma once

#include "core/PresetFiles.h"
#include "core/SafeFiles.h"
#include "core/Settings.h"

#include <gtest/gtest.h>

namespace mirra::test
{
// Every test starts without settings, presets or trash, whatever the test before it left.
class UserFilesTest : public ::testing::Test
{
protected:
    void SetUp() override { clearUserFiles(); }
    void TearDown() override { clearUserFiles(); }

    static void clearUserFiles()
    {
        // Release comes before deleting, so the next file() call builds a fresh object from the
        // cleared disk.
        tavrin::settings::release();
        tavrin::settings::location().deleteFile();
        sarvik::userPresetFolder().deleteRecursively();
        tavrin::files::trashFolder().deleteRecursively();
    }

    static juce::File writeUserFile (const juce::String& fileName, const juce::String& text)
    {
        const auto file = sarvik::userPresetFolder().getChildFile (fileName);
        // The parent folder has to be created here because clearUserFiles removed the whole preset
        // folder; fileName may include subfolders.
        file.getParentDirectory().createDirectory();
        file.replaceWithText (text);
        return file;
    }
};
} // namespace mirra::test
