#pragma once

#include <juce_graphics/juce_graphics.h>

// The named colours every panel of the editor, the browser and the about card draws with.
// Besides these, drawing uses only white and black at a stated alpha (colour.withAlpha
// (juce::uint8) replaces the alpha byte), and the fully transparent colour.
namespace tavrin::palette
{
inline const juce::Colour ink { 0xff0e1424 };
inline const juce::Colour navy { 0xff172036 };
inline const juce::Colour slate { 0xff222d48 };
inline const juce::Colour steel { 0xff323e5c };
inline const juce::Colour pewter { 0xff4a5672 };
inline const juce::Colour smoke { 0xff68728a };
inline const juce::Colour mist { 0xff8c95a8 };
inline const juce::Colour silver { 0xffb3b9c6 };
inline const juce::Colour cloud { 0xffd5d8df };
inline const juce::Colour snow { 0xffebecef };
inline const juce::Colour cream { 0xfff4f1ea };
inline const juce::Colour wheat { 0xfff5deae };
inline const juce::Colour amber { 0xffe4a43c };
inline const juce::Colour parchment { 0xfff3ead3 };
inline const juce::Colour sepia { 0xff1d1a10 };
inline const juce::Colour umber { 0xff1a140c };
inline const juce::Colour coral { 0xffe8806e };
inline const juce::Colour teal { 0xff2fa88e };
inline const juce::Colour oxblood { 0xff7c1e1a };
inline const juce::Colour linen { 0xfff3e8d4 };
inline const juce::Colour sand { 0xffc7ae80 };
inline const juce::Colour cocoa { 0xff2b2116 };
inline const juce::Colour fog { 0xffd2d9e6 };
inline const juce::Colour cobalt { 0xff1a5ba8 };
inline const juce::Colour ice { 0xffeaf1fa };

inline juce::Colour white (float alpha) { return juce::Colours::white.withAlpha (alpha); }
inline juce::Colour white (juce::uint8 alpha) { return juce::Colours::white.withAlpha (alpha); }

} // namespace tavrin::palette
