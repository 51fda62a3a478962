/*
 * Exercises the panel's twelve controls through PanelFixture: their order, kind, bounds, tooltips
 * and hit areas, and how drags, clicks, double-clicks, right-clicks and the wheel change parameter
 * values. After each action the host's gesture record is checked, so every begun gesture must end,
 * one per action and never nested. Further tests show that a whole drag is one undo step and that
 * destroying the panel mid-press still ends open gestures.
 */
#include "PanelFixture.h"

#include "editor/HelpTexts.h"

#include <cmath>
#include <functional>

using namespace mirra::test;

namespace
{
// Shift switches knob drags and wheel steps to fine adjustment.
const juce::ModifierKeys shift (juce::ModifierKeys::shiftModifier);

using PanelControls = PanelFixture;
} // namespace

TEST_F (PanelControls, TwelveControlsInOrderWhereTheLayoutPutsThem)
{
    struct Expected { const char* id; int kind; const char* part; juce::Rectangle<int> bounds; };
    // Layout order: five knobs, the mode bank, the character switch, the bypass toggle, then the
    // switch's four legends, each bound to the character parameter.
    const Expected expected[] = {
        { "amount", Control::knob, "amount", { 246, 74, 144, 144 } },
        { "toneLow", Control::knob, "low", { 440, 178, 60, 60 } },
        { "toneHigh", Control::knob, "high", { 546, 178, 60, 60 } },
        { "mix", Control::knob, "mix", { 766, 180, 56, 56 } },
        { "gain", Control::knob, "gain", { 864, 180, 56, 56 } },
        { "mode", Control::bank, "mode", { 446, 30, 280, 75 } },
        { "character", Control::rotarySwitch, "character", { 659, 185, 46, 46 } },
        { "bypass", Control::toggle, "bypass", { 74, 196, 40, 80 } },
        { "character", Control::switchLabel, "character", { 612, 185, 47, 16 } }, // CLASSIC
        { "character", Control::switchLabel, "character", { 627, 171, 47, 17 } }, // PUNCH
        { "character", Control::switchLabel, "character", { 690, 171, 47, 17 } }, // SILK
        { "character", Control::switchLabel, "character", { 705, 185, 47, 16 } },   // AIR
    };
    const auto& controls = panel->getControls();
    ASSERT_EQ (controls.size(), std::size (expected));
    for (size_t i = 0; i < controls.size(); ++i)
    {
        SCOPED_TRACE (i);
        auto& c = *controls[i];
        ASSERT_NE (c.getParameter(), nullptr);
        EXPECT_EQ (c.getParameter()->getParameterID(), expected[i].id);
        EXPECT_EQ (c.getKind(), expected[i].kind);
        EXPECT_EQ (c.getPartName(), expected[i].part);
        EXPECT_EQ (c.getBounds(), expected[i].bounds);
        // Legends carry a fixed switch position, 0 to 3, equal to their list position minus 8;
        // every other kind reports -1.
        EXPECT_EQ (c.getFixedIndex(), c.getKind() == Control::switchLabel ? (int) i - 8 : -1);
        EXPECT_EQ (c.getParentComponent(), panel.get());
        EXPECT_EQ (c.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
        // Calls the base class directly to read the stored tooltip, since Control's own getTooltip
        // can return something else while a knob moves or over the bank.
        EXPECT_EQ (c.juce::SettableTooltipClient::getTooltip(), juce::String ("TIP ") + expected[i].id);
    }

    // The bank's buttons are in its own coordinates: the first at its corner.
    const auto& buttons = control ("mode").getButtons();
    ASSERT_EQ (buttons.size(), 10u);
    // Buttons are 52 wide with 5 px gaps in columns 57 apart, so five columns (0 to 228) and two
    // rows 41 apart make the ten buttons.
    EXPECT_EQ (buttons[0], juce::Rectangle<float> (0, 0, 52, 34));
    EXPECT_EQ (buttons[9], juce::Rectangle<float> (228, 41, 52, 34));
}

TEST_F (PanelControls, KnobsAnswerInsideTheirCircleOtherControlsOverTheirWholeRectangle)
{
    auto& amount = control ("amount"); // 144 wide: radius 72 about (72, 72)
    EXPECT_TRUE (amount.hitTest (72, 72));
    EXPECT_TRUE (amount.hitTest (72, 1));
    // 50 px along each axis is 50 × √2 ≈ 70.7 px from the centre, inside the radius of 72; at
    // (124, 124) it is about 73.5 px, outside.
    EXPECT_TRUE (amount.hitTest (122, 122));   // 70.7 px from the centre along the diagonal
    EXPECT_FALSE (amount.hitTest (124, 124));
    EXPECT_FALSE (amount.hitTest (2, 2));
    // Non-knob controls accept even their top-left corner.
    EXPECT_TRUE (control ("mode").hitTest (0, 0));
    EXPECT_TRUE (control ("bypass").hitTest (0, 79));
}

// Each row starts from a value, works one control and checks the value it leaves; the host
// must have seen every begun gesture ended after every row.
TEST_F (PanelControls, DragLawClicksAndSwitches)
{
    struct Row
    {
        const char* what;
        const char* id;
        float startPlain;
        std::function<void (PanelFixture&, Control&)> act;
        float expectedPlain;
    };
    // Every drag event is placed relative to the control's centre, so pixels is the total upward
    // offset; the halfway event checks that intermediate moves do not add up.
    auto knobDrag = [] (int pixels, juce::ModifierKeys mods) {
        return [=] (PanelFixture&, Control& c) {
            press (c, centreOf (c), mods);
            drag (c, pixels / 2, mods);
            drag (c, pixels, mods);
            release (c, true, mods);
        };
    };
    auto switchDrag = [] (int pixels) {
        return [=] (PanelFixture&, Control& c) {
            press (c, centreOf (c));
            drag (c, pixels);
            release (c, true);
        };
    };
    auto clickAt = [] (juce::Point<float> at, juce::ModifierKeys mods = {}) {
        return [=] (PanelFixture&, Control& c) { click (c, at, mods); };
    };
    auto clickCentre = [] (juce::ModifierKeys mods = {}) {
        return [=] (PanelFixture&, Control& c) { click (c, centreOf (c), mods); };
    };
    // Clicks the legend control at list position 8 + index rather than the row's own control.
    auto legend = [] (int index) {
        return [=] (PanelFixture& f, Control&) {
            auto& c = *f.panel->getControls()[(size_t) (8 + index)];
            click (c, centreOf (c));
        };
    };

    // Knobs move half the range per 100 px (30 → 80), a fifth of that with Shift (30 → 40), and
    // clamp at both ends. The switch steps once per 22 px, so 70 px from 1 wants 4 and stops at 3,
    // and -44 px from 3 gives 1. A click steps on and wraps from 3 to 0. Bank points inside a
    // button pick it; (55, 17) lies in the 52–57 gap and is nearer button 1, and (26, 39) lies
    // between the rows, nearer the lower one, button 5.
    const Row rows[] = {
        { "knob 100 px up from 30 %", "amount", 30.0f, knobDrag (100, {}), 80.0f },
        { "knob 100 px up with Shift", "amount", 30.0f, knobDrag (100, shift), 40.0f },
        { "knob 300 px up stops at the top", "amount", 30.0f, knobDrag (300, {}), 100.0f },
        { "knob 300 px down stops at the bottom", "amount", 30.0f, knobDrag (-300, {}), 0.0f },
        { "tone knob 50 px up", "toneLow", 0.0f, knobDrag (50, {}), 3.0f },
        { "knob click without a drag", "gain", 2.0f, clickCentre(), 2.0f },
        { "switch 21 px up: nothing, and no step on release", "character", 0.0f, switchDrag (21), 0.0f },
        { "switch 22 px up: one position", "character", 0.0f, switchDrag (22), 1.0f },
        { "switch 70 px up from 1: stops at the last", "character", 1.0f, switchDrag (70), 3.0f },
        { "switch 44 px down from 3", "character", 3.0f, switchDrag (-44), 1.0f },
        { "switch click steps on", "character", 1.0f, clickCentre(), 2.0f },
        { "switch click at the last position wraps", "character", 3.0f, clickCentre(), 0.0f },
        { "Ctrl-click on the switch is a plain click", "character", 0.0f, clickCentre (ctrl), 1.0f },
        { "legend PUNCH", "character", 3.0f, legend (1), 1.0f },
        { "legend AIR", "character", 0.0f, legend (3), 3.0f },
        { "mode button DRUMS", "mode", 0.0f, clickAt ({ 254, 17 }), 4.0f },
        { "mode button MASTER", "mode", 0.0f, clickAt ({ 254, 58 }), 9.0f },
        { "between VOX LIFT and VOX CLOSE, nearer the second", "mode", 9.0f, clickAt ({ 55, 17 }), 1.0f },
        { "between the rows, nearer the lower", "mode", 0.0f, clickAt ({ 26, 39 }), 5.0f },
        { "bypass click turns it on", "bypass", 0.0f, clickCentre(), 1.0f },
        { "bypass click turns it off", "bypass", 1.0f, clickCentre(), 0.0f },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        // The start value is set before the recorder is reset, so only the action's own gestures
        // are counted.
        setPlain (row.id, row.startPlain);
        gestures.reset();
        row.act (*this, control (row.id));
        EXPECT_FLOAT_EQ (plain (row.id), row.expectedPlain);
        EXPECT_TRUE (gestures.balanced());
        // Exactly one gesture per row, and never two open on the same parameter.
        EXPECT_EQ (gestures.begun, 1);
        EXPECT_EQ (gestures.deepest, 1);
        EXPECT_FALSE (control (row.id).hasOpenGesture());
        EXPECT_FALSE (control (row.id).isDragging());
    }
}

TEST_F (PanelControls, ADragIsOneUndoStep)
{
    setPlain ("amount", 30.0f);
    // Starting a new undo step here keeps the drag's changes out of any earlier transaction, so
    // undo after twenty drag events returning to 30 proves the drag is a single step.
    processor.platform.startNewUndoStep();

    auto& amount = control ("amount");
    press (amount, centreOf (amount));
    for (int pixels = 5; pixels <= 100; pixels += 5)
        drag (amount, pixels);
    release (amount, true);
    ASSERT_FLOAT_EQ (plain ("amount"), 80.0f);

    processor.platform.undo();
    EXPECT_FLOAT_EQ (plain ("amount"), 30.0f);
    processor.platform.redo();
    EXPECT_FLOAT_EQ (plain ("amount"), 80.0f);
}

TEST_F (PanelControls, DoubleClickRestoresTheDefaultInOneGestureOnKnobsOnly)
{
    setPlain ("mix", 20.0f);
    setPlain ("character", 2.0f);
    gestures.reset();

    auto& mix = control ("mix");
    // clicks = 2 marks the double-click; the mix knob returns to its default of 100.
    mix.mouseDoubleClick (event (mix, centreOf (mix), juce::ModifierKeys::leftButtonModifier, centreOf (mix), false, 2));
    EXPECT_FLOAT_EQ (plain ("mix"), 100.0f);
    EXPECT_EQ (gestures.begun, 1);
    EXPECT_TRUE (gestures.balanced());

    auto& character = control ("character");
    character.mouseDoubleClick (event (character, centreOf (character), juce::ModifierKeys::leftButtonModifier, centreOf (character), false, 2));
    // The switch ignores a double-click, and so does a knob when it comes with the right button:
    // begun stays at 1.
    EXPECT_FLOAT_EQ (plain ("character"), 2.0f);
    mix.mouseDoubleClick (event (mix, centreOf (mix), juce::ModifierKeys::rightButtonModifier, centreOf (mix), false, 2));
    EXPECT_EQ (gestures.begun, 1);
}

TEST_F (PanelControls, RightClickAsksForTheControlMenuAndChangesNothing)
{
    juce::StringArray asked;
    for (const auto& c : panel->getControls())
        c->mouseDown (event (*c, centreOf (*c), juce::ModifierKeys::rightButtonModifier, centreOf (*c)));
    EXPECT_EQ (gestures.begun, 0); // no menu bound yet: nothing at all

    panel->onControlMenu = [&] (const juce::String& id) { asked.add (id); };
    for (const auto& c : panel->getControls())
    {
        c->mouseDown (event (*c, centreOf (*c), juce::ModifierKeys::rightButtonModifier, centreOf (*c)));
        c->mouseUp (event (*c, centreOf (*c), {}, centreOf (*c)));
    }
    // The menu is asked for by parameter ID, so the four legends all report "character".
    EXPECT_EQ (asked.joinIntoString (","),
               "amount,toneLow,toneHigh,mix,gain,mode,character,bypass,character,character,character,character");
    EXPECT_EQ (gestures.begun, 0);
    // A right-click neither steps the switch nor toggles bypass.
    EXPECT_FLOAT_EQ (plain ("character"), 0.0f);
    EXPECT_FLOAT_EQ (plain ("bypass"), 0.0f);
}

TEST_F (PanelControls, EveryWheelStepIsAGestureOfItsOwnButADragKeepsItsOne)
{
    setPlain ("amount", 50.0f);
    auto& amount = control ("amount");
    auto wheel = [&] (float dy, float dx, bool reversed, juce::ModifierKeys mods = {}) {
        juce::MouseWheelDetails w {};
        w.deltaX = dx;
        w.deltaY = dy;
        w.isReversed = reversed;
        amount.mouseWheelMove (event (amount, centreOf (amount), mods, centreOf (amount)), w);
    };

    struct Step { float dy, dx; bool reversed; bool fine; float expected; };
    // Each event with a nonzero delta moves 2 % of the range whatever its size; the sign sets the
    // direction, isReversed flips it, and Shift makes it 0.4 % (52 → 52.4). The horizontal delta
    // is used only when the vertical one is zero.
    const Step steps[] = {
        { 0.5f, 0.0f, false, false, 52.0f },
        { 0.01f, 0.0f, false, false, 54.0f },   // one step whatever the size
        { -3.0f, 0.0f, false, false, 52.0f },
        { 0.0f, 0.2f, false, false, 54.0f },    // sideways when there is no vertical delta
        { 0.2f, 0.0f, true, false, 52.0f },     // reversed
        { 0.2f, 0.0f, false, true, 52.4f },     // Shift: fine
        { 0.0f, 0.0f, false, false, 52.4f },    // no delta, nothing
    };
    gestures.reset();
    int expectedGestures = 0;
    for (const auto& s : steps)
    {
        wheel (s.dy, s.dx, s.reversed, s.fine ? shift : juce::ModifierKeys());
        // A zero delta changes nothing and begins no gesture.
        expectedGestures += (s.dy != 0.0f || s.dx != 0.0f) ? 1 : 0;
        EXPECT_NEAR (plain ("amount"), s.expected, 1.0e-4f);
        EXPECT_EQ (gestures.begun, expectedGestures);
        EXPECT_TRUE (gestures.balanced());
    }

    // A step in the middle of a drag joins the drag's gesture.
    gestures.reset();
    press (amount, centreOf (amount));
    drag (amount, 10);
    // A wheel step while a drag holds its gesture joins it rather than starting a second one.
    wheel (1.0f, 0.0f, false);
    EXPECT_EQ (gestures.begun, 1);
    EXPECT_EQ (gestures.deepest, 1);
    release (amount, true);
    EXPECT_TRUE (gestures.balanced());
    EXPECT_EQ (gestures.ended, 1);

    // Wheels on other kinds do nothing.
    gestures.reset();
    juce::MouseWheelDetails w {};
    w.deltaY = 1.0f;
    // Only knobs react to the wheel.
    control ("character").mouseWheelMove (event (control ("character"), {}, {}, {}), w);
    EXPECT_EQ (gestures.begun, 0);
}

TEST_F (PanelControls, TooltipsKeepQuietWhileAKnobMovesAndTheBankNamesTheHoveredMode)
{
    auto& amount = control ("amount");
    EXPECT_EQ (amount.getTooltip(), "TIP amount");

    press (amount, centreOf (amount));
    drag (amount, 3);
    // The tooltip stays empty while the knob is being dragged and returns on release.
    EXPECT_EQ (amount.getTooltip(), "");
    release (amount, true);
    EXPECT_EQ (amount.getTooltip(), "TIP amount");

    juce::MouseWheelDetails w {};
    w.deltaY = 1.0f;
    amount.mouseWheelMove (event (amount, centreOf (amount), {}, centreOf (amount)), w);
    // After a wheel step the tooltip stays empty until 900 ms have passed on the test clock: 899
    // still hides it, 900 restores it.
    nowMs += 899.0;
    EXPECT_EQ (amount.getTooltip(), "");
    nowMs += 1.0;
    EXPECT_EQ (amount.getTooltip(), "TIP amount");

    // The pointer over DRUMS, then off the buttons.
    auto& bank = control ("mode");
    // The bank reads the real pointer position; over button 4 it names that mode, while (54, 17)
    // sits in the gap and falls back to the control's own tip, with no nearest-button rule.
    juce::Desktop::setMousePosition (bank.getScreenPosition() + juce::Point<int> (254, 17));
    EXPECT_EQ (bank.getTooltip(), sarvik::ui::modeTip (4));
    juce::Desktop::setMousePosition (bank.getScreenPosition() + juce::Point<int> (54, 17));
    EXPECT_EQ (bank.getTooltip(), "TIP mode");
}

TEST_F (PanelControls, DeletingThePanelDuringAPressEndsTheGesture)
{
    auto& gain = control ("gain");
    press (gain, centreOf (gain));
    drag (gain, 20);
    ASSERT_EQ (gestures.begun, 1);
    ASSERT_FALSE (gestures.balanced());

    auto& bypass = control ("bypass");
    // A press on bypass opens a second gesture on another parameter.
    press (bypass, centreOf (bypass)); // a second press that never sees its release

    // Destroying the panel must end both open gestures.
    panel.reset();
    EXPECT_TRUE (gestures.balanced());
    EXPECT_EQ (gestures.ended, 2);
}

