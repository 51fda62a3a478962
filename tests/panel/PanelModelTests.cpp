/*
 * Tests the panel model's pure functions: the needle's spring motion towards a gain-reduction
 * target, the clamp on tick duration, the LED level, frame choice for image strips, the drag,
 * wheel and bank hit laws, the number-text check, popup placement, and reading layout geometry
 * from JSON. The settle helper steps a needle in 16 ms ticks towards a fixed reading, and
 * shownAngle maps its position onto a scale starting at -48° and spanning 96°, so each case can
 * state the final angle.
 */
#include "editor/PanelModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace sarvik::ui::panelModel;

namespace
{
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

// 0.017453292 is π/180, turning radians into degrees.
float degrees (float radians) { return radians / 0.017453292f; }

// Ticks of 16 ms for the given seconds toward a fixed meter reading.
Needle settle (float meterDb, float bypassRaw = 0.0f, Needle start = {}, double seconds = 3.0)
{
    Needle n = start;
    for (double t = 0.0; t < seconds; t += 0.016)
        stepNeedle (n, needleTarget (meterDb, bypassRaw), 0.016);
    return n;
}

float shownAngle (const Needle& n) { return degrees (needleAngle (n.position, -48.0f, 96.0f)); }
} // namespace

TEST (NeedleModel, SettlesAtTheScaleReadingOfTheGainReduction)
{
    struct Case { float meterDb; float degrees; float tolerance; };
    // No reduction rests the needle at 17.8°, 6 dB at -18.6°, and 20 dB or more pins it at -48°,
    // the start of the span; a negative reading counts as no reduction.
    const Case cases[] = {
        { 0.0f, 17.8f, 0.05f },
        { 6.0f, -18.6f, 0.1f },
        { 20.0f, -48.0f, 1.0e-4f },
        { 40.0f, -48.0f, 1.0e-4f },
        { -3.0f, 17.8f, 0.05f }, // a negative meter is no reduction
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.meterDb);
        const auto n = settle (c.meterDb);
        EXPECT_NEAR (shownAngle (n), c.degrees, c.tolerance);
        // Near-zero velocity shows the needle has settled rather than passing through the angle.
        EXPECT_NEAR (n.velocity, 0.0f, 1.0e-3f);
    }
}

TEST (NeedleModel, BypassSendsTheNeedleBackToRestWithTheSpringAndTheLedOutAtOnce)
{
    const auto reducing = settle (10.0f);
    ASSERT_GT (reducing.position, 9.9f);

    // With bypass raw at 1 the target is 0 whatever the meter says, and the LED goes dark at once.
    EXPECT_EQ (needleTarget (10.0f, 1.0f), 0.0f);
    EXPECT_EQ (ledLevelFor (needleTarget (10.0f, 1.0f)), 0.0f);

    // One tick later it has only begun to swing back: it is a spring, not a jump.
    auto n = reducing;
    stepNeedle (n, needleTarget (10.0f, 1.0f), 0.016);
    // After one 16 ms tick the needle is still above 9, so the return follows the spring.
    EXPECT_GT (n.position, 9.0f);
    EXPECT_LT (n.position, reducing.position);

    EXPECT_NEAR (shownAngle (settle (10.0f, 1.0f, reducing)), 17.8f, 0.05f);
}

TEST (NeedleModel, AStalledThreadActsLikeATenthOfASecond)
{
    // Elapsed time is capped at 0.1 s, a clock going backwards gives 0, and a previous time of 0
    // is taken as the first tick and yields 1/60 s.
    EXPECT_DOUBLE_EQ (tickSeconds (105.0, 100.0), 0.1);
    EXPECT_DOUBLE_EQ (tickSeconds (100.0, 100.5), 0.0); // a clock that went back
    EXPECT_NEAR (tickSeconds (5.0, 0.0), 1.0 / 60.0, 1.0e-7); // the first tick

    Needle stalled, short_;
    stepNeedle (stalled, 12.0f, tickSeconds (105.0, 100.0));
    stepNeedle (short_, 12.0f, 0.1);
    // A capped stall moves the needle exactly as one 0.1 s step would.
    EXPECT_EQ (stalled.position, short_.position);
    EXPECT_EQ (stalled.velocity, short_.velocity);
    EXPECT_LT (stalled.position, 12.0f);

    // No time, no step; any time at all, at least one.
    Needle still;
    // Zero time leaves the needle alone, but even 1 µs takes at least one step and starts it
    // moving.
    stepNeedle (still, 12.0f, 0.0);
    EXPECT_EQ (still.position, 0.0f);
    stepNeedle (still, 12.0f, 1.0e-6);
    EXPECT_GT (still.velocity, 0.0f);
}

TEST (NeedleModel, NonFiniteMetersAndStatesNeverReachTheNeedle)
{
    for (float meter : { notANumber, infinity, -infinity })
    {
        SCOPED_TRACE (meter);
        // A non-finite reading becomes a target of 0, and a needle already at 6 dB returns to
        // rest.
        EXPECT_EQ (needleTarget (meter, 0.0f), 0.0f);
        const auto n = settle (meter, 0.0f, settle (6.0f));
        EXPECT_TRUE (std::isfinite (n.position));
        EXPECT_NEAR (shownAngle (n), 17.8f, 0.05f);
    }

    // A NaN position resets both position and velocity to 0.
    Needle poisoned { notANumber, 3.0f };
    stepNeedle (poisoned, 6.0f, 0.016);
    EXPECT_EQ (poisoned.position, 0.0f);
    EXPECT_EQ (poisoned.velocity, 0.0f);

    // An infinite velocity still leaves a finite state after one step.
    Needle runaway { 0.0f, infinity };
    stepNeedle (runaway, 6.0f, 0.016);
    EXPECT_TRUE (std::isfinite (runaway.position) && std::isfinite (runaway.velocity));
}

TEST (NeedleModel, LedFollowsTheMeterUpToFourteenDecibels)
{
    // Linear up to 14 dB: 7 dB gives 0.5, and readings above 14 dB clamp at 1.
    EXPECT_EQ (ledLevelFor (0.0f), 0.0f);
    EXPECT_FLOAT_EQ (ledLevelFor (7.0f), 0.5f);
    EXPECT_EQ (ledLevelFor (30.0f), 1.0f);
}

TEST (FrameChoice, EveryValueLandsOnAFrameOfTheStrip)
{
    struct Case { const char* what; int frame; int expected; };
    // knobFrame rounds value × (frames - 1): 0.5 × 127 = 63.5 → 64; values are clamped to the
    // strip, NaN gives 0, and an empty strip gives 0. indexFrame clamps to 0 .. frames - 1. Bypass
    // on selects frame 1 for both toggle and lamp.
    const Case cases[] = {
        { "knob 0", knobFrame (0.0f, 128), 0 },
        { "knob 1", knobFrame (1.0f, 128), 127 },
        { "knob 0.5 (63.5 rounds to 64)", knobFrame (0.5f, 128), 64 },
        { "knob NaN", knobFrame (notANumber, 128), 0 },
        { "knob above the range", knobFrame (1.5f, 128), 127 },
        { "knob below the range", knobFrame (-0.2f, 128), 0 },
        { "knob +inf", knobFrame (infinity, 128), 127 },
        { "knob with a strip of no frames", knobFrame (0.7f, 0), 0 },
        { "mode 9", indexFrame (9.0f, 10), 9 },
        { "character 7 of 4", indexFrame (7.0f, 4), 3 },
        { "character -1", indexFrame (-1.0f, 4), 0 },
        { "character NaN", indexFrame (notANumber, 4), 0 },
        { "bypass on: toggle", toggleFrame (true), 1 },
        { "bypass on: dark lamp", lampFrame (true), 1 },
        { "bypass off: toggle", toggleFrame (false), 0 },
        { "bypass off: lit lamp", lampFrame (false), 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.frame, c.expected) << c.what;
}

TEST (DragLaw, PixelsToValues)
{
    // In normalised units a 100 px drag adds 0.5, or 0.1 with fine, clamped to 0–1; switchSteps is
    // the pixel count divided by 22, truncated towards zero, so -44 gives -2 and ±21 gives 0.
    EXPECT_FLOAT_EQ (dragValue (0.3f, 100, false), 0.8f);
    EXPECT_FLOAT_EQ (dragValue (0.3f, 100, true), 0.4f);
    EXPECT_EQ (dragValue (0.3f, 300, false), 1.0f);
    EXPECT_EQ (dragValue (0.3f, -300, false), 0.0f);

    EXPECT_EQ (switchSteps (21), 0);
    EXPECT_EQ (switchSteps (22), 1);
    EXPECT_EQ (switchSteps (-21), 0);
    EXPECT_EQ (switchSteps (-44), -2);

    // Any positive delta adds 0.02 and any negative one takes 0.02, or 0.004 when fine; the result
    // clamps at 1.
    EXPECT_FLOAT_EQ (wheelValue (0.5f, 7.0f, false), 0.52f);
    EXPECT_FLOAT_EQ (wheelValue (0.5f, -0.01f, true), 0.496f);
    EXPECT_EQ (wheelValue (0.99f, 1.0f, false), 1.0f);
}

TEST (DragLaw, TheBankPicksTheButtonUnderThePointElseTheNearest)
{
    const std::vector<juce::Rectangle<float>> buttons { { 0, 0, 52, 34 }, { 57, 0, 52, 34 }, { 0, 41, 52, 34 } };
    // Right edges are outside a button. (55, 17) is 3 px from button 0 and 2 px from button 1, so
    // it picks 1; at 54.5 the distances tie at 2.5 and the earlier button wins. (26, 38) is 4 px
    // below row 0 and 3 px above row 2, so it picks 2. With no buttons the result is -1.
    EXPECT_EQ (buttonAt (buttons, { 10, 10 }), 0);
    EXPECT_EQ (buttonAt (buttons, { 52, 10 }), 0); // the right edge is outside: nearest is still 0
    EXPECT_EQ (buttonAt (buttons, { 55, 17 }), 1); // in the gap, nearer the second
    EXPECT_EQ (buttonAt (buttons, { 54.5f, 17 }), 0); // exactly between: the earlier one
    EXPECT_EQ (buttonAt (buttons, { 26, 38 }), 2);
    EXPECT_EQ (buttonAt ({}, { 1, 1 }), -1);
}

TEST (ValueText, OnlyTextWithADigitMayBecomeAValue)
{
    // Text must contain a digit, so "nan" and "inf" are refused while "+1.5 dB" and ".5" pass.
    for (const char* text : { "   ", "abc", "nan", "inf", "", "-" })
        EXPECT_FALSE (looksLikeNumber (text)) << text;
    for (const char* text : { "-3", "999", "50 %", "+1.5 dB", ".5" })
        EXPECT_TRUE (looksLikeNumber (text)) << text;
}

TEST (PopupGeometry, AboveTheControlBelowItNearTheTopInsideTheSides)
{
    struct Case { juce::Rectangle<int> control; float width; juce::Rectangle<float> expected; };
    // The popup is 26 tall, centred on the control (247 + 71.5 - 50 = 268.5) and placed 6 px above
    // it (74 - 6 - 26 = 42). It needs a 4 px top margin: y 36 leaves exactly 4, y 35 does not, so
    // it goes below (35 + 40 + 6 = 81). Sides clamp to 4 .. width - 4, so 1000 - 4 - 100 = 896.
    const Case cases[] = {
        { { 247, 74, 143, 143 }, 100.0f, { 268.5f, 42.0f, 100.0f, 26.0f } },  // the amount knob
        { { 100, 36, 40, 40 }, 60.0f, { 90.0f, 4.0f, 60.0f, 26.0f } },        // just room above
        { { 100, 35, 40, 40 }, 60.0f, { 90.0f, 81.0f, 60.0f, 26.0f } },       // none: below
        { { 960, 180, 40, 40 }, 100.0f, { 896.0f, 148.0f, 100.0f, 26.0f } },  // pushed off the right edge
        { { 0, 180, 20, 40 }, 100.0f, { 4.0f, 148.0f, 100.0f, 26.0f } },      // and off the left
    };
    for (const auto& c : cases)
        EXPECT_EQ (popupBounds (c.control, c.width, 1000), c.expected) << c.control.toString();
}

TEST (LayoutGeometry, ReadsBoxesCornersAndFacesAndTreatsWhatIsMissingAsZero)
{
    const auto layout = juce::JSON::parse (R"({
        "parts": { "low": { "frames": 128, "centre": [470, 208], "radius": 26, "box": [437, 175, 504, 242],
                            "shadowBox": [415, 140, 564, 289] },
                   "mode": { "frames": 10, "buttons": [[446, 30, 498, 64], [503, 30, 555, 64]] },
                   "character": { "angles": [-60, 20.5] } },
        "vu": { "pivot": [843.0, 155.5], "needle": 90.5, "angle0": -48.0, "angleSpan": 96,
                "face": [751.5, 31.5, 183.0, 93.0], "noseY": 112.5 },
        "cell": { "led": [92, 158.0], "ledRadius": 4.6 } })");
    // A part's box arrays are left, top, right, bottom, so [437, 175, 504, 242] becomes 67 × 67,
    // while face is x, y, width, height. needleClip runs from the floor of the face's left and top
    // to the ceiling of its right edge and noseY: 751 to 935, and 31 to 113.
    const auto g = readGeometry (layout);

    const auto& low = g.part ("low");
    EXPECT_EQ (low.frames, 128);
    EXPECT_EQ (low.centre, juce::Point<float> (470, 208));
    EXPECT_EQ (low.box, juce::Rectangle<float> (437, 175, 67, 67));
    EXPECT_EQ (low.shadowBox, juce::Rectangle<float> (415, 140, 149, 149));
    EXPECT_EQ (g.part ("mode").buttons.size(), 2u);
    EXPECT_EQ (g.part ("mode").buttons[1], juce::Rectangle<float> (503, 30, 52, 34));
    EXPECT_EQ (g.part ("character").angles, std::vector<float> ({ -60.0f, 20.5f }));
    EXPECT_EQ (g.face, juce::Rectangle<float> (751.5f, 31.5f, 183.0f, 93.0f));
    EXPECT_EQ (g.needleClip(), juce::Rectangle<int> (751, 31, 184, 82));
    EXPECT_FLOAT_EQ (g.ledRadius, 4.6f);

    // Straight up, the tip is one needle length above the pivot.
    EXPECT_EQ (g.needleTip (0.0f), juce::Point<float> (843.0f, 65.0f));

    // Parsing an empty var gives parts with zero frames and empty boxes, and an empty needle clip,
    // instead of failing.
    const auto empty = readGeometry (juce::var());
    EXPECT_TRUE (empty.part ("amount").box.isEmpty());
    EXPECT_EQ (empty.part ("amount").frames, 0);
    EXPECT_TRUE (empty.needleClip().isEmpty());
}
