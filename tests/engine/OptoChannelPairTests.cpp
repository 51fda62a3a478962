/*
 * Checks that OptoChannel::gainStepPair, which steps two channels through a block together, gives
 * the same gains and end state, bit for bit, as calling gainStep once per sample on each channel.
 * Parameters come from deriveCoefficients on the fitted model, with chosen fields forced on and
 * the cell rates scaled. Synthetic detector readings feed both routes. Each pair channel starts as
 * a copy of its reference channel. The pair runs first, in runs of uneven length, and the
 * reference replays the same samples afterwards. The second test switches every 500 samples
 * between settled, mode-crossfading and fading-in parameters.
 */
#include "engine/OptoChannel.h"
#include "engine/OptoModel.h"

#include "TestConstants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <random>
#include <string>
#include <utility>
#include <vector>

// The paired step must be the channel-by-channel step bit for bit: gains and every state the
// next block or a mode switch reads.
namespace
{

// Comparing bit patterns tells -0 from +0 and counts identical NaNs as equal, which float equality
// does not.
uint32_t bitsOf (float v)
{
    uint32_t b;
    std::memcpy (&b, &v, sizeof b);
    return b;
}

// Overload resolution picks this one for any state field that is a double.
uint64_t bitsOf (double v)
{
    uint64_t b;
    std::memcpy (&b, &v, sizeof b);
    return b;
}

// One test setting. A forced field left at -1 keeps the value deriveCoefficients produced, and a
// cellRateScale of 1 leaves the cell rates unchanged.
struct Variant
{
    std::string name;
    int arMode;
    int character;
    float logRatio, threshold, cell, logAttack, logRelease;
    // Paths the fitted table leaves quiet in some settings are forced on here.
    float extraWeight = -1.0f, tailWeight = -1.0f, letThrough = -1.0f, memoryAmount = -1.0f, attackSpeedUp = -1.0f;
    float cellRateScale = 1.0f; // large enough takes the cell's coefficients past their series range
    float dischargeStep = -1.0f;
    float sensitivityBoost = -1.0f;
};

// Derives the coefficients from the variant's controls. It then pins arModeFrom and arModeTo to
// the same mode with mix 1 and active 1, so no mode crossfade or fade-in runs. After that it
// applies the overrides. For example, the "forced extras" variant sets extraWeight to 0.7 in place
// of the derived value.
GainComputerParams paramsFor (const Variant& v)
{
    CoefficientInputs in;
    in.sampleRate = enginetest::fs;
    in.logRatio = v.logRatio;
    in.threshold = v.threshold;
    in.cell = v.cell;
    in.logAttack = v.logAttack;
    in.logRelease = v.logRelease;
    in.character = { v.character, v.character, 1.0f };
    in.arModeTo = v.arMode;
    GainComputerParams p;
    // Only the parameters are used; the handover goes out of scope unread.
    DetectorHandover handover;
    deriveCoefficients (fittedOptoModel, in, p, handover);
    p.arModeFrom = p.arModeTo = v.arMode;
    p.arModeMix = 1.0f;
    p.active = 1.0f;
    const std::pair<float, float*> forced[] = {
        { v.extraWeight, &p.extraWeight },         { v.tailWeight, &p.timing.tailWeight },
        { v.letThrough, &p.timing.letThrough },    { v.memoryAmount, &p.cell.memoryAmount },
        { v.attackSpeedUp, &p.timing.attackSpeedUp }, { v.sensitivityBoost, &p.cell.sensitivityBoost },
        { v.dischargeStep, &p.timing.dischargeStep },
    };
    // The test is >= 0, so a forced 0 also counts: the "no memory" variant uses it to switch paths
    // off.
    for (const auto& [value, field] : forced)
        if (value >= 0.0f)
            *field = value;
    // A scale of 60 in the "very fast cell" variant multiplies all four rates.
    for (float* rate : { &p.cell.fastAttackRate, &p.cell.fastReleaseRate, &p.cell.slowAttackRate, &p.cell.slowReleaseRate })
        *rate *= v.cellRateScale;
    return p;
}

// Tolerance deviations are applied after the gain state is cleared, so each channel starts from
// cleared state with its own deviations.
OptoChannel makeChannel (const float* deviations)
{
    OptoChannel ch;
    ch.envelope.setUp (fittedOptoModel);
    ch.toleranceScale = fittedOptoModel[opto::toleranceThresholdDb];
    ch.clearGainState();
    ch.applyTolerance (deviations);
    return ch;
}

// Detector readings of a programme with silence, bursts far over the ceiling, slow swells and
// noise, different in each channel so the lanes branch apart.
void readings (int channel, int count, std::vector<float>& levelDb, std::vector<float>& peak)
{
    // Seeds 17 and 18 give each channel its own repeatable sequence.
    std::mt19937 random (static_cast<uint32_t> (17 + channel));
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    levelDb.resize (static_cast<size_t> (count));
    peak.resize (static_cast<size_t> (count));
    float envelope = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        // Segments last 1500 samples on channel 0 and 2200 on channel 1, cycling through six
        // kinds. At i = 3000, channel 0 is in segment 2 while channel 1 is still in segment 1.
        const int segment = (i / (1500 + 700 * channel)) % 6;
        float target = 0.0f;
        switch (segment)
        {
            case 0: target = 0.0f; break;                                 // silence
            case 1: target = 10000.0f * unit (random); break;             // far over the ceiling
            case 2: target = 0.5f + 0.5f * std::sin (0.001f * (float) i); break;
            case 3: target = unit (random) < 0.01f ? 3.0f : 0.05f; break; // sparse spikes
            case 4: target = 1.0e-16f; break;                              // below the peak floor
            default: target = 0.2f * unit (random); break;
        }
        // Attack is instant, and decay is a factor of 0.999 per sample. The peak stream is this
        // envelope.
        envelope = target > envelope ? target : envelope * 0.999f;
        peak[static_cast<size_t> (i)] = envelope;
        // The level subtracts up to 3 dB of random jitter from the envelope in dB. An envelope of
        // exactly zero, as at the start of silence, reads the -300 dB floor.
        levelDb[static_cast<size_t> (i)] =
            envelope > 0.0f ? 20.0f * std::log10 (envelope) - 3.0f * unit (random) : -300.0f;
    }
}

// Covers every field the test compares between the two routes after a run.
void expectSameState (const OptoChannel& a, const OptoChannel& b, const std::string& where)
{
    EXPECT_EQ (bitsOf (a.envelope.level), bitsOf (b.envelope.level)) << where;
    EXPECT_EQ (bitsOf (a.envelope.releaseStartLevel), bitsOf (b.envelope.releaseStartLevel)) << where;
    EXPECT_EQ (bitsOf (a.envelope.releaseFactor), bitsOf (b.envelope.releaseFactor)) << where;
    EXPECT_EQ (a.envelope.releasing, b.envelope.releasing) << where;
    EXPECT_EQ (bitsOf (a.response.fast), bitsOf (b.response.fast)) << where;
    EXPECT_EQ (bitsOf (a.response.slow), bitsOf (b.response.slow)) << where;
    EXPECT_EQ (bitsOf (a.response.memory), bitsOf (b.response.memory)) << where;
    EXPECT_EQ (bitsOf (a.combinedDb), bitsOf (b.combinedDb)) << where;
    EXPECT_EQ (bitsOf (a.levelGrDb), bitsOf (b.levelGrDb)) << where;
    EXPECT_EQ (bitsOf (a.peakGrDb), bitsOf (b.peakGrDb)) << where;
    EXPECT_EQ (a.peakPathPrimed, b.peakPathPrimed) << where;
}

TEST (OptoChannelPair, MatchesTheChannelByChannelStepBitForBit)
{
    const float ln2 = 0.6931472f, ln10 = 2.3025851f;
    // Positional fields after logRelease are extraWeight, tailWeight, letThrough, memoryAmount,
    // attackSpeedUp, cellRateScale, dischargeStep and sensitivityBoost. So the "discharging"
    // variant sets dischargeStep to 0.002, and the "boosted" one sets sensitivityBoost to 0.4.
    const Variant variants[] = {
        { "level path, Classic", 0, 0, std::log (3.0f), -20.0f, 0.5f, ln10, std::log (0.4f) },
        { "both paths, Punch", 1, 1, std::log (6.0f), -30.0f, 0.8f, std::log (2.0f), std::log (0.1f) },
        { "peak path, Silk", 2, 2, std::log (10.0f), -40.0f, 1.0f, std::log (0.5f), std::log (5.0f) },
        { "peak path, Air, fast", 2, 3, ln2, -10.0f, 0.0f, std::log (300.0f), std::log (0.05f) },
        { "peak path, forced extras", 2, 0, std::log (4.0f), -35.0f, 0.3f, std::log (1.0f), std::log (1.0f), 0.7f, 0.4f,
          0.8f, 1.5f, 0.3f },
        { "both paths, no memory", 1, 2, std::log (3.0f), -25.0f, 0.6f, std::log (30.0f), std::log (2.0f), 0.0f, 0.0f,
          0.0f, 0.0f },
        { "both paths, very fast cell", 1, 1, std::log (3.0f), -30.0f, 0.5f, std::log (1.0f), std::log (0.05f), -1.0f,
          -1.0f, -1.0f, -1.0f, -1.0f, 60.0f },
        { "peak path, discharging", 2, 1, std::log (5.0f), -30.0f, 0.5f, std::log (3.0f), std::log (0.3f), -1.0f, -1.0f,
          -1.0f, -1.0f, -1.0f, 1.0f, 0.002f },
        { "both paths, boosted sensitivity", 1, 0, std::log (8.0f), -35.0f, 0.7f, std::log (5.0f), std::log (0.8f), -1.0f,
          -1.0f, -1.0f, -1.0f, -1.0f, 1.0f, -1.0f, 0.4f },
    };
    const float deviationsA[] = { 0.1f, -0.2f, 0.3f, -0.5f, 0.2f };
    const float deviationsB[] = { -0.15f, 0.25f, -0.4f, 0.6f, -0.1f };
    const int count = 24000;
    std::vector<float> levelA, peakA, levelB, peakB;
    readings (0, count, levelA, peakA);
    readings (1, count, levelB, peakB);

    for (const auto& v : variants)
    {
        const GainComputerParams p = paramsFor (v);
        // The pair channels are copies taken before any step, so both routes start from identical
        // state.
        OptoChannel refA = makeChannel (deviationsA), refB = makeChannel (deviationsB);
        OptoChannel pairA = refA, pairB = refB;
        std::vector<float> gainA (static_cast<size_t> (count)), gainB (static_cast<size_t> (count));
        // Runs of uneven length carry the state across calls.
        const int lengths[] = { 1, 7, 64, 333, 2 };
        int pos = 0;
        for (int k = 0; pos < count; ++k)
        {
            const int n = std::min (lengths[k % 5], count - pos);
            const float* level[2] = { levelA.data() + pos, levelB.data() + pos };
            const float* peak[2] = { peakA.data() + pos, peakB.data() + pos };
            float* gains[2] = { gainA.data() + pos, gainB.data() + pos };
            OptoChannel::gainStepPair (pairA, pairB, level, peak, gains, n, p);
            pos += n;
        }
        // The reference replays each sample per channel after the pair has finished. The first
        // sample whose gain differs on either side is kept for the report.
        int firstMismatch = -1;
        for (int i = 0; i < count && firstMismatch < 0; ++i)
        {
            const auto s = static_cast<size_t> (i);
            const float a = refA.gainStep (levelA[s], peakA[s], p);
            const float b = refB.gainStep (levelB[s], peakB[s], p);
            if (bitsOf (a) != bitsOf (gainA[s]) || bitsOf (b) != bitsOf (gainB[s]))
                firstMismatch = i;
        }
        EXPECT_EQ (firstMismatch, -1) << v.name;
        expectSameState (refA, pairA, v.name + ", left");
        expectSameState (refB, pairB, v.name + ", right");
    }
}

// A crossfading mode or a cell fading in runs the channel-by-channel step; the pair must still
// hand it over from and back to settled runs without a seam.
TEST (OptoChannelPair, FadingRunsHandOverSeamlessly)
{
    // The variant uses mode 2 with character 0; paramsFor gives it settled parameters.
    const Variant v { "mode fade", 2, 0, std::log (4.0f), -30.0f, 0.5f, std::log (10.0f), std::log (0.4f) };
    GainComputerParams settled = paramsFor (v);
    GainComputerParams fading = settled;
    // The mode crossfades from 0 to 2 at the halfway mix.
    fading.arModeFrom = 0;
    fading.arModeMix = 0.5f;
    GainComputerParams fadingIn = settled;
    // An active value below 1 is the fading-in case.
    fadingIn.active = 0.3f;
    const float none[] = { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    const int count = 6000;
    std::vector<float> levelA, peakA, levelB, peakB;
    readings (0, count, levelA, peakA);
    readings (1, count, levelB, peakB);

    OptoChannel refA = makeChannel (none), refB = makeChannel (none);
    OptoChannel pairA = refA, pairB = refB;
    for (int pos = 0; pos < count; pos += 500)
    {
        // Blocks 0, 3, 6 and 9 are settled, blocks 1, 4, 7 and 10 crossfade, and blocks 2, 5, 8
        // and 11 fade in. Every switch is therefore a handover.
        const GainComputerParams& p = (pos / 500) % 3 == 0 ? settled : ((pos / 500) % 3 == 1 ? fading : fadingIn);
        float gainA[500], gainB[500];
        const float* level[2] = { levelA.data() + pos, levelB.data() + pos };
        const float* peak[2] = { peakA.data() + pos, peakB.data() + pos };
        float* gains[2] = { gainA, gainB };
        OptoChannel::gainStepPair (pairA, pairB, level, peak, gains, 500, p);
        for (int i = 0; i < 500; ++i)
        {
            const auto s = static_cast<size_t> (pos + i);
            // ASSERT stops at the first differing sample and reports its index.
            ASSERT_EQ (bitsOf (refA.gainStep (levelA[s], peakA[s], p)), bitsOf (gainA[i])) << pos + i;
            ASSERT_EQ (bitsOf (refB.gainStep (levelB[s], peakB[s], p)), bitsOf (gainB[i])) << pos + i;
        }
    }
    expectSameState (refA, pairA, "left");
    expectSameState (refB, pairB, "right");
}
} // namespace
