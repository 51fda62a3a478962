/*
 * Measures the engine from outside: each test prepares an OptoEngine, feeds it signals from the
 * shared test helpers through run(), and checks a property readable from the output buffers or the
 * meters. Those properties are an exact delayed copy once bypassed or at mix 0, dry/wet alignment,
 * the delta output, a gain-reduction meter untouched by colour settings, the static curve, the
 * oversampling switch fade, and the auto-gain time constant and cap. The engine keeps its state
 * between run and update calls, so tests warm it up, change settings with update and carry on
 * running the same buffer from the change point.
 */
#include "EngineTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>

using namespace enginetest;

namespace
{
// Delayed copy check: out[i] == in[i - latency] bit for bit for i in [from, size).
::testing::AssertionResult isDelayedCopy (const std::vector<float>& out, const std::vector<float>& in, int latency,
                                          size_t from)
{
    // Compares bit patterns with memcmp, so a -0.0 in place of 0.0, or any NaN, fails. Output
    // before the latency must be exactly +0.0: with latency 64, out[10] must be 0 and out[100]
    // must equal in[36].
    for (size_t i = from; i < out.size(); ++i)
    {
        const float expected = i >= (size_t) latency ? in[i - (size_t) latency] : 0.0f;
        if (std::memcmp (&out[i], &expected, sizeof (float)) != 0)
            return ::testing::AssertionFailure() << "sample " << i << ": " << out[i] << " != " << expected;
    }
    return ::testing::AssertionSuccess();
}

// A single DFT bin over the whole buffer at any frequency, unwindowed, in dB. A lone impulse of 1
// at index 0 gives 0 dB everywhere, and the 1e-30 keeps an all-zero buffer near -600 dB instead of
// minus infinity.
double magnitudeDb (const std::vector<float>& x, double hz)
{
    std::complex<double> sum;
    // Uses the test rate, so the buffer must have been rendered at that rate.
    const double w = 2.0 * M_PI * hz / rate;
    for (size_t i = 0; i < x.size(); ++i)
        sum += (double) x[i] * std::polar (1.0, -w * (double) i);
    return 20.0 * std::log10 (std::abs (sum) + 1e-30);
}

// The steady gain reduction at the end of a settled sine.
float steadyReduction (const EngineSettings& settings, float amplitude, double hz = 1000.0)
{
    // A fresh engine each call renders 1.5 s of sine in 480-sample blocks, and the meter is read
    // after the last block, so calls share no state.
    OptoEngine engine;
    engine.prepare (rate, 480, 2, settings);
    auto signal = makeSine ((size_t) (1.5 * rate), hz, amplitude);
    run (engine, signal, 480);
    return engine.gainReductionDb;
}

// Covers every oversampling choice, both channel counts and both ways of silencing the wet path.
// After 4800 samples of busy settings, the output from the settled point on must be the input
// delayed by the reported latency, bit for bit.
TEST (OptoEngineMeasurements, BypassAndMixZeroAreTheInputDelayedByTheLatency)
{
    for (int os = 0; os <= 4; ++os)
        for (int channels : { 1, 2 })
            for (bool useBypass : { true, false })
            {
                // Tone, trims, auto gain and character are all away from neutral, so any leak of
                // the processed path would break the bit comparison.
                const auto playing = makeEngineSettings (4, 80.0f, 100.0f, 6.0f, 4.0f, -4.0f, 2, os, true, 22.0f,
                                                         733, 2, false);
                auto quiet = playing;
                if (useBypass)
                    quiet.bypass = true;
                else
                    quiet.mix = 0.0f;

                OptoEngine engine;
                engine.prepare (rate, 512, channels, playing);
                const auto input = makeNoise ((size_t) (0.3 * rate), 0.8f, 61);
                auto signal = input;
                const size_t change = 4800;
                // The first run covers the samples before change with the playing settings; the
                // second continues from change after the update.
                run (engine, signal, 512, channels, 0, change);
                engine.update (quiet);
                run (engine, signal, 512, channels, change);

                // Bypass ramps 20 ms; mix ramps 20 ms and then the dry source moves to clean over 10 ms.
                const size_t settled = change + (size_t) (useBypass ? 0.02 * rate : 0.03 * rate) + 1;
                // Read after the change, so it is the latency in force for the compared stretch.
                const int latency = engine.getLatencySamples();
                for (int c = 0; c < channels; ++c)
                    EXPECT_TRUE (isDelayedCopy (signal[c], input[c], latency, settled))
                        << "os " << os << " channels " << channels << (useBypass ? " bypass" : " mix 0");
            }
}

// Renders an impulse at mix 50 % and mix 100 % for os 0 to 3. The two spectra must agree within
// 0.1 dB at about a hundred frequencies spaced by a factor of 1.07 from 20 Hz to 18 kHz.
TEST (OptoEngineMeasurements, DryAndWetPathsAreAligned)
{
    // At amount 0 the chain is linear enough that mix 50 % and 100 % must share one spectrum; a
    // dry path off by a sample would comb-filter the blend.
    for (int os = 0; os <= 3; ++os)
    {
        std::vector<float> responses[2];
        const float mixes[2] = { 50.0f, 100.0f };
        for (int m = 0; m < 2; ++m)
        {
            OptoEngine engine;
            engine.prepare (rate, 512, 2, productSettings (0, 0.0f, mixes[m], os, 1));
            // 0.2 s of silence first lets each engine settle, so both renders meet the impulse
            // from the same state.
            Stereo silence ((size_t) (0.2 * rate));
            run (engine, silence, 512);
            Stereo impulse (8192);
            // A small impulse keeps the chain in its linear range; only the left channel's
            // response is kept.
            impulse.left[0] = impulse.right[0] = 0.05f;
            run (engine, impulse, 512);
            responses[m] = impulse.left;
        }
        for (double hz = 20.0; hz <= 18000.0; hz *= 1.07)
            EXPECT_NEAR (magnitudeDb (responses[0], hz), magnitudeDb (responses[1], hz), 0.1) << "os " << os << " at " << hz;
    }
}

TEST (OptoEngineMeasurements, DeltaIsTheDryMinusTheGainedSignalInMidSide)
{
    // Mid/side with a loud mid and a quiet side gives unequal gains; at a low level the colour is
    // linear enough that wet + delta must give back the coloured dry (mix 50 % reveals it).
    EngineSettings s = productSettings (3, 100.0f, 100.0f, 0, 1);
    s.stereoMode = 3;
    s.threshold = -40.0f;
    s.ratio = 6.0f;
    s.gain = 0.0f;
    s.drive = 0.0f;
    // Low-level noise. The right channel is then rebuilt as 0.8 of the left plus 0.2 of itself, so
    // the mid is far louder than the side.
    auto input = makeNoise ((size_t) (0.5 * rate), 0.03f, 91);
    for (size_t i = 0; i < input.size(); ++i)
        input.right[i] = 0.8f * input.left[i] + 0.2f * input.right[i];

    // Renders the same input through a fresh engine with only mix and delta changed from s.
    auto render = [&] (float mix, bool delta) {
        auto settings = s;
        settings.mix = mix;
        settings.delta = delta;
        OptoEngine engine;
        engine.prepare (rate, 512, 2, settings);
        auto out = input;
        run (engine, out, 512);
        return out;
    };
    const auto wet = render (1.0f, false);
    const auto half = render (0.5f, false);
    const auto delta = render (1.0f, true);

    for (int c = 0; c < 2; ++c)
    {
        double error = 0.0, dry = 0.0, taken = 0.0;
        // Only the second half is summed, after the detector has settled.
        for (size_t i = input.size() / 2; i < input.size(); ++i)
        {
            // Solving half = (dry + wet) / 2 for dry gives 2·half − wet, the dry path as it leaves
            // the colouring stages.
            const double colouredDry = 2.0 * half[c][i] - wet[c][i];
            error += std::pow (wet[c][i] + delta[c][i] - colouredDry, 2.0);
            dry += colouredDry * colouredDry;
            taken += (double) delta[c][i] * delta[c][i];
        }
        // The delta must carry over a tenth of the dry energy, or a near-silent delta would pass
        // trivially.
        EXPECT_GT (taken, 0.1 * dry) << "the cell must be working hard for this to show anything";
        // The residual must be below 1e-4 of the dry energy, at least 40 dB down.
        EXPECT_LT (error, 1e-4 * dry) << "channel " << c;
    }
}

// The gain-reduction meter over a gated noise programme must read the same, block for block,
// whatever the oversampling, tone, output gain or mix.
TEST (OptoEngineMeasurements, GainReductionIgnoresOversamplingToneGainAndMix)
{
    auto programme = makeNoise ((size_t) (0.6 * rate), 0.9f, 71);
    for (size_t i = 0; i < programme.size(); ++i)
    {
        // The envelope alternates every 4800 samples between full level and 0.15, driving the cell
        // in and out of reduction; the right channel runs at 0.7 of the left's level.
        const float envelope = (i / 4800) % 2 == 0 ? 1.0f : 0.15f;
        programme.left[i] *= envelope;
        programme.right[i] *= envelope * 0.7f;
    }
    // A fresh engine reads gainReductionDb after each 256-sample block, giving one reading per
    // block.
    auto reductions = [&] (const EngineSettings& settings) {
        OptoEngine engine;
        engine.prepare (rate, 256, 2, settings);
        std::vector<float> result;
        auto signal = programme;
        for (size_t pos = 0; pos < signal.size(); pos += 256)
        {
            run (engine, signal, 256, 2, pos, pos + 256);
            result.push_back (engine.gainReductionDb);
        }
        return result;
    };
    const auto reference = reductions (makeEngineSettings (1, 80.0f, 100.0f, 0.0f, 0.0f, 0.0f, 0, 1, false, 18.0f, 1, 1, false));
    // A peak above 3 dB shows the reference actually compresses; otherwise equal all-zero vectors
    // would pass.
    EXPECT_GT (*std::max_element (reference.begin(), reference.end()), 3.0f);

    struct Variation
    {
        int os;
        float toneLow, toneHigh, gain, mix;
    };
    // The last variant is mix 0 with every colour setting moved, so even a fully dry output must
    // leave the detector unchanged.
    const Variation variants[] = { { 0, 0, 0, 0, 100 },  { 2, 0, 0, 0, 100 },   { 3, 0, 0, 0, 100 }, { 1, 6, -6, 0, 100 },
                                 { 1, -6, 6, 12, 100 }, { 1, 0, 0, -12, 100 }, { 1, 0, 0, 0, 30 }, { 3, 3, 3, 5, 0 } };
    for (const auto& v : variants)
    {
        const auto settings = makeEngineSettings (1, 80.0f, v.mix, v.gain, v.toneLow, v.toneHigh, 0, v.os, false,
                                                  18.0f, 1, 1, false);
        // Exact vector equality, so the readings must match bit for bit, not within a tolerance.
        EXPECT_EQ (reductions (settings), reference) << "os " << v.os << " tone " << v.toneLow << "/" << v.toneHigh
                                                     << " gain " << v.gain << " mix " << v.mix;
    }
}

// Headroom shifts the curve decibel for decibel, and there is no reduction at amount 0. Reduction
// never falls as level or amount rises, and an extreme push stays within the cell's ceiling.
TEST (OptoEngineMeasurements, StaticCurveFollowsHeadroomLevelAndAmount)
{
    // +6 dB of headroom moves the curve by 6 dB of input level.
    for (float amplitude : { 0.1f, 0.25f, 0.5f })
    {
        const float low = steadyReduction (productSettings (2, 80.0f, 100.0f, 0, 0, 24.0f), amplitude);
        // The louder sine is 6 dB up, about ×1.995, set against 6 dB less headroom.
        const float high = steadyReduction (productSettings (2, 80.0f, 100.0f, 0, 0, 18.0f),
                                            amplitude * std::pow (10.0f, 6.0f / 20.0f));
        // Above 0.5 dB, so the comparison is made where the curve is active, not between two
        // zeros.
        EXPECT_GT (low, 0.5f) << amplitude;
        EXPECT_NEAR (low, high, 0.05f) << amplitude;
    }

    // Nothing at amount 0; more with level and with amount.
    EXPECT_EQ (steadyReduction (productSettings (1, 0.0f), 1.0f), 0.0f);
    float previous = 0.0f;
    // Six levels from -30 dB to 0 dB in 6 dB steps; each reading must be at least the one before.
    for (float db = -30.0f; db <= 0.0f; db += 6.0f)
    {
        const float r = steadyReduction (productSettings (1, 70.0f), std::pow (10.0f, db / 20.0f));
        EXPECT_GE (r, previous) << db;
        previous = r;
    }
    previous = 0.0f;
    // Amounts 0, 20 and so on up to 100, at half scale.
    for (float amount = 0.0f; amount <= 100.0f; amount += 20.0f)
    {
        const float r = steadyReduction (productSettings (1, amount), 0.5f);
        EXPECT_GE (r, previous) << amount;
        previous = r;
    }

    // The cell's ceiling holds however hard it is pushed.
    EngineSettings extreme = productSettings (1, 100.0f, 100.0f, 0, 0, 24.0f);
    extreme.threshold = -60.0f;
    extreme.ratio = 20.0f;
    // A 100 Hz sine at amplitude 30, about +29.5 dB, against threshold -60 and ratio 20. The 40.4
    // dB limit is the same figure as model entry 39 in the model tests.
    const float hardest = steadyReduction (extreme, 30.0f, 100.0);
    EXPECT_GT (hardest, 20.0f);
    EXPECT_LE (hardest, 40.4f + 0.01f);
}

TEST (OptoEngineMeasurements, OversamplingSwitchFadesOutSwitchesAndFadesIn)
{
    // Bypassed constant input: the output is the delayed input times the switch fade.
    auto settings = productSettings (0, 50.0f, 100.0f, 1);
    settings.bypass = true;
    OptoEngine engine;
    engine.prepare (rate, 1024, 2, settings);
    Stereo level ((size_t) (0.2 * rate));
    // Constant 0.5 makes the latency invisible, so each output sample is 0.5 times the fade gain
    // at that moment.
    std::fill (level.left.begin(), level.left.end(), 0.5f);
    std::fill (level.right.begin(), level.right.end(), 0.5f);
    // 0.2 s of constant level settles the bypassed path before the switch is asked for.
    run (engine, level, 1024);

    // Renders another stretch of constant input through the same engine and returns its left
    // channel; engine state carries over between calls.
    auto block = [&] (size_t length) {
        Stereo s (length);
        std::fill (s.left.begin(), s.left.end(), 0.5f);
        std::fill (s.right.begin(), s.right.end(), 0.5f);
        run (engine, s, 1024);
        return s.left;
    };

    settings.os = 3;
    engine.update (settings);
    const auto fadeOut = block (960);
    // The fade-out falls strictly over the 960-sample block, is still above 0 at sample 958 and
    // exactly 0 at 959; the running factor stays 1 until then.
    for (size_t i = 1; i < 959; ++i)
        ASSERT_LT (fadeOut[i], fadeOut[i - 1]) << i;
    EXPECT_GT (fadeOut[958], 0.0f);
    EXPECT_EQ (fadeOut[959], 0.0f);
    EXPECT_EQ (engine.getRunningFactor(), 1);

    // The next 1440 samples rise strictly and reach exactly 0.5 at the last one, with the engine
    // now at factor 3.
    const auto fadeIn = block (1440);
    EXPECT_EQ (engine.getRunningFactor(), 3);
    for (size_t i = 1; i < 1440; ++i)
        ASSERT_GT (fadeIn[i], fadeIn[i - 1]) << i;
    EXPECT_LT (fadeIn[1438], 0.5f);
    EXPECT_EQ (fadeIn[1439], 0.5f);

    // Going back within the fade-out makes no switch: the fade turns and rises again.
    settings.os = 1;
    engine.update (settings);
    // 480 samples is half of the 960-sample fade-out, so the partial fade must stay above 0.
    const auto partial = block (480);
    settings.os = 3;
    // Asking for the running factor again reverses the fade: back starts above where partial ended
    // and climbs to 0.5, and the factor stays 3.
    engine.update (settings);
    const auto back = block (2000);
    EXPECT_EQ (engine.getRunningFactor(), 3);
    EXPECT_GT (*std::min_element (partial.begin(), partial.end()), 0.0f);
    EXPECT_GT (back.front(), partial.back());
    EXPECT_EQ (back.back(), 0.5f);
}

TEST (OptoEngineMeasurements, AutoGainFollowsTheReductionWithASecondAndAHalfAndStopsAt18dB)
{
    auto settings = productSettings (2, 70.0f, 100.0f, 0);
    const double hz = 1000.0;

    // Find the sine level that holds a steady 6 dB of reduction.
    auto reductionAfter = [&] (float amplitude, double seconds, bool autoGainOn, double* settledTo) {
        OptoEngine engine;
        auto s = settings;
        engine.prepare (rate, 480, 2, s);
        auto warm = makeSine ((size_t) (1.0 * rate), hz, amplitude);
        run (engine, warm, 480);
        s.autoGain = autoGainOn;
        engine.update (s);
        const auto length = (size_t) (seconds * rate);
        auto signal = makeSine (length + warm.size(), hz, amplitude);
        run (engine, signal, 480, 2, warm.size());
        if (settledTo != nullptr)
            *settledTo = engine.getAutoGainDb();
        return engine.getAutoGainDb();
    };
    // Bisection on a log scale: each step tries the geometric mean of lo and hi and moves the
    // bound on its side of 6 dB. Fourteen steps narrow hi/lo from 40 to 40^(1/16384), about
    // 1.0002.
    float lo = 0.05f, hi = 2.0f, amplitude = 0.5f;
    double settled = 0.0;
    for (int i = 0; i < 14; ++i)
    {
        amplitude = std::sqrt (lo * hi);
        // 12 s of auto gain is the settled reading the search compares with 6 dB.
        reductionAfter (amplitude, 12.0, true, &settled);
        (settled < 6.0 ? lo : hi) = amplitude;
    }
    ASSERT_NEAR (settled, 6.0, 0.05);
    // After 1.5 s the reading must be 1 − e^-1 ≈ 63.2 % of the settled value, about 3.79 dB for 6
    // dB, as a one-pole follower with a 1.5 s time constant gives.
    const double atOneAndAHalf = reductionAfter (amplitude, 1.5, true, nullptr);
    EXPECT_NEAR (atOneAndAHalf, settled * (1.0 - std::exp (-1.0)), 0.03);
    EXPECT_NEAR (atOneAndAHalf, 6.0 * (1.0 - std::exp (-1.0)), 0.06);

    // A deep reduction is made up by 18 dB at most.
    auto deep = productSettings (1, 100.0f, 100.0f, 0);
    deep.threshold = -40.0f;
    deep.ratio = 10.0f;
    OptoEngine on, off;
    auto deepOn = deep;
    deepOn.autoGain = true;
    on.prepare (rate, 480, 2, deepOn);
    off.prepare (rate, 480, 2, deep);
    // 10 s of full-scale 200 Hz through two engines that differ only in autoGain.
    auto a = makeSine ((size_t) (10.0 * rate), 200.0, 1.0f);
    auto b = a;
    run (on, a, 480);
    run (off, b, 480);
    // The reported auto gain exceeds 18.5 dB, while the output ratio below shows only 18 dB
    // applied, about ×7.943.
    EXPECT_GT (on.getAutoGainDb(), 18.5);
    // A sample 100 from the end, long after settling; the engine without auto gain must give a
    // nonzero sample to divide by.
    const size_t i = a.size() - 100;
    // Each value is mixed in one byte at a time, lowest byte first, by an xor and then a multiply,
    // so the result depends on every value and on the order of the add calls; runCase must keep
    // feeding meters and samples in one fixed order.
    ASSERT_NE (b.left[i], 0.0f);
    EXPECT_NEAR (a.left[i] / b.left[i], std::pow (10.0, 18.0 / 20.0), 1e-3);
}
} // namespace
