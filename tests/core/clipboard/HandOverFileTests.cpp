/*
 * Checks writeSnapshot, which writes a snapshot's JSON to a given file and also puts that same
 * JSON on the system clipboard. The fixture skips the test when there is no X display. It also
 * seeds the clipboard with other text and deletes the shared folder, so each test starts with no
 * file and with a clipboard that writeSnapshot has not set. The tests cover the file's bytes
 * (UTF-8 with no byte-order mark, CR LF line ends, equal to the clipboard) and a rewrite that
 * leaves a single file. They also cover two failures, an uncreatable folder and a size limit, that
 * return false but still set the clipboard and keep any earlier file.
 */
#include "core/Snapshot.h"
#include "support/TestEnvironment.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sys/resource.h>

namespace
{
class HandOverFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs an X display (the test script runs these under Xvfb)";
        juce::SystemClipboard::copyTextToClipboard ("before");
        tavrin::sharedClipboardFile().getParentDirectory().deleteRecursively();
    }

    // The preset holds non-ASCII letters, quotes and a line break, so the JSON must escape and
    // encode them. With tags and a changed setting it also differs from a default Snapshot, which
    // the rewrite check depends on.
    const tavrin::Snapshot snapshot = [] {
        EngineSettings settings;
        settings.toneLowDb = 1.5f;
        auto s = sarvik::siblingSnapshotFromSettings (settings, "Vox Lift", 50.0f);
        s.preset = "Ünïcode \"name\"\nwith a break";
        s.tags = { "a", "b" };
        return s;
    }();
};

TEST_F (HandOverFile, SharedFileHoldsTheClipboardText)
{
    const auto file = tavrin::sharedClipboardFile();
    EXPECT_EQ (file, mirra::test::documentsFolder().getChildFile ("Tavrin DSP/Shared/clipboard.json"));
    ASSERT_TRUE (tavrin::writeSnapshot (snapshot, file));

    const auto clipboard = juce::SystemClipboard::getTextFromClipboard();
    EXPECT_EQ (clipboard, tavrin::snapshotToJson (snapshot));

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const auto text = juce::String::fromUTF8 ((const char*) bytes.getData(), (int) bytes.getSize());
    ASSERT_GT (bytes.getSize(), 3u);
    EXPECT_NE ((unsigned char) bytes[0], 0xEF); // no byte-order mark
    EXPECT_EQ (text, clipboard);
    // Once every CR LF pair is removed, any CR or LF still found is a bare line end.
    EXPECT_EQ (text.replace ("\r\n", "").indexOfAnyOf ("\r\n"), -1); // every line ends CR LF

    // Rewriting replaces the whole file and leaves no temporary behind.
    ASSERT_TRUE (tavrin::writeSnapshot (tavrin::Snapshot {}, file));
    EXPECT_EQ (file.loadFileAsString(), tavrin::snapshotToJson (tavrin::Snapshot {}));
    // Counted once skipping hidden files and once including them, so a hidden temporary left
    // beside the file also fails the test.
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories
                                                                  | juce::File::ignoreHiddenFiles, "*"), 1);
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
}

TEST_F (HandOverFile, UncreatableFolderFailsWithTheClipboardStillSet)
{
    const auto blocker = mirra::test::homeFolder().getChildFile ("blocker");
    ASSERT_TRUE (blocker.replaceWithText ("a file, not a folder"));

    EXPECT_FALSE (tavrin::writeSnapshot (snapshot, blocker.getChildFile ("Shared/clipboard.json")));
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), tavrin::snapshotToJson (snapshot));
}

TEST_F (HandOverFile, FailedWriteKeepsThePreviousFile)
{
    const auto file = tavrin::sharedClipboardFile();
    ASSERT_TRUE (tavrin::writeSnapshot (tavrin::Snapshot {}, file));
    const auto previous = file.loadFileAsString();

    // A full disk: writes beyond 64 bytes fail.
    const auto oldHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit saved {};
    getrlimit (RLIMIT_FSIZE, &saved);
    rlimit limited = saved;
    limited.rlim_cur = 64;
    setrlimit (RLIMIT_FSIZE, &limited);
    const bool written = tavrin::writeSnapshot (snapshot, file);
    // Restored right after the one call, so only writeSnapshot runs under the limit.
    setrlimit (RLIMIT_FSIZE, &saved);
    std::signal (SIGXFSZ, oldHandler);

    EXPECT_FALSE (written);
    EXPECT_EQ (file.loadFileAsString(), previous);
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), tavrin::snapshotToJson (snapshot));
}
} // namespace
