/*
 * Checks that the detector path, SidechainFilter feeding OptoCell, allocates nothing once
 * prepared, across 60 rounds of changing settings. Only the loop and the closing resets are
 * measured.
 */
#include "engine/OptoCell.h"
#include "engine/SidechainFilter.h"

#include "../fixtures/CountingAllocator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Everything the engine calls on the audio thread: settings changes, character pairs,
// tolerance, processing with and without link and character curves.
TEST (OptoRealtime, DetectorPathDoesNotAllocate)
{
    OptoCell cell;
    cell.prepare (48000.0);
    SidechainFilter filter;
    filter.prepare (48000.0, {});
    std::vector<float> left (256), right (256), g0 (256), g1 (256), statics (256), link (256, 0.5f), curve (256, 0.3f);
    float* ch[] = { left.data(), right.data() };
    float* gains[] = { g0.data(), g1.data() };
    const UnitTolerance tolerance = makeUnitTolerance (1104, 2);

    const long before = allocationCount().load();
    for (int round = 0; round < 60; ++round)
    {
        for (size_t i = 0; i < left.size(); ++i)
        {
            // The phase continues from round to round, so the sine runs unbroken from block to
            // block.
            left[i] = 0.8f * std::sin (0.05f * static_cast<float> (i + 256 * static_cast<size_t> (round)));
            right[i] = 0.5f * left[i];
        }
        // The high-pass frequency is 0 every third round and 61..119 Hz otherwise; the tilt cycles
        // through -2..2.
        filter.setParameters ({ round % 3 == 0 ? 0.0f : 60.0f + round, static_cast<float> (round % 5) - 2.0f, round % 3 });
        filter.process (ch, 2, 256);

        OptoCell::Settings s;
        // The threshold is +20 every seventh round and -10 to -13 otherwise.
        s.threshold = round % 7 == 0 ? 20.0f : -10.0f - static_cast<float> (round % 4);
        s.ratio = 2.0f + static_cast<float> (round % 9);
        s.arMode = round % 3;
        s.character = round % 4;
        cell.setParameters (s);
        cell.applyTolerance (tolerance);
        // Even rounds pass link, static and curve buffers with a new character pair; odd rounds
        // pass null for all three.
        if (round % 2 == 0)
        {
            cell.setCharacterPair (round % 4, (round + 1) % 4);
            cell.process (ch, link.data(), gains, statics.data(), 2, 256, curve.data());
        }
        else
        {
            cell.process (ch, nullptr, gains, nullptr, 2, 256, nullptr);
        }
    }
    // The resets are counted as well.
    cell.reset();
    filter.reset();
    EXPECT_EQ (allocationCount().load() - before, 0);
    EXPECT_TRUE (std::isfinite (g0.back()));
}
} // namespace
