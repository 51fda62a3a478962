// Message-thread cost of an open editor window: the editor on the desktop with its timers,
// change messages and every paint the window system asks for, while another thread moves the
// gain-reduction meter the way a running processor does. Reported as message-thread CPU time
// per second of editor life, in % of one core, at 100 % and 200 % window size.
// Needs an X display (run under xvfb-run). Usage: mirra_editor_bench [--quick]

#include "BenchProgramme.h"
#include "core/MirraProcessor.h"
#include "core/Settings.h"
#include "editor/MirraEditor.h"

#include <juce_events/juce_events.h>

#include <dlfcn.h>
#include <time.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdlib.h>
#include <string>
#include <thread>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
// Without a window manager (Xvfb) some of JUCE's window property requests fail harmlessly, and
// Xlib's default handler would end the process.
int ignoreXError (void*, void*) { return 0; }

void ignoreXErrors()
{
    if (auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL))
        if (auto* set = reinterpret_cast<int (*(*) (int (*) (void*, void*))) (void*, void*)> (dlsym (x11, "XSetErrorHandler")))
            set (ignoreXError);
}

void runMessageLoopFor (double seconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;
    // Waits for each message as a host's event loop does; the editor's timers keep it coming.
    while (juce::Time::getMillisecondCounterHiRes() < end)
        juce::dispatchNextMessageOnSystemQueue (false);
}

double run (float scale, bool moving, double seconds)
{
    MirraProcessor processor;
    std::unique_ptr<MirraEditor> editor (dynamic_cast<MirraEditor*> (processor.createEditor()));
    editor->setScale (scale, false);
    editor->setTopLeftPosition (0, 0);
    editor->addToDesktop (0);
    editor->setVisible (true);

    std::atomic<bool> running { true };
    // The meter as an audio thread leaves it every 10 ms: a gain reduction that rises and falls.
    std::thread meter ([&] {
        double t = 0.0;
        while (running.load())
        {
            const auto db = moving ? (float) (6.0 + 6.0 * std::sin (2.0 * M_PI * 0.7 * t) + 2.0 * std::sin (2.0 * M_PI * 3.1 * t)) : 0.0f;
            processor.gainReductionMeterDb.store (db);
            t += 0.01;
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
    });

    runMessageLoopFor (1.0); // first paints decode the art; not counted
    const auto wallStart = juce::Time::getMillisecondCounterHiRes();
    const auto cpuStart = bench::threadCpuSeconds();
    runMessageLoopFor (seconds);
    const auto cpu = bench::threadCpuSeconds() - cpuStart;
    const auto wall = (juce::Time::getMillisecondCounterHiRes() - wallStart) * 0.001;

    running.store (false);
    meter.join();
    editor.reset();
    runMessageLoopFor (0.05);
    return 100.0 * cpu / wall;
}
} // namespace

int main (int argc, char** argv)
{
    const bool quick = argc > 1 && std::strcmp (argv[1], "--quick") == 0;
    const double seconds = quick ? 0.5 : 10.0;

    // A home of its own, with update checks off: the benchmark measures the window, never the
    // network, and leaves the user's settings alone.
    char home[] = "/tmp/mirra-editor-bench-XXXXXX";
    if (mkdtemp (home) == nullptr)
        return 1;
    setenv ("HOME", home, 1);
    setenv ("XDG_CONFIG_HOME", (std::string (home) + "/.config").c_str(), 1);
    setenv ("XDG_DATA_HOME", (std::string (home) + "/.local/share").c_str(), 1);

    ignoreXErrors();
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        tavrin::settings::file()->setValue (tavrin::settings::keys::checkForUpdates, false);

        std::printf ("Open editor, message-thread time over %.1f s of editor life\n", seconds);
        std::printf ("%-30s %12s\n", "case", "% of a core");
        for (float scale : { 1.0f, 2.0f })
            for (bool moving : { false, true })
                std::printf ("%3d %%, %-23s %12.3f\n", (int) (scale * 100.0f), moving ? "needle moving" : "idle",
                             run (scale, moving, seconds));
        tavrin::settings::release();
    }
    juce::File (home).deleteRecursively();
    return result;
}
