// The palette on the library's colours, the menu look's drawing and sizes, and the item builders.
#include "editor/Fonts.h"
#include "editor/LookAndFeel.h"
#include "editor/Palette.h"

#include <gtest/gtest.h>

namespace
{
namespace palette = tavrin::palette;
using juce::Colour;

// Records the colour and font of every glyph drawn, while drawing normally.
class RecordingContext : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    // One drawn glyph. The glyph number is stored as a character so that the tests can compare it
    // with plain text, together with the fill colour and font in effect when it was drawn.
    struct Glyph
    {
        juce::juce_wchar character;
        Colour colour;
        juce::Font font;
    };

    explicit RecordingContext (const juce::Image& image) : juce::LowLevelGraphicsSoftwareRenderer (image) {}

    // Remembers the latest fill so that drawGlyph can record each glyph's colour. The base class
    // still receives the fill, so the image is painted as usual.
    void setFill (const juce::FillType& f) override
    {
        fill = f;
        juce::LowLevelGraphicsSoftwareRenderer::setFill (f);
    }

    void drawGlyph (int glyphNumber, const juce::AffineTransform& t) override
    {
        // The glyph is recorded before it is drawn, so the image and the glyph list describe the
        // same drawing.
        glyphs.push_back ({ (juce::juce_wchar) glyphNumber, fill.colour, getFont() });
        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyphNumber, t);
    }

    std::vector<Glyph> glyphs;

private:
    // Holds a default FillType until the first setFill call.
    juce::FillType fill;
};

// The characters drawn in one colour, in order.
juce::String textIn (const std::vector<RecordingContext::Glyph>& glyphs, Colour colour)
{
    // Keeps glyphs whose colour matches exactly, alpha included. A black shadow therefore lands in
    // a different string from the text it shadows.
    juce::String s;
    for (const auto& g : glyphs)
        if (g.colour == colour)
            s += g.character;
    return s;
}

// A mid grey ground: translucent dark and light overlays both change it visibly, and a pixel still
// equal to it shows that nothing was drawn there.
const Colour ground (0xff808080);

struct Drawn
{
    juce::Image image;
    std::vector<RecordingContext::Glyph> glyphs;
    // Qualified with :: because the member's own name would otherwise hide the free function.
    juce::String textIn (Colour c) const { return ::textIn (glyphs, c); }
};

// The menu window's border: the library hands the look an item's whole row across the window.
constexpr int border = 10;

// Widens the row by border on each side, so the item's area inside the border matches the w x h
// image exactly; with w = 160 the row runs from x = -10 to x = 170.
juce::Rectangle<int> rowAround (int w, int h) { return { -border, 0, w + 2 * border, h }; }

// An item whose area (within the border) is w x h, drawn into a w x h image.
Drawn drawItem (const juce::PopupMenu::Item& item, bool highlighted, int w = 160, int h = 21)
{
    // A fresh look for each draw, so no state carries over from one item to the next.
    tavrin::MenuLook look;
    juce::Image image (juce::Image::ARGB, w, h, true);
    RecordingContext context (image);
    {
        // The Graphics lives in its own scope so that drawing is finished before the image and the
        // glyphs are handed back.
        juce::Graphics g (context);
        g.fillAll (ground);
        look.drawPopupMenuItemWithOptions (g, rowAround (w, h), highlighted, item, juce::PopupMenu::Options());
    }
    return { image, context.glyphs };
}

Colour over (Colour base, Colour top)
{
    // Composites a translucent colour over a base, which gives the pixel value expected where the
    // look paints that colour onto the ground.
    return base.overlaidWith (top);
}

void expectNear (Colour actual, Colour expected, const char* what)
{
    // A tolerance of 1 per channel absorbs the rounding of the renderer's blending.
    EXPECT_NEAR (actual.getRed(), expected.getRed(), 1) << what;
    EXPECT_NEAR (actual.getGreen(), expected.getGreen(), 1) << what;
    EXPECT_NEAR (actual.getBlue(), expected.getBlue(), 1) << what;
    EXPECT_NEAR (actual.getAlpha(), expected.getAlpha(), 1) << what;
}

juce::PopupMenu::Item plain (const juce::String& text)
{
    // An enabled, unticked item with no right-hand text and an action that does nothing.
    return tavrin::menuItem (text, {}, [] {}, true, false);
}

const juce::String arrow (juce::CharPointer_UTF8 ("\xe2\x96\xb8"));
} // namespace

TEST (LookAndFeel, SchemeAndColoursComeFromThePalette)
{
    tavrin::TavrinLookAndFeel look;
    using Scheme = juce::LookAndFeel_V4::ColourScheme;
    const auto& scheme = look.getCurrentColourScheme();

    const std::pair<Scheme::UIColour, Colour> schemeRows[] = {
        { Scheme::windowBackground, palette::navy }, { Scheme::widgetBackground, palette::slate },
        { Scheme::menuBackground, palette::ink },    { Scheme::outline, palette::steel },
        { Scheme::defaultText, palette::cream },     { Scheme::defaultFill, palette::steel },
        { Scheme::highlightedText, palette::ink },   { Scheme::highlightedFill, palette::amber },
        { Scheme::menuText, palette::cream },
    };
    // The main look's scheme entries must each equal the palette colour listed.
    for (const auto& [which, colour] : schemeRows)
        EXPECT_EQ (scheme.getUIColour (which), colour) << (int) which;

    const std::pair<int, Colour> idRows[] = {
        { juce::Slider::thumbColourId, palette::amber },
        { juce::Slider::trackColourId, Colour (0x99e4a43c) },
        { juce::Slider::rotarySliderFillColourId, palette::amber },
        { juce::ToggleButton::tickColourId, palette::amber },
        { juce::TooltipWindow::backgroundColourId, palette::parchment },
        { juce::TooltipWindow::textColourId, palette::sepia },
        { juce::TooltipWindow::outlineColourId, Colour (0x00000000) },
    };
    tavrin::MenuLook menu;
    tavrin::TooltipLook tips;
    // Each colour ID must resolve to the same value in both the main look and the menu look.
    for (const auto& [id, colour] : idRows)
    {
        EXPECT_EQ (look.findColour (id), colour) << std::hex << id;
        EXPECT_EQ (menu.findColour (id), colour) << std::hex << id;
    }

    EXPECT_EQ (menu.findColour (juce::PopupMenu::backgroundColourId), Colour (0xe6222d48));
    EXPECT_EQ (menu.findColour (juce::PopupMenu::textColourId), palette::cream);
    EXPECT_EQ (menu.findColour (juce::PopupMenu::highlightedTextColourId), palette::wheat);
    // The same translucent overlay that ItemStatesFillAndColourTheRow expects as the hover fill.
    EXPECT_EQ (menu.findColour (juce::PopupMenu::highlightedBackgroundColourId), Colour (0x0dffffff));

    EXPECT_EQ (tips.findColour (juce::TooltipWindow::backgroundColourId), palette::parchment);
    EXPECT_EQ (tips.findColour (juce::TooltipWindow::textColourId), palette::sepia);
    EXPECT_EQ (tips.findColour (juce::TooltipWindow::outlineColourId), Colour (0x00000000));
    // The tooltip look keeps the library's own scheme.
    EXPECT_EQ (tips.getCurrentColourScheme().getUIColour (Scheme::windowBackground),
               juce::LookAndFeel_V4::getDarkColourScheme().getUIColour (Scheme::windowBackground));
}

TEST (MenuLook, SeparatorIsAnEngravedLineAcrossTheMiddleRow)
{
    juce::PopupMenu::Item separator;
    separator.isSeparator = true;
    // Drawn highlighted, to show that highlighting leaves a separator row unfilled. With 9 rows,
    // the middle row is y = 4.
    const auto drawn = drawItem (separator, true, 50, 9);

    // A dark line on the middle row and a light line directly below it; the rows above and below
    // those stay ground.
    expectNear (drawn.image.getPixelAt (25, 4), over (ground, Colour (0x87000000)), "dark line at y + 4");
    expectNear (drawn.image.getPixelAt (25, 5), over (ground, Colour (0x12ffffff)), "light line at y + 5");
    EXPECT_EQ (drawn.image.getPixelAt (25, 3), ground);
    EXPECT_EQ (drawn.image.getPixelAt (25, 6), ground);
    // x = 5 and x = 44 stay ground, so in a 50-pixel row the line spans x = 6 to 43.
    EXPECT_EQ (drawn.image.getPixelAt (5, 4), ground);  // inset 6 px on both sides
    EXPECT_EQ (drawn.image.getPixelAt (44, 4), ground);
    EXPECT_TRUE (drawn.glyphs.empty());
}

TEST (MenuLook, ItemStatesFillAndColourTheRow)
{
    struct Row
    {
        const char* name;
        bool enabled, ticked, highlighted;
        Colour fillAt2x1;    // a pixel the text never reaches
        Colour text;
    };
    const auto dark = over (ground, Colour (0x38000000));
    const auto hover = over (ground, Colour (0x0dffffff));
    // A disabled item ignores highlighting: its fill stays ground and its text is dimmed. A ticked
    // item keeps its dark fill and wheat text whether or not it is highlighted.
    const Row rows[] = {
        { "plain", true, false, false, ground, palette::cream },
        { "highlighted", true, false, true, hover, palette::cream },
        { "disabled and highlighted", false, false, true, ground, palette::silver.withAlpha ((juce::uint8) 0x66) },
        { "ticked", true, true, false, dark, palette::wheat },
        { "ticked and highlighted", true, true, true, dark, palette::wheat },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto drawn = drawItem (tavrin::menuItem ("Bypass", {}, [] {}, row.enabled, row.ticked), row.highlighted);

        // Sampled on the row's second pixel line, above where the text is drawn.
        expectNear (drawn.image.getPixelAt (60, 1), row.fillAt2x1, "row fill");
        if (row.ticked)
        {
            // A ticked item gets an amber bar on the left edge. x = 0 and 1 are amber and x = 2 is
            // back to the dark fill.
            EXPECT_EQ (drawn.image.getPixelAt (0, 10), palette::amber);
            EXPECT_EQ (drawn.image.getPixelAt (1, 10), palette::amber);
            expectNear (drawn.image.getPixelAt (2, 1), dark, "bar is 2 px wide");
        }

        // The label is drawn exactly once in its row's text colour.
        EXPECT_EQ (drawn.textIn (row.text), "Bypass");
        // The shadow is black, 1 px above, with 55 % of the text's alpha.
        const auto shadowAlpha = (juce::uint8) std::lround (255.0 * 0.55 * row.text.getAlpha() / 255.0);
        EXPECT_EQ (drawn.textIn (juce::Colours::black.withAlpha (shadowAlpha)), "Bypass");
        // Text and shadow glyphs alike use the condensed bold face at 11.5 px with 0.12 extra
        // kerning.
        for (const auto& g : drawn.glyphs)
        {
            EXPECT_EQ (g.font.getTypefacePtr(), tavrin::fonts::typeface (tavrin::fonts::condensedBold));
            EXPECT_FLOAT_EQ (g.font.getHeight(), 11.5f);
            EXPECT_FLOAT_EQ (g.font.getExtraKerningFactor(), 0.12f);
        }
    }

    // round (255 x 0.55 x 0x66 / 255) = 56
    const auto disabled = drawItem (tavrin::menuItem ("Off", {}, [] {}, false, false), true);
    // The disabled shadow written out literally: alpha 0x38 is 56.
    EXPECT_EQ (disabled.textIn (Colour (0x38000000)), "Off");
}

TEST (MenuLook, RightHandTextsAndSubMenuArrows)
{
    struct Row
    {
        const char* right;
        bool subMenu;
        juce::String shown;
        Colour colour;
    };
    // The dimmed colour for right-hand texts that are not highlighted.
    const auto grey = palette::silver.withAlpha ((juce::uint8) 0x8c);
    // Only an exact "ON" on a plain item is wheat; any other casing, word or shortcut is grey. So
    // is every sub-menu row, whose arrow follows the text after a space, or stands alone when
    // there is no text.
    const Row rows[] = {
        { "ON", false, "ON", palette::wheat },
        { "On", false, "On", grey },
        { "OFF", false, "OFF", grey },
        { "Ctrl+Z", false, "Ctrl+Z", grey },
        { "", true, arrow, grey },
        { "2x", true, "2x " + arrow, grey },
        { "ON", true, "ON " + arrow, grey },
    };

    juce::PopupMenu sub;
    sub.addItem (plain ("Inside"));

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.shown);
        const auto item = row.subMenu ? tavrin::subMenuItem ("Oversampling", sub, row.right)
                                      : tavrin::menuItem ("Auto gain", row.right, [] {}, true, false);
        const auto drawn = drawItem (item, false);

        // Spaces leave no recorded glyph, so they are removed from the expected text before
        // comparing.
        EXPECT_EQ (drawn.textIn (row.colour), row.shown.removeCharacters (" "));
        for (const auto& g : drawn.glyphs)
        {
            // Only the right-hand glyphs are checked; the item's own label is drawn in a different
            // colour.
            if (g.colour != row.colour)
                continue;
            EXPECT_FLOAT_EQ (g.font.getHeight(), 10.0f);
            // The arrow is drawn in a face that has it, never as Barlow's missing-glyph box.
            EXPECT_TRUE (tavrin::fonts::hasGlyph (g.font, g.character)) << (int) g.character;
        }
    }
}

TEST (MenuLook, SectionHeadersAndTheSheet)
{
    tavrin::MenuLook look;
    {
        juce::Image image (juce::Image::ARGB, 120, 31, true);
        RecordingContext context (image);
        juce::Graphics g (context);
        // A section header is drawn in silver with the 9 px font.
        look.drawPopupMenuSectionHeaderWithOptions (g, { 0, 0, 120, 31 }, "PRESETS", juce::PopupMenu::Options());
        EXPECT_EQ (textIn (context.glyphs, palette::silver), "PRESETS");
        // Asserted before back() is read, so an empty list stops the test instead of reading past
        // the end.
        ASSERT_FALSE (context.glyphs.empty());
        EXPECT_FLOAT_EQ (context.glyphs.back().font.getHeight(), 9.0f);
    }

    // The window as the library paints it: an opaque one starts white.
    const auto window = [&look] (bool opaque)
    {
        juce::Image sheet (juce::Image::ARGB, 160, 90, true);
        juce::Graphics g (sheet);
        // Filled white first, as the library does for an opaque window, to show whether the look
        // covers the corners.
        if (opaque)
            g.fillAll (juce::Colours::white);
        look.drawPopupMenuBackgroundWithOptions (g, 160, 90, juce::PopupMenu::Options());
        return sheet;
    };
    // Which branch applies depends on the desktop this run uses, so each run checks only one of
    // the two corner results.
    const bool seeThrough = juce::Desktop::canUseSemiTransparentWindows();
    const auto sheet = window (! seeThrough);
    // Outside the rounded sheet the window stays see-through, or where the desktop cannot show
    // that, takes the sheet's edge colour; inside it is the dark glass.
    for (const auto& corner : { juce::Point<int> (0, 0), { 159, 0 }, { 0, 89 }, { 159, 89 } })
    {
        const auto pixel = sheet.getPixelAt (corner.x, corner.y);
        if (seeThrough)
            EXPECT_EQ (pixel.getAlpha(), 0) << corner.toString();
        else
            EXPECT_EQ (pixel, palette::ink) << corner.toString();
    }
    // A point inside the sheet: mostly opaque and dark.
    const auto middle = sheet.getPixelAt (80, 46);
    EXPECT_GT (middle.getAlpha(), 0xd0);
    EXPECT_LT (middle.getBrightness(), 0.3f);
    // Row 1 brighter than row 3 means a highlight runs along the top edge.
    EXPECT_GT (sheet.getPixelAt (80, 1).getBrightness(), sheet.getPixelAt (80, 3).getBrightness()); // top highlight
}

TEST (MenuLook, CornersAreSeeThroughOnlyWhereTheDesktopShowsIt)
{
    // Drawn as the library paints the window in either case: see-through windows start clear,
    // opaque ones white.
    const auto window = [] (bool seeThrough)
    {
        juce::Image image (juce::Image::ARGB, 120, 60, true);
        juce::Graphics g (image);
        if (! seeThrough)
            g.fillAll (juce::Colours::white);
        // drawMenuWindow is static and takes the see-through flag directly, so both cases are
        // checked in every run, whatever the desktop supports.
        tavrin::MenuLook::drawMenuWindow (g, 120, 60, seeThrough);
        return image;
    };
    const auto clear = window (true), opaque = window (false);

    // Besides the four corners, the two pixels next to the top-left corner are checked, so the
    // rounding covers more than one pixel.
    for (const auto& corner : { juce::Point<int> (0, 0), { 119, 0 }, { 0, 59 }, { 119, 59 }, { 1, 0 }, { 0, 1 } })
    {
        SCOPED_TRACE (corner.toString());
        EXPECT_EQ (clear.getPixelAt (corner.x, corner.y).getAlpha(), 0);
        EXPECT_EQ (opaque.getPixelAt (corner.x, corner.y), palette::ink);
    }
    // No white anywhere on the opaque window, and the same dark glass inside.
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 120; ++x)
            ASSERT_LT (opaque.getPixelAt (x, y).getBrightness(), 0.7f) << x << ", " << y;
    EXPECT_LT (opaque.getPixelAt (60, 30).getBrightness(), 0.3f);
    // Alpha above 0xfe means the sheet is fully opaque on a window that cannot show see-through
    // pixels.
    EXPECT_GT (opaque.getPixelAt (60, 30).getAlpha(), 0xfe);
}

TEST (MenuLook, SizesFontAndBorder)
{
    tavrin::MenuLook look;
    const juce::PopupMenu::Options options;
    int w = 0, h = 0;

    look.getIdealPopupMenuItemSizeWithOptions ({}, false, 30, w, h, options);
    // Empty text measures 0, so the width is the fixed 90 the look adds to the text width, and the
    // height is 21 rather than the standard height of 30 passed in.
    EXPECT_EQ (juce::Point<int> (w, h), juce::Point<int> (90, 21));

    look.getIdealPopupMenuItemSizeWithOptions ("Anything", true, 30, w, h, options);
    // A separator ignores its text and the standard height: 50 x 9, the size the separator drawing
    // test uses.
    EXPECT_EQ (juce::Point<int> (w, h), juce::Point<int> (50, 9));

    const juce::String text (juce::CharPointer_UTF8 ("Copy A \xe2\x86\x92 B"));
    look.getIdealPopupMenuItemSizeWithOptions (text, false, 30, w, h, options);
    // Text with a character beyond ASCII is measured with the fonts' own stringWidth, so sizing
    // agrees with that helper for such characters.
    EXPECT_EQ (w, juce::roundToInt (tavrin::fonts::stringWidth (look.getPopupMenuFont(), text)) + 90);
    EXPECT_EQ (h, 21);

    const auto font = look.getPopupMenuFont();
    EXPECT_EQ (font.getTypefacePtr(), tavrin::fonts::typeface (tavrin::fonts::condensedBold));
    EXPECT_FLOAT_EQ (font.getHeight(), 11.5f);
    EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), 0.12f);
    // A border of 10, the same value as the border used by rowAround.
    EXPECT_EQ (look.getPopupMenuBorderSizeWithOptions (options), 10);
}

TEST (MenuItems, ActionRowsTriggerAndSubMenuRowsOpen)
{
    int runs = 0;
    // Created disabled and ticked, to show that both flags are carried into the item rather than
    // defaulted.
    const auto action = tavrin::menuItem ("Undo", "Ctrl+Z", [&runs] { ++runs; }, false, true);
    EXPECT_NE (action.itemID, 0); // id 0 could never be triggered
    EXPECT_EQ (action.text, "Undo");
    EXPECT_EQ (action.shortcutKeyDescription, "Ctrl+Z");
    EXPECT_FALSE (action.isEnabled);
    EXPECT_TRUE (action.isTicked);
    action.action();
    EXPECT_EQ (runs, 1);

    juce::PopupMenu sub;
    sub.addItem (plain ("1x"));
    sub.addItem (plain ("2x"));
    const auto opener = tavrin::subMenuItem ("Oversampling", sub, "2x");
    // A sub-menu opener has id 0, so a click opens its menu.
    EXPECT_EQ (opener.itemID, 0);
    ASSERT_NE (opener.subMenu, nullptr);
    EXPECT_EQ (opener.subMenu->getNumItems(), 2);
    EXPECT_EQ (opener.shortcutKeyDescription, "2x");

    // With a tip: the same item, drawn and sized by its row; a sub-menu row stays at id 0 even
    // when it was given another, so a click opens it rather than closing the menu.
    const auto tipped = tavrin::withTip (action, "UNDO - Takes back the last change.");
    EXPECT_EQ (tipped.itemID, action.itemID);
    EXPECT_EQ (tipped.isEnabled, action.isEnabled);
    EXPECT_EQ (tipped.isTicked, action.isTicked);
    tipped.action();
    EXPECT_EQ (runs, 2);

    auto* row = dynamic_cast<tavrin::TipRow*> (tipped.customComponent.get());
    ASSERT_NE (row, nullptr);
    // Triggered automatically, so clicking the row runs the item as a plain item would.
    EXPECT_TRUE (row->isTriggeredAutomatically());
    EXPECT_EQ (row->getTooltip(), "UNDO - Takes back the last change.");
    // The row's copy of the item has no custom component, so the row does not contain itself.
    EXPECT_EQ (row->item.customComponent, nullptr);
    EXPECT_EQ (row->item.text, "Undo");

    auto renumbered = opener;
    // Given a non-zero id to show that withTip resets a sub-menu item's id to 0.
    renumbered.itemID = 7;
    const auto tippedOpener = tavrin::withTip (renumbered, "OVERSAMPLING - More is cleaner.");
    EXPECT_EQ (tippedOpener.itemID, 0);
    ASSERT_NE (tippedOpener.subMenu, nullptr);
    EXPECT_EQ (tippedOpener.subMenu->getNumItems(), 2);
}

TEST (TipRow, LooksAndMeasuresLikeThePlainItemAndShowsItsTipWithoutAParentWindow)
{
    tavrin::MenuLook look;
    const auto item = tavrin::menuItem ("Copy system info", "", [] {}, true, false);
    auto tipped = tavrin::withTip (item, "COPY - No personal data.");
    auto* row = dynamic_cast<tavrin::TipRow*> (tipped.customComponent.get());
    ASSERT_NE (row, nullptr);
    // The row measures and draws through this look. It is cleared at the end so the row no longer
    // refers to the look.
    row->setLookAndFeel (&look);

    int rowW = 0, rowH = 0, plainW = 0, plainH = 0;
    row->getIdealSize (rowW, rowH);
    look.getIdealPopupMenuItemSizeWithOptions (item.text, false, -1, plainW, plainH, juce::PopupMenu::Options());
    // The row's ideal size must equal the look's size for the same text, with -1 as the standard
    // height.
    EXPECT_EQ (juce::Point<int> (rowW, rowH), juce::Point<int> (plainW, plainH));

    row->setSize (rowW, rowH);
    // A snapshot at scale 1, compared pixel by pixel with the look drawing the plain item into an
    // image of the same size through rowAround.
    const auto rowImage = row->createComponentSnapshot (row->getLocalBounds(), true, 1.0f);
    juce::Image plainImage (juce::Image::ARGB, rowW, rowH, true);
    {
        juce::Graphics g (plainImage);
        look.drawPopupMenuItemWithOptions (g, rowAround (rowW, rowH), false, item, juce::PopupMenu::Options());
    }
    bool same = true;
    // The loops stop at the first differing pixel.
    for (int y = 0; y < rowH && same; ++y)
        for (int x = 0; x < rowW && same; ++x)
            same = rowImage.getPixelAt (x, y) == plainImage.getPixelAt (x, y);
    EXPECT_TRUE (same);

    // Menus are windows of their own: a tooltip window with no parent finds the row under the
    // mouse in any window and asks it, as a tooltip client, for its tip.
    auto* client = dynamic_cast<juce::TooltipClient*> (row);
    ASSERT_NE (client, nullptr);
    // The row answers for itself as a tooltip client, so no parent window is needed to find its
    // tip.
    EXPECT_EQ (client->getTooltip(), "COPY - No personal data.");
    row->setLookAndFeel (nullptr);
}
