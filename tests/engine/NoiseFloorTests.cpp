#include "engine/NoiseFloor.h"

#include "ColourTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

using namespace colour_test;

namespace
{
// Runs the floor on silent stereo (or mono) output and returns the channels.
std::vector<std::vector<float>> render (NoiseFloor& floor, int n, int channels = 2)
{
    std::vector<std::vector<float>> out (2, std::vector<float> ((size_t) n, 0.0f));
    for (int i = 0; i < n; ++i)
    {
        float sample[2] = { 0.0f, 0.0f };
        floor.process (sample, channels);
        out[0][(size_t) i] = sample[0];
        out[1][(size_t) i] = sample[1];
    }
    return out;
}

NoiseFloor preparedFloor (int level, uint32_t seed = 12345, double fs = 48000.0)
{
    NoiseFloor floor (seed);
    floor.setLevel (level);
    floor.prepare (fs);
    return floor;
}
} // namespace

TEST (NoiseFloor, LevelsSetHissAndHum)
{
    // Hum is common to both channels and hiss differs, so mid and side separate them.
    for (int level = 1; level <= 3; ++level)
    {
        auto floor = preparedFloor (level);
        EXPECT_TRUE (floor.isActive());
        const auto out = render (floor, 48000 * 20);
        std::vector<float> mid (out[0].size()), side (out[0].size());
        for (size_t i = 0; i < mid.size(); ++i)
        {
            mid[i] = (out[0][i] + out[1][i]) / 2;
            side[i] = (out[0][i] - out[1][i]) / 2;
        }
        const double hissDb = NoiseFloor::levelDb[level];
        const double hissPower = 2.0 * std::pow (10.0, rmsDb (side) / 10.0);
        const double humPower = std::pow (10.0, rmsDb (mid) / 10.0) - hissPower / 2.0;
        EXPECT_NEAR (10.0 * std::log10 (hissPower), hissDb, 0.15) << level;
        EXPECT_NEAR (10.0 * std::log10 (humPower), hissDb - 4.0, 0.15) << level;
    }
}

TEST (NoiseFloor, OffAddsNothingAndFadesOut)
{
    NoiseFloor off (99);
    off.prepare (48000.0);
    EXPECT_FALSE (off.isActive());
    float sample[2] = { 0.25f, -0.5f };
    off.process (sample, 2);
    EXPECT_EQ (sample[0], 0.25f);
    EXPECT_EQ (sample[1], -0.5f);

    auto floor = preparedFloor (3);
    render (floor, 100);
    floor.setLevel (0);
    EXPECT_TRUE (floor.isActive());
    const auto fade = render (floor, 960);
    EXPECT_NE (fade[0][900], 0.0f);
    EXPECT_FALSE (floor.isActive()); // 20 ms later the floor stops being processed
    const auto after = render (floor, 10);
    EXPECT_EQ (after[0], std::vector<float> (10, 0.0f));
}

TEST (NoiseFloor, MonoGetsOneChannel)
{
    auto floor = preparedFloor (2);
    float sample[2] = { 0.0f, 0.125f };
    for (int i = 0; i < 1000; ++i)
        floor.process (sample, 1);
    EXPECT_NE (sample[0], 0.0f);
    EXPECT_EQ (sample[1], 0.125f);
}

TEST (NoiseFloor, SeedsAndReproducibility)
{
    // The same seed gives the same noise; prepare at a rate of 0 means 48 kHz; reset restarts the hum.
    auto a = preparedFloor (3, 777);
    auto b = preparedFloor (3, 777, 0.0);
    const auto first = render (a, 2000);
    EXPECT_EQ (first, render (b, 2000));
    auto c = preparedFloor (3, 778);
    EXPECT_NE (first, render (c, 2000));

    // Limits: a level above 3 is 3.
    auto loud = preparedFloor (9, 777);
    EXPECT_EQ (loud.getLevel(), 3);
    EXPECT_EQ (first, render (loud, 2000));

    std::set<uint32_t> seeds;
    for (int i = 0; i < 64; ++i)
        seeds.insert (makeNoiseSeed());
    EXPECT_EQ (seeds.size(), 64u);
    EXPECT_EQ (seeds.count (0u), 0u);

    EXPECT_EQ (noiseSeedFor (0, 0), 0x9E3779B9u); // the hash of 0 is 0, which xorshift cannot use
    EXPECT_EQ (noiseSeedFor (5, 10), noiseSeedFor (7, 8));

    // A seed of 0 is replaced as well.
    NoiseFloor zero (0);
    zero.setLevel (1);
    zero.prepare (48000.0);
    const auto out = render (zero, 100);
    EXPECT_NE (out[0][99], out[0][98]);
}
