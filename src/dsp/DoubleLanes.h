#pragma once

#include "dsp/VectorLanes.h"

#include <cstring>

// Vectors of doubles for the hand-vectorised kernels. The vector extensions lower to SSE2 on
// x86-64 and NEON on arm64 (and to AVX inside the four-lane kernels); memcpy keeps the loads
// and stores legal whatever the caller's alignment, and compiles to one unaligned move.
namespace vandle::lanes
{
typedef double v2d __attribute__ ((vector_size (16)));

inline v2d load (const double* p) noexcept
{
    v2d v;
    std::memcpy (&v, p, sizeof v);
    return v;
}

inline void store (double* p, v2d v) noexcept { std::memcpy (p, &v, sizeof v); }

/** The first lanes of a and b, and the second lanes of a and b. */
inline v2d low (v2d a, v2d b) noexcept { return __builtin_shufflevector (a, b, 0, 2); }
inline v2d high (v2d a, v2d b) noexcept { return __builtin_shufflevector (a, b, 1, 3); }

#if TAVRIN_FOUR_LANES
// Only inside functions built for AVX (TAVRIN_FOUR_LANE_KERNEL) or their inlined helpers.
typedef double v4d __attribute__ ((vector_size (32)));

inline v4d load4 (const double* p) noexcept
{
    v4d v;
    std::memcpy (&v, p, sizeof v);
    return v;
}

inline void store4 (double* p, const v4d& v) noexcept { std::memcpy (p, &v, sizeof v); }
#endif
} // namespace vandle::lanes
