/*
 * Renders the editor at several scales, then as a desktop window showing a tooltip, a control menu
 * and a learn in progress, and writes each picture to a PNG file. The scale cases also check the
 * image size and that the view covers the last row. Before each shot the message loop is pumped,
 * so posted layout and repaint work has run.
 */
#include "editor/EditorFixture.h"

#include "editor/HelpTexts.h"

namespace gui = mirra::test::gui;

using EditorScreenshots = mirra::test::EditorFixture;

TEST_F (EditorScreenshots, EveryWindowSizeCoversTheWindow)
{
    struct Case { float scale; const char* file; int width, height; };
    // Each expected size is the 1000 x 340 design times the scale, e.g. 1.5 gives 1500 x 510;
    // open() replaces the previous case's editor.
    for (const auto c : { Case { 1.0f, "editor-100.png", 1000, 340 }, Case { 1.5f, "editor-150.png", 1500, 510 },
                          Case { 2.0f, "editor-200.png", 2000, 680 }, Case { 0.75f, "editor-75.png", 750, 255 } })
    {
        auto& e = open();
        e.setScale (c.scale, false);
        mirra::test::pumpMessagesFor (50);
        // Snapshot scale 1.0 keeps the image at the editor's own pixel size, which the checks
        // below compare with the case.
        const auto image = e.createComponentSnapshot (e.getLocalBounds(), true, 1.0f);
        EXPECT_EQ (image.getWidth(), c.width);
        EXPECT_EQ (image.getHeight(), c.height);
        // The view reaches the last row and column: no band of window background shows.
        EXPECT_NE (image.getPixelAt (c.width / 2, c.height - 1), image.getPixelAt (c.width / 2, c.height / 2))
            << c.file;
        EXPECT_TRUE (gui::writePng (image, c.file));
    }
}

TEST_F (EditorScreenshots, TooltipControlMenuAndLearn)
{
    tavrin::settings::file()->setValue (tavrin::settings::keys::tooltips, true);
    auto& e = open();
    e.setTopLeftPosition (0, 0);
    e.addToDesktop (0);
    e.setVisible (true);
    mirra::test::pumpMessagesFor (100);

    ASSERT_NE (e.getTooltipWindow(), nullptr);
    // Shot at once: the tooltip window's own timer hides a tip the pointer is not over.
    e.getTooltipWindow()->displayTip ({ 330, 250 }, sarvik::ui::tipFor (sarvik::ids::amount));
    EXPECT_TRUE (gui::writePng (gui::windowShot (e), "editor-tooltip.png"));
    e.getTooltipWindow()->hideTip();

    // A menu stays open only while the process has the keyboard focus.
    e.toFront (true);
    e.grabKeyboardFocus();
    mirra::test::pumpMessagesFor (100);
    // The menu opens at the pointer, so the pointer is placed over the amount control first.
    juce::Desktop::setMousePosition ({ 330, 190 });
    e.showControlMenu (sarvik::ids::amount);
    EXPECT_TRUE (mirra::test::pumpMessagesUntil ([&e] { return gui::openMenuWindow (e) != nullptr; }, 1000));
    EXPECT_TRUE (gui::writePng (gui::windowShot (e), "editor-control-menu.png"));
    juce::PopupMenu::dismissAllActiveMenus();
    mirra::test::pumpMessagesFor (50);

    // One bound controller plus a learn that is still waiting for a controller, so one shot shows
    // both states; the pump lets the panel repaint.
    bindController (sarvik::ids::mode, 20);
    processor->platform.getMidiLearn().startLearn (sarvik::ids::amount);
    mirra::test::pumpMessagesFor (300);
    EXPECT_TRUE (gui::writePng (gui::windowShot (e), "editor-learn.png"));
}
