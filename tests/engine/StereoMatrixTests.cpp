/*
 * Checks StereoMatrix, which turns left and right inputs into two detector feeds, two listen
 * feeds, a mid/side weight and a link amount per sample. As the expected table shows, mode 0 feeds
 * the mid to all four feeds, modes 1 and 2 pass left and right with a link output only in mode 1,
 * and mode 3 feeds mid and side to the detectors. Mode changes crossfade over 960 samples at 48
 * kHz with a raised-cosine weight, and the link amount ramps linearly. process returns whether
 * mid/side is in use for the block.
 */
#include "engine/StereoMatrix.h"

#include "ColourTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace colour_test;

namespace
{
// The buffers of one matrix call.
struct MatrixRun
{
    explicit MatrixRun (int n)
        : left (noise (n, 1.0f, 11)), right (noise (n, 1.0f, 12)), det0 ((size_t) n), det1 ((size_t) n),
          lis0 ((size_t) n), lis1 ((size_t) n), ms ((size_t) n), link ((size_t) n)
    {
    }

    bool run (StereoMatrix& matrix, int channels = 2, bool withLink = true)
    {
        const float* in[2] = { left.data(), right.data() };
        float* det[2] = { det0.data(), det1.data() };
        float* lis[2] = { lis0.data(), lis1.data() };
        // The link buffer is passed as null when withLink is false, to show that the output is
        // optional.
        return matrix.process (in, det, lis, ms.data(), withLink ? link.data() : nullptr, channels, (int32_t) left.size());
    }

    // Packs sample i of each buffer in the order of the Outputs fields.
    StereoMatrix::Outputs at (size_t i) const { return { det0[i], det1[i], lis0[i], lis1[i], ms[i], link[i] }; }

    std::vector<float> left, right, det0, det1, lis0, lis1, ms, link;
};

StereoMatrix preparedMatrix (int mode, float link = 1.0f)
{
    StereoMatrix m;
    m.prepare (48000.0);
    m.jumpTo (mode, link);
    return m;
}
} // namespace

TEST (StereoMatrix, ModeTable)
{
    struct Row
    {
        int mode;
        bool midSide;
    };
    for (const Row row : { Row { 0, false }, Row { 1, false }, Row { 2, false }, Row { 3, true } })
    {
        auto matrix = preparedMatrix (row.mode, 0.75f);
        MatrixRun r (64);
        EXPECT_EQ (r.run (matrix), row.midSide) << row.mode;
        for (size_t i = 0; i < 64; ++i)
        {
            const float L = r.left[i], R = r.right[i], M = (L + R) / 2, S = (L - R) / 2;
            const StereoMatrix::Outputs want[] = { { M, M, M, M, 0, 0 },
                                                   { L, R, L, R, 0, 0.75f },
                                                   { L, R, L, R, 0, 0 },
                                                   { M, S, L, R, 1, 0 } };
            const auto& w = want[row.mode];
            const auto o = r.at (i);
            ASSERT_EQ (o.detector0, w.detector0) << row.mode;
            ASSERT_EQ (o.detector1, w.detector1) << row.mode;
            ASSERT_EQ (o.listen0, w.listen0) << row.mode;
            ASSERT_EQ (o.listen1, w.listen1) << row.mode;
            ASSERT_EQ (o.midSide, w.midSide) << row.mode;
            ASSERT_EQ (o.link, w.link) << row.mode;
        }
    }
    // Out-of-range modes are limited; the raw values are kept for comparison.
    auto matrix = preparedMatrix (9, 3.0f);
    EXPECT_EQ (matrix.getMode(), 3);
    EXPECT_EQ (matrix.getLinkAmount(), 3.0f);
    EXPECT_EQ (preparedMatrix (-2).getMode(), 0);
}

TEST (StereoMatrix, ModeCrossfadeTakes960SamplesAt48k)
{
    auto matrix = preparedMatrix (1);
    // Moving from mode 1 to mode 3 starts a crossfade, and process already returns true for this
    // block.
    matrix.setTarget (3, 1.0f);
    MatrixRun r (1200);
    EXPECT_TRUE (r.run (matrix));
    for (size_t i = 0; i < 1200; ++i)
    {
        const float L = r.left[i], R = r.right[i], M = (L + R) / 2, S = (L - R) / 2;
        const auto o = r.at (i);
        if (i >= 959)
        {
            ASSERT_EQ (o.detector0, M) << i;
            ASSERT_EQ (o.detector1, S) << i;
            ASSERT_EQ (o.midSide, 1.0f) << i;
            ASSERT_EQ (o.link, 0.0f) << i;
            continue;
        }
        // This is the raised-cosine weight after i + 1 of 960 steps; for example, i = 479 gives
        // cos(π/2) = 0 and so w = 0.5.
        const double w = 0.5 - 0.5 * std::cos (pi * (double) (i + 1) / 960.0);
        ASSERT_NEAR (o.midSide, w, 1e-5) << i;
        ASSERT_NEAR (o.detector0, L + (M - L) * w, 2e-5) << i;
        ASSERT_NEAR (o.detector1, R + (S - R) * w, 2e-5) << i;
        // The link fades from 1 to 0 because mode 3 has no link output.
        ASSERT_NEAR (o.link, 1.0 - w, 1e-5) << i;
        // The listen feeds stay left and right throughout, since both mode 1 and mode 3 list L and
        // R.
        ASSERT_EQ (o.listen0, L) << i;
        ASSERT_LT (o.midSide, 1.0f) << i;
    }
    EXPECT_FALSE (matrix.isCrossfading());
}

TEST (StereoMatrix, RequestDuringACrossfadeWaitsForItsEnd)
{
    auto matrix = preparedMatrix (2);
    matrix.setTarget (0, 1.0f);
    MatrixRun first (480);
    first.run (matrix);
    matrix.setTarget (3, 1.0f); // halfway through the fade to mono
    MatrixRun second (480);
    // The new request waits until the mono fade ends, 960 samples after it began. Only then does
    // the fade to mid/side start.
    EXPECT_FALSE (second.run (matrix)); // still fading to mono: no mid/side yet
    const auto o = second.at (479);
    EXPECT_EQ (o.detector0, (second.left[479] + second.right[479]) / 2);
    MatrixRun third (960);
    EXPECT_TRUE (third.run (matrix));
    // The queued fade starts at the first sample of the third run and ends exactly at its 960th.
    EXPECT_GT (third.ms[0], 0.0f);
    EXPECT_EQ (third.ms[959], 1.0f);
}

TEST (StereoMatrix, LinkAmountRamps)
{
    auto matrix = preparedMatrix (1, 1.0f);
    matrix.setTarget (1, 0.25f);
    MatrixRun r (1000);
    r.run (matrix);
    // The link ramps linearly from 1 to 0.25 over 960 samples; at the halfway sample 479 it is 1 -
    // 0.75 × 0.5 = 0.625.
    EXPECT_NEAR (r.link[479], 0.625f, 1e-5);
    EXPECT_EQ (r.link[959], 0.25f);
    EXPECT_EQ (r.link[999], 0.25f);

    // Limited to 0..1; not finite gives 1.
    matrix.jumpTo (1, std::nanf (""));
    r.run (matrix);
    EXPECT_EQ (r.link[0], 1.0f);
    matrix.jumpTo (1, -2.0f);
    // A run without a link buffer must still work, and the next run shows -2 limited to 0.
    r.run (matrix, 2, false); // the link output is optional
    r.run (matrix);
    EXPECT_EQ (r.link[0], 0.0f);
}

TEST (StereoMatrix, OneChannelPassesTheFeed)
{
    auto matrix = preparedMatrix (1);
    matrix.setTarget (3, 0.5f);
    MatrixRun r (100);
    // With one channel the input passes to detector 0 and listen 0, mid/side and link stay 0, and
    // process returns false.
    EXPECT_FALSE (r.run (matrix, 1));
    for (size_t i = 0; i < 100; ++i)
    {
        ASSERT_EQ (r.det0[i], r.left[i]);
        ASSERT_EQ (r.lis0[i], r.left[i]);
        ASSERT_EQ (r.ms[i], 0.0f);
        ASSERT_EQ (r.link[i], 0.0f);
    }
    EXPECT_FALSE (matrix.isCrossfading());
    // The target was taken at once: back on two channels the matrix is steadily mid/side.
    MatrixRun stereo (10);
    EXPECT_TRUE (stereo.run (matrix));
    EXPECT_EQ (stereo.ms[0], 1.0f);
}
