#pragma once
// The editor in a top-level window that the window manager of the test's own X server manages
// (support/with-window-manager.sh), driven by real X input (support/XUser.h): keys go where the
// server's focus is, clicks where the pointer is, as a user's do.

#include "editor/EditorFixture.h"
#include "support/XUser.h"

#include "browser/PresetBrowser.h"
#include "core/MirraProcessor.h"

#include <functional>
#include <initializer_list>
#include <string>

namespace mirra::test
{
struct RealWindow : EditorFixture
{
    // How the pointer reaches what it clicks: resting on it first, or moving and clicking at once.
    enum class Pointer { steady, quick };
    // How a menu item is chosen: a click on it, or Down to it and Return.
    enum class Choice { mouse, keys };

    static const char* nameOf (Pointer p) { return p == Pointer::steady ? "steady pointer" : "quick pointer"; }
    static const char* nameOf (Choice c) { return c == Choice::mouse ? "chosen with the mouse" : "chosen with the keys"; }

    x11::User user;

    ~RealWindow() override
    {
        for (auto* alert : gui::openAlerts())
            alert->exitModalState (0);
    }

    static unsigned long windowOf (const juce::Component& c)
    {
        auto* peer = c.getPeer();
        return peer != nullptr ? (unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle() : 0;
    }

    MirraEditor& openWindow()
    {
        EXPECT_TRUE (user.ready()) << "no X display with the XTest extension";
        EXPECT_TRUE (pumpMessagesUntil ([this] { return user.windowManagerRunning(); }, 10000)) << "no window manager";
        auto& e = open();
        e.setTopLeftPosition (60, 60);
        e.addToDesktop (0);
        e.setVisible (true);
        // Asked again until granted: on a busy machine the manager may map the window after the
        // first request has gone by.
        bool focused = false;
        for (int tries = 0; tries < 20 && ! focused; ++tries)
        {
            e.toFront (true);
            focused = pumpMessagesUntil ([this, &e] { return user.focusIsIn (windowOf (e)) && keysWithEditor(); }, 500);
        }
        EXPECT_TRUE (focused) << "the window manager never gave the editor's window the keys";
        settle();
        return e;
    }

    // Lets the library read what the server has sent and run what that posted.
    void settle (int ms = 150)
    {
        user.sync();
        pumpMessagesFor (ms);
    }

    // Where a point of a component lies on the screen, read from the X server: the window
    // manager may have moved the window since the library last heard of it. A window may be
    // drawn at a scale of its own (a dialog takes its owner's).
    juce::Point<int> onScreen (const juce::Component& c, juce::Point<float> local) const
    {
        auto& top = *c.getTopLevelComponent();
        int x = 0, y = 0;
        user.origin (windowOf (top), x, y);
        return juce::Point<int> (x, y) + (top.getLocalPoint (&c, local) * top.getDesktopScaleFactor()).roundToInt();
    }

    void click (const juce::Component& c, juce::Point<float> local, Pointer pointer, int button = 1)
    {
        const auto at = onScreen (c, local);
        if (pointer == Pointer::steady)
        {
            user.moveTo (at.x, at.y);
            settle();
        }
        user.click (at.x, at.y, button);
        settle();
    }

    void clickCentre (const juce::Component& c, Pointer pointer, int button = 1)
    {
        click (c, c.getLocalBounds().toFloat().getCentre(), pointer, button);
    }

    void press (const std::string& key, std::initializer_list<const char*> modifiers = {})
    {
        user.press (key, modifiers);
        settle();
    }

    void type (const std::string& text)
    {
        user.type (text);
        settle();
    }

    // What find returns once that is not null; null when it stays so for a few seconds.
    template <typename Find>
    static auto waitFor (Find find) -> decltype (find())
    {
        decltype (find()) found = nullptr;
        pumpMessagesUntil ([&] { return (found = find()) != nullptr; }, 3000);
        return found;
    }

    // The newest popup menu window, once one is open.
    static juce::Component* waitForMenu()
    {
        return waitFor ([]() -> juce::Component*
        {
            auto& desktop = juce::Desktop::getInstance();
            for (int i = desktop.getNumComponents(); --i >= 0;)
                if (auto* c = desktop.getComponent (i); c->isVisible() && juce::String (typeid (*c).name()).contains ("MenuWindow"))
                    return c;
            return nullptr;
        });
    }

    // Clicks what opens a menu, again when no menu shows: on a busy machine a click can reach
    // the server before the window under the pointer is ready for it, and a user clicks again.
    void openMenu (const std::function<void()>& clickIt)
    {
        for (int tries = 0; tries < 4; ++tries)
        {
            clickIt();
            if (waitForMenu() != nullptr)
                return;
        }
        FAIL() << "no menu opened";
    }

    // The one dialog on the screen, once it is there.
    static juce::AlertWindow* waitForAlert()
    {
        return waitFor ([]() -> juce::AlertWindow*
        {
            const auto alerts = gui::openAlerts();
            return alerts.size() == 1 ? alerts.getFirst() : nullptr;
        });
    }

    tavrin::PresetMetaPlate* waitForPlate()
    {
        return waitFor ([this] { return openPlate(); });
    }

    // Chooses the open menu's item with that text as a user does.
    void choose (const juce::String& text, Choice how)
    {
        auto* menu = waitForMenu();
        ASSERT_NE (menu, nullptr) << "no menu opened";
        // A menu takes no click in its first quarter second (it could be the release of the
        // press that opened it).
        settle (300);
        int steps = 0;
        for (auto* row : menu->getChildren())
        {
            auto* handler = row->getAccessibilityHandler();
            if (handler == nullptr)
                continue;
            const auto& actions = handler->getActions();
            if (actions.contains (juce::AccessibilityActionType::press) || actions.contains (juce::AccessibilityActionType::showMenu))
                ++steps;
            if (handler->getTitle() != text)
                continue;
            if (how == Choice::mouse)
            {
                clickCentre (*row, Pointer::steady);
            }
            else
            {
                for (int i = 0; i < steps; ++i)
                    user.press ("Down");
                press ("Return");
            }
            return;
        }
        FAIL() << "the menu has no item " << text;
    }

    // The preset browser, opened by a click on the preset name in the top bar.
    tavrin::PresetBrowser* openBrowser (Pointer pointer)
    {
        click (editor->getTopBar(), { 280.0f, 19.0f }, pointer);
        return waitFor ([this] { return editor->getBrowser(); });
    }

    // The browser's row of the preset with that key, on screen; -1 when it is not shown.
    static int rowOf (tavrin::PresetBrowser& browser, const juce::String& key)
    {
        const auto rows = browser.visibleItems();
        for (int i = browser.getScroll(); i < (int) rows.size(); ++i)
            if (rows[(size_t) i].key() == key)
                return i - browser.getScroll();
        return -1;
    }

    static bool owns (const juce::Component& c) { return c.hasKeyboardFocus (true); }
    bool keysWithEditor() const { return juce::Component::getCurrentlyFocusedComponent() == editor.get(); }

    // The box has the keys; given a file name, a picture of the screen showing its caret too.
    void expectKeysIn (juce::TextEditor& box, const char* what, const char* picture = nullptr)
    {
        EXPECT_TRUE (pumpMessagesUntil ([&box] { return owns (box); }, 2000)) << what << " has not got the keys";
        if (picture != nullptr)
        {
            EXPECT_TRUE (shootWithCaret (box, picture)) << "the screen shows no caret in " << what;
        }
    }

    juce::Image screenImage (int x, int y, int width, int height) const
    {
        const auto pixels = user.capture (x, y, width, height);
        juce::Image image (juce::Image::ARGB, juce::jmax (1, pixels.width), juce::jmax (1, pixels.height), true);
        for (int row = 0; row < pixels.height; ++row)
            for (int column = 0; column < pixels.width; ++column)
                image.setPixelAt (column, row, juce::Colour (pixels.argb[(size_t) (row * pixels.width + column)]));
        return image;
    }

    // What the screen shows over the editor's window, dialogs and menus included.
    juce::Image windowPicture() const
    {
        const auto at = onScreen (*editor, {});
        return screenImage (at.x, at.y, editor->getWidth(), editor->getHeight());
    }

    bool shoot (const juce::String& fileName)
    {
        settle (60);
        return gui::writePng (windowPicture(), fileName);
    }

    // The same, taken once the screen shows the box's caret (it blinks, and reaches the screen
    // a little after the library shows it); false when it never does.
    bool shootWithCaret (juce::TextEditor& box, const juce::String& fileName)
    {
        auto* caret = gui::findDescendant<juce::CaretComponent> (box);
        if (caret == nullptr)
            return false;
        const auto colour = caret->findColour (juce::CaretComponent::caretColourId, true).getARGB() & 0xffffffu;
        for (int tries = 0; tries < 150; ++tries)
        {
            settle (20);
            const auto at = onScreen (*caret, caret->getLocalBounds().toFloat().getCentre());
            if ((screenImage (at.x, at.y, 1, 1).getPixelAt (0, 0).getARGB() & 0xffffffu) == colour)
                return gui::writePng (windowPicture(), fileName);
        }
        return false;
    }
};
} // namespace mirra::test
