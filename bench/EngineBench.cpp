// Speed and memory of the opto engine alone on generated programme material: real-time factor
// (seconds of audio per second of CPU) and ns per stereo frame. Links the engine library, not
// the plug-in (the whole processor is measured by mirra_bench_processor).
// Usage: mirra_bench [--quick | --profile CASE]
//   --quick runs a fraction of a second per case, to show it works;
//   --profile runs one case at 48 kHz for a profiler.

#include "BenchProgramme.h"

#include "core/EngineSettings.h"
#include "engine/OptoEngine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

using namespace bench;

namespace
{
EngineSettings settingsFor (const Case& c, int character)
{
    return makeEngineSettings (0, 50.0f, c.mix, 0.0f, 1.0f, -1.0f, character, c.os, false, 18.0f, 1234, 1, false);
}

Result timeEngine (const Programme& programme, double rate, const Case& c)
{
    OptoEngine engine;
    engine.prepare (rate, blockSize, 2, settingsFor (c, 0));
    std::vector<float> left (blockSize), right (blockSize);
    const size_t total = programme.left.size();
    const auto characterPeriod = (size_t) (0.5 * rate);
    double cpu = 0.0;
    for (size_t pos = 0; pos < total; pos += blockSize)
    {
        const auto len = (int32_t) std::min ((size_t) blockSize, total - pos);
        std::memcpy (left.data(), programme.left.data() + pos, (size_t) len * sizeof (float));
        std::memcpy (right.data(), programme.right.data() + pos, (size_t) len * sizeof (float));
        float* ptrs[2] = { left.data(), right.data() };
        const int character = c.characterChanges ? (int) ((pos / characterPeriod) % 4) : 0;
        const auto settings = settingsFor (c, character);
        const double start = threadCpuSeconds();
        engine.update (settings);
        engine.process (ptrs, 2, len, nullptr, 0);
        cpu += threadCpuSeconds() - start;
    }
    const double seconds = (double) total / rate;
    return { seconds / cpu, 1e9 * cpu / (double) total };
}
} // namespace

int main (int argc, char** argv)
{
    const bool quick = argc > 1 && std::strcmp (argv[1], "--quick") == 0;
    if (argc > 2 && std::strcmp (argv[1], "--profile") == 0)
    {
        const int index = std::clamp (std::atoi (argv[2]), 0, (int) std::size (cases) - 1);
        const Programme programme (48000.0, 20.0);
        const auto e = timeEngine (programme, 48000.0, cases[index]);
        std::printf ("engine 48000 %s: RTF %.1f, %.1f ns/frame\n", cases[index].name, e.rtf, e.nsPerFrame);
        return 0;
    }

    // Memory: what one engine holds after prepare at 48 kHz stereo, block 512.
    {
        const size_t before = heapInUse();
        auto engine = std::make_unique<OptoEngine>();
        engine->prepare (48000.0, blockSize, 2, settingsFor (cases[1], 0));
        const size_t after = heapInUse();
        std::printf ("Engine instance: %zu bytes object + %zu bytes allocated in construction and prepare = %.2f MiB "
                     "(48 kHz, stereo, block %d)\n",
                     sizeof (OptoEngine), after - before, (double) (sizeof (OptoEngine) + after - before) / 1048576.0,
                     blockSize);
    }

    printTable ("engine", quick, timeEngine);
    return 0;
}
