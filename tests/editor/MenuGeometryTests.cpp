// Every menu the editor opens, measured on its rendered pixels: the columns of the item texts,
// section headers, separators and right-hand texts, and the corners outside the sheet.
#include "editor/EditorFixture.h"

#include "browser/PresetBrowser.h"
#include "editor/LookAndFeel.h"
#include "editor/Palette.h"

#include <algorithm>
#include <typeinfo>

namespace gui = mirra::test::gui;

namespace
{
// Rows are 21 px, section headers 31 and separators 9 (the look's sizes); the items sit 10 px in
// from the window's edge, their texts 9 px further, separators 6 px further.
constexpr int itemRow = 21, headerRow = 31, separatorRow = 9;
constexpr int border = 10, textColumn = border + 9, separatorColumn = border + 6;
// A glyph's side bearing moves its first inked pixel by up to this much.
constexpr int bearing = 2;

// The open menu windows, oldest first.
std::vector<juce::Component*> menuWindows()
{
    std::vector<juce::Component*> found;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c->isVisible() && juce::String (typeid (*c).name()).contains ("MenuWindow"))
            found.push_back (c);
    return found;
}

juce::Component* newestMenuWindow()
{
    const auto windows = menuWindows();
    return windows.empty() ? nullptr : windows.back();
}

struct Measured
{
    int itemLeft = -1, headerLeft = -1, separatorLeft = -1, textRight = -1;
    int items = 0, headers = 0, separators = 0;
    juce::Colour corner;
};

// Reads the columns off one menu window. Text is where the rendering is much lighter than the
// bare sheet in both red and blue (the amber bar of a ticked row is not); a separator is where
// its middle line is much darker than the sheet.
Measured measure (juce::Component& window)
{
    const auto w = window.getWidth(), h = window.getHeight();
    const auto shot = window.createComponentSnapshot (window.getLocalBounds(), true, 1.0f);
    juce::Image bare (juce::Image::ARGB, w, h, true);
    {
        juce::Graphics g (bare);
        if (window.isOpaque())
            g.fillAll (juce::Colours::white);
        window.getLookAndFeel().drawPopupMenuBackgroundWithOptions (g, w, h, juce::PopupMenu::Options());
    }
    const auto inked = [&] (int x, int y)
    {
        const auto p = shot.getPixelAt (x, y), s = bare.getPixelAt (x, y);
        return p.getRed() - s.getRed() > 40 && p.getBlue() - s.getBlue() > 40;
    };
    const auto engraved = [&] (int x, int y)
    {
        const auto p = shot.getPixelAt (x, y), s = bare.getPixelAt (x, y);
        return (s.getRed() + s.getGreen() + s.getBlue()) - (p.getRed() + p.getGreen() + p.getBlue()) > 30;
    };
    const auto keepMin = [] (int& column, int x) { column = column < 0 ? x : std::min (column, x); };

    Measured m;
    m.corner = shot.getPixelAt (0, 0);
    for (auto* row : window.getChildren())
    {
        const auto r = row->getBounds();
        if (! row->isVisible() || r.getY() < 0 || r.getBottom() > h)
            continue;

        if (r.getHeight() == separatorRow)
        {
            ++m.separators;
            for (int x = 0; x < w; ++x)
                if (engraved (x, r.getY() + 4))
                {
                    keepMin (m.separatorLeft, x);
                    break;
                }
            continue;
        }

        const bool header = r.getHeight() == headerRow;
        if (! header && r.getHeight() != itemRow)
            continue;
        ++(header ? m.headers : m.items);
        for (int y = r.getY(); y < r.getBottom(); ++y)
            for (int x = 0; x < w; ++x)
                if (inked (x, y))
                {
                    keepMin (header ? m.headerLeft : m.itemLeft, x);
                    m.textRight = std::max (m.textRight, x + 1);
                }
    }
    return m;
}

struct Expect
{
    bool headers = false, separators = false, rightText = false;
};

void expectGeometry (juce::Component* window, const char* what, Expect expect)
{
    SCOPED_TRACE (what);
    ASSERT_NE (window, nullptr);
    EXPECT_NE (dynamic_cast<tavrin::MenuLook*> (&window->getLookAndFeel()), nullptr) << "drawn with the menu look";

    const auto m = measure (*window);
    ASSERT_GT (m.items, 0);
    EXPECT_GE (m.itemLeft, textColumn);
    EXPECT_LE (m.itemLeft, textColumn + bearing);
    if (expect.headers)
    {
        ASSERT_GT (m.headers, 0);
        EXPECT_GE (m.headerLeft, textColumn);
        EXPECT_LE (m.headerLeft, textColumn + bearing);
        EXPECT_NEAR (m.headerLeft, m.itemLeft, bearing) << "headers and items in one column";
    }
    if (expect.separators)
    {
        ASSERT_GT (m.separators, 0);
        EXPECT_EQ (m.separatorLeft, separatorColumn);
    }
    // Nothing reaches past the right-hand text column; a right-hand text ends on it.
    EXPECT_LE (m.textRight, window->getWidth() - textColumn);
    if (expect.rightText)
        EXPECT_GE (m.textRight, window->getWidth() - textColumn - bearing);

    // The corner outside the rounded sheet: see-through where the desktop shows that, else the
    // sheet's edge colour, never the window's white ground.
    if (window->isOpaque())
        EXPECT_EQ (m.corner, tavrin::palette::ink);
    else
        EXPECT_EQ (m.corner.getAlpha(), 0);
}

void closeMenus()
{
    juce::PopupMenu::dismissAllActiveMenus();
    mirra::test::pumpMessagesUntil ([] { return menuWindows().empty(); }, 1000);
}

bool waitForMenus (size_t count)
{
    return mirra::test::pumpMessagesUntil ([count] { return menuWindows().size() == count; }, 2000);
}
} // namespace

using MenuGeometry = mirra::test::EditorFixture;

TEST_F (MenuGeometry, EveryMenuHasOneColumnForTextsHeadersAndSeparators)
{
    auto& e = openOnDesktop();
    bindController (sarvik::ids::amount, 7);

    e.showMainMenu();
    ASSERT_TRUE (waitForMenus (1));
    expectGeometry (newestMenuWindow(), "main menu", { false, true, true });

    // A sub-menu, reached from the keyboard as a user may: the first one with a separator in it
    // ("MIDI learn": a separator, a disabled row and a right-hand text).
    auto* main = newestMenuWindow();
    juce::Component* sub = nullptr;
    for (int step = 0; step < 30 && sub == nullptr; ++step)
    {
        main->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
        main->keyPressed (juce::KeyPress (juce::KeyPress::rightKey));
        mirra::test::pumpMessagesFor (10);
        if (auto* opened = newestMenuWindow(); opened != main && measure (*opened).separators > 0)
            sub = opened;
    }
    expectGeometry (sub, "sub-menu", { false, true, true });
    closeMenus();

    juce::Desktop::setMousePosition (e.getScreenBounds().getTopLeft() + juce::Point<int> (330, 190));
    e.showControlMenu (sarvik::ids::amount);
    ASSERT_TRUE (waitForMenus (1));
    expectGeometry (newestMenuWindow(), "control menu", { true, true, true });
    closeMenus();

    e.showPresetBrowser (true);
    mirra::test::pumpMessagesFor (50);
    auto* browser = e.getBrowser();
    ASSERT_NE (browser, nullptr);
    browser->mouseDown (gui::mouseEvent (*browser, { 700.0f, 140.0f + 40.0f * 4 + 19.0f }, juce::ModifierKeys::rightButtonModifier));
    ASSERT_TRUE (waitForMenus (1));
    expectGeometry (newestMenuWindow(), "browser row menu", { true, true, false });
    EXPECT_TRUE (gui::writePng (gui::windowShot (e), "editor-browser-row-menu.png"));
    closeMenus();
    e.closeOverlay();

    e.showSaveAs();
    mirra::test::pumpMessagesFor (50);
    auto* plate = openPlate();
    ASSERT_NE (plate, nullptr);
    plate->showCategoryMenu();
    ASSERT_TRUE (waitForMenus (1));
    expectGeometry (newestMenuWindow(), "plate category menu", {});
    closeMenus();
    plate->close();
}
