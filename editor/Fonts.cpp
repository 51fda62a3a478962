#include "editor/Fonts.h"

#include "editor/EmbeddedFiles.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace tavrin::fonts
{
namespace
{
// The order must match the Face values 0..6: typeface(face) indexes faces by that value, and
// heavyFaces is read in parallel by the same index.
constexpr std::array<const char*, numFaces> faceFiles { "BarlowCondensed-Regular.ttf", "BarlowCondensed-SemiBold.ttf",
                                                        "BarlowCondensed-Bold.ttf",    "BarlowCondensed-Black.ttf",
                                                        "Barlow-Regular.ttf",          "Barlow-SemiBold.ttf",
                                                        "Barlow-Bold.ttf" };

constexpr const char* symbolFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* heavySymbolFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// Faces whose symbols look right in the bold symbol face.
constexpr std::array<bool, numFaces> heavyFaces { false, true, true, true, false, true, true };

// The characters a font file maps to a real glyph, sorted: JUCE's FreeType typeface loads
// the .notdef glyph for any other character and cannot say which ones it lacks.
using Coverage = std::vector<std::uint32_t>;

// A FreeType library is made and freed on every call. A null or empty buffer, a failed init or a
// face FreeType cannot open gives empty coverage, so every character of that face falls to the
// symbol font.
Coverage coverageOf (const void* data, size_t size)
{
    Coverage chars;
    FT_Library library = nullptr;
    if (data == nullptr || size == 0 || FT_Init_FreeType (&library) != 0)
        return chars;

    FT_Face face = nullptr;
    if (FT_New_Memory_Face (library, static_cast<const FT_Byte*> (data), (FT_Long) size, 0, &face) == 0)
    {
        FT_UInt glyph = 0;
        // FreeType reports glyph index 0 when there is no next mapped character, so the loop ends
        // there, and at once for a face with no character map.
        for (auto c = FT_Get_First_Char (face, &glyph); glyph != 0; c = FT_Get_Next_Char (face, c, &glyph))
            chars.push_back ((std::uint32_t) c);
        FT_Done_Face (face);
    }

    FT_Done_FreeType (library);
    // covers uses a binary search, which needs this order.
    std::sort (chars.begin(), chars.end());
    return chars;
}

bool covers (const Coverage& chars, juce::juce_wchar c)
{
    return std::binary_search (chars.begin(), chars.end(), (std::uint32_t) c);
}

struct FaceTable
{
    std::array<juce::Typeface::Ptr, numFaces> faces;
    std::array<Coverage, numFaces> coverage;

    FaceTable()
    {
        // Each file is looked up twice: once through load for the typeface, once for the raw bytes
        // FreeType reads. A missing file leaves a null face and empty coverage at that index.
        for (size_t i = 0; i < faceFiles.size(); ++i)
        {
            faces[i] = load (faceFiles[i]);
            const auto file = embedded::find (embedded::fonts(), faceFiles[i]);
            coverage[i] = coverageOf (file.data, (size_t) file.size);
        }
    }
};

const FaceTable& faceTable()
{
    static const FaceTable table;
    return table;
}

struct SymbolFont
{
    juce::Typeface::Ptr face;
    Coverage coverage;

    // A missing or empty file leaves face null and coverage empty; fontFor and forEachRun check
    // face before using a symbol font.
    explicit SymbolFont (const char* path)
    {
        juce::MemoryBlock bytes;
        if (juce::File (path).loadFileAsData (bytes) && bytes.getSize() > 0)
        {
            face = juce::Typeface::createSystemTypefaceFor (bytes.getData(), bytes.getSize());
            coverage = coverageOf (bytes.getData(), bytes.getSize());
        }
    }
};

const SymbolFont& symbolFont()
{
    static const SymbolFont symbols (symbolFontPath);
    return symbols;
}

// The bold symbol face for heavy text, the regular one when the bold one is missing.
const SymbolFont& heavySymbolFont()
{
    static const SymbolFont heavy (heavySymbolFontPath);
    // The bold file is read once, on first call; while its face is null, every call returns the
    // regular symbol font.
    return heavy.face != nullptr ? heavy : symbolFont();
}

// What a font covers and which symbol face stands in for it; no coverage for a typeface
// that is not one of ours.
struct Source
{
    const Coverage* coverage = nullptr;
    const SymbolFont* symbols = nullptr;
};

Source sourceFor (const juce::Font& font)
{
    const auto* typeface = font.getTypefacePtr().get();
    if (typeface == nullptr)
        return {};

    const auto& table = faceTable();
    for (size_t i = 0; i < table.faces.size(); ++i)
        if (table.faces[i].get() == typeface)
            return { &table.coverage[i], heavyFaces[i] ? &heavySymbolFont() : &symbolFont() };

    for (const auto* symbols : { &symbolFont(), &heavySymbolFont() })
        if (symbols->face.get() == typeface)
            return { &symbols->coverage, symbols };

    return {};
}

// Only height, horizontal scale and kerning carry over; the new font leaves every other attribute
// at its defaults.
juce::Font symbolVersionOf (const juce::Font& font, const SymbolFont& symbols)
{
    return juce::Font (symbols.face)
        .withHeight (font.getHeight())
        .withHorizontalScale (font.getHorizontalScale())
        .withExtraKerningFactor (font.getExtraKerningFactor());
}

bool isDrawable (juce::juce_wchar c)
{
    // Control characters and DEL are dropped, newlines and tabs included, which is why
    // drawableText splits lines first.
    return c >= 0x20 && c != 0x7f;
}

// Calls run (font, text) for each stretch of the text drawn in one font, in order;
// characters no font has are left out.
template <typename Run>
void forEachRun (const juce::Font& font, const juce::String& text, Run&& run)
{
    const auto source = sourceFor (font);
    if (source.coverage == nullptr)
    {
        if (text.isNotEmpty())
            run (font, text);
        return;
    }

    const auto* coverage = source.coverage;
    const auto& symbols = *source.symbols;
    juce::String current;
    // Starting at 0 means a text that opens with a symbol flushes an empty run first, which flush
    // skips.
    int currentKind = 0; // 0 own font, 1 symbol font

    auto flush = [&]
    {
        if (current.isNotEmpty())
            run (currentKind == 0 ? font : symbolVersionOf (font, symbols), current);
        current.clear();
    };

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        int kind = -1;

        if (! isDrawable (c))
            continue;

        if (covers (*coverage, c))
            kind = 0;
        else if (symbols.face != nullptr && covers (symbols.coverage, c))
            kind = 1;

        // A dropped character does not split a run. With "A → B", where only the symbol face has
        // the arrow, the runs are "A ", "→" and " B".
        if (kind < 0)
            continue;

        if (kind != currentKind)
        {
            flush();
            currentKind = kind;
        }

        current += c;
    }

    flush();
}
} // namespace

juce::Typeface::Ptr load (const juce::String& fileName)
{
    const auto file = embedded::find (embedded::fonts(), fileName);
    // A zero or negative size counts as absent, as createSystemTypefaceFor would get no bytes.
    if (! file.exists() || file.size <= 0)
        return nullptr;

    return juce::Typeface::createSystemTypefaceFor (file.data, (size_t) file.size);
}

juce::Typeface::Ptr typeface (int face)
{
    const auto& table = faceTable();
    if (face < 0 || face >= numFaces)
        return nullptr;

    return table.faces[(size_t) face];
}

juce::Font font (int face, float height, float kerning)
{
    const auto chosen = typeface (face);

    // A font made from a null typeface would crash; the library's default face stands in.
    auto result = chosen != nullptr ? juce::Font (chosen).withHeight (height) : juce::Font (height);

    // Zero kerning leaves the font's own kerning instead of setting it.
    return kerning != 0.0f ? result.withExtraKerningFactor (kerning) : result;
}

juce::Typeface::Ptr symbolTypeface()
{
    return symbolFont().face;
}

bool hasGlyph (const juce::Font& font, juce::juce_wchar c)
{
    const auto source = sourceFor (font);
    // Fonts that are not ours are reported as having every glyph.
    return source.coverage == nullptr || covers (*source.coverage, c);
}

juce::Font fontFor (const juce::Font& font, juce::juce_wchar c)
{
    const auto source = sourceFor (font);
    // When coverage is set, symbols is set too, as both return paths in sourceFor fill both; only
    // its face can be null.
    if (source.coverage == nullptr || covers (*source.coverage, c) || source.symbols->face == nullptr)
        return font;

    return symbolVersionOf (font, *source.symbols);
}

void addLine (juce::GlyphArrangement& glyphs, const juce::Font& font, const juce::String& text, float x, float baselineY)
{
    // x is captured by reference and advanced by each run's width, so the next run starts where
    // the last ended on the same baseline.
    forEachRun (font, text, [&] (const juce::Font& runFont, const juce::String& run)
    {
        glyphs.addLineOfText (runFont, run, x, baselineY);
        x += runFont.getStringWidthFloat (run);
    });
}

juce::String drawableText (const juce::Font& font, const juce::String& text)
{
    juce::StringArray lines;
    // Lines are filtered one at a time because forEachRun would drop the line breaks themselves.
    lines.addLines (text);
    for (auto& line : lines)
    {
        juce::String kept;
        forEachRun (font, line, [&] (const juce::Font&, const juce::String& run) { kept += run; });
        line = kept;
    }
    return lines.joinIntoString ("\n");
}

float stringWidth (const juce::Font& font, const juce::String& text)
{
    float width = 0.0f;
    forEachRun (font, text, [&] (const juce::Font& runFont, const juce::String& run) { width += runFont.getStringWidthFloat (run); });
    return width;
}

juce::String fitted (const juce::Font& font, const juce::String& text, float maxWidth)
{
    if (stringWidth (font, text) <= maxWidth)
        return text;

    const juce::String ellipsis (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));
    auto kept = text;

    // Drops one character at a time and trims trailing spaces, re-measuring with the ellipsis each
    // time: "Preset name" too wide gives "Preset nam…", then "Preset na…", and so on, and "Preset
    // …" never appears because the space is trimmed.
    while (kept.isNotEmpty())
    {
        kept = kept.dropLastCharacters (1).trimEnd();
        if (stringWidth (font, kept + ellipsis) <= maxWidth)
            return kept + ellipsis;
    }

    // Even a fully cut text yields the ellipsis only if it fits; otherwise nothing is drawn.
    return stringWidth (font, ellipsis) <= maxWidth ? ellipsis : juce::String();
}

juce::GlyphArrangement arrange (const juce::Font& font, const juce::String& text, juce::Rectangle<float> area,
                                juce::Justification justification, bool useEllipses)
{
    juce::GlyphArrangement glyphs;
    const auto shown = useEllipses ? fitted (font, text, area.getWidth()) : text;
    // The line is laid out at the origin, then justifyGlyphs moves all glyphs into the area
    // together; that step is skipped when every character was dropped.
    addLine (glyphs, font, shown, 0.0f, 0.0f);

    if (glyphs.getNumGlyphs() > 0)
        glyphs.justifyGlyphs (0, glyphs.getNumGlyphs(), area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                              justification);

    return glyphs;
}

void drawText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
               juce::Justification justification, bool useEllipses)
{
    if (text.isEmpty())
        return;

    // Uses the context's current font and colour, so the caller sets both first.
    arrange (g.getCurrentFont(), text, area, justification, useEllipses).draw (g);
}
} // namespace tavrin::fonts
