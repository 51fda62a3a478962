/*
 * Draws and runs the editor's top bar. It holds the preset keys, undo and redo, the A/B settings
 * slots, copy and menu, a preset name box with an optional bank label and status badge, and the
 * logo. The constructor and resized walk keyRows in step with their own key arrays, so the three
 * lists must stay in the same order. Key clicks look up the bar's std::function members at click
 * time, so handlers can be assigned after construction. The background, with its per-pixel sheen,
 * is rendered once into an image at the screen's pixel scale and rebuilt only when that scale or
 * the width changes.
 */
#include "editor/TopBar.h"

#include "editor/Drawing.h"
#include "editor/TextLine.h"

#include <cmath>

namespace tavrin
{
namespace
{
const juce::Rectangle<float> nameBox { 141.9f, 6.5f, 276.0f, 26.0f };
// The outline sits half a pixel inside the box on every side, so its 1 px stroke stays within the
// filled shape.
const juce::Rectangle<float> nameOutline { 142.4f, 7.0f, 275.0f, 25.0f };
const juce::Rectangle<float> iconBox { 12.0f, 7.5f, 24.0f, 24.0f };
constexpr float wordmarkX = 44.0f;
constexpr float nameTextX = 154.9f;
constexpr float nameTextRight = 407.9f;
// The badge's right edge is 5 px inside the name box's right edge, so the badge always lies within
// the box.
constexpr float badgeRight = 412.9f;
constexpr float designHeight = 39.0f; // the gradient's end and the top of the bottom line

// Shown on the copy key while the copy flash lasts; setSlot checks for it so it is not
// overwritten.
const juce::String copiedText { "COPIED" };

// The keys' table: name, glyph and size, bounds (x of the right block measured from the right
// edge of a 900-wide bar), tooltip.
struct KeyRow
{
    // A null glyph makes the key draw its button text instead.
    const char* glyph;
    float glyphSize;
    float x, y, w, h;
    bool fromRight;
    const char* title;
    const char* text;
};

const char* const presetsTip = "Click the name for the list; the arrows step through.";

// Eleven rows in the order of the key arrays in the constructor and resized: prev, next, load
// default, save, save as, undo, redo, slot A, slot B, copy, menu.
const KeyRow keyRows[] = {
    { "\xe2\x80\xb9", 17.0f, 114.0f, 8.0f, 22.0f, 23.0f, false, "PRESETS", presetsTip },
    { "\xe2\x80\xba", 17.0f, 424.0f, 8.0f, 22.0f, 23.0f, false, "PRESETS", presetsTip },
    { "\xe2\x9f\xb2", 14.0f, 452.0f, 8.0f, 24.0f, 23.0f, false, "LOAD DEFAULT", "Back to the default preset." },
    { nullptr, 15.0f, 482.0f, 8.0f, 40.0f, 23.0f, false, "SAVE", "Save over your user preset, or as a new one." },
    { nullptr, 15.0f, 528.0f, 8.0f, 54.0f, 23.0f, false, "SAVE AS", "Save the current settings as a new user preset." },
    { "\xe2\x86\xb6", 15.0f, 588.0f, 8.0f, 28.0f, 24.0f, false, "UNDO", "Undo the last change (Ctrl/Cmd+Z)." },
    { "\xe2\x86\xb7", 15.0f, 622.0f, 8.0f, 28.0f, 24.0f, false, "REDO", "Redo the last undone change (Ctrl/Cmd+Y)." },
    { nullptr, 15.0f, 739.4f, 8.0f, 24.0f, 23.0f, true, "A", "Settings slot A. Click to switch." },
    { nullptr, 15.0f, 769.3f, 8.0f, 24.0f, 23.0f, true, "B", "Settings slot B. Click to switch." },
    { nullptr, 15.0f, 799.2f, 8.0f, 52.0f, 23.0f, true, "COPY", "Copy the current settings to the other slot." },
    { "\xe2\x98\xb0", 15.0f, 859.2f, 7.0f, 29.0f, 25.0f, true, "MENU", "Window size, presets, MIDI, tooltips and more." },
};

juce::Colour scaledChannels (juce::Colour c, float factor)
{
    // Each colour channel is multiplied and truncated while alpha is kept: ink times 0.625 gives
    // the darker bottom line.
    const auto scale = [factor] (juce::uint8 v) { return (juce::uint8) (int) ((float) v * factor); };
    return juce::Colour (scale (c.getRed()), scale (c.getGreen()), scale (c.getBlue()), c.getAlpha());
}

float sigmoid (float t) { return 1.0f / (1.0f + std::exp (-t)); }

// Two soft light bands towards the right and a slope from dark at the left to light at the right,
// stronger towards the top rows.
void applySheen (juce::Image& image, int rows)
{
    // Only the top `rows` rows are touched, capped at the image height.
    juce::Image::BitmapData data (image, 0, 0, image.getWidth(), std::min (rows, image.getHeight()),
                                  juce::Image::BitmapData::readWrite);
    const auto w = (float) data.width;

    for (int i = 0; i < data.width; ++i)
    {
        // x is the column's centre as a fraction of the width, 0 at the left edge and 1 at the
        // right.
        const float x = ((float) i + 0.5f) / w;
        // Each band multiplies a rising and a falling sigmoid, giving about 1 between its edges
        // and 0 outside. One band runs from 0.66 to 0.8 at strength 0.2, the other from 0.835 to
        // 0.985 at 0.26; the 0.012 scale sets how soft the edges are.
        const float bands = 0.2f * sigmoid ((x - 0.66f) / 0.012f) * sigmoid ((0.8f - x) / 0.012f)
                            + 0.26f * sigmoid ((0.985f - x) / 0.012f) * sigmoid ((x - 0.835f) / 0.012f);
        // The slope is -0.06 at the left edge, crosses zero near x 0.61, and reaches 0.08 at the
        // right edge.
        const float slope = 0.08f * std::pow (juce::jlimit (0.0f, 1.0f, (x - 0.3f) / 0.7f), 1.5f) - 0.06f * (1.0f - x);

        for (int j = 0; j < data.height; ++j)
        {
            // The row weight runs from about 1 at the top row to 0.75 at the bottom, so the bands
            // fade downward; the slope is not weighted.
            const float e = 0.75f + 0.25f * (1.0f - ((float) j + 0.5f) / (float) data.height);
            // For example, at x 0.73 on the top row, bands is about 0.2 and slope about 0.022, so
            // f is about 0.093.
            const float f = (e * bands + slope) * 0.42f;
            auto* pixel = reinterpret_cast<juce::PixelARGB*> (data.getPixelPointer (i, j));

            // Pixels the sheen would barely change, and fully transparent ones, are skipped.
            if (std::abs (f) < 1.0e-4f || pixel->getAlpha() == 0)
                continue;

            auto p = *pixel;
            // Pixels are stored premultiplied, so the colour is adjusted unpremultiplied and
            // premultiplied again; the alpha stays as it was.
            p.unpremultiply();
            float r = p.getRed() / 255.0f, g = p.getGreen() / 255.0f, b = p.getBlue() / 255.0f;

            if (f > 0.0f)
            {
                // Positive f lightens like a screen toward white, slightly less for green and
                // blue.
                r = 1.0f - (1.0f - r) * (1.0f - f);
                g = 1.0f - (1.0f - g) * (1.0f - 0.98f * f);
                b = 1.0f - (1.0f - b) * (1.0f - 0.94f * f);
            }
            else
            {
                // Negative f darkens by scaling the channels down: f of -0.05 keeps 95%.
                r *= 1.0f + f;
                g *= 1.0f + f;
                b *= 1.0f + f;
            }

            const auto byte = [] (float v) { return (juce::uint8) juce::jlimit (0, 255, juce::roundToInt (v * 255.0f)); };
            p.setARGB (p.getAlpha(), byte (r), byte (g), byte (b));
            p.premultiply();
            *pixel = p;
        }
    }
}

// Two mirrored strokes that meet in the middle: an M in a 256-unit square.
juce::Path monogram()
{
    juce::Path path;
    // Seven points of the left stroke; the second pass mirrors x about 128, so the two halves meet
    // in the middle.
    const float left[][2] = { { 20, 236 }, { 20, 28 }, { 70, 28 }, { 128, 134 }, { 128, 206 }, { 66, 98 }, { 66, 236 } };

    for (int side = 0; side < 2; ++side)
    {
        for (size_t k = 0; k < std::size (left); ++k)
        {
            const float x = side == 0 ? left[k][0] : 256.0f - left[k][0];
            if (k == 0)
                path.startNewSubPath (x, left[k][1]);
            else
                path.lineTo (x, left[k][1]);
        }
        path.closeSubPath();
    }

    return path;
}
} // namespace

namespace parts
{
ToolKey::ToolKey (const juce::String& name, bool slotKey) : juce::Button (name), isSlotKey (slotKey)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void ToolKey::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    // Only slot keys show a lit state; the other keys ignore their toggle state.
    const bool on = isSlotKey && getToggleState();
    const bool enabled = isEnabled(); // false too when the parent is disabled

    if (on)
    {
        g.setColour (palette::cream);
        g.fillRoundedRectangle ({ 0.0f, 0.0f, w, h }, 3.0f);
    }
    else if (highlighted && enabled)
    {
        g.setColour (palette::steel);
        g.drawRoundedRectangle ({ 0.5f, 0.5f, std::max (w - 1.0f, 0.0f), std::max (h - 1.0f, 0.0f) }, 3.0f, 1.0f);
    }

    auto colour = on ? palette::ink : palette::silver;
    // A disabled key draws at 35% of its colour's alpha: 255 becomes 89.
    if (! enabled)
        colour = colour.withAlpha ((juce::uint8) std::min (255, juce::roundToInt ((float) colour.getAlpha() * 0.35f)));

    // A pressed, enabled key shifts its label down 1 px.
    const float dy = down && enabled ? 1.0f : 0.0f;

    // A glyph is drawn in its own font at the row's size; otherwise the button text is drawn in
    // the small key font.
    if (glyph != nullptr)
        text::draw (g, juce::String::fromUTF8 (glyph), { 0.0f, dy, w, h }, juce::Justification::centred,
                    juce::Font ("DejaVu Sans", glyphSize, juce::Font::plain), colour, false);
    else
        draw::anchoredText (g, getButtonText(), w / 2.0f, dy, h, 1, fonts::font (1, 11.0f, 0.08f), colour);
}
} // namespace parts

TopBar::TopBar (const juce::String& name) : productName (name)
{
    // These arrays run in step with keyRows. The slot keys get no generic action here and are
    // wired to onSelectSlot below.
    parts::ToolKey* keys[] = { &prev, &next, &loadDefault, &save, &saveAs, &undo, &redo, &slotA, &slotB, &copy, &menu };
    std::function<void()>* actions[] = { &onPrev, &onNext, &onLoadDefault, &onSave, &onSaveAs, &onUndo, &onRedo,
                                         nullptr, nullptr, &onCopy, &onMenu };

    for (size_t k = 0; k < std::size (keys); ++k)
    {
        auto& key = *keys[k];
        const auto& row = keyRows[k];
        key.glyph = row.glyph;
        key.glyphSize = row.glyphSize;
        // The tooltip is the row's title, a separator, then its text.
        key.setTooltip (juce::String (row.title) + juce::String::fromUTF8 (" \xc2\xb7 ") + juce::String::fromUTF8 (row.text));

        // The lambda keeps a pointer to the member std::function and checks it at click time, so
        // an empty handler does nothing and a later assignment takes effect.
        if (auto* action = actions[k])
            key.onClick = [action] { if (*action) (*action)(); };

        addAndMakeVisible (key);
    }

    slotA.onClick = [this] { if (onSelectSlot) onSelectSlot (0); };
    slotB.onClick = [this] { if (onSelectSlot) onSelectSlot (1); };

    // Starts on slot A and gives the copy key its first label.
    setSlot (0, juce::String::fromUTF8 ("A \xe2\x86\x92 B"));
    setSize (1000, 40);
}

TopBar::~TopBar() = default;

void TopBar::setPreset (juce::String name, juce::String badge)
{
    // Unchanged text causes no repaint; a change repaints only the name box.
    if (name == presetName && badge == bankBadge)
        return;

    presetName = std::move (name);
    bankBadge = std::move (badge);
    repaintNameBox();
}

void TopBar::setSlot (int newSlot, juce::String text)
{
    slot = newSlot;
    // Setting the toggle state from outside sends no notification, so it does not count as a
    // click.
    slotA.setToggleState (slot == 0, juce::dontSendNotification);
    slotB.setToggleState (slot == 1, juce::dontSendNotification);
    copyText = std::move (text);

    // While COPIED shows, the new text is only stored; the flash's timer puts it on the key when
    // the flash ends.
    if (copy.getButtonText() != copiedText)
        copy.setButtonText (copyText);
}

void TopBar::setUndoRedoEnabled (bool canUndo, bool canRedo)
{
    undo.setEnabled (canUndo);
    redo.setEnabled (canRedo);
}

void TopBar::setStatus (juce::String text)
{
    if (text == status)
        return;

    status = std::move (text);
    repaintNameBox();
}

void TopBar::setLogos (std::unique_ptr<juce::Drawable> newIcon, std::unique_ptr<juce::Drawable> newWordmark)
{
    icon = std::move (newIcon);
    wordmark = std::move (newWordmark);
    repaint();
}

void TopBar::showCopied()
{
    copy.setButtonText (copiedText);
    // Each flash gets a number, and a timer only restores the text if no newer flash has started
    // since. Quick repeated copies therefore keep COPIED up for 900 ms after the last one.
    const int showing = ++copiedShowing;

    juce::Timer::callAfterDelay (900, [bar = juce::Component::SafePointer<TopBar> (this), showing]
    {
        // The SafePointer is null once the bar is deleted, so a late timer does nothing.
        if (bar != nullptr && bar->copiedShowing == showing)
            bar->copy.setButtonText (bar->copyText);
    });
}

juce::Rectangle<float> TopBar::statusBadgeBounds() const
{
    // An empty status gives an empty rectangle, which contains no point, so clicks and tooltips
    // fall through to the name box.
    if (status.isEmpty())
        return {};

    // A long version text from the feed must not run over the preset name.
    const auto w = std::min (text::width (status, fonts::font (2, 10.0f, 0.12f)) + 16.0f, maxStatusBadgeWidth);
    // Right-aligned at badgeRight; text width plus 16 px of padding, capped at
    // maxStatusBadgeWidth.
    return { badgeRight - w, 11.5f, w, 16.0f };
}

void TopBar::resized()
{
    parts::ToolKey* keys[] = { &prev, &next, &loadDefault, &save, &saveAs, &undo, &redo, &slotA, &slotB, &copy, &menu };

    for (size_t k = 0; k < std::size (keys); ++k)
    {
        const auto& row = keyRows[k];
        // Keys marked fromRight keep their distance from the right edge: at a width of 1000, slot
        // A's 739.4 becomes 839.4, rounded to 839.
        const float x = row.fromRight ? (float) juce::roundToInt ((float) getWidth() - 900.0f + row.x) : row.x;
        keys[k]->setBounds (juce::Rectangle<float> (x, row.y, row.w, row.h).toNearestInt());
    }
}

void TopBar::paintBackground (juce::Graphics& g)
{
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto width = (float) getWidth(), height = (float) getHeight();

    // The image is rebuilt when it is missing, when the pixel scale changes, or when the width no
    // longer matches.
    if (! background.isValid() || ! juce::approximatelyEqual (scale, backgroundScale)
        || background.getWidth() != juce::roundToInt (width * scale))
    {
        // At least 1 px on each side, so a zero-size bar still makes a valid image.
        juce::Image image (juce::Image::ARGB, std::max (juce::roundToInt (width * scale), 1),
                           std::max (juce::roundToInt (height * scale), 1), true, juce::SoftwareImageType());
        {
            juce::Graphics ig (image);
            // Drawn in logical units on an image sized in physical pixels, so the cached
            // background stays sharp on high-density screens.
            ig.addTransform (juce::AffineTransform::scale (scale));
            // Navy at the top fading to ink at designHeight.
            ig.setGradientFill (juce::ColourGradient (palette::navy, 0.0f, 0.0f, palette::ink, 0.0f, designHeight, false));
            ig.fillRect (0.0f, 0.0f, width, height);
            ig.setColour (scaledChannels (palette::ink, 0.625f));
            // Below designHeight, a darker ink fills the bottom line.
            ig.fillRect (0.0f, designHeight, width, height - designHeight);
        }
        // The sheen covers only the gradient rows, in physical pixels.
        applySheen (image, juce::roundToInt (designHeight * scale));
        background = image;
        backgroundScale = scale;
    }

    // Drawn back at logical size, which cancels the scale used to build it.
    g.drawImage (background, { 0.0f, 0.0f, width, height });
}

void TopBar::paintNameBox (juce::Graphics& g)
{
    juce::Path box;
    box.addRoundedRectangle (nameBox, 3.0f);
    g.setColour (scaledChannels (palette::ink, 0.6666667f));
    g.fillPath (box);
    draw::innerShadow (g, box, juce::Colours::black, 0.0f, 1.0f, 3.0f);
    g.setColour (nameHover ? palette::steel : palette::slate);
    g.drawRoundedRectangle (nameOutline, 3.0f, 1.0f);

    const auto badge = statusBadgeBounds();
    // The name text stops 8 px before the badge, or at nameTextRight when there is no badge.
    const float right = badge.isEmpty() ? nameTextRight : badge.getX() - 8.0f;

    const auto bankFont = fonts::font (1, 10.0f, 0.12f);
    // The bank label is its text width plus 8 px, or 0 when empty, and sits right-aligned against
    // the name's right edge.
    const float c = bankBadge.isEmpty() ? 0.0f : text::width (bankBadge, bankFont) + 8.0f;
    text::draw (g, bankBadge, { right - c, nameBox.getY(), c, nameBox.getHeight() }, juce::Justification::centredRight,
                bankFont, palette::smoke, false);

    // The name gets what is left: with no badge and no bank label, 407.9 - 141.9 - 17 = 249 px
    // starting at x 154.9. A longer name ends with an ellipsis.
    const float nameWidth = std::max (0.0f, right - c - nameBox.getX() - 17.0f);
    text::draw (g, presetName, { nameTextX, nameBox.getY(), nameWidth, nameBox.getHeight() },
                juce::Justification::centredLeft, fonts::font (1, 12.5f, 0.06f), palette::cream, true);

    if (badge.isEmpty())
        return;

    g.setColour (palette::amber.withAlpha ((juce::uint8) 0x29));
    g.fillRoundedRectangle (badge, 4.0f);
    g.setColour (palette::amber.withAlpha ((juce::uint8) 0x99));
    g.drawRoundedRectangle ({ badge.getX() + 0.5f, badge.getY() + 0.5f, std::max (0.0f, badge.getWidth() - 1.0f),
                              std::max (0.0f, badge.getHeight() - 1.0f) },
                            4.0f, 1.0f);

    const auto badgeFont = fonts::font (2, 10.0f, 0.12f);
    const float textWidth = text::width (status, badgeFont);
    // The text is limited to the badge width minus its 16 px of padding, and gets an ellipsis only
    // when it had to be shortened.
    const float shown = std::min (textWidth, badge.getWidth() - 16.0f);
    text::draw (g, status, { badge.getCentreX() - shown / 2.0f, badge.getY(), shown + 4.0f, badge.getHeight() },
                juce::Justification::centredLeft, badgeFont, palette::wheat, textWidth > shown);
}

void TopBar::paint (juce::Graphics& g)
{
    paintBackground (g);

    if (icon != nullptr)
    {
        icon->drawWithin (g, iconBox, juce::RectanglePlacement::centred, 1.0f);
    }
    else
    {
        // The fallback path is built once; 0.078125 scales its 256-unit square to 20 px, placed at
        // 14, 9.5.
        static const juce::Path symbol = monogram();
        g.setColour (palette::cream);
        g.fillPath (symbol, juce::AffineTransform::scale (0.078125f).translated (14.0f, 9.5f));
    }

    const auto prevX = (float) prev.getX();

    if (wordmark != nullptr)
    {
        // The wordmark gets the space up to 6 px before the prev key, placed left and vertically
        // centred.
        wordmark->drawWithin (g, { wordmarkX, 11.0f, std::max (prevX - 6.0f - wordmarkX, 0.0f), 17.0f },
                              juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yMid, 1.0f);
    }
    else
    {
        g.setFont (fonts::font (2, 16.0f, 0.08f));
        g.setColour (palette::cream);
        // The fallback name is fitted to one line and may be squeezed to 70% of its width.
        g.drawFittedText (productName, { 44, 8, juce::roundToInt (prevX - 50.0f), 23 }, juce::Justification::centredLeft, 1, 0.7f);
    }

    paintNameBox (g);
}

void TopBar::repaintNameBox() { repaint (nameBox.getSmallestIntegerContainer()); }

void TopBar::updateHover (juce::Point<float> p)
{
    const bool inside = nameBox.contains (p);
    setMouseCursor (inside ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);

    // Repaints only when the hover state changes, not on every mouse move.
    if (inside != nameHover)
    {
        nameHover = inside;
        repaintNameBox();
    }
}

void TopBar::mouseMove (const juce::MouseEvent& e) { updateHover (e.position); }

// A point outside the bar clears the hover state.
void TopBar::mouseExit (const juce::MouseEvent&) { updateHover ({ -1.0f, -1.0f }); }

void TopBar::mouseUp (const juce::MouseEvent& e)
{
    // Right clicks and drags trigger nothing.
    if (e.mods.isRightButtonDown() || e.mouseWasDraggedSinceMouseDown())
        return;

    // The badge lies inside the name box, so it is tested first and a click on it never also
    // counts as a name click.
    if (statusBadgeBounds().contains (e.position))
    {
        if (onStatusClick)
            onStatusClick();
    }
    else if (nameBox.contains (e.position))
    {
        if (onNameClick)
            onNameClick();
    }
}

juce::String TopBar::getTooltip()
{
    const auto p = getMouseXYRelative().toFloat();

    if (statusBadgeBounds().contains (p))
        return juce::String::fromUTF8 ("UPDATE \xc2\xb7 A newer version is available: what is new, and the download link.");

    // The name box shares the preset keys' tooltip, taken from the prev key.
    if (nameBox.contains (p))
        return prev.getTooltip();

    return {};
}
} // namespace tavrin
