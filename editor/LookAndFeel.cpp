/*
 * Draws the editor's popup menus, alerts and tooltips in the palette and condensed font.
 * TavrinLookAndFeel sets the base colours. MenuLook paints menus as a rounded translucent sheet
 * with shadowed text, and re-lays alert messages that carry bulleted note lines. TipRow wraps a
 * menu item so it can show a tooltip while the look's own item painter still draws it, and the
 * menuItem, subMenuItem and withTip helpers build such items. menuAnchor picks the component a
 * menu attaches to.
 */
#include "editor/LookAndFeel.h"

#include "editor/Fonts.h"
#include "editor/Palette.h"
#include "online/UpdateTexts.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

namespace tavrin
{
namespace
{
const juce::String subMenuArrow (juce::CharPointer_UTF8 ("\xe2\x96\xb8")); // ▸

// An item's ideal width is its text width plus itemExtraWidth, so text 60 px wide gives a row 150
// px wide and 21 px tall. Separators ask for 50 by 9, and menuBorder is the inset on both sides.
constexpr float menuTextHeight = 11.5f;
constexpr float rightTextHeight = 10.0f;
constexpr float headerTextHeight = 9.0f;
constexpr float menuKerning = 0.12f;
constexpr int itemHeight = 21;
constexpr int itemExtraWidth = 90;
constexpr int separatorWidth = 50;
constexpr int separatorHeight = 9;
constexpr int menuBorder = 10;

constexpr float alertMessageHeight = 16.0f; // LookAndFeel_V4's
// The gap kept between the notes' block and the frame's sides, and between the text's bottom and
// the buttons.
constexpr float alertNoteMargin = 10.0f;

// Captured once at static initialisation. hasNoteLines and the layout both compare against this
// exact string, trailing characters included.
const juce::String noteBullet = online::noteBullet();

// The message an alert shows: AlertWindow keeps it private, but describes itself to
// accessibility clients as "<title>. <message>".
juce::String alertMessage (const juce::AlertWindow& alert)
{
    const auto prefix = alert.getName() + ". ";
    const auto description = alert.getDescription();
    // Example: title "Saved" with description "Saved. All done" gives "All done". A description
    // without that prefix gives an empty message, which has no note lines, so the default drawing
    // is kept.
    return description.startsWith (prefix) ? description.substring (prefix.length()) : juce::String();
}

bool hasNoteLines (const juce::String& message)
{
    // A note is a line that starts with the bullet, either the message's first line or one after a
    // newline.
    return message.startsWith (noteBullet) || message.contains ("\n" + noteBullet);
}

juce::Rectangle<float> textArea (juce::Rectangle<float> area)
{
    // Insets the text 9 px on each side and never yields a negative size: an area 12 px wide
    // becomes 0 wide at x + 9.
    return { area.getX() + 9.0f, area.getY(), juce::jmax (0.0f, area.getWidth() - 18.0f), juce::jmax (0.0f, area.getHeight()) };
}
} // namespace

TavrinLookAndFeel::TavrinLookAndFeel()
{
    using namespace palette;
    setColourScheme ({ navy, slate, ink, steel, cream, steel, ink, amber, cream });

    setColour (juce::Slider::thumbColourId, amber);
    // 0x99 of 255 leaves the track at about 60 % opacity.
    setColour (juce::Slider::trackColourId, amber.withAlpha ((juce::uint8) 0x99));
    setColour (juce::Slider::rotarySliderFillColourId, amber);
    setColour (juce::ToggleButton::tickColourId, amber);
    setColour (juce::TooltipWindow::backgroundColourId, parchment);
    setColour (juce::TooltipWindow::textColourId, sepia);
    setColour (juce::TooltipWindow::outlineColourId, juce::Colours::transparentBlack);
}

MenuLook::MenuLook()
{
    setColour (juce::PopupMenu::backgroundColourId, palette::slate.withAlpha ((juce::uint8) 0xe6));
    setColour (juce::PopupMenu::textColourId, palette::cream);
    setColour (juce::PopupMenu::highlightedTextColourId, palette::wheat);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colours::white.withAlpha ((juce::uint8) 0x0d));
}

void MenuLook::drawMenuText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                             juce::Justification justification, juce::Colour colour, float height)
{
    g.setFont (fonts::font (fonts::condensedBold, height, menuKerning));

    // The shadow sits above the glyphs and fades with the text.
    const auto shadowAlpha = juce::jlimit (0, 255, (int) std::lround (255.0 * 0.55 * colour.getAlpha() / 255.0));
    // Example: a text alpha of 255 gives a shadow alpha of 140, and a disabled item's 0x66 (102)
    // gives 56.
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) shadowAlpha));
    // Drawn first, so the text painted next covers it where the two overlap.
    fonts::drawText (g, text, area.translated (0.0f, -1.0f), justification, true);

    g.setColour (colour);
    fonts::drawText (g, text, area, justification, true);
}

juce::Font MenuLook::getAlertWindowMessageFont()
{
    const auto face = fonts::symbolTypeface();
    // Falls back to the inherited message font when no symbol typeface is available.
    return face != nullptr ? juce::Font (face).withHeight (alertMessageHeight) : TavrinLookAndFeel::getAlertWindowMessageFont();
}

void MenuLook::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& area,
                             juce::TextLayout& textLayout)
{
    // Only icon-less alerts whose message holds note lines are re-laid out. Every other alert is
    // drawn by the base look unchanged.
    if (alert.getAlertType() != juce::MessageBoxIconType::NoIcon || ! hasNoteLines (alertMessage (alert)))
    {
        TavrinLookAndFeel::drawAlertBox (g, alert, area, textLayout);
        return;
    }

    // An empty layout makes the base draw only the frame and background, so the message is not
    // drawn twice. The layout passed in is not used on this path.
    juce::TextLayout frameOnly;
    TavrinLookAndFeel::drawAlertBox (g, alert, area, frameOnly);
    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    arrangeAlertText (alert, area.toFloat()).draw (g);
}

juce::GlyphArrangement MenuLook::arrangeAlertText (const juce::AlertWindow& alert, juce::Rectangle<float> area)
{
    // The notes keep clear of the frame unless that would take them down into the buttons.
    float buttonsTop = area.getBottom();
    // buttonsTop ends as the y of the highest button, or the area's bottom when the alert has no
    // buttons.
    for (auto* child : alert.getChildren())
        if (dynamic_cast<juce::Button*> (child) != nullptr)
            buttonsTop = juce::jmin (buttonsTop, (float) child->getY());

    auto glyphs = arrangeAlertText (alert, area, alertNoteMargin);
    // The layout is tried with the 10 px side margin first. If its last line would come within 10
    // px of the buttons, it is redone with no margin, where wider lines wrap less.
    if (glyphs.getBoundingBox (0, -1, true).getBottom() > buttonsTop - alertNoteMargin)
        glyphs = arrangeAlertText (alert, area, 0.0f);
    return glyphs;
}

juce::GlyphArrangement MenuLook::arrangeAlertText (const juce::AlertWindow& alert, juce::Rectangle<float> area, float noteMargin)
{
    // Lines as AlertWindow sizes itself for them: the title, an empty line, then the message,
    // each paragraph wrapped in the area's width (wider than the one AlertWindow measured
    // with, so without a margin no paragraph takes more lines than it made room for).
    const auto titleFont = getAlertWindowTitleFont();
    const auto messageFont = getAlertWindowMessageFont();
    juce::GlyphArrangement glyphs;
    float top = area.getY();

    const auto add = [&] (const juce::Font& font, const juce::String& text, float x, float width, juce::Justification j)
    {
        const auto first = glyphs.getNumGlyphs();
        glyphs.addJustifiedText (font, text, x, top + font.getAscent(), width, j);
        const auto last = glyphs.getNumGlyphs() - 1;
        // top moves to just below the last glyph added, at its baseline plus the descent. When the
        // text added no glyphs, as for an empty paragraph, top moves down one font height instead,
        // so blank lines keep their space.
        top = last >= first ? glyphs.getGlyph (last).getBaselineY() + font.getDescent() : top + font.getHeight();
    };

    juce::StringArray paragraphs;
    paragraphs.addLines (alertMessage (alert));

    // The notes' block: as wide as its widest line, centred; long notes wrap under their text.
    const auto notesArea = area.reduced (noteMargin, 0.0f);
    const auto bulletWidth = messageFont.getStringWidthFloat (noteBullet);
    float widest = 0.0f;
    for (const auto& p : paragraphs)
        if (p.startsWith (noteBullet))
            widest = juce::jmax (widest, bulletWidth + messageFont.getStringWidthFloat (p.substring (noteBullet.length())));
    // Example: an area 320 wide at x 0 with a 10 px margin gives notesArea x 10, width 300. A
    // widest note of 180.3 px gives blockWidth 182 and blockX 10 + 59 = 69. A block wider than
    // notesArea is capped at its width.
    const auto blockWidth = juce::jmin (notesArea.getWidth(), std::ceil (widest) + 1.0f);
    const auto blockX = notesArea.getX() + 0.5f * (notesArea.getWidth() - blockWidth);

    add (titleFont, alert.getName(), area.getX(), area.getWidth(), juce::Justification::horizontallyCentred);
    // Leaves the empty line as one message-font height.
    top += messageFont.getHeight();

    for (const auto& p : paragraphs)
    {
        if (! p.startsWith (noteBullet))
        {
            add (messageFont, p, area.getX(), area.getWidth(), juce::Justification::horizontallyCentred);
            continue;
        }
        // The bullet is drawn on its own at the block's left, without its trailing space and
        // unwrapped. The text wraps in the width to the right of the bullet, so its continuation
        // lines line up under the text, not under the bullet.
        glyphs.addLineOfText (messageFont, noteBullet.trimEnd(), blockX, top + messageFont.getAscent());
        add (messageFont, p.substring (noteBullet.length()), blockX + bulletWidth, blockWidth - bulletWidth,
             juce::Justification::left);
    }

    return glyphs;
}

void MenuLook::drawPopupBody (juce::Graphics& g, juce::Rectangle<float> area)
{
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const auto white = juce::Colours::white;

    juce::Path sheet;
    // The sheet is inset 1 px with corner radius 6. The two outlines below sit on half pixels with
    // radii 6.5 and 5.5, concentric with it, so each 1 px stroke covers whole pixels.
    sheet.addRoundedRectangle (x + 1.0f, y + 1.0f, juce::jmax (0.0f, w - 2.0f), juce::jmax (0.0f, h - 2.0f), 6.0f);

    {
        juce::Graphics::ScopedSaveState saved (g);
        // Everything inside this scope is clipped to the sheet, so fills can cover the whole area
        // and still keep the rounded corners.
        g.reduceClipRegion (sheet);

        g.setGradientFill (juce::ColourGradient (palette::slate.withAlpha ((juce::uint8) 0xd9), 0.0f, y,
                                                 palette::navy.withAlpha ((juce::uint8) 0xe6), 0.0f, y + h, false));
        g.fillRect (area);

        // Faint scan lines.
        g.setColour (white.withAlpha ((juce::uint8) 0x06));
        for (auto e = y + 1.0f; e < y + h; e += 2.0f)
            g.fillRect (juce::Rectangle<float> (x, e, w, 1.0f));

        // Sheen in the top-left corner.
        juce::ColourGradient sheen (white.withAlpha ((juce::uint8) 0x14), x, y,
                                    white.withAlpha ((juce::uint8) 0x00), x + 0.4f * w, y + 0.28f * w, false);
        sheen.addColour (0.55, white.withAlpha ((juce::uint8) 0x05));
        g.setGradientFill (sheen);
        g.fillRect (area);

        g.setColour (white.withAlpha ((juce::uint8) 0x54));
        // A bright 1 px highlight along the top edge, 4 px in from each side.
        g.fillRect (juce::Rectangle<float> (x + 4.0f, y + 1.0f, w - 8.0f, 1.0f));
    }

    // The outlines are drawn after the clip is restored, so the sheet's edge does not cut them.
    g.setColour (palette::ink);
    g.drawRoundedRectangle (x + 0.5f, y + 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f), 6.5f, 1.0f);
    g.setColour (white.withAlpha ((juce::uint8) 0x21));
    g.drawRoundedRectangle (x + 1.5f, y + 1.5f, juce::jmax (0.0f, w - 3.0f), juce::jmax (0.0f, h - 3.0f), 5.5f, 1.0f);
}

void MenuLook::drawMenuWindow (juce::Graphics& g, int width, int height, bool seeThrough)
{
    // An opaque window would show its white ground in the corners outside the rounded sheet:
    // there they take the sheet's edge colour instead.
    g.fillAll (seeThrough ? juce::Colours::transparentBlack : palette::ink);
    drawPopupBody (g, juce::Rectangle<int> (width, height).toFloat());
}

void MenuLook::drawPopupMenuBackgroundWithOptions (juce::Graphics& g, int width, int height, const juce::PopupMenu::Options&)
{
    drawMenuWindow (g, width, height, juce::Desktop::canUseSemiTransparentWindows());
}

void MenuLook::drawPopupMenuItemWithOptions (juce::Graphics& g, const juce::Rectangle<int>& row, bool isHighlighted,
                                             const juce::PopupMenu::Item& item, const juce::PopupMenu::Options& options)
{
    // The library lays a plain item across the whole window but a custom row (a header, a
    // TipRow) within the border; every row is drawn within the border.
    const auto area = row.reduced (getPopupMenuBorderSizeWithOptions (options), 0).toFloat();
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    if (item.isSeparator)
    {
        // An engraved line.
        const auto s = std::floor (y + h * 0.5f);
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x87));
        g.fillRect (juce::Rectangle<float> (x + 6.0f, s, w - 12.0f, 1.0f));
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x12));
        g.fillRect (juce::Rectangle<float> (x + 6.0f, s + 1.0f, w - 12.0f, 1.0f));
        return;
    }

    // A ticked item gets a dark band with a 2 px amber bar at its left and is never drawn
    // highlighted. Hover highlighting also needs an enabled item.
    if (item.isTicked)
    {
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x38));
        g.fillRect (area);
        g.setColour (palette::amber);
        g.fillRect (juce::Rectangle<float> (x, y, 2.0f, h));
    }
    else if (isHighlighted && item.isEnabled)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x0d));
        g.fillRect (area);
    }

    const auto textColour = ! item.isEnabled ? palette::silver.withAlpha ((juce::uint8) 0x66)
                                             : (item.isTicked ? palette::wheat : palette::cream);
    const auto text = textArea (area);
    drawMenuText (g, item.text, text, juce::Justification::centredLeft, textColour, menuTextHeight);

    auto right = item.shortcutKeyDescription;
    // A submenu's arrow follows any right-hand text, after a space.
    if (item.subMenu != nullptr)
        right = right.isEmpty() ? subMenuArrow : right + " " + subMenuArrow;

    if (right.isNotEmpty())
        drawMenuText (g, right, text, juce::Justification::centredRight,
                      right == "ON" ? palette::wheat : palette::silver.withAlpha ((juce::uint8) 0x8c), rightTextHeight);
}

void MenuLook::drawPopupMenuSectionHeaderWithOptions (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                      const juce::String& sectionName, const juce::PopupMenu::Options&)
{
    drawMenuText (g, sectionName, textArea (area.toFloat()), juce::Justification::centredLeft, palette::silver, headerTextHeight);
}

juce::Font MenuLook::getPopupMenuFont()
{
    return fonts::font (fonts::condensedBold, menuTextHeight, menuKerning);
}

void MenuLook::getIdealPopupMenuItemSizeWithOptions (const juce::String& text, bool isSeparator, int,
                                                     int& idealWidth, int& idealHeight, const juce::PopupMenu::Options&)
{
    if (isSeparator)
    {
        idealWidth = separatorWidth;
        idealHeight = separatorHeight;
        return;
    }

    idealWidth = juce::roundToInt (fonts::stringWidth (getPopupMenuFont(), text)) + itemExtraWidth;
    idealHeight = itemHeight;
}

int MenuLook::getPopupMenuBorderSizeWithOptions (const juce::PopupMenu::Options&)
{
    return menuBorder;
}

TooltipLook::TooltipLook()
{
    setColour (juce::TooltipWindow::backgroundColourId, palette::parchment);
    setColour (juce::TooltipWindow::textColourId, palette::sepia);
    setColour (juce::TooltipWindow::outlineColourId, juce::Colours::transparentBlack);
}

TipRow::TipRow (const juce::PopupMenu::Item& itemToDraw, const juce::String& tip)
    : juce::PopupMenu::CustomComponent (true), item ([&] { auto copy = itemToDraw; copy.customComponent = nullptr; return copy; }())
{
    setTooltip (tip);
}

void TipRow::getIdealSize (int& idealWidth, int& idealHeight)
{
    // Sized by the look like a plain item, so rows with and without tips line up. -1 is passed as
    // the standard height.
    getLookAndFeel().getIdealPopupMenuItemSizeWithOptions (item.text, false, -1, idealWidth, idealHeight, juce::PopupMenu::Options());
}

void TipRow::paint (juce::Graphics& g)
{
    // The row already lies within the border; the look is handed the whole row it sits in.
    auto& look = getLookAndFeel();
    const juce::PopupMenu::Options options;
    // Expanded by the border because drawPopupMenuItemWithOptions reduces the row by that same
    // border again.
    look.drawPopupMenuItemWithOptions (g, getLocalBounds().expanded (look.getPopupMenuBorderSizeWithOptions (options), 0),
                                       isItemHighlighted() && item.isEnabled, item, options);
}

juce::PopupMenu::Item menuItem (const juce::String& text, const juce::String& rightText, std::function<void()> action,
                                bool enabled, bool ticked)
{
    juce::PopupMenu::Item item (text);
    // A non-zero ID makes the row selectable. Every item built here shares -1 and differs only by
    // its action.
    item.itemID = -1;
    item.shortcutKeyDescription = rightText;
    item.action = std::move (action);
    item.isEnabled = enabled;
    item.isTicked = ticked;
    return item;
}

juce::PopupMenu::Item subMenuItem (const juce::String& text, const juce::PopupMenu& subMenu, const juce::String& rightText)
{
    juce::PopupMenu::Item item (text);
    // A submenu row keeps ID 0 so clicking it does not close the menu. The submenu is copied into
    // the item.
    item.itemID = 0;
    item.subMenu = std::make_unique<juce::PopupMenu> (subMenu);
    item.shortcutKeyDescription = rightText;
    return item;
}

juce::PopupMenu::Item withTip (juce::PopupMenu::Item item, const juce::String& tip)
{
    // A triggering row with a non-zero id would close the whole menu on a click.
    if (item.subMenu != nullptr)
        item.itemID = 0;

    // customComponent is a reference-counted pointer, so the item takes ownership of the new row.
    // The row copies the item as it is here, with any ID change already applied.
    item.customComponent = new TipRow (item, tip);
    return item;
}

juce::Component& menuAnchor (juce::Component& c)
{
    auto* editor = c.findParentComponentOfClass<juce::AudioProcessorEditor>();
    // Outside any plugin editor the menu anchors to c's top-level component.
    if (editor == nullptr)
        return *c.getTopLevelComponent();

    auto* anchor = &c;
    // Climbs until the next parent is the editor, so the result is the editor's direct child that
    // contains c. A button in a panel placed on the editor anchors to that panel, and c anchors to
    // itself when it sits on the editor directly.
    while (anchor->getParentComponent() != editor)
        anchor = anchor->getParentComponent();
    return *anchor;
}
} // namespace tavrin
