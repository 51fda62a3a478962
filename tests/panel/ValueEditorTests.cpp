/*
 * Checks the text editor that a ctrl-click on a knob, or `showValueEditor`, opens over a control.
 * `open` presses the control with ctrl held and returns whatever editor the panel now holds.
 * Closing is posted rather than immediate, so each test pumps messages before it checks that the
 * editor is gone or which editor remains. `gestures` counts parameter gestures, so the tests can
 * show that opening begins none and that every way out leaves them balanced.
 */
#include "PanelFixture.h"

#include "editor/Fonts.h"

using namespace mirra::test;

namespace
{

class ValueEditor : public PanelFixture
{
protected:
    juce::TextEditor* open (const char* id)
    {
        auto& c = control (id);
        // The ctrl modifier is what makes the press open the editor instead of starting a drag.
        press (c, centreOf (c), ctrl);
        return panel->getValueEditor();
    }
    static void key (juce::TextEditor& editor, int code) { editor.keyPressed (juce::KeyPress (code)); }
};
} // namespace

TEST_F (ValueEditor, CtrlClickOnAKnobOpensItCentredOverTheKnobWithTheValueSelected)
{
    setPlain ("amount", 50.0f);
    gestures.reset();
    auto* editor = open ("amount");
    ASSERT_NE (editor, nullptr);
    // Opening the editor alone begins no parameter gesture.
    EXPECT_EQ (gestures.begun, 0);
    EXPECT_EQ (editor->getParentComponent(), panel.get());
    EXPECT_TRUE (editor->isVisible());
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (278, 135, 80, 22));
    EXPECT_EQ (editor->getText(), "50 %");
    // The whole text is selected: "50 %" is four characters, range 0 to 4.
    EXPECT_EQ (editor->getHighlightedRegion(), juce::Range<int> (0, 4));
    EXPECT_EQ (editor->getFont().getTypefacePtr(), tavrin::fonts::font (1, 14.0f, 0.04f).getTypefacePtr());

    // Unknown IDs and legends open nothing.
    panel->showValueEditor ("nothing");
    // An unknown ID leaves the open editor in place.
    EXPECT_EQ (panel->getValueEditor(), editor);
}

TEST_F (ValueEditor, WhatEachWayOfLeavingItDoes)
{
    struct Row
    {
        const char* what;
        const char* text;
        std::function<void (ValueEditor&, juce::TextEditor&)> leave;
        float expectedPlain;
    };
    auto returnKey = [] (ValueEditor&, juce::TextEditor& e) { key (e, juce::KeyPress::returnKey); };
    auto escapeKey = [] (ValueEditor&, juce::TextEditor& e) { key (e, juce::KeyPress::escapeKey); };
    auto focusLoss = [] (ValueEditor&, juce::TextEditor& e) { e.focusLost (juce::Component::focusChangedDirectly); };
    auto clickOnPanel = [] (ValueEditor& f, juce::TextEditor&) {
        f.panel->mouseDown (event (*f.panel, { 20, 20 }, juce::ModifierKeys::leftButtonModifier, { 20, 20 }));
    };
    auto clickOnControl = [] (ValueEditor& f, juce::TextEditor&) {
        auto& mode = f.control ("mode");
        click (mode, { 26, 17 }); // VOX LIFT, the mode it already has
    };

    // toneLow starts at 1.5. Text with no usable number keeps it there, a unit and spaces are
    // tolerated, and values outside the range are clamped to its ends, 6 and -6. Only Return
    // commits: Escape, focus loss and clicks elsewhere all cancel.
    const Row rows[] = {
        { "blank", "   ", returnKey, 1.5f },
        { "no digit", "abc", returnKey, 1.5f },
        { "nan", "nan", returnKey, 1.5f },
        { "a number", "-3", returnKey, -3.0f },
        { "a number with its unit and spaces", "  -4.5 dB ", returnKey, -4.5f },
        { "far above the range", "999", returnKey, 6.0f },
        { "far below the range", "-1e9", returnKey, -6.0f },
        { "Escape", "-3", escapeKey, 1.5f },
        { "focus loss", "-3", focusLoss, 1.5f },
        { "a click elsewhere on the panel", "-3", clickOnPanel, 1.5f },
        { "a click on another control", "-3", clickOnControl, 1.5f },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        setPlain ("toneLow", 1.5f);
        auto* editor = open ("toneLow");
        ASSERT_NE (editor, nullptr);
        editor->setText (row.text);
        row.leave (*this, *editor);
        // Lets the posted close run before the checks.
        pump();
        EXPECT_EQ (panel->getValueEditor(), nullptr);
        EXPECT_FLOAT_EQ (plain ("toneLow"), row.expectedPlain);
        // Any gesture begun by a commit has been ended.
        EXPECT_TRUE (gestures.balanced());
    }
}

TEST_F (ValueEditor, ASecondCtrlClickKeepsTheNewEditorAndTheFirstOnesCloseLeavesItAlone)
{
    auto* first = open ("amount");
    ASSERT_NE (first, nullptr);
    // The click that opens the second moves the focus away from the first.
    first->focusLost (juce::Component::focusChangedByMouseClick);
    auto* second = open ("gain");
    ASSERT_NE (second, nullptr);
    pump();
    ASSERT_EQ (panel->getValueEditor(), second);
    EXPECT_TRUE (second->isVisible());
    // The second editor is centred on the gain knob.
    EXPECT_EQ (second->getBounds().getCentre(), control ("gain").getBounds().getCentre());

    // The menu's "Type a value…" on the same knob replaces it too, and it still works.
    panel->showValueEditor ("gain");
    auto* third = panel->getValueEditor();
    pump();
    ASSERT_EQ (panel->getValueEditor(), third);
    third->setText ("6");
    key (*third, juce::KeyPress::returnKey);
    pump();
    EXPECT_FLOAT_EQ (plain ("gain"), 6.0f);
    EXPECT_EQ (panel->getValueEditor(), nullptr);
}

TEST_F (ValueEditor, APanelDeletedBeforeTheCloseRunsIsLeftAlone)
{
    auto* editor = open ("mix");
    ASSERT_NE (editor, nullptr);
    // A first open and close, so the second open starts from a closed editor.
    key (*editor, juce::KeyPress::escapeKey);
    pump();
    open ("mix");
    editor = panel->getValueEditor();
    editor->focusLost (juce::Component::focusChangedDirectly);
    // The panel goes before its posted close can run; getting to the end without a crash is the
    // whole test.
    panel.reset();
    pump(); // the posted close finds no panel
    SUCCEED();
}
