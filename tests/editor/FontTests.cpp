// The embedded faces and the symbol fallback that keeps missing glyphs from showing as boxes.
#include "editor/Fonts.h"
#include "Symbols.h"

#include <gtest/gtest.h>

namespace
{
namespace fonts = tavrin::fonts;

using mirra::test::specials;

// Draws on a transparent 120 x 40 ARGB image with white as the current colour, so anything drawn
// shows as alpha.
juce::Image render (const std::function<void (juce::Graphics&)>& draw, int w = 120, int h = 40)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    g.setColour (juce::Colours::white);
    draw (g);
    return image;
}

// Counts pixels with alpha above 0x40, which leaves out faint antialiasing at glyph edges.
int inkedPixels (const juce::Image& image)
{
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            count += image.getPixelAt (x, y).getAlpha() > 0x40 ? 1 : 0;
    return count;
}

// Reads only a's size, so both images must be the same size, as render makes them.
bool samePixels (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}
} // namespace

// Each face constant must load its embedded family and weight, stay one shared typeface object,
// and back the fonts built from it. load of an unknown or empty file name gives null.
TEST (Fonts, EveryFaceIsItsEmbeddedFamilyAndWeight)
{
    struct Row
    {
        int face;
        const char* family;
        const char* weight;
    };
    const Row rows[] = {
        { fonts::condensedRegular, "Barlow Condensed", "Regular" }, { fonts::condensedSemiBold, "Barlow Condensed", "SemiBold" },
        { fonts::condensedBold, "Barlow Condensed", "Bold" },       { fonts::condensedBlack, "Barlow Condensed", "Black" },
        { fonts::regular, "Barlow", "Regular" },                    { fonts::semiBold, "Barlow", "SemiBold" },
        { fonts::bold, "Barlow", "Bold" },
    };

    for (const auto& row : rows)
    {
        const auto face = fonts::typeface (row.face);
        ASSERT_NE (face, nullptr) << row.face;

        // Some files name the weight in the family ("Barlow SemiBold", style "Regular").
        const auto name = face->getName() + " " + face->getStyle();
        EXPECT_TRUE (name.startsWith (row.family)) << name;
        EXPECT_EQ (name.contains ("Condensed"), juce::String (row.family).contains ("Condensed")) << name;
        EXPECT_TRUE (name.contains (row.weight)) << name;
        // "Bold" is also found inside "SemiBold", so the Bold rows rule that out as well.
        if (juce::String (row.weight) == "Bold")
        {
            EXPECT_FALSE (name.contains ("SemiBold")) << name;
        }

        // The same object every time, and the font is built on it rather than on its name.
        EXPECT_EQ (fonts::typeface (row.face), face);
        // Comparing typeface pointers shows the font holds this very object.
        EXPECT_EQ (fonts::font (row.face, 12.0f, 0.0f).getTypefacePtr(), face);
    }

    EXPECT_EQ (fonts::load ("BarlowCondensed-Bold.ttf")->getName(), fonts::typeface (fonts::condensedBold)->getName());
    EXPECT_EQ (fonts::load ("Nope.ttf"), nullptr);
    EXPECT_EQ (fonts::load (""), nullptr);
}

TEST (Fonts, HeightAndExtraKerningAreTheOnesAskedFor)
{
    const auto f = fonts::font (fonts::condensedSemiBold, 14.0f, 0.04f);
    EXPECT_FLOAT_EQ (f.getHeight(), 14.0f);
    EXPECT_FLOAT_EQ (f.getExtraKerningFactor(), 0.04f);
    EXPECT_EQ (f.getTypefacePtr(), fonts::typeface (fonts::condensedSemiBold));

    // Every face from 0 to numFaces - 1 keeps the asked height and has zero extra kerning.
    for (int face = 0; face < fonts::numFaces; ++face)
    {
        const auto plain = fonts::font (face, 11.5f, 0.0f);
        EXPECT_FLOAT_EQ (plain.getHeight(), 11.5f);
        EXPECT_EQ (plain.getExtraKerningFactor(), 0.0f);
    }

    // Extra kerning widens a text by kerning x height per character.
    const auto wide = fonts::font (fonts::bold, 20.0f, 0.1f);
    const auto tight = fonts::font (fonts::bold, 20.0f, 0.0f);
    // For ABCD at height 20 with 0.1 kerning, that is 4 x 0.1 x 20 = 8 units.
    EXPECT_NEAR (wide.getStringWidthFloat ("ABCD") - tight.getStringWidthFloat ("ABCD"), 4 * 0.1f * 20.0f, 0.01f);
}

// For every face, each glyph of a line holding the special symbols must be drawn in the face
// itself when the face has it, and in the symbol face otherwise. It must keep the same height and
// use the outline that font gives at the same place.
TEST (FontFallback, SymbolsBarlowLacksComeFromTheSymbolFaceAndNothingElseDoes)
{
    ASSERT_NE (fonts::symbolTypeface(), nullptr) << "DejaVu Sans missing: run scripts/setup.sh";

    for (int face = 0; face < fonts::numFaces; ++face)
    {
        const auto f = fonts::font (face, 16.0f, 0.12f);
        juce::GlyphArrangement glyphs;
        // The glyph count must equal the text length (checked after the loop), so each glyph
        // stands for one character.
        fonts::addLine (glyphs, f, "Copy " + specials + " A", 0.0f, 20.0f);

        int fromSymbols = 0;
        for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
        {
            const auto& glyph = glyphs.getGlyph (i);
            const auto c = glyph.getCharacter();
            const bool barlowHasIt = fonts::hasGlyph (f, c);
            const auto drawnIn = fonts::fontFor (f, c);

            if (barlowHasIt)
            {
                EXPECT_EQ (drawnIn.getTypefacePtr(), f.getTypefacePtr()) << "face " << face << " char " << (int) c;
            }
            else
            {
                EXPECT_TRUE (drawnIn.getTypefacePtr()->getName().startsWith ("DejaVu Sans")) << "face " << face << " char " << (int) c;
            }
            EXPECT_TRUE (fonts::hasGlyph (drawnIn, c)) << "face " << face << " char " << (int) c;
            EXPECT_FLOAT_EQ (drawnIn.getHeight(), 16.0f);

            // The arranged glyph is that font's outline.
            juce::GlyphArrangement reference;
            reference.addLineOfText (drawnIn, juce::String::charToString (c), glyph.getLeft(), glyph.getBaselineY());
            juce::Path arranged, expected;
            glyph.createPath (arranged);
            reference.getGlyph (0).createPath (expected);
            EXPECT_EQ (arranged.getBounds(), expected.getBounds()) << "face " << face << " char " << (int) c;

            fromSymbols += barlowHasIt ? 0 : 1;
        }

        EXPECT_EQ (fromSymbols, 10) << "face " << face; // ‹ and › are Barlow's own
        EXPECT_EQ (glyphs.getNumGlyphs(), ("Copy " + specials + " A").length());
    }

    // Control characters never reach a font; a font that is not embedded is left alone.
    juce::GlyphArrangement glyphs;
    // The tab and the \x01 produce no glyph, which leaves a, b and c.
    fonts::addLine (glyphs, fonts::font (fonts::regular, 12.0f, 0.0f), "a\tb\x01" "c", 0.0f, 10.0f);
    EXPECT_EQ (glyphs.getNumGlyphs(), 3);
    // hasGlyph answers true here for a default juce::Font, which is not one of the embedded faces.
    EXPECT_TRUE (fonts::hasGlyph (juce::Font (12.0f), 0x2192));
}

// What the user sees: each symbol is drawn as itself, not as Barlow's missing-glyph box.
TEST (FontFallback, NoSymbolRendersAsTheMissingGlyphBox)
{
    const auto f = fonts::font (fonts::condensedBold, 24.0f, 0.0f);
    const juce::Rectangle<float> area (0, 0, 120, 40);

    // Plain JUCE drawing of a private-use character shows the box.
    const auto box = render ([&] (juce::Graphics& g)
    {
        g.setFont (f);
        g.drawText (juce::String::charToString (0xe000), area, juce::Justification::centred, false);
    });
    // The box must have visible ink, or the comparisons against it below would prove nothing.
    ASSERT_GT (inkedPixels (box), 10);

    for (auto p = specials.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        // Spaces draw no ink, so they are skipped.
        if (c == ' ')
            continue;

        const auto drawn = render ([&] (juce::Graphics& g)
        {
            g.setFont (f);
            fonts::drawText (g, juce::String::charToString (c), area, juce::Justification::centred, false);
        });
        const auto unaided = render ([&] (juce::Graphics& g)
        {
            g.setFont (f);
            g.drawText (juce::String::charToString (c), area, juce::Justification::centred, false);
        });

        EXPECT_GT (inkedPixels (drawn), 10) << (int) c;
        EXPECT_FALSE (samePixels (drawn, box)) << (int) c;
        // Only for characters the face lacks: plain drawing must still give the box, which shows
        // the fallback is what makes the difference.
        if (! fonts::hasGlyph (f, c))
        {
            EXPECT_TRUE (samePixels (unaided, box)) << "Barlow gained " << (int) c;
        }
    }
}

// stringWidth must end where the arranged glyphs end and match JUCE's width for text that needs no
// fallback. fitted must cut a too-long text to fit with an ellipsis, leave a fitting text alone
// and give an empty string for zero width.
TEST (FontFallback, WidthsAndPlacementMatchWhatIsDrawn)
{
    const auto f = fonts::font (fonts::condensedBold, 11.5f, 0.12f);
    const juce::String text (juce::CharPointer_UTF8 ("Copy A \xe2\x86\x92 B"));

    juce::GlyphArrangement glyphs;
    fonts::addLine (glyphs, f, text, 0.0f, 10.0f);
    // getBoundingBox (0, -1, true) spans every glyph, whitespace included.
    EXPECT_NEAR (fonts::stringWidth (f, text), glyphs.getBoundingBox (0, -1, true).getRight(), 0.01f);

    // Pure Barlow text measures as JUCE measures it.
    EXPECT_FLOAT_EQ (fonts::stringWidth (f, "SAVE AS"), f.getStringWidthFloat ("SAVE AS"));

    // Right-justified text ends at the area's right edge; too long a text is cut with an ellipsis.
    const juce::Rectangle<float> area (10, 5, 200, 21);
    const auto right = fonts::arrange (f, text, area, juce::Justification::centredRight);
    EXPECT_NEAR (right.getBoundingBox (0, -1, true).getRight(), area.getRight(), 0.01f);

    const auto cut = fonts::fitted (f, text + " and a great deal more text", 60.0f);
    EXPECT_TRUE (cut.endsWith (juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xa6"))));
    EXPECT_LE (fonts::stringWidth (f, cut), 60.0f);
    EXPECT_EQ (fonts::fitted (f, text, 500.0f), text);
    EXPECT_EQ (fonts::fitted (f, text, 0.0f), juce::String());
}
