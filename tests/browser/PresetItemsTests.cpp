// The browser's rows made from the factory table and the user preset files.
#include "browser/PresetItems.h"

#include "core/FactoryPresets.h"
#include "core/ParameterLayout.h"
#include "core/UserFilesFixture.h"
#include "support/BareProcessor.h"

#include "BrowserTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
using sarvik::ui::PresetEntry;

// The parameter state that resolves preset values.
class ParameterHost : public mirra::test::BareProcessor
{
public:
    // Binds the parameter state to this processor with no undo manager; the base is built before
    // this member, so passing *this is sound.
    ParameterHost() : parameters (*this, nullptr, "MIRRA", sarvik::createParameterLayout (5)) {}
    juce::AudioProcessorValueTreeState parameters;
};

// writeUserFile from the base fixture places the preset files that listPresetEntries then reads.
class PresetItems : public mirra::test::UserFilesTest
{
protected:
    // The attributes go into the root element as given, so callers write their own quotes;
    // presetText ("amount=\"1\"") gives a self-closing MIRRAPRESET root whose amount is 1.
    static juce::String presetText (const juce::String& attributes)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MIRRAPRESET " + attributes + "/>\n";
    }

    // Keeps only isUser rows, in listing order, so the user-file tests never see the 44 factory
    // rows.
    std::vector<PresetEntry> userEntries()
    {
        std::vector<PresetEntry> result;
        for (auto& entry : sarvik::ui::listPresetEntries (host.parameters))
            if (entry.isUser)
                result.push_back (entry);
        return result;
    }

    ParameterHost host;
};

TEST_F (PresetItems, FactoryEntriesInTableOrder)
{
    const auto entries = sarvik::ui::listPresetEntries (host.parameters);
    const auto& table = sarvik::factoryPresets();
    ASSERT_EQ (entries.size(), table.size());
    // Pins the factory table at 44 rows; the hidden-preset test below counts against the same
    // number.
    ASSERT_EQ (entries.size(), 44u);

    // One slot per quick-start row; at() throws on an out-of-range quickStartIndex, so a bad index
    // fails the test instead of writing past the end.
    std::vector<juce::String> quickStart (sarvik::quickStartPresets().size());
    for (size_t i = 0; i < entries.size(); ++i)
    {
        EXPECT_EQ (entries[i].name, table[i].name);
        EXPECT_EQ (entries[i].index, (int) i);
        EXPECT_FALSE (entries[i].isUser);
        // Every factory row must carry one value for each preset parameter, even where the table
        // leaves some out.
        EXPECT_EQ (entries[i].values.size(), sarvik::presetParameters (host.parameters).size());
        if (entries[i].quickStartIndex >= 0)
            quickStart.at ((size_t) entries[i].quickStartIndex) = entries[i].name;
    }
    EXPECT_EQ (entries[0].name, "Default");
    EXPECT_EQ (entries[0].category, "Init");
    std::vector<juce::String> expected;
    for (const auto& q : sarvik::quickStartPresets())
        expected.push_back (q.presetName);
    // Slots that no entry claimed stay empty and spoil the comparison, so each quick-start row
    // must be claimed exactly by the preset it names.
    EXPECT_EQ (quickStart, expected);
}

TEST_F (PresetItems, HiddenFactoryPresets)
{
    // Hides the fourth factory preset, then lists with the hidden ones first excluded and then
    // shown.
    const auto hiddenName = sarvik::factoryPresets()[3].name;
    sarvik::setFactoryPresetHidden (hiddenName, true);

    for (const bool showHidden : { false, true })
    {
        sarvik::setShowHiddenPresets (showHidden);
        const auto entries = sarvik::ui::listPresetEntries (host.parameters);
        const auto found = std::find_if (entries.begin(), entries.end(), [&] (const auto& e) { return e.name == hiddenName; });
        EXPECT_EQ (found != entries.end(), showHidden);
        if (found != entries.end())
        {
            EXPECT_TRUE (found->hidden);
        }
        // 44 against 43 proves that hiding removes that one row and nothing else.
        EXPECT_EQ (entries.size(), showHidden ? 44u : 43u);
        EXPECT_EQ (entries.front().name, "Default");
    }
}

TEST_F (PresetItems, UserFileNames)
{
    // Not XML, so it is left out of the list but still counts for positions: the first readable
    // file gets index 1.
    writeUserFile ("A broken.mirra46", "not a preset");
    // The presetName attribute is ignored: the row is named "B Good" after its file.
    writeUserFile ("B Good.mirra46", presetText ("presetName=\"Something else\" amount=\"20\""));
    // Dots inside the stem survive, and with no amount attribute the value comes out 50, not the
    // -1 fallback, so missing values are filled in.
    writeUserFile ("My.Mix.v2.mirra46", presetText ("presetCategory=\"Drums\""));
    // A backslash in the stem cannot lead back to this one file, so the row is dropped.
    writeUserFile ("Kick\\Snare.mirra46", presetText ("amount=\"1\""));
    writeUserFile ("Snare.mirra46", presetText ("amount=\"2\""));
    // Of the two Foo files only the lower-case extension is listed, with amount 4; Only.MIRRA46
    // vanishes entirely.
    writeUserFile ("Foo.MIRRA46", presetText ("amount=\"3\""));
    writeUserFile ("Foo.mirra46", presetText ("amount=\"4\""));
    writeUserFile ("Only.MIRRA46", presetText ("amount=\"5\""));

    juce::StringArray names;
    juce::Array<int> indexes;
    juce::Array<float> amounts;
    for (const auto& entry : userEntries())
    {
        names.add (entry.name);
        indexes.add (entry.index);
        // -1 would show that an entry carries no amount at all.
        amounts.add (entry.value ("amount", -1.0f));
        EXPECT_FALSE (entry.hidden);
        EXPECT_EQ (entry.quickStartIndex, -1);
    }
    // The name comes from the file; a name that does not lead back to exactly its file
    // (a separator, another letter case of the extension) is never listed.
    EXPECT_EQ (names, juce::StringArray ({ "B Good", "Foo", "My.Mix.v2", "Snare" }));
    EXPECT_EQ (amounts, juce::Array<float> ({ 20.0f, 4.0f, 50.0f, 2.0f }));
    EXPECT_EQ (indexes[0], 1); // the unreadable first file keeps its position
    for (int i = 1; i < indexes.size(); ++i)
        EXPECT_GT (indexes[i], indexes[i - 1]);
    // The reverse mapping builds the lower-case extension, which is why upper-case files are never
    // listed.
    EXPECT_EQ (sarvik::userPresetFile ("Foo").getFileName(), "Foo.mirra46");
}

TEST_F (PresetItems, OversizedAndDeeplyNestedFiles)
{
    const auto cap = (size_t) sarvik::maxPresetFileBytes;
    const auto head = presetText ("amount=\"20\"");
    // Pads the XML with spaces to exactly size bytes; the text is ASCII, so its length equals its
    // byte count.
    const auto padded = [&] (size_t size) { return head + juce::String::repeatedString (" ", (int) (size - (size_t) head.length())); };

    // Writes the raw UTF-8 bytes so the file size is exactly the text's byte count, and creates
    // the folder first.
    const auto writeExactly = [] (const juce::String& fileName, const juce::String& text) {
        const auto file = sarvik::userPresetFolder().getChildFile (fileName);
        EXPECT_TRUE (file.getParentDirectory().createDirectory());
        EXPECT_TRUE (file.replaceWithData (text.toRawUTF8(), text.getNumBytesAsUTF8()));
    };
    // A file of exactly maxPresetFileBytes is read; one byte more is skipped.
    writeExactly ("At cap.mirra46", padded (cap));
    writeExactly ("Over cap.mirra46", padded (cap + 1));
    const auto huge = writeUserFile ("Huge.mirra46", head);
    // Grows the small file to 50 MB, far over the cap, so it must be dropped by its size.
    std::filesystem::resize_file (huge.getFullPathName().toStdString(), 50u << 20); // 50 MB, sparse

    // Far deeper than any stack holds, within the cap.
    const int depth = 140000;
    juce::String nested = "<MIRRAPRESET amount=\"30\">";
    nested << juce::String::repeatedString ("<a>", depth) << juce::String::repeatedString ("</a>", depth) << "</MIRRAPRESET>";
    // Stays under the cap, so if this file were dropped, its nesting would be the cause, not its
    // size.
    ASSERT_LT ((size_t) nested.length(), cap + 1);
    writeUserFile ("Nested.mirra46", nested);

    juce::StringArray names;
    for (const auto& entry : userEntries())
        names.add (entry.name + "=" + juce::String (entry.value ("amount", -1.0f)));
    // A preset is its root element's attributes; nested elements are never parsed.
    EXPECT_EQ (names.joinIntoString (", "), "At cap=20, Nested=30");
}

TEST_F (PresetItems, SummaryAndChip)
{
    struct Case
    {
        float mode, amount, mix, character;
        const char* summary;
        const char* chip;
    };
    // Mode and character are clamped to their range (-1 gives VOX LIFT, 12 gives MASTER, 7 gives
    // AIR, -1 gives CLASSIC). Amount and mix round half to even: 12.5 gives 12, 13.5 gives 14. The
    // MIX part shows only when mix rounds below 100: 99.4 shows MIX 99, while 99.5 and 99.6 round
    // to 100 and hide it.
    const Case cases[] = {
        { 0, 50, 100, 0, "VOX LIFT \xc2\xb7 50 %", "CLASSIC" },
        { 2, 35, 80, 1, "BUS GLUE \xc2\xb7 35 % \xc2\xb7 MIX 80 %", "PUNCH" },
        { 7, 12.5f, 99.4f, 2, "GTR WIDE \xc2\xb7 12 % \xc2\xb7 MIX 99 %", "SILK" },
        { 9, 13.5f, 99.5f, 3, "MASTER \xc2\xb7 14 %", "AIR" },
        { -1, 0, 100, 7, "VOX LIFT \xc2\xb7 0 %", "AIR" },
        { 12, 100, 0, -1, "MASTER \xc2\xb7 100 % \xc2\xb7 MIX 0 %", "CLASSIC" },
        { 1.5f, 0.5f, 99.6f, 2.5f, "BUS GLUE \xc2\xb7 0 %", "SILK" }, // halves to the even neighbour
    };
    for (const auto& c : cases)
    {
        PresetEntry entry;
        entry.values.set ("mode", c.mode);
        entry.values.set ("amount", c.amount);
        entry.values.set ("mix", c.mix);
        entry.values.set ("character", c.character);
        const auto item = sarvik::ui::toBrowserItem (entry);
        EXPECT_EQ (item.summary, juce::String (juce::CharPointer_UTF8 (c.summary))) << c.summary;
        EXPECT_EQ (item.character, c.chip) << c.summary;
    }

    // Missing values fall back to mode 0, amount 50, full mix and CLASSIC.
    PresetEntry empty;
    EXPECT_EQ (sarvik::ui::settingsSummary (empty), juce::String (juce::CharPointer_UTF8 ("VOX LIFT \xc2\xb7 50 %")));
    // A null key and an empty key both return the given fallback.
    EXPECT_EQ (empty.value (nullptr, 7.0f), 7.0f);
    EXPECT_EQ (empty.value ("", 8.0f), 8.0f);

    // Items keep the entries' order and fields.
    PresetEntry user;
    user.isUser = true;
    user.index = 4;
    user.name = "Mine";
    user.tags = { "warm" };
    const auto items = sarvik::ui::toBrowserItems ({ empty, user });
    ASSERT_EQ (items.size(), 2u);
    // A user entry's key is its name behind a "U:" prefix.
    EXPECT_EQ (items[1].key(), "U:Mine");
    EXPECT_EQ (items[1].index, 4);
    EXPECT_EQ (items[1].tags, juce::StringArray ({ "warm" }));
}
} // namespace
