/*
 * Implements the plug-in editor: a design-size surface (view) holds the top bar and a viewport
 * over the control panel, and one affine transform scales that surface to the window. The
 * constructor wires the top bar and panel callbacks to the processor's platform and listens to the
 * platform, the undo manager and the MIDI learn map. It also installs menuLook as both the
 * editor's look and the process default, and the destructor undoes each of these. setScale chooses
 * a scale and sizes the window, while resized follows host or grip resizes; the inLayout flag
 * tells the two apart. Popup menus go through openMenu, which keeps menuOpen and a parentless
 * tooltip window for menu rows until menuClosed.
 */
#include "editor/MirraEditor.h"

#include "browser/AboutCard.h"
#include "browser/AboutInfo.h"
#include "browser/PresetBrowser.h"
#include "core/MirraProcessor.h"
#include "core/Settings.h"
#include "editor/EditorAct.h"
#include "editor/HelpTexts.h"
#include "editor/Palette.h"

#include <cmath>

using sarvik::ui::act;

namespace tavrin
{
// Clamps the request to the layout's range, with zero or a negative value meaning 1.0. When
// fitting is asked, a scale above 1 that does not fit the area, less a 40 px width and 120 px
// height margin, drops to the largest fitting scale step. The result is never below 1.0, even when
// 1.0 itself does not fit.
float fitScale (float requested, bool fitToScreen, juce::Rectangle<int> available)
{
    using L = MirraEditor::Layout;
    auto s = requested > 0.0f ? juce::jlimit (L::minScale, L::maxScale, requested) : 1.0f;
    if (! fitToScreen || s <= 1.0f)
        return s;

    // An empty area, when no display was found, is treated as 1920 x 1040.
    if (available.isEmpty())
        available = { 0, 0, 1920, 1040 };

    const auto fitW = (float) (available.getWidth() - 40);
    const auto fitH = (float) (available.getHeight() - 120);
    const auto fits = [&] (float step) { return fitW >= step * (float) L::designWidth && fitH >= step * (float) L::designHeight; };
    if (fits (s))
        return s;

    auto best = 0.75f;
    // The last step in scaleSteps order that is not above s and fits wins; the 0.0001 slack lets a
    // step equal to s count despite float error.
    for (const auto step : L::scaleSteps)
        if (s + 0.0001f >= step && fits (step))
            best = step;

    return juce::jmax (best, 1.0f);
}
} // namespace tavrin

// Defined with the editor, so that core/ needs nothing of the user interface.
juce::AudioProcessorEditor* MirraProcessor::createEditor() { return new MirraEditor (*this); }

MirraEditor::MirraEditor (MirraProcessor& p)
    : juce::AudioProcessorEditor (p),
      processor (p),
      panel (p, [] (const juce::String& paramID) { return sarvik::ui::tipFor (paramID); })
{
    // glass::accent() is shared by reference, so this sets the accent colour for everything that
    // reads it.
    tavrin::glass::accent() = tavrin::palette::amber;

    if (&getLookAndFeel() != &menuLook)
        setLookAndFeel (&menuLook);
    // As the process default, menus and alert windows opened anywhere from the editor use it; the
    // destructor clears it only while it still points here.
    juce::LookAndFeel::setDefaultLookAndFeel (&menuLook);

    setTooltipsEnabled (tavrin::settings::flag (tavrin::settings::keys::tooltips, tavrin::settings::defaults::tooltips));

    topBar.setLogos (sarvik::ui::loadDrawable ("mirra-app-icon.svg"), sarvik::ui::loadDrawable ("mirra-wordmark-reversed.svg"));

    auto& platform = processor.platform;
    topBar.onPrev = [&platform] { platform.step (-1); };
    topBar.onNext = [&platform] { platform.step (1); };
    topBar.onLoadDefault = [&platform] { platform.loadDefaultPreset(); };
    topBar.onSave = [this] { quickSave(); };
    topBar.onSaveAs = [this] { showSaveAs(); };
    topBar.onUndo = [&platform] { platform.undo(); };
    topBar.onRedo = [&platform] { platform.redo(); };
    topBar.onSelectSlot = [&platform] (int slot) { platform.selectSlot (slot); };
    topBar.onCopy = act (*this, [] (MirraEditor& e) { e.copySlot(); });
    topBar.onMenu = [this] { showMainMenu(); };
    topBar.onNameClick = [this] { showPresetBrowser (browser == nullptr); };
    topBar.onStatusClick = [this] { statusBadgeClicked(); };

    panel.onControlMenu = [this] (const juce::String& paramID) { showControlMenu (paramID); };
    panel.onValueEditorShown = [this] (juce::Component& box) { focusLayers.open (box, box); };

    viewport.setViewedComponent (&panel, false);
    // Both scroll bars are first hidden, then only the vertical one is allowed.
    viewport.setScrollBarsShown (false, false, false, false);
    viewport.setScrollBarsShown (true, false, false, false);

    view.addAndMakeVisible (topBar);
    view.addAndMakeVisible (viewport);
    addAndMakeVisible (view);

    // All three listeners are removed again in the destructor before the editor goes.
    platform.addChangeListener (this);
    processor.undoManager.addChangeListener (this);
    platform.getMidiLearn().addChangeListener (this);

    link.onUpdateStateChanged = [this]
    {
        refreshTopBar();
        if (aboutCard != nullptr)
            aboutCard->refresh();
    };
    link.onUpdateAvailable = [this] (const tavrin::online::UpdateInfo& info)
    {
        // std::exchange empties pendingCheckReply before the reply runs, so one manual check
        // answers at most once.
        if (pendingCheckReply)
            std::exchange (pendingCheckReply, {}) ("Version " + info.latest + " is available.");
        openUpdateAlert (info);
    };
    link.onUpdateStatus = [this] (const juce::String& text)
    {
        if (pendingCheckReply)
            std::exchange (pendingCheckReply, {}) (text);
        else
            showMessage (text);
    };

    // Needed for keyPressed to receive the undo, redo and copy shortcuts.
    setWantsKeyboardFocus (true);
    setResizable (true, true);
    // Built after setResizable, since the getter returns the corner grip that call creates.
    resizerUnderLayers = std::make_unique<tavrin::ResizerUnderLayers> (
        view, std::vector<const juce::Component*> { &topBar, &viewport }, [this] { return resizableCorner.get(); });

    // applyLayout fixes the design sizes and resize limits first; setScale then sizes the window
    // from the saved UI size, fitted to the screen.
    applyLayout();
    setScale (platform.getUiSize(), true);
    refreshTopBar();
    refreshMidiLearn();
    link.opened();
    startTimer (Layout::timerMs);
}

MirraEditor::~MirraEditor()
{
    // Stopped first so no top bar refresh runs during teardown.
    stopTimer();
    resizerUnderLayers.reset();

    processor.platform.removeChangeListener (this);
    processor.undoManager.removeChangeListener (this);
    processor.platform.getMidiLearn().removeChangeListener (this);

    pendingCheckReply = {};
    overlay.reset();
    browser = nullptr;
    aboutCard = nullptr;
    // A chooser's dialog goes with it; its answer then never comes.
    fileChooser.reset();

    // Everything that draws with this editor's looks goes before them: its alerts (their
    // actions do not run), its open menu and the tooltip windows.
    alerts.closeAll();
    if (menuOpen)
        juce::PopupMenu::dismissAllActiveMenus();
    // Called directly because the menu's async callback will find the SafePointer empty; this also
    // drops the menu tooltip window.
    menuClosed();
    setTooltipsEnabled (false);

    // Reset only while the default is still this menuLook, so a default set later by another
    // editor stays.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == &menuLook)
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

std::function<void()> MirraEditor::changeTo (juce::RangedAudioParameter& parameter, float normalised)
{
    // Parameters outlive every editor, so the action may hold one directly.
    return [p = &parameter, normalised]
    {
        // Begin, set and end together, so the host records one gesture per menu action.
        p->beginChangeGesture();
        p->setValueNotifyingHost (normalised);
        p->endChangeGesture();
    };
}

void MirraEditor::paint (juce::Graphics& g)
{
    g.fillAll (menuLook.findColour (juce::ResizableWindow::backgroundColourId));
}

void MirraEditor::applyLayout()
{
    // Every child is laid out at design size; only view's transform scales them.
    view.setBounds (0, 0, Layout::designWidth, Layout::designHeight);
    topBar.setBounds (0, 0, Layout::designWidth, Layout::topBarHeight);
    viewport.setBounds (0, Layout::topBarHeight, Layout::designWidth, Layout::designHeight - Layout::topBarHeight);
    panel.setSize (Layout::designWidth, Layout::designHeight - Layout::topBarHeight);

    // inLayout is true while the limits and aspect ratio may resize the editor, so resized does
    // not store that size as the user's choice.
    const juce::ScopedValueSetter<bool> layout (inLayout, true);
    setResizeLimits (750, 255, 2000, 680);
    if (auto* limits = getConstrainer())
        limits->setFixedAspectRatio (Layout::aspect);
}

void MirraEditor::setScale (float scale, bool fitToScreen)
{
    juce::Rectangle<int> available;
    // Only a scale above 1 needs a display: the one under the editor when it is showing, else the
    // primary one.
    if (fitToScreen && scale > 1.0f)
    {
        const auto& displays = juce::Desktop::getInstance().getDisplays();
        const auto* display = isShowing() ? displays.getDisplayForRect (getScreenBounds()) : displays.getPrimaryDisplay();
        if (display != nullptr)
            available = display->userArea;
    }

    uiScale = tavrin::fitScale (scale, fitToScreen, available);
    view.setTransform (juce::AffineTransform::scale (uiScale));

    // With inLayout set, resized does not save this size; setScale itself never saves the scale.
    const juce::ScopedValueSetter<bool> layout (inLayout, true);
    setSize (juce::roundToInt (uiScale * (float) Layout::designWidth), juce::roundToInt (uiScale * (float) Layout::designHeight));
    view.repaint();
}

void MirraEditor::setUiSize (float scale)
{
    // A menu choice is not fitted to the screen, and the resulting scale is saved.
    setScale (scale, false);
    processor.platform.setUiSize (uiScale);
}

void MirraEditor::resized()
{
    const auto w = getWidth();
    if (w <= 0)
        return;

    // The scale comes from the width alone: a width of 1.5 times designWidth gives 1.5.
    const auto a = (float) w / (float) Layout::designWidth;
    view.setTransform (juce::AffineTransform::scale (a));

    // Outside applyLayout and setScale, a resize by the grip or the host that changes the scale
    // becomes the saved UI size.
    if (! inLayout && std::abs (a - uiScale) > 0.0001f)
    {
        uiScale = a;
        processor.platform.setUiSize (a);
    }
}

void MirraEditor::parentHierarchyChanged()
{
    // Once the editor has a native peer, one asynchronous setScale re-fits the stored scale to the
    // display it actually shows on. scaleFixPosted limits this to one post per editor, and the
    // SafePointer skips the call if the editor has gone.
    if (! scaleFixPosted && getPeer() != nullptr)
    {
        scaleFixPosted = true;
        juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<MirraEditor> (this)]
        {
            if (auto* editor = safe.getComponent(); editor != nullptr && editor->isShowing())
                editor->setScale (editor->uiScale, true);
        });
    }
    // JUCE 7 peers have no scale factor of their own to pin in the CLAP build: host scaling
    // reaches the editor as its transform, so there is nothing more to do here.
}

void MirraEditor::timerCallback()
{
    ++tick;
    // A pending learn's pulse is the panel's own: its tick repaints only the ring.
    if (tick % Layout::topBarEveryTicks == 0)
        refreshTopBar();
}

void MirraEditor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // A MIDI learn change updates only the panel's learn state. Platform and undo changes refresh
    // the top bar, and platform changes also repaint an open browser.
    if (source == &processor.platform.getMidiLearn())
    {
        refreshMidiLearn();
        return;
    }
    refreshTopBar();
    if (browser != nullptr && source == &processor.platform)
        browser->repaint();
}

void MirraEditor::refreshMidiLearn()
{
    auto& map = processor.platform.getMidiLearn();
    panel.setMidiState (map.learningParameterId(), map.bindings());
}

void MirraEditor::refreshTopBar()
{
    auto& platform = processor.platform;
    const auto bank = platform.currentBank();
    topBar.setPreset (platform.currentPresetName(), bank == sarvik::Platform::user ? "USER" : bank == sarvik::Platform::file ? "FILE" : "FACTORY");
    topBar.setUndoRedoEnabled (processor.undoManager.canUndo(), processor.undoManager.canRedo());
    topBar.setSlot (platform.currentSlot(), platform.slotCopyLabel());

    auto& checker = tavrin::online::UpdateChecker::instance();
    topBar.setStatus (tavrin::online::badgeText (checker.isUpdateAvailable(), checker.getInfo()));
}

bool MirraEditor::keyPressed (const juce::KeyPress& key)
{
    // Keys that what is open over the editor did not use are not the editor's.
    if (focusLayers.anyOpen())
        return false;

    const auto mods = key.getModifiers();
    if (! mods.isCommandDown())
        return false;

    const auto shift = mods.isShiftDown();
    auto& platform = processor.platform;
    // Upper-cased so letter case does not matter. Command+Shift+Z and Command+Y redo.
    // Command+Shift+Y and Command+C without Shift are passed on.
    switch (juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) key.getKeyCode()))
    {
        case 'Z': shift ? platform.redo() : platform.undo(); return true;
        case 'Y': if (shift) return false; platform.redo(); return true;
        case 'C': if (! shift) return false; copySlot(); return true;
        default: return false;
    }
}

void MirraEditor::copySlot()
{
    processor.platform.copySlotToOther();
    topBar.showCopied();
}

void MirraEditor::setTooltipsEnabled (bool on)
{
    if (on && tooltipWindow == nullptr)
    {
        // Parented to this editor, so it serves the editor's own components; menu rows need the
        // separate window made in openMenu.
        tooltipWindow = std::make_unique<juce::TooltipWindow> (this, Layout::tooltipDelayMs);
        tooltipWindow->setLookAndFeel (&tooltipLook);
        tooltipWindow->setAlwaysOnTop (true);
    }
    else if (! on && tooltipWindow != nullptr)
    {
        // The look is detached before the window is destroyed.
        tooltipWindow->setLookAndFeel (nullptr);
        tooltipWindow.reset();
    }
}

void MirraEditor::showMessage (const juce::String& text)
{
    // Kept in alerts, so the destructor can close any message still showing.
    alerts.add (tavrin::showMessage (this, &menuLook, "MIRRA-46", text));
}

// Starts with a header naming the parameter, then adds rows by type: choices with the current one
// ticked, Off and On for a bool, or Default and Type a value otherwise. MIDI learn rows follow,
// then the help text as a disabled row. An unknown ID gives an empty menu.
juce::PopupMenu MirraEditor::buildControlMenu (const juce::String& paramID)
{
    juce::PopupMenu menu;
    auto* p = processor.parameters.getParameter (paramID);
    if (p == nullptr)
        return menu;

    menu.addSectionHeader (p->getName (40));

    const auto setTo = [p] (float normalised) { return changeTo (*p, normalised); };

    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (p))
    {
        const auto current = choice->getIndex();
        for (int i = 0; i < choice->choices.size(); ++i)
            menu.addItem (tavrin::menuItem (choice->choices[i], {}, setTo (choice->convertTo0to1 ((float) i)), true, i == current));
    }
    else if (dynamic_cast<juce::AudioParameterBool*> (p) != nullptr)
    {
        const auto on = p->getValue() > 0.5f;
        menu.addItem (tavrin::menuItem ("Off", {}, setTo (0.0f), true, ! on));
        menu.addItem (tavrin::menuItem ("On", {}, setTo (1.0f), true, on));
    }
    else
    {
        // The default's text form, at most 24 characters, appears in the label.
        menu.addItem (tavrin::menuItem ("Default (" + p->getText (p->getDefaultValue(), 24) + ")", "Dbl-click",
                                        setTo (p->getDefaultValue())));
        menu.addItem (tavrin::menuItem (juce::String (juce::CharPointer_UTF8 ("Type a value\xe2\x80\xa6")), {},
                                        act (*this, [paramID] (MirraEditor& e) { e.panel.showValueEditor (paramID); })));
    }

    menu.addSeparator();

    auto& map = processor.platform.getMidiLearn();
    const auto cc = map.ccForParameter (paramID);
    // A negative cc means no binding. While this parameter is the one learning, Cancel replaces
    // Learn.
    if (map.learningParameterId() != paramID)
        menu.addItem (tavrin::menuItem (cc < 0 ? juce::String ("MIDI learn") : "MIDI learn (now CC " + juce::String (cc) + ")", {},
                                        act (*this, [paramID] (MirraEditor& e) { e.processor.platform.getMidiLearn().startLearn (paramID); })));
    else
        menu.addItem (tavrin::menuItem ("Cancel MIDI learn", {},
                                        act (*this, [] (MirraEditor& e) { e.processor.platform.getMidiLearn().cancelLearn(); })));
    if (cc >= 0)
        menu.addItem (tavrin::menuItem ("Clear MIDI (CC " + juce::String (cc) + ")", {},
                                        act (*this, [paramID] (MirraEditor& e) { e.processor.platform.getMidiLearn().forget (paramID); })));

    const auto tip = sarvik::ui::tipFor (paramID);
    if (tip.isNotEmpty())
    {
        menu.addSeparator();
        // A disabled item only shows the tip's text and cannot be clicked.
        juce::PopupMenu::Item help (tip);
        help.isEnabled = false;
        menu.addItem (std::move (help));
    }
    return menu;
}

void MirraEditor::showControlMenu (const juce::String& paramID)
{
    auto menu = buildControlMenu (paramID);
    // An unknown ID builds an empty menu, so nothing opens.
    bool hasItem = false;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        hasItem = hasItem || ! it.getItem().isSeparator;
    if (! hasItem)
        return;

    openMenu (std::move (menu), juce::PopupMenu::Options().withTargetComponent (&panel).withMousePosition());
}

void MirraEditor::openMenu (juce::PopupMenu menu, juce::PopupMenu::Options options)
{
    // Menu rows live in windows of their own, so while tooltips are on a parentless tooltip window
    // is kept until the menu closes.
    if (tooltipWindow != nullptr && menuTooltipWindow == nullptr)
    {
        menuTooltipWindow = std::make_unique<juce::TooltipWindow> (nullptr, Layout::tooltipDelayMs);
        menuTooltipWindow->setLookAndFeel (&tooltipLook);
    }
    // The destructor reads menuOpen to dismiss a menu that is still showing.
    menuOpen = true;
    menu.setLookAndFeel (&menuLook);
    // Every item runs its own action; the answer only says that the menu has gone.
    menu.showMenuAsync (options, [safe = juce::Component::SafePointer<MirraEditor> (this)] (int)
                        {
                            if (auto* editor = safe.getComponent())
                                editor->menuClosed();
                        });
}

void MirraEditor::menuClosed()
{
    // Also reached from the destructor, so it must work when no menu is open.
    menuOpen = false;
    if (menuTooltipWindow != nullptr)
    {
        menuTooltipWindow->setLookAndFeel (nullptr);
        menuTooltipWindow.reset();
    }
}
