/*
 * Tests OptoEngine at the frame level through prepare, update, process and the running-state
 * accessors. The tests cover the cases where process must leave the buffer alone, and that block
 * splitting changes no output bit. They also cover latency reporting, repair of bad prepare
 * arguments, and that non-finite settings or samples change nothing. Further tests cover mono
 * equivalence, the dry oversampler's hold, character crossfade sequencing, the meters, and
 * detector timing snapping. Signals, settings and the run driver come from the shared engine test
 * helpers.
 */
#include "EngineTestSignals.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace enginetest;

namespace
{
// The size check comes first, so memcmp never reads past the shorter buffer.
bool bitEqual (const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
}

// Channel 0 and channel 1 of the Stereo buffer are both scanned, and the first non-finite sample
// ends the search.
bool allFinite (const Stereo& s)
{
    for (int c = 0; c < 2; ++c)
        for (float x : s[c])
            if (! std::isfinite (x))
                return false;
    return true;
}


TEST (OptoEngineFrame, LeavesTheBufferUntouchedWhenThereIsNothingToRun)
{
    const auto original = makeNoise (256, 0.5f, 1);
    // Each call works on a fresh copy of the noise. A null channels argument is passed through as
    // null; otherwise the lambda passes pointers to that copy. This means the dummy array only
    // marks the non-null case.
    auto check = [&] (OptoEngine& engine, float* const* channels, int32_t n, int32_t samples, const char* what) {
        auto signal = original;
        float* ptrs[2] = { signal.left.data(), signal.right.data() };
        engine.process (channels == nullptr ? nullptr : ptrs, n, samples, nullptr, 0);
        EXPECT_TRUE (bitEqual (signal.left, original.left) && bitEqual (signal.right, original.right)) << what;
    };
    float* dummy[2] = {};

    OptoEngine unprepared;
    check (unprepared, dummy, 2, 256, "before prepare");

    OptoEngine engine;
    engine.prepare (rate, 256, 2, productSettings());
    check (engine, dummy, 2, 0, "zero samples");
    check (engine, dummy, 2, -5, "negative samples");
    check (engine, dummy, 0, 256, "zero channels");
    check (engine, nullptr, 2, 256, "null channel array");

    // A null pointer inside the array is no channel to process either.
    auto signal = original;
    // A null entry in the array: the engine must still leave the left channel bit for bit as it
    // was.
    float* withHole[2] = { signal.left.data(), nullptr };
    engine.process (withHole, 2, 256, nullptr, 0);
    EXPECT_TRUE (bitEqual (signal.left, original.left));
}

TEST (OptoEngineFrame, OneLongBlockEqualsFourShortOnesBitForBit)
{
    // Ramps, a character crossfade, the dry oversampler and tone ramps all run across the blocks.
    auto before = productSettings (1, 40.0f, 100.0f, 2, 0);
    // Both engines are prepared with `before` and then updated to `after`, so every ramp starts at
    // sample 0 in each.
    auto after = makeEngineSettings (1, 85.0f, 70.0f, 3.0f, 4.0f, -3.0f, 3, 2, true, 21.0f, 733, 2, false);

    const auto input = makeNoise (4096, 0.7f, 7);
    OptoEngine longBlocks, shortBlocks;
    for (auto* e : { &longBlocks, &shortBlocks })
    {
        e->prepare (rate, 1024, 2, before);
        e->update (after);
    }
    auto a = input;
    run (longBlocks, a, 4096);
    auto b = input;
    for (size_t pos = 0; pos < 4096; pos += 1024)
    {
        // Calling update again with unchanged settings before each short block must not disturb
        // the running ramps, or the outputs would differ.
        shortBlocks.update (after);
        run (shortBlocks, b, 1024, 2, pos, pos + 1024);
    }
    EXPECT_TRUE (bitEqual (a.left, b.left));
    EXPECT_TRUE (bitEqual (a.right, b.right));
    // Guards against a trivial pass: the engine must actually have changed the signal.
    EXPECT_FALSE (bitEqual (a.left, input.left));
}

TEST (OptoEngineFrame, LatencyIsTheFreshJuceOversamplerLatencyOfTheChoice)
{
    // Each oversampling choice from 0 to 4 is checked in mono and stereo against a freshly built
    // JUCE oversampler's latency.
    for (int k = 0; k <= 4; ++k)
        for (int channels : { 1, 2 })
        {
            OptoEngine engine;
            engine.prepare (rate, 512, channels, productSettings (0, 50.0f, 100.0f, k));
            EXPECT_EQ (engine.getLatencySamples(), freshJuceLatency (channels, k, 512)) << k;
        }
    // A default-constructed engine that was never prepared reports 0.
    EXPECT_EQ (OptoEngine().getLatencySamples(), 0);

    // The latency follows the choice in the block that sees the change, before the audible switch.
    OptoEngine engine;
    engine.prepare (rate, 512, 2, productSettings (0, 50.0f, 100.0f, 1));
    auto signal = makeNoise (512, 0.3f, 3);
    run (engine, signal, 512);
    engine.update (productSettings (0, 50.0f, 100.0f, 3));
    EXPECT_EQ (engine.getLatencySamples(), freshJuceLatency (2, 3, 512));
    EXPECT_EQ (engine.getRunningFactor(), 1);
    engine.update (productSettings (0, 50.0f, 100.0f, 0));
    EXPECT_EQ (engine.getLatencySamples(), 0);
}

TEST (OptoEngineFrame, PrepareRepairsItsArguments)
{
    const auto settings = productSettings (2, 60.0f);
    const auto input = makeNoise (300, 0.5f, 5);
    OptoEngine repaired, reference;
    // A rate of 0, a block of 0 and 7 channels must produce exactly what 48000, 1 and 2 produce.
    repaired.prepare (0.0, 0, 7, settings);
    reference.prepare (48000.0, 1, 2, settings);
    auto a = input, b = input;
    run (repaired, a, 300);
    run (reference, b, 300);
    EXPECT_TRUE (bitEqual (a.left, b.left));
    EXPECT_TRUE (bitEqual (a.right, b.right));
}

// Every float field the next test damages. fieldIndex in the failure message is the position in
// this list.
constexpr float EngineSettings::*floatFieldsOfRecord[] = {
    &EngineSettings::inTrim,   &EngineSettings::outTrim,   &EngineSettings::gain,       &EngineSettings::mix,
    &EngineSettings::dry,      &EngineSettings::scHpf,     &EngineSettings::scTilt,     &EngineSettings::linkAmt,
    &EngineSettings::attack,   &EngineSettings::release,   &EngineSettings::threshold,  &EngineSettings::ratio,
    &EngineSettings::cell,     &EngineSettings::drive,     &EngineSettings::headroom,   &EngineSettings::toneLowDb,
    &EngineSettings::toneHighDb, &EngineSettings::toneLowHz, &EngineSettings::toneHighHz,
};

TEST (OptoEngineFrame, NonFiniteSettingKeepsTheFieldsLastGoodValue)
{
    auto good = makeEngineSettings (4, 80.0f, 60.0f, 2.0f, 3.0f, -2.0f, 1, 1, true, 20.0f, 1104, 1, false);
    good.scBand = 1;
    good.scTilt = 2.0f;
    const auto input = makeNoise (4800, 0.5f, 11);

    OptoEngine reference;
    reference.prepare (rate, 480, 2, good);
    auto expected = input;
    run (reference, expected, 480);

    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity() };
    int fieldIndex = 0;
    for (auto field : floatFieldsOfRecord)
    {
        for (float value : bad)
        {
            // Each field is damaged alone, once with each bad value. The engine is prepared with
            // good settings and receives the damaged record before every block, so the output must
            // equal the reference run with good settings throughout.
            auto damaged = good;
            damaged.*field = value;
            OptoEngine engine;
            engine.prepare (rate, 480, 2, good);
            auto out = input;
            for (size_t pos = 0; pos < input.size(); pos += 480)
            {
                engine.update (damaged);
                run (engine, out, 480, 2, pos, pos + 480);
            }
            EXPECT_EQ (engine.getSettings().*field, good.*field) << "field " << fieldIndex << " value " << value;
            EXPECT_TRUE (bitEqual (out.left, expected.left) && bitEqual (out.right, expected.right))
                << "field " << fieldIndex << " value " << value;
        }
        ++fieldIndex;
    }

    // Before any good value the construction defaults stand in.
    auto damaged = good;
    damaged.threshold = std::numeric_limits<float>::quiet_NaN();
    OptoEngine engine;
    engine.prepare (rate, 480, 2, damaged);
    // A NaN passed to prepare, with no earlier good value, falls back to the default-constructed
    // EngineSettings value.
    EXPECT_EQ (engine.getSettings().threshold, EngineSettings {}.threshold);
}

TEST (OptoEngineFrame, NonFiniteInputSampleIsHeardAsSilenceAndPoisonsNothing)
{
    for (int os : { 0, 1, 3 })
        for (float poison : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
        {
            // Runs with oversampling choices 0, 1 and 3, since each takes a different signal path.
            const auto settings = makeEngineSettings (0, 70.0f, 60.0f, 0.0f, 3.0f, 3.0f, 3, os, true, 18.0f, 1, 1, false);
            auto clean = makeNoise (9600, 0.5f, 21);
            // The clean signal holds 0 where the poisoned one holds NaN or infinity on the left
            // and their negation on the right. A bit-equal result therefore means each bad sample
            // was processed as exactly zero.
            clean.left[1000] = 0.0f;
            auto poisoned = clean;
            poisoned.left[1000] = poison;
            poisoned.right[3000] = -poison;
            clean.right[3000] = 0.0f;

            OptoEngine a, b;
            a.prepare (rate, 512, 2, settings);
            b.prepare (rate, 512, 2, settings);
            run (a, clean, 512);
            run (b, poisoned, 512);
            EXPECT_TRUE (allFinite (poisoned)) << os;
            EXPECT_TRUE (bitEqual (clean.left, poisoned.left) && bitEqual (clean.right, poisoned.right)) << os;
            // The meters must stay finite too.
            EXPECT_TRUE (std::isfinite (b.inputRms) && std::isfinite (b.outputRms));
        }
}

TEST (OptoEngineFrame, MonoProcessesItsOneBufferOnce)
{
    // With equal channels and a matched unit, a stereo engine's left channel is what a mono engine
    // must produce; a stage that ran twice on the mono buffer would show.
    for (int os = 0; os <= 3; ++os)
    {
        auto settings = makeEngineSettings (6, 75.0f, 60.0f, 1.0f, 2.0f, -2.0f, 2, os, true, 20.0f, 1, 0, false);
        auto stereoIn = makeNoise (6000, 0.6f, 31);
        stereoIn.right = stereoIn.left;
        auto monoIn = stereoIn;

        OptoEngine mono, stereo;
        mono.prepare (rate, 512, 1, settings);
        stereo.prepare (rate, 512, 2, settings);
        auto changed = settings;
        // Switching to character 3 after 2048 samples makes a crossfade run in both engines.
        changed.character = 3;
        for (size_t pos = 0; pos < stereoIn.size(); pos += 512)
        {
            const auto& s = pos < 2048 ? settings : changed;
            mono.update (s);
            stereo.update (s);
            run (mono, monoIn, 512, 1, pos, pos + 512);
            run (stereo, stereoIn, 512, 2, pos, pos + 512);
        }
        EXPECT_TRUE (bitEqual (monoIn.left, stereoIn.left)) << os;
        // The mono and stereo engines must also report exactly the same gain reduction.
        EXPECT_EQ (mono.gainReductionDb, stereo.gainReductionDb) << os;
    }
}

TEST (OptoEngineFrame, SubBlocksLongerThanTheDryRingPrimeTheDryOversamplerAlike)
{
    // The dry oversampler stops after a second without need and restarts primed from the ring;
    // sub-blocks of 1024 must leave the same 256 samples in it as sub-blocks of 256.
    const auto wet = productSettings (2, 60.0f, 100.0f, 2);
    // The two settings differ only in mix, 100 against 50, so only the blend changes whether the
    // dry oversampler is needed.
    const auto blended = productSettings (2, 60.0f, 50.0f, 2);
    const auto input = makeNoise ((size_t) (2.5 * rate), 0.5f, 41);

    Stereo outputs[2];
    const int32_t maxBlocks[2] = { 1024, 256 };
    // Both engines get the same 1024-sample runs; only the maximum block given to prepare differs,
    // 1024 against 256.
    for (int e = 0; e < 2; ++e)
    {
        OptoEngine engine;
        engine.prepare (rate, maxBlocks[e], 2, blended);
        auto signal = input;
        for (size_t pos = 0; pos < signal.size(); pos += 1024)
        {
            const double t = (double) pos / rate;
            // The engine blends before 0.1 s and after 2.2 s and is fully wet in between. The
            // checks straddle one second after the switch to wet near 0.1 s.
            engine.update (t < 0.1 || t > 2.2 ? blended : wet);
            run (engine, signal, 1024, 2, pos, pos + 1024);
            // Held for a second after the blend stops needing it, then stopped.
            if (t > 0.2 && t < 1.05)
            {
                EXPECT_TRUE (engine.isDryOversamplerRunning()) << t;
            }
            if (t > 1.15 && t < 2.2)
            {
                EXPECT_FALSE (engine.isDryOversamplerRunning()) << t;
            }
        }
        outputs[e] = signal;
    }
    EXPECT_TRUE (bitEqual (outputs[0].left, outputs[1].left));
    EXPECT_TRUE (bitEqual (outputs[0].right, outputs[1].right));
}

TEST (OptoEngineFrame, CharacterChangesCrossfadeOneAfterAnother)
{
    auto settings = productSettings (0, 50.0f);
    OptoEngine engine;
    engine.prepare (rate, 512, 2, settings);
    // 30 ms in samples, for example 1440 at 48 kHz. The signal covers three such lengths.
    const int32_t length = (int32_t) std::lround (0.03 * rate);
    auto signal = makeNoise ((size_t) length * 3, 0.3f, 51);

    settings.character = 3;
    // Half a length later, the first crossfade is still running.
    engine.update (settings);
    run (engine, signal, length / 2, 2, 0, (size_t) length / 2);
    EXPECT_TRUE (engine.isCharacterCrossfadeRunning());
    // Two further changes arrive while it runs. After it ends, the next crossfade begins only
    // within the following 16 samples.
    settings.character = 2;
    engine.update (settings);
    settings.character = 1;
    engine.update (settings);
    run (engine, signal, length / 2, 2, (size_t) length / 2, (size_t) length);
    // The first crossfade ended exactly at its length and flipped the slot.
    EXPECT_FALSE (engine.isCharacterCrossfadeRunning());
    EXPECT_EQ (engine.getActiveSlot(), 1);
    run (engine, signal, 16, 2, (size_t) length, (size_t) length + 16);
    EXPECT_TRUE (engine.isCharacterCrossfadeRunning());
    run (engine, signal, 512, 2, (size_t) length + 16, (size_t) length * 3);
    EXPECT_FALSE (engine.isCharacterCrossfadeRunning());
    EXPECT_EQ (engine.getActiveSlot(), 0);
    EXPECT_TRUE (allFinite (signal));
}

TEST (OptoEngineFrame, MetersAreTheRmsOfTheBlockItself)
{
    // Accumulates in double over every sample of the given channels, then divides by the total
    // sample count.
    auto rms = [] (const Stereo& s, int channels) {
        double sum = 0.0;
        for (int c = 0; c < channels; ++c)
            for (float x : s[c])
                sum += (double) x * x;
        return std::sqrt (sum / (double) (s.size() * (size_t) channels));
    };
    // Mix 100 % takes the steady wet path of the output stage, 70 % the per-sample one.
    for (float mix : { 100.0f, 70.0f })
        for (int channels : { 1, 2 })
        {
            OptoEngine engine;
            engine.prepare (rate, 512, channels, productSettings (1, 80.0f, mix, 1));
            auto warm = makeNoise (4800, 0.5f, 81);
            // The 1200-sample warm-up runs settle the gain reduction before the measured block.
            run (engine, warm, 1200, channels);
            const auto input = makeNoise (1200, 0.5f, 82);
            auto output = input;
            run (engine, output, 1200, channels);
            // The meters must match the block's own RMS to one part in a million.
            EXPECT_NEAR (engine.inputRms, rms (input, channels), 1e-6 * rms (input, channels)) << mix << " " << channels;
            EXPECT_NEAR (engine.outputRms, rms (output, channels), 1e-6 * rms (output, channels)) << mix << " " << channels;
            EXPECT_GT (engine.gainReductionDb, 0.0f);
        }
}

TEST (OptoEngineFrame, DetectorTimingSnapsToTheStepGrid)
{
    EngineSettings s;
    s.arStep = true;
    s.attack = 7.0f;
    s.release = 0.4f;
    s.arMode = 5;
    const auto t = makeDetectorTiming (s);
    // By the same reading as the release grid, 7 lies near position 4.1 of 0.5·600^(p/10) and
    // snaps to position 4.
    EXPECT_NEAR (t.attack, 0.5 * std::pow (600.0, 0.4), 1e-4);
    // An out-of-range arMode of 5 comes out as 2.
    EXPECT_EQ (t.arMode, 2);
    // 0.4 s lies at position 3.92 of the release grid: it snaps to position 4.
    EXPECT_NEAR (t.release, 0.05 * std::pow (200.0, 0.4), 1e-6);

    s.arStep = false;
    s.attack = 1000.0f;
    s.release = 0.01f;
    const auto free = makeDetectorTiming (s);
    // Without the step grid, the values are clamped instead: 1000 becomes 300 and 0.01 becomes
    // 0.05.
    EXPECT_EQ (free.attack, 300.0f);
    EXPECT_EQ (free.release, 0.05f);
}
} // namespace
