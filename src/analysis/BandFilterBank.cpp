#include "analysis/BandFilterBank.h"

#include "dsp/DoubleLanes.h"
#include "dsp/VectorLanes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

namespace vandle
{
namespace
{
using Pair = BandFilterBank::Pair;

Pair splat (double v) noexcept { return Pair { v, v }; }

void guard (Pair& s) noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        const double a = std::abs (s[c]);
        if (! (a >= 1.0e-30 && a < std::numeric_limits<double>::infinity()))
            s[c] = 0.0;
    }
}
} // namespace

void BandFilterBank::prepare (double fs) noexcept
{
    for (int b = 0; b < numBands; ++b)
    {
        const auto& d = designs[(size_t) b] = BandFilter (b, fs);
        auto& band = bands[(size_t) b];
        band = Band {};
        band.empty = d.empty;
        auto add = [&band] (const BiquadCoefficients& k) {
            for (int twice = 0; twice < 2; ++twice)
                band.c[(size_t) band.sections++] = { splat (k.b0), splat (k.b1), splat (k.b2), splat (k.a1), splat (k.a2) };
        };
        if (d.hasHighPass)
            add (d.highPassCoefficients());
        if (d.hasLowPass)
            add (d.lowPassCoefficients());
    }
    equalEnds = true;
    for (const auto& band : bands)
        for (int k = 0; k < band.sections; ++k)
            equalEnds = equalEnds && std::memcmp (&band.c[(size_t) k].b0, &band.c[(size_t) k].b2, sizeof (Pair)) == 0;
    // An empty band counts as 0 sections: its output is filled with zeros after the pass.
    layout = 0;
    for (const auto& band : bands)
        layout = (layout << 4) | (band.empty ? 0 : band.sections);
    reset();
}

void BandFilterBank::reset() noexcept
{
    for (auto& band : bands)
    {
        band.s1.fill (Pair {});
        band.s2.fill (Pair {});
    }
    sinceCheck = 0;
}

template <size_t S>
void BandFilterBank::run (const Pair* in, Pair* out, int n, Band& band) noexcept
{
    // Coefficients and states in locals so the compiler keeps them out of memory it must
    // assume the output may alias.
    Section c[S];
    Pair s1[S], s2[S];
    for (size_t k = 0; k < S; ++k)
    {
        c[k] = band.c[k];
        s1[k] = band.s1[k];
        s2[k] = band.s2[k];
    }
    for (int i = 0; i < n; ++i)
    {
        Pair x = in[i];
        for (size_t k = 0; k < S; ++k)
        {
            // Transposed direct form II, operation for operation as BiquadCoefficients::run.
            const Pair y = c[k].b0 * x + s1[k];
            s1[k] = c[k].b1 * x - c[k].a1 * y + s2[k];
            s2[k] = c[k].b2 * x - c[k].a2 * y;
            x = y;
        }
        out[i] = x;
    }
    for (size_t k = 0; k < S; ++k)
    {
        band.s1[k] = s1[k];
        band.s2[k] = s2[k];
    }
}

namespace
{
constexpr size_t offset (const size_t* counts, size_t band)
{
    size_t k = 0;
    for (size_t b = 0; b < band; ++b)
        k += counts[b];
    return k;
}

// x through sections First + K... of c, s1 and s2. equalEnds: every section's b2 equals its b0
// bit for bit (as the Butterworth designs give them), so b0 x serves as b2 x, one multiply less.
template <size_t First, bool equalEnds = false, size_t... K, typename Section, typename V>
[[gnu::always_inline]] inline V cascade (const Section* c, V* s1, V* s2, const V& in, std::index_sequence<K...>) noexcept
{
    V x = in;
    auto section = [&] (size_t k) {
        // Transposed direct form II, operation for operation as BiquadCoefficients::run.
        const V b0x = c[k].b0 * x;
        const V y = b0x + s1[k];
        s1[k] = c[k].b1 * x - c[k].a1 * y + s2[k];
        s2[k] = (equalEnds ? b0x : c[k].b2 * x) - c[k].a2 * y;
        x = y;
    };
    (section (First + K), ...);
    (void) section; // unused for a band without sections
    return x;
}

#if TAVRIN_FOUR_LANES
using lanes::v4d;

struct QuadSection
{
    v4d b0, b1, b2, a1, a2;
};
#endif
} // namespace

#if TAVRIN_FOUR_LANES
// The usual layout on four lanes: bands 0 and 3 (two sections each) side by side, and bands 1
// and 2 (four each), each band's left and right in the lanes they hold on two. Every lane does
// what it does on two lanes, so the outputs keep their bits. No FMA here.
TAVRIN_FOUR_LANE_KERNEL void BandFilterBank::runPairedOnFourLanes (const Pair* in, Chunk& out, int n, std::array<Band, numBands>& bands,
                                                                    bool equalEnds) noexcept
{
    const auto join = [] (Pair a, Pair b) { return __builtin_shufflevector (a, b, 0, 1, 2, 3); };
    QuadSection outer[2], inner[4];
    v4d outer1[2], outer2[2], inner1[4], inner2[4];
    const auto load = [&] (const Band& a, const Band& b, size_t k, QuadSection& c, v4d& s1, v4d& s2) {
        c = { join (a.c[k].b0, b.c[k].b0), join (a.c[k].b1, b.c[k].b1), join (a.c[k].b2, b.c[k].b2),
              join (a.c[k].a1, b.c[k].a1), join (a.c[k].a2, b.c[k].a2) };
        s1 = join (a.s1[k], b.s1[k]);
        s2 = join (a.s2[k], b.s2[k]);
    };
    for (size_t k = 0; k < 2; ++k)
        load (bands[0], bands[3], k, outer[k], outer1[k], outer2[k]);
    for (size_t k = 0; k < 4; ++k)
        load (bands[1], bands[2], k, inner[k], inner1[k], inner2[k]);

    Pair* o[numBands] = { out.bands[0].data(), out.bands[1].data(), out.bands[2].data(), out.bands[3].data() };
    // Inlined, so the frames' loop is built for this function's instruction set.
    const auto frames = [&] (auto equal) __attribute__ ((always_inline)) {
        for (int i = 0; i < n; ++i)
        {
            const v4d x = join (in[i], in[i]);
            const v4d a = cascade<0, decltype (equal)::value> (outer, outer1, outer2, x, std::make_index_sequence<2>());
            const v4d b = cascade<0, decltype (equal)::value> (inner, inner1, inner2, x, std::make_index_sequence<4>());
            o[0][i] = __builtin_shufflevector (a, a, 0, 1);
            o[3][i] = __builtin_shufflevector (a, a, 2, 3);
            o[1][i] = __builtin_shufflevector (b, b, 0, 1);
            o[2][i] = __builtin_shufflevector (b, b, 2, 3);
        }
    };
    if (equalEnds)
        frames (std::true_type {});
    else
        frames (std::false_type {});

    const auto store = [&] (Band& a, Band& b, size_t k, const v4d& s1, const v4d& s2) {
        a.s1[k] = __builtin_shufflevector (s1, s1, 0, 1);
        b.s1[k] = __builtin_shufflevector (s1, s1, 2, 3);
        a.s2[k] = __builtin_shufflevector (s2, s2, 0, 1);
        b.s2[k] = __builtin_shufflevector (s2, s2, 2, 3);
    };
    for (size_t k = 0; k < 2; ++k)
        store (bands[0], bands[3], k, outer1[k], outer2[k]);
    for (size_t k = 0; k < 4; ++k)
        store (bands[1], bands[2], k, inner1[k], inner2[k]);
}
#endif

template <size_t N0, size_t N1, size_t N2, size_t N3>
void BandFilterBank::runAll (const Pair* in, Chunk& out, int n, std::array<Band, numBands>& bands) noexcept
{
    // All four bands in one pass over the frames: each section's recursion waits on its own
    // last output, so the other bands' sections fill the wait.
    constexpr size_t counts[numBands] = { N0, N1, N2, N3 };
    constexpr size_t total = N0 + N1 + N2 + N3;
    Section c[total];
    Pair s1[total], s2[total];
    for (size_t b = 0, k = 0; b < (size_t) numBands; ++b)
        for (size_t j = 0; j < counts[b]; ++j, ++k)
        {
            c[k] = bands[b].c[j];
            s1[k] = bands[b].s1[j];
            s2[k] = bands[b].s2[j];
        }

    Pair* o[numBands] = { out.bands[0].data(), out.bands[1].data(), out.bands[2].data(), out.bands[3].data() };
    // Spelled out at compile time: a loop over the sections would keep the states in memory.
    auto frame = [&]<size_t... B> (int i, std::index_sequence<B...>) {
        const Pair x = in[i];
        ((o[B][i] = cascade<offset (counts, B)> (c, s1, s2, x, std::make_index_sequence<counts[B]>())), ...);
    };
    for (int i = 0; i < n; ++i)
        frame (i, std::make_index_sequence<numBands>());

    for (size_t b = 0, k = 0; b < (size_t) numBands; ++b)
        for (size_t j = 0; j < counts[b]; ++j, ++k)
        {
            bands[b].s1[j] = s1[k];
            bands[b].s2[j] = s2[k];
        }
}

TAVRIN_AVX_CLONES int BandFilterBank::filterChunk (const float* left, const float* right, int count, Chunk& out) noexcept
{
    if (count < 1)
        return 0;
    const int n = std::min (count, chunkFrames - sinceCheck);
    for (int i = 0; i < n; ++i)
    {
        const float l = left[i], r = right[i];
        out.in[(size_t) i] = Pair { std::isfinite (l) ? (double) l : 0.0, std::isfinite (r) ? (double) r : 0.0 };
    }

    // The layouts of the usual rates, and of rates below 10 kHz, get the interleaved pass.
    if (layout == 0x2442)
    {
#if TAVRIN_FOUR_LANES
        if (vectorLanes() == VectorLanes::four)
            runPairedOnFourLanes (out.in.data(), out, n, bands, equalEnds);
        else
#endif
            runAll<2, 4, 4, 2> (out.in.data(), out, n, bands);
    }
    else if (layout == 0x2420)
        runAll<2, 4, 2, 0> (out.in.data(), out, n, bands);
    else
        for (size_t b = 0; b < (size_t) numBands; ++b)
        {
            auto& band = bands[b];
            auto* o = out.bands[b].data();
            if (band.sections == 4)
                run<4> (out.in.data(), o, n, band);
            else if (band.sections == 2)
                run<2> (out.in.data(), o, n, band);
            else
                std::copy (out.in.data(), out.in.data() + n, o);
        }
    for (size_t b = 0; b < (size_t) numBands; ++b)
        if (bands[b].empty)
            std::fill (out.bands[b].data(), out.bands[b].data() + n, Pair {});

    sinceCheck += n;
    if (sinceCheck == chunkFrames)
    {
        sinceCheck = 0;
        for (auto& band : bands)
            for (size_t k = 0; k < (size_t) band.sections; ++k)
            {
                guard (band.s1[k]);
                guard (band.s2[k]);
            }
    }
    return n;
}
} // namespace vandle
