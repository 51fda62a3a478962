/*
 * Turns two constant tables into display strings of the form title, separator, text: one table
 * holds mode tips by choice index, the other parameter tips by ID. Parameter tips go through a map
 * built once on first lookup, so later lookups are a tree search. The support summary reads
 * current parameter values as text from the processor's parameter tree and places them between the
 * diagnostics lines.
 */
#include "editor/HelpTexts.h"

#include "core/MirraProcessor.h"
#include "online/Diagnostics.h"
#include "online/ProductInfo.h"

#include <array>
#include <map>

namespace sarvik::ui
{
namespace
{
// Both fields point at string literals, so the tables can be constexpr and need no construction at
// start-up.
struct Tip
{
    const char* title;
    const char* text;
};

// In the order of the "mode" parameter's choices.
constexpr std::array<Tip, 10> modeTips { {
    { "VOX LIFT", "Lead vocals that float on top. Smooth, medium attack, programme-dependent release." },
    { "VOX CLOSE", "Dense, upfront vocals and voice-over. Firmer ratio, faster attack." },
    { "BUS GLUE", "Drum, music and mix buses. Low ratio, slow attack and release: holds a bus together." },
    { "BUS WIDE", "Stereo buses that should open up. BUS GLUE in mid/side." },
    { "DRUMS", "Drum bus and room mics. Fast timing, higher ratio, more tube drive: punch and size." },
    { "BASS", "Bass guitar and synth bass. Steady levelling with the full low end in the detector." },
    { "KEYS", "Piano, electric piano and pads. Gentle, with a slower release that follows the playing." },
    { "GTR WIDE", "Stereo or double-tracked guitars. Mid/side levelling that keeps the width." },
    { "ACOUSTIC", "Acoustic guitar, strings, ukulele. Quick enough for picking; strums do not pump." },
    { "MASTER", "The full mix. The lowest ratio and the slowest timing: 1 to 2 dB of gentle levelling." },
} };

struct ParameterTip
{
    const char* id;
    Tip tip;
};

// Each id must match the parameter ID exactly, since lookups compare case-sensitively.
constexpr std::array<ParameterTip, 13> parameterTips { {
    { "mode", { "MODE", "Picks the job: each mode sets the opto timing, the detector filter and the stereo mode." } },
    { "amount", { "AMOUNT", "How much the mode compresses: 50 % is its sweet spot, 0 % passes the signal uncompressed." } },
    { "toneLow", { "LOW", "Lifts or cuts the lows after the compression, up to 6 dB." } },
    { "toneHigh", { "HIGH", "Lifts or cuts the highs after the compression, up to 6 dB." } },
    { "mix", { "MIX", "Blends in the dry signal, latency aligned. 0 % is the dry signal." } },
    { "gain", { "GAIN", "Final output level, -12 to +12 dB." } },
    { "character", { "CHARACTER", "Classic, Punch (harder and faster), Silk (an older, warmer cell) or Air (bright)." } },
    { "bypass", { "BYPASS", "Passes the audio through untouched. The latency is kept." } },
    { "os", { "OVERSAMPLING", "Runs the transformers and the tube at 1x to 8x: cleaner when driven, more CPU. 2x is the default." } },
    { "autoGain", { "AUTO GAIN", "Slowly makes up the level lost to gain reduction." } },
    { "headroom", { "HEADROOM", "dBu at 0 dBFS: where your DAW level sits against the unit. Higher drives it harder." } },
    { "unitSerial", { "UNIT", "The unit's serial number: the two channels of each unit differ a little. No. 046-0001 is a matched pair." } },
    { "tolerance", { "TOLERANCE", "How far the unit's two channels drift apart: Off, Light (the default) or Vintage." } },
} };

const std::map<juce::String, juce::String>& tipMap()
{
    // Built on the first call only, and the static's initialisation is thread-safe. emplace keeps
    // the first entry for an ID, so a repeated ID would be ignored.
    static const std::map<juce::String, juce::String> tips = []
    {
        std::map<juce::String, juce::String> map;
        for (const auto& p : parameterTips)
            map.emplace (p.id, joinTip (p.tip.title, p.tip.text));
        return map;
    }();
    return tips;
}
} // namespace

juce::String joinTip (const char* title, const char* text)
{
    // Each part is read as UTF-8, so the separator's multi-byte sequence becomes one character
    // instead of being taken byte by byte.
    return juce::String (juce::CharPointer_UTF8 (title)) + juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 "))
           + juce::String (juce::CharPointer_UTF8 (text));
}

juce::String modeTip (int index)
{
    // Guards both ends: index 10 or -1 gives an empty string instead of a read past the table.
    if (index < 0 || index >= (int) modeTips.size())
        return {};

    const auto& tip = modeTips[(size_t) index];
    return joinTip (tip.title, tip.text);
}

juce::String tipFor (const juce::String& paramID)
{
    const auto& tips = tipMap();
    const auto found = tips.find (paramID);
    // Returns a copy of the stored string, so callers may change it freely.
    return found != tips.end() ? found->second : juce::String();
}

juce::String valueText (MirraProcessor& processor, const juce::String& paramID)
{
    // getParameter yields null for an unknown ID, which falls through to the placeholder.
    if (auto* parameter = processor.parameters.getParameter (paramID))
        return parameter->getCurrentValueAsText();

    return "?";
}

juce::String supportInfo (MirraProcessor& processor)
{
    // The text comes in this order: system lines, the Setup line, then the path lines, one per
    // line with no trailing newline.
    auto lines = tavrin::diagnostics::systemInfoLines (processor, tavrin::online::productBuild);
    lines.add ("Setup: mode " + valueText (processor, "mode") + ", OS " + valueText (processor, "os") + ", character "
               + valueText (processor, "character") + ", headroom " + valueText (processor, "headroom"));
    lines.addArray (tavrin::diagnostics::pathInfoLines());
    return lines.joinIntoString ("\n");
}
} // namespace sarvik::ui
