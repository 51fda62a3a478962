// Renders the embedded art, logos and faces onto one sheet to look at, and the panel background.
#include "editor/EmbeddedFiles.h"
#include "editor/Fonts.h"
#include "editor/Palette.h"
#include "editor/PanelResources.h"
#include "support/TestEnvironment.h"
#include "Symbols.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace
{
namespace fonts = tavrin::fonts;

juce::File screenshots()
{
    return mirra::test::screenshotFolder();
}

// Returns false when the folder cannot be made, the stream does not open or the encoding fails.
bool writePng (const juce::Image& image, const juce::String& name)
{
    const auto file = screenshots().getChildFile (name);
    if (! screenshots().createDirectory().wasOk())
        return false;
    // Deleted first because FileOutputStream writes at the end of an existing file, which would
    // leave the old bytes in front.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream (image, out);
}

using mirra::test::specials;

// Draws labels and strip frames through one Graphics and keeps the height of the tallest item in
// the current row, so endRow can move below it. It holds the Graphics by reference, so the
// Graphics must outlive it.
class Sheet
{
public:
    explicit Sheet (juce::Graphics& graphics) : g (graphics) {}

    void label (const juce::String& text, float x, float y, float w = 400.0f)
    {
        g.setFont (fonts::font (fonts::condensedBold, 15.0f, 0.06f));
        g.setColour (tavrin::palette::cream);
        fonts::drawText (g, text, { x, y, w, 18.0f }, juce::Justification::centredLeft);
    }

    // One frame of a strip (frame index of frames) at its own pixel size, or a red box of the
    // given size when the file is missing. Returns the width and adds the height to the row.
    float frame (const juce::Image& strip, int frames, int index, float x, float y, juce::Point<float> missingSize)
    {
        auto size = missingSize;
        if (strip.isNull())
        {
            g.setColour (juce::Colours::red);
            g.drawRect (juce::Rectangle<float> (x, y, size.x, size.y), 2.0f);
        }
        else
        {
            // Frames are stacked vertically, so each is height / frames tall. For example, a strip
            // 159 px wide and 20352 px high with 128 frames gives 159 px frames, and frame 32
            // starts at row 5088.
            const auto h = strip.getHeight() / frames;
            g.drawImage (strip, (int) x, (int) y, strip.getWidth(), h, 0, index * h, strip.getWidth(), h);
            // The drawn size replaces the missing-file size for both the return value and the row
            // height.
            size = { (float) strip.getWidth(), (float) h };
        }

        rowHeight = juce::jmax (rowHeight, size.y);
        return size.x;
    }

    // Moves y below the row drawn since the last call.
    float endRow (float y)
    {
        // Leaves a 14 px gap below the tallest item; the reset starts the next row's height at
        // zero.
        const auto next = y + rowHeight + 14.0f;
        rowHeight = 0.0f;
        return next;
    }

    float rowHeight = 0.0f;

    juce::Graphics& g;
};
} // namespace

TEST (ContactSheet, ShowsEveryPartLogoAndFace)
{
    constexpr int width = 2600;
    // A cleared ARGB canvas taller than needed; it is cropped to the used height before writing.
    juce::Image image (juce::Image::ARGB, width, 3100, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xff4b4f57));
    Sheet sheet (g);
    // The same cache is handed to every panelImage call.
    std::map<juce::String, juce::Image> cache;

    float y = 12.0f;
    const std::pair<const char*, float> knobs[] = { { "amount", 159 }, { "low", 67 }, { "high", 67 }, { "mix", 62 }, { "gain", 62 } };
    // The frames shown, out of 128; 127 is the last one.
    const int knobFrames[] = { 0, 32, 64, 96, 127 };
    for (const auto& [knob, size] : knobs)
    {
        sheet.label (juce::String (knob) + " frames 0 32 64 96 127 at 1x, then at 2x", 12.0f, y);
        y += 22.0f;
        float x = 12.0f;
        for (const bool twice : { false, true })
        {
            const auto strip = sarvik::ui::panelImage (cache, knob, "png", twice);
            // The box size for a missing file doubles at 2x.
            const auto side = size * (twice ? 2.0f : 1.0f);
            for (const auto f : knobFrames)
                x += sheet.frame (strip, 128, f, x, y, { side, side }) + 8.0f;
            x += 24.0f;
        }
        y = sheet.endRow (y);
    }

    struct Strip
    {
        const char* name;
        int frames;
        juce::Point<float> size;
    };
    // Each strip has a file name, a frame count and the box size at 1x used when the file is
    // missing.
    const std::pair<const char*, std::vector<Strip>> rows[] = {
        { "character: Classic Punch Silk Air, 1x then 2x", { { "character", 4, { 74, 69 } } } },
        { "lamp lit, dark; bypass off, on; 1x then 2x", { { "lamp", 2, { 30, 30 } }, { "bypass", 2, { 52, 88 } } } },
    };
    for (const auto& [caption, strips] : rows)
    {
        sheet.label (caption, 12.0f, y);
        y += 22.0f;
        float x = 12.0f;
        for (const auto& strip : strips)
            for (const bool twice : { false, true })
            {
                const auto frames = sarvik::ui::panelImage (cache, strip.name, "png", twice);
                for (int f = 0; f < strip.frames; ++f)
                    x += sheet.frame (frames, strip.frames, f, x, y, strip.size * (twice ? 2.0f : 1.0f)) + 8.0f;
                x += 24.0f;
            }
        y = sheet.endRow (y);
    }

    sheet.label ("mode: each of the ten modes selected (1x)", 12.0f, y);
    y += 22.0f;
    {
        const auto modes = sarvik::ui::panelImage (cache, "mode", "png", false);
        // Five frames per row, 320 px apart, in two rows 117 px apart; y is advanced by hand below
        // rather than by endRow.
        for (int f = 0; f < 10; ++f)
            sheet.frame (modes, 10, f, 12.0f + (float) (f % 5) * 320.0f, y + (float) (f / 5) * 117.0f, { 312.0f, 109.0f });
        y += 2 * 117.0f + 10.0f;
    }

    sheet.label ("logos", 12.0f, y);
    y += 22.0f;
    {
        g.setColour (tavrin::palette::ink);
        // A dark panel to draw the logos on.
        g.fillRect (juce::Rectangle<float> (12.0f, y, 1100.0f, 140.0f));
        const std::pair<const char*, juce::Rectangle<float>> logos[] = {
            { "mirra-app-icon.svg", { 32.0f, y + 20.0f, 100.0f, 100.0f } },
            { "mirra-wordmark-reversed.svg", { 160.0f, y + 40.0f, 400.0f, 60.0f } },
            { "tavrin-horizontal-reversed.svg", { 600.0f, y + 40.0f, 480.0f, 60.0f } },
        };
        for (const auto& [file, area] : logos)
        {
            const auto svg = tavrin::embedded::find (tavrin::embedded::logos(), file);
            ASSERT_TRUE (svg.exists()) << file;
            // The embedded data is read using its size, not as a terminated string.
            const auto xml = juce::XmlDocument::parse (juce::String::fromUTF8 (svg.data, svg.size));
            ASSERT_NE (xml, nullptr) << file;
            const auto drawable = juce::Drawable::createFromSVG (*xml);
            ASSERT_NE (drawable, nullptr) << file;
            drawable->drawWithin (g, area, juce::RectanglePlacement::centred, 1.0f);
        }
        y += 150.0f;
    }

    sheet.label ("the seven faces with every symbol", 12.0f, y);
    y += 24.0f;
    // Indexed by face number, so fonts::numFaces must not exceed these seven names.
    const char* faceNames[] = { "Condensed Regular", "Condensed SemiBold", "Condensed Bold", "Condensed Black",
                                "Regular", "SemiBold", "Bold" };
    for (int face = 0; face < fonts::numFaces; ++face)
    {
        g.setFont (fonts::font (face, 26.0f, 0.02f));
        g.setColour (tavrin::palette::cream);
        fonts::drawText (g, juce::String (faceNames[face]) + ": MIRRA-46 Vox Lift 0123 Copy A " + specials,
                         { 12.0f, y, (float) width - 24.0f, 32.0f }, juce::Justification::centredLeft);
        y += 36.0f;
    }

    // Fails if the sheet's content ran past the canvas height.
    ASSERT_LT (y, (float) image.getHeight());
    // Crops the image to 12 px below the last row drawn.
    EXPECT_TRUE (writePng (image.getClippedImage ({ 0, 0, width, (int) y + 12 }), "art-contact-sheet.png"));

    // Uses the 2x background if there is one, otherwise the 1x one; nothing is written when
    // neither is found.
    auto background = sarvik::ui::panelImage (cache, "bg", "jpg", true);
    if (background.isNull())
        background = sarvik::ui::panelImage (cache, "bg", "jpg", false);
    if (background.isValid())
    {
        EXPECT_TRUE (writePng (background, "panel-background.png"));
    }
}
