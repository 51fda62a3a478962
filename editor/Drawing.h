#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Drawing shared by the top bar and the preset details plate.
namespace tavrin::draw
{
// Fills the path moved by (dx, dy) as a soft shadow of the given radius (a hard fill at 0.5 and below).
void dropShadow (juce::Graphics& g, juce::Path path, juce::Colour colour, float dx, float dy, float radius);

// Shades the inside of the path along its edge, as if the shape were pressed in.
void innerShadow (juce::Graphics& g, const juce::Path& path, juce::Colour colour, float dx, float dy, float radius);

// One line of text whose x is its left end (anchor 0), centre (1) or right end (2), vertically
// centred in (y, height), never cut with an ellipsis.
void anchoredText (juce::Graphics& g, const juce::String& text, float x, float y, float height, int anchor,
                   const juce::Font& font, juce::Colour colour);
} // namespace tavrin::draw
