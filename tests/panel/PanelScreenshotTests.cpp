// Renders the panel in known states for people to look at: <build dir>/screenshots.
#include "PanelFixture.h"
#include "support/TestEnvironment.h"

using namespace mirra::test;

namespace
{
class PanelScreenshots : public PanelFixture
{
public:
    static void save (const juce::Image& image, const char* name)
    {
        const auto folder = mirra::test::screenshotFolder();
        ASSERT_TRUE (folder.createDirectory());
        const auto file = folder.getChildFile (name);
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }

    // amount 50 %, DRUMS, PUNCH, 6 dB of gain reduction, CC 7 on amount, a learn pending on mix,
    // and the amount knob held so its value pop-up shows.
    void knownState()
    {
        setPlain ("amount", 50.0f);
        setPlain ("mode", 4.0f);
        setPlain ("character", 1.0f);
        processor.gainReductionMeterDb.store (6.0f);
        panel->setMidiState ("mix", { { 7, "amount" } });
        tick (400);
        auto& amount = control ("amount");
        press (amount, centreOf (amount));
        drag (amount, 0);
        tick (3);
    }

    // The scales of LOW and HIGH, MIX and GAIN and the meter face from the panel drawn at `scale`,
    // side by side and blown up three times pixel for pixel, so the printing shows as it lands on
    // the screen.
    juce::Image legendSheet (float scale)
    {
        constexpr int zoom = 3, gutter = 6;
        const juce::Rectangle<float> areas[] = { { 425, 150, 200, 118 }, { 752, 150, 188, 118 }, { 742, 22, 202, 112 } };
        const auto full = panel->createComponentSnapshot (panel->getLocalBounds(), true, scale);

        std::vector<juce::Rectangle<int>> crops;
        int width = -gutter, height = 0;
        for (const auto& area : areas)
        {
            crops.push_back ((area * scale).getSmallestIntegerContainer().getIntersection (full.getBounds()));
            width += crops.back().getWidth() * zoom + gutter;
            height = std::max (height, crops.back().getHeight() * zoom);
        }

        juce::Image sheet (juce::Image::RGB, width, height, true);
        sheet.clear (sheet.getBounds(), juce::Colour (0xff202020));
        int left = 0;
        for (const auto& crop : crops)
        {
            for (int y = 0; y < crop.getHeight() * zoom; ++y)
                for (int x = 0; x < crop.getWidth() * zoom; ++x)
                    sheet.setPixelAt (left + x, y, full.getPixelAt (crop.getX() + x / zoom, crop.getY() + y / zoom));
            left += crop.getWidth() * zoom + gutter;
        }
        return sheet;
    }
};
} // namespace

TEST_F (PanelScreenshots, KnownStateAtOneAndTwoTimes)
{
    knownState();
    ASSERT_TRUE (control ("amount").isDragging());
    EXPECT_FLOAT_EQ (plain ("amount"), 50.0f);
    save (panel->createComponentSnapshot (panel->getLocalBounds(), true, 1.0f), "panel-1x.png");
    save (panel->createComponentSnapshot (panel->getLocalBounds(), true, 2.0f), "panel-2x.png");
    release (control ("amount"), true);
}

TEST_F (PanelScreenshots, Bypassed)
{
    processor.gainReductionMeterDb.store (6.0f);
    tick (100);
    setPlain ("bypass", 1.0f);
    tick (400);
    save (panel->createComponentSnapshot (panel->getLocalBounds(), true, 1.0f), "panel-bypassed.png");
}

TEST_F (PanelScreenshots, ScaleLegendsAtOneAndThreeQuarters)
{
    save (legendSheet (1.0f), "panel-legends-100.png");
    save (legendSheet (0.75f), "panel-legends-75.png");
}
