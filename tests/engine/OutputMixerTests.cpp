/*
 * Checks the output mixer that combines clean dry, coloured dry, wet and delta stereo signals into
 * one output. Each test builds a mixer prepared at 48 kHz and jumped straight to its settings,
 * feeds MixRun's four noise signals through it one frame per call, and compares the output with
 * one input or a blend of inputs. At 48 kHz, 960 frames are 20 ms and 480 frames are 10 ms, which
 * sets the frame counts checked. needsColouredDry is checked after runs and retargets to show when
 * the coloured dry is required.
 */
#include "engine/OutputMixer.h"

#include "ColourTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace colour_test;

namespace
{
// Four different stereo signals and the mixer's output, one sample per call.
struct MixRun
{
    // Each signal holds 2*n interleaved samples from noise with its own last argument (1 to 4), so
    // the tests can tell which input reached the output.
    explicit MixRun (int n) : clean (noise (2 * n, 1.0f, 1)), coloured (noise (2 * n, 1.0f, 2)),
                              wet (noise (2 * n, 1.0f, 3)), delta (noise (2 * n, 1.0f, 4)), out ((size_t) (2 * n)) {}

    // Frames run from from up to to, and to < 0 means all n frames. Each process call points at
    // one frame's interleaved pair, so a test can split a run into two calls and check the mixer
    // between them.
    void run (OutputMixer& mixer, int from = 0, int to = -1)
    {
        const int n = (int) out.size() / 2;
        for (int i = from; i < (to < 0 ? n : to); ++i)
            mixer.process (&clean[2 * (size_t) i], &coloured[2 * (size_t) i], &wet[2 * (size_t) i],
                           &delta[2 * (size_t) i], &out[2 * (size_t) i], 2);
    }

    std::vector<float> clean, coloured, wet, delta, out;
};

// Jumping straight to the settings leaves no ramp running when the test starts. dryDb defaults to
// -48, which the targets table maps to a dry level of 0.
OutputMixer preparedMixer (float mix, float dryDb = -48.0f, bool delta = false)
{
    EngineSettings s;
    s.mix = mix;
    s.dry = dryDb;
    s.delta = delta;
    OutputMixer m;
    m.prepare (48000.0);
    m.jumpTo (s);
    return m;
}

// Requires exact equality from index from onwards and reports the first index that differs.
void expectRange (const std::vector<float>& got, const std::vector<float>& want, size_t from)
{
    for (size_t i = from; i < got.size(); ++i)
        ASSERT_EQ (got[i], want[i]) << i;
}
} // namespace

TEST (OutputMixer, FullMixIsTheWetSignalBitForBit)
{
    auto mixer = preparedMixer (1.0f);
    MixRun r (500);
    r.run (mixer);
    expectRange (r.out, r.wet, 0);
    EXPECT_FALSE (mixer.needsColouredDry());
}

TEST (OutputMixer, MixRestingAtZeroIsTheCleanDryBitForBit)
{
    // Resting from the start.
    auto mixer = preparedMixer (0.0f);
    MixRun r (100);
    r.run (mixer);
    expectRange (r.out, r.clean, 0);

    // Coming from full wet: 20 ms of mix ramp on the coloured dry, then 10 ms blending to the clean dry.
    auto moving = preparedMixer (1.0f);
    EngineSettings s;
    s.mix = 0.0f;
    moving.setTargets (s);
    // 2000 frames cover 960 for the mix ramp and 480 for the blend, and the rest check that the
    // output stays clean.
    MixRun m (2000);
    m.run (moving, 0, 960);
    EXPECT_TRUE (moving.needsColouredDry());
    EXPECT_EQ (m.out[2 * 959], m.coloured[2 * 959]); // the mix landed on 0: coloured dry still
    m.run (moving, 960, 2000);
    // Frame 1199 is the 240th of the 480 blend frames, so clean and coloured each weigh one half.
    EXPECT_NEAR (m.out[2 * 1199], 0.5f * (m.coloured[2 * 1199] + m.clean[2 * 1199]), 1e-6); // blend halfway
    // From frame 960 + 480 = 1440 on, every sample is exactly the clean input.
    expectRange (m.out, m.clean, 2 * (960 + 480));
    EXPECT_FALSE (moving.needsColouredDry());

    // Raising the mix again starts from the coloured dry.
    s.mix = 0.5f;
    moving.setTargets (s);
    EXPECT_TRUE (moving.needsColouredDry());
}

TEST (OutputMixer, ParallelDryIsScaledByTheMix)
{
    auto mixer = preparedMixer (0.5f, 0.0f); // dry level 0 dB, clean blend 0
    MixRun r (50);
    r.run (mixer);
    for (size_t i = 0; i < r.out.size(); ++i)
        ASSERT_NEAR (r.out[i], 0.5f * r.wet[i] + r.coloured[i], 1e-6) << i;
    EXPECT_TRUE (mixer.needsColouredDry());

    auto wetPlusDry = preparedMixer (1.0f, -6.0f);
    MixRun w (10);
    w.run (wetPlusDry);
    // -6 dB is 10^(-6/20) ≈ 0.501 as a linear gain on the coloured dry, which is added to the full
    // wet signal.
    const float d = std::pow (10.0f, -6.0f / 20.0f);
    for (size_t i = 0; i < w.out.size(); ++i)
        ASSERT_NEAR (w.out[i], w.wet[i] + d * w.coloured[i], 1e-6) << i;
    EXPECT_TRUE (wetPlusDry.needsColouredDry());
}

TEST (OutputMixer, DeltaReplacesTheOutputOnceRamped)
{
    auto mixer = preparedMixer (0.7f);
    EngineSettings s;
    s.mix = 0.7f;
    s.delta = true;
    mixer.setTargets (s);
    // deltaActive turns true as soon as the target is set, before any sample is processed.
    EXPECT_TRUE (mixer.deltaActive());
    MixRun r (1500);
    r.run (mixer);
    // Frame 479 is the 480th of a 960-frame delta ramp, so the output sits halfway between the
    // mix-0.7 blend of coloured and wet and the delta signal.
    const size_t half = 2 * 479;
    const float mixed = r.coloured[half] + (r.wet[half] - r.coloured[half]) * 0.7f;
    EXPECT_NEAR (r.out[half], mixed + (r.delta[half] - mixed) * 0.5f, 1e-5);
    expectRange (r.out, r.delta, 2 * 960);
    EXPECT_TRUE (mixer.needsColouredDry());
    // With delta on, the coloured dry is needed even at mix 1 or mix 0.
    EXPECT_TRUE (preparedMixer (1.0f, -48.0f, true).needsColouredDry());
    EXPECT_TRUE (preparedMixer (0.0f, -48.0f, true).needsColouredDry());
}

TEST (OutputMixer, TargetsFromSettings)
{
    struct Case
    {
        float mix, dry;
        bool delta;
        OutputMixer::Targets want;
    };
    // Mix is limited to 0..1 and NaN mix gives 1. Dry is turned from dB into linear gain: -48 dB
    // and below, and NaN, give 0, and values above +6 dB are capped, so 12 dB gives 10^(6/20) ≈
    // 2.0. Delta on gives 1.
    const Case cases[] = {
        { 0.3f, -48.0f, false, { 0.3f, 0.0f, 0.0f } },
        { -1.0f, -60.0f, true, { 0.0f, 0.0f, 1.0f } },
        { 2.0f, 0.0f, false, { 1.0f, 1.0f, 0.0f } },
        { 1.0f, 12.0f, false, { 1.0f, std::pow (10.0f, 6.0f / 20.0f), 0.0f } },
        { 1.0f, -47.0f, false, { 1.0f, std::pow (10.0f, -47.0f / 20.0f), 0.0f } },
        { std::nanf (""), std::nanf (""), false, { 1.0f, 0.0f, 0.0f } },
    };
    for (const auto& c : cases)
    {
        EngineSettings s;
        s.mix = c.mix;
        s.dry = c.dry;
        s.delta = c.delta;
        const auto t = OutputMixer::targetsFor (s);
        // Mix and delta must match exactly, but the dry level comes from pow, so it is compared
        // with float tolerance.
        EXPECT_EQ (t.mix, c.want.mix) << c.mix;
        EXPECT_FLOAT_EQ (t.dryLevel, c.want.dryLevel) << c.dry;
        EXPECT_EQ (t.delta, c.want.delta);
    }
}
