/*
 * Checks the text helpers that parameters use to show and read values, the unit-serial format, and
 * the layout from sarvik::createParameterLayout. The layout tests cover parameter order, defaults,
 * automatability, clamping of the serial default and round trips through each parameter's own text
 * conversion. LayoutTest builds a fresh AudioProcessorValueTreeState over a BareProcessor for each
 * serial.
 */
#include "core/ParameterLayout.h"
#include "support/BareProcessor.h"

#include <gtest/gtest.h>

namespace
{
struct TextCase
{
    float value;
    const char* text;
};

TEST (ParameterText, DecibelsRoundHalfToEvenTenth)
{
    // Rounds to a tenth with ties to even, so 0.25 shows +0.2. Positive values get a plus sign,
    // and zero and tiny negatives such as -0.04 show as 0.0 with no sign.
    const TextCase cases[] = { { 0.04f, "0.0 dB" }, { -0.06f, "-0.1 dB" }, { 0.25f, "+0.2 dB" },
                               { 6.0f, "+6.0 dB" }, { 3.5f, "+3.5 dB" },  { -0.1f, "-0.1 dB" },
                               { 0.0f, "0.0 dB" },  { -0.04f, "0.0 dB" } };
    for (const auto& c : cases)
        EXPECT_EQ (sarvik::decibelText (c.value), c.text) << c.value;
}

TEST (ParameterText, PercentAndHeadroom)
{
    // Whole percent with ties to even: both 49.5 and 50.5 give 50.
    EXPECT_EQ (sarvik::percentText (49.5f), "50 %");
    EXPECT_EQ (sarvik::percentText (50.5f), "50 %");
    EXPECT_EQ (sarvik::percentText (0.0f), "0 %");
    EXPECT_EQ (sarvik::headroomText (18.0f), "0 dBFS = +18.0 dBu");
}

TEST (ParameterText, TextToValue)
{
    // Reads the number after the label, or takes a bare number as it stands.
    EXPECT_FLOAT_EQ (sarvik::headroomNumber ("0 dBFS = +20.0 dBu"), 20.0f);
    EXPECT_FLOAT_EQ (sarvik::headroomNumber ("20"), 20.0f);
    // Leading spaces are skipped; text with no leading number reads as 0.
    EXPECT_FLOAT_EQ (sarvik::leadingNumber ("  -3.5 dB"), -3.5f);
    EXPECT_FLOAT_EQ (sarvik::leadingNumber ("abc"), 0.0f);
    // Non-finite readings never reach a parameter.
    for (auto text : { "nan", "inf", "-inf", "1e999", "-1e999" })
        EXPECT_EQ (sarvik::leadingNumber (text), 0.0f) << text;
    EXPECT_EQ (sarvik::headroomNumber ("0 dBFS = nan"), 0.0f);
}

TEST (UnitSerial, TextAndParsing)
{
    // A fixed "046-" prefix, then the number zero-padded to four digits.
    EXPECT_EQ (sarvik::unitSerialText (42), "046-0042");
    EXPECT_EQ (sarvik::unitSerialText (7), "046-0007");
    EXPECT_EQ (sarvik::unitSerialText (9999), "046-9999");

    // Only the part after the last dash counts, and its digits are read through letters: "12-34"
    // gives 34 and "1a2b" gives 12. Text with no digits gives 0.
    const std::pair<const char*, int> cases[] = { { "046-0123", 123 }, { "0123", 123 }, { "046-7", 7 }, { "7", 7 },
                                                  { "12-34", 34 },     { "", 0 },       { "abc", 0 },   { "1a2b", 12 } };
    for (const auto& [text, value] : cases)
        EXPECT_EQ (sarvik::parseUnitSerial (text), value) << text;

    // Too many digits saturate at the largest int instead of wrapping.
    EXPECT_EQ (sarvik::parseUnitSerial ("99999999999999999999999999"), std::numeric_limits<int>::max());
}

class LayoutTest : public ::testing::Test
{
protected:
    using Holder = mirra::test::BareProcessor;

    // The serial passed in becomes the unitSerial default. The state keeps a reference to holder,
    // so holder must be declared first and outlive it.
    static std::unique_ptr<juce::AudioProcessorValueTreeState> makeState (Holder& holder, int serial)
    {
        return std::make_unique<juce::AudioProcessorValueTreeState> (holder, nullptr, "MIRRA", sarvik::createParameterLayout (serial));
    }
};

TEST_F (LayoutTest, ParametersInOrderWithDefaults)
{
    Holder holder;
    auto state = makeState (holder, 42);
    const auto& params = holder.getParameters();
    // Parameters are registered in exactly the order of ids::all.
    ASSERT_EQ (params.size(), sarvik::ids::count);
    for (int i = 0; i < sarvik::ids::count; ++i)
        EXPECT_EQ (dynamic_cast<juce::AudioProcessorParameterWithID*> (params[i])->paramID, sarvik::ids::all[i]);

    // Plain-unit defaults; unitSerial takes the 42 given to makeState.
    const std::pair<const char*, float> defaults[] = { { "mode", 0 }, { "amount", 50 }, { "toneLow", 0 }, { "toneHigh", 0 },
                                                       { "mix", 100 }, { "gain", 0 }, { "character", 0 }, { "bypass", 0 },
                                                       { "os", 1 }, { "autoGain", 0 }, { "headroom", 18 }, { "unitSerial", 42 },
                                                       { "tolerance", 1 } };
    for (const auto& [id, value] : defaults)
        EXPECT_EQ (state->getRawParameterValue (id)->load(), value) << id;

    for (auto* p : params)
    {
        const auto id = dynamic_cast<juce::AudioProcessorParameterWithID*> (p)->paramID;
        // Every parameter is automatable except unitSerial and tolerance.
        EXPECT_EQ (p->isAutomatable(), id != "unitSerial" && id != "tolerance") << id;
    }
}

TEST_F (LayoutTest, SerialDefaultIsLimited)
{
    // The serial default is clamped to 1..9999: 0 and -5 become 1, and 12000 becomes 9999.
    const std::pair<int, float> cases[] = { { 0, 1.0f }, { -5, 1.0f }, { 12000, 9999.0f }, { 500, 500.0f } };
    for (const auto& [serial, expected] : cases)
    {
        Holder holder;
        auto state = makeState (holder, serial);
        EXPECT_EQ (state->getRawParameterValue ("unitSerial")->load(), expected) << serial;
    }
}

TEST_F (LayoutTest, TextRoundTripThroughParameters)
{
    Holder holder;
    auto state = makeState (holder, 42);
    auto* serial = state->getParameter ("unitSerial");
    EXPECT_EQ (serial->getText (serial->getValue(), 100), "046-0042");
    // Empty text parses to 0, which the range then raises to 1.
    EXPECT_EQ (serial->convertFrom0to1 (serial->getValueForText ("")), 1.0f); // clamped to the range
    EXPECT_EQ (serial->convertFrom0to1 (serial->getValueForText ("12-34")), 34.0f);

    auto* headroom = state->getParameter ("headroom");
    EXPECT_EQ (headroom->getCurrentValueAsText(), "0 dBFS = +18.0 dBu");
    EXPECT_FLOAT_EQ (headroom->convertFrom0to1 (headroom->getValueForText ("0 dBFS = +20.0 dBu")), 20.0f);

    auto* mix = state->getParameter ("mix");
    for (auto text : { "nan", "inf", "1e999" })
        EXPECT_TRUE (std::isfinite (mix->getValueForText (text))) << text;

    auto* mode = state->getParameter ("mode");
    // Index 4 reads "Drums". "Master" maps to normalised 1.0, the last choice.
    EXPECT_EQ (mode->getText (mode->convertTo0to1 (4.0f), 100), "Drums");
    EXPECT_EQ (mode->getValueForText ("Master"), 1.0f);
    // The defaults 1 for os and 1 for tolerance show as "2x" and "Light".
    EXPECT_EQ (state->getParameter ("os")->getCurrentValueAsText(), "2x");
    EXPECT_EQ (state->getParameter ("tolerance")->getCurrentValueAsText(), "Light");
}
} // namespace
