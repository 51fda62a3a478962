#pragma once

#include <juce_graphics/juce_graphics.h>

// The editor's typefaces: the seven embedded Barlow faces, and the text routines every panel
// of the editor draws and measures its text with.
namespace tavrin::fonts
{
// Callers pass the plain int value.
enum Face : int
{
    condensedRegular = 0,
    condensedSemiBold = 1,
    condensedBold = 2,
    condensedBlack = 3,
    regular = 4,
    semiBold = 5,
    bold = 6
};

inline constexpr int numFaces = 7;

// A typeface made from the embedded font file of that name; null when there is none.
juce::Typeface::Ptr load (const juce::String& fileName);

// The process-wide typeface of a face (0..6), created with the other six on first use.
juce::Typeface::Ptr typeface (int face);

// The face at a height in pixels with extra kerning. Built from the typeface itself: fonts
// derived through a typeface name or a style silently become a system font.
juce::Font font (int face, float height, float kerning);

// ---------------------------------------------------------------------------------------
// Text with the symbol fallback.
//
// Barlow has no arrows, triangles, stars or the menu symbol (→ ▸ ▾ ⟲ ↶ ↷ ☰ ★ ☆ ⇥ and many
// more); JUCE draws a missing glyph as a box. These routines split a text into runs: what
// the font covers is drawn in the font, every other character in DejaVu Sans (its bold for
// the semi-bold, bold and black faces) at the same height and kerning, and a character
// neither covers is left out. Every text the editor
// draws in an embedded face goes through them:
//
//     g.setFont (tavrin::fonts::font (tavrin::fonts::condensedBold, 12.0f, 0.1f));
//     g.setColour (tavrin::palette::cream);
//     tavrin::fonts::drawText (g, "Copy A → B", area, juce::Justification::centredLeft);
//
//     const auto width = tavrin::fonts::stringWidth (font, "A → B");   // layout
//
// Fonts that are not one of the embedded faces are passed through to JUCE unchanged.
// ---------------------------------------------------------------------------------------

// DejaVu Sans, read once from the system's font file (fonts-dejavu-core); null when absent.
// The bold face is read the same way.
juce::Typeface::Ptr symbolTypeface();

// Whether the font's own typeface has a glyph for c (always true for a non-embedded font).
bool hasGlyph (const juce::Font& font, juce::juce_wchar c);

// The font a character is drawn in: font itself when it covers c, else the symbol font at
// the same height and kerning.
juce::Font fontFor (const juce::Font& font, juce::juce_wchar c);

// Adds one line of text at baseline y, starting at x, with the fallback.
void addLine (juce::GlyphArrangement& glyphs, const juce::Font& font, const juce::String& text, float x, float baselineY);

// text without the characters neither the font nor its fallback has, line breaks kept: for
// text JUCE lays out itself (alert windows), which draws no fallback.
juce::String drawableText (const juce::Font& font, const juce::String& text);

// The width the line takes, with the fallback.
float stringWidth (const juce::Font& font, const juce::String& text);

// text cut to fit maxWidth, ending in "…" when it had to be cut.
juce::String fitted (const juce::Font& font, const juce::String& text, float maxWidth);

// One line in the area with the graphics context's current font and colour: the same
// placement as juce::Graphics::drawText (justified in the area, cut with "…" when too wide
// and useEllipses is set).
void drawText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
               juce::Justification justification, bool useEllipses = true);

// The glyphs drawText draws, for callers that outline, transform or measure them.
juce::GlyphArrangement arrange (const juce::Font& font, const juce::String& text, juce::Rectangle<float> area,
                                juce::Justification justification, bool useEllipses = true);
} // namespace tavrin::fonts
