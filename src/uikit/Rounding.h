#pragma once

#include <algorithm>
#include <climits>
#include <cmath>

namespace oltrane
{
/** Nearest integer, halves to even; 0 for a value that is not finite, so a bad size never
    becomes undefined behaviour. */
inline int roundHalfEven (double v) noexcept
{
    return std::isfinite (v) ? (int) std::clamp (std::nearbyint (v), (double) INT_MIN, (double) INT_MAX) : 0;
}

/** Nearest integer, halves away from zero; 0 for a value that is not finite. */
inline int roundHalfAway (double v) noexcept
{
    return std::isfinite (v) ? (int) std::clamp (std::round (v), (double) INT_MIN, (double) INT_MAX) : 0;
}
} // namespace oltrane
