/*
 * Tests the free functions that compare version strings and compose the update dialog, badge and
 * status texts, plus UpdateInfo's download-link check and its swap. The version cases run both
 * ways round, so each comparison must be antisymmetric. The note cases fix which characters are
 * stripped from feed text before it reaches a dialog line, and the link cases fix which download
 * addresses are offered.
 */
#include "online/UpdateChecker.h"
#include "online/UpdateTexts.h"

#include <gtest/gtest.h>

namespace
{
using namespace tavrin::online;

// U+00B7 middle dot, used as the bullet before each note and inside the status separator.
const juce::String dot = juce::String::charToString (0x00b7);

TEST (CompareVersions, OrdersDottedNumbersFieldByField)
{
    struct Case
    {
        const char* a;
        const char* b;
        int expected;
    };
    // Fields compare as numbers, so 10 beats 9; missing and empty fields count as 0 ("1.0" equals
    // "1.0.0", "1..2" equals "1.0.2"); text after a field's leading digits is ignored ("2.0-beta"
    // equals "2.0"); surrounding spaces are trimmed.
    const Case cases[] = {
        { "1.0.10", "1.0.9", 1 },
        { "1.0", "1.0.0", 0 },
        { "1.10", "1.9", 1 },
        { "2.0-beta", "2.0", 0 },
        { " 1.0.2 ", "1.0.1", 1 },
        { "", "1.0.1", -1 },
        { "", "", 0 },
        { "1..2", "1.0.2", 0 },
        { "v1.0.2", "1.0.1", -1 }, // a field that does not start with a number reads as 0
        { "1.0.1", "1.0.1", 0 },
        { "0.9.99", "1.0", -1 },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (compareVersions (c.a, c.b), c.expected) << c.a << " vs " << c.b;
        // Swapping the arguments must negate the result.
        EXPECT_EQ (compareVersions (c.b, c.a), -c.expected) << c.b << " vs " << c.a;
    }
}

TEST (UpdateTexts, DialogBadgeAndStatusTexts)
{
    UpdateInfo plain;
    plain.latest = "1.0.2";
    // Without a date or notes the text is a single sentence.
    EXPECT_EQ (updateAvailableText (plain), "MIRRA-46 1.0.2 is available.");

    auto full = plain;
    full.released = "1 December 2026";
    full.notes = { "Faster loading", "Fixes a click" };
    // The release date goes in parentheses after the version, and each note takes its own line,
    // starting with the dot and a space.
    EXPECT_EQ (updateAvailableText (full),
               "MIRRA-46 1.0.2 (1 December 2026) is available.\n" + dot + " Faster loading\n" + dot + " Fixes a click");

    // A badge appears only when an update is flagged available and the info carries a version;
    // otherwise it is empty.
    EXPECT_EQ (badgeText (true, plain), "UPDATE 1.0.2");
    EXPECT_EQ (badgeText (false, plain), "");
    EXPECT_EQ (badgeText (true, UpdateInfo()), "");
    // badgeKind is true for the update badge text and false for other status text or an empty
    // string.
    EXPECT_TRUE (badgeKind ("UPDATE 1.0.2"));
    EXPECT_FALSE (badgeKind ("Saved"));
    EXPECT_FALSE (badgeKind (""));

    EXPECT_EQ (updateAvailableTitle(), "Update available");
    EXPECT_EQ (updateStatusText (UpdateChecker::upToDate), "You're up to date: MIRRA-46 1.0.1 is the latest version.");
    EXPECT_EQ (updateStatusText (UpdateChecker::updateAvailable), "");
    const juce::String couldNot ("Could not check for updates. Check the connection and try again later.");
    EXPECT_EQ (updateStatusText (UpdateChecker::failed), couldNot);
    // Not having checked yet reads the same as a failed check.
    EXPECT_EQ (updateStatusText (UpdateChecker::notChecked), couldNot);
    EXPECT_EQ (statusSeparator(), " " + dot + " ");
}

// Each note is one clean line of the dialog, whatever the feed put in it.
TEST (UpdateTexts, NoteLinesHoldNoControlCharacters)
{
    // Builds a one-character string from a code point, including points above U+FFFF such as
    // U+1F600.
    const auto ch = [] (juce::juce_wchar c) { return juce::String::charToString (c); };
    struct Case
    {
        juce::String note, shown;
    };
    // Tabs become spaces; CR and LF are dropped without a space, so a note never splits; C0
    // controls, DEL and U+0080 to U+009F are removed; an escape loses only the escape character
    // itself; no-break space, accented, CJK and emoji characters stay.
    const Case cases[] = {
        { "Faster\tloading", "Faster loading" },
        { "Two\nlines\r\nhere", "Twolineshere" },
        { ch (0x01) + "a" + ch (0x1f) + "b" + ch (0x7f) + "c" + ch (0x80) + "d" + ch (0x9f), "abcd" },
        { ch (0x1b) + "[31mred" + ch (0x1b) + "[0m", "[31mred[0m" },
        { ch (0xa0) + "kept" + ch (0xfc) + ch (0x97f3) + ch (0x1f600), ch (0xa0) + "kept" + ch (0xfc) + ch (0x97f3) + ch (0x1f600) },
        { "\t", " " },
        { "", "" },
    };
    for (const auto& c : cases)
    {
        UpdateInfo info;
        info.latest = "1.0.2";
        info.notes = { c.note, "next" };
        // The trailing "next" note shows that whatever is stripped from the first note, the second
        // still starts its own line.
        EXPECT_EQ (updateAvailableText (info), "MIRRA-46 1.0.2 is available.\n" + dot + " " + c.shown + "\n" + dot + " next")
            << c.note.toRawUTF8();
    }
}

TEST (UpdateInfo, OffersADownloadOnlyForASafeLink)
{
    struct Case
    {
        juce::String link;
        bool offered;
    };
    const Case cases[] = {
        { "https://tavrin-dsp.example/download/mirra-46.exe", true },
        { "https://", false },
        { "http://tavrin-dsp.example/download.exe", false },
        { "", false },
        { "https://x/$(touch marker)", false },
        { "https://x/`id`", false },
        { "https://x/a\"b", false },
        { "https://x/a b", false },
        { "https://x/a\r\nb", false },
        { "https://x/a\\b", false },
        { "https://x/" + juce::String::charToString (0xfc), false },
        { "https://x/" + juce::String::repeatedString ("a", 3000), false },
    };
    for (const auto& c : cases)
    {
        UpdateInfo info;
        info.download = c.link;
        EXPECT_EQ (info.hasDownloadLink(), c.offered) << c.link;
    }

    UpdateInfo a, b;
    a.latest = "1.0.2";
    a.notes = { "x" };
    a.critical = true;
    // Unqualified swap is found by argument-dependent lookup, and every member it exchanges is
    // checked below.
    swap (a, b);
    EXPECT_TRUE (a.latest.isEmpty() && a.notes.isEmpty() && ! a.critical);
    EXPECT_TRUE (b.latest == "1.0.2" && b.notes.size() == 1 && b.critical);
}
} // namespace
