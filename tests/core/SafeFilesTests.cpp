/*
 * Tests the file helpers that write, move and compare files, and checks that a failed preset save
 * keeps the old file. FileSizeLimit, from test support, makes larger writes fail while it is in
 * scope. The tests confirm that the earlier content survives and that no temporary file is left
 * next to it.
 */
#include "UserFilesFixture.h"

#include "support/FileSizeLimit.h"

namespace
{
using SafeFiles = mirra::test::UserFilesTest;

using mirra::test::FileSizeLimit;

TEST_F (SafeFiles, ShortWriteLeavesThePreviousFileIntact)
{
    // The folder is in the temp directory, outside the user folders that the fixture clears, so
    // the test deletes it itself.
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("safe-files");
    ASSERT_TRUE (folder.createDirectory());
    const auto target = folder.getChildFile ("target.txt");
    ASSERT_TRUE (tavrin::files::replaceWithText (target, "previous"));

    {
        // The limit is 100 bytes against 1000 characters of text.
        const FileSizeLimit limit (100);
        EXPECT_FALSE (tavrin::files::replaceWithText (target, juce::String::repeatedString ("x", 1000)));
    }
    EXPECT_EQ (target.loadFileAsString(), "previous");
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*").size(), 1); // temporary removed

    EXPECT_TRUE (tavrin::files::replaceWithText (target, "next"));
    EXPECT_EQ (target.loadFileAsString(), "next");
    // The write fails when the parent folder does not exist.
    EXPECT_FALSE (tavrin::files::replaceWithText (folder.getChildFile ("missing/x.txt"), "x"));
    folder.deleteRecursively();
}

TEST_F (SafeFiles, PresetWriteFailureKeepsTheOldPreset)
{
    juce::String saved;
    sarvik::PresetFile preset { "Safe", {}, {} };
    // "long " repeated 200 times is 1000 characters, saved here with no limit in place.
    preset.meta.description = juce::String::repeatedString ("long ", 200);
    ASSERT_EQ (sarvik::saveUserPresetFile (preset, false, saved), sarvik::saveOk);
    const auto before = sarvik::userPresetFile ("Safe").loadFileAsString();

    preset.meta.description = juce::String::repeatedString ("longer ", 400);
    {
        const FileSizeLimit limit (200);
        // "longer " repeated 400 times is 2800 characters, which exceeds the 200 limit, so the
        // save fails and the earlier file must stay byte for byte.
        EXPECT_EQ (sarvik::saveUserPresetFile (preset, true, saved), sarvik::saveFailed);
    }
    EXPECT_EQ (sarvik::userPresetFile ("Safe").loadFileAsString(), before);
}

TEST_F (SafeFiles, MoveNeverReplaces)
{
    const auto folder = sarvik::userPresetFolder();
    ASSERT_TRUE (folder.createDirectory());
    const auto a = folder.getChildFile ("a"), b = folder.getChildFile ("b");
    a.replaceWithText ("A");
    b.replaceWithText ("B");
    // An existing destination is never overwritten.
    EXPECT_FALSE (tavrin::files::moveWithoutReplacing (a, b));
    EXPECT_EQ (b.loadFileAsString(), "B");
    EXPECT_TRUE (a.deleteFile());
    // A source that no longer exists cannot be moved.
    EXPECT_FALSE (tavrin::files::moveWithoutReplacing (a, folder.getChildFile ("c")));
    EXPECT_TRUE (tavrin::files::moveWithoutReplacing (b, folder.getChildFile ("c")));
    // The path "./c" resolves to the same file as c.
    EXPECT_TRUE (tavrin::files::isSameFile (folder.getChildFile ("c"), folder.getChildFile ("./c")));
}
} // namespace
