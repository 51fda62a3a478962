/*
 * Builds the per-channel deviation table for a unit serial and tolerance mode. A serial listed in
 * fixedUnits takes its table values; any other serial seeds a linear congruential sequence from
 * the serial alone. Either way each value is scaled by its slot's spread and the mode's
 * multiplier, so Light and Vintage of one serial differ only by a factor of 3.
 */
#include "engine/UnitTolerance.h"

#include <algorithm>

namespace
{
constexpr double spread[UnitTolerance::numValues] = { 0.05, 0.05, 0.1, 0.1, 0.02, 0.1, 0.1, 0.05, 0.05, 0.1 };

// Hand-picked units that are part of the product's catalogue of serials.
struct FixedUnit
{
    int serial;
    double value[2][UnitTolerance::numValues];
};

constexpr FixedUnit fixedUnits[] = {
    { 733, { { 0, 0.3, 0, 0, 0, 1, -1, -0.4, 0, 0.6 }, { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 } } },
    { 1104, { { 0.6, 1, 1, -0.8, 0.3, 0, 0, 0, 0.2, -0.6 }, { 0.8, 0.8, 1, -0.6, 0.2, 0, 0, 0, 0.3, -0.4 } } },
};

double multiplierFor (int mode)
{
    switch (mode)
    {
        case 1: return 1.0; // Light
        case 2: return 3.0; // Vintage
        default: return 0.0;
    }
}
} // namespace

UnitTolerance makeUnitTolerance (int unitSerial, int toleranceMode)
{
    UnitTolerance result;
    const int serial = std::clamp (unitSerial, 1, 9999);
    const double mult = multiplierFor (toleranceMode);
    if (serial == 1 || mult <= 0.0)
        return result;

    for (const auto& unit : fixedUnits)
    {
        if (unit.serial != serial)
            continue;
        for (int ch = 0; ch < 2; ++ch)
            for (int k = 0; k < UnitTolerance::numValues; ++k)
                result.deviation[ch][k] = (float) (spread[k] * unit.value[ch][k] * mult);
        return result;
    }

    // A linear congruential sequence keeps every serial reproducible across runs and machines.
    uint32_t state = 0x9E3779B9u + (uint32_t) serial * 0x9E3779B1u;
    // Channel 1 continues the sequence after channel 0's ten draws, so the channels differ.
    for (int ch = 0; ch < 2; ++ch)
    {
        for (int k = 0; k < UnitTolerance::numValues; ++k)
        {
            state = state * 1664525u + 1013904223u;
            // The top 24 bits map to -1 up to just below 1, so a deviation lies within ±spread ×
            // multiplier: ±0.3 for slot 2 in Vintage.
            const double uniform = (double) (state >> 8) * (1.0 / 16777216.0) * 2.0 - 1.0;
            result.deviation[ch][k] = (float) (spread[k] * uniform * mult);
        }
    }
    return result;
}

UnitTolerance unitToleranceFor (const EngineSettings& settings)
{
    // A mode of 5 becomes Vintage here, but counts as Off when passed straight to
    // makeUnitTolerance.
    return makeUnitTolerance (settings.unitSerial, std::clamp (settings.tolerance, 0, 2));
}
