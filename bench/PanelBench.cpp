// Message-thread cost of an open hardware panel: the 16 ms tick and the painting of every area
// it asks to repaint, into an image at 100 % (1x art) and 200 % (2x art), with the needle at rest
// and with it following a processor that runs programme material. Reported as the CPU time per
// second of panel life, in % of one core.
// Usage: mirra_panel_bench [--quick]   (--quick runs half a second per case, to show it works)

#include "BenchProgramme.h"
#include "core/MirraProcessor.h"
#include "editor/MirraPanel.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <time.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int samplesPerTick = 768; // 16 ms

// Drum-bus material for the meter: a kick every half second, a snare between, a bass that swells
// and rests, so the gain reduction rises and falls all the time.
class DrumBus
{
public:
    void fill (juce::AudioBuffer<float>& buffer)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i, ++n)
        {
            const double t = (double) n / sampleRate;
            const double inBar = std::fmod (t, 1.0);
            const double kickAge = std::fmod (t, 0.5);
            const double snareAge = std::fmod (t + 0.25, 0.5);
            const double kick = std::exp (-kickAge * 18.0) * std::sin (2.0 * M_PI * 55.0 * kickAge * (1.0 + 2.0 * std::exp (-kickAge * 40.0)));
            noise = noise * 1664525u + 1013904223u;
            const double snare = std::exp (-snareAge * 25.0) * ((double) (noise >> 8) / 8388608.0 - 1.0);
            const double bass = (inBar < 0.6 ? 0.35 : 0.05) * std::sin (2.0 * M_PI * 82.4 * t);
            const auto v = (float) (0.7 * kick + 0.35 * snare + bass);
            buffer.setSample (0, i, v);
            buffer.setSample (1, i, v * 0.9f);
        }
    }

private:
    juce::int64 n = 0;
    juce::uint32 noise = 1;
};

struct Figures
{
    double percentOfCore;
    double paintedPixelsPerSecond;
    double maxTickMs;
};

Figures run (float scale, bool moving, double seconds, bool wholePanel = false)
{
    MirraProcessor processor;
    processor.prepareToPlay (sampleRate, samplesPerTick);
    processor.parameters.getParameter ("mode")->setValueNotifyingHost (processor.parameters.getParameter ("mode")->convertTo0to1 (4.0f));
    processor.parameters.getParameter ("amount")->setValueNotifyingHost (0.7f);

    double nowMs = 1000.0;
    sarvik::ui::MirraPanel panel (processor, {}, [&nowMs] { return nowMs; });
    panel.stopTimer(); // the benchmark is the clock
    panel.setBounds (0, 0, 1000, 300);

    juce::RectangleList<int> dirty;
    panel.setRepaintObserver ([&dirty] (juce::Rectangle<int> area) { dirty.add (area); });

    juce::Image screen (juce::Image::ARGB, juce::roundToInt (1000.0f * scale), juce::roundToInt (300.0f * scale), true);
    auto paintDirty = [&] {
        if (dirty.isEmpty())
            return 0.0;
        juce::Graphics g (screen);
        g.addTransform (juce::AffineTransform::scale (scale));
        g.reduceClipRegion (dirty);
        panel.paintEntireComponent (g, true);
        double pixels = 0.0;
        for (const auto& r : dirty)
            pixels += (double) r.getWidth() * r.getHeight() * scale * scale;
        dirty.clear();
        return pixels;
    };

    juce::AudioBuffer<float> buffer (2, samplesPerTick);
    juce::MidiBuffer midi;
    DrumBus material;
    auto step = [&] (bool audio) {
        if (audio)
        {
            material.fill (buffer);
            processor.processBlock (buffer, midi);
        }
        else
        {
            processor.gainReductionMeterDb.store (3.0f);
        }
        nowMs += sarvik::ui::MirraPanel::tickMs;
    };

    // A first full paint decodes the art; then a second of settling that is not counted.
    dirty.add (panel.getLocalBounds());
    paintDirty();
    for (int i = 0; i < 62; ++i)
    {
        step (moving);
        panel.timerCallback();
        paintDirty();
    }

    const int ticks = (int) (seconds * 1000.0 / sarvik::ui::MirraPanel::tickMs);
    double cpu = 0.0, pixels = 0.0, worst = 0.0;
    for (int i = 0; i < ticks; ++i)
    {
        step (moving);
        const double start = bench::threadCpuSeconds();
        panel.timerCallback();
        if (wholePanel)
            dirty.add (panel.getLocalBounds());
        pixels += paintDirty();
        const double used = bench::threadCpuSeconds() - start;
        cpu += used;
        worst = std::max (worst, used);
    }
    const double span = ticks * sarvik::ui::MirraPanel::tickMs * 0.001;
    processor.releaseResources();
    return { 100.0 * cpu / span, pixels / span, 1000.0 * worst };
}
} // namespace

int main (int argc, char** argv)
{
    const bool quick = argc > 1 && std::strcmp (argv[1], "--quick") == 0;
    const double seconds = quick ? 0.5 : 10.0;

    juce::ScopedJuceInitialiser_GUI juce;

    std::printf ("Open panel, message-thread time over %.1f s of panel life (tick + painting what it asks to repaint)\n", seconds);
    std::printf ("%-28s %12s %16s %14s\n", "case", "% of a core", "pixels painted/s", "worst tick ms");
    for (float scale : { 1.0f, 2.0f })
    {
        for (bool moving : { false, true })
        {
            const auto f = run (scale, moving, seconds);
            char name[64];
            std::snprintf (name, sizeof name, "%d %% (%dx art), %s", (int) (scale * 100.0f), (int) scale,
                           moving ? "needle moving" : "idle");
            std::printf ("%-28s %12.3f %16.0f %14.3f\n", name, f.percentOfCore, f.paintedPixelsPerSecond, f.maxTickMs);
        }
    }

    // For comparison: what repainting the whole panel on every tick would cost.
    for (float scale : { 1.0f, 2.0f })
    {
        const auto f = run (scale, true, seconds, true);
        char name[64];
        std::snprintf (name, sizeof name, "%d %%, whole panel per tick", (int) (scale * 100.0f));
        std::printf ("%-28s %12.3f %16.0f %14.3f\n", name, f.percentOfCore, f.paintedPixelsPerSecond, f.maxTickMs);
    }
    return 0;
}
