/*
 * Checks SidechainFilter, a chain of optional high-pass, tilt and band-focus stages set from a
 * corner frequency, a tilt in dB and a band index. The helpers build sines at enginetest::fs and
 * measure steady gain as an RMS ratio over the second half of a 48000-sample run. Runs are
 * processed in 37-sample blocks so that block boundaries fall at odd positions. Tests cover when
 * stages switch on or off, the response at chosen frequencies, the fades when a stage engages or
 * disengages, limits on corners and band index, and recovery from a NaN sample.
 */
#include "engine/SidechainFilter.h"

#include "core/EngineSettings.h"

#include "TestConstants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
using enginetest::pi;

std::vector<float> sineAtRate (double hz, int n, double amplitude = 0.5)
{
    std::vector<float> x (static_cast<size_t> (n));
    for (int i = 0; i < n; ++i)
        x[static_cast<size_t> (i)] = static_cast<float> (amplitude * std::sin (2.0 * pi * hz * i / enginetest::fs));
    return x;
}

double rms (const std::vector<float>& x, size_t from)
{
    double sum = 0.0;
    for (size_t i = from; i < x.size(); ++i)
        sum += static_cast<double> (x[i]) * x[i];
    // Averages over x.size() - from samples, so from must be below the size or the division is by
    // zero.
    return std::sqrt (sum / static_cast<double> (x.size() - from));
}

// Steady gain in dB of the filter at one frequency, processed in odd-sized blocks.
double filterGainDb (SidechainFilter& filter, double hz)
{
    const int n = 48000;
    std::vector<float> x = sineAtRate (hz, n), y = x;
    for (int pos = 0; pos < n; pos += 37)
    {
        float* ch[] = { y.data() + pos };
        filter.process (ch, 1, std::min (37, n - pos));
    }
    // The ratio of output to input RMS is in dB. Skipping the first half leaves out the filter's
    // start-up transient.
    return 20.0 * std::log10 (rms (y, n / 2) / rms (x, n / 2));
}

SidechainFilter preparedFilter (float hpf, float tilt, int band)
{
    SidechainFilter f;
    // The brace list gives the high-pass corner, then the tilt, then the band index.
    f.prepare (enginetest::fs, { hpf, tilt, band });
    return f;
}
} // namespace

TEST (SidechainFilter, AllStagesOffPassesSamplesUntouched)
{
    // Corners of 0, 19.99 Hz and NaN all leave the high-pass off. With no tilt and band 0 nothing
    // runs, so samples pass bit for bit.
    for (float hpf : { 0.0f, 19.99f, std::nanf ("") })
    {
        SidechainFilter f = preparedFilter (hpf, 0.0f, 0);
        EXPECT_FALSE (f.isActive());
        std::vector<float> x = sineAtRate (100.0, 1000), y = x;
        float* ch[] = { y.data(), y.data() };
        f.process (ch, 2, 1000);
        EXPECT_EQ (x, y);
    }
}

TEST (SidechainFilter, ModeSettingsEngageTheirStages)
{
    // Vox Lift has an 80 Hz high-pass and no tilt; Bass has neither.
    const auto settings = [] (int mode) {
        return makeEngineSettings (mode, 50.0f, 100.0f, 0.0f, 0.0f, 0.0f, 0, 1, false, 18.0f, 1, 1, false);
    };
    SidechainFilter vox, bass;
    vox.prepare (enginetest::fs, SidechainFilter::Parameters::from (settings (0)));
    bass.prepare (enginetest::fs, SidechainFilter::Parameters::from (settings (5)));
    EXPECT_TRUE (vox.isActive());
    EXPECT_FALSE (bass.isActive());
    // -3.01 dB at 80 Hz is the Butterworth corner gain.
    EXPECT_NEAR (filterGainDb (vox, 80.0), -3.01, 0.05);

    EngineSettings wild = settings (0);
    wild.scBand = 9;
    // Band index 9 is limited to 2.
    EXPECT_EQ (SidechainFilter::Parameters::from (wild).scBand, 2);
}

TEST (SidechainFilter, HighPassIsButterworthAtItsCorner)
{
    SidechainFilter f = preparedFilter (80.0f, 0.0f, 0);
    EXPECT_NEAR (filterGainDb (f, 80.0), -3.01, 0.05);
    f.reset();
    // One octave below the corner, a second-order Butterworth has power gain 1/(1 + 2^4) = 1/17,
    // about -12.3 dB.
    EXPECT_NEAR (filterGainDb (f, 40.0), -10.0 * std::log10 (17.0), 0.1);
    f.reset();
    EXPECT_NEAR (filterGainDb (f, 2000.0), 0.0, 0.01);

    SidechainFilter top = preparedFilter (800.0f, 0.0f, 0); // limited to 500 Hz
    EXPECT_NEAR (filterGainDb (top, 500.0), -3.01, 0.05);
}

TEST (SidechainFilter, TiltPivotsAtOneKilohertz)
{
    SidechainFilter f = preparedFilter (0.0f, 6.0f, 0);
    // A 6 dB setting gives -3 dB at 20 Hz, 0 dB at 1 kHz and +3 dB at 20 kHz, split evenly about
    // the pivot.
    EXPECT_NEAR (filterGainDb (f, 20.0), -3.0, 0.1);
    f.reset();
    EXPECT_NEAR (filterGainDb (f, 1000.0), 0.0, 0.1);
    f.reset();
    EXPECT_NEAR (filterGainDb (f, 20000.0), 3.0, 0.2);
}

TEST (SidechainFilter, TiltBackToZeroSwitchesItselfOff)
{
    SidechainFilter f = preparedFilter (0.0f, 6.0f, 0);
    // Tilt goes back to 0 with the other stages off. After 2000 samples, which is past the fade,
    // the filter reports inactive and later samples pass exactly.
    f.setParameters ({ 0.0f, 0.0f, 0 });
    std::vector<float> x = sineAtRate (300.0, 2000), y = x;
    float* ch[] = { y.data() };
    f.process (ch, 1, 2000);
    EXPECT_FALSE (f.isActive());
    std::vector<float> after = sineAtRate (300.0, 500), copy = after;
    float* ch2[] = { copy.data() };
    f.process (ch2, 1, 500);
    EXPECT_EQ (after, copy);
}

TEST (SidechainFilter, BandFocusHasUnityGainAtItsCentre)
{
    SidechainFilter f = preparedFilter (0.0f, 0.0f, 1);
    // Band 1 has 0 dB at 1 kHz and cuts 100 Hz and 10 kHz by more than 10 dB. Bands 2 and 3 are
    // both checked for 0 dB at 3 kHz.
    EXPECT_NEAR (filterGainDb (f, 1000.0), 0.0, 0.05);
    f.reset();
    EXPECT_LT (filterGainDb (f, 100.0), -10.0);
    f.reset();
    EXPECT_LT (filterGainDb (f, 10000.0), -10.0);

    for (int band : { 2, 3 })
    {
        SidechainFilter g = preparedFilter (0.0f, 0.0f, band);
        EXPECT_NEAR (filterGainDb (g, 3000.0), 0.0, 0.05);
    }
}

TEST (SidechainFilter, EngagingFromOffFadesInAtTheNewCorner)
{
    // One filter switched on while running, one prepared on: after the 10 ms fade they agree.
    SidechainFilter live = preparedFilter (0.0f, 0.0f, 0);
    SidechainFilter reference = preparedFilter (80.0f, 0.0f, 0);
    live.setParameters ({ 80.0f, 0.0f, 0 });

    std::vector<float> x = sineAtRate (50.0, 2000), a = x, b = x;
    float* chA[] = { a.data() };
    float* chB[] = { b.data() };
    live.process (chA, 1, 2000);
    reference.process (chB, 1, 2000);
    // At sample 200 the fade is still running, so the two filters differ. From 480 on they match
    // bit for bit, so the fade leaves no lasting difference in state.
    EXPECT_NE (a[200], b[200]);
    for (size_t i = 480; i < 2000; ++i)
        ASSERT_EQ (a[i], b[i]) << i;

    // Off again: fades out over 10 ms, then passes untouched.
    live.setParameters ({ 0.0f, 0.0f, 0 });
    std::vector<float> c = sineAtRate (50.0, 1000), d = c;
    float* chC[] = { c.data() };
    live.process (chC, 1, 1000);
    EXPECT_FALSE (live.isActive());
    for (size_t i = 480; i < 1000; ++i)
        ASSERT_EQ (c[i], d[i]) << i;
}

TEST (SidechainFilter, MonoFiltersOnlyChannelZeroLikeStereoDoes)
{
    SidechainFilter mono = preparedFilter (100.0f, 3.0f, 1), stereo = preparedFilter (100.0f, 3.0f, 1);
    std::vector<float> x = sineAtRate (700.0, 1500), m = x, l = x, r (1500, 0.25f);
    float* monoCh[] = { m.data() };
    float* stereoCh[] = { l.data(), r.data() };
    mono.process (monoCh, 1, 1500);
    stereo.process (stereoCh, 2, 1500);
    // Channel 0 of the stereo call matches the mono call on the same input, although channel 1
    // carries a different signal.
    EXPECT_EQ (m, l);
}

TEST (SidechainFilter, CornersStayBelowNyquistAtLowRates)
{
    // At 4 kHz the 3 kHz band centre and the 500 Hz corner sit near or past Nyquist; both are
    // limited to 0.45 x rate, so the filters stay stable.
    SidechainFilter f;
    // With a 4 kHz rate the limit is 0.45 × 4000 = 1800 Hz, which the 500 Hz corner stays under
    // and the 3 kHz band centre does not.
    f.prepare (4000.0, { 500.0f, -6.0f, 2 });
    std::vector<float> x (40000);
    uint32_t state = 1;
    for (auto& v : x)
    {
        // Fixed-seed integer noise: the top 24 bits divided by 2^23, minus 1, give values in
        // -1..1.
        state = state * 1664525u + 1013904223u;
        v = static_cast<float> (state >> 8) / 8388608.0f - 1.0f;
    }
    float* ch[] = { x.data() };
    f.process (ch, 1, static_cast<int32_t> (x.size()));
    for (float v : x)
        ASSERT_TRUE (std::isfinite (v) && std::abs (v) < 10.0f);
}

TEST (SidechainFilter, RecoversFromANonFiniteSample)
{
    SidechainFilter f = preparedFilter (80.0f, 6.0f, 1);
    std::vector<float> x = sineAtRate (1000.0, 200);
    x[5] = std::nanf ("");
    float* ch[] = { x.data() };
    f.process (ch, 1, 200);
    // The NaN at index 5 may pass through the filter state for a while, but from index 16 on every
    // sample must be finite again.
    for (size_t i = 16; i < 200; ++i)
        ASSERT_TRUE (std::isfinite (x[i])) << i;
}
