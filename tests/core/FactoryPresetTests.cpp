/*
 * Checks the factory preset table only through its public functions: the table's size and the
 * fixed shape of each entry, spot values for a few presets, lookups by name, the quick-start list,
 * the tag list and the program-name text. Presets store their settings as ordered id/value pairs.
 * settingsOf turns them into a map so a test can read one setting by its id.
 */
#include "core/FactoryPresets.h"
#include "core/ParameterLayout.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
// operator[] on the returned map inserts 0 for an absent id, so a missing setting reads as 0
// rather than failing the lookup; with a repeated id the later pair wins.
std::map<juce::String, float> settingsOf (const sarvik::FactoryPreset& p)
{
    std::map<juce::String, float> m;
    for (const auto& [id, value] : p.settings)
        m[id] = value;
    return m;
}

TEST (FactoryPresets, TableShape)
{
    const auto& table = sarvik::factoryPresets();
    // Default plus 43 presets; index 44 is one past the end, which programName treats as out of
    // range further down.
    ASSERT_EQ (table.size(), 44u);
    EXPECT_EQ (table[0].name, "Default");
    EXPECT_EQ (table[0].category, "Init");
    // Only the Default entry is empty, so the loop below starts at index 1.
    EXPECT_TRUE (table[0].settings.empty());

    // Every other preset sets exactly these nine ids in this order; bypass, os, unitSerial and
    // tolerance never appear in a preset.
    const char* order[] = { "mode", "amount", "toneLow", "toneHigh", "mix", "gain", "character", "autoGain", "headroom" };
    juce::StringArray names;
    for (size_t i = 1; i < table.size(); ++i)
    {
        const auto& p = table[i];
        ASSERT_EQ (p.settings.size(), 9u) << p.name;
        for (size_t k = 0; k < 9; ++k)
            EXPECT_STREQ (p.settings[k].first, order[k]) << p.name;
        // autoGain off and headroom 18 in every preset, the same values the layout gives as
        // defaults.
        EXPECT_EQ (settingsOf (p)["autoGain"], 0.0f);
        EXPECT_EQ (settingsOf (p)["headroom"], 18.0f);
        EXPECT_TRUE (sarvik::presetCategories().contains (p.category)) << p.category;
        for (const auto& tag : p.tags)
            EXPECT_EQ (tag, tag.toLowerCase());
        EXPECT_FALSE (names.contains (p.name)) << p.name;
        names.add (p.name);
    }
}

TEST (FactoryPresets, SpotValues)
{
    struct Case
    {
        const char* name;
        // Plain values, not normalised: mode is a choice index, and amount and mix are
        // percentages.
        float mode, amount, toneLow, toneHigh, mix, gain, character;
        const char* category;
    };
    const Case cases[] = {
        { "Drums - Room Crush", 4, 90, 2, 2, 60, 0, 1, "Drums" },
        { "Vocal - Lift", 0, 50, 0, 1.5f, 100, 0, 0, "Vocals" },
        { "Vocal - Backing Tuck", 0, 55, -1, -1, 100, -1, 2, "Vocals" },
        { "Bus - Parallel Density", 2, 85, 0.5f, 0.5f, 40, 0, 0, "Mix Bus" },
        { "Master - Dense Push", 9, 75, 0.5f, 0.5f, 100, 0, 1, "Mastering" },
    };
    for (const auto& c : cases)
    {
        // A negative index means no preset has that name.
        const int index = sarvik::findFactoryPreset (c.name);
        ASSERT_GE (index, 0) << c.name;
        const auto& p = sarvik::factoryPresets()[(size_t) index];
        auto s = settingsOf (p);
        EXPECT_EQ (p.category, c.category);
        EXPECT_EQ (s["mode"], c.mode) << c.name;
        EXPECT_EQ (s["amount"], c.amount) << c.name;
        EXPECT_EQ (s["toneLow"], c.toneLow) << c.name;
        EXPECT_EQ (s["toneHigh"], c.toneHigh) << c.name;
        EXPECT_EQ (s["mix"], c.mix) << c.name;
        EXPECT_EQ (s["gain"], c.gain) << c.name;
        EXPECT_EQ (s["character"], c.character) << c.name;
    }
}

TEST (FactoryPresets, LookupsAndQuickStart)
{
    EXPECT_EQ (sarvik::findFactoryPreset ("Default"), 0);
    // Lookup is exact and case-sensitive, and an empty name matches nothing.
    EXPECT_EQ (sarvik::findFactoryPreset ("default"), -1);
    EXPECT_EQ (sarvik::findFactoryPreset (""), -1);

    // The quick-start entries name their presets, and they resolve to these table indices in this
    // order.
    const int expected[] = { 1, 19, 11, 33 };
    const auto& quick = sarvik::quickStartPresets();
    ASSERT_EQ (quick.size(), 4u);
    for (size_t i = 0; i < quick.size(); ++i)
        EXPECT_EQ (sarvik::findFactoryPreset (quick[i].presetName), expected[i]) << quick[i].label;
}

TEST (FactoryPresets, TagsAndNames)
{
    const auto tags = sarvik::factoryTags();
    EXPECT_TRUE (tags.contains ("default"));
    EXPECT_TRUE (tags.contains ("init"));
    for (int i = 0; i < tags.size(); ++i)
    {
        // indexOf returns the first match, so it equals i only when no earlier entry is the same
        // tag.
        EXPECT_EQ (tags.indexOf (tags[i]), i) << "duplicate " << tags[i];
        if (i > 0)
        {
            // The list is sorted ignoring case, each tag no greater than the next.
            EXPECT_LE (tags[i - 1].compareIgnoreCase (tags[i]), 0);
        }
    }

    // Splits on whitespace, drops the empty piece from the double space and lowercases each word.
    EXPECT_EQ (sarvik::tagsFromText ("Vocal  LEAD smooth"), juce::StringArray ({ "vocal", "lead", "smooth" }));

    // Out-of-range programs give an empty name; a valid one reads "category - preset name".
    EXPECT_EQ (sarvik::programName (-1), "");
    EXPECT_EQ (sarvik::programName (44), "");
    EXPECT_EQ (sarvik::programName (0), "Default");
    EXPECT_EQ (sarvik::programName (1), "Vocals - Vocal - Lift");
}
} // namespace
