#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace vandle
{
/** Correlation of smoothed products: lr / sqrt (ll rr), clamped to [-1, 1]; 0 while
    sqrt (ll rr) is at most 1e-12, next to nothing to correlate. */
inline double correlationOf (double ll, double rr, double lr) noexcept
{
    const double root = std::sqrt (ll * rr);
    return root > 1e-12 ? std::clamp (lr / root, -1.0, 1.0) : 0.0;
}

/** sqrt (q) > limit, with the root taken only where comparing squares is too close to call. */
inline bool aboveRoot (double q, double limit) noexcept
{
    const double square = limit * limit;
    if (q > square * (1.0 + 1e-9))
        return true;
    if (q < square * (1.0 - 1e-9))
        return false;
    return std::sqrt (q) > limit;
}

/** Lowers lowest to correlationOf (ll, rr, lr) where that is lower, bit for bit as std::min
    (NaN is never the lowest). Values are ordered by lr |lr| / (ll rr), which orders them as
    their correlations, so one clearly above the lowest is passed over without a root and a
    division. The margin lies far above the rounding of either side; near silence, and NaN
    from an overflow, are always worked out. */
inline void lowerToCorrelation (double& lowest, double ll, double rr, double lr) noexcept // audio thread
{
    constexpr double square = 1e-12 * 1e-12;
    const double q = ll * rr, t = lr * std::abs (lr), bound = lowest * std::abs (lowest) * q;
    const bool sound = q > square * (1.0 + 1e-9);
    if (sound && t > bound + 1e-9 * (std::abs (t) + std::abs (bound)))
        return;
    // The same signal in both channels: in binary floating point sqrt (x x) is x exactly, so
    // the correlation is exactly 1. Every frame of a mono mix would otherwise be too close to
    // call. Nothing is below -1.
    const bool same = ll > 0.0 && ll == rr && lr == ll && q <= std::numeric_limits<double>::max() && lowest <= 1.0;
    if ((sound && same) || lowest <= -1.0)
        return;
    lowest = std::min (lowest, correlationOf (ll, rr, lr));
}
} // namespace vandle
