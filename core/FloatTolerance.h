#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace sarvik
{
// Equal within one float epsilon relative, or the smallest normal float absolute; values that
// are not finite only match when they compare equal.
inline bool withinFloatTolerance (double a, double b)
{
    if (! std::isfinite (a) || ! std::isfinite (b))
        return a == b;
    const double difference = std::abs (a - b);
    return difference <= (double) std::numeric_limits<float>::min()
        || difference <= std::max (std::abs (a), std::abs (b)) * (double) std::numeric_limits<float>::epsilon();
}
} // namespace sarvik
