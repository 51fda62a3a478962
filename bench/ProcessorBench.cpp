// Speed and memory of the whole processor (parameters, engine, metering) on the programme
// material of the engine benchmark: real-time factor and ns per stereo frame.
// Usage: mirra_bench_processor [--quick]
//   --quick runs a fraction of a second per case, to show it works.

#include "BenchProgramme.h"

#include "core/MirraProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace bench;

namespace
{
// Converts a plain value to the normalised range through the parameter's own mapping. An unknown
// id is skipped silently.
void setParameter (MirraProcessor& processor, const char* id, float plainValue)
{
    if (auto* p = processor.parameters.getParameter (id))
        p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
}

// Uses a fresh processor per case, set up before prepareToPlay. Only processBlock is timed, in
// thread CPU time, so copying and parameter changes are excluded. Example: 20 s at 48 kHz is
// 960000 frames; 0.5 s of CPU gives RTF 40 and 520.8 ns per frame.
Result timeProcessor (const Programme& programme, double rate, const Case& c)
{
    MirraProcessor processor;
    setParameter (processor, "mode", 0.0f);
    setParameter (processor, "amount", 50.0f);
    setParameter (processor, "mix", c.mix);
    setParameter (processor, "os", (float) c.os);
    setParameter (processor, "toneLow", 1.0f);
    setParameter (processor, "toneHigh", -1.0f);
    // Makes the processor's own rate and block size match before it is prepared.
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
        // Shrinks the buffer without reallocating for a short last block: at 44.1 kHz, 882000
        // frames leave 336 after 1722 full blocks. clear zeroes any channels beyond the two
        // filled.
        buffer.setSize (buffer.getNumChannels(), len, false, false, true);
        buffer.clear();
        buffer.copyFrom (0, 0, programme.left.data() + pos, len);
        buffer.copyFrom (1, 0, programme.right.data() + pos, len);
        // Cycles 0 to 3 every half second: at 48 kHz the block at 24064 falls in period 1. The
        // parameter is set only when the value changes, not on every block.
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

    {
        MirraProcessor processor;
        // Read after construction, so only prepareToPlay's allocations count.
        const size_t beforePrepare = heapInUse();
        processor.prepareToPlay (48000.0, blockSize);
        std::printf ("Processor prepareToPlay: %.2f MiB allocated\n",
                     (double) (heapInUse() - beforePrepare) / 1048576.0);
    }

    printTable ("processor", quick, timeProcessor);
    return 0;
}
