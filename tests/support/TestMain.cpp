// Every test process gets its own empty home: nothing a test does can read or write the
// user's real files. The folder is removed when the process ends.
#include "support/FreshHome.h"

#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <dlfcn.h>

namespace
{
// Xlib's default error handler ends the process, and JUCE installs its own only in standalone
// applications: without a window manager (Xvfb) some window property requests fail harmlessly.
// libX11 is loaded the way JUCE loads it, so the handler holds for JUCE's connection too.
int ignoreXError (void*, void*) { return 0; }

void ignoreXErrors()
{
    if (auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL))
    {
        using Handler = int (*) (void*, void*);
        if (auto* set = reinterpret_cast<Handler (*) (Handler)> (dlsym (x11, "XSetErrorHandler")))
            set (ignoreXError);
    }
}
} // namespace

int main (int argc, char** argv)
{
    const mirra::test::FreshHome home;
    ignoreXErrors();
    const juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
