/*
 * Defines the parameters: the name lists of the choice parameters, functions that show values as
 * text and read typed text back, and the layout the processor's value tree state is built from.
 * formatFixed does its rounding in integers, so 1.25 with one decimal never prints as "1.2000001".
 * Parsing turns non-finite input into 0 and saturates serial digits instead of overflowing. The
 * order of the add calls sets each parameter's position in the processor's flat parameter list.
 */
#include "core/ParameterLayout.h"

#include <cmath>
#include <limits>

namespace sarvik
{
namespace
{
    using Attributes = juce::AudioParameterFloatAttributes;

    // The attribute form of a one-argument value-to-text function (the maximum length is ignored).
    template <typename Fn>
    auto text (Fn fn)
    {
        // This drops the maximum-length argument that the attributes pass along with each value.
        return [fn] (float value, int) { return fn (value); };
    }

    auto number()
    {
        // Typed text reads through leadingNumber, so a non-finite entry becomes 0.
        return [] (const juce::String& t) { return leadingNumber (t); };
    }

    // Interval 0 and skew 1 make a continuous, linear range.
    juce::NormalisableRange<float> linear (float start, float end) { return { start, end, 0.0f, 1.0f, false }; }

    const juce::AudioParameterChoiceAttributes& notAutomatableChoice()
    {
        static const auto attributes = juce::AudioParameterChoiceAttributes().withAutomatable (false);
        return attributes;
    }
} // namespace

const juce::StringArray& modeNames()
{
    // A name's position is the choice index the parameter stores, so reordering a list changes
    // what saved values and presets select.
    static const juce::StringArray names { "Vox Lift", "Vox Close", "Bus Glue", "Bus Wide", "Drums",
                                           "Bass",     "Keys",      "Gtr Wide", "Acoustic", "Master" };
    return names;
}

const juce::StringArray& characterNames()
{
    static const juce::StringArray names { "Classic", "Punch", "Silk", "Air" };
    return names;
}

const juce::StringArray& oversamplingNames()
{
    static const juce::StringArray names { "1x", "2x", "4x", "8x" };
    return names;
}

const juce::StringArray& toleranceNames()
{
    static const juce::StringArray names { "Off", "Light", "Vintage" };
    return names;
}

juce::String formatFixed (double value, int decimals, bool showPlus)
{
    // scale is 10^decimals, so one decimal gives 10.
    long long scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;

    const double scaled = value * (double) scale;
    // Out-of-range or non-finite values have no digits worth showing; clamp them to the type.
    const long long n = std::isfinite (scaled) && std::abs (scaled) < 9.0e18 ? std::llrint (scaled) : 0;
    const unsigned long long magnitude = n < 0 ? 0ull - (unsigned long long) n : (unsigned long long) n;

    juce::String digits;
    // The whole and fraction parts both come from the integer, and the fraction is padded: 0.05 at
    // two decimals is 5, printed as "0.05".
    if (decimals > 0)
        digits = juce::String (magnitude / (unsigned long long) scale) + "."
                 + juce::String (magnitude % (unsigned long long) scale).paddedLeft ('0', decimals);
    else
        digits = juce::String (magnitude);

    // The sign follows the rounded value, so -0.04 at one decimal prints "0.0", with neither "-"
    // nor "+".
    if (n < 0)
        return "-" + digits;
    if (showPlus && n > 0)
        return "+" + digits;
    return digits;
}

juce::String percentText (float value) { return formatFixed (value, 0, false) + " %"; }
juce::String decibelText (float value) { return formatFixed (value, 1, true) + " dB"; }
// For example, 18 shows as "0 dBFS = +18.0 dBu".
juce::String headroomText (float value) { return "0 dBFS = " + formatFixed (value, 1, true) + " dBu"; }

float leadingNumber (const juce::String& t)
{
    // A typed "nan", "inf" or "1e999" must never become a parameter value: no finite number reads as 0.
    const float value = t.getFloatValue();
    return std::isfinite (value) ? value : 0.0f;
}

float headroomNumber (const juce::String& t)
{
    // Reading starts after the last '=', so the shown headroom text reads back as its dBu value
    // rather than the 0 before the '='. Text without '=' is read whole.
    const int equals = t.lastIndexOfChar ('=');
    return leadingNumber (equals >= 0 ? t.substring (equals + 1) : t);
}

// The serial is padded to four digits: 46 gives "046-0046".
juce::String unitSerialText (int serial) { return "046-" + juce::String (serial).paddedLeft ('0', 4); }

int parseUnitSerial (const juce::String& t)
{
    // Only digits after the last dash count, and other characters are skipped. "046-0123" gives
    // 123, "12a3" gives 123, text without digits gives 0, and "-5" gives 5.
    const int dash = t.lastIndexOfChar ('-');
    const auto tail = dash >= 0 ? t.substring (dash + 1) : t;

    // Saturate rather than overflow on very long digit strings.
    long long value = 0;
    for (auto c : tail)
    {
        if (c < '0' || c > '9')
            continue;
        value = value * 10 + (c - '0');
        if (value > std::numeric_limits<int>::max())
            return std::numeric_limits<int>::max();
    }
    return (int) value;
}

juce::String onOffText (bool on) { return on ? "ON" : "OFF"; }

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout (int defaultUnitSerial)
{
    using juce::ParameterID;
    // Each float kind pairs a label with its text functions, so the host shows and parses values
    // the same way the plug-in does.
    auto percent = Attributes().withLabel ("%").withStringFromValueFunction (text (percentText)).withValueFromStringFunction (number());
    auto decibels = Attributes().withLabel ("dB").withStringFromValueFunction (text (decibelText)).withValueFromStringFunction (number());
    auto headroom = Attributes().withLabel ("dBu").withStringFromValueFunction (text (headroomText))
                        .withValueFromStringFunction ([] (const juce::String& t) { return headroomNumber (t); });
    // The serial cannot be automated, and it shows and reads through unitSerialText and
    // parseUnitSerial.
    auto serial = juce::AudioParameterIntAttributes()
                      .withStringFromValueFunction ([] (int v, int) { return unitSerialText (v); })
                      .withValueFromStringFunction ([] (const juce::String& t) { return parseUnitSerial (t); })
                      .withAutomatable (false);

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // Every ID carries version hint 1.
    layout.add (std::make_unique<juce::AudioParameterChoice> (ParameterID { ids::mode, 1 }, "Mode", modeNames(), 0));
    layout.add (std::make_unique<juce::AudioParameterFloat> (ParameterID { ids::amount, 1 }, "Amount", linear (0.0f, 100.0f), 50.0f, percent));
    layout.add (std::make_unique<juce::AudioParameterFloat> (ParameterID { ids::toneLow, 1 }, "Tone Low", linear (-6.0f, 6.0f), 0.0f, decibels));
    layout.add (std::make_unique<juce::AudioParameterFloat> (ParameterID { ids::toneHigh, 1 }, "Tone High", linear (-6.0f, 6.0f), 0.0f, decibels));
    layout.add (std::make_unique<juce::AudioParameterFloat> (ParameterID { ids::mix, 1 }, "Mix", linear (0.0f, 100.0f), 100.0f, percent));
    layout.add (std::make_unique<juce::AudioParameterFloat> (ParameterID { ids::gain, 1 }, "Gain", linear (-12.0f, 12.0f), 0.0f, decibels));
    layout.add (std::make_unique<juce::AudioParameterChoice> (ParameterID { ids::character, 1 }, "Character", characterNames(), 0));
    layout.add (std::make_unique<juce::AudioParameterBool> (ParameterID { ids::bypass, 1 }, "Bypass", false));
    // Oversampling defaults to index 1, "2x".
    layout.add (std::make_unique<juce::AudioParameterChoice> (ParameterID { ids::os, 1 }, "Oversampling", oversamplingNames(), 1));
    layout.add (std::make_unique<juce::AudioParameterBool> (ParameterID { ids::autoGain, 1 }, "Auto-gain", false));
    // Headroom is the dBu level of 0 dBFS, from 12 to 24, with 18 by default.
    layout.add (std::make_unique<juce::AudioParameterFloat> (ParameterID { ids::headroom, 1 }, "Headroom", linear (12.0f, 24.0f), 18.0f, headroom));
    layout.add (std::make_unique<juce::AudioParameterInt> (ParameterID { ids::unitSerial, 1 }, "Unit Serial", 1, 9999,
                                                           juce::jlimit (1, 9999, defaultUnitSerial), serial));
    // Tolerance defaults to index 1, "Light", and cannot be automated.
    layout.add (std::make_unique<juce::AudioParameterChoice> (ParameterID { ids::tolerance, 1 }, "Tolerance", toleranceNames(), 1,
                                                              notAutomatableChoice()));
    return layout;
}
} // namespace sarvik
