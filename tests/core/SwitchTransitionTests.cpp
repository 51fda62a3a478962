/*
 * Tests SwitchTransition, which mutes audio around a switch. Raising requestNumber makes process
 * fade the gain to zero and then report it through mutedAckNumber; a matching releaseNumber starts
 * a hold of silence followed by a fade back to one. After a quarter second of silence with no
 * release, it releases itself and reports this through forcedNumber. FadeRun feeds blocks of ones,
 * so each output sample equals the gain applied to it.
 */
#include "core/SwitchTransition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Runs blocks of ones through the transition and keeps the gains it applied.
struct FadeRun
{
    SwitchTransition transition;
    std::vector<float> output;

    // The snapshot is taken before every process call; extraHold lengthens the hold by that many
    // samples (7 turns 1440 into 1447).
    void block (int numSamples, double sampleRate, int extraHold = 0)
    {
        std::vector<float> samples ((size_t) numSamples, 1.0f);
        float* channels[] = { samples.data() };
        transition.takeSnapshot();
        transition.process (channels, 1, numSamples, sampleRate, extraHold, 30.0);
        output.insert (output.end(), samples.begin(), samples.end());
    }
};

// Returns -1 when the value is not found; exact matching works because the gain settles at exactly
// 0 and 1.
int firstIndexOf (const std::vector<float>& v, float value, size_t from = 0)
{
    for (size_t i = from; i < v.size(); ++i)
        if (v[i] == value)
            return (int) i;
    return -1;
}

struct TransitionCase
{
    double sampleRate;
    int extraHold;
    int fadeOutEnd;  // index of the first exact zero
    int hold;        // silent samples counted from the release
    int fadeInEnd;   // index (after the hold) of the first exact one
};

TEST (SwitchTransition, FadeOutHoldAndFadeInLengths)
{
    // The steps are 32-bit floats, so the fade-out's last step may leave a residue far below
    // audibility that the following sample clears.
    const TransitionCase cases[] = { { 48000.0, 0, 240, 1440, 479 },
                                     { 48000.0, 7, 240, 1447, 479 },
                                     { 44100.0, 0, 220, 1323, 440 },
                                     { 96000.0, 0, 479, 2880, 959 },
                                     { 22050.0, 0, 110, 662, 220 },
                                     { 0.0, 0, 220, 1323, 440 } }; // a rate of 0 counts as 44100

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz, extra " << c.extraHold);
        const int block = 64;
        FadeRun run;
        // Request 1 is raised, and blocks are run until it is acknowledged, which means the
        // fade-out is complete.
        run.transition.requestNumber.fetch_add (1);

        while (run.transition.mutedAckNumber.load() != 1)
            run.block (block, c.sampleRate, c.extraHold);
        EXPECT_EQ (firstIndexOf (run.output, 0.0f), c.fadeOutEnd);
        for (int i = 1; i < c.fadeOutEnd; ++i)
            ASSERT_LT (run.output[(size_t) i], run.output[(size_t) i - 1]) << i;
        for (size_t i = (size_t) c.fadeOutEnd; i < run.output.size(); ++i)
            ASSERT_EQ (run.output[i], 0.0f) << i;

        run.transition.releaseNumber.store (1);
        const size_t released = run.output.size();
        // 100 blocks of 64 make 6400 samples, more than the longest hold plus fade-in (2880 + 959
        // at 96 kHz).
        for (int i = 0; i < 100; ++i)
            run.block (block, c.sampleRate, c.extraHold);

        int silent = 0;
        while (run.output[released + (size_t) silent] == 0.0f)
            ++silent;
        EXPECT_EQ (silent, c.hold);
        const size_t fadeStart = released + (size_t) c.hold;
        EXPECT_EQ (firstIndexOf (run.output, 1.0f, fadeStart) - (int) fadeStart, c.fadeInEnd);
        for (size_t i = fadeStart + 1; i <= fadeStart + (size_t) c.fadeInEnd; ++i)
            ASSERT_GT (run.output[i], run.output[i - 1]) << i;
        for (size_t i = fadeStart + (size_t) c.fadeInEnd; i < run.output.size(); ++i)
            ASSERT_EQ (run.output[i], 1.0f) << i;
        EXPECT_EQ (run.transition.gain, 1.0f);
    }
}

TEST (SwitchTransition, ReleasesItselfAfterQuarterSecondOfSilence)
{
    FadeRun run;
    // Request 3 is raised directly, with no earlier request.
    run.transition.requestNumber.store (3);
    // At 48 kHz the fade-out ends in the first 480-sample block; silence counts from there and
    // must exceed 12000 samples: the 26th block forces the release, the 25th does not.
    for (int i = 0; i < 25; ++i)
        run.block (480, 48000.0);
    EXPECT_EQ (run.transition.forcedNumber.load(), 0);
    run.block (480, 48000.0);
    // The forced release and the acknowledgement both carry the request number, 3.
    EXPECT_EQ (run.transition.forcedNumber.load(), 3);
    EXPECT_EQ (run.transition.mutedAckNumber.load(), 3);

    const size_t forced = run.output.size();
    for (int i = 0; i < 10; ++i)
        run.block (480, 48000.0);
    EXPECT_EQ (run.output[forced], 0.0f);
    // After the forced release, 1440 silent samples follow before the fade-in starts.
    EXPECT_EQ (run.output[forced + 1439], 0.0f);
    EXPECT_GT (run.output[forced + 1440], 0.0f);
    EXPECT_EQ (run.output.back(), 1.0f);

    // The platform's late release of the same request changes nothing.
    run.transition.releaseNumber.store (3);
    run.block (480, 48000.0);
    EXPECT_EQ (run.output.back(), 1.0f);
}

TEST (SwitchTransition, OnlyTheNewestRequestOpensTheOutput)
{
    FadeRun run;
    // Two requests are raised before any processing, and the acknowledgement reports only the
    // newest, 2.
    run.transition.requestNumber.fetch_add (1);
    run.transition.requestNumber.fetch_add (1);
    run.block (480, 48000.0);
    EXPECT_EQ (run.transition.mutedAckNumber.load(), 2);

    // Releasing the older request leaves the output muted.
    run.transition.releaseNumber.store (1);
    for (int i = 0; i < 10; ++i)
        run.block (480, 48000.0);
    EXPECT_EQ (run.output.back(), 0.0f);

    run.transition.releaseNumber.store (2);
    for (int i = 0; i < 5; ++i)
        run.block (480, 48000.0);
    EXPECT_EQ (run.output.back(), 1.0f);
}

TEST (SwitchTransition, NewRequestWhileFadingInFadesOutFromCurrentGain)
{
    FadeRun run;
    run.transition.requestNumber.store (1);
    run.block (480, 48000.0);
    run.transition.releaseNumber.store (1);
    // Three blocks of 480 cover the 1440-sample hold, and 240 samples into the 479-sample fade-in
    // the gain is near one half.
    for (int i = 0; i < 3; ++i)
        run.block (480, 48000.0); // the hold
    run.block (240, 48000.0);    // half the fade-in
    const float reached = run.transition.gain;
    EXPECT_GT (reached, 0.4f);
    EXPECT_LT (reached, 0.6f);

    run.transition.requestNumber.store (2);
    const size_t start = run.output.size();
    run.block (480, 48000.0);
    // The new request fades down from the gain already reached, so the first sample is below the
    // last one before it.
    EXPECT_LT (run.output[start], run.output[start - 1]);
    EXPECT_EQ (run.transition.mutedAckNumber.load(), 2);
    EXPECT_EQ (run.output.back(), 0.0f);
}

TEST (SwitchTransition, EmptyBlocksOnlyMoveTheNumbers)
{
    SwitchTransition transition;
    transition.requestNumber.store (1);
    float sample = 1.0f;
    float* channels[] = { &sample };

    // With zero samples, nothing moves, not even the acknowledgement.
    transition.process (channels, 1, 0, 48000.0, 0, 30.0);
    EXPECT_EQ (transition.gain, 1.0f);
    EXPECT_EQ (transition.mutedAckNumber.load(), 0);

    // With no channels but 1000 samples, the fade runs through its time and is acknowledged, while
    // the sample buffer is never touched.
    transition.process (channels, 0, 1000, 48000.0, 0, 30.0);
    EXPECT_EQ (transition.gain, 0.0f);
    EXPECT_EQ (transition.mutedAckNumber.load(), 1);
    EXPECT_EQ (sample, 1.0f);
}

TEST (SwitchTransition, IdleTransitionLeavesAudioUntouched)
{
    FadeRun run;
    // With no request, the audio stays at unity and no muted samples are counted.
    run.block (480, 48000.0);
    for (float v : run.output)
        ASSERT_EQ (v, 1.0f);
    EXPECT_EQ (run.transition.mutedSamples, 0);
}
} // namespace
