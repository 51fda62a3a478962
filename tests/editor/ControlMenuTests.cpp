/*
 * Tests the per-control menu that buildControlMenu returns for a parameter ID. The tests check
 * which rows it has for each kind of parameter and MIDI learn state, what its items do to the
 * parameter and the learn map, and that typing a value opens a text editor over the panel. Each
 * test opens the editor through the fixture and compares rows using the menu helpers rowsOf,
 * itemNamed and expectRows.
 */
#include "editor/EditorFixture.h"

#include "editor/HelpTexts.h"
#include "editor/MenuRows.h"

#include "panel/PanelFixture.h"

using namespace mirra::test::menu;

namespace
{
// Decoded from UTF-8 so that it compares equal to the menu's own label.
const juce::String typeValue = juce::String (juce::CharPointer_UTF8 ("Type a value\xe2\x80\xa6"));
} // namespace

using ControlMenu = mirra::test::EditorFixture;

TEST_F (ControlMenu, ItemsFollowTheParameterKindAndItsMidiState)
{
    auto& e = open();
    auto& map = processor->platform.getMidiLearn();
    const auto tip = [] (const char* id) { return Row { sarvik::ui::tipFor (id), {}, false, false, false }; };
    const auto header = [] (const char* name) { return Row { name, {}, false, true, false }; };

    // The mode's rows are read after the set-up, which may move the mode (a completed learn
    // applies the controller's value).
    auto& mode = dynamic_cast<juce::AudioParameterChoice&> (parameter (sarvik::ids::mode));
    // Returns a function, so the choices and the ticked one are read when the case is checked,
    // after its setUp has run.
    const auto modeMenu = [&mode, header, tip] (std::vector<Row> midi)
    {
        return [&mode, header, tip, midi]
        {
            std::vector<Row> rows { header ("Mode") };
            for (int i = 0; i < mode.choices.size(); ++i)
                rows.push_back ({ mode.choices[i], {}, i == mode.getIndex(), true, false });
            rows.push_back (sep);
            rows.insert (rows.end(), midi.begin(), midi.end());
            rows.insert (rows.end(), { sep, tip (sarvik::ids::mode) });
            return rows;
        };
    };
    const auto fixed = [] (std::vector<Row> rows) { return [rows] { return rows; }; };

    struct Case
    {
        const char* what;
        std::function<void()> setUp;
        const char* id;
        std::function<std::vector<Row>()> expected;
    };
    // The default value's text, at most 24 characters, as the menu shows it.
    const auto amountDefault = "Default (" + parameter (sarvik::ids::amount).getText (parameter (sarvik::ids::amount).getDefaultValue(), 24) + ")";
    const std::vector<Row> amountRows { header ("Amount"), { amountDefault, "Dbl-click" }, { typeValue }, sep, { "MIDI learn" }, sep, tip (sarvik::ids::amount) };

    // Cases run in order on one editor and keep their effects, so the binding to CC 20 is still in
    // place for the learn case. The amount menu is checked again while mode learns, to show it is
    // unchanged, and an unknown ID gives no rows.
    const Case cases[] = {
        { "amount, unbound", [] {}, sarvik::ids::amount, fixed (amountRows) },
        { "bypass while off", [this] { parameter (sarvik::ids::bypass).setValueNotifyingHost (0.0f); }, sarvik::ids::bypass,
          fixed ({ header ("Bypass"), { "Off", {}, true }, { "On" }, sep, { "MIDI learn" }, sep, tip (sarvik::ids::bypass) }) },
        { "mode bound to CC 20",
          [this] { bindController (sarvik::ids::mode, 20); },
          sarvik::ids::mode, modeMenu ({ { "MIDI learn (now CC 20)" }, { "Clear MIDI (CC 20)" } }) },
        { "mode learning while bound", [&] { map.startLearn (sarvik::ids::mode); }, sarvik::ids::mode,
          modeMenu ({ { "Cancel MIDI learn" }, { "Clear MIDI (CC 20)" } }) },
        { "amount while mode learns", [] {}, sarvik::ids::amount, fixed (amountRows) },
        { "unknown ID", [] {}, "nonsense", fixed ({}) },
    };

    for (const auto& c : cases)
    {
        c.setUp();
        auto rows = rowsOf (e.buildControlMenu (c.id));
        if (! rows.empty())
            rows.front().enabled = true; // section headers count as items only for their text
        expectRows (rows, c.expected(), c.what);
    }

    // Showing the menu for an unknown ID opens nothing: there is no tooltip window and no active
    // menu to dismiss.
    e.showControlMenu ("nonsense");
    EXPECT_EQ (e.getMenuTooltipWindow(), nullptr);
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus());
}

TEST_F (ControlMenu, ItemsActOnTheParameterAndTheLearnMap)
{
    auto& e = open();
    auto& amount = parameter (sarvik::ids::amount);
    amount.setValueNotifyingHost (0.9f);

    mirra::test::GestureRecorder gestures;
    // Records gestures so the test can see that the Default action begins one gesture and ends it.
    processor->addListener (&gestures);
    const auto menu = e.buildControlMenu (sarvik::ids::amount);
    const auto defaultItem = itemNamed (menu, "Default (" + amount.getText (amount.getDefaultValue(), 24) + ")");
    ASSERT_TRUE (defaultItem.action != nullptr);
    defaultItem.action();
    processor->removeListener (&gestures);
    EXPECT_FLOAT_EQ (amount.getValue(), amount.getDefaultValue());
    EXPECT_EQ (gestures.begun, 1);
    EXPECT_TRUE (gestures.balanced());

    auto& map = processor->platform.getMidiLearn();
    // Only one parameter learns at a time: starting on mix replaces gain, and cancelling leaves
    // none learning.
    itemNamed (e.buildControlMenu (sarvik::ids::gain), "MIDI learn").action();
    EXPECT_EQ (map.learningParameterId(), sarvik::ids::gain);
    itemNamed (e.buildControlMenu (sarvik::ids::mix), "MIDI learn").action();
    EXPECT_EQ (map.learningParameterId(), sarvik::ids::mix);
    itemNamed (e.buildControlMenu (sarvik::ids::mix), "Cancel MIDI learn").action();
    EXPECT_TRUE (map.learningParameterId().isEmpty());

    // A deferred action of a closed editor does nothing.
    const auto learn = itemNamed (e.buildControlMenu (sarvik::ids::gain), "MIDI learn");
    editor.reset();
    learn.action();
    EXPECT_TRUE (map.learningParameterId().isEmpty());
}

TEST_F (ControlMenu, TypeAValueOpensTheValueEditorOverTheControl)
{
    auto& e = open();
    itemNamed (e.buildControlMenu (sarvik::ids::gain), typeValue).action();
    bool found = false;
    // The value editor is a TextEditor added as a child of the panel.
    for (auto* child : e.getPanel().getChildren())
        found = found || dynamic_cast<juce::TextEditor*> (child) != nullptr;
    EXPECT_TRUE (found);
}
