#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace sarvik
{
// Parameter IDs, in the processor's parameter order (host list, state, MIDI-learn indexes).
namespace ids
{
    inline constexpr const char* mode = "mode";
    inline constexpr const char* amount = "amount";
    inline constexpr const char* toneLow = "toneLow";
    inline constexpr const char* toneHigh = "toneHigh";
    inline constexpr const char* mix = "mix";
    inline constexpr const char* gain = "gain";
    inline constexpr const char* character = "character";
    inline constexpr const char* bypass = "bypass";
    inline constexpr const char* os = "os";
    inline constexpr const char* autoGain = "autoGain";
    inline constexpr const char* headroom = "headroom";
    inline constexpr const char* unitSerial = "unitSerial";
    inline constexpr const char* tolerance = "tolerance";

    inline constexpr int count = 13;
    inline constexpr const char* all[count] = { mode, amount, toneLow, toneHigh, mix, gain, character,
                                                bypass, os, autoGain, headroom, unitSerial, tolerance };
} // namespace ids

// The ten jobs, indexed by the "mode" choice; other code names a mode through this list.
const juce::StringArray& modeNames();
const juce::StringArray& characterNames();
const juce::StringArray& oversamplingNames();
const juce::StringArray& toleranceNames();

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout (int defaultUnitSerial);

juce::String unitSerialText (int serial);
int parseUnitSerial (const juce::String& text);
juce::String onOffText (bool on);

// The value-to-text and text-to-value laws of the parameters.
juce::String formatFixed (double value, int decimals, bool showPlus);
juce::String percentText (float value);
juce::String decibelText (float value);
juce::String headroomText (float value);
float leadingNumber (const juce::String& text);
float headroomNumber (const juce::String& text);
} // namespace sarvik
