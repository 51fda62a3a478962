/*
 * Tests the preset value helpers against a live processor's parameter state: capturing the nine
 * preset parameters, writing a preset file and reading it back, converting stored values with
 * fallback and clamping, filling partial sets with defaults, and reading factory preset values.
 * The PresetValues fixture derives from UserFilesTest, so each test starts with no user preset
 * folder on disk. applyPresetValues and countPresetChanges both report how many parameters differ
 * from the given values, so a second apply of the same set returns zero.
 */
#include "core/MirraProcessor.h"
#include "core/ParameterLayout.h"
#include "UserFilesFixture.h"

namespace
{
using namespace sarvik;

class PresetValues : public mirra::test::UserFilesTest
{
protected:
    MirraProcessor processor;
    // This refers into processor, so processor must be declared first and constructed before this
    // reference binds.
    juce::AudioProcessorValueTreeState& state = processor.parameters;

    // The id must name a parameter of the layout, since the result of getParameter is dereferenced
    // without a check.
    juce::RangedAudioParameter& param (const char* id) { return *state.getParameter (id); }
    // Takes a value in the parameter's own range, such as 5 for mode or 21.7 dB for headroom, and
    // converts it to the 0..1 form that host calls use.
    void setPlain (const char* id, float plain) { param (id).setValueNotifyingHost (param (id).convertTo0to1 (plain)); }
};

TEST_F (PresetValues, CaptureHoldsTheNinePresetParametersInOrder)
{
    // The order of the captured set is the order in which presets store their values.
    const auto values = capturePresetValues (state);
    ASSERT_EQ (values.size(), 9);
    const char* expected[] = { "mode", "amount", "toneLow", "toneHigh", "mix", "gain", "character", "autoGain", "headroom" };
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ (values.getName (i).toString(), expected[i]);

    // These four ids stay out of presets, and the match is case-sensitive, so "Bypass" is not
    // excluded.
    for (auto id : { "bypass", "os", "unitSerial", "tolerance" })
        EXPECT_TRUE (isExcludedFromPresets (id)) << id;
    EXPECT_FALSE (isExcludedFromPresets ("Bypass"));
    EXPECT_FALSE (isExcludedFromPresets ("amount"));
}

TEST_F (PresetValues, WriteAndReadBackKeepsEveryValueExactly)
{
    // Normalised 0.6 on the 0..100 range is 60, held as a float, which widens to the double
    // 60.00000381469727 seen below.
    param (ids::amount).setValueNotifyingHost (0.6f);
    setPlain (ids::toneLow, 0.3f);
    setPlain (ids::mode, 5.0f);
    setPlain (ids::headroom, 21.7f);

    const PresetFile written { "Round Trip", {}, capturePresetValues (state) };
    const auto file = userPresetFolder().getChildFile ("Round Trip.mirra46");
    ASSERT_TRUE (userPresetFolder().createDirectory());
    ASSERT_TRUE (writePresetFile (file, written));

    const auto read = readPresetFile (file);
    ASSERT_TRUE (read.has_value());
    EXPECT_EQ ((double) read->values["amount"], 60.00000381469727);
    // The file text keeps the full double form of the float value, so reading it back gives the
    // identical number.
    EXPECT_TRUE (file.loadFileAsString().contains ("amount=\"60.00000381469727\""));
    ASSERT_EQ (read->values.size(), 9);
    for (const auto& v : written.values)
        EXPECT_EQ ((float) (double) read->values[v.name], (float) (double) v.value) << v.name.toString();

    // Loading it back onto defaults moves the four changed parameters and nothing else.
    processor.parameters.getParameter (ids::amount)->setValueNotifyingHost (param (ids::amount).getDefaultValue());
    // Only amount has been returned to its default, so exactly one parameter differs from the
    // file; once it is applied, none differ.
    EXPECT_EQ (countPresetChanges (state, read->values), 1);
    EXPECT_EQ (applyPresetValues (state, read->values), 1);
    EXPECT_EQ (countPresetChanges (state, read->values), 0);
    EXPECT_EQ (applyPresetValues (state, read->values), 0);
}

TEST_F (PresetValues, ValueForFallsBackAndClamps)
{
    auto& amount = param (ids::amount); // 0..100, default 50
    auto& mode = param (ids::mode);     // choice 0..9
    struct Case
    {
        const char* what;
        juce::var stored;
        float expected;
    };
    // Numbers, integers, bools and numeric text are all read as numbers (true reads as 1). Values
    // outside 0..100 are clamped to the nearest end, while NaN, infinity and arrays fall back to
    // the default of 50.
    const Case cases[] = {
        { "number", 12.5, 12.5f },
        { "integer", 7, 7.0f },
        { "bool", true, 1.0f },
        { "text number", "33.25", 33.25f },
        { "above range", 250.0, 100.0f },
        { "below range", -5.0, 0.0f },
        { "not a number", std::numeric_limits<double>::quiet_NaN(), 50.0f },
        { "infinite", std::numeric_limits<double>::infinity(), 50.0f },
        { "array", juce::Array<juce::var> { 1, 2 }, 50.0f },
    };
    for (const auto& c : cases)
    {
        juce::NamedValueSet source;
        source.set ("amount", c.stored);
        EXPECT_EQ (presetValueFor (amount, source), c.expected) << c.what;
    }
    // A key that is missing from the source also yields the default.
    EXPECT_EQ (presetValueFor (amount, {}), 50.0f);

    // Clamped, not snapped: the choice snaps when the value is applied.
    juce::NamedValueSet source;
    source.set ("mode", 2.4);
    EXPECT_FLOAT_EQ (presetValueFor (mode, source), 2.4f);
    EXPECT_EQ (applyPresetValues (state, source), 1);
    // The applied 2.4 is stored as choice 2.
    EXPECT_EQ (state.getRawParameterValue (ids::mode)->load(), 2.0f);
}

TEST_F (PresetValues, ResolveFillsMissingWithDefaultsAndIgnoresExcluded)
{
    // The source mixes one preset parameter, two excluded ids and an unknown key.
    juce::NamedValueSet source;
    source.set ("mix", 40.0);
    source.set ("bypass", 1.0);
    source.set ("os", 3.0);
    source.set ("somethingElse", 3.0);

    // Every preset parameter comes out: mix from the source and the rest from their defaults
    // (amount 50, headroom 18), while excluded and unknown keys are dropped.
    const auto resolved = resolvePresetValues (state, source);
    ASSERT_EQ (resolved.size(), 9);
    EXPECT_EQ ((double) resolved["mix"], 40.0);
    EXPECT_EQ ((double) resolved["amount"], 50.0);
    EXPECT_EQ ((double) resolved["headroom"], 18.0);
    EXPECT_FALSE (resolved.contains ("bypass"));

    // Only mix changes, so bypass keeps 0 and os keeps its default of 1 although the source asks
    // for 1 and 3.
    EXPECT_EQ (applyPresetValues (state, source), 1);
    EXPECT_EQ (state.getRawParameterValue (ids::bypass)->load(), 0.0f);
    EXPECT_EQ (state.getRawParameterValue (ids::os)->load(), 1.0f);
}

TEST_F (PresetValues, FactoryValues)
{
    // The first factory preset holds no values of its own.
    EXPECT_EQ (factoryPresetValues (factoryPresets()[0]).size(), 0);

    // This assumes the name is found, since the returned index is cast straight to size_t.
    const auto bass = factoryPresetValues (factoryPresets()[(size_t) findFactoryPreset ("Bass - Steady")]);
    ASSERT_EQ (bass.size(), 9);
    EXPECT_EQ ((double) bass["mode"], 5.0);
    EXPECT_EQ ((double) bass["toneLow"], 1.0);

    EXPECT_EQ (applyPresetValues (state, bass), 2); // mode and toneLow differ from the defaults
    // After the apply, the state matches the preset and nothing is left to change.
    EXPECT_EQ (countPresetChanges (state, bass), 0);
}
} // namespace
