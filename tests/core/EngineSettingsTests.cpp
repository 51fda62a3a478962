/*
 * Tests makeEngineSettings, which turns a mode index, an amount and the remaining parameter values
 * into an EngineSettings using the per-mode row of modeTunings. The amount tests pin the curve
 * through worked values, clamping outside 0 to 100, and each row's Mid and Full points. The
 * mapping tests check mode clamping and that each field comes from the row, from a parameter or
 * from a fixed value. The last test drives a MirraProcessor's parameters and reads them back
 * through readEngineSettings.
 */
#include "core/EngineSettings.h"
#include "core/MirraProcessor.h"
#include "core/ParameterLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// Mode 0 with mix 100 and the same other arguments used in every call in this file. Only amount
// varies.
EngineSettings voxLift (float amount)
{
    return makeEngineSettings (0, amount, 100.0f, 0.0f, 0.0f, 0.0f, 0, 1, false, 18.0f, 1, 1, false);
}

struct LawCase
{
    float amount, threshold, ratio, gain;
};

TEST (AmountLaw, VoxLiftWorkedValues)
{
    // 0.5 % sits exactly on the 0.005 step in float (0.005f is below the double 0.005): it must
    // already take the sloped threshold, not the 20 dB of "off".
    const LawCase cases[] = { { 0.0f, 20.0f, 2.0f, 0.0f },       { 0.4f, 20.0f, 2.0065f, 0.0328f },
                              { 0.5f, 9.86f, 2.0081f, 0.041f },   { 25.0f, 3.0f, 2.4495f, 2.05f },
                              { 50.0f, -4.0f, 3.0f, 4.1f },      { 75.0f, -10.0f, 3.873f, 7.95f },
                              { 100.0f, -16.0f, 5.0f, 11.8f } };
    for (const auto& c : cases)
    {
        const auto s = voxLift (c.amount);
        EXPECT_NEAR (s.threshold, c.threshold, 1e-4f) << c.amount;
        EXPECT_NEAR (s.ratio, c.ratio, 1e-4f) << c.amount;
        EXPECT_NEAR (s.gain, c.gain, 1e-4f) << c.amount;
    }
    // Exact equality: at 0.5 the threshold must match this float expression bit for bit.
    EXPECT_EQ (voxLift (0.5f).threshold, (-4.0f + 14.0f) - 14.0f * 0.01f);
}

TEST (AmountLaw, OutOfRangeAmounts)
{
    // Any negative amount, including -infinity, gives exactly the "off" values.
    for (float amount : { -0.001f, -50.0f, -std::numeric_limits<float>::infinity() })
    {
        const auto s = voxLift (amount);
        EXPECT_EQ (s.threshold, 20.0f) << amount;
        EXPECT_EQ (s.ratio, 2.0f) << amount;
        EXPECT_EQ (s.gain, 0.0f) << amount;
    }
    const auto full = voxLift (100.0f);
    // Amounts above 100, including +infinity, give exactly the values at 100.
    for (float amount : { 100.5f, 250.0f, std::numeric_limits<float>::infinity() })
    {
        const auto s = voxLift (amount);
        EXPECT_EQ (s.threshold, full.threshold) << amount;
        EXPECT_EQ (s.ratio, full.ratio) << amount;
        EXPECT_EQ (s.gain, full.gain) << amount;
    }
}

TEST (AmountLaw, MidAndFullRowValuesForEveryMode)
{
    for (int m = 0; m < numModes; ++m)
    {
        const ModeTuning& row = modeTunings[m];
        const auto mid = makeEngineSettings (m, 50.0f, 100.0f, 0.0f, 0.0f, 0.0f, 0, 1, false, 18.0f, 1, 1, false);
        // The Mid values must come out exactly at amount 50. The Full values need only match
        // within a few float steps.
        EXPECT_EQ (mid.threshold, row.thresholdMid) << m;
        EXPECT_EQ (mid.ratio, row.ratioMid) << m;
        EXPECT_EQ (mid.gain, row.gainMid) << m;
        const auto full = makeEngineSettings (m, 100.0f, 100.0f, 0.0f, 0.0f, 0.0f, 0, 1, false, 18.0f, 1, 1, false);
        EXPECT_FLOAT_EQ (full.threshold, row.thresholdFull) << m;
        EXPECT_FLOAT_EQ (full.ratio, row.ratioFull) << m;
        EXPECT_FLOAT_EQ (full.gain, row.gainFull) << m;
        // Just above "off" the threshold starts 14 dB above its Mid value and the ratio at 2:1.
        const auto start = makeEngineSettings (m, 0.5f, 100.0f, 0.0f, 0.0f, 0.0f, 0, 1, false, 18.0f, 1, 1, false);
        EXPECT_NEAR (start.threshold, row.thresholdMid + 14.0f - 0.14f, 1e-5f) << m;
        EXPECT_NEAR (start.ratio, 2.0f, 0.02f) << m;
    }
}

TEST (EngineSettingsMapping, ModeIsLimitedToTheTable)
{
    // Mode 12 takes row 9 (Master): threshold -4 at full amount, scHpf 40, the same attack, and 16
    // kHz tone high.
    const auto twelve = makeEngineSettings (12, 100.0f, 100.0f, 0.0f, 0.0f, 0.0f, 0, 1, false, 18.0f, 1, 1, false);
    const auto master = makeEngineSettings (9, 100.0f, 100.0f, 0.0f, 0.0f, 0.0f, 0, 1, false, 18.0f, 1, 1, false);
    EXPECT_EQ (twelve.threshold, -4.0f);
    EXPECT_EQ (twelve.scHpf, 40.0f);
    EXPECT_EQ (twelve.attack, master.attack);
    EXPECT_EQ (twelve.toneHighHz, 16000.0f);

    // A negative mode takes row 0, whose full-amount threshold is -16.
    const auto negative = makeEngineSettings (-3, 100.0f, 100.0f, 0.0f, 0.0f, 0.0f, 0, 1, false, 18.0f, 1, 1, false);
    EXPECT_EQ (negative.threshold, -16.0f);
    EXPECT_EQ (negative.scHpf, 80.0f);
    EXPECT_EQ (negative.toneLowHz, 100.0f);
}

TEST (EngineSettingsMapping, RowFieldsParametersAndFixedFields)
{
    const float amounts[] = { -5.0f, 0.0f, 33.0f, 100.0f, 140.0f };
    // m runs from -1 to numModes, so both ends fall outside the table. The expected row uses the
    // same clamp. flag alternates with the parity of amount plus mode, so both values of each bool
    // are tried.
    for (int m = -1; m <= numModes; ++m)
        for (float amount : amounts)
        {
            const bool flag = ((int) amount + m) % 2 == 0;
            const auto s = makeEngineSettings (m, amount, 37.0f, -7.5f, 4.25f, -2.5f, 3, 2, flag, 21.5f, 4321, 2, ! flag);
            const ModeTuning& row = modeTunings[std::max (0, std::min (m, numModes - 1))];

            // Fixed: what this product keeps off or neutral.
            EXPECT_EQ (s.inTrim, 0.0f);
            EXPECT_EQ (s.dry, -48.0f);
            EXPECT_FALSE (s.delta);
            EXPECT_FALSE (s.extSc);
            EXPECT_EQ (s.noise, 0);
            EXPECT_EQ (s.scBand, 0);
            EXPECT_EQ (s.linkAmt, 1.0f);
            EXPECT_FALSE (s.scListen);
            EXPECT_FALSE (s.arStep);

            // From the row.
            EXPECT_EQ (s.scHpf, row.scHpf);
            EXPECT_EQ (s.scTilt, row.scTilt);
            EXPECT_EQ (s.stereoMode, row.stereoMode);
            EXPECT_EQ (s.arMode, row.arMode);
            EXPECT_EQ (s.attack, row.attack);
            EXPECT_EQ (s.release, row.release);
            EXPECT_EQ (s.cell, row.cell);
            EXPECT_EQ (s.drive, row.drive);
            EXPECT_EQ (s.toneLowHz, row.toneLowHz);
            EXPECT_EQ (s.toneHighHz, row.toneHighHz);

            // From the parameters.
            EXPECT_EQ (s.outTrim, -7.5f);
            // Mix 37 must become the float 0.37f exactly.
            EXPECT_EQ (s.mix, 0.37f);
            EXPECT_EQ (s.toneLowDb, 4.25f);
            EXPECT_EQ (s.toneHighDb, -2.5f);
            EXPECT_EQ (s.character, 3);
            EXPECT_EQ (s.os, 2);
            EXPECT_EQ (s.autoGain, flag);
            EXPECT_EQ (s.headroom, 21.5f);
            EXPECT_EQ (s.unitSerial, 4321);
            EXPECT_EQ (s.tolerance, 2);
            EXPECT_EQ (s.bypass, ! flag);
        }
}

TEST (EngineSettingsMapping, TableKeepsItsDecimalsAsFloats)
{
    // Exact comparisons with float literals check that the table stores the same floats these
    // decimals give.
    EXPECT_EQ (modeTunings[0].gainMid, 4.1f);
    EXPECT_EQ (modeTunings[1].release, 0.25f);
    EXPECT_EQ (modeTunings[4].release, 0.15f);
    EXPECT_EQ (modeTunings[9].drive, 0.3f);
    EXPECT_EQ (modeTunings[3].stereoMode, 3);
    EXPECT_EQ (modeTunings[7].stereoMode, 3);
    EXPECT_EQ (modeTunings[5].scHpf, 0.0f);
}

TEST (ReadEngineSettings, RoundsChoicesAndReadsBoolsFromHalf)
{
    MirraProcessor processor;
    auto& p = processor.parameters;
    const auto set = [&p] (const char* id, float plain)
    {
        auto* parameter = p.getParameter (id);
        // Sets each parameter in plain units through its own 0..1 conversion.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    };
    set (sarvik::ids::mode, 9.0f);
    set (sarvik::ids::amount, 0.5f);
    set (sarvik::ids::mix, 40.0f);
    set (sarvik::ids::character, 2.0f);
    set (sarvik::ids::os, 3.0f);
    set (sarvik::ids::unitSerial, 777.0f);
    set (sarvik::ids::tolerance, 2.0f);
    set (sarvik::ids::headroom, 13.0f);
    // These two are set directly in normalized terms: 0.5 must read as true and 0.49 as false.
    p.getParameter (sarvik::ids::bypass)->setValueNotifyingHost (0.5f);
    p.getParameter (sarvik::ids::autoGain)->setValueNotifyingHost (0.5f);

    auto s = processor.readEngineSettings();
    EXPECT_EQ (s.scHpf, 40.0f); // Master
    // Mode 9 at amount 0.5 starts 14 dB above row 9's Mid threshold, minus 14 * 0.01.
    EXPECT_NEAR (s.threshold, 4.0f + 14.0f - 0.14f, 1e-5f);
    EXPECT_FLOAT_EQ (s.mix, 0.4f);
    EXPECT_EQ (s.character, 2);
    // Choice parameters set to whole plain values come back as the same integers.
    EXPECT_EQ (s.os, 3);
    EXPECT_EQ (s.unitSerial, 777);
    EXPECT_EQ (s.tolerance, 2);
    EXPECT_FLOAT_EQ (s.headroom, 13.0f);
    EXPECT_TRUE (s.bypass);
    EXPECT_TRUE (s.autoGain);

    p.getParameter (sarvik::ids::bypass)->setValueNotifyingHost (0.49f);
    p.getParameter (sarvik::ids::autoGain)->setValueNotifyingHost (0.49f);
    s = processor.readEngineSettings();
    EXPECT_FALSE (s.bypass);
    EXPECT_FALSE (s.autoGain);
}
} // namespace
