/*
 * Tests the processor as a host sees it: how latency changes reach listeners, how odd buffer
 * shapes are handled, its identity and program list, its per-instance unit serials, and how
 * parameters map into EngineSettings. LatencyWatcher records each latency that is announced, and
 * setParameter and processSilence drive the processor the way a host would. oversamplerLatency
 * builds a JUCE oversampler of the same kind, so the expected latencies are computed rather than
 * written out as numbers.
 */
#include "core/MirraProcessor.h"
#include "core/ParameterLayout.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <set>

namespace
{
// Keeps only the notifications that have latencyChanged set, so told lists each latency published,
// in order.
struct LatencyWatcher : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor* p, const ChangeDetails& details) override
    {
        if (details.latencyChanged)
            told.push_back (p->getLatencySamples());
    }
    std::vector<int> told;
};

// The plain value is in the parameter's own range and is converted to 0..1 before the host-style
// set.
void setParameter (MirraProcessor& p, const char* id, float plain)
{
    auto* param = p.parameters.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (plain));
}

// The defaults are two channels of 480 samples, which is 10 ms at 48 kHz.
void processSilence (MirraProcessor& p, int numChannels = 2, int numSamples = 480)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    buffer.clear();
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
}

// Stages counts 2x steps (1 is 2x, 2 is 4x, 3 is 8x). It builds a two-channel half-band polyphase
// IIR oversampler with max quality and integer latency, prepares it for 480-sample blocks and
// rounds its latency.
int oversamplerLatency (int stages)
{
    if (stages == 0)
        return 0;
    juce::dsp::Oversampling<float> os (2, (size_t) stages, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, true);
    os.initProcessing (480);
    return (int) std::lround (os.getLatencyInSamples());
}

// prepareToPlay announces the latency at once; after that, processBlock picks up changes, but only
// publishPendingLatency (the timer path) announces them.
TEST (Processor, LatencyIsPublishedAtOnceInPrepareAndOtherwiseOnlyByTheTimer)
{
    MirraProcessor p;
    LatencyWatcher watcher;
    p.addListener (&watcher);

    p.prepareToPlay (48000.0, 480);
    // The default setting is one stage, which is 2x.
    ASSERT_EQ (watcher.told, std::vector<int> ({ oversamplerLatency (1) })); // the default 2x
    EXPECT_EQ (p.getLatencySamples(), oversamplerLatency (1));

    // 2x -> 4x: the block sees it, the host hears of it only at the timer.
    setParameter (p, sarvik::ids::os, 2.0f);
    // The block applies the new setting, but the latency reported to the host is unchanged until
    // it is published.
    processSilence (p);
    EXPECT_EQ (p.getLatencySamples(), oversamplerLatency (1));
    p.publishPendingLatency();
    EXPECT_EQ (p.getLatencySamples(), oversamplerLatency (2));
    // There are two announcements: one from prepare and one from this publish.
    EXPECT_EQ (watcher.told.size(), 2u);

    // 4x -> 8x -> 4x before the timer: nothing new reaches the host.
    setParameter (p, sarvik::ids::os, 3.0f);
    processSilence (p);
    setParameter (p, sarvik::ids::os, 2.0f);
    processSilence (p);
    p.publishPendingLatency();
    // The pending latency equals the one already published, so no notification is sent.
    EXPECT_EQ (watcher.told.size(), 2u);
    EXPECT_EQ (p.getLatencySamples(), oversamplerLatency (2));

    // A timer tick with nothing pending does nothing.
    p.publishPendingLatency();
    EXPECT_EQ (watcher.told.size(), 2u);

    // 1x has none.
    setParameter (p, sarvik::ids::os, 0.0f);
    processSilence (p);
    p.publishPendingLatency();
    // Setting 0 means no oversampling, which gives zero latency.
    EXPECT_EQ (p.getLatencySamples(), 0);
    p.removeListener (&watcher);
}

TEST (Processor, OddBuffersAreSafe)
{
    MirraProcessor p;
    p.prepareToPlay (48000.0, 512);

    // Fewer buffer channels than the main bus has: the engine never reads past the buffer.
    processSilence (p, 1, 256);

    // An empty block runs neither the engine nor the meters.
    p.inputMeterDb.store (-42.0f);
    // The -42 value is a marker: it is unchanged only if the meters skipped the zero-length block.
    processSilence (p, 2, 0);
    EXPECT_EQ (p.inputMeterDb.load(), -42.0f);

    // Channels beyond the main bus (sidechain, spares) pass through untouched.
    juce::AudioBuffer<float> buffer (4, 256);
    // Each channel gets its own constant, 0.1 × (c + 1), so the later check can tell the channels
    // apart; channels 2 and 3 must keep 0.3 and 0.4.
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < 256; ++i)
            buffer.setSample (c, i, 0.1f * (float) (c + 1));
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    for (int c = 2; c < 4; ++c)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (buffer.getSample (c, i), 0.1f * (float) (c + 1));
}

TEST (Processor, IdentityAndPrograms)
{
    MirraProcessor p;
    EXPECT_EQ (p.getName(), "MIRRA-46");
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_EQ (p.getBypassParameter(), p.parameters.getParameter ("bypass"));
    // There are 44 programs, indexed 0..43, and names outside that range come back empty.
    EXPECT_EQ (p.getNumPrograms(), 44);
    EXPECT_EQ (p.getProgramName (-1), "");
    EXPECT_EQ (p.getProgramName (44), "");
    EXPECT_EQ (p.getProgramName (0), "Default");
    EXPECT_EQ (p.getProgramName (1), "Vocals - Vocal - Lift");
}

TEST (Processor, DefaultUnitSerialsAreDrawnPerInstance)
{
    std::set<float> serials;
    for (int i = 0; i < 6; ++i)
    {
        MirraProcessor p;
        const float serial = p.parameters.getRawParameterValue (sarvik::ids::unitSerial)->load();
        // Each new instance draws its serial from 2..9999.
        EXPECT_GE (serial, 2.0f);
        EXPECT_LE (serial, 9999.0f);
        serials.insert (serial);
    }
    // Six instances must not all draw the same serial.
    EXPECT_GT (serials.size(), 1u);
}

TEST (Processor, EngineSettingsFollowTheParameters)
{
    MirraProcessor p;
    setParameter (p, sarvik::ids::mode, 4.0f);
    setParameter (p, sarvik::ids::amount, 100.0f);
    setParameter (p, sarvik::ids::mix, 60.0f);
    setParameter (p, sarvik::ids::gain, -3.0f);
    setParameter (p, sarvik::ids::character, 2.0f);
    setParameter (p, sarvik::ids::os, 3.0f);
    setParameter (p, sarvik::ids::autoGain, 1.0f);
    setParameter (p, sarvik::ids::headroom, 24.0f);
    setParameter (p, sarvik::ids::unitSerial, 733.0f);
    setParameter (p, sarvik::ids::tolerance, 2.0f);
    setParameter (p, sarvik::ids::bypass, 1.0f);

    const auto s = p.readEngineSettings();
    // With amount at 100, the threshold is the full-amount value from the chosen mode's tuning.
    EXPECT_EQ (s.threshold, modeTunings[4].thresholdFull);
    // Mix is stored as a percentage and reaches the engine as a fraction, so 60 becomes 0.6.
    EXPECT_FLOAT_EQ (s.mix, 0.6f);
    EXPECT_EQ (s.outTrim, -3.0f);
    EXPECT_EQ (s.character, 2);
    EXPECT_EQ (s.os, 3);
    EXPECT_TRUE (s.autoGain);
    EXPECT_EQ (s.headroom, 24.0f);
    EXPECT_EQ (s.unitSerial, 733);
    EXPECT_EQ (s.tolerance, 2);
    EXPECT_TRUE (s.bypass);
}
} // namespace
