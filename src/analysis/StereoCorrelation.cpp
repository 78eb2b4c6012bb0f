#include "analysis/StereoCorrelation.h"

#include "analysis/LowestCorrelation.h"
#include "dsp/VectorLanes.h"

#include <cmath>
#include <cstdint>
#include <limits>

#if defined(__SSE2__)
    #include <emmintrin.h>
#elif defined(__aarch64__)
    #include <arm_neon.h>
#endif

// The four-lane helpers below are always inlined, so no four-lane value is returned across a
// call whose ABI depends on the processor.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace
{
using Pair = vandle::BandFilterBank::Pair;
using Quad = double __attribute__ ((vector_size (32))); // the four bands side by side
using QuadMask = int64_t __attribute__ ((vector_size (32)));
using PairMask = int64_t __attribute__ ((vector_size (16)));

#if defined(__x86_64__) || defined(__i386__)
// Decided once, before any audio runs.
const bool hasAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
}();
#else
const bool hasAvx2 = false;
#endif

// Correctly rounded in each lane, as std::sqrt.
[[gnu::always_inline]] inline Pair roots (Pair q) noexcept
{
#if defined(__SSE2__)
    return _mm_sqrt_pd (q);
#elif defined(__aarch64__)
    return vsqrtq_f64 (q);
#else
    return Pair { std::sqrt (q[0]), std::sqrt (q[1]) };
#endif
}

[[gnu::always_inline]] inline bool allSet (PairMask m) noexcept
{
#if defined(__SSE2__)
    return _mm_movemask_pd ((__m128d) m) == 0x3;
#else
    return (m[0] & m[1]) != 0;
#endif
}

// Four-lane vectors exist only in the AVX2 path, where the compiler makes one instruction
// of each operation. The roots are taken a pair at a time, as fast per value.
[[gnu::always_inline]] inline Quad roots (const Quad& q) noexcept
{
    const Pair l = roots (Pair { q[0], q[1] }), h = roots (Pair { q[2], q[3] });
    return Quad { l[0], l[1], h[0], h[1] };
}

[[gnu::always_inline]] inline bool allSet (const QuadMask& m) noexcept
{
#if defined(__SSE2__)
    return _mm_movemask_pd ((__m128d) PairMask { m[0], m[1] }) == 0x3 && _mm_movemask_pd ((__m128d) PairMask { m[2], m[3] }) == 0x3;
#else
    return (m[0] & m[1] & m[2] & m[3]) != 0;
#endif
}

template <typename V>
[[gnu::always_inline]] inline V magnitude (const V& x) noexcept
{
    using Mask = decltype (x < x);
    return (V) ((Mask) x & std::numeric_limits<int64_t>::max());
}

// One side (0 left, 1 right) of bands first, first + 1, ... side by side.
[[gnu::always_inline]] inline void gather (const vandle::BandFilterBank::Chunk& c, size_t i, size_t first, int side, Pair& out) noexcept
{
    out = Pair { c.bands[first][i][side], c.bands[first + 1][i][side] };
}

// Both sides of the four bands at once: two pairs of (left, right) per vector, then the lefts
// and the rights picked out, instead of eight single loads.
[[gnu::always_inline]] inline void gatherBoth (const vandle::BandFilterBank::Chunk& c, size_t i, Quad& l, Quad& r) noexcept
{
    const Quad evens = __builtin_shufflevector (c.bands[0][i], c.bands[2][i], 0, 1, 2, 3); // l0 r0 l2 r2
    const Quad odds = __builtin_shufflevector (c.bands[1][i], c.bands[3][i], 0, 1, 2, 3);  // l1 r1 l3 r3
    l = __builtin_shufflevector (evens, odds, 0, 4, 2, 6);
    r = __builtin_shufflevector (evens, odds, 1, 5, 3, 7);
}

[[gnu::always_inline]] inline void gatherBoth (const vandle::BandFilterBank::Chunk& c, size_t i, size_t first, Pair& l, Pair& r) noexcept
{
    gather (c, i, first, 0, l);
    gather (c, i, first, 1, r);
}

// The products and lowest values of the four bands in groups of lanes, frame by frame:
// V holds the bands of a group side by side. Each lane does what the plain code does for its
// band, in the same order: a product of smoothed values is screened with the lowest so far
// by multiplying only, as lowerToCorrelation does (with its shortcuts for one signal in both
// channels and for a lowest of -1), and worked out with a root and a division where it may
// be lower. The full band runs alone beside them.
template <typename V>
[[gnu::always_inline]] inline bool run (std::array<vandle::StereoCorrelation::Products, 5>& products, double a, const vandle::BandFilterBank::Chunk& filtered, int frames, bool measuring, int64_t& warmUp, std::array<double, 5>& lowest) noexcept
{
    constexpr size_t width = sizeof (V) / sizeof (double), groups = 4 / width;
    constexpr double square = 1e-12 * 1e-12;
    const double b = 1.0 - a;
    const V zero {}, one = zero + 1.0, minusOne = zero - 1.0, tiny = zero + 1e-12;
    const V largest = zero + std::numeric_limits<double>::max();
    Pair squares = products[0].squares;
    double lr = products[0].lr;
    // Whole vectors built at once (not lane by lane), so that they can live in registers.
    const auto lanes = [] (auto value, size_t g, V& out) {
        const size_t k = g * width;
        if constexpr (width == 2)
            out = V { value (k), value (k + 1) };
        else
            out = V { value (k), value (k + 1), value (k + 2), value (k + 3) };
    };
    std::array<V, groups> bandLl, bandRr, bandLr, bandLowest, boundScale;
    std::array<bool, groups> atBottom, mono {};
    for (size_t g = 0; g < groups; ++g)
    {
        lanes ([&] (size_t k) { return products[k + 1].squares[0]; }, g, bandLl[g]);
        lanes ([&] (size_t k) { return products[k + 1].squares[1]; }, g, bandRr[g]);
        lanes ([&] (size_t k) { return products[k + 1].lr; }, g, bandLr[g]);
        lanes ([&] (size_t k) { return lowest[k + 1]; }, g, bandLowest[g]);
        boundScale[g] = bandLowest[g] * magnitude (bandLowest[g]);
        atBottom[g] = allSet (bandLowest[g] <= minusOne); // nothing is lower: no more to check
    }
    double lowestAll = lowest[0];
    bool counted = false;
    int64_t wait = warmUp; // in a register for the loop
    for (size_t i = 0; i < (size_t) frames; ++i)
    {
        const Pair x = filtered.in[i];
        squares = a * squares + b * x * x;
        lr = a * lr + b * x[0] * x[1];
        for (size_t g = 0; g < groups; ++g)
        {
            V l, r;
            if constexpr (width == 4)
                gatherBoth (filtered, i, l, r);
            else
                gatherBoth (filtered, i, g * width, l, r);
            const V bl = b * l, br = b * r;
            bandLl[g] = a * bandLl[g] + bl * l;
            bandRr[g] = a * bandRr[g] + br * r;
            bandLr[g] = a * bandLr[g] + bl * r;
        }

        // The lowest values ignore near silence and the first second of sound after a
        // restart, while the filters settle.
        if (! measuring || ! vandle::aboveRoot (squares[0] * squares[1], 1e-6))
            continue;
        if (wait > 0)
            --wait;
        if (wait != 0)
            continue;
        counted = true;
        if (lowestAll > -1.0)
            vandle::lowerToCorrelation (lowestAll, squares[0], squares[1], lr);
        for (size_t g = 0; g < groups; ++g)
        {
            if (atBottom[g])
                continue;
            const V q = bandLl[g] * bandRr[g];
            const auto sound = q > square * (1.0 + 1e-9);
            const auto passedAsSame = [&] () __attribute__ ((always_inline)) {
                const auto same = (bandLl[g] > zero) & (bandLl[g] == bandRr[g]) & (bandLr[g] == bandLl[g]) & (q <= largest) & (bandLowest[g] <= one);
                return (sound & same) | (bandLowest[g] <= minusOne);
            };
            // In a mono mix every frame is the same signal in both channels: that is tried
            // first while the last frame was.
            if (mono[g] && allSet (passedAsSame()))
                continue;
            const V t = bandLr[g] * magnitude (bandLr[g]), bound = boundScale[g] * q;
            const auto above = sound & (t > bound + 1e-9 * (magnitude (t) + magnitude (bound)));
            if (allSet (above))
                continue;
            const auto passed = passedAsSame();
            mono[g] = allSet (passed);
            if (allSet (above | passed))
                continue;
            const V root = roots (q);
            V c = bandLr[g] / root;
            c = c < minusOne ? minusOne : c;
            c = one < c ? one : c;
            c = root > tiny ? c : zero;
            bandLowest[g] = c < bandLowest[g] ? c : bandLowest[g];
            boundScale[g] = bandLowest[g] * magnitude (bandLowest[g]);
            atBottom[g] = allSet (bandLowest[g] <= minusOne);
        }
    }
    warmUp = wait;
    products[0].squares = squares;
    products[0].lr = lr;
    lowest[0] = lowestAll;
    for (size_t g = 0; g < groups; ++g)
    {
        double ll[width], rr[width], x[width], low[width];
        __builtin_memcpy (ll, &bandLl[g], sizeof (V));
        __builtin_memcpy (rr, &bandRr[g], sizeof (V));
        __builtin_memcpy (x, &bandLr[g], sizeof (V));
        __builtin_memcpy (low, &bandLowest[g], sizeof (V));
        for (size_t j = 0; j < width; ++j)
        {
            products[g * width + j + 1].squares = Pair { ll[j], rr[j] };
            products[g * width + j + 1].lr = x[j];
            lowest[g * width + j + 1] = low[j];
        }
    }
    return counted;
}

bool runPlain (std::array<vandle::StereoCorrelation::Products, 5>& products, double a, const vandle::BandFilterBank::Chunk& filtered, int frames, bool measuring, int64_t& warmUp, std::array<double, 5>& lowest) noexcept
{
    return run<Pair> (products, a, filtered, frames, measuring, warmUp, lowest);
}

#if defined(__x86_64__) || defined(__i386__)
// Without fma: a contracted multiply-add would round differently.
TAVRIN_AVX2_KERNEL bool runWide (std::array<vandle::StereoCorrelation::Products, 5>& products, double a, const vandle::BandFilterBank::Chunk& filtered, int frames, bool measuring, int64_t& warmUp, std::array<double, 5>& lowest) noexcept
{
    return run<Quad> (products, a, filtered, frames, measuring, warmUp, lowest);
}
#endif
} // namespace

vandle::StereoCorrelation::StereoCorrelation (double sampleRateHz, bool widest) noexcept
    : a (std::exp (-1.0 / (0.3 * sampleRateHz))), wide (widest && hasAvx2)
{
}

bool vandle::StereoCorrelation::take (const BandFilterBank::Chunk& filtered, int frames, bool measuring, int64_t& warmUp, std::array<double, numStreams>& lowest) noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    if (wide)
        return runWide (products, a, filtered, frames, measuring, warmUp, lowest);
#endif
    return runPlain (products, a, filtered, frames, measuring, warmUp, lowest);
}
