/*
 * Checks LinearRamp and GainRamp. setTarget starts a move of length steps from the current value,
 * next advances one step and returns the new value, and jump sets current and target together. A
 * length of 0 makes setTarget jump. LinearRamp moves by equal steps, while GainRamp moves by a
 * constant ratio per step, so it is linear in decibels.
 */
#include "engine/Ramps.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
TEST (LinearRamp, LandsExactlyOnTheTargetAtTheLastStep)
{
    LinearRamp r;
    r.length = 960;
    r.setTarget (1.0f);
    for (int i = 0; i < 959; ++i)
        r.next();
    // After 959 of 960 steps the value is 959/960 and still below 1. The last step then lands
    // exactly on the target instead of relying on summed rounding.
    EXPECT_NEAR (r.current, 959.0f / 960.0f, 1e-5f);
    EXPECT_LT (r.current, 1.0f);
    EXPECT_EQ (r.next(), 1.0f);
    EXPECT_EQ (r.remaining, 0);
    EXPECT_EQ (r.next(), 1.0f);
}

TEST (LinearRamp, RetargetStartsFromWhereItStandsAndSameTargetDoesNotRestart)
{
    LinearRamp r (1.0f);
    EXPECT_EQ (r.current, 1.0f);
    EXPECT_EQ (r.next(), 1.0f);
    r.length = 10;
    r.setTarget (0.0f);
    for (int i = 0; i < 5; ++i)
        r.next();
    const float halfway = r.current;
    EXPECT_NEAR (halfway, 0.5f, 1e-6f);
    r.setTarget (0.0f); // unchanged target: keeps its course
    EXPECT_EQ (r.remaining, 5);
    r.setTarget (1.0f);
    EXPECT_EQ (r.remaining, 10);
    // Retargeting from 0.5 to 1 over 10 steps gives steps of 0.05.
    EXPECT_NEAR (r.next(), halfway + 0.05f, 1e-6f);
}

TEST (LinearRamp, LengthZeroJumps)
{
    LinearRamp r;
    r.setTarget (3.0f);
    EXPECT_EQ (r.current, 3.0f);
    EXPECT_EQ (r.remaining, 0);
    EXPECT_EQ (r.next(), 3.0f);
    r.length = 4;
    r.setTarget (1.0f);
    r.jump (2.0f);
    EXPECT_EQ (r.next(), 2.0f);
    EXPECT_EQ (r.target, 2.0f);
}

TEST (GainRamp, MovesAtAConstantRateInDecibels)
{
    GainRamp r;
    EXPECT_EQ (r.current, 1.0f);
    r.length = 960;
    r.setTarget (0.5f);
    float previous = r.current;
    for (int i = 1; i <= 960; ++i)
    {
        const float v = r.next();
        if (i < 960)
        {
            ASSERT_NEAR (v / previous, r.factor, 1e-6f) << i;
        }
        if (i == 480)
        {
            // Halfway in decibels between 1 and 0.5 is their geometric mean, √0.5.
            EXPECT_NEAR (v, std::sqrt (0.5f), 1e-4f);
        }
        previous = v;
    }
    EXPECT_EQ (previous, 0.5f);
    EXPECT_EQ (r.next(), 0.5f);
}

TEST (GainRamp, LengthZeroAndJump)
{
    GainRamp r (0.25f);
    EXPECT_EQ (r.next(), 0.25f);
    r.setTarget (2.0f);
    EXPECT_EQ (r.current, 2.0f);
    r.length = 8;
    r.setTarget (4.0f);
    r.next();
    r.jump (1.0f);
    EXPECT_EQ (r.next(), 1.0f);
    EXPECT_EQ (r.remaining, 0);
}
} // namespace
