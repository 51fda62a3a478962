// Every menu the editor opens, measured on its rendered pixels: the columns of the item texts,
// section headers, separators and right-hand texts, and the corners outside the sheet.
#include "editor/EditorFixture.h"

#include "browser/PresetBrowser.h"
#include "editor/LookAndFeel.h"
#include "editor/Palette.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <typeinfo>

namespace gui = mirra::test::gui;

namespace
{
// Rows are 21 px, section headers 31 and separators 9 (the look's sizes); the items sit 10 px in
// from the window's edge, their texts 9 px further, separators 6 px further.
constexpr int itemRow = 21, headerRow = 31, separatorRow = 9;
constexpr int windowBorder = 10, textColumn = windowBorder + 9, separatorColumn = windowBorder + 6;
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

// What a test reads off a menu window while it is open.
struct Shot
{
    Measured m;
    bool menuLook = false, opaque = false;
    int width = 0;
};

Shot shoot (juce::Component& window)
{
    return { measure (window), dynamic_cast<tavrin::MenuLook*> (&window.getLookAndFeel()) != nullptr, window.isOpaque(),
             window.getWidth() };
}

void expectGeometry (const std::optional<Shot>& shot, const char* what, Expect expect)
{
    SCOPED_TRACE (what);
    ASSERT_TRUE (shot.has_value()) << "the menu did not stay open long enough to be read";
    const auto& m = shot->m;
    EXPECT_TRUE (shot->menuLook) << "drawn with the menu look";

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
    EXPECT_LE (m.textRight, shot->width - textColumn);
    if (expect.rightText)
        EXPECT_GE (m.textRight, shot->width - textColumn - bearing);

    // The corner outside the rounded sheet: see-through where the desktop shows that, else the
    // sheet's edge colour, never the window's white ground.
    if (shot->opaque)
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

// The test processes share one X server, and a menu closes when another process takes the
// focus. open() opens a menu and returns its window, or null when the menu went before it could
// be read; then the editor's window takes the focus back and the menu is opened again, after a
// pause, until one stays (another process's windows can keep taking the focus for a while on a
// busy machine, and one that closes a dialog gives its own window the focus). A window returned
// is read before messages run again, so it is still there. The pointer is parked in the
// screen's corner first: left over a menu (by this test or another process), it highlights the
// rows under it while the keys walk through them.
std::optional<Shot> readMenu (juce::Component& editorWindow, const std::function<juce::Component*()>& open)
{
    const auto deadline = juce::Time::getMillisecondCounter() + 30000;
    do
    {
        closeMenus();
        editorWindow.toFront (true);
        if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
            juce::Desktop::setMousePosition (display->totalArea.getBottomRight() - juce::Point<int> (1, 1));
        if (auto* window = open())
            return shoot (*window);
        mirra::test::pumpMessagesFor (100);
    } while (juce::Time::getMillisecondCounter() < deadline);
    return std::nullopt;
}

juce::Component* openedMenu()
{
    return waitForMenus (1) ? newestMenuWindow() : nullptr;
}
} // namespace

using MenuGeometry = mirra::test::EditorFixture;

TEST_F (MenuGeometry, EveryMenuHasOneColumnForTextsHeadersAndSeparators)
{
    auto& e = openOnDesktop();
    bindController (sarvik::ids::amount, 7);

    expectGeometry (readMenu (e, [&] { e.showMainMenu(); return openedMenu(); }), "main menu", { false, true, true });

    // A sub-menu, reached from the keyboard as a user may: the first one with a separator in it
    // ("MIDI learn": a separator, a disabled row and a right-hand text).
    expectGeometry (readMenu (e, [&]() -> juce::Component*
                              {
                                  e.showMainMenu();
                                  juce::Component::SafePointer<juce::Component> main (openedMenu());
                                  for (int step = 0; step < 30 && main != nullptr; ++step)
                                  {
                                      main->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
                                      main->keyPressed (juce::KeyPress (juce::KeyPress::rightKey));
                                      mirra::test::pumpMessagesFor (10);
                                      if (auto* opened = newestMenuWindow();
                                          main != nullptr && opened != nullptr && opened != main.getComponent() && measure (*opened).separators > 0)
                                          return opened;
                                  }
                                  return nullptr;
                              }),
                    "sub-menu", { false, true, true });
    closeMenus();

    expectGeometry (readMenu (e, [&]
                              {
                                  juce::Desktop::setMousePosition (e.getScreenBounds().getTopLeft() + juce::Point<int> (330, 190));
                                  e.showControlMenu (sarvik::ids::amount);
                                  return openedMenu();
                              }),
                    "control menu", { true, true, true });
    closeMenus();

    e.showPresetBrowser (true);
    mirra::test::pumpMessagesFor (50);
    auto* browser = e.getBrowser();
    ASSERT_NE (browser, nullptr);
    const auto rowMenu = readMenu (e, [&]
                                   {
                                       browser->mouseDown (gui::mouseEvent (*browser, { 700.0f, 140.0f + 40.0f * 4 + 19.0f },
                                                                            juce::ModifierKeys::rightButtonModifier));
                                       return openedMenu();
                                   });
    if (rowMenu.has_value())
        EXPECT_TRUE (gui::writePng (gui::windowShot (e), "editor-browser-row-menu.png"));
    expectGeometry (rowMenu, "browser row menu", { true, true, false });
    closeMenus();
    e.closeOverlay();

    e.showSaveAs();
    mirra::test::pumpMessagesFor (50);
    auto* plate = openPlate();
    ASSERT_NE (plate, nullptr);
    expectGeometry (readMenu (e, [&] { plate->showCategoryMenu(); return openedMenu(); }), "plate category menu", {});
    closeMenus();
    plate->close();
}
