/*
 * Builds the editor's main popup menu from scratch on each call, reading the platform, the
 * parameter tree, the MIDI learn map, the stored settings and the update checker at that moment,
 * and opens it under the top bar's menu key. Each row carries its own action. Rows that need the
 * editor go through act, which hands the lambda a MirraEditor&. Parameter rows use changeTo, which
 * wraps the change in a host gesture. Help texts become row tooltips through withTip. Ticks and
 * right-hand texts show the state at the time the menu opened, and do not follow later changes
 * while it stays open.
 */
#include "editor/MirraEditor.h"

#include "browser/AboutInfo.h"
#include "browser/PresetBrowser.h"
#include "core/MirraProcessor.h"
#include "core/ParameterLayout.h"
#include "core/PresetFiles.h"
#include "core/Settings.h"
#include "core/SystemOpener.h"
#include "editor/EditorAct.h"
#include "editor/HelpTexts.h"
#include "online/Diagnostics.h"
#include "online/OnlineAddresses.h"
#include "online/ProductInfo.h"
#include "online/UpdateChecker.h"

using sarvik::ui::act;
using sarvik::ui::joinTip;

namespace
{
// The help texts of the menu's rows: title and text, joined as every tip is.
struct Tip
{
    const char* title;
    const char* text;

    // Calling a Tip joins its two literals into a new string each time, so the constexpr table
    // holds only the pointers.
    juce::String operator()() const { return joinTip (title, text); }
};

namespace tips
{
    constexpr Tip update { "UPDATE", "what is new, and the download link" };
    constexpr Tip init { "INIT", "every musical control back to its default (the session settings stay)" };
    constexpr Tip copy { "COPY", "copies the slot you are on into the other one, to compare a variation with A / B" };
    constexpr Tip sibling { "SARVIK", "copies these settings; in SARVIK-58 use \xe2\x98\xb0 Paste from MIRRA and fine-tune every control" };
    constexpr Tip loadFile { "LOAD FILE", "opens a .mirra46 preset file from anywhere" };
    constexpr Tip saveFile { "SAVE FILE", "saves the current settings as a .mirra46 file to share" };
    constexpr Tip presetsFolder { "PRESETS FOLDER", "opens the folder with your user presets" };
    constexpr Tip hidden { "HIDDEN PRESETS", "show the factory presets you hid (right-click a preset > Hide)" };
    constexpr Tip keepOpen { "KEEP OPEN", "on: a click in the preset list loads the preset and the list stays open (audition); "
                                          "off: a click loads it and closes the list" };
    constexpr Tip uiSize { "UI SIZE", "window size from 75 to 200 % (100 % by default); the corner grip resizes freely" };
    constexpr Tip tooltips { "TOOLTIPS", "show or hide these help balloons" };
    constexpr Tip character { "CHARACTER", "Classic, Punch, Silk or Air: the opto model" };
    constexpr Tip oversampling { "OVERSAMPLING", "2x is the default; up to 8x is cleaner at high drive and costs more CPU" };
    constexpr Tip autoGain { "AUTO GAIN", "slowly makes up the level lost to gain reduction" };
    constexpr Tip headroom { "HEADROOM", "dBu at 0 dBFS: higher drives the unit harder at the same DAW level" };
    constexpr Tip unit { "UNIT", "the serial plate: each unit's two channels differ a little; No. 046-0001 is a matched pair" };
    constexpr Tip midi { "MIDI", "learn a controller for a control, forget one, or clear them all (right-click a control too)" };
    constexpr Tip learn { "LEARN", "pick a control, then move a knob or fader on your MIDI controller" };
    constexpr Tip forget { "FORGET", "removes this controller from the control" };
    constexpr Tip updates { "UPDATES", "once a day at most, when the plug-in opens; a plain request, no personal data" };
    constexpr Tip checkNow { "CHECK NOW", "look for a newer version right away" };
    constexpr Tip manual { "MANUAL", "opens the PDF user manual and the latest one on " }; // + the site's domain
    constexpr Tip systemInfo { "SYSTEM INFO", "copies version, format, host, OS, sample rate, buffer and latency for support (no personal data)" };
    constexpr Tip logFolder { "LOG FOLDER", "mirra.log: what the plug-in did (load, sample rate, errors); attach it to a support e-mail" };
    constexpr Tip about { "ABOUT", "version, build, credits and the user manual" };
} // namespace tips

// The headroom submenu's rows in whole dBu, in this order; the parameter's default is labelled
// when it rounds to one of them.
constexpr int headroomSteps[] { 12, 14, 16, 18, 20, 22, 24 };
// A value closer than this to a step ticks it; 17.6 dBu ticks nothing.
constexpr float headroomTickTolerance = 0.05f;
// Most characters asked of a parameter's name for a menu row.
constexpr int maxParameterNameLength = 32;

// Rounds to whole percent: 0.75 gives "75 %", 1.125 gives "113 %".
juce::String percent (float scale) { return juce::String (juce::roundToInt (scale * 100.0f)) + " %"; }

// Flips a yes/no setting, saved at once, and returns the new value.
bool toggleSettingsFlag (const char* key, bool fallback)
{
    // Reads with the same fallback the menu row shows, so the first flip of a never-saved flag
    // inverts its default.
    const bool value = ! tavrin::settings::flag (key, fallback);
    tavrin::settings::setFlag (key, value);
    return value;
}

// Creates the folder when it can, then shows it in the desktop's file browser.
void openFolder (const juce::File& folder)
{
    // An empty path names no folder, so nothing is created or opened.
    if (folder.getFullPathName().isEmpty())
        return;
    // Creation can fail, so the folder is checked again and only an existing directory is handed
    // to the file browser.
    folder.createDirectory();
    if (folder.isDirectory())
        tavrin::openPath (folder);
}
} // namespace

// nextInt (9998) gives 0 to 9997, so the result is 2 to 9999; it is never 1, the matched pair's
// serial, so Another unit always leaves the pair.
int MirraEditor::anotherUnitSerial (juce::Random& random) { return random.nextInt (9998) + 2; }

juce::String MirraEditor::parameterName (const juce::String& paramID) const
{
    // An ID the tree does not know, such as a stale binding, is shown as the raw ID.
    if (auto* p = processor.parameters.getParameter (paramID))
        return p->getName (maxParameterNameLength);
    return paramID;
}

juce::PopupMenu MirraEditor::buildMainMenu()
{
    using tavrin::menuItem;
    using tavrin::subMenuItem;
    using tavrin::withTip;
    namespace keys = tavrin::settings::keys;
    namespace defaults = tavrin::settings::defaults;

    auto& platform = processor.platform;
    auto& state = processor.parameters;
    auto& checker = tavrin::online::UpdateChecker::instance();
    // setPlain turns a plain value (a choice index, a dBu step, a serial) into the normalised
    // change and returns it as an action to run on click, not now.
    const auto setPlain = [] (juce::RangedAudioParameter& p, float plain) { return changeTo (p, p.convertTo0to1 (plain)); };

    juce::PopupMenu menu;

    const auto ellipsis = juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));
    // The update row appears only when the checker already knows a newer version, whose text comes
    // from getInfo().latest.
    if (checker.isUpdateAvailable())
        menu.addItem (withTip (menuItem ("Update available: " + checker.getInfo().latest + ellipsis, {},
                                         act (*this, [] (MirraEditor& e) { e.openUpdateAlert(); })),
                               tips::update()));
    menu.addItem (withTip (menuItem ("Init preset", {}, act (*this, [] (MirraEditor& e) { e.processor.platform.loadDefaultPreset(); })),
                           tips::init()));
    // The right-hand text is the same shortcut keyPressed handles, Ctrl+Shift+C.
    menu.addItem (withTip (menuItem ("Copy " + platform.slotCopyLabel(), "Ctrl+Shift+C", act (*this, [] (MirraEditor& e) { e.copySlot(); })),
                           tips::copy()));
    menu.addItem (withTip (menuItem ("Copy settings for SARVIK-58", {}, act (*this, [] (MirraEditor& e) { e.copySettingsForSibling(); })),
                           tips::sibling()));
    menu.addSeparator();

    menu.addItem (withTip (menuItem ("Load preset file" + ellipsis, {}, act (*this, [] (MirraEditor& e) { e.loadPresetFile(); })),
                           tips::loadFile()));
    menu.addItem (withTip (menuItem ("Save preset file" + ellipsis, {}, act (*this, [] (MirraEditor& e) { e.savePresetFile(); })),
                           tips::saveFile()));
    menu.addItem (withTip (menuItem ("Open presets folder", {}, [] { openFolder (sarvik::userPresetFolder()); }), tips::presetsFolder()));
    // An open browser is refreshed at once, so hidden factory presets appear or vanish without
    // reopening it.
    menu.addItem (withTip (menuItem ("Show hidden presets", sarvik::onOffText (sarvik::showHiddenPresets()), act (*this, [] (MirraEditor& e)
                                     {
                                         sarvik::setShowHiddenPresets (! sarvik::showHiddenPresets());
                                         if (e.browser != nullptr)
                                             e.browser->refresh();
                                     })),
                           tips::hidden()));
    menu.addItem (withTip (menuItem ("Keep preset list open", sarvik::onOffText (tavrin::settings::flag (keys::presetKeepOpen, defaults::presetKeepOpen)),
                                     act (*this, [] (MirraEditor&) { toggleSettingsFlag (keys::presetKeepOpen, defaults::presetKeepOpen); })),
                           tips::keepOpen()));
    menu.addSeparator();

    juce::PopupMenu sizes;
    // A step is ticked only within 0.001 of the current scale, so a size dragged to 1.13 ticks
    // none while the row's right text still reads "113 %".
    for (const auto step : Layout::scaleSteps)
        sizes.addItem (menuItem (percent (step), {}, act (*this, [step] (MirraEditor& e) { e.setUiSize (step); }), true,
                                 std::abs (step - uiScale) < 0.001f));
    menu.addItem (withTip (subMenuItem ("UI size", sizes, percent (uiScale)), tips::uiSize()));

    // toggleSettingsFlag saves and returns the new value, which then creates or removes the
    // tooltip window.
    menu.addItem (withTip (menuItem ("Tooltips", sarvik::onOffText (tavrin::settings::flag (keys::tooltips, defaults::tooltips)), act (*this, [] (MirraEditor& e)
                                     { e.setTooltipsEnabled (toggleSettingsFlag (keys::tooltips, defaults::tooltips)); })),
                           tips::tooltips()));

    // One submenu per choice parameter, labelled with the parameter's own name and its current
    // choice. The rows follow the choice order and the current index is ticked. A missing ID or a
    // parameter of another type adds nothing.
    const auto choiceMenu = [&] (const char* id, const juce::String& tip)
    {
        auto* choice = dynamic_cast<juce::AudioParameterChoice*> (state.getParameter (id));
        if (choice == nullptr)
            return;
        juce::PopupMenu choices;
        for (int i = 0; i < choice->choices.size(); ++i)
            choices.addItem (menuItem (choice->choices[i], {}, setPlain (*choice, (float) i), true, i == choice->getIndex()));
        menu.addItem (withTip (subMenuItem (parameterName (id), choices, choice->getCurrentChoiceName()), tip));
    };
    choiceMenu (sarvik::ids::character, tips::character());
    choiceMenu (sarvik::ids::os, tips::oversampling());

    if (auto* autoGain = dynamic_cast<juce::AudioParameterBool*> (state.getParameter (sarvik::ids::autoGain)))
    {
        // Read through the base class as the normalised value; 0.5 and above counts as on.
        const bool on = static_cast<juce::AudioProcessorParameter*> (autoGain)->getValue() >= 0.5f;
        // The action sets the opposite of the state read now, so the flip is decided when the menu
        // is built: 0 is off, 1 is on.
        menu.addItem (withTip (menuItem ("Auto gain", on ? "ON" : "OFF", changeTo (*autoGain, on ? 0.0f : 1.0f)), tips::autoGain()));
    }

    if (auto* headroom = state.getParameter (sarvik::ids::headroom))
    {
        // The current value in dBu, compared against each step for its tick.
        const auto current = headroom->convertFrom0to1 (headroom->getValue());
        // Rounded so a default such as 18.0 dBu matches the 18 step exactly and labels that row
        // "default".
        const auto defaultHeadroom = juce::roundToInt (headroom->convertFrom0to1 (headroom->getDefaultValue()));
        juce::PopupMenu steps;
        // At 18.02 dBu the +18 row ticks; at 17.6 none does.
        for (const auto v : headroomSteps)
            steps.addItem (menuItem ("+" + juce::String (v) + " dBu", v == defaultHeadroom ? "default" : "", setPlain (*headroom, (float) v), true,
                                     std::abs (current - (float) v) < headroomTickTolerance));
        menu.addItem (withTip (subMenuItem ("Headroom", steps, headroom->getCurrentValueAsText()), tips::headroom()));
    }

    if (auto* serial = dynamic_cast<juce::AudioParameterInt*> (state.getParameter (sarvik::ids::unitSerial)))
    {
        juce::PopupMenu units;
        // Serial 1 is the matched pair and is ticked only while the parameter holds exactly 1.
        units.addItem (menuItem ("Matched pair", "No. " + sarvik::unitSerialText (1), setPlain (*serial, 1.0f), true, serial->get() == 1));
        // The serial is drawn when the row is clicked, not when the menu is built, from a freshly
        // seeded generator.
        units.addItem (menuItem ("Another unit", {}, [serial]
                                 {
                                     juce::Random random;
                                     random.setSeedRandomly();
                                     const auto target = (float) anotherUnitSerial (random);
                                     // changeTo only builds the gesture-wrapped action; the
                                     // trailing call runs it here.
                                     changeTo (*serial, serial->convertTo0to1 (target)) ();
                                 }));
        // The tolerance rows sit inside the serial's block, so they appear only when the serial
        // parameter exists too.
        if (auto* tolerance = dynamic_cast<juce::AudioParameterChoice*> (state.getParameter (sarvik::ids::tolerance)))
        {
            units.addSeparator();
            for (int i = 0; i < tolerance->choices.size(); ++i)
                units.addItem (menuItem ("Tolerance " + tolerance->choices[i], {}, setPlain (*tolerance, (float) i), true,
                                         i == tolerance->getIndex()));
        }
        menu.addItem (withTip (subMenuItem ("Unit", units, "No. " + sarvik::unitSerialText (serial->get())), tips::unit()));
    }
    menu.addSeparator();

    auto& learnMap = platform.getMidiLearn();
    // Bindings and the pending learn ID are copies taken now, so the rows built from them keep
    // these values while the menu is open.
    const auto bindings = learnMap.bindings();
    const auto pending = learnMap.learningParameterId();
    {
        juce::PopupMenu learn;
        // Every automatable ranged parameter gets a Learn row; other parameters are skipped.
        for (auto* p : processor.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
            if (ranged == nullptr || ! ranged->isAutomatable())
                continue;
            const auto id = ranged->getParameterID();
            juce::String cc;
            // The first binding for this parameter gives the CC shown on the right; an unbound
            // parameter shows nothing there.
            for (const auto& b : bindings)
                if (b.paramId == id)
                {
                    cc = "CC " + juce::String (b.cc);
                    break;
                }
            // Ticked when this parameter is the one now waiting for a controller.
            learn.addItem (menuItem (ranged->getName (maxParameterNameLength), cc,
                                     act (*this, [id] (MirraEditor& e) { e.processor.platform.getMidiLearn().startLearn (id); }), true,
                                     id == pending));
        }

        juce::PopupMenu midi;
        midi.addItem (withTip (subMenuItem ("Learn", learn), tips::learn()));
        // Cancel appears only while a learn is pending, naming that parameter on the right.
        if (pending.isNotEmpty())
            midi.addItem (menuItem ("Cancel learn", parameterName (pending),
                                    act (*this, [] (MirraEditor& e) { e.processor.platform.getMidiLearn().cancelLearn(); })));
        midi.addSeparator();
        // A disabled row with no action stands in for an empty mapping list.
        if (bindings.empty())
            midi.addItem (menuItem ("No mappings yet", "Right-click a control", {}, false));
        // The parameter ID is captured by value, so each Forget action stays valid after the
        // bindings copy is gone.
        for (const auto& b : bindings)
            midi.addItem (withTip (menuItem ("Forget CC " + juce::String (b.cc) + "  " + parameterName (b.paramId), {},
                                             act (*this, [id = b.paramId] (MirraEditor& e) { e.processor.platform.getMidiLearn().forget (id); })),
                                   tips::forget()));
        midi.addSeparator();
        midi.addItem (menuItem ("Clear all", {}, act (*this, [] (MirraEditor& e) { e.processor.platform.getMidiLearn().clearAll(); }),
                                ! bindings.empty()));

        // The right text counts the mappings, for example "3 CC" for three bindings, and is empty
        // when there are none.
        menu.addItem (withTip (subMenuItem ("MIDI learn", midi, bindings.empty() ? juce::String() : juce::String ((int) bindings.size()) + " CC"),
                               tips::midi()));
    }
    menu.addSeparator();

    // The stored preference is flipped through the checker's static accessors, so this row needs
    // no editor.
    menu.addItem (withTip (menuItem ("Check for updates", sarvik::onOffText (tavrin::online::UpdateChecker::getCheckForUpdates()),
                                     [] { tavrin::online::UpdateChecker::setCheckForUpdates (! tavrin::online::UpdateChecker::getCheckForUpdates()); }),
                           tips::updates()));
    menu.addItem (withTip (menuItem ("Check now", {}, act (*this, [] (MirraEditor& e) { e.link.checkNow(); })), tips::checkNow()));
    menu.addSeparator();

    // The tip's text ends in a space, so the domain appended here continues it.
    menu.addItem (withTip (menuItem ("User manual", {}, [] { sarvik::ui::openManual(); }), tips::manual() + tavrin::online::addresses::domain));
    // The support text is built from the processor when the row is clicked, not when the menu
    // opens.
    menu.addItem (withTip (menuItem ("Copy system info", {}, act (*this, [] (MirraEditor& e)
                                     { juce::SystemClipboard::copyTextToClipboard (sarvik::ui::supportInfo (e.processor)); })),
                           tips::systemInfo()));
    menu.addItem (withTip (menuItem ("Open log folder", {}, [] { openFolder (tavrin::diagnostics::logsFolder()); }), tips::logFolder()));
    menu.addItem (withTip (menuItem (juce::String ("About ") + tavrin::online::productName, juce::String ("v") + tavrin::online::productVersion,
                                     act (*this, [] (MirraEditor& e) { e.showAbout (true); })),
                           tips::about()));
    return menu;
}

void MirraEditor::showMainMenu()
{
    // Anchored under the top bar's menu key and at least 236 px wide; openMenu adds the menu look
    // and the tooltips for the rows.
    openMenu (buildMainMenu(), juce::PopupMenu::Options().withTargetComponent (&topBar.getMenuKey()).withMinimumWidth (236));
}
