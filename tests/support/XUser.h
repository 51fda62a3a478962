#pragma once
// The user at the X server the test runs on: a connection of its own that sends real input
// through the XTest extension, so keys go where the server's focus is and clicks where the
// pointer is, as a user's do. Plain types only: Xlib's macros stay in its source file.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace mirra::test::x11
{
struct Capture
{
    int width = 0, height = 0;
    std::vector<std::uint32_t> argb; // rows top to bottom
};

class User
{
public:
    User();
    ~User();
    User (const User&) = delete;
    User& operator= (const User&) = delete;

    // False when the display cannot be opened or lacks the XTest extension.
    bool ready() const;
    // True once a window manager has announced itself on the screen (EWMH).
    bool windowManagerRunning() const;

    // Keys by their X names ("Return", "Escape", "Down", "z"), with modifiers held around them
    // ("Control_L", "Shift_L").
    void press (const std::string& key, std::initializer_list<const char*> modifiers = {});
    // Types printable ASCII text, with Shift where a character needs it.
    void type (const std::string& text);

    // The pointer moved to the screen point and the button pressed and released there, with
    // nothing in between (as fast as a pointer can be), the modifiers held around it.
    void click (int x, int y, int button = 1, std::initializer_list<const char*> modifiers = {});
    void moveTo (int x, int y);

    // The window with the server's keyboard focus (0 for none or the pointer root).
    unsigned long focusWindow() const;
    // True when the focus is on window or inside it.
    bool focusIsIn (unsigned long window) const;
    // Where the window's top-left corner lies on the screen, whatever frame the manager gave it.
    bool origin (unsigned long window, int& x, int& y) const;
    // The screen's pixels in the area.
    Capture capture (int x, int y, int width, int height) const;

    // Waits until the server has handled every request sent so far.
    void sync() const;

private:
    void* display = nullptr;
    bool xtest = false;
};
} // namespace mirra::test::x11
