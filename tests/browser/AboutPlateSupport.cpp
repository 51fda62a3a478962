#include "AboutPlateSupport.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace mirra::test
{
void pumpMessages()
{
    for (int i = 0; i < 1000; ++i)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            break;
}

juce::File screenshotFolder()
{
    auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
    while (folder != folder.getParentDirectory() && ! folder.getChildFile ("CMakeCache.txt").existsAsFile())
        folder = folder.getParentDirectory();
    auto shots = folder.getChildFile ("screenshots");
    shots.createDirectory();
    return shots;
}

void saveScreenshot (const juce::Image& image, const juce::String& fileName)
{
    const auto file = screenshotFolder().getChildFile (fileName);
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
}
} // namespace mirra::test

namespace
{
// JUCE installs no X error handler outside a standalone app, and Xlib's default one ends the
// process on errors that are harmless under Xvfb. libX11 is loaded by JUCE at run time, so the
// handler is set through the same library rather than by linking it here.
int ignoreXError (void*, void*) { return 0; }

struct XErrorHandlerEnvironment : ::testing::Environment
{
    void SetUp() override
    {
        // Kept open: JUCE opens the same library, and the handler lives in it.
        if (auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL))
        {
            using Handler = int (*) (void*, void*);
            using SetHandler = Handler (*) (Handler);
            if (auto set = reinterpret_cast<SetHandler> (dlsym (x11, "XSetErrorHandler")))
                set (ignoreXError);
        }
    }
};

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment (new XErrorHandlerEnvironment());
} // namespace
