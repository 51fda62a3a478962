/*
 * Tests the opto compressor gain cell together with two helpers it uses, a choice crossfade and a
 * soft knee. A Rig converts the product settings record into OptoCell::Settings and prepares the
 * cell. It then feeds generated two-channel detector input in 64-sample blocks and hands each gain
 * pair to a check. Gain and static-gain buffers are prefilled with -7 so that unwritten samples
 * stand out. The cases cover steady reduction against reference values, the 40.4 dB ceiling,
 * linking, non-finite input and settings, switching off and back on, threshold limits, per-channel
 * tolerance, and crossfaded attack/release mode changes made mid-stream.
 */
#include "engine/OptoCell.h"

#include "core/EngineSettings.h"
#include "fixtures/OptoReference.h"

#include "TestConstants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace
{
using enginetest::pi;

// Vox Lift at amount 50 % through the engine settings record.
OptoCell::Settings voxLift (int arMode = 2, int character = 0)
{
    OptoCell::Settings s = OptoCell::Settings::from (
        makeEngineSettings (0, 50.0f, 100.0f, 0.0f, 0.0f, 0.0f, character, 1, false, 18.0f, 1, 1, false));
    // arMode is set after conversion. Per the steady-gain test, mode 0 runs the level path, mode 2
    // the peak path, and mode 1 the larger of the two.
    s.arMode = arMode;
    return s;
}

// Runs a two-channel cell sample by sample (in blocks of 64) and hands every gain pair to a check.
struct Rig
{
    // in, out and statics hold one block at a time and are reassigned every block, so lastGain and
    // statics reflect only the most recent block.
    OptoCell cell;
    std::vector<float> in[2], out[2], link, statics;

    explicit Rig (const OptoCell::Settings& s)
    {
        cell.setParameters (s);
        cell.prepare (enginetest::fs);
    }

    void run (int numSamples, const std::function<float (int, int)>& input, const float* linkAmount = nullptr,
              const std::function<void (int, float, float)>& check = {})
    {
        const int block = 64;
        // Input generators receive the absolute sample index pos + i, so a signal stays continuous
        // across block boundaries.
        for (int pos = 0; pos < numSamples; pos += block)
        {
            const int n = std::min (block, numSamples - pos);
            for (auto& v : in)
                v.assign (static_cast<size_t> (n), 0.0f);
            for (auto& v : out)
                v.assign (static_cast<size_t> (n), -7.0f);
            statics.assign (static_cast<size_t> (n), -7.0f);
            // The link buffer holds the given amount for every sample, but it is passed only when
            // an amount was given; otherwise the cell gets nullptr.
            link.assign (static_cast<size_t> (n), linkAmount != nullptr ? *linkAmount : 0.0f);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    in[c][static_cast<size_t> (i)] = input (c, pos + i);
            const float* det[] = { in[0].data(), in[1].data() };
            float* gains[] = { out[0].data(), out[1].data() };
            // The trailing nullptr means no character curve is supplied.
            cell.process (det, linkAmount != nullptr ? link.data() : nullptr, gains, statics.data(), 2, n, nullptr);
            if (check)
                for (int i = 0; i < n; ++i)
                    check (pos + i, out[0][static_cast<size_t> (i)], out[1][static_cast<size_t> (i)]);
        }
    }

    float lastGain (int channel) const { return out[channel].back(); }
};

std::function<float (int, int)> constant (float v)
{
    return [v] (int, int) { return v; };
}

std::function<float (int, int)> sine (double amplitude, double hz = 997.0)
{
    // The channel argument is ignored, so both channels carry the same sine, at 997 Hz by default.
    return [amplitude, hz] (int, int n) { return static_cast<float> (amplitude * std::sin (2.0 * pi * hz * n / enginetest::fs)); };
}

// A gain of 0.5 gives about -6.02 dB. The tests negate it to read reduction as a positive number.
double db (double gain) { return 20.0 * std::log10 (gain); }
} // namespace

TEST (ChoiceCrossfade, RaisedCosineThenIdle)
{
    ChoiceCrossfade x;
    x.length = 4;
    // settle (0) puts choice 0 in force with no fade running, so next returns the full weight 1.
    x.settle (0);
    EXPECT_EQ (x.next(), 1.0f);
    x.pending = 2;
    // Setting pending starts a raised-cosine fade of 4 steps. Step 1 is 0.5 - 0.5 cos (pi / 4),
    // about 0.146, while choice 0 stays in force.
    EXPECT_NEAR (x.next(), 0.5 - 0.5 * std::cos (pi / 4), 1e-7);
    EXPECT_EQ (x.inForce(), 0);
    x.next();
    x.next();
    // The fourth step reaches 1; the pending choice then becomes the one in force and the fade
    // stops.
    EXPECT_EQ (x.next(), 1.0f);
    EXPECT_EQ (x.inForce(), 2);
    EXPECT_FALSE (x.running());
}

TEST (SoftKnee, SmoothRampLimitedBelowTheCeiling)
{
    // Far below the knee the result is exactly 0.
    EXPECT_EQ (softKnee (-200.0f, 0.6f, 6.0f, 1.0f / 6.0f, 0.0f, 40.4f, 0.7f), 0.0f);
    // The expected value is 0.5 x 6 x log (1 + e^5) = 3 x 5.0067, about 15.02.
    EXPECT_NEAR (softKnee (30.0f, 0.5f, 6.0f, 1.0f / 6.0f, 0.0f, 40.4f, 0.7f), 0.5 * 6.0 * std::log1p (std::exp (5.0)), 1e-3);
    // Far above, float rounding of the soft limit must not carry the result past the ceiling.
    for (float over : { 50.0f, 100.0f, 1000.0f, 1.0e6f })
        EXPECT_LE (softKnee (over, 1.0f, 6.0f, 1.0f / 6.0f, 0.01f, 40.4f, 0.7f), 40.4f) << over;
}

TEST (OptoCell, ThresholdTwentyReturnsExactlyUnityAfterTwentyMilliseconds)
{
    Rig rig (voxLift());
    rig.run (4800, sine (0.9));
    // A 0.9 sine for 4800 samples drives the gain below 0.7, which is more than 3 dB of reduction,
    // before the cell is switched off.
    ASSERT_LT (rig.lastGain (0), 0.7f);

    OptoCell::Settings off = voxLift();
    // Threshold 20 is the off setting here: the gain must climb back to exactly 1 within 960
    // samples.
    off.threshold = 20.0f;
    rig.cell.setParameters (off);
    float previous = rig.lastGain (0);
    rig.run (960, sine (0.9), nullptr, [&] (int n, float g0, float) {
        // Per-sample drops of up to 0.02 are tolerated; a larger drop fails as a dip.
        ASSERT_GE (g0, previous - 0.02f) << n; // fades out, no dip
        previous = g0;
        if (n == 959)
        {
            ASSERT_EQ (g0, 1.0f);
        }
    });

    // Ratio and character moves while off change nothing.
    off.ratio = 10.0f;
    off.character = 2;
    rig.cell.setParameters (off);
    rig.run (9600, sine (0.9), nullptr, [] (int n, float g0, float g1) {
        ASSERT_EQ (g0, 1.0f) << n;
        ASSERT_EQ (g1, 1.0f) << n;
    });
    EXPECT_TRUE (rig.cell.isHeld());
}

TEST (OptoCell, SteadyGainEqualsTheComputedReduction)
{
    struct Case
    {
        int arMode;
        double expectedDb;
    };
    // Constant input 0.5: mode 0 runs the level path, mode 2 the peak path, mode 1 the larger.
    const Case cases[] = { { 0, optoReference::steadyLevelPathDb },
                           { 1, optoReference::steadyLevelPathDb },
                           { 2, optoReference::steadyPeakPathDb } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.arMode);
        Rig rig (voxLift (c.arMode));
        // 96000 samples of constant 0.5 let the envelope settle. The gain must then mirror
        // combinedDb within 0.001 dB and match on both channels.
        rig.run (96000, constant (0.5f));
        const OptoChannel& ch = rig.cell.getChannel (0);
        EXPECT_NEAR (ch.combinedDb, c.expectedDb, 0.01);
        EXPECT_NEAR (db (rig.lastGain (0)), -ch.combinedDb, 1.0e-3);
        EXPECT_EQ (rig.lastGain (0), rig.lastGain (1));
    }
}

TEST (OptoCell, ReductionNeverExceedsTheCeiling)
{
    // 10^(-40.4/20) is about 0.00955. The factor 1 - 1e-5 leaves room for float rounding at the
    // 40.4 dB ceiling.
    const double floorGain = std::pow (10.0, -40.4 / 20.0) * (1.0 - 1.0e-5);
    const float inf = std::numeric_limits<float>::infinity();
    for (int arMode = 0; arMode <= 2; ++arMode)
    {
        for (int character = 0; character <= 3; ++character)
        {
            SCOPED_TRACE (testing::Message() << "mode " << arMode << " character " << character);
            OptoCell::Settings s = voxLift (arMode, character);
            s.threshold = -40.0f;
            s.ratio = 10.0f;
            s.headroom = 24.0f;
            s.cell = 1.0f;
            Rig rig (s);
            // Every 4800 samples the input moves on through huge opposite-sign DC, a sine of
            // amplitude 3000, infinity on every seventh sample, and silence. The 48000 samples
            // cover this cycle two and a half times.
            const auto bursts = [inf] (int c, int n) {
                const int phase = (n / 4800) % 4;
                if (phase == 0)
                    return c == 0 ? 1.0e4f : -1.0e4f;
                if (phase == 1)
                    return static_cast<float> (3.0e3 * std::sin (n * 0.3));
                if (phase == 2)
                    return n % 7 == 0 ? inf : 0.0f;
                return 0.0f;
            };
            rig.run (48000, bursts, nullptr, [floorGain] (int n, float g0, float g1) {
                ASSERT_GE (g0, floorGain) << n;
                ASSERT_GE (g1, floorGain) << n;
                ASSERT_LE (g0, 1.0f) << n;
            });
        }
    }
}

TEST (OptoCell, LinkedChannelsGetEqualGains)
{
    const float full = 1.0f;
    Rig linked (voxLift (1));
    // Only channel 0 carries signal. With full linking, channel 1 must receive exactly the same
    // gain every sample, so it is reduced too.
    linked.run (24000, [] (int c, int n) { return c == 0 ? static_cast<float> (0.8 * std::sin (n * 0.05)) : 0.0f; }, &full,
                [] (int n, float g0, float g1) { ASSERT_EQ (g0, g1) << n; });
    EXPECT_LT (linked.lastGain (1), 0.9f);

    const float none = 0.0f;
    Rig unlinked (voxLift (1));
    unlinked.run (24000, [] (int c, int n) { return c == 0 ? static_cast<float> (0.8 * std::sin (n * 0.05)) : 0.0f; },
                  &none);
    // With link amount 0, the silent channel keeps unity gain while channel 0 is reduced.
    EXPECT_EQ (unlinked.lastGain (1), 1.0f);
    EXPECT_LT (unlinked.lastGain (0), 0.9f);
}

TEST (OptoCell, NonFiniteInputsAndSettingsNeverLeaveTheUnitRange)
{
    const float nan = std::nanf (""), inf = std::numeric_limits<float>::infinity();
    // Fields are filled in declaration order with NaN, infinities, huge values and out-of-range
    // integers.
    const OptoCell::Settings odd[] = {
        { nan, nan, nan, nan, 1, nan, nan, 0 },
        { -inf, inf, inf, -inf, 7, inf, inf, 9 },
        { -1.0e30f, -inf, -inf, inf, -3, -inf, -inf, -2 },
    };
    for (const auto& s : odd)
    {
        Rig rig (voxLift());
        rig.cell.setParameters (s);
        const float amounts[] = { nan, inf, -inf, 0.5f };
        // Each settings row runs with every non-finite link amount and one finite amount, on input
        // that alternates NaN with opposite infinities.
        for (float amount : amounts)
            rig.run (2000, [nan, inf] (int c, int n) { return n % 3 == 0 ? nan : (c == 0 ? inf : -inf); }, &amount,
                     [] (int n, float g0, float g1) {
                         ASSERT_TRUE (g0 >= 0.0f && g0 <= 1.0f) << n;
                         ASSERT_TRUE (g1 >= 0.0f && g1 <= 1.0f) << n;
                     });
        // statics holds only the last block; every static gain there must be positive and at most
        // 1.
        for (float v : rig.statics)
            ASSERT_TRUE (v > 0.0f && v <= 1.0f);
    }

    // A character curve with NaN in it is no worse.
    Rig rig (voxLift());
    std::vector<float> curve (64, nan), a (64, 0.7f), g0 (64), g1 (64);
    const float* det[] = { a.data(), a.data() };
    float* gains[] = { g0.data(), g1.data() };
    // A curve full of NaN is passed while characters 0 and 2 are paired, and the gains must still
    // stay positive and at most 1.
    rig.cell.setCharacterPair (0, 2);
    for (int i = 0; i < 100; ++i)
        rig.cell.process (det, nullptr, gains, nullptr, 2, 64, curve.data());
    for (float g : g0)
        EXPECT_TRUE (g > 0.0f && g <= 1.0f);
}

TEST (OptoCell, WritesNothingWhenThereIsNothingToDo)
{
    std::vector<float> a (32, 0.5f), g0 (32, -7.0f), g1 (32, -7.0f), st (32, -7.0f);
    const float* det[] = { a.data(), a.data() };
    float* gains[] = { g0.data(), g1.data() };

    // A cell that was never prepared, a call with 0 samples, and a call with 0 channels must each
    // leave the -7 fill in both the gains and the statics.
    OptoCell unprepared;
    unprepared.process (det, nullptr, gains, st.data(), 2, 32, nullptr);
    Rig rig (voxLift());
    rig.cell.process (det, nullptr, gains, st.data(), 2, 0, nullptr);
    rig.cell.process (det, nullptr, gains, st.data(), 0, 32, nullptr);
    for (float v : g0)
        ASSERT_EQ (v, -7.0f);
    for (float v : st)
        ASSERT_EQ (v, -7.0f);

    // One channel: channel 0 alone is written.
    float* monoGains[] = { g0.data(), g1.data() };
    // With one channel, channel 0's gains are written and channel 1's buffer keeps the -7 fill.
    rig.cell.process (det, nullptr, monoGains, st.data(), 1, 32, nullptr);
    EXPECT_NE (g0[0], -7.0f);
    for (float v : g1)
        ASSERT_EQ (v, -7.0f);
}

TEST (OptoCell, ThresholdsBelowMinusFortyAreMinusForty)
{
    OptoCell::Settings low = voxLift(), floor = voxLift();
    low.threshold = -100.0f;
    floor.threshold = -40.0f;
    Rig a (low), b (floor);
    // Thresholds of -100 and -40 produce the same derived level and peak thresholds.
    EXPECT_EQ (a.cell.getParams().levelThreshold, b.cell.getParams().levelThreshold);
    EXPECT_EQ (a.cell.getParams().peakThreshold, b.cell.getParams().peakThreshold);
}

TEST (OptoCell, ModeChangeStartsTheEnvelopeFromTheReductionInForce)
{
    Rig rig (voxLift (0));
    rig.run (48000, constant (0.5f));
    const double before = -db (rig.lastGain (0));
    ASSERT_NEAR (before, optoReference::steadyLevelPathDb, 0.01);

    // 0 -> 2 crossfades over 10 ms; the peak path (4 dB) takes over from 7.5 dB, releasing.
    // An envelope started from 0 would pull the reduction down to about 3 dB.
    rig.cell.setParameters (voxLift (2));
    // Tracks the smallest reduction during the crossfade. Staying above 5 dB shows the peak path's
    // envelope was seeded from the 7.5 dB in force rather than from 0.
    double minReduction = 100.0;
    rig.run (480, constant (0.5f), nullptr, [&] (int, float g0, float) { minReduction = std::min (minReduction, -db (g0)); });
    EXPECT_GT (minReduction, 5.0);
    // After 96000 more samples, the reduction settles on the peak-path reference.
    rig.run (96000, constant (0.5f));
    EXPECT_NEAR (-db (rig.lastGain (0)), optoReference::steadyPeakPathDb, 0.01);
}

TEST (OptoCell, SwitchedBackOnStartsFromClearedStates)
{
    OptoCell::Settings on = voxLift (1), off = voxLift (1);
    off.threshold = 20.0f;

    // cycled runs on, then off for 4800 samples, while fresh runs off for the same 28800 samples
    // in total. After both switch on, their next 4800 gains must agree within 1e-6, so nothing
    // from the earlier on period may survive.
    Rig cycled (on);
    cycled.run (24000, constant (0.5f));
    cycled.cell.setParameters (off);
    cycled.run (4800, constant (0.5f));
    cycled.cell.setParameters (on);

    Rig fresh (off);
    fresh.run (28800, constant (0.5f));
    fresh.cell.setParameters (on);

    std::vector<float> a, b;
    cycled.run (4800, constant (0.5f), nullptr, [&] (int, float g, float) { a.push_back (g); });
    fresh.run (4800, constant (0.5f), nullptr, [&] (int, float g, float) { b.push_back (g); });
    ASSERT_EQ (a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_NEAR (a[i], b[i], 1.0e-6f) << i;
}

TEST (OptoCell, StaticGainFollowsRatioAndCharacter)
{
    OptoCell::Settings classic = voxLift();
    classic.ratio = 2.0f;
    Rig rig (classic);
    rig.run (64, constant (0.0f));
    // With silent input and ratio 2, the static gain equals the reference value of -0.0515 dB.
    EXPECT_NEAR (db (rig.statics.back()), -0.0515, 1e-5);

    OptoCell::Settings punch = classic;
    punch.character = 1;
    rig.cell.setParameters (punch);
    rig.run (48000, constant (0.0f));
    // After switching to character 1 and running 48000 samples, the static gain is exactly 1.
    EXPECT_EQ (rig.statics.back(), 1.0f);
}

TEST (OptoCell, UnitToleranceShiftsTheThresholdPerChannel)
{
    Rig rig (voxLift (0));
    UnitTolerance tolerance;
    // A deviation of 0.5 in slot 3 of channel 0 gives that channel a 1 dB threshold offset, while
    // channel 1 keeps none.
    tolerance.deviation[0][3] = 0.5f;
    rig.cell.applyTolerance (tolerance);
    rig.run (48000, constant (0.5f));
    // Channel 0's thresholds sit 1 dB higher, so it reduces less.
    EXPECT_GT (rig.lastGain (0), rig.lastGain (1));
    EXPECT_EQ (rig.cell.getChannel (0).thresholdOffset, 1.0f);

    const float bad[] = { std::nanf (""), INFINITY, -INFINITY, std::nanf (""), INFINITY };
    for (auto& channel : tolerance.deviation)
        std::copy (bad, bad + 5, channel);
    // Non-finite deviations in every slot leave the threshold offset at 0 and the sensitivity at
    // 1.
    rig.cell.applyTolerance (tolerance);
    EXPECT_EQ (rig.cell.getChannel (0).thresholdOffset, 0.0f);
    EXPECT_EQ (rig.cell.getChannel (1).response.sensitivity, 1.0f);
}

TEST (OptoCell, ModeChangedDuringACrossfadeGetsItsOwnTiming)
{
    // A second change lands while the first crossfade still runs; once both have played out the
    // timing must be that of the final mode, not of the one passed through.
    for (const int final : { 1, 2 })
    {
        SCOPED_TRACE (final);
        // passedThrough is the other of modes 1 and 2.
        const int passedThrough = 3 - final;
        Rig rig (voxLift (final));
        rig.run (4800, sine (0.5));
        rig.cell.setParameters (voxLift (passedThrough));
        rig.run (128, sine (0.5));
        rig.cell.setParameters (voxLift (final));
        rig.run (4800, sine (0.5));

        // fresh is only constructed, never run. Its parameters serve as the reference timing for
        // the final mode, including the detector's peak attack coefficient.
        const Rig fresh (voxLift (final));
        const OptoTiming& got = rig.cell.getParams().timing;
        const OptoTiming& want = fresh.cell.getParams().timing;
        EXPECT_EQ (rig.cell.getParams().arModeTo, final);
        EXPECT_EQ (got.releaseSpeed, want.releaseSpeed);
        EXPECT_EQ (got.detectorAttackScale, want.detectorAttackScale);
        EXPECT_EQ (got.attackCoef, want.attackCoef);
        EXPECT_EQ (rig.cell.getDetector (0).getPeakAttackCoef(), fresh.cell.getDetector (0).getPeakAttackCoef());
    }
}
