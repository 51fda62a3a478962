/*
 * Drives the X server the way a user would. The constructor opens a private display connection and
 * checks for XTest. The input methods fake key, button and motion events, and holding wraps each
 * action so that modifiers go down before it and come up after it. The query methods read the
 * focus, walk the window tree, translate coordinates and grab root-window pixels. Apart from
 * windowManagerRunning, none of them null-checks the connection, so ready() must be true before
 * they are called.
 */
#include "support/XUser.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cctype>

namespace mirra::test::x11
{
namespace
{
Display* dpy (void* d) { return static_cast<Display*> (d); }

unsigned keyCode (Display* d, const char* name) { return XKeysymToKeycode (d, XStringToKeysym (name)); }

// Presses the modifiers, runs the action, releases them in reverse.
template <typename Action>
void holding (Display* d, std::initializer_list<const char*> modifiers, Action action)
{
    for (auto* m : modifiers)
        XTestFakeKeyEvent (d, keyCode (d, m), True, CurrentTime);
    action();
    // Release runs in reverse, so for {"Control_L", "Shift_L"} Shift_L goes up first, then
    // Control_L.
    for (auto it = std::rbegin (modifiers); it != std::rend (modifiers); ++it)
        XTestFakeKeyEvent (d, keyCode (d, *it), False, CurrentTime);
    // Flushing sends the queued fake events to the server now rather than at the next blocking
    // call.
    XFlush (d);
}

bool needsShift (char c)
{
    // Uppercase letters need Shift because keyName maps them to their lowercase key.
    return std::isupper ((unsigned char) c) || std::string ("~!@#$%^&*()_+{}|:\"<>?").find (c) != std::string::npos;
}

// The X name of a printable character's key.
std::string keyName (char c)
{
    // Letters and digits are their own keysym names; 'A' becomes "a", which type then presses with
    // Shift.
    if (std::isalnum ((unsigned char) c))
        return std::string (1, (char) std::tolower ((unsigned char) c));
    switch (c)
    {
        case ' ': return "space";
        case '.': return "period";
        case ',': return "comma";
        case '-': return "minus";
        case '%': return "percent";
        default: return std::string (1, c);
    }
}
} // namespace

User::User()
{
    display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return;
    int event = 0, error = 0, major = 0, minor = 0;
    // xtest stays false when the extension is missing, and ready() reports that.
    xtest = XTestQueryExtension (dpy (display), &event, &error, &major, &minor) != 0;
}

User::~User()
{
    if (display != nullptr)
        XCloseDisplay (dpy (display));
}

bool User::ready() const { return display != nullptr && xtest; }

bool User::windowManagerRunning() const
{
    if (display == nullptr)
        return false;
    auto* d = dpy (display);
    const auto check = XInternAtom (d, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // Reads one window ID from the root's _NET_SUPPORTING_WM_CHECK, and counts it as found only
    // when exactly one XA_WINDOW value comes back.
    const bool found = XGetWindowProperty (d, DefaultRootWindow (d), check, 0, 1, False, XA_WINDOW, &type, &format, &count,
                                           &after, &data)
                           == Success
                       && type == XA_WINDOW && count == 1;
    // Xlib's buffer is freed whenever it was set, whether or not the check passed.
    if (data != nullptr)
        XFree (data);
    return found;
}

void User::press (const std::string& key, std::initializer_list<const char*> modifiers)
{
    auto* d = dpy (display);
    const auto code = keyCode (d, key.c_str());
    holding (d, modifiers, [d, code]
    {
        XTestFakeKeyEvent (d, code, True, CurrentTime);
        XTestFakeKeyEvent (d, code, False, CurrentTime);
    });
}

void User::type (const std::string& text)
{
    for (const auto c : text)
    {
        // Each character is a separate press and release: "Hi" sends h with Shift_L held, then i
        // alone.
        if (needsShift (c))
            press (keyName (c), { "Shift_L" });
        else
            press (keyName (c));
    }
}

void User::click (int x, int y, int button, std::initializer_list<const char*> modifiers)
{
    auto* d = dpy (display);
    holding (d, modifiers, [d, x, y, button]
    {
        // The motion comes first so that the button events land at (x, y).
        XTestFakeMotionEvent (d, DefaultScreen (d), x, y, CurrentTime);
        XTestFakeButtonEvent (d, (unsigned) button, True, CurrentTime);
        XTestFakeButtonEvent (d, (unsigned) button, False, CurrentTime);
    });
}

void User::moveTo (int x, int y)
{
    auto* d = dpy (display);
    XTestFakeMotionEvent (d, DefaultScreen (d), x, y, CurrentTime);
    XFlush (d);
}

unsigned long User::focusWindow() const
{
    Window focus = 0;
    int revert = 0;
    XGetInputFocus (dpy (display), &focus, &revert);
    // PointerRoot means the focus follows the pointer rather than a window, so it is reported as
    // 0, like None.
    return focus == PointerRoot ? 0 : focus;
}

bool User::focusIsIn (unsigned long window) const
{
    auto* d = dpy (display);
    // Climbs parent links from the focus window until it meets window, reaches the root, or a
    // query fails.
    for (Window w = focusWindow(); w != 0;)
    {
        if (w == window)
            return true;
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (XQueryTree (d, w, &root, &parent, &children, &count) == 0)
            return false;
        if (children != nullptr)
            XFree (children);
        if (w == root)
            return false;
        w = parent;
    }
    return false;
}

bool User::origin (unsigned long window, int& x, int& y) const
{
    auto* d = dpy (display);
    Window child = 0;
    // Mapping the window's (0, 0) into root coordinates gives its screen position whatever frame
    // surrounds it; false when the translation fails.
    return XTranslateCoordinates (d, window, DefaultRootWindow (d), 0, 0, &x, &y, &child) != 0;
}

Capture User::capture (int x, int y, int width, int height) const
{
    Capture result;
    auto* d = dpy (display);
    auto* image = XGetImage (d, DefaultRootWindow (d), x, y, (unsigned) width, (unsigned) height, AllPlanes, ZPixmap);
    // On failure the capture stays 0 by 0 with no pixels.
    if (image == nullptr)
        return result;
    result.width = width;
    result.height = height;
    result.argb.reserve ((size_t) width * (size_t) height);
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            result.argb.push_back (0xff000000u | (std::uint32_t) (XGetPixel (image, column, row) & 0xffffffu));
    XDestroyImage (image);
    return result;
}

void User::sync() const { XSync (dpy (display), False); }
} // namespace mirra::test::x11
