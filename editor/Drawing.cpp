/*
 * Shadow and text helpers over juce::Graphics. Both shadows either fill hard at radius 0.5 or
 * less, or hand a path to juce::DropShadow. The inner shadow casts from a frame around the shape
 * and is clipped to the shape. anchoredText measures the text and shifts x by its anchor before
 * drawing.
 */
#include "editor/Drawing.h"

#include "editor/TextLine.h"

#include <cmath>

namespace tavrin::draw
{
void dropShadow (juce::Graphics& g, juce::Path path, juce::Colour colour, float dx, float dy, float radius)
{
    // The path arrives by value, so moving it leaves the caller's path unchanged.
    path.applyTransform (juce::AffineTransform::translation (dx, dy));

    if (radius <= 0.5f)
    {
        g.setColour (colour);
        g.fillPath (path);
        return;
    }

    juce::DropShadow (colour, juce::roundToInt (radius), {}).drawForPath (g, path);
}

void innerShadow (juce::Graphics& g, const juce::Path& path, juce::Colour colour, float dx, float dy, float radius)
{
    // The frame reaches this far beyond the shape, so the blur never meets its outer edge. With dx
    // 2, dy 3 and radius 4, the margin is 2 + 8 + 3 + 4 = 17.
    const auto margin = std::abs (dx) + 2.0f * radius + std::abs (dy) + 4.0f;

    // A frame with a hole shaped like the path: its shadow falls only inside the hole.
    juce::Path frame;
    frame.addRectangle (path.getBounds().expanded (margin));
    frame.addPath (path);
    // Even-odd filling makes the inner path a hole rather than part of the fill.
    frame.setUsingNonZeroWinding (false);
    frame.applyTransform (juce::AffineTransform::translation (dx, dy));

    juce::Graphics::ScopedSaveState saved (g);
    // The clip holds only until saved restores the state when the function returns.
    g.reduceClipRegion (path);

    if (radius <= 0.5f)
    {
        g.setColour (colour);
        g.fillPath (frame);
    }
    else
    {
        juce::DropShadow (colour, juce::roundToInt (radius), {}).drawForPath (g, frame);
    }
}

void anchoredText (juce::Graphics& g, const juce::String& text, float x, float y, float height, int anchor,
                   const juce::Font& font, juce::Colour colour)
{
    const auto width = text::width (text, font);

    // Any anchor value other than 1 or 2 draws as left-anchored.
    if (anchor == 1)
        x -= width / 2.0f;
    else if (anchor == 2)
        x -= width;

    // The box is 4 units wider than the measured text, leaving slack at the anchored x.
    text::draw (g, text, { x, y, width + 4.0f, height }, juce::Justification::centredLeft, font, colour, false);
}
} // namespace tavrin::draw
