#include "analysis/LowestCorrelation.h"

#include <cstdint>
#include <limits>

#if defined(__SSE2__)
    #include <emmintrin.h>
#elif defined(__aarch64__)
    #include <arm_neon.h>
#endif

namespace
{
using V = double __attribute__ ((vector_size (16)));
using Mask = int64_t __attribute__ ((vector_size (16)));

V splat (double x) noexcept { return V { x, x }; }

V magnitude (V x) noexcept { return (V) ((Mask) x & std::numeric_limits<int64_t>::max()); }

// Correctly rounded in each lane, as std::sqrt.
V root (V q) noexcept
{
#if defined(__SSE2__)
    return _mm_sqrt_pd (q);
#elif defined(__aarch64__)
    return vsqrtq_f64 (q);
#else
    return V { std::sqrt (q[0]), std::sqrt (q[1]) };
#endif
}

// Lanes that may be lower than the lowest so far, lowSigned = lowest |lowest|: those not
// clearly above near silence, and those whose lr |lr| / (ll rr) is not clearly above
// lowSigned, which orders them as their correlations. The margin lies far above the rounding
// of either side; NaN from an overflow makes a lane a candidate.
Mask mayBeLower (V ll, V rr, V lr, double lowSigned) noexcept
{
    constexpr double square = 1e-12 * 1e-12;
    const V q = ll * rr;
    const V t = lr * magnitude (lr);
    const V bound = lowSigned * q;
    const Mask clear = (q > square * (1.0 + 1e-9)) & (t > bound + 1e-9 * (magnitude (t) + magnitude (bound)));
    return ~clear;
}

// correlationOf in both lanes, the same operations in the same order.
V correlations (V ll, V rr, V lr) noexcept
{
    const V r = root (ll * rr);
    V c = lr / r;
    c = c < splat (-1.0) ? splat (-1.0) : c;
    c = splat (1.0) < c ? splat (1.0) : c;
    return r > splat (1e-12) ? c : splat (0.0);
}
} // namespace

double vandle::lowestCorrelation (double start, const double* ll, const double* rr, const double* lr, int count) noexcept
{
    double lowest = start;
    const auto load = [] (const double* p) {
        V v;
        __builtin_memcpy (&v, p, sizeof (v));
        return v;
    };
    // Frames in order, so that of equal values (0 and -0) the first stays, as std::min keeps it.
    const auto take = [&lowest] (V c, int lanes) {
        for (int j = 0; j < lanes; ++j)
            lowest = std::min (lowest, c[j]);
    };
    int i = 0;
    for (; i + 4 <= count && lowest > -1.0; i += 4)
    {
        const V l0 = load (ll + i), r0 = load (rr + i), x0 = load (lr + i);
        const V l1 = load (ll + i + 2), r1 = load (rr + i + 2), x1 = load (lr + i + 2);
        const double lowSigned = lowest * std::abs (lowest);
        const Mask maybe = mayBeLower (l0, r0, x0, lowSigned) | mayBeLower (l1, r1, x1, lowSigned);
        if ((maybe[0] | maybe[1]) == 0)
            continue;
        take (correlations (l0, r0, x0), 2);
        take (correlations (l1, r1, x1), 2);
    }
    for (; i < count && lowest > -1.0; ++i)
        lowest = std::min (lowest, correlationOf (ll[i], rr[i], lr[i]));
    return lowest;
}
