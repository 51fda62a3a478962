// What a DAW sees of the built MIRRA-46.vst3, through JUCE's VST3 hosting.
#include "host/HostUtilities.h"

#include <gtest/gtest.h>

#include <cmath>

using mirra::test::findParameter;
using mirra::test::productIds;
using mirra::test::pumpMessagesUntil;
using mirra::test::Vst3Host;

namespace
{
// Index 0 is read without a size check, so the fixture's SetUp must leave at least one
// description. The values here are what a host shows in its plug-in list.
TEST_F (Vst3Host, DescribesItself)
{
    const auto& d = *descriptions[0];
    EXPECT_EQ (d.name, "MIRRA-46");
    EXPECT_EQ (d.manufacturerName, "Tavrin DSP");
    EXPECT_EQ (d.version, "1.0.1");
    EXPECT_EQ (d.pluginFormatName, "VST3");
    // The category is matched by substring, so the order and separator of its sub-categories do
    // not matter, only that both appear.
    EXPECT_TRUE (d.category.contains ("Fx")) << d.category;
    EXPECT_TRUE (d.category.contains ("Dynamics")) << d.category;
    EXPECT_FALSE (d.isInstrument);
    EXPECT_EQ (plugin->getName(), "MIRRA-46");
    // The plug-in must take MIDI in, since the controller tests send controller 7 through
    // processBlock, but must not report MIDI out.
    EXPECT_TRUE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
}

TEST_F (Vst3Host, OffersThirteenProductParameters)
{
    // One row per product parameter. A null defaultText leaves that parameter's default text
    // unchecked, as for the two switches and the serial.
    struct Expected
    {
        const char* id;
        const char* name;
        bool automatable;
        const char* defaultText;
    };
    const Expected expected[] = {
        { "mode", "Mode", true, "Vox Lift" },       { "amount", "Amount", true, "50 %" },
        { "toneLow", "Tone Low", true, "0.0 dB" },  { "toneHigh", "Tone High", true, "0.0 dB" },
        { "mix", "Mix", true, "100 %" },            { "gain", "Gain", true, "0.0 dB" },
        { "character", "Character", true, "Classic" }, { "bypass", "Bypass", true, nullptr },
        { "os", "Oversampling", true, "2x" },        { "autoGain", "Auto-gain", true, nullptr },
        { "headroom", "Headroom", true, "0 dBFS = +18.0 dBu" }, { "unitSerial", "Unit Serial", false, nullptr },
        { "tolerance", "Tolerance", false, "Light" },
    };

    for (const auto& e : expected)
    {
        auto* p = findParameter (*plugin, e.id);
        ASSERT_NE (p, nullptr) << e.id;
        // A maximum length of 100 keeps the wrapper from shortening names and texts, here and in
        // every getName and getText call below.
        EXPECT_EQ (p->getName (100), e.name) << e.id;
        EXPECT_EQ (p->isAutomatable(), e.automatable) << e.id;
        if (e.defaultText != nullptr)
            EXPECT_EQ (p->getText (p->getDefaultValue(), 100), e.defaultText) << e.id;
    }

    // The wrapper adds hidden MIDI-controller parameters; the product's own are the first 13.
    auto& params = plugin->getParameters();
    // Pointer equality against the lookup by id proves that the first 13 host parameters are
    // exactly productIds in that order, with the wrapper's hidden ones only after them.
    ASSERT_GE (params.size(), 13);
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ (params[i], findParameter (*plugin, productIds[i])) << productIds[i];

    // The host's bypass control must be the product's own "bypass", not a separate one added by
    // the wrapper.
    EXPECT_EQ (plugin->getBypassParameter(), findParameter (*plugin, "bypass"));

    auto* serial = findParameter (*plugin, "unitSerial");
    // The serial's current value is read, not its default, and the test fixes only its "046-"
    // prefix.
    EXPECT_TRUE (serial->getText (serial->getValue(), 100).startsWith ("046-"));
}

TEST_F (Vst3Host, RangesShowAtTheirEnds)
{
    // A hosted VST3 parameter is normalised; its ends and step count show the product's range
    // (JUCE's wrapper publishes no step count for an int parameter, so the serial shows ends only).
    struct Case
    {
        const char* id;
        const char* atZero;
        const char* atOne;
        int steps;
    };
    // 0x7fffffff, the largest int, marks a case whose step count is not compared. The two switches
    // are checked after the loop because no end texts are listed for them.
    const Case cases[] = {
        { "mode", "Vox Lift", "Master", 10 },        { "amount", "0 %", "100 %", 0x7fffffff },
        { "toneLow", "-6.0 dB", "+6.0 dB", 0x7fffffff }, { "toneHigh", "-6.0 dB", "+6.0 dB", 0x7fffffff },
        { "mix", "0 %", "100 %", 0x7fffffff },       { "gain", "-12.0 dB", "+12.0 dB", 0x7fffffff },
        { "character", "Classic", "Air", 4 },        { "os", "1x", "8x", 4 },
        { "headroom", "0 dBFS = +12.0 dBu", "0 dBFS = +24.0 dBu", 0x7fffffff },
        { "unitSerial", "046-0001", "046-9999", 0x7fffffff }, { "tolerance", "Off", "Vintage", 3 },
    };
    for (const auto& c : cases)
    {
        auto* p = findParameter (*plugin, c.id);
        ASSERT_NE (p, nullptr) << c.id;
        // Normalised 0 and 1 must show the first and last choice or the range's ends. For a
        // parameter with n steps, the value k/(n-1) picks step k, so os at 1/3 is its second step,
        // 2x.
        EXPECT_EQ (p->getText (0.0f, 100), c.atZero) << c.id;
        EXPECT_EQ (p->getText (1.0f, 100), c.atOne) << c.id;
        if (c.steps != 0x7fffffff)
            EXPECT_EQ (p->getNumSteps(), c.steps) << c.id;
    }
    EXPECT_EQ (findParameter (*plugin, "bypass")->getNumSteps(), 2);
    EXPECT_EQ (findParameter (*plugin, "autoGain")->getNumSteps(), 2);
}

TEST_F (Vst3Host, TextsGoBothWays)
{
    struct Case
    {
        const char* id;
        const char* typed;
        const char* shown;
    };
    const Case cases[] = {
        { "toneLow", "0.04", "0.0 dB" },  { "toneLow", "-0.06", "-0.1 dB" }, { "toneHigh", "0.25", "+0.2 dB" },
        { "amount", "49.5", "50 %" },     { "mix", "50.5", "50 %" },         { "headroom", "0 dBFS = +20.0 dBu", "0 dBFS = +20.0 dBu" },
        { "headroom", "20", "0 dBFS = +20.0 dBu" }, { "unitSerial", "12-34", "046-0034" }, { "mode", "Drums", "Drums" },
        { "character", "Silk", "Silk" }, { "os", "8x", "8x" },             { "tolerance", "Vintage", "Vintage" },
        { "gain", "nan", "0.0 dB" },      { "gain", "1e999", "0.0 dB" },
    };
    for (const auto& c : cases)
    {
        auto* p = findParameter (*plugin, c.id);
        ASSERT_NE (p, nullptr);
        // getValueForText gives a normalised value, and getText shows the value as stored. Typed
        // text that falls between steps or decimals therefore comes back rounded, as "49.5" shows
        // as "50 %".
        const float value = p->getValueForText (c.typed);
        // "nan" and "1e999" must not become a non-finite value; the test expects both to land on
        // the gain's "0.0 dB".
        EXPECT_TRUE (std::isfinite (value)) << c.id << " " << c.typed;
        EXPECT_EQ (p->getText (value, 100), c.shown) << c.id << " " << c.typed;
    }
}

TEST_F (Vst3Host, FactoryPresetsArePrograms)
{
    // Program 0 is "Default" and the other 43 are factory presets. Indexes 1, 13 and 43, the last,
    // pin the start, a middle and the end of their order.
    ASSERT_EQ (plugin->getNumPrograms(), 44);
    EXPECT_EQ (plugin->getProgramName (0), "Default");
    EXPECT_EQ (plugin->getProgramName (1), "Vocals - Vocal - Lift");
    EXPECT_EQ (plugin->getProgramName (13), "Drums - Drums - Room Crush");
    EXPECT_EQ (plugin->getProgramName (43), "Mastering - Master - Dense Push");
}

TEST_F (Vst3Host, BusLayouts)
{
    using Set = juce::AudioChannelSet;
    // Input buses are added main first, then sidechain, which is why getBus (true, 1) is read as
    // the sidechain further down.
    auto layout = [] (Set in, Set out, Set sidechain) {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (in);
        l.inputBuses.add (sidechain);
        l.outputBuses.add (out);
        return l;
    };

    struct Case
    {
        juce::AudioProcessor::BusesLayout layout;
        bool supported;
        const char* what;
    };
    // Main input and output must both be mono or both stereo. The sidechain may be off, mono or
    // stereo, and quadraphonic is refused on either bus.
    const Case cases[] = {
        { layout (Set::stereo(), Set::stereo(), Set::disabled()), true, "stereo, sidechain off" },
        { layout (Set::mono(), Set::mono(), Set::disabled()), true, "mono, sidechain off" },
        { layout (Set::stereo(), Set::stereo(), Set::stereo()), true, "stereo, stereo sidechain" },
        { layout (Set::stereo(), Set::stereo(), Set::mono()), true, "stereo, mono sidechain" },
        { layout (Set::mono(), Set::mono(), Set::stereo()), true, "mono, stereo sidechain" },
        { layout (Set::mono(), Set::stereo(), Set::disabled()), false, "mono in, stereo out" },
        { layout (Set::stereo(), Set::mono(), Set::disabled()), false, "stereo in, mono out" },
        { layout (Set::quadraphonic(), Set::quadraphonic(), Set::disabled()), false, "quadraphonic main" },
        { layout (Set::stereo(), Set::stereo(), Set::quadraphonic()), false, "quadraphonic sidechain" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (plugin->checkBusesLayoutSupported (c.layout), c.supported) << c.what;

    // The default: stereo in and out, sidechain present but off.
    ASSERT_EQ (plugin->getBusCount (true), 2);
    EXPECT_EQ (plugin->getBus (true, 0)->getCurrentLayout(), Set::stereo());
    // Bus 1 is the sidechain: it exists in the default layout but starts disabled.
    EXPECT_FALSE (plugin->getBus (true, 1)->isEnabled());
    EXPECT_EQ (plugin->getBus (false, 0)->getCurrentLayout(), Set::stereo());
}

class Vst3Audio : public Vst3Host
{
protected:
    // Renders a sine through the plug-in in blocks and returns the first channel's output.
    std::vector<float> render (int numSamples, int blockSize)
    {
        // One buffer is refilled every block because processBlock works in place. A full block is
        // always processed, so a numSamples that is not a multiple of blockSize gives a longer
        // result: 48000 in blocks of 512 makes 94 blocks and 48128 samples.
        std::vector<float> out;
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        for (int start = 0; start < numSamples; start += blockSize)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (c, i, input (start + i));
            plugin->processBlock (buffer, midi);
            for (int i = 0; i < blockSize; ++i)
                out.push_back (buffer.getSample (0, i));
        }
        return out;
    }

    // A 441 Hz sine at a quarter of full scale on a 48 kHz clock. It is defined for negative n
    // too, so input (n - latency) is valid before the delay has passed.
    static float input (int n) { return 0.25f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 441.0 * n / 48000.0); }
};

TEST_F (Vst3Audio, BypassedAudioPassesDelayedByTheReportedLatency)
{
    plugin->prepareToPlay (48000.0, 512);
    setPlain (*plugin, "bypass", 1.0f);
    // The wrapper tells the host of a latency change asynchronously.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return plugin->getLatencySamples() > 0; })); // the default 2x has one
    // This is read only after the pump saw a nonzero latency, so it is the value the host was
    // told, not a stale zero.
    const int latency = plugin->getLatencySamples();

    // Skip the bypass ramp, then the output is the input, delayed, bit for bit.
    const auto out = render (48000, 512);
    // 4800 samples is 0.1 s at 48 kHz, past the bypass ramp. ASSERT_EQ on floats demands the
    // delayed input exactly, and the expected value comes from the same input function.
    for (int n = 4800; n < 48000; ++n)
        ASSERT_EQ (out[(size_t) n], input (n - latency)) << n;
    plugin->releaseResources();
}

TEST_F (Vst3Audio, LatencyFollowsOversampling)
{
    plugin->prepareToPlay (48000.0, 512);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return plugin->getLatencySamples() > 0; }));
    const int at2x = plugin->getLatencySamples();

    // 1x has no latency; the others report the oversampler's.
    setPlain (*plugin, "os", 0.0f);
    // One block is processed after each change before the latency is awaited. With 4 steps, os at
    // 0, 1/3 and 1 selects 1x, 2x and 8x.
    render (512, 512);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return plugin->getLatencySamples() == 0; }));

    setPlain (*plugin, "os", 1.0f / 3.0f);
    render (512, 512);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return plugin->getLatencySamples() == at2x; }));

    setPlain (*plugin, "os", 1.0f);
    render (512, 512);
    // 8x must report at least the 2x latency, not any particular figure.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return plugin->getLatencySamples() > 0 && plugin->getLatencySamples() >= at2x; }));
    plugin->releaseResources();
}

TEST_F (Vst3Host, StateRoundTrip)
{
    setPlain (*plugin, "amount", 0.6f);
    // With 10 steps, 4/9 picks mode's fifth choice. Tolerance at 1 is its last choice, "Vintage",
    // so each value lands exactly on a step.
    setPlain (*plugin, "mode", 4.0f / 9.0f);
    setPlain (*plugin, "tolerance", 1.0f);
    setPlain (*plugin, "gain", 0.75f);

    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    // A second, fresh instance shows the state carries every value, rather than values left behind
    // in the first instance.
    auto fresh = load();
    ASSERT_NE (fresh, nullptr);
    fresh->setStateInformation (state.getData(), (int) state.getSize());

    for (auto id : productIds)
        EXPECT_EQ (findParameter (*fresh, id)->getValue(), findParameter (*plugin, id)->getValue()) << id;

    juce::MemoryBlock again;
    fresh->getStateInformation (again);
    // Saving the restored instance must give the very same bytes, so a restore neither loses nor
    // reorders anything.
    EXPECT_EQ (again, state);
}
} // namespace

namespace
{
// A project recalls the current preset: the host's program and the preset's values.
TEST_F (Vst3Host, StateRecallsTheCurrentPreset)
{
    // The plug-in loads the preset on its own message thread.
    plugin->setCurrentProgram (5);
    // The wait ends once mode leaves 0, so the test relies on program 5 setting a mode other than
    // the first.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return findParameter (*plugin, "mode")->getValue() > 0.0f; }));
    EXPECT_EQ (plugin->getCurrentProgram(), 5);
    // mix is changed after the preset loads, so the saved state is the preset plus an edit, and
    // both must come back.
    setPlain (*plugin, "mix", 0.25f);

    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    auto fresh = load();
    ASSERT_NE (fresh, nullptr);
    fresh->setStateInformation (state.getData(), (int) state.getSize());
    // The fresh instance also takes the program on its own thread, so its program number is
    // awaited before values are compared.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return fresh->getCurrentProgram() == 5; }));
    for (auto id : productIds)
        EXPECT_EQ (findParameter (*fresh, id)->getValue(), findParameter (*plugin, id)->getValue()) << id;
}
} // namespace

TEST_F (Vst3Host, EditorOpensAtItsDesignSizeAndClosesAHundredTimes)
{
    ASSERT_TRUE (plugin->hasEditor());
    for (int cycle = 0; cycle < 100; ++cycle)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr) << cycle;
        editor->addToDesktop (0);
        editor->setVisible (true);
        // The first cycle pumps 200 ms so the editor reaches its size; later cycles give it only 5
        // ms each.
        mirra::test::pumpMessagesFor (cycle == 0 ? 200 : 5);
        if (cycle == 0)
        {
            EXPECT_EQ (editor->getWidth(), 1000);
            EXPECT_EQ (editor->getHeight(), 340);
        }
        // Resetting the unique_ptr deletes the editor. After all 100 cycles the processor must
        // know of no active editor.
        editor.reset();
    }
    EXPECT_EQ (plugin->getActiveEditor(), nullptr);
}
