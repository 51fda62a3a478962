// Help tips for every parameter and mode, and the support summary.
#include "core/MirraProcessor.h"
#include "editor/HelpTexts.h"
#include "online/Diagnostics.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
// The separator between a tip's title and its text; every expected tip below is built as title +
// dot + text, so the help texts and these checks must use the same string.
const juce::String dot (juce::CharPointer_UTF8 (" \xc2\xb7 "));
} // namespace

// Checks the tip table two ways: how many of the processor's parameters have a non-empty tip, and
// each listed id's title, separator and sentence.
TEST (HelpTexts, EveryParameterHasATitledTip)
{
    const std::pair<const char*, const char*> rows[] = {
        { "mode", "MODE" },           { "amount", "AMOUNT" },     { "toneLow", "LOW" },         { "toneHigh", "HIGH" },
        { "mix", "MIX" },             { "gain", "GAIN" },         { "character", "CHARACTER" }, { "bypass", "BYPASS" },
        { "os", "OVERSAMPLING" },     { "autoGain", "AUTO GAIN" }, { "headroom", "HEADROOM" },  { "unitSerial", "UNIT" },
        { "tolerance", "TOLERANCE" },
    };

    MirraProcessor processor;
    // Parameters that carry no ID fail the cast and are not counted, and neither are IDs whose tip
    // is empty.
    int parametersWithTips = 0;
    for (auto* parameter : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            parametersWithTips += sarvik::ui::tipFor (withId->paramID).isNotEmpty() ? 1 : 0;
    // The table has 13 rows, so adding a parameter with a tip, or losing a tip, changes this count
    // until the table is updated to match.
    EXPECT_EQ (parametersWithTips, (int) std::size (rows)); // every parameter of the processor, no other

    for (const auto& [id, title] : rows)
    {
        const auto tip = sarvik::ui::tipFor (id);
        EXPECT_TRUE (tip.startsWith (juce::String (title) + dot)) << tip;
        // Everything after the first separator is the explanation; it must be longer than 20
        // characters and end in a full stop.
        const auto text = tip.fromFirstOccurrenceOf (dot, false, false);
        EXPECT_GT (text.length(), 20) << id;
        EXPECT_TRUE (text.endsWithChar ('.')) << id;
    }

    // One tip is pinned word for word, so any edit to its wording shows up here.
    EXPECT_EQ (sarvik::ui::tipFor ("mix"), "MIX" + dot + "Blends in the dry signal, latency aligned. 0 % is the dry signal.");
    EXPECT_TRUE (sarvik::ui::tipFor ("os").startsWith ("OVERSAMPLING" + dot));
    // Lookups are exact: the id in capitals, a differently cased id, an empty id or a trailing
    // space all give an empty string.
    for (const auto* none : { "OS", "", "Mix", "mode " })
        EXPECT_EQ (sarvik::ui::tipFor (none), juce::String()) << none;
}

TEST (HelpTexts, ModeTipsFollowTheModeChoices)
{
    // Indices outside 0 to 9, down to the smallest int, are expected to give an empty string
    // rather than any mode's tip.
    const std::pair<int, juce::String> rows[] = {
        { 0, "VOX LIFT" + dot + "Lead vocals that float on top. Smooth, medium attack, programme-dependent release." },
        { 3, "BUS WIDE" + dot + "Stereo buses that should open up. BUS GLUE in mid/side." },
        { 9, "MASTER" + dot + "The full mix. The lowest ratio and the slowest timing: 1 to 2 dB of gentle levelling." },
        { -1, {} },
        { 10, {} },
        { std::numeric_limits<int>::min(), {} },
    };
    for (const auto& [index, tip] : rows)
        EXPECT_EQ (sarvik::ui::modeTip (index), tip) << index;

    // Each tip's title is its mode's name in capitals.
    MirraProcessor processor;
    auto* mode = dynamic_cast<juce::AudioParameterChoice*> (processor.parameters.getParameter ("mode"));
    ASSERT_NE (mode, nullptr);
    // Ten choices are pinned so that the loop below reaches every mode; adding a mode fails here
    // before the title checks run.
    ASSERT_EQ (mode->choices.size(), 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE (sarvik::ui::modeTip (i).startsWith (mode->choices[i].toUpperCase() + dot)) << i;

    // joinTip puts exactly the separator between its two arguments and changes neither of them.
    EXPECT_EQ (sarvik::ui::joinTip ("A", "b."), "A" + dot + "b.");
}

TEST (HelpTexts, SupportInfoHasOneSetupLineBetweenSystemAndPathLines)
{
    MirraProcessor processor;
    // valueText gives a parameter's current value as display text, here the default mode; an
    // unknown or empty id gives "?".
    EXPECT_EQ (sarvik::ui::valueText (processor, "mode"), "Vox Lift");
    EXPECT_EQ (sarvik::ui::valueText (processor, "nothing"), "?");
    EXPECT_EQ (sarvik::ui::valueText (processor, ""), "?");

    const auto lines = juce::StringArray::fromLines (sarvik::ui::supportInfo (processor));
    // 22 is passed in as the build number, and the first summary line is expected to show it as
    // "build 22".
    const auto system = tavrin::diagnostics::systemInfoLines (processor, 22);
    const auto paths = tavrin::diagnostics::pathInfoLines();
    // The summary has exactly the system lines, one setup line and the path lines, with nothing
    // else between or around them.
    ASSERT_EQ (lines.size(), system.size() + 1 + paths.size());

    int setupLines = 0;
    for (const auto& line : lines)
        setupLines += line.startsWith ("Setup:") ? 1 : 0;
    EXPECT_EQ (setupLines, 1);

    EXPECT_TRUE (lines[0].contains ("(build 22, CLAP, 64-bit, built "));
    // The setup line follows the last system line directly and lists mode, oversampling, character
    // and headroom by their display text.
    EXPECT_EQ (lines[system.size()], "Setup: mode Vox Lift, OS " + sarvik::ui::valueText (processor, "os") + ", character "
                                         + sarvik::ui::valueText (processor, "character") + ", headroom "
                                         + sarvik::ui::valueText (processor, "headroom"));
    // The path lines follow the setup line in their own order; reading paths[1] needs at least two
    // path lines.
    EXPECT_EQ (lines[system.size() + 1], paths[0]);
    EXPECT_EQ (lines[system.size() + 2], paths[1]);

    // No personal data: the home folder's path appears nowhere.
    const auto text = sarvik::ui::supportInfo (processor);
    EXPECT_FALSE (text.contains (mirra::test::homeFolder().getFullPathName())) << text;
    // The summary ends on its last path line, with no newline after it.
    EXPECT_FALSE (text.endsWithChar ('\n'));
}
