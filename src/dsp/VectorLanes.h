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
    // The two-lane and scalar loops and the four-lane kernels are built three times, and the
    // loader picks one for this CPU at start-up (GNU ifunc): for AVX-512 processors (x86-64-v4),
    // whose 32 vector registers hold the kernels' coefficients and states that 16 would spill
    // (vectors stay 256 bits wide, see CMakeLists.txt); for AVX, whose three-operand encoding
    // saves register copies; and plain. The same operations in the same order each time, and
    // no FMA (the build never contracts), so the bits are the same. The plain build of a
    // four-lane kernel is never called: those run only where AVX is. Not with a sanitizer: its
    // instrumented resolver would run before the sanitizer's runtime is up.
    #define TAVRIN_AVX_CLONES __attribute__ ((target_clones ("arch=x86-64-v4", "avx", "default")))
    // Plain loops on eight integer lanes, which AVX alone would split.
    #define TAVRIN_AVX2_CLONES __attribute__ ((target_clones ("arch=x86-64-v4", "avx2", "default")))
    #define TAVRIN_FOUR_LANE_KERNEL __attribute__ ((target_clones ("arch=x86-64-v4", "avx", "default")))
    #define TAVRIN_AVX2_KERNEL __attribute__ ((target_clones ("arch=x86-64-v4", "avx2", "default")))
#else
    #define TAVRIN_AVX_CLONES
    #define TAVRIN_AVX2_CLONES
    #define TAVRIN_FOUR_LANE_KERNEL __attribute__ ((target ("avx")))
    #define TAVRIN_AVX2_KERNEL __attribute__ ((target ("avx2")))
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
