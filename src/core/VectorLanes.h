#pragma once

// Four-lane kernels are built where the compiler can target AVX in single functions; elsewhere
// only the two-lane code (SSE2 / NEON) exists. GCC only: clang refuses the shared lane-generic
// helpers that are inlined into the AVX functions, and the clang build (the fuzzers) does not
// need the speed.
#if defined(__x86_64__) && defined(__GNUC__) && ! defined(__clang__)
    #define TAVRIN_FOUR_LANES 1
#else
    #define TAVRIN_FOUR_LANES 0
#endif

#if TAVRIN_FOUR_LANES
    // GCC warns that a four-lane value would be passed differently without AVX. In the kernels
    // none crosses a call: their four-lane helpers are inlined into one AVX function each.
    #pragma GCC diagnostic ignored "-Wpsabi"
#endif

#if TAVRIN_FOUR_LANES && defined(__linux__) && ! defined(__SANITIZE_THREAD__) && ! defined(__SANITIZE_ADDRESS__)
    // Two-lane and scalar loops gain from AVX's encoding alone (three operands, fewer register
    // copies); the loader picks the version for this CPU at start-up (GNU ifunc). The same
    // operations in the same order either way, and no FMA, so the bits are the same. Not with
    // a sanitizer: its instrumented resolver would run before the sanitizer's runtime is up.
    #define TAVRIN_AVX_CLONES __attribute__ ((target_clones ("avx", "default")))
#else
    #define TAVRIN_AVX_CLONES
#endif

namespace vandle
{
/** How many doubles the hot kernels (the FFT passes, the true-peak filter, the resampler's dot
    products) work on per instruction. Four takes AVX; two is the fallback and what other CPUs
    run. Every lane does the same operations in the same order either way, so the results are
    bit-identical. */
enum class VectorLanes
{
    two = 0, // zero, so a kernel run before start-up detection still finds a safe width
    four
};

/** The widest this CPU and its operating system support, decided once at start-up. */
VectorLanes widestVectorLanes() noexcept;

/** The width the kernels use: the widest, unless a test asked for less. */
VectorLanes vectorLanes() noexcept;

/** For tests that compare the two paths: asks for a width, capped at the widest. */
void useVectorLanes (VectorLanes lanes) noexcept;
} // namespace vandle
