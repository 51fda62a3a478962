// How long the preset browser takes to refresh its rows: 44 factory presets and 1,000 user
// preset files, in a temporary home that is removed afterwards.
// Usage: mirra_browser_bench [--quick]
//   --quick runs a few refreshes, to show it works.

#include "browser/PresetBrowser.h"
#include "browser/PresetCallbacks.h"
#include "browser/PresetItems.h"
#include "core/MirraProcessor.h"
#include "core/PresetFiles.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
// Also printed in the result header as the user-row count.
constexpr int userPresetCount = 1000;

// Builds a throwaway home directory and points HOME and the config, data and cache variables into
// it before main creates anything. Any folder derived from these variables then resolves inside a
// tree that main deletes at the end.
std::string makeTemporaryHome()
{
    const char* base = std::getenv ("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp replaces the X's in place, hence the writable data
    // pointer; on failure the run aborts.
    std::string pattern = std::string (base != nullptr && *base != 0 ? base : "/tmp") + "/mirra-bench-XXXXXX";
    if (mkdtemp (pattern.data()) == nullptr)
        std::abort();
    for (const auto& [variable, folder] : { std::pair { "XDG_CONFIG_HOME", "/.config" }, { "XDG_DATA_HOME", "/.local/share" },
                                            { "XDG_CACHE_HOME", "/.cache" } })
    {
        std::filesystem::create_directories (pattern + folder);
        setenv (variable, (pattern + folder).c_str(), 1);
    }
    setenv ("HOME", pattern.c_str(), 1);
    // Removed so a value from the caller's environment is not inherited.
    unsetenv ("XDG_DOCUMENTS_DIR");
    return pattern;
}

// Every preset starts from the processor's current values with amount 0 to 100 and mode 0 to 9
// varied. Categories cycle every 5 presets. All carry "warm", and one in seven (i % 7 == 3, 143 of
// 1000) carries "tag3".
void writeUserPresets (MirraProcessor& processor)
{
    const char* categories[] = { "Vocals", "Drums", "Bass", "Mix Bus", "User" };
    for (int i = 0; i < userPresetCount; ++i)
    {
        sarvik::PresetFile preset;
        preset.name = "User preset " + juce::String (i);
        preset.meta = { categories[i % 5], { "warm", "tag" + juce::String (i % 7) }, "A preset written for the benchmark" };
        preset.values = sarvik::capturePresetValues (processor.parameters);
        preset.values.set ("amount", (double) (i % 101));
        preset.values.set ("mode", (double) (i % 10));
        if (! sarvik::writePresetFile (sarvik::userPresetFile (preset.name), preset))
            std::abort();
    }
}

struct Timing
{
    double median, best;
};

// Wall-clock times in ms, sorted. The median is the element at size / 2, the upper middle for even
// counts: with 30 runs, the 16th fastest. runs must be at least 1.
template <typename Work>
Timing measure (int runs, Work&& work)
{
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i)
    {
        const auto start = std::chrono::steady_clock::now();
        work();
        ms.push_back (std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count());
    }
    std::sort (ms.begin(), ms.end());
    return { ms[ms.size() / 2], ms.front() };
}
} // namespace

int main (int argc, char** argv)
{
    const bool quick = argc > 1 && std::strcmp (argv[1], "--quick") == 0;
    const auto home = makeTemporaryHome();
    {
        juce::ScopedJuceInitialiser_GUI juce;
        MirraProcessor processor;
        sarvik::userPresetFolder().createDirectory();
        writeUserPresets (processor);
        sarvik::setFavourites ({ "F:Default", "U:User preset 10" });

        const int runs = quick ? 3 : 30;
        size_t rows = 0;
        // Times listing and conversion without any UI; rows keeps the count from the last run.
        const auto items = measure (runs, [&] { rows = sarvik::ui::toBrowserItems (sarvik::ui::listPresetEntries (processor.parameters)).size(); });

        tavrin::PresetBrowser browser (sarvik::ui::presetCallbacks (processor));
        browser.setSize (1526, 528);
        const auto refresh = measure (runs, [&] { browser.refresh(); });
        // setText sends no change notification, so each run times the new text plus whatever
        // visibleItems does; the same text is set every run.
        const auto search = measure (runs, [&] { browser.getSearchBox().setText ("warm tag3", false); (void) browser.visibleItems(); });

        std::printf ("preset browser, %zu rows (44 factory + %d user)\n", rows, userPresetCount);
        std::printf ("  list items      median %7.2f ms  best %7.2f ms\n", items.median, items.best);
        std::printf ("  refresh         median %7.2f ms  best %7.2f ms  (target under 50 ms)\n", refresh.median, refresh.best);
        std::printf ("  search + filter median %7.2f ms  best %7.2f ms\n", search.median, search.best);
    }
    // The error_code overload keeps a failed removal from throwing; the exit code stays 0.
    std::error_code ignored;
    std::filesystem::remove_all (home, ignored);
    return 0;
}
