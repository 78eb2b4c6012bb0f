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

/** The lowest correlationOf of a run of products, bit for bit, without a root and a division
    per value. Values are ordered by lr |lr| / (ll rr), which orders them as their correlations;
    a value that may be the lowest is held back and worked out only once a later one is clearly
    lower (dropped) or too close to call (both worked out). Held values are worked out when the
    result is read. */
class LowestCorrelation
{
public:
    explicit LowestCorrelation (double start = 1.0) noexcept : lowest (start) {}

    void add (double ll, double rr, double lr) noexcept // audio thread
    {
        if (lowest <= -1.0)
            return; // nothing is lower
        const double q = ll * rr;
        if (! aboveRoot (q, 1e-12))
        {
            lowest = std::min (lowest, 0.0);
            return;
        }
        if (ll == rr && (lr == ll || lr == -ll) && q <= std::numeric_limits<double>::max())
        {
            // The same signal in both channels, or one of them inverted: in binary floating
            // point sqrt (x x) is x exactly, so the correlation is exactly 1 or -1. Every frame
            // of a mono mix would otherwise be too close to call.
            lowest = std::min (lowest, lr == ll ? 1.0 : -1.0);
            return;
        }
        const double t = lr * std::abs (lr);
        if (held)
        {
            // The held value against this one, t / q against heldT / heldQ, without dividing.
            // A margin far above the rounding of either side decides; NaN from an overflow
            // falls through to working both out.
            const double mine = t * heldQ, theirs = heldT * q, margin = 1e-9 * (std::abs (mine) + std::abs (theirs));
            if (mine < theirs - margin)
            {
                hold (ll, rr, lr, t, q);
                return;
            }
            if (mine > theirs + margin)
                return;
            settle();
        }
        const double bound = lowest * std::abs (lowest) * q;
        if (! (t > bound + 1e-9 * (std::abs (t) + std::abs (bound))))
            hold (ll, rr, lr, t, q);
    }

    double value() noexcept // audio thread
    {
        settle();
        return lowest;
    }

private:
    void hold (double ll, double rr, double lr, double t, double q) noexcept
    {
        held = true;
        heldLl = ll;
        heldRr = rr;
        heldLr = lr;
        heldT = t;
        heldQ = q;
    }

    void settle() noexcept
    {
        if (held)
            lowest = std::min (lowest, correlationOf (heldLl, heldRr, heldLr));
        held = false;
    }

    double lowest;
    bool held = false;
    double heldLl = 0.0, heldRr = 0.0, heldLr = 0.0, heldT = 0.0, heldQ = 0.0;
};
} // namespace vandle
