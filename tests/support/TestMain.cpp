// Every test process gets its own empty home: nothing a test does can read or write the
// user's real files. The folder is removed when the process ends.
#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{
std::string makeFreshHome()
{
    const char* base = std::getenv ("TMPDIR");
    std::string pattern = std::string (base != nullptr && *base != 0 ? base : "/tmp") + "/mirra-test-XXXXXX";
    if (mkdtemp (pattern.data()) == nullptr)
        std::abort();

    const auto config = pattern + "/.config";
    const auto data = pattern + "/.local/share";
    const auto cache = pattern + "/.cache";
    std::filesystem::create_directories (config);
    std::filesystem::create_directories (data);
    std::filesystem::create_directories (cache);

    setenv ("HOME", pattern.c_str(), 1);
    setenv ("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv ("XDG_DATA_HOME", data.c_str(), 1);
    setenv ("XDG_CACHE_HOME", cache.c_str(), 1);
    unsetenv ("XDG_DOCUMENTS_DIR");
    // Nothing in a test may reach the network: any proxy-aware client fails fast.
    setenv ("http_proxy", "http://127.0.0.1:9", 1);
    setenv ("https_proxy", "http://127.0.0.1:9", 1);
    return pattern;
}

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
    const auto home = makeFreshHome();
    ignoreXErrors();
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        ::testing::InitGoogleTest (&argc, argv);
        result = RUN_ALL_TESTS();
    }
    std::error_code ignored;
    std::filesystem::remove_all (home, ignored);
    return result;
}
