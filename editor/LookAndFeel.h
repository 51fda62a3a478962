#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tavrin
{
// The palette mapped onto the library's colour scheme.
class TavrinLookAndFeel : public juce::LookAndFeel_V4
{
public:
    TavrinLookAndFeel();
};

// The editor's own look-and-feel: popup menus as a dark glass sheet in condensed bold text.
// The editor installs it as the process default while it is open, so menus and alert windows
// opened anywhere in the editor use it.
class MenuLook : public TavrinLookAndFeel
{
public:
    MenuLook();

    void drawPopupMenuBackgroundWithOptions (juce::Graphics&, int width, int height, const juce::PopupMenu::Options&) override;
    // row is the item's whole row across the window; the item is drawn within the border.
    void drawPopupMenuItemWithOptions (juce::Graphics&, const juce::Rectangle<int>& row, bool isHighlighted,
                                       const juce::PopupMenu::Item& item, const juce::PopupMenu::Options&) override;
    void drawPopupMenuSectionHeaderWithOptions (juce::Graphics&, const juce::Rectangle<int>& area,
                                                const juce::String& sectionName, const juce::PopupMenu::Options&) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSizeWithOptions (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                               int& idealWidth, int& idealHeight, const juce::PopupMenu::Options&) override;
    int getPopupMenuBorderSizeWithOptions (const juce::PopupMenu::Options&) override;

    // Alert text in DejaVu Sans, the face the symbol fallback uses, so what it cannot draw is
    // known and left out rather than drawn as boxes. Note lines ("· " first) are left-aligned
    // as one block with their bullets in a column; the rest is centred as JUCE does.
    juce::Font getAlertWindowMessageFont() override;
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea, juce::TextLayout&) override;

    // The glyphs drawAlertBox draws for an alert with note lines, in the alert's text area.
    juce::GlyphArrangement arrangeAlertText (const juce::AlertWindow&, juce::Rectangle<float> textArea);

    // The one text routine of the menus: condensed bold with a faint shadow 1 px above, and
    // symbols Barlow lacks drawn in the fallback face.
    static void drawMenuText (juce::Graphics&, const juce::String& text, juce::Rectangle<float> area,
                              juce::Justification, juce::Colour, float height);

    // The rounded glass sheet of a menu window.
    static void drawPopupBody (juce::Graphics&, juce::Rectangle<float> area);

    // A whole menu window: the sheet, with the corners left see-through when the desktop can
    // show that, else in the sheet's edge colour.
    static void drawMenuWindow (juce::Graphics&, int width, int height, bool seeThrough);

private:
    juce::GlyphArrangement arrangeAlertText (const juce::AlertWindow&, juce::Rectangle<float> textArea, float noteMargin);
};

// The tooltip window's look: the library's scheme with parchment tips.
class TooltipLook : public juce::LookAndFeel_V4
{
public:
    TooltipLook();
};

// A menu row with a help text. It looks and behaves exactly like the plain item it copies
// (a click triggers that item), and its tooltip is the help text. Menus are windows of
// their own, so only a tooltip window without a parent component sees these rows: the
// editor keeps one while one of its menus is open.
class TipRow : public juce::PopupMenu::CustomComponent,
               public juce::SettableTooltipClient
{
public:
    TipRow (const juce::PopupMenu::Item& itemToDraw, const juce::String& tip);

    void getIdealSize (int& idealWidth, int& idealHeight) override;
    void paint (juce::Graphics&) override;

    // The item this row draws (its customComponent is empty).
    const juce::PopupMenu::Item item;
};

// An action row: text, the right-hand text, the action, enabled and ticked. Action rows carry
// a non-zero item id, or the menu could not trigger them.
juce::PopupMenu::Item menuItem (const juce::String& text, const juce::String& rightText, std::function<void()> action,
                                bool enabled = true, bool ticked = false);

// A row that opens a copy of subMenu. Sub-menu rows carry item id 0, so a click on one opens
// the sub-menu rather than closing the whole menu.
juce::PopupMenu::Item subMenuItem (const juce::String& text, const juce::PopupMenu& subMenu,
                                   const juce::String& rightText = {});

// item with a help text shown as its tooltip (through a TipRow).
juce::PopupMenu::Item withTip (juce::PopupMenu::Item item, const juce::String& tip);

// What a menu opened from c attaches to: the plug-in editor's child that holds c (its scaled
// design surface), else c's window. A menu takes the scale of what it is attached to, so menus opened
// from a part shown smaller over the panel (the browser, the plate) keep the editor's UI size,
// and they go when the editor does.
juce::Component& menuAnchor (juce::Component& c);
} // namespace tavrin
