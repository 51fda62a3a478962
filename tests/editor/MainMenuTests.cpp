/*
 * Tests the editor's main popup menu: which rows and sub-menus it builds for each editor state,
 * what each row's action does to parameters, settings, folders and alerts, and where the menu
 * opens on screen. An Expected value models the rows one state should produce. The first test
 * resets the editor, applies one change, then compares the built menu and every nested sub-menu,
 * found by collectSubMenus, against that model. ParameterLog records host notifications so a row's
 * action can be checked to be exactly one begin, value, end gesture. The MainMenu fixture pins the
 * process-wide settings and the unit serial first, and ScopedDocumentsFolder redirects the
 * documents folder so the folder rows can be steered into awkward paths.
 */
#include "editor/EditorFixture.h"

#include "editor/MenuRows.h"

#include "core/PresetFiles.h"
#include "core/SystemOpener.h"
#include "online/Diagnostics.h"
#include "online/UpdateChecker.h"

#include <functional>
#include <map>
#include <optional>
#include <set>

using namespace mirra::test::menu;
namespace gui = mirra::test::gui;

namespace
{
using mirra::test::gui::utf8;

// Builds a plain row for the expected lists; the last field is always false here, and separators
// come from sep instead of from this helper.
Row row (const juce::String& text, const juce::String& right = {}, bool ticked = false, bool enabled = true)
{
    return { text, right, ticked, enabled, false };
}

// What the menu should show for one state of the editor; the defaults are a fresh editor's.
struct Expected
{
    juce::String copy = utf8 ("Copy A \xe2\x86\x92 B");
    juce::String uiSize = "100 %";
    // Index into the five UI size steps (75, 100, 125, 150, 200 %); 100 % is index 1, and -1 means
    // the size matches no step, so no row is ticked.
    int uiTick = 1;
    // Indices into characters, oversamplings and the three tolerance rows; the defaults are
    // Classic, 2x and Tolerance Light.
    int character = 0, oversampling = 1, tolerance = 1;
    bool autoGain = false;
    juce::String headroom = "0 dBFS = +18.0 dBu";
    // Index into the seven headroom rows (+12 to +24 dBu in 2 dB steps); +18 is index 3, and -1
    // ticks none.
    int headroomTick = 3;
    // Shown as the four-digit padded number after "No. 046-", so 46 appears as "No. 046-0046" and
    // 1 as "No. 046-0001".
    int serial = 46;
    std::vector<std::pair<int, juce::String>> bindings; // controller and parameter name, in controller order
    juce::String learning;                               // the name of the parameter being learned
    juce::String update;                                 // the newer version known, if any

    // The update row leads the menu only when a newer version is known; every other row follows in
    // a fixed order.
    std::vector<Row> topLevel() const
    {
        const auto ellipsis = utf8 ("\xe2\x80\xa6");
        std::vector<Row> rows;
        if (update.isNotEmpty())
            rows.push_back (row ("Update available: " + update + ellipsis));
        // The MIDI learn row's right-hand text counts the bindings, so three bindings give "3 CC"
        // and none gives an empty string.
        const std::vector<Row> always { row ("Init preset"), row (copy, "Ctrl+Shift+C"), row ("Copy settings for SARVIK-58"), sep,
                 row ("Load preset file" + ellipsis), row ("Save preset file" + ellipsis), row ("Open presets folder"),
                 row ("Show hidden presets", "OFF"), row ("Keep preset list open", "OFF"), sep,
                 row ("UI size", uiSize), row ("Tooltips", "ON"), row ("Character", characters[character]),
                 row ("Oversampling", oversamplings[oversampling]), row ("Auto gain", autoGain ? "ON" : "OFF"),
                 row ("Headroom", headroom), row ("Unit", "No. 046-" + juce::String (serial).paddedLeft ('0', 4)), sep,
                 row ("MIDI learn", bindings.empty() ? juce::String() : juce::String ((int) bindings.size()) + " CC"), sep,
                 row ("Check for updates", "OFF"), row ("Check now"), sep,
                 row ("User manual"), row ("Copy system info"), row ("Open log folder"), row ("About MIRRA-46", "v1.0.1") };
        rows.insert (rows.end(), always.begin(), always.end());
        return rows;
    }

    // Keyed by the text of the row that opens each sub-menu, the same key collectSubMenus uses, so
    // both maps can be compared entry by entry.
    std::map<juce::String, std::vector<Row>> subMenus() const
    {
        // Ticks the row whose index equals tick; -1 or any index past the end ticks nothing.
        const auto ticked = [] (const juce::StringArray& texts, int tick)
        {
            std::vector<Row> rows;
            for (int i = 0; i < texts.size(); ++i)
                rows.push_back (row (texts[i], {}, i == tick));
            return rows;
        };

        std::vector<Row> headroomRows;
        // v walks 12, 14 … 24 while i counts the rows, so i is 3 at +18, the row labelled default,
        // and 6 at +24.
        for (int i = 0, v = 12; v <= 24; ++i, v += 2)
            headroomRows.push_back (row ("+" + juce::String (v) + " dBu", v == 18 ? "default" : "", i == headroomTick));

        // The matched pair row is ticked only while the serial is exactly 1; "Another unit" is
        // never ticked.
        auto unit = std::vector<Row> { row ("Matched pair", "No. 046-0001", serial == 1), row ("Another unit"), sep };
        for (auto& r : ticked ({ "Tolerance Off", "Tolerance Light", "Tolerance Vintage" }, tolerance))
            unit.push_back (r);

        std::vector<Row> learn;
        // The learn rows list the parameters in a fixed order, not in binding order; each row
        // shows the controller bound to that name, and if two controllers shared a name the later
        // one in bindings would win.
        for (const auto* name : { "Mode", "Amount", "Tone Low", "Tone High", "Mix", "Gain", "Character", "Bypass",
                                  "Oversampling", "Auto-gain", "Headroom" })
        {
            juce::String cc;
            for (const auto& [n, bound] : bindings)
                if (bound == name)
                    cc = "CC " + juce::String (n);
            learn.push_back (row (name, cc, learning == name));
        }

        // Cancel learn appears only while a learn is pending, with the pending parameter's name on
        // the right.
        std::vector<Row> midi { row ("Learn") };
        if (learning.isNotEmpty())
            midi.push_back (row ("Cancel learn", learning));
        midi.push_back (sep);
        // With no bindings a disabled placeholder stands in for the forget rows; otherwise there
        // is one forget row per binding, in controller order.
        if (bindings.empty())
            midi.push_back (row ("No mappings yet", "Right-click a control", false, false));
        for (const auto& [n, name] : bindings)
            midi.push_back (row ("Forget CC " + juce::String (n) + "  " + name));
        midi.push_back (sep);
        // Clear all is enabled only when at least one binding exists.
        midi.push_back (row ("Clear all", {}, false, ! bindings.empty()));

        // "Learn" sits inside "MIDI learn", but since collectSubMenus flattens every depth by row
        // text, it is listed here alongside the top-level sub-menus.
        return { { "UI size", ticked ({ "75 %", "100 %", "125 %", "150 %", "200 %" }, uiTick) },
                 { "Character", ticked (characters, character) },
                 { "Oversampling", ticked (oversamplings, oversampling) },
                 { "Headroom", headroomRows },
                 { "Unit", unit },
                 { "MIDI learn", midi },
                 { "Learn", learn } };
    }

    const juce::StringArray characters { "Classic", "Punch", "Silk", "Air" };
    const juce::StringArray oversamplings { "1x", "2x", "4x", "8x" };
};

// Every sub-menu of menu, at any depth, by the text of the row that opens it.
void collectSubMenus (const juce::PopupMenu& menu, std::map<juce::String, const juce::PopupMenu*>& found)
{
    // Walks every row and descends into each sub-menu; if two rows at any depth share a text, the
    // later one found replaces the earlier entry.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (const auto* sub = it.getItem().subMenu.get())
        {
            found[it.getItem().text] = sub;
            collectSubMenus (*sub, found);
        }
}

// A known update whose version, 1.0.2, is the one the menu's update row and the status badge are
// expected to show.
tavrin::online::UpdateInfo newerVersion()
{
    tavrin::online::UpdateInfo info;
    info.latest = "1.0.2";
    info.released = "2026-12-01";
    info.download = "https://tavrin-dsp.example/download/mirra-46";
    info.notes = { "Smoother needle", "Faster preset list" };
    return info;
}

// Only rows drawn by a TipRow custom component carry a tip; any other row gives an empty string.
juce::String tipOf (const juce::PopupMenu::Item& item)
{
    auto* tipRow = dynamic_cast<tavrin::TipRow*> (item.customComponent.get());
    return tipRow != nullptr ? tipRow->getTooltip() : juce::String();
}

// Every parameter's host notifications, in order.
struct ParameterLog : juce::AudioProcessorParameter::Listener
{
    struct Event
    {
        int index;
        // 'b' and 'e' come from gesture changes with value 0, 'v' from value changes with the new
        // normalised value.
        char kind; // 'b'egin, 'v'alue, 'e'nd
        float value;
    };

    // Keeps its own copy of the parameter list so the destructor detaches from exactly the
    // parameters it attached to.
    explicit ParameterLog (juce::AudioProcessor& p) : parameters (p.getParameters())
    {
        for (auto* parameter : parameters)
            parameter->addListener (this);
    }
    ~ParameterLog() override
    {
        for (auto* parameter : parameters)
            parameter->removeListener (this);
    }

    void parameterValueChanged (int index, float value) override { events.push_back ({ index, 'v', value }); }
    void parameterGestureChanged (int index, bool starting) override { events.push_back ({ index, starting ? 'b' : 'e', 0.0f }); }

    // True when the log holds exactly one gesture on index that moved it to a value; that value.
    std::optional<float> oneGesture (int index) const
    {
        // Any other shape fails, for example a value change without a gesture around it, a second
        // value change or a second gesture.
        if (events.size() != 3 || events[0].kind != 'b' || events[1].kind != 'v' || events[2].kind != 'e')
            return std::nullopt;
        for (const auto& event : events)
            if (event.index != index)
                return std::nullopt;
        return events[1].value;
    }

    juce::Array<juce::AudioProcessorParameter*> parameters;
    std::vector<Event> events;
};

// The documents folder JUCE resolves through ~/.config/user-dirs.dirs, pointed at folder for as
// long as this lives (the test process's home is a temporary one).
class ScopedDocumentsFolder
{
public:
    // Creates the target folder and ~/.config, then overwrites user-dirs.dirs with a single
    // documents line, replacing whatever the file held.
    explicit ScopedDocumentsFolder (const juce::File& folder)
    {
        folder.createDirectory();
        dirs.getParentDirectory().createDirectory();
        dirs.replaceWithText ("XDG_DOCUMENTS_DIR=\"" + folder.getFullPathName() + "\"\n");
    }
    // Removing the file lets the documents folder fall back to its default; the target folder
    // itself is left in place.
    ~ScopedDocumentsFolder() { dirs.deleteFile(); }

private:
    juce::File dirs { "~/.config/user-dirs.dirs" };
};

class MainMenu : public mirra::test::EditorFixture
{
protected:
    // Pins the settings and the unit serial that Expected's defaults assume, so every test starts
    // from the same menu.
    MainMenu()
    {
        auto settings = tavrin::settings::file();
        namespace keys = tavrin::settings::keys;
        settings->setValue (keys::showHiddenPresets, false);
        settings->setValue (keys::presetKeepOpen, false);
        settings->setValue (keys::tooltips, true);
        setPlain (sarvik::ids::unitSerial, 46.0f);
    }

    // Takes the value in the parameter's own units, converts it to 0 to 1 and notifies the host,
    // as automation would.
    void setPlain (const char* id, float value)
    {
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (value));
    }

    // The value the settings file on disk holds, read past the process's cached copy.
    static bool savedFlag (const char* key)
    {
        // A fresh PropertiesFile rereads the file from disk; the fallback is the opposite of the
        // cached value, so a missing key fails the comparison instead of matching by chance.
        juce::PropertiesFile onDisk (tavrin::settings::location(), tavrin::settings::options());
        return onDisk.getBoolValue (key, ! tavrin::settings::file()->getBoolValue (key));
    }
};
} // namespace

TEST_F (MainMenu, RowsFollowTheEditorsState)
{
    auto& e = open();
    auto& checker = tavrin::online::UpdateChecker::instance();
    ASSERT_FALSE (checker.isUpdateAvailable());
    auto& platform = processor->platform;
    auto& map = platform.getMidiLearn();
    // Binds out of controller order (74, 7, 20) so the expected, sorted list checks that the menu
    // orders bindings by controller.
    const auto bindThree = [this]
    {
        bindController (sarvik::ids::amount, 74);
        bindController (sarvik::ids::gain, 7);
        bindController (sarvik::ids::mix, 20);
    };
    const std::vector<std::pair<int, juce::String>> threeBindings { { 7, "Gain" }, { 20, "Mix" }, { 74, "Amount" } };

    struct Case
    {
        const char* what;
        std::function<void()> setUp;
        std::function<void (Expected&)> expect;
    };
    // Each case starts from the reset state; setUp applies one change and expect edits a fresh
    // editor's defaults to match. An older version offered, or a dragged size of 120 %, leaves no
    // update row and no ticked size.
    const Case cases[] = {
        { "a fresh editor", [] {}, [] (Expected&) {} },
        { "an update known", [&] { checker.adopt (newerVersion()); }, [] (Expected& x) { x.update = "1.0.2"; } },
        { "an older version offered", [&] { checker.adopt ({ "1.0.0" }); }, [] (Expected&) {} },
        { "slot B", [&] { platform.selectSlot (1); }, [] (Expected& x) { x.copy = utf8 ("Copy B \xe2\x86\x92 A"); } },
        { "window dragged to 120 %", [&] { e.setScale (1.2f, false); }, [] (Expected& x) { x.uiSize = "120 %"; x.uiTick = -1; } },
        { "menu step 150 %", [&] { e.setUiSize (1.5f); }, [] (Expected& x) { x.uiSize = "150 %"; x.uiTick = 3; } },
        { "headroom 17 dBu from automation", [&] { setPlain (sarvik::ids::headroom, 17.0f); },
          [] (Expected& x) { x.headroom = "0 dBFS = +17.0 dBu"; x.headroomTick = -1; } },
        { "headroom 17.6 dBu rounds to no step", [&] { setPlain (sarvik::ids::headroom, 17.6f); },
          [] (Expected& x) { x.headroom = "0 dBFS = +17.6 dBu"; x.headroomTick = -1; } },
        { "headroom 24 dBu", [&] { setPlain (sarvik::ids::headroom, 24.0f); },
          [] (Expected& x) { x.headroom = "0 dBFS = +24.0 dBu"; x.headroomTick = 6; } },
        { "Air at 8x, auto gain, matched pair, vintage",
          [&] {
              // Plain values 3, 3 and 2 are Air, 8x and Tolerance Vintage, the last entries of
              // their lists, and serial 1 is the matched pair.
              setPlain (sarvik::ids::character, 3.0f);
              setPlain (sarvik::ids::os, 3.0f);
              setPlain (sarvik::ids::autoGain, 1.0f);
              setPlain (sarvik::ids::unitSerial, 1.0f);
              setPlain (sarvik::ids::tolerance, 2.0f);
          },
          [] (Expected& x) {
              x.character = 3;
              x.oversampling = 3;
              x.autoGain = true;
              x.serial = 1;
              x.tolerance = 2;
          } },
        { "three controllers bound", bindThree, [&] (Expected& x) { x.bindings = threeBindings; } },
        { "a learn pending, nothing bound", [&] { map.startLearn (sarvik::ids::headroom); }, [] (Expected& x) { x.learning = "Headroom"; } },
        { "a learn pending over bindings",
          [&] {
              // Bindings come first, so the pending learn is shown over existing mappings.
              bindThree();
              map.startLearn (sarvik::ids::toneHigh);
          },
          [&] (Expected& x) {
              x.bindings = threeBindings;
              x.learning = "Tone High";
          } },
    };

    for (const auto& c : cases)
    {
        // Back to a fresh editor's state.
        platform.selectSlot (0);
        // Resetting the UI size to 100 % puts the tick back on index 1 after the dragged-size and
        // 150 % cases.
        e.setUiSize (1.0f);
        for (const auto* id : { sarvik::ids::character, sarvik::ids::os, sarvik::ids::autoGain, sarvik::ids::headroom, sarvik::ids::tolerance })
            parameter (id).setValueNotifyingHost (parameter (id).getDefaultValue());
        setPlain (sarvik::ids::unitSerial, 46.0f);
        // Cancels the pending learn before clearing bindings, so no earlier case's learn or
        // mappings leak into the next case.
        map.cancelLearn();
        map.clearAll();
        // An empty UpdateInfo clears any known update; the checker is process-wide and would
        // otherwise carry over between cases.
        checker.adopt ({});

        c.setUp();
        Expected expected;
        c.expect (expected);

        const auto menu = e.buildMainMenu();
        expectRows (rowsOf (menu), expected.topLevel(), c.what);

        std::map<juce::String, const juce::PopupMenu*> subMenus;
        collectSubMenus (menu, subMenus);
        const auto expectedSubMenus = expected.subMenus();
        // The counts must match exactly, so an unexpected extra sub-menu fails even if every
        // expected one is present.
        ASSERT_EQ (subMenus.size(), expectedSubMenus.size()) << c.what;
        for (const auto& [text, rows] : expectedSubMenus)
        {
            ASSERT_TRUE (subMenus.count (text)) << c.what << ": " << text;
            expectRows (rowsOf (*subMenus[text]), rows, std::string (c.what) + ", " + text.toStdString());
        }

        // Separators come singly; every top-level row explains itself, sub-menu rows only where
        // a row removes something or starts a learn.
        subMenus[{}] = &menu;
        // The top-level menu was added under an empty key just above, so this pass covers it
        // together with every sub-menu.
        for (const auto& [text, sub] : subMenus)
        {
            bool lastWasSeparator = false;
            for (juce::PopupMenu::MenuItemIterator it (*sub); it.next();)
            {
                const auto& item = it.getItem();
                EXPECT_FALSE (item.isSeparator && lastWasSeparator) << c.what << ": " << text << " before " << item.text;
                lastWasSeparator = item.isSeparator;
                if (item.isSeparator)
                    continue;
                // Every top-level row wants a tip; inside sub-menus only Learn and the forget rows
                // do.
                const bool wantsTip = sub == &menu || item.text == "Learn" || item.text.startsWith ("Forget CC ");
                EXPECT_EQ (tipOf (item).isNotEmpty(), wantsTip) << c.what << ": " << item.text;
                // A tip and a custom component must go together, since tips are only carried by
                // TipRow components.
                EXPECT_EQ (item.customComponent != nullptr, wantsTip) << c.what << ": " << item.text;
            }
        }
    }
}

TEST_F (MainMenu, EveryParameterRowIsOneGestureToALegalValue)
{
    auto& e = open();
    struct Case
    {
        std::initializer_list<juce::String> path;
        const char* id;
        float normalised;
    };
    // Normalised targets follow from each list: Punch is 1 of 0 to 3, so 1/3; +20 dBu on a 12 to
    // 24 range is 8/12; Tolerance Light is the middle of three, so 0.5. Auto gain is listed twice
    // because the row flips, first to on and then back to off.
    const Case cases[] = {
        { { "Character", "Punch" }, sarvik::ids::character, 1.0f / 3.0f },
        { { "Character", "Air" }, sarvik::ids::character, 1.0f },
        { { "Character", "Classic" }, sarvik::ids::character, 0.0f },
        { { "Oversampling", "8x" }, sarvik::ids::os, 1.0f },
        { { "Oversampling", "1x" }, sarvik::ids::os, 0.0f },
        { { "Auto gain" }, sarvik::ids::autoGain, 1.0f },
        { { "Auto gain" }, sarvik::ids::autoGain, 0.0f },
        { { "Headroom", "+12 dBu" }, sarvik::ids::headroom, 0.0f },
        { { "Headroom", "+20 dBu" }, sarvik::ids::headroom, 8.0f / 12.0f },
        { { "Headroom", "+24 dBu" }, sarvik::ids::headroom, 1.0f },
        { { "Unit", "Matched pair" }, sarvik::ids::unitSerial, 0.0f },
        { { "Unit", "Tolerance Off" }, sarvik::ids::tolerance, 0.0f },
        { { "Unit", "Tolerance Vintage" }, sarvik::ids::tolerance, 1.0f },
        { { "Unit", "Tolerance Light" }, sarvik::ids::tolerance, 0.5f },
    };

    for (const auto& c : cases)
    {
        const auto what = juce::StringArray (c.path.begin(), (int) c.path.size()).joinIntoString (" > ").toStdString();
        const auto item = itemAt (e.buildMainMenu(), c.path);
        ASSERT_TRUE (item.action != nullptr) << what;
        // Created after the menu is built and just before the action, so the log holds only what
        // that one action notified.
        ParameterLog log (*processor);
        item.action();
        const auto index = parameter (c.id).getParameterIndex();
        const auto moved = log.oneGesture (index);
        ASSERT_TRUE (moved.has_value()) << what << ": " << log.events.size() << " notifications";
        EXPECT_NEAR (*moved, c.normalised, 1e-6f) << what;
        EXPECT_NEAR (parameter (c.id).getValue(), c.normalised, 1e-6f) << what;
    }

    // Another unit: a whole serial that is never the matched pair.
    auto& serial = parameter (sarvik::ids::unitSerial);
    const auto another = itemAt (e.buildMainMenu(), { "Unit", "Another unit" });
    ASSERT_TRUE (another.action != nullptr);
    std::set<int> serials;
    for (int i = 0; i < 200; ++i)
    {
        ParameterLog log (*processor);
        another.action();
        const auto moved = log.oneGesture (serial.getParameterIndex());
        ASSERT_TRUE (moved.has_value()) << "draw " << i;
        // The drawn value must be a whole number of 1/9998 steps, within 2e-3, so the serial lands
        // on an integer rather than between two.
        const auto steps = *moved * 9998.0f;
        EXPECT_NEAR (steps, std::round (steps), 2e-3f) << "draw " << i;
        const auto drawn = juce::roundToInt (serial.convertFrom0to1 (*moved));
        EXPECT_GE (drawn, 2);
        EXPECT_LE (drawn, 9999);
        serials.insert (drawn);
    }
    // More than 150 distinct serials in 200 draws shows the action draws a new serial each time
    // instead of reusing one.
    EXPECT_GT (serials.size(), 150u) << "the serial is drawn afresh each time";
}

TEST (MainMenuSerial, AnotherUnitCoversTwoToNineThousandNineHundredNinetyNine)
{
    // 5000 seeds, each with a fresh generator, check the first draw stays within 2 to 9999.
    for (juce::int64 seed = 0; seed < 5000; ++seed)
    {
        juce::Random random (seed);
        const auto serial = MirraEditor::anotherUnitSerial (random);
        ASSERT_GE (serial, 2) << "seed " << seed;
        ASSERT_LE (serial, 9999) << "seed " << seed;
    }

    // Both ends are reachable.
    juce::Random random (46);
    int lowest = 10000, highest = 0;
    // 200000 draws over the 9998 possible serials average about 20 hits per value, enough to reach
    // both ends from seed 46.
    for (int i = 0; i < 200000; ++i)
    {
        const auto serial = MirraEditor::anotherUnitSerial (random);
        lowest = std::min (lowest, serial);
        highest = std::max (highest, serial);
    }
    EXPECT_EQ (lowest, 2);
    EXPECT_EQ (highest, 9999);
}

TEST_F (MainMenu, SettingsRowsFlipAndAreSavedAtOnce)
{
    auto& e = open();
    // With the list open, the test can also check that flipping the hidden-presets row leaves the
    // browser in place, as the final check confirms.
    e.showPresetBrowser (true); // the hidden-presets row refreshes an open list
    namespace keys = tavrin::settings::keys;
    struct Case
    {
        const char* row;
        const char* key;
    };
    for (const auto c : { Case { "Show hidden presets", keys::showHiddenPresets }, Case { "Keep preset list open", keys::presetKeepOpen },
                          Case { "Tooltips", keys::tooltips }, Case { "Check for updates", keys::checkForUpdates } })
    {
        // Two flips per row bring every setting back to its starting value for the next row and
        // the next test.
        for (int flip = 0; flip < 2; ++flip)
        {
            const bool before = tavrin::settings::file()->getBoolValue (c.key);
            const auto item = itemNamed (e.buildMainMenu(), c.row);
            EXPECT_EQ (item.shortcutKeyDescription, before ? "ON" : "OFF") << c.row;
            ASSERT_TRUE (item.action != nullptr) << c.row;
            item.action();
            EXPECT_EQ (tavrin::settings::file()->getBoolValue (c.key), ! before) << c.row;
            // needsToBeSaved being false shows the flip was written at once; savedFlag then
            // confirms the new value is on disk.
            EXPECT_FALSE (tavrin::settings::file()->needsToBeSaved()) << c.row;
            EXPECT_EQ (savedFlag (c.key), ! before) << c.row;
            EXPECT_EQ (itemNamed (e.buildMainMenu(), c.row).shortcutKeyDescription, before ? "OFF" : "ON") << c.row;
            if (juce::String (c.key) == keys::tooltips)
            {
                EXPECT_EQ (e.getTooltipWindow() != nullptr, ! before) << "the tooltip window follows at once";
            }
        }
    }
    EXPECT_NE (e.getBrowser(), nullptr);
}

TEST_F (MainMenu, TooltipsOffTakesTheTooltipWindowAwayAtOnce)
{
    auto& e = open();
    ASSERT_NE (e.getTooltipWindow(), nullptr);
    // Tooltips start on because the fixture set them, so this action turns them off.
    itemNamed (e.buildMainMenu(), "Tooltips").action();
    EXPECT_EQ (e.getTooltipWindow(), nullptr);
    EXPECT_EQ (itemNamed (e.buildMainMenu(), "Tooltips").shortcutKeyDescription, "OFF");

    // A new editor starts without one.
    open();
    EXPECT_EQ (editor->getTooltipWindow(), nullptr);
}

TEST_F (MainMenu, ActionsOfAClosedEditorDoNothing)
{
    auto& e = open();
    bindController (sarvik::ids::gain, 7);
    processor->platform.getMidiLearn().startLearn (sarvik::ids::mix);
    std::vector<juce::PopupMenu::Item> editorRows;
    {
        // Rows that act on parameters, folders or the process-wide settings work without an
        // editor; every other row needs the editor. (The clipboard rows are also checked alone,
        // with the clipboard to themselves.)
        const std::set<juce::String> withoutEditor { "Character", "Oversampling", "Auto gain", "Headroom", "Unit", "Open presets folder",
                                                     "Check for updates", "User manual", "Open log folder" };
        // A std::function rather than a plain lambda, so the walk can call itself for nested
        // sub-menus.
        std::function<void (const juce::PopupMenu&)> collect = [&] (const juce::PopupMenu& menu)
        {
            for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            {
                const auto& item = it.getItem();
                if (withoutEditor.count (item.text))
                    continue;
                if (item.subMenu != nullptr)
                    collect (*item.subMenu);
                else if (item.action != nullptr)
                    editorRows.push_back (item);
            }
        };
        collect (e.buildMainMenu());
    }
    ASSERT_GE (editorRows.size(), 25u);

    // A snapshot of everything an editor row could change: parameter values, bindings, the pending
    // learn, slot, UI size, preset name and all settings.
    const auto state = [this]
    {
        juce::StringArray s;
        for (auto* p : processor->getParameters())
            s.add (juce::String (p->getValue()));
        auto& map = processor->platform.getMidiLearn();
        for (const auto& b : map.bindings())
            s.add (juce::String (b.cc) + b.paramId);
        s.add (map.learningParameterId());
        s.add (juce::String (processor->platform.currentSlot()));
        s.add (juce::String (processor->platform.getUiSize()));
        s.add (processor->platform.currentPresetName());
        s.add (tavrin::settings::file()->getAllProperties().getDescription());
        return s;
    };
    const auto before = state();

    std::vector<juce::String> opened;
    // Requests to open a folder or address are recorded instead of carried out, so the check can
    // see that none were made.
    const tavrin::ScopedOpenerRecorder recorder ([&opened] (const juce::String& target) { opened.push_back (target); });
    // The editor is destroyed before any action runs; the actions are copies held in editorRows,
    // so they outlive it.
    editor.reset();
    for (const auto& item : editorRows)
    {
        item.action();
        // Pumping messages lets any deferred work an action posted run before the comparison.
        mirra::test::pumpMessagesFor (5);
    }
    mirra::test::pumpMessagesFor (50);
    EXPECT_EQ (state(), before);
    EXPECT_TRUE (opened.empty());
    // No window may be left on the desktop, so no action opened a dialog or alert after the editor
    // was gone.
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), 0);
}

TEST_F (MainMenu, FolderRowsMakeTheFolderAndHandItOverOnce)
{
    auto& e = open();
    std::vector<juce::String> opened;
    const tavrin::ScopedOpenerRecorder recorder ([&opened] (const juce::String& target) { opened.push_back (target); });

    const auto home = juce::File ("~");
    struct Case
    {
        const char* what;
        juce::String documents; // a documents folder in the home, or empty for the default
        const char* row;
        std::function<juce::File()> folder;
        bool opens;
    };
    const auto presets = [] { return sarvik::userPresetFolder(); };
    const Case cases[] = {
        { "presets", {}, "Open presets folder", presets, true },
        { "presets below shell syntax", "Documents \"$(touch pwned)\" `touch pwned` 'quoted' ; x", "Open presets folder", presets, true },
        { "presets where a file blocks the folder", "Blocked documents", "Open presets folder", presets, false },
        { "log", {}, "Open log folder", [] { return tavrin::diagnostics::logsFolder(); }, true },
    };

    for (const auto& c : cases)
    {
        std::unique_ptr<ScopedDocumentsFolder> documents;
        if (c.documents.isNotEmpty())
        {
            const auto folder = home.getChildFile (c.documents);
            documents = std::make_unique<ScopedDocumentsFolder> (folder);
            // Confirms JUCE now resolves the documents folder to the redirected one before the row
            // is tried.
            ASSERT_EQ (juce::File::getSpecialLocation (juce::File::userDocumentsDirectory), folder) << c.what;
            if (! c.opens)
                folder.getChildFile ("Tavrin DSP").replaceWithText ("not a folder");
        }
        const auto folder = c.folder();
        // Deleting the folder first means the row has to create it before handing it over.
        folder.deleteRecursively();
        opened.clear();

        itemNamed (e.buildMainMenu(), c.row).action();
        EXPECT_EQ (folder.isDirectory(), c.opens) << c.what;
        // A row that opens must hand over exactly one path, the folder's full path; one that
        // cannot make the folder hands over nothing.
        const auto expected = c.opens ? std::vector<juce::String> { folder.getFullPathName() } : std::vector<juce::String>();
        EXPECT_EQ (opened, expected) << c.what;
    }
    // Neither the home nor the working directory may contain the file the shell syntax in the
    // folder name would create if it were ever run.
    EXPECT_FALSE (home.getChildFile ("pwned").exists());
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned").exists());
}

TEST_F (MainMenu, ParameterNameIsTheShortNameOrTheId)
{
    auto& e = open();
    EXPECT_EQ (e.parameterName (sarvik::ids::toneHigh), "Tone High");
    EXPECT_EQ (e.parameterName (sarvik::ids::autoGain), "Auto-gain");
    // An unknown id comes back unchanged, and an empty id gives an empty name.
    EXPECT_EQ (e.parameterName ("nonsense"), "nonsense");
    EXPECT_EQ (e.parameterName ({}), "");
}

using MainMenuScreenshots = MainMenu;

TEST_F (MainMenuScreenshots, TheMenuHangsUnderTheMenuKey)
{
    auto& e = open();
    bindController (sarvik::ids::amount, 7);
    e.setTopLeftPosition (0, 0);
    e.addToDesktop (0);
    e.setVisible (true);
    // A menu stays open only while the process has the keyboard focus.
    e.toFront (true);
    e.grabKeyboardFocus();
    mirra::test::pumpMessagesFor (100);

    e.showMainMenu();
    ASSERT_TRUE (mirra::test::pumpMessagesUntil ([&e] { return gui::openMenuWindow (e) != nullptr; }, 1000));
    auto* menu = gui::openMenuWindow (e);
    // The menu is checked against the menu key's screen bounds: at least 236 wide, its top from 2
    // px above to 8 px below the key's bottom, and spanning the key's centre.
    const auto key = e.getTopBar().getMenuKey().getScreenBounds();
    const auto area = menu->getScreenBounds();
    EXPECT_GE (area.getWidth(), 236);
    EXPECT_GE (area.getY(), key.getBottom() - 2) << "below the key";
    EXPECT_LE (area.getY(), key.getBottom() + 8) << "right below the key";
    EXPECT_TRUE (area.getX() <= key.getCentreX() && key.getCentreX() <= area.getRight()) << "under the key";
    EXPECT_NE (e.getMenuTooltipWindow(), nullptr) << "the rows' tips have a window to show in";

    EXPECT_TRUE (gui::writePng (gui::desktopShot (e.getScreenBounds().getUnion (area), &e), "editor-main-menu.png"));
    juce::PopupMenu::dismissAllActiveMenus();
    // Dismissing the menu must also remove the tooltip window it used.
    EXPECT_TRUE (mirra::test::pumpMessagesUntil ([&e] { return e.getMenuTooltipWindow() == nullptr; }, 1000));

    // With an update known, the badge shows it and the menu offers it first.
    tavrin::online::UpdateChecker::instance().adopt (newerVersion());
    e.refreshTopBar();
    e.showMainMenu();
    ASSERT_TRUE (mirra::test::pumpMessagesUntil ([&e] { return gui::openMenuWindow (e) != nullptr; }, 1000));
    const auto updateArea = gui::openMenuWindow (e)->getScreenBounds();
    EXPECT_TRUE (gui::writePng (gui::desktopShot (e.getScreenBounds().getUnion (updateArea), &e), "editor-main-menu-update.png"));
    juce::PopupMenu::dismissAllActiveMenus();
    mirra::test::pumpMessagesFor (50);
    // Clears the known update because the checker is process-wide and later tests expect none.
    tavrin::online::UpdateChecker::instance().adopt ({});
}

TEST_F (MainMenu, AKnownUpdateOpensItsAlertFromTheMenuAndFromTheBadge)
{
    auto& e = open();
    auto& checker = tavrin::online::UpdateChecker::instance();

    // Nothing known: the badge is empty and a click on it does nothing.
    e.refreshTopBar();
    // With no update known the badge is empty, so a click must open no alert.
    e.statusBadgeClicked();
    EXPECT_EQ (e.numOpenAlerts(), 0);

    checker.adopt (newerVersion());
    e.refreshTopBar();
    EXPECT_EQ (e.getTopBar().getStatus(), "UPDATE 1.0.2");
    e.statusBadgeClicked();
    EXPECT_EQ (e.numOpenAlerts(), 1);

    // The row's text is the update row that Expected::topLevel builds for version 1.0.2.
    const auto row = itemNamed (e.buildMainMenu(), utf8 ("Update available: 1.0.2\xe2\x80\xa6"));
    ASSERT_TRUE (row.action != nullptr);
    row.action();
    EXPECT_EQ (e.numOpenAlerts(), 2);
    // Clears the process-wide update so later tests start with none known.
    checker.adopt ({});
}
