/*
 * Gives minimal text helpers, a font maker and a subset of the palette colours, each a thin inline
 * wrapper over plain JUCE calls.
 */
#pragma once
// TEMPORARY shim until the shared text fallback lands; replaced on merge.
#include <juce_gui_basics/juce_gui_basics.h>
namespace tavrin::text
{
// The string's width in float pixels in that font.
inline float width (const juce::String& s, const juce::Font& f) { return f.getStringWidthFloat (s); }
inline void draw (juce::Graphics& g, const juce::String& s, juce::Rectangle<float> r, juce::Justification j,
                  const juce::Font& f, juce::Colour c, bool ellipsis)
{
    g.setFont (f);
    g.setColour (c);
    // ellipsis becomes drawText's choice to end text that is too long with dots.
    g.drawText (s, r, j, ellipsis);
}
} // namespace tavrin::text
namespace tavrin::fonts
{
// The first argument is ignored: every call gets the default typeface at height h with extra
// kerning k.
inline juce::Font font (int, float h, float k) { return juce::Font (h).withExtraKerningFactor (k); }
}
namespace tavrin::palette
{
inline const juce::Colour ink { 0xff0e1424 }, navy { 0xff172036 }, slate { 0xff222d48 }, steel { 0xff323e5c },
    smoke { 0xff68728a }, mist { 0xff8c95a8 }, silver { 0xffb3b9c6 }, cream { 0xfff4f1ea }, wheat { 0xfff5deae },
    amber { 0xffe4a43c };
}
