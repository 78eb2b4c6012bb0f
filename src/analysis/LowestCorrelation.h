#pragma once

#include <algorithm>
#include <cmath>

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

/** The lowest of start and the correlationOf of each of count products, bit for bit what
    std::min over them in order gives (NaN is never the lowest). Four values at a time are
    first compared with the lowest so far by multiplying only; a root and a division are
    taken only for those that may be lower. */
double lowestCorrelation (double start, const double* ll, const double* rr, const double* lr, int count) noexcept; // audio thread
} // namespace vandle
