/*
 * Tests the functions that hand links and paths to the desktop opener. isSafeLink and openLink are
 * checked against a table of links while a ScopedOpenerRecorder catches what would be opened.
 * FakeDesktop puts a shell script named xdg-open first on PATH. The script logs its argument count
 * and first argument, so the tests see what reached it, that no shell expanded it, and that the
 * child was reaped. The last test checks that recorders nest and restore the outer one when they
 * end.
 */
#include "core/SystemOpener.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fstream>
#include <unistd.h>

namespace
{
struct LinkCase
{
    const char* name;
    juce::String link;
    bool safe;
};

TEST (SystemOpener, AcceptsOnlyPlainHttpsLinksWithAHost)
{
    const LinkCase cases[] = {
        { "good", "https://tavrin-dsp.example/downloads/mirra-46.zip?v=1.0.2#top", true },
        { "port and escapes", "https://tavrin-dsp.example:8443/a%20b/c_d~e", true },
        { "ipv6 host", "https://[::1]:443/x", true },
        { "http", "http://tavrin-dsp.example/x", false },
        { "upper-case scheme", "HTTPS://tavrin-dsp.example/x", false },
        { "file", "file:///etc/passwd", false },
        { "javascript", "javascript:alert(1)", false },
        { "scheme alone", "https://", false },
        { "no host", "https:///path", false },
        { "empty port", "https://host:/x", false },
        { "user information", "https://trusted.example@evil.example/x", false },
        { "space", "https://host/a b", false },
        { "tab", "https://host/a\tb", false },
        { "double quote", "https://host/a\"b", false },
        { "single quote", "https://host/a'b", false },
        { "command substitution", "https://host/$(touch marker)", false },
        { "dollar", "https://host/a$b", false },
        { "backquote", "https://host/`id`", false },
        { "backslash", "https://host/a\\b", false },
        { "angle brackets", "https://host/<script>", false },
        { "newline", "https://host/a\nb", false },
        { "carriage return", "https://host/a\rb", false },
        { "delete", juce::String ("https://host/a") + juce::String::charToString (0x7f), false },
        { "non-ascii", juce::String ("https://host/") + juce::String::charToString (0xe9), false },
        { "longest allowed", "https://host/" + juce::String::repeatedString ("a", tavrin::maximumLinkLength - 13), true },
        { "too long", "https://host/" + juce::String::repeatedString ("a", tavrin::maximumLinkLength - 12), false },
        { "three thousand", "https://host/" + juce::String::repeatedString ("a", 3000), false },
    };

    juce::StringArray opened;
    // While the recorder lives, opens go to the lambda instead of the desktop.
    tavrin::ScopedOpenerRecorder recorder ([&] (const juce::String& target) { opened.add (target); });
    for (const auto& c : cases)
    {
        EXPECT_EQ (tavrin::isSafeLink (c.link), c.safe) << c.name;
        // openLink must agree with isSafeLink case by case.
        EXPECT_EQ (tavrin::openLink (c.link), c.safe) << c.name;
    }

    juce::StringArray expected;
    for (const auto& c : cases)
        if (c.safe)
            expected.add (c.link);
    // The recorder must have seen exactly the accepted links, in table order.
    EXPECT_EQ (opened, expected);
}

// A stand-in for xdg-open early on PATH: it records how many arguments it got and the first.
class FakeDesktop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("opener", "");
        ASSERT_TRUE (folder.createDirectory());
        bin = folder.getChildFile ("bin");
        ASSERT_TRUE (bin.createDirectory());
        log = folder.getChildFile ("opened.txt");
        const auto script = bin.getChildFile ("xdg-open");
        // The script writes a .tmp file and renames it, so waitForRecord never reads a
        // half-written log.
        ASSERT_TRUE (script.replaceWithText ("#!/bin/sh\nprintf '%s\\n%s\\n' \"$#\" \"$1\" > '" + log.getFullPathName() + ".tmp'\nmv '"
                                             + log.getFullPathName() + ".tmp' '" + log.getFullPathName() + "'\n", false, false, "\n"));
        ASSERT_TRUE (script.setExecutePermission (true));
        oldPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
        // Prepending puts the fake ahead of any real xdg-open; TearDown restores the old PATH.
        setenv ("PATH", (bin.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);
    }

    void TearDown() override
    {
        setenv ("PATH", oldPath.toRawUTF8(), 1);
        folder.deleteRecursively();
    }

    // The fake's record: argument count, then the first argument.
    juce::StringArray waitForRecord()
    {
        // Waits up to 500 × 10 ms, about five seconds; the log is deleted after reading so the
        // next call waits for a fresh record.
        for (int i = 0; i < 500 && ! log.existsAsFile(); ++i)
            juce::Thread::sleep (10);
        juce::StringArray lines;
        lines.addLines (log.loadFileAsString());
        // Drops the empty trailing line, leaving just the count and the argument.
        lines.removeEmptyStrings();
        log.deleteFile();
        return lines;
    }

    // Counts child processes of this one in state Z, meaning exited but not yet waited for.
    static int zombieChildren()
    {
        int zombies = 0;
        const auto self = std::to_string (getpid());
        if (auto* dir = opendir ("/proc"))
        {
            while (auto* entry = readdir (dir))
            {
                std::ifstream stat (std::string ("/proc/") + entry->d_name + "/stat");
                std::string pid, comm, state, parent;
                // The stat fields read are pid, command, state and parent pid; entries without a
                // stat file fail the read and are skipped.
                if (stat >> pid >> comm >> state >> parent && parent == self && state == "Z")
                    ++zombies;
            }
            closedir (dir);
        }
        return zombies;
    }

    juce::File folder, bin, log;
    juce::String oldPath;
};

TEST_F (FakeDesktop, HandsTheTargetOverAsOneArgumentWithoutAShellAndReapsIt)
{
    // A shell would create the marker in the working directory.
    const auto marker = juce::File::getCurrentWorkingDirectory().getChildFile ("mirra-opener-marker");
    // If the path passed through a shell, the $(...) or the backquotes would run touch in the
    // working directory and create the marker.
    const auto odd = folder.getChildFile ("a $(touch mirra-opener-marker) `touch mirra-opener-marker` \"c\" 'd'.txt");
    ASSERT_TRUE (odd.replaceWithText ("x"));

    ASSERT_TRUE (tavrin::openPath (odd));
    // A count of 1 with the full path shows the whole name arrived as one argument.
    EXPECT_EQ (waitForRecord(), juce::StringArray (juce::String ("1"), odd.getFullPathName()));

    ASSERT_TRUE (tavrin::openPath (folder));
    EXPECT_EQ (waitForRecord(), juce::StringArray (juce::String ("1"), folder.getFullPathName()));

    const juce::String link ("https://tavrin-dsp.example/manual?page=2&lang=en");
    ASSERT_TRUE (tavrin::openLink (link));
    EXPECT_EQ (waitForRecord(), juce::StringArray (juce::String ("1"), link));

    EXPECT_FALSE (marker.exists());
    int zombies = 0;
    // Allows about two seconds for the children to be reaped before zombies count as a failure.
    for (int i = 0; i < 200 && (zombies = zombieChildren()) > 0; ++i)
        juce::Thread::sleep (10);
    EXPECT_EQ (zombies, 0);
}

TEST_F (FakeDesktop, OpensOnlyExistingFoldersAndPlainRegularFiles)
{
    const auto marker = folder.getChildFile ("ran");
    const auto script = folder.getChildFile ("install.sh");
    ASSERT_TRUE (script.replaceWithText ("#!/bin/sh\ntouch '" + marker.getFullPathName() + "'\n", false, false, "\n"));
    ASSERT_TRUE (script.setExecutePermission (true));
    const auto entry = folder.getChildFile ("launch.desktop");
    ASSERT_TRUE (entry.replaceWithText ("[Desktop Entry]\nType=Application\nExec=touch " + marker.getFullPathName() + "\n", false, false, "\n"));
    const auto document = folder.getChildFile ("manual.pdf");
    ASSERT_TRUE (document.replaceWithText ("%PDF"));

    struct PathCase
    {
        const char* name;
        juce::File target;
        bool opens;
    };
    const PathCase cases[] = {
        { "regular file", document, true },
        { "folder", folder, true },
        { "missing", folder.getChildFile ("missing.pdf"), false },
        { "executable script", script, false },
        { "desktop entry", entry, false },
        { "device", juce::File ("/dev/null"), false },
        { "no file", juce::File(), false },
    };

    juce::StringArray opened;
    {
        tavrin::ScopedOpenerRecorder recorder ([&] (const juce::String& target) { opened.add (target); });
        for (const auto& c : cases)
            EXPECT_EQ (tavrin::openPath (c.target), c.opens) << c.name;
    }
    // Only the regular, non-executable document and the existing folder reach the recorder, in
    // that order.
    EXPECT_EQ (opened, juce::StringArray (document.getFullPathName(), folder.getFullPathName()));

    // Without a recorder the refused ones still never reach the desktop, and nothing runs.
    EXPECT_FALSE (tavrin::openPath (script));
    EXPECT_FALSE (tavrin::openPath (entry));
    // Gives a wrongly started opener time to write its log or run the script before the checks.
    juce::Thread::sleep (100);
    EXPECT_FALSE (log.exists());
    EXPECT_FALSE (marker.exists());
}

TEST_F (FakeDesktop, ReportsFailureWhenThereIsNoDesktopOpener)
{
    // PATH names a folder that does not exist, so no xdg-open can be found and both calls must
    // report false.
    setenv ("PATH", folder.getChildFile ("empty").getFullPathName().toRawUTF8(), 1);
    EXPECT_FALSE (tavrin::openLink ("https://tavrin-dsp.example/"));
    EXPECT_FALSE (tavrin::openPath (folder));
}

TEST (SystemOpener, RecordersNestAndRestoreTheOuterOne)
{
    juce::StringArray outer, inner;
    tavrin::ScopedOpenerRecorder first ([&] (const juce::String& t) { outer.add (t); });
    {
        tavrin::ScopedOpenerRecorder second ([&] (const juce::String& t) { inner.add (t); });
        tavrin::openLink ("https://a.example/");
    }
    // The inner recorder took every call while it lived; once it ends, calls go to the outer one
    // again.
    tavrin::openLink ("https://b.example/");
    EXPECT_EQ (inner, juce::StringArray ("https://a.example/"));
    EXPECT_EQ (outer, juce::StringArray ("https://b.example/"));
}
} // namespace
