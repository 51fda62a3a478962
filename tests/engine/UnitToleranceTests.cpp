/*
 * Tests makeUnitTolerance and unitToleranceFor, which turn a unit serial and a tolerance mode into
 * a table of per-channel deviations. The tests pin how serials and modes are clamped, the two
 * serials with fixed tables, the exact seeded values of drawn serials, and the threefold scaling
 * from mode 1 (Light) to mode 2 (Vintage). Together these keep a saved unit sounding the same.
 */
#include "engine/UnitTolerance.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>

namespace
{
bool allZero (const UnitTolerance& t)
{
    for (const auto& channel : t.deviation)
        for (float v : channel)
            if (v != 0.0f)
                return false;
    return true;
}

// Compares all numValues entries. expected has ten, and passing {} means every entry is zero.
void expectChannel (const UnitTolerance& t, int ch, const std::array<double, 10>& expected)
{
    for (int k = 0; k < UnitTolerance::numValues; ++k)
        EXPECT_FLOAT_EQ (t.deviation[ch][k], (float) expected[(size_t) k]) << "channel " << ch << " index " << k;
}
} // namespace

TEST (UnitTolerance, MatchedUnitsHaveNoDeviation)
{
    EXPECT_TRUE (allZero (makeUnitTolerance (1, 2)));   // serial 1 even at Vintage
    EXPECT_TRUE (allZero (makeUnitTolerance (0, 2)));   // below 1 counts as 1
    EXPECT_TRUE (allZero (makeUnitTolerance (-50, 1)));
    for (int serial : { 2, 733, 1104, 5000, 9999 })
    {
        EXPECT_TRUE (allZero (makeUnitTolerance (serial, 0))) << serial; // Off
        EXPECT_TRUE (allZero (makeUnitTolerance (serial, 7))) << serial; // unknown mode counts as Off
        EXPECT_TRUE (allZero (makeUnitTolerance (serial, -1))) << serial;
    }
}

TEST (UnitTolerance, FixedUnit733)
{
    const auto light = makeUnitTolerance (733, 1);
    expectChannel (light, 0, { 0, 0.015, 0, 0, 0, 0.1, -0.1, -0.02, 0, 0.06 });
    // Only channel 0 of unit 733 deviates.
    expectChannel (light, 1, {});

    const auto vintage = makeUnitTolerance (733, 2);
    // Each Vintage value is three times the Light one; for example, 0.015 becomes 0.045.
    expectChannel (vintage, 0, { 0, 0.045, 0, 0, 0, 0.3, -0.3, -0.06, 0, 0.18 });
    expectChannel (vintage, 1, {});
}

TEST (UnitTolerance, FixedUnit1104)
{
    const auto light = makeUnitTolerance (1104, 1);
    expectChannel (light, 0, { 0.03, 0.05, 0.1, -0.08, 0.006, 0, 0, 0, 0.01, -0.06 });
    expectChannel (light, 1, { 0.04, 0.04, 0.1, -0.06, 0.004, 0, 0, 0, 0.015, -0.04 });
}

TEST (UnitTolerance, SeededSerialsAreReproducible)
{
    // Pinned values: a changed generator would silently turn every saved unit into another one.
    const auto two = makeUnitTolerance (2, 1);
    EXPECT_FLOAT_EQ (two.deviation[0][0], -0.019533926f);
    EXPECT_FLOAT_EQ (two.deviation[0][1], 0.022381425f);
    EXPECT_FLOAT_EQ (two.deviation[0][2], -0.069822633f);
    EXPECT_FLOAT_EQ (two.deviation[1][0], -0.012044376f);

    const auto vintage = makeUnitTolerance (2, 2);
    // Vintage must scale every seeded Light value by exactly 3.
    for (int ch = 0; ch < 2; ++ch)
        for (int k = 0; k < UnitTolerance::numValues; ++k)
            EXPECT_FLOAT_EQ (vintage.deviation[ch][k], two.deviation[ch][k] * 3.0f)
                << ch << "," << k;

    // Above the range counts as 9999.
    const auto top = makeUnitTolerance (12000, 1);
    EXPECT_FLOAT_EQ (top.deviation[0][0], 0.0047133327f);
    EXPECT_FLOAT_EQ (top.deviation[0][1], -0.010506850f);
    EXPECT_FLOAT_EQ (top.deviation[1][0], 0.0011782289f);
    const auto last = makeUnitTolerance (9999, 1);
    // memcmp of the whole struct, so serial 12000 must give a UnitTolerance bit-identical to 9999.
    EXPECT_EQ (0, std::memcmp (&top, &last, sizeof top));

    // Every value stays within its spread, and the two channels differ.
    const double spread[] = { 0.05, 0.05, 0.1, 0.1, 0.02, 0.1, 0.1, 0.05, 0.05, 0.1 };
    // At Vintage each |deviation| may reach three times its per-index spread, plus 1e-7 for float
    // rounding.
    for (int serial = 2; serial < 400; ++serial)
    {
        const auto t = makeUnitTolerance (serial, 2);
        // 733 has a fixed table rather than drawn values.
        if (serial == 733)
            continue;
        for (int ch = 0; ch < 2; ++ch)
            for (int k = 0; k < UnitTolerance::numValues; ++k)
                ASSERT_LE (std::abs (t.deviation[ch][k]), 3.0 * spread[k] + 1e-7) << serial;
        EXPECT_NE (0, std::memcmp (t.deviation[0], t.deviation[1], sizeof t.deviation[0])) << serial;
    }
}

TEST (UnitTolerance, FromSettingsLimitsTheMode)
{
    EngineSettings s;
    s.unitSerial = 733;
    s.tolerance = 5; // limited to Vintage, not treated as Off
    // Index 5 of unit 733 at Vintage is 0.3, which shows the clamp to mode 2. A direct
    // makeUnitTolerance call with mode 7 returns no deviation instead.
    EXPECT_FLOAT_EQ (unitToleranceFor (s).deviation[0][5], 0.3f);
    s.tolerance = -3;
    EXPECT_TRUE (allZero (unitToleranceFor (s)));
}
