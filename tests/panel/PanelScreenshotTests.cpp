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
