/*
 * Checks two engine buffers: a ring-buffer delay line that shifts a float stream in place by a set
 * number of samples, and a gain upsampler that expands each input gain into P gains interpolated
 * at a fractional delay. A DelayLine is sized with a ring length and a delay, then processes
 * blocks in place, and its ring carries samples across calls. setDelay and clear act between
 * blocks. A GainUpsampler is prepared for a block size and given its phase count and delay by
 * setPhases. Its history of past inputs lets split blocks give the same output as one long block.
 */
#include "engine/DelayLine.h"
#include "engine/GainUpsampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// Sample i holds start + i. With the default start of 1, each output value names its source index
// plus one, and no sample is zero.
std::vector<float> ramp (int n, float start = 1.0f)
{
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = start + (float) i;
    return x;
}

TEST (DelayLine, DelayZeroIsBitIdentical)
{
    DelayLine d;
    d.size (8, 0);
    // The input holds a denormal, a negative zero and a NaN. memcmp compares bits, so the NaN can
    // pass, and any arithmetic applied to the samples would fail the check.
    std::vector<float> x { 1e-40f, -0.0f, 1.5f, std::nanf (""), 3.0f }, y = x;
    d.process (x.data(), (int64_t) x.size());
    EXPECT_EQ (std::memcmp (x.data(), y.data(), x.size() * sizeof (float)), 0);
}

TEST (DelayLine, DelaysByLAcrossBlocksAndWraps)
{
    DelayLine d;
    // Delay 6 in a ring of 7 is the largest delay allowed. Blocks of 5 do not divide 7, so reads
    // and writes wrap at varying offsets.
    d.size (7, 6);
    auto x = ramp (40);
    for (int from = 0; from < 40; from += 5)
        d.process (x.data() + from, 5);
    // The first 6 outputs come from the zeroed ring. After that, output i is input i - 6, whose
    // ramp value is i - 5.
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ (x[(size_t) i], i < 6 ? 0.0f : (float) (i - 6 + 1)) << i;
}

TEST (DelayLine, UndelayedRunsLongerThanTheRingLeaveItsLastSamplesForALaterDelay)
{
    // The ring keeps the newest samples whatever the run lengths; a delay set afterwards reads them.
    for (int64_t run : { 3, 7, 23, 64 })
    {
        DelayLine d;
        d.size (7, 0);
        auto x = ramp (200);
        for (int64_t from = 0; from + run <= 200; from += run)
            d.process (x.data() + from, run);
        // Only whole runs fit in 200 samples. For run 23 that is 8 runs, or 184 samples, so the
        // delayed reads return 179 to 184.
        const int64_t written = 200 / run * run;
        d.setDelay (6);
        auto y = ramp (6, 1000.0f);
        d.process (y.data(), 6);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ (y[(size_t) i], (float) (written - 6 + i + 1)) << run << " " << i;
    }
}

TEST (DelayLine, ClearFillsAndLimitsApply)
{
    DelayLine d;
    d.size (5, 100); // limited to length - 1
    EXPECT_EQ (d.delay, 4);
    d.setDelay (-3); // never reads ahead
    EXPECT_EQ (d.delay, 0);
    d.setDelay (3);
    auto x = ramp (10);
    d.process (x.data(), 10);
    // Clear fills the whole ring with 0.5. With delay 3, the first three outputs are 0.5 and the
    // fourth is the first new input, 100.
    d.clear (0.5f);
    auto y = ramp (6, 100.0f);
    d.process (y.data(), 6);
    EXPECT_EQ (y[0], 0.5f);
    EXPECT_EQ (y[2], 0.5f);
    EXPECT_EQ (y[3], 100.0f);

    // A line that was never sized passes samples through unchanged, and sizing it to length 0
    // forces the delay to 0.
    DelayLine empty;
    auto z = ramp (4), before = z;
    empty.process (z.data(), 4);
    EXPECT_EQ (z, before);
    empty.size (0, 3);
    EXPECT_EQ (empty.delay, 0);
    empty.process (z.data(), 4);
    EXPECT_EQ (z, before);
}

TEST (GainUpsampler, OnePhaseCopiesExactly)
{
    GainUpsampler g;
    g.prepare (64);
    // One phase at delay 0 must copy input to output bit for bit, denormal included, overwriting
    // the -1 fill.
    g.setPhases (1, 0.0);
    std::vector<float> in { 0.3f, 1e-40f, -2.0f, 7.25f }, out (4, -1.0f);
    g.process (in.data(), 4, out.data());
    EXPECT_EQ (std::memcmp (in.data(), out.data(), in.size() * sizeof (float)), 0);
}

TEST (GainUpsampler, PhaseTable)
{
    GainUpsampler g;
    g.prepare (16);
    g.setPhases (4, 5.5);
    EXPECT_EQ (g.phases, 4);
    // x = (p - 5.5) / 4: -1.375, -1.125, -0.875, -0.625.
    const int offsets[] = { -2, -2, -1, -1 };
    // Each fraction is x minus its floored offset: for phase 0, -1.375 - (-2) = 0.625.
    const float fractions[] = { 0.625f, 0.875f, 0.125f, 0.375f };
    for (int p = 0; p < 4; ++p)
    {
        EXPECT_EQ (g.offset[p], offsets[p]) << p;
        EXPECT_EQ (g.fraction[p], fractions[p]) << p;
    }
    g.setPhases (0, 0.0);
    EXPECT_EQ (g.phases, 1);
    g.setPhases (64, 0.0);
    EXPECT_EQ (g.phases, 16);
    g.setPhases (2, 1000.0); // never reads before the 16-sample history
    EXPECT_EQ (g.offset[0], -15);
    EXPECT_EQ (g.offset[1], -15);
    g.setPhases (2, -3.0); // a negative delay would read past the newest input
    EXPECT_EQ (g.offset[0], 0);
    EXPECT_EQ (g.fraction[0], 0.0f);
}

TEST (GainUpsampler, ReadsTheCurveAtTheDelayedTime)
{
    // A linear curve is reproduced exactly at time i + (p - d) / P.
    for (int P : { 2, 4, 8, 16 })
        for (double d : { 0.0, 3.25, 7.0 })
        {
            GainUpsampler g;
            g.prepare (32);
            g.setPhases (P, d);
            g.fillHistory (0.0f);
            auto in = ramp (32, 0.0f);
            std::vector<float> out ((size_t) (32 * P));
            g.process (in.data(), 32, out.data());
            for (int i = 0; i < 32; ++i)
                for (int p = 0; p < P; ++p)
                {
                    // For P = 4, d = 3.25, i = 5 and p = 1, this is 5 + (1 - 3.25) / 4 = 4.4375,
                    // and the ramp holds exactly that value there.
                    const double t = i + (p - d) / P;
                    if (t < 0.0 || t > 31.0)
                        continue; // before the ramp starts or past its end: held values
                    ASSERT_NEAR (out[(size_t) (i * P + p)], t, 1e-5) << P << " " << d << " " << i << " " << p;
                }
        }
}

TEST (GainUpsampler, BlockSplitsAndOverlongBlocksGiveTheSameResult)
{
    const int n = 100;
    std::vector<float> in ((size_t) n);
    for (int i = 0; i < n; ++i)
        in[(size_t) i] = 0.5f + 0.4f * (float) std::sin (0.1 * i);

    GainUpsampler whole, pieces, small;
    whole.prepare (n);
    pieces.prepare (n);
    small.prepare (7); // blocks longer than prepared go through in pieces
    // With d >= P - 1 no phase looks past its own host sample, so a block boundary (where the
    // newest value is held) changes nothing.
    for (auto* g : { &whole, &pieces, &small })
        g->setPhases (8, 9.4);

    std::vector<float> a ((size_t) n * 8), b ((size_t) n * 8), c ((size_t) n * 8);
    whole.process (in.data(), n, a.data());
    // Each input sample yields 8 outputs, so a block starting at input `from` writes from output
    // from * 8.
    for (int from = 0; from < n; from += 25)
        pieces.process (in.data() + from, 25, b.data() + from * 8);
    small.process (in.data(), n, c.data());
    EXPECT_EQ (a, b);
    EXPECT_EQ (a, c);
    // The stored history must also end identical, so blocks processed later would continue the
    // same way.
    EXPECT_EQ (std::memcmp (whole.history, pieces.history, sizeof whole.history), 0);
}

TEST (GainUpsampler, PrepareRestoresOnePhaseAndUnitHistory)
{
    GainUpsampler g;
    g.setPhases (4, 2.0);
    g.fillHistory (0.0f);
    // prepare resets to one phase and a history of 1.0, undoing the earlier setPhases and
    // fillHistory.
    g.prepare (8);
    EXPECT_EQ (g.phases, 1);
    EXPECT_EQ (g.history[0], 1.0f);
    EXPECT_EQ (g.work.size(), 25u);
    // Even a zero block size leaves a work buffer of 18 entries.
    g.prepare (0);
    EXPECT_EQ (g.work.size(), 18u);
}
} // namespace
