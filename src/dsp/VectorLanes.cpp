#include "dsp/VectorLanes.h"

#include <atomic>

namespace vandle
{
namespace
{
VectorLanes detect() noexcept
{
#if TAVRIN_FOUR_LANES
    // Called from a static initialiser, possibly before the runtime's own CPU check has run.
    // The check also asks the operating system whether it saves the AVX registers.
    __builtin_cpu_init();
    if (__builtin_cpu_supports ("avx"))
        return VectorLanes::four;
#endif
    return VectorLanes::two;
}

const VectorLanes widest = detect();
std::atomic<VectorLanes> current { widest };
} // namespace

VectorLanes widestVectorLanes() noexcept
{
    return widest;
}

VectorLanes vectorLanes() noexcept
{
    return current.load (std::memory_order_relaxed);
}

void useVectorLanes (VectorLanes lanes) noexcept
{
    current.store (lanes == VectorLanes::four ? widest : VectorLanes::two, std::memory_order_relaxed);
}
} // namespace vandle
