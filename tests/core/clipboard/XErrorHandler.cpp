// JUCE installs no X error handler inside a plug-in, and Xlib's default one ends the process
// on errors that are harmless here (Xvfb runs without a window manager).
#include <gtest/gtest.h>

#include <X11/Xlib.h> // after gtest: its macros collide with gtest's names

namespace
{
int ignoreXError (Display*, XErrorEvent*) { return 0; }

struct XErrorHandlerEnvironment : ::testing::Environment
{
    void SetUp() override { XSetErrorHandler (ignoreXError); }
};

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment (new XErrorHandlerEnvironment());
} // namespace
