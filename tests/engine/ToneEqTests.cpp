/*
 * Checks ToneEq, a low and a high shelf, by feeding it sine tones and inspecting both its output
 * and its public state. gainDb measures the settled gain of one configuration at one frequency.
 * The other tests drive retarget and process directly to follow the 20 ms ramp through current,
 * start and remaining, and compare whole buffers or filter states bit for bit. Several tests call
 * retarget before prepare and rely on prepare starting from that target, so a later retarget ramps
 * away from it; FrequencyRampIsGeometric depends on its ramp starting at 100 Hz.
 */
#include "engine/ToneEq.h"

#include "TestConstants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
using enginetest::pi;

// Returns n samples of amplitude * sin(2π f i / fs). Callers regenerate it when they need the
// unprocessed signal again.
std::vector<float> sine (double f, double fs, int n, float amplitude = 0.5f)
{
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = amplitude * (float) std::sin (2.0 * pi * f * i / fs);
    return x;
}

// Steady-state gain in dB of a settled ToneEq at frequency f (mono).
double gainDb (float lowDb, float highDb, float lowHz, float highHz, double f, double fs = 48000.0)
{
    ToneEq eq;
    eq.retarget (lowDb, highDb, lowHz, highHz);
    eq.prepare (fs);
    const int n = (int) fs; // one second: settles well below 20 Hz
    auto x = sine (f, fs, n);
    float* ch[] = { x.data() };
    eq.process (ch, 1, n);
    // Only the last quarter is measured, which leaves three quarters of a second for the shelves
    // to settle.
    const int tail = n / 4;
    double in = 0.0, out = 0.0;
    // Regenerated because x was filtered in place.
    const auto ref = sine (f, fs, n);
    for (int i = n - tail; i < n; ++i)
    {
        in += (double) ref[(size_t) i] * ref[(size_t) i];
        out += (double) x[(size_t) i] * x[(size_t) i];
    }
    // Energy ratio of output to input over the same window, so 10·log10 gives the gain in dB. A 6
    // dB boost multiplies energy by about 3.98 and returns 6.0.
    return 10.0 * std::log10 (out / in);
}

TEST (ToneEq, LowShelfBoostsBelowAndLeavesAbove)
{
    // 10 Hz lies a decade below the 100 Hz corner, so it takes the full shelf gain. 5000 Hz lies
    // far above it and must stay within 0.05 dB of flat.
    EXPECT_NEAR (gainDb (6.0f, 0.0f, 100.0f, 10000.0f, 10.0), 6.0, 0.1);
    EXPECT_NEAR (gainDb (6.0f, 0.0f, 100.0f, 10000.0f, 5000.0), 0.0, 0.05);
    EXPECT_NEAR (gainDb (-6.0f, 0.0f, 100.0f, 10000.0f, 10.0), -6.0, 0.1);
}

TEST (ToneEq, HighShelfCutsAboveAndLeavesBelow)
{
    // Run at 96 kHz so the 40 kHz probe is below Nyquist; 200 Hz sits far under the 10 kHz high
    // corner.
    EXPECT_NEAR (gainDb (0.0f, -6.0f, 100.0f, 10000.0f, 200.0, 96000.0), 0.0, 0.05);
    EXPECT_NEAR (gainDb (0.0f, -6.0f, 100.0f, 10000.0f, 40000.0, 96000.0), -6.0, 0.3);
    EXPECT_NEAR (gainDb (0.0f, 6.0f, 100.0f, 2000.0f, 20000.0, 48000.0), 6.0, 0.2);
}

TEST (ToneEq, FlatAndSteadyLeavesSamplesUntouched)
{
    ToneEq eq;
    eq.prepare (48000.0);
    // Denormal, negative zero, NaN and huge values, with the EQ prepared but never retargeted.
    std::vector<float> a { 0.1f, -1e-38f, 3.0f, -0.0f, std::nanf (""), 1e30f }, b = a;
    float* ch[] = { a.data(), b.data() };
    eq.process (ch, 2, (int32_t) a.size());
    // memcmp compares bit patterns, so the NaN and -0.0 must come out with identical bits in both
    // channels, which EXPECT_EQ on floats could not check.
    EXPECT_EQ (std::memcmp (a.data(), b.data(), a.size() * sizeof (float)), 0);
}

TEST (ToneEq, RampReachesTheTargetsExactlyAndReturnsToFlat)
{
    ToneEq eq;
    eq.prepare (44100.0);
    // 882 samples is 20 ms at 44.1 kHz; the sample counts below are measured against it.
    ASSERT_EQ (eq.rampLength, 882);
    eq.retarget (4.5f, -3.0f, 150.0f, 5000.0f);
    auto x = sine (1000.0, 44100.0, 882);
    float* ch[] = { x.data() };
    // 500 of 882 samples in, the low shelf must stand part-way between 0 and 4.5 dB.
    eq.process (ch, 1, 500);
    EXPECT_GT (eq.current[ToneEq::lowDb], 0.0f);
    EXPECT_LT (eq.current[ToneEq::lowDb], 4.5f);
    // A new target restarts the full ramp from where the shelves stand.
    const float standing = eq.current[ToneEq::lowDb];
    // The target is unchanged, yet the ramp still restarts from the standing value.
    eq.retarget (4.5f, -3.0f, 150.0f, 5000.0f);
    EXPECT_EQ (eq.start[ToneEq::lowDb], standing);
    EXPECT_EQ (eq.remaining, 882);
    eq.process (ch, 1, 500);
    // 500 + 382 = 882 samples, exactly one ramp. The exact float comparisons below need the last
    // step to land on the targets, not merely near them.
    eq.process (ch, 1, 382);
    EXPECT_EQ (eq.remaining, 0);
    EXPECT_EQ (eq.current[ToneEq::lowDb], 4.5f);
    EXPECT_EQ (eq.current[ToneEq::highDb], -3.0f);
    EXPECT_EQ (eq.current[ToneEq::lowHz], 150.0f);
    EXPECT_EQ (eq.current[ToneEq::highHz], 5000.0f);

    // Back to 0 dB on both shelves with the corners unchanged. The 1000 samples below outlast the
    // 882-sample ramp, after which both shelves must be off with cleared states, and a fresh block
    // passes unchanged.
    eq.retarget (0.0f, 0.0f, 150.0f, 5000.0f);
    auto y = sine (1000.0, 44100.0, 1000);
    float* chy[] = { y.data() };
    eq.process (chy, 1, 1000);
    EXPECT_FALSE (eq.channel[0].lowOn || eq.channel[0].highOn);
    EXPECT_EQ (eq.channel[0].low.s1, 0.0);
    EXPECT_EQ (eq.channel[0].high.s1, 0.0);
    auto z = sine (1000.0, 44100.0, 64), untouched = z;
    float* chz[] = { z.data() };
    eq.process (chz, 1, 64);
    EXPECT_EQ (z, untouched);
}

TEST (ToneEq, FrequencyRampIsGeometric)
{
    ToneEq eq;
    // Set before prepare, so the 100 Hz start needs no ramp.
    eq.retarget (6.0f, 0.0f, 100.0f, 10000.0f);
    eq.prepare (48000.0);
    eq.retarget (6.0f, 0.0f, 400.0f, 10000.0f);
    std::vector<float> x (480, 0.25f);
    float* ch[] = { x.data() };
    eq.process (ch, 1, 480); // half of 960
    // Halfway through the 960-sample ramp from 100 to 400 Hz lies the geometric mean sqrt(100·400)
    // = 200. A linear ramp would give 250.
    EXPECT_NEAR (eq.current[ToneEq::lowHz], 200.0f, 0.01f);
    // The gain target did not change, so it must hold exactly 6 dB while the frequency moves.
    EXPECT_EQ (eq.current[ToneEq::lowDb], 6.0f);
}

TEST (ToneEq, OneLongBlockEqualsSeveralShortOnes)
{
    // At both rates the ramps, 882 and 960 samples, end at different points inside the first
    // 1024-sample block.
    for (double fs : { 44100.0, 48000.0 })
    {
        ToneEq one, four;
        one.prepare (fs);
        four.prepare (fs);
        one.retarget (-5.0f, 7.0f, 80.0f, 9000.0f);
        four.retarget (-5.0f, 7.0f, 80.0f, 9000.0f);
        auto a = sine (313.0, fs, 4096), b = sine (1234.0, fs, 4096);
        auto c = a, d = b;
        float* chOne[] = { a.data(), b.data() };
        one.process (chOne, 2, 4096);
        for (int block = 0; block < 4; ++block)
        {
            float* chFour[] = { c.data() + block * 1024, d.data() + block * 1024 };
            four.process (chFour, 2, 1024);
        }
        // Exact equality: splitting 4096 samples into four blocks must not change any bit of the
        // output.
        EXPECT_EQ (a, c) << fs;
        EXPECT_EQ (b, d) << fs;
    }
}

TEST (ToneEq, NonsenseFrequenciesAndRatesGiveFiniteOutput)
{
    // The engine accepts any settings record; a shelf that cannot be designed passes the signal.
    for (double fs : { 8.0, 44100.0, 768000.0 })
    {
        ToneEq eq;
        eq.retarget (6.0f, -6.0f, 0.0f, 1e9f);
        eq.prepare (fs);
        // Any signal will do; the rate given to sine need not match the equaliser's.
        auto x = sine (1.0, 50.0, 512);
        float* ch[] = { x.data() };
        eq.process (ch, 1, 512);
        // Changed mid-stream so that a ramp also runs between unusable corner frequencies.
        eq.retarget (-6.0f, 6.0f, 1e-3f, 0.0f);
        eq.process (ch, 1, 512);
        for (float v : x)
            ASSERT_TRUE (std::isfinite (v)) << fs;
    }
}

TEST (ToneEq, StereoMatchesTwoMonoEqualisersBitForBit)
{
    // Through a ramp, a steady stretch with one channel silent long enough to flush its states,
    // and a ramp back to flat.
    ToneEq stereo, mono[2];
    for (auto* eq : { &stereo, &mono[0], &mono[1] })
    {
        // Settled on the first settings, then ramping to the second from the first block onward.
        eq->retarget (4.0f, -3.0f, 120.0f, 6000.0f);
        eq->prepare (48000.0);
        eq->retarget (-2.0f, 5.0f, 300.0f, 9000.0f);
    }
    const int n = 48000;
    std::vector<float> x[2] = { sine (90.0, 48000.0, n), sine (3000.0, 48000.0, n, 0.3f) };
    // 25000 silent samples on the second channel.
    std::fill (x[1].begin() + 5000, x[1].begin() + 30000, 0.0f);
    std::vector<float> y[2] = { x[0], x[1] };
    for (int at = 0; at < n; at += 500)
    {
        // At sample 40000 all three ramp back to 0 dB with the corners unchanged.
        if (at == 40000)
            for (auto* eq : { &stereo, &mono[0], &mono[1] })
                eq->retarget (0.0f, 0.0f, 300.0f, 9000.0f);
        float* both[] = { x[0].data() + at, x[1].data() + at };
        stereo.process (both, 2, 500);
        for (int c = 0; c < 2; ++c)
        {
            float* one[] = { y[c].data() + at };
            mono[c].process (one, 1, 500);
        }
    }
    EXPECT_EQ (x[0], y[0]);
    EXPECT_EQ (x[1], y[1]);
    // Beyond the outputs, the states and zero counters of both shelves must match, so the stereo
    // run ends in the same state as the two mono runs.
    for (int c = 0; c < 2; ++c)
        for (auto shelf : { &ToneEq::Channel::low, &ToneEq::Channel::high })
        {
            const BiquadSection& a = stereo.channel[c].*shelf;
            const BiquadSection& b = mono[c].channel[0].*shelf;
            EXPECT_EQ (a.s1, b.s1);
            EXPECT_EQ (a.s2, b.s2);
            EXPECT_EQ (a.zeroCount, b.zeroCount);
        }
}

TEST (ToneEq, ChannelsAreIndependentAndNullChannelsSkipped)
{
    ToneEq eq;
    eq.retarget (3.0f, 3.0f, 100.0f, 8000.0f);
    eq.prepare (48000.0);
    auto a = sine (50.0, 48000.0, 256);
    std::vector<float> silent (256, 0.0f);
    float* ch[] = { a.data(), silent.data() };
    eq.process (ch, 2, 256);
    // The boosted neighbour must not leak into the silent channel, which stays exactly zero.
    for (float v : silent)
        ASSERT_EQ (v, 0.0f);
    // Null channel pointers, a null array and a zero length only have to return without crashing;
    // nothing is checked afterwards.
    float* withNull[] = { nullptr, a.data() };
    eq.process (withNull, 2, 256);
    eq.process (nullptr, 2, 256);
    eq.process (ch, 2, 0);
}
} // namespace
