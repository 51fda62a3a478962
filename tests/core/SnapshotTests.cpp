/*
 * Tests the snapshot the processor hands to its sibling, comparing the text from snapshotToJson in
 * full against expectedJson. expectedJson builds the document line by line: fixed header members,
 * then preset, category and tags, then 25 params in a fixed order, four tone values, and macro
 * mode and amount, all joined with CR LF. The HandOver fixture loads factory presets by name
 * through applyPresetValues. Further tests cover when a preset reports factory category and tags,
 * and the threshold at which tone counts as flat.
 */
#include "core/MirraProcessor.h"
#include "core/ParameterLayout.h"
#include "core/Platform.h"
#include "core/PresetFiles.h"

#include <gtest/gtest.h>

namespace
{
// Values are kept as literal text, so number forms such as "0.4000000059604645" (a float widened
// to double) are compared exactly.
struct Expected
{
    const char* preset;
    const char* category;
    const char* tags[2];
    std::vector<const char*> params; // the values, in the document's order
    const char* tone[4];
    const char* mode;
    const char* amount;
};

// The whole document as the sibling reads it: member order, number forms, CR LF.
juce::String expectedJson (const Expected& e)
{
    static const char* paramKeys[] = { "threshold", "ratio",  "attack",  "release",  "arMode",   "arStep", "gain",
                                       "mix",       "drive",  "cell",    "stereoMode", "linkAmt", "inTrim", "outTrim",
                                       "autoGain",  "scHpf",  "scTilt",  "scBand",   "character", "headroom", "delta",
                                       "dry",       "noise",  "extSc",   "scListen" };
    static const char* toneKeys[] = { "lowDb", "highDb", "lowHz", "highHz" };
    // Builds one line: the indent, the quoted key, then the value as given (callers quote strings
    // themselves), with a trailing comma unless it is the last member.
    const auto member = [] (int indent, const juce::String& key, const juce::String& value, bool last) {
        return juce::String::repeatedString (" ", indent) + "\"" + key + "\": " + value + (last ? "" : ",");
    };
    const auto quoted = [] (const juce::String& t) { return "\"" + t + "\""; };

    juce::StringArray lines { "{" };
    lines.add (member (2, "format", quoted ("tavrin.snapshot/1"), false));
    lines.add (member (2, "product", quoted ("MIRRA-46"), false));
    lines.add (member (2, "version", quoted ("1.0.1"), false));
    lines.add (member (2, "target", quoted ("SARVIK-58"), false));
    lines.add (member (2, "preset", quoted (e.preset), false));
    lines.add (member (2, "category", quoted (e.category), false));
    // The tags array is written for exactly two tags, and only the first has a comma.
    lines.addArray ({ "  \"tags\": [", "    " + quoted (e.tags[0]) + ",", "    " + quoted (e.tags[1]), "  ],", "  \"params\": {" });
    // The params given must match the 25 keys one for one.
    EXPECT_EQ (e.params.size(), std::size (paramKeys));
    for (size_t i = 0; i < e.params.size(); ++i)
        lines.add (member (4, paramKeys[i], e.params[i], i + 1 == e.params.size()));
    lines.addArray ({ "  },", "  \"tone\": {" });
    for (int i = 0; i < 4; ++i)
        lines.add (member (4, toneKeys[i], e.tone[i], i == 3));
    lines.addArray ({ "  },", "  \"macro\": {", member (4, "mode", quoted (e.mode), false),
                      member (4, "amount", e.amount, true), "  }", "}" });
    // Lines are joined with CR LF, with no line break after the closing brace.
    return lines.joinIntoString ("\r\n");
}

class HandOver : public ::testing::Test
{
protected:
    MirraProcessor processor;

    void load (const char* name)
    {
        const auto index = sarvik::findFactoryPreset (name);
        ASSERT_GE (index, 0);
        // Only parameter values are applied, not the preset's identity, so BassSteady passes the
        // name to siblingSnapshot.
        sarvik::applyPresetValues (processor.parameters, sarvik::factoryPresetValues (sarvik::factoryPresets()[(size_t) index]));
    }
};

TEST_F (HandOver, DefaultOnAFreshInstance)
{
    // A fresh instance reports "Default" in category Init, with macro mode "Vox Lift" at 50.
    EXPECT_EQ (tavrin::snapshotToJson (processor.siblingSnapshot()),
               expectedJson ({ "Default", "Init", { "default", "init" },
                               { "-4.0", "3.0", "10.0", "0.4000000059604645", "2", "0", "4.099999904632568", "100.0",
                                 "1.0", "0.5", "1", "100.0", "0.0", "0.0", "0", "80.0", "0.0", "0", "0", "18.0", "0",
                                 "-48.0", "0", "0", "0" },
                               { "0.0", "0.0", "100.0", "10000.0" }, "Vox Lift", "50.0" }));
}

TEST_F (HandOver, BassSteady)
{
    load ("Bass - Steady");
    // The bass job has no side-chain high-pass (0 Hz): the sibling is told 19.
    EXPECT_EQ (tavrin::snapshotToJson (processor.siblingSnapshot ("Bass - Steady")),
               expectedJson ({ "Bass - Steady", "Bass", { "bass", "steady" },
                               { "-2.0", "4.0", "8.0", "0.300000011920929", "2", "0", "1.5", "100.0", "1.5",
                                 "0.4000000059604645", "1", "100.0", "0.0", "0.0", "0", "19.0", "0.0", "0", "0",
                                 "18.0", "0", "-48.0", "0", "0", "0" },
                               { "1.0", "0.0", "60.0", "5000.0" }, "Bass", "50.0" }));
}

TEST_F (HandOver, PresetIdentity)
{
    // Any preset named like a factory preset reports the factory category and tags, also a
    // user preset of that name.
    processor.platform.setIdentity ({ "Bass - Steady", sarvik::Platform::user, 0 }, false);
    auto snapshot = processor.siblingSnapshot();
    EXPECT_EQ (snapshot.preset, "Bass - Steady");
    EXPECT_EQ (snapshot.category, "Bass");
    EXPECT_EQ (snapshot.tags, juce::StringArray ({ "bass", "steady" }));

    processor.platform.setIdentity ({ "My Own Preset", sarvik::Platform::file, 0 }, false);
    snapshot = processor.siblingSnapshot();
    EXPECT_EQ (snapshot.preset, "My Own Preset");
    EXPECT_EQ (snapshot.category, "");
    const auto json = tavrin::snapshotToJson (snapshot);
    // With no tags, the array is written inline as "[]".
    EXPECT_TRUE (json.contains ("\"category\": \"\",\r\n  \"tags\": [],\r\n")) << json;

    // Normalised 1.0 puts mode at the top of its choice range, which the macro reports as
    // "Master".
    processor.parameters.getParameter (sarvik::ids::mode)->setValueNotifyingHost (1.0f);
    snapshot = processor.siblingSnapshot ("x");
    EXPECT_EQ (snapshot.extra["macro"]["mode"].toString(), "Master");
}

TEST (HandOverTone, FlatBelowFiveHundredthsOfADecibel)
{
    struct Case
    {
        float low, high;
        bool flat;
    };
    // Tone is flat only while both shelves are within 0.05 dB of zero: ±0.049 counts as flat,
    // while 0.05 on either shelf does not.
    const Case cases[] = { { 0.0f, 0.0f, true },     { 0.049f, -0.049f, true }, { 0.05f, 0.0f, false },
                           { 0.0f, -0.05f, false }, { 1.0f, 0.0f, false } };
    for (const auto& c : cases)
    {
        EngineSettings settings;
        settings.toneLowDb = c.low;
        settings.toneHighDb = c.high;
        EXPECT_EQ (sarvik::isToneFlat (sarvik::siblingSnapshotFromSettings (settings, "Bass", 50.0f)), c.flat)
            << c.low << " " << c.high;
    }
    // A default-constructed snapshot also counts as flat.
    EXPECT_TRUE (sarvik::isToneFlat (tavrin::Snapshot {}));
}
} // namespace
