/*
 * Draws the editor's frosted-glass look: a shared accent colour, translucent white panels and
 * buttons, a styled text field, and GlassOverlay. The overlay shows hosted content in a centred
 * rounded box over a blurred snapshot of another component. frost shrinks that snapshot by
 * repeated halving to a quarter of its size, resamples when halving cannot reach the target
 * exactly, then box-blurs it three times. The overlay takes the keys when made and closes on
 * Escape, a click outside the box or its close button. Each of these goes through requestClose to
 * the owner's callback.
 */
#include "editor/Glass.h"

#include "editor/TextLine.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tavrin::glass
{
namespace
{
// Maps a fraction of 0..1 to a byte, rounded and clamped: 0.18 gives 46.
juce::uint8 alphaOf (float fraction) { return (juce::uint8) juce::jlimit (0, 255, juce::roundToInt (fraction * 255.0f)); }

juce::Colour white (juce::uint8 alpha) { return juce::Colours::white.withAlpha (alpha); }

juce::Colour scaledAlpha (juce::Colour c, float factor)
{
    // Capped at 255 so a factor above 1 cannot wrap the byte.
    return c.withAlpha ((juce::uint8) std::min (255, juce::roundToInt ((float) c.getAlpha() * factor)));
}

// Halves the image: each pixel is the rounded mean of a 2 x 2 block, channel by channel.
juce::Image halve (const juce::Image& source)
{
    // An odd last row or column is dropped: 101 x 51 becomes 50 x 25.
    juce::Image result (juce::Image::ARGB, source.getWidth() / 2, source.getHeight() / 2, false, juce::SoftwareImageType());
    const juce::Image::BitmapData in (source, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData out (result, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < out.height; ++y)
    {
        for (int x = 0; x < out.width; ++x)
        {
            const auto* a = in.getPixelPointer (2 * x, 2 * y);
            const auto* b = in.getPixelPointer (2 * x + 1, 2 * y);
            const auto* c = in.getPixelPointer (2 * x, 2 * y + 1);
            const auto* d = in.getPixelPointer (2 * x + 1, 2 * y + 1);
            auto* o = out.getPixelPointer (x, y);

            for (int ch = 0; ch < 4; ++ch)
                o[ch] = (juce::uint8) ((a[ch] + b[ch] + c[ch] + d[ch] + 2) >> 2);
        }
    }

    return result;
}

// A box blur of radius 4 along one line of n pixels whose first byte is at `line`, consecutive
// pixels `step` bytes apart; the result goes to scratch first, then back into the line.
void blurLine (juce::uint8* line, int n, int step, std::vector<int>& scratch)
{
    constexpr int radius = 4;
    constexpr int divisor = 2 * radius + 1;

    // Indices past either end clamp to the edge pixel, so edges are treated as repeated rather
    // than dark.
    const auto at = [&] (int i, int ch) { return (int) line[std::clamp (i, 0, n - 1) * step + ch]; };

    for (int ch = 0; ch < 4; ++ch)
    {
        int sum = 0;

        // For pixel 0 the window holds five copies of pixel 0 (indices -4..0 clamped) plus pixels
        // 1..4.
        for (int k = -radius; k <= radius; ++k)
            sum += at (k, ch);

        for (int i = 0; i < n; ++i)
        {
            // Results go to scratch because the sliding sum still reads original neighbours from
            // the line; writing in place would feed blurred values back in.
            scratch[(size_t) (i * 4 + ch)] = sum / divisor;
            // Slides the nine-pixel window one step: the pixel at i + 5 enters and the one at i -
            // 4 leaves, both clamped. The division truncates.
            sum += at (std::min (i + radius + 1, n - 1), ch) - at (std::max (i - radius, 0), ch);
        }
    }

    for (int i = 0; i < n; ++i)
        for (int ch = 0; ch < 4; ++ch)
            line[i * step + ch] = (juce::uint8) scratch[(size_t) (i * 4 + ch)];
}

void blur (juce::Image& image)
{
    juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
    // One scratch buffer, sized for the longer side at four bytes a pixel, serves both rows and
    // columns.
    std::vector<int> scratch ((size_t) std::max (data.width, data.height) * 4);

    for (int y = 0; y < data.height; ++y)
        blurLine (data.getLinePointer (y), data.width, data.pixelStride, scratch);

    // Columns reuse blurLine by stepping a whole line stride between pixels, so rows then columns
    // give a two-dimensional box blur.
    for (int x = 0; x < data.width; ++x)
        blurLine (data.getPixelPointer (x, 0), data.height, data.lineStride, scratch);
}
} // namespace

juce::Colour& accent()
{
    // A mutable static returned by reference: assigning through it changes the accent for every
    // later drawButton and textOnAccent.
    static juce::Colour colour = palette::amber;
    return colour;
}

juce::Colour textOnAccent()
{
    const auto c = accent();
    const auto r = c.getFloatRed(), g = c.getFloatGreen(), b = c.getFloatBlue();
    // A weighted brightness of the accent picks the text colour: pure white gives 1, above 0.55,
    // so ink; pure black gives 0, so white.
    return std::sqrt (0.241f * r * r + 0.691f * g * g + 0.068f * b * b) > 0.55f ? palette::ink : juce::Colours::white;
}

juce::Image frost (const juce::Image& image)
{
    if (! image.isValid())
        return {};

    // Quarter size, at least one pixel: 1000 x 600 aims at 250 x 150.
    const int targetWidth = std::max (1, image.getWidth() / 4);
    const int targetHeight = std::max (1, image.getHeight() / 4);

    auto small = image.convertedToFormat (juce::Image::ARGB);
    bool shared = true;

    // Halving needs both sides at least twice the target: 1000 x 600 goes to 500 x 300, then 250 x
    // 150, then stops.
    while (small.getWidth() >= 2 * targetWidth && small.getHeight() >= 2 * targetHeight)
    {
        small = halve (small);
        shared = false;
    }

    // Reached when one side cannot halve, as with a 5 x 1 image whose target is 1 x 1; the
    // high-quality stretch lands on the exact size.
    if (small.getWidth() != targetWidth || small.getHeight() != targetHeight)
    {
        juce::Image fitted (juce::Image::ARGB, targetWidth, targetHeight, true, juce::SoftwareImageType());
        juce::Graphics g (fitted);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (small, fitted.getBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
        small = fitted;
    }
    else if (shared)
    {
        // Without halving or resampling, small came straight from convertedToFormat, so a copy is
        // made before the in-place blur.
        small = small.createCopy(); // the blur works in place and must never touch the caller's pixels
    }

    // Three passes of the radius-4 box blur, at quarter size.
    for (int pass = 0; pass < 3; ++pass)
        blur (small);

    return small;
}

void drawPanel (juce::Graphics& g, juce::Rectangle<float> r)
{
    g.setColour (palette::ink.withAlpha ((juce::uint8) 0x8c));
    g.fillRoundedRectangle (r, 6.0f);
    g.setColour (white (0x1a));
    // The outline is inset half a pixel so the one-pixel stroke lands on whole pixels; sizes are
    // floored at zero for tiny rectangles.
    g.drawRoundedRectangle ({ r.getX() + 0.5f, r.getY() + 0.5f, std::max (0.0f, r.getWidth() - 1.0f),
                              std::max (0.0f, r.getHeight() - 1.0f) },
                            6.0f, 1.0f);
}

void drawButton (juce::Graphics& g, juce::Rectangle<float> r, const juce::String& text, bool highlighted, bool down,
                 bool enabled, bool accentStyle, bool lit, float fontHeight)
{
    // A disabled button scales every alpha, its text included, to 40%.
    const float f = enabled ? 1.0f : 0.4f;
    juce::Colour textColour;

    if (accentStyle)
    {
        auto face = accent();
        const auto channel = [&] (juce::uint8 ch)
        {
            float v = ch;
            if (highlighted)
                v = (float) (int) (255.0f - (255.0f - v) / 1.12f);
            if (down)
                v = (float) (int) (v / 1.15f);
            return (juce::uint8) v;
        };
        face = juce::Colour (channel (face.getRed()), channel (face.getGreen()), channel (face.getBlue()),
                             (juce::uint8) std::min (255, juce::roundToInt ((float) face.getAlpha() * f)));

        g.setColour (face);
        g.fillRoundedRectangle (r, 6.0f);
        g.setColour (white (alphaOf (0.18f * f)));
        g.drawRoundedRectangle (r.reduced (0.5f), 6.0f, 1.0f);
        textColour = textOnAccent();
    }
    else
    {
        // A lit state outranks hover for the fill, and only lit changes the outline.
        const float fill = lit ? 0.16f : highlighted ? 0.10f : 0.06f;
        const float outline = lit ? 0.32f : 0.18f;

        g.setColour (white (alphaOf (fill * f)));
        g.fillRoundedRectangle (r, 6.0f);
        g.setColour (white (alphaOf (outline * f)));
        g.drawRoundedRectangle (r.reduced (0.5f), 6.0f, 1.0f);
        textColour = lit ? palette::cream : palette::cream.withAlpha ((juce::uint8) 0xe0);
    }

    // The label drops one pixel while pressed, drawn in face 2, the condensed bold.
    text::draw (g, text, r.translated (0.0f, down ? 1.0f : 0.0f), juce::Justification::centred,
                fonts::font (2, fontHeight, 0.08f), scaledAlpha (textColour, f), false);
}

void styleTextField (juce::TextEditor& field, const juce::String& placeholder, bool withIcon)
{
    field.setFont (fonts::font (1, 15.0f, 0.02f));
    // setFont covers text typed from now on; applyFontToAllText restyles what the field already
    // holds.
    field.applyFontToAllText (fonts::font (1, 15.0f, 0.02f));
    field.setTextToShowWhenEmpty (placeholder, palette::mist);
    field.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    field.setColour (juce::TextEditor::textColourId, palette::cream);
    field.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    field.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    field.setColour (juce::TextEditor::highlightColourId, white (0x33));
    field.setColour (juce::CaretComponent::caretColourId, palette::cream);
    // A left indent of 32 leaves room for an icon drawn over the field.
    field.setIndents (withIcon ? 32 : 10, 7);
}
} // namespace tavrin::glass

namespace tavrin
{
GlassButton::GlassButton (const juce::String& name) : juce::Button (name) {}

void GlassButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // Inset one pixel on each side so the outline is not clipped at the bounds.
    glass::drawButton (g, { 1.0f, 1.0f, std::max (0.0f, (float) getWidth() - 2.0f), std::max (0.0f, (float) getHeight() - 2.0f) },
                       getButtonText(), highlighted, down, isEnabled(), accent, lit, 14.0f);
}

GlassOverlay::CloseButton::CloseButton() : juce::Button ("close") {}

void GlassOverlay::CloseButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const juce::Rectangle<float> e { 0.5f, 0.5f, std::max (0.0f, w - 1.0f), std::max (0.0f, h - 1.0f) };

    g.setColour (glass::white (glass::alphaOf (highlighted ? 0.16f : 0.10f)));
    g.fillEllipse (e);
    g.setColour (glass::white (0x33));
    g.drawEllipse (e, 1.0f);

    // The cross keeps 10-pixel margins and moves down half a pixel when pressed: on a 28 x 28
    // button it runs from (10, 10) to (18, 18).
    const float o = down ? 10.5f : 10.0f;
    const float dx = std::max (0.0f, w - 20.0f), dy = std::max (0.0f, h - 20.0f);
    g.setColour (palette::cream);
    g.drawLine (10.0f, o, 10.0f + dx, o + dy, 1.6f);
    g.drawLine (10.0f + dx, o, 10.0f, o + dy, 1.6f);
}

GlassOverlay::GlassOverlay (juce::Component& backdropSource, std::unique_ptr<juce::Component> contentToHost,
                            juce::Point<int> size, std::function<void()> closeAction)
    : onClose (std::move (closeAction)), content (std::move (contentToHost)), contentSize (size)
{
    // The snapshot is taken once, here, so later changes to backdropSource do not reach the
    // frosted backdrop.
    const auto snapshot = backdropSource.createComponentSnapshot (backdropSource.getLocalBounds(), true, 1.0f);
    if (snapshot.isValid())
        backdrop = glass::frost (snapshot);

    if (content != nullptr)
        addAndMakeVisible (*content);

    addAndMakeVisible (closeButton);
    closeButton.setTooltip ("Close");
    closeButton.onClick = [this] { requestClose(); };

    setWantsKeyboardFocus (true);
    grabKeyboardFocus();
}

GlassOverlay::~GlassOverlay() = default;

bool GlassOverlay::requestClose()
{
    // With no callback Escape stays unhandled and passes on.
    if (! onClose)
        return false;

    onClose();
    return true;
}

void GlassOverlay::resized()
{
    // The box is centred: in 800 x 600 with 400 x 300 content it is (200, 150, 400, 300), and the
    // close button sits at (558, 164).
    box = { getWidth() / 2 - contentSize.x / 2, getHeight() / 2 - contentSize.y / 2, contentSize.x, contentSize.y };

    if (content != nullptr)
        content->setBounds (box);

    closeButton.setBounds (box.getRight() - 42, box.getY() + 14, 28, 28);
}

void GlassOverlay::paint (juce::Graphics& g)
{
    // The whole overlay is dimmed first; only the box gets the backdrop and tint.
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 0x59));

    const auto area = box.toFloat();
    juce::Path shape;
    shape.addRoundedRectangle (area, 16.0f);
    juce::DropShadow (juce::Colours::black.withAlpha ((juce::uint8) 0x73), 30, { 0, 8 }).drawForPath (g, shape);

    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    if (backdrop.isValid())
    {
        // The quarter-size backdrop is scaled up to the overlay's full bounds and shows only where
        // the box shape is filled.
        g.setFillType (juce::FillType (backdrop, juce::AffineTransform::scale ((float) getWidth() / (float) backdrop.getWidth(),
                                                                               (float) getHeight() / (float) backdrop.getHeight())));
        g.fillPath (shape);
    }

    // A navy tint, then a white fade from top to bottom, then the edge line, each over the frosted
    // backdrop.
    g.setColour (palette::navy.withAlpha ((juce::uint8) 0xdb));
    g.fillPath (shape);

    g.setGradientFill (juce::ColourGradient (glass::white (0x0f), 0.0f, area.getY(), glass::white (0x00), 0.0f, area.getBottom(), false));
    g.fillPath (shape);

    g.setColour (glass::white (0x24));
    g.drawRoundedRectangle ({ area.getX() + 0.5f, area.getY() + 0.5f, std::max (0.0f, area.getWidth() - 1.0f),
                              std::max (0.0f, area.getHeight() - 1.0f) },
                            16.0f, 1.0f);
}

bool GlassOverlay::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();

    // Escape with Shift, Ctrl or Alt held is left to others.
    if (key.getKeyCode() == juce::KeyPress::escapeKey && ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown())
        return requestClose();

    return false;
}

void GlassOverlay::mouseDown (const juce::MouseEvent& e)
{
    // A press inside the box belongs to the content.
    if (! box.toFloat().contains (e.position))
        requestClose();
}
} // namespace tavrin
