// Speed and memory of the opto engine alone and of the whole processor on generated programme
// material: real-time factor (seconds of audio per second of CPU) and ns per stereo frame.
// Usage: mirra_bench [--quick | --profile CASE]
//   --quick runs a fraction of a second per case, to show it works;
//   --profile runs the engine alone on one case at 48 kHz for a profiler.

#include "core/EngineSettings.h"
#include "core/MirraProcessor.h"
#include "engine/OptoEngine.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
constexpr int blockSize = 512;

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}

size_t heapInUse()
{
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Programme-like stereo material: a bass line, two voices with vibrato, drum-like noise bursts
// with fast decays and a slow level envelope, about -14 dBFS RMS.
struct Programme
{
    std::vector<float> left, right;

    Programme (double rate, double seconds)
    {
        const auto n = (size_t) (rate * seconds);
        left.resize (n);
        right.resize (n);
        uint32_t noise = 0x12345678u;
        auto white = [&noise] {
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            return (float) (noise >> 8) * (2.0f / 16777216.0f) - 1.0f;
        };
        const double twoPi = 2.0 * M_PI;
        double hit = 0.0, snare = 0.0;
        for (size_t i = 0; i < n; ++i)
        {
            const double t = (double) i / rate;
            const double beat = std::fmod (t, 0.5);
            if (beat < 1.0 / rate)
                hit = 1.0;
            if (std::fabs (beat - 0.25) < 0.5 / rate)
                snare = 0.8;
            hit *= std::exp (-1.0 / (0.06 * rate));
            snare *= std::exp (-1.0 / (0.12 * rate));
            const double swell = 0.6 + 0.4 * std::sin (twoPi * 0.13 * t);
            const double bass = 0.25 * std::sin (twoPi * (55.0 + 27.5 * (std::fmod (t, 2.0) > 1.0)) * t);
            const double voice = 0.12 * std::sin (twoPi * 440.0 * t + 0.6 * std::sin (twoPi * 5.5 * t))
                               + 0.08 * std::sin (twoPi * 1320.0 * t);
            const double kick = 0.5 * hit * std::sin (twoPi * 60.0 * t);
            const float n1 = white(), n2 = white();
            left[i] = (float) (swell * (bass + voice + kick) + 0.3 * snare * n1);
            right[i] = (float) (swell * (bass + 0.8 * voice + kick) + 0.3 * snare * (0.7f * n1 + 0.3f * n2));
        }
    }
};

struct Case
{
    const char* name;
    int os;
    float mix;
    bool characterChanges;
};

const Case cases[] = {
    { "1x", 0, 100.0f, false },
    { "2x", 1, 100.0f, false },
    { "4x", 2, 100.0f, false },
    { "8x", 3, 100.0f, false },
    { "2x, character change every 0.5 s", 1, 100.0f, true },
    { "2x, mix 70 %", 1, 70.0f, false },
    { "8x, mix 70 %", 3, 70.0f, false },
};

EngineSettings settingsFor (const Case& c, int character)
{
    return makeEngineSettings (0, 50.0f, c.mix, 0.0f, 1.0f, -1.0f, character, c.os, false, 18.0f, 1234, 1, false);
}

struct Result
{
    double rtf, nsPerFrame;
};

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

void setParameter (MirraProcessor& processor, const char* id, float plainValue)
{
    if (auto* p = processor.parameters.getParameter (id))
        p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
}

Result timeProcessor (const Programme& programme, double rate, const Case& c)
{
    MirraProcessor processor;
    setParameter (processor, "mode", 0.0f);
    setParameter (processor, "amount", 50.0f);
    setParameter (processor, "mix", c.mix);
    setParameter (processor, "os", (float) c.os);
    setParameter (processor, "toneLow", 1.0f);
    setParameter (processor, "toneHigh", -1.0f);
    processor.setRateAndBufferSizeDetails (rate, blockSize);
    processor.prepareToPlay (rate, blockSize);
    juce::AudioBuffer<float> buffer (processor.getTotalNumInputChannels(), blockSize);
    juce::MidiBuffer midi;
    const size_t total = programme.left.size();
    const auto characterPeriod = (size_t) (0.5 * rate);
    int lastCharacter = -1;
    double cpu = 0.0;
    for (size_t pos = 0; pos < total; pos += blockSize)
    {
        const auto len = (int) std::min ((size_t) blockSize, total - pos);
        buffer.setSize (buffer.getNumChannels(), len, false, false, true);
        buffer.clear();
        buffer.copyFrom (0, 0, programme.left.data() + pos, len);
        buffer.copyFrom (1, 0, programme.right.data() + pos, len);
        const int character = c.characterChanges ? (int) ((pos / characterPeriod) % 4) : 0;
        if (character != lastCharacter)
        {
            setParameter (processor, "character", (float) character);
            lastCharacter = character;
        }
        const double start = threadCpuSeconds();
        processor.processBlock (buffer, midi);
        cpu += threadCpuSeconds() - start;
    }
    processor.releaseResources();
    const double seconds = (double) total / rate;
    return { seconds / cpu, 1e9 * cpu / (double) total };
}
} // namespace

int main (int argc, char** argv)
{
    const bool quick = argc > 1 && std::strcmp (argv[1], "--quick") == 0;
    const juce::ScopedJuceInitialiser_GUI juce;
    if (argc > 2 && std::strcmp (argv[1], "--profile") == 0)
    {
        const int index = std::clamp (std::atoi (argv[2]), 0, (int) std::size (cases) - 1);
        const Programme programme (48000.0, 20.0);
        const auto e = timeEngine (programme, 48000.0, cases[index]);
        std::printf ("engine 48000 %s: RTF %.1f, %.1f ns/frame\n", cases[index].name, e.rtf, e.nsPerFrame);
        return 0;
    }
    const double seconds = quick ? 0.1 : 20.0;
    const double rates[] = { 44100.0, 48000.0, 96000.0 };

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

        MirraProcessor processor;
        const size_t beforePrepare = heapInUse();
        processor.prepareToPlay (48000.0, blockSize);
        std::printf ("Processor prepareToPlay: %.2f MiB allocated\n",
                     (double) (heapInUse() - beforePrepare) / 1048576.0);
    }

    std::printf ("\n%-10s %-8s %-36s %10s %14s\n", "scope", "rate", "case", "RTF", "ns/frame");
    for (double rate : rates)
    {
        if (quick && rate != 48000.0)
            continue;
        const Programme programme (rate, seconds);
        for (const auto& c : cases)
        {
            const auto e = timeEngine (programme, rate, c);
            std::printf ("%-10s %-8.0f %-36s %10.1f %14.1f\n", "engine", rate, c.name, e.rtf, e.nsPerFrame);
        }
        for (const auto& c : cases)
        {
            const auto p = timeProcessor (programme, rate, c);
            std::printf ("%-10s %-8.0f %-36s %10.1f %14.1f\n", "processor", rate, c.name, p.rtf, p.nsPerFrame);
        }
        std::fflush (stdout);
    }
    return 0;
}
