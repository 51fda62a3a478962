/*
 * Fills, during static initialisation, the tables that fastLog2 and fastSoftplus interpolate,
 * evaluating in double and rounding each entry to float once.
 */
#include "engine/FastMath.h"

#include <cmath>

namespace
{
std::array<float, 513> makeLog2Table()
{
    std::array<float, 513> t {};
    for (size_t i = 0; i < t.size(); ++i)
        t[i] = (float) std::log2 (1.0 + (double) i / 512.0);
    // Pins both ends exactly, so fastLog2 returns exactly e at powers of two.
    t[0] = 0.0f;
    t[512] = 1.0f;
    return t;
}

std::array<float, 1026> makeSoftplusTable()
{
    std::array<float, 1026> t {};
    for (size_t i = 0; i < t.size(); ++i)
    {
        const double x = (double) i * 0.03125 - 16.0;
        t[i] = (float) (x > 0.0 ? x + std::log1p (std::exp (-x)) : std::log1p (std::exp (x)));
    }
    return t;
}
} // namespace

const std::array<float, 513> log2Table = makeLog2Table();
const std::array<float, 1026> softplusTable = makeSoftplusTable();
