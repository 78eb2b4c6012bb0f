#include "dsp/Fft.h"

#include "dsp/DoubleLanes.h"
#include "dsp/SharedWhileHeld.h"
#include "dsp/VectorLanes.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>

namespace vandle
{
namespace
{
// A size that is not a power of two would send the butterflies past the caller's buffer, so
// it is raised to the next one (getSize tells the caller).
size_t powerOfTwoAtLeast (size_t n) noexcept
{
    size_t p = 1;
    while (p < n)
        p *= 2;
    return p;
}

// Two doubles per vector: one complex number (re, im) in the first pass, the real or the
// imaginary parts of two neighbours after it.
using lanes::v2d;
using lanes::load;
using lanes::store;
using lanes::low;
using lanes::high;

typedef float v2f __attribute__ ((vector_size (8)));

inline v2d loadFloats (const float* p) noexcept
{
    v2f v;
    std::memcpy (&v, p, sizeof v);
    return __builtin_convertvector (v, v2d);
}

inline v2d swapped (v2d v) noexcept { return __builtin_shufflevector (v, v, 1, 0); }

// (re, im) times -i is (im, -re).
inline v2d timesMinusI (v2d v) noexcept { return swapped (v) * v2d { 1.0, -1.0 }; }


// Two radix-2 stages at once on x0 .. x3 = x[j], x[j + m], x[j + 2m], x[j + 3m] once x1 has
// been twiddled by w^2j, x2 by w^j and x3 by w^3j (all 1 in the first pass).
inline void radix4 (double* p0, double* p1, double* p2, double* p3, v2d x0, v2d t1, v2d t2, v2d t3) noexcept
{
    const v2d e0 = x0 + t1, e1 = x0 - t1;
    const v2d o0 = t2 + t3, o1 = timesMinusI (t2 - t3);
    store (p0, e0 + o0);
    store (p1, e1 + o1);
    store (p2, e0 - o0);
    store (p3, e1 - o1);
}

// From the second pass on, each pair of neighbouring butterflies j, j + 1 (j even) is held as
// (re j, re j+1), (im j, im j+1), and the pass runs on two lanes: one pair per vector. With AVX it
// runs on four, each lane doing what it does on two, so both give the same bits. The lanes say
// where a vector's real and imaginary parts and its twiddles live; a twiddle slot is one (re, re)
// or (im, im) of the two-lane table.
struct TwoLanes
{
    typedef v2d V;
    static constexpr size_t pairs = 1; // butterfly pairs per vector

    static V re (const double* p) noexcept { return load (p); }
    static V im (const double* p) noexcept { return load (p + 2); }
    static V twiddle (const double* t, size_t slot) noexcept { return load (t + 2 * slot); }
    static void storeSplit (double* p, V r, V i) noexcept
    {
        store (p, r);
        store (p + 2, i);
    }
    static void storeComplex (double* p, V r, V i) noexcept
    {
        store (p, low (r, i));
        store (p + 2, high (r, i));
    }
};

#if TAVRIN_FOUR_LANES
using lanes::v4d;
using lanes::load4;
using lanes::store4;

// From span 4 on, four neighbouring butterflies j .. j + 3 (j a multiple of 4) at once, held as
// (re j .. re j+3), (im j .. im j+3) so that every vector is one load or store; the twiddles come
// from a table laid out the same way (see the constructor).
struct QuadLanes
{
    typedef v4d V;
    static constexpr size_t pairs = 2;

    static V re (const double* p) noexcept { return load4 (p); }
    static V im (const double* p) noexcept { return load4 (p + 4); }
    static V twiddle (const double* t, size_t slot) noexcept { return load4 (t + 4 * slot); }
    static void storeSplit (double* p, const V& r, const V& i) noexcept
    {
        store4 (p, r);
        store4 (p + 4, i);
    }
    static void storeComplex (double* p, const V& r, const V& i) noexcept
    {
        const V evens = __builtin_shufflevector (r, i, 0, 4, 2, 6); // re j, im j, re j+2, im j+2
        const V odds = __builtin_shufflevector (r, i, 1, 5, 3, 7);
        store4 (p, __builtin_shufflevector (evens, odds, 0, 1, 4, 5));
        store4 (p + 4, __builtin_shufflevector (evens, odds, 2, 3, 6, 7));
    }
};

// Moves the two-lane layout to the four-lane one: in each run of four complex numbers, (re 0,
// re 1), (im 0, im 1), (re 2, re 3), (im 2, im 3) become (re 0 .. re 3), (im 0 .. im 3).
inline void pairsToQuads (double* d, size_t n) noexcept
{
    for (size_t i = 0; i < 2 * n; i += 8)
    {
        const v4d a = load4 (d + i), b = load4 (d + i + 4);
        store4 (d + i, __builtin_shufflevector (a, b, 0, 1, 4, 5));
        store4 (d + i + 4, __builtin_shufflevector (a, b, 2, 3, 6, 7));
    }
}
#endif

// Two index bits reversed: the runs of a block of the bit reversal go to these runs.
constexpr size_t rev2[4] = { 0, 2, 1, 3 };

// The first pass (twiddles all 1) on one run of 4: one radix-2 stage on each half, or two
// stages as radix 4; stored as pairs for the passes that follow.
inline void firstPassRun (bool oddStages, double* p, v2d r0, v2d r1, v2d r2, v2d r3) noexcept
{
    v2d y0, y1, y2, y3;
    if (oddStages)
    {
        y0 = r0 + r1;
        y1 = r0 - r1;
        y2 = r2 + r3;
        y3 = r2 - r3;
    }
    else
    {
        const v2d e0 = r0 + r1, e1 = r0 - r1;
        const v2d o0 = r2 + r3, o1 = timesMinusI (r2 - r3);
        y0 = e0 + o0;
        y1 = e1 + o1;
        y2 = e0 - o0;
        y3 = e1 - o1;
    }
    store (p, low (y0, y1));
    store (p + 2, high (y0, y1));
    store (p + 4, low (y2, y3));
    store (p + 6, high (y2, y3));
}

// One radix-4 butterfly per lane pair at p (quarter-length m, m even); see transform.
template <bool toComplex, typename L>
[[gnu::always_inline]] inline void radix4Butterflies (const L& lanes, double* p0, size_t m, const double* t) noexcept
{
    typedef typename L::V V;
    double* p1 = p0 + 2 * m;
    double* p2 = p1 + 2 * m;
    double* p3 = p2 + 2 * m;
    const V x0r = lanes.re (p0), x0i = lanes.im (p0);
    const V x1r = lanes.re (p1), x1i = lanes.im (p1);
    const V x2r = lanes.re (p2), x2i = lanes.im (p2);
    const V x3r = lanes.re (p3), x3i = lanes.im (p3);
    const V w1r = lanes.twiddle (t, 0), w1i = lanes.twiddle (t, 1);
    const V w2r = lanes.twiddle (t, 2), w2i = lanes.twiddle (t, 3);
    const V w3r = lanes.twiddle (t, 4), w3i = lanes.twiddle (t, 5);
    // x1 by w^2j, x2 by w^j, x3 by w^3j.
    const V t1r = w2r * x1r - w2i * x1i, t1i = w2r * x1i + w2i * x1r;
    const V t2r = w1r * x2r - w1i * x2i, t2i = w1r * x2i + w1i * x2r;
    const V t3r = w3r * x3r - w3i * x3i, t3i = w3r * x3i + w3i * x3r;
    const V e0r = x0r + t1r, e0i = x0i + t1i, e1r = x0r - t1r, e1i = x0i - t1i;
    const V o0r = t2r + t3r, o0i = t2i + t3i, dr = t2r - t3r, di = t2i - t3i;
    // The odd outputs take (t2 - t3) times -i: (di, -dr).
    const V y0r = e0r + o0r, y0i = e0i + o0i, y2r = e0r - o0r, y2i = e0i - o0i;
    const V y1r = e1r + di, y1i = e1i - dr, y3r = e1r - di, y3i = e1i + dr;
    if constexpr (toComplex)
    {
        lanes.storeComplex (p0, y0r, y0i);
        lanes.storeComplex (p1, y1r, y1i);
        lanes.storeComplex (p2, y2r, y2i);
        lanes.storeComplex (p3, y3r, y3i);
    }
    else
    {
        lanes.storeSplit (p0, y0r, y0i);
        lanes.storeSplit (p1, y1r, y1i);
        lanes.storeSplit (p2, y2r, y2i);
        lanes.storeSplit (p3, y3r, y3i);
    }
}

// Four runs of four complex numbers, a quarter of the transform apart. Written out, so that the
// compiler at -O2 leaves no loop bookkeeping between the loads.
inline void loadRow (v2d (&row)[4], const double* p) noexcept
{
    row[0] = load (p);
    row[1] = load (p + 2);
    row[2] = load (p + 4);
    row[3] = load (p + 6);
}

inline void loadBlock (v2d (&block)[4][4], const double* p, size_t quarter) noexcept
{
    loadRow (block[0], p);
    loadRow (block[1], p + 2 * quarter);
    loadRow (block[2], p + 4 * quarter);
    loadRow (block[3], p + 6 * quarter);
}

// Two neighbouring complex numbers as (re, re), (im, im), or two such pairs on four lanes.
template <typename V>
struct Pair
{
    V r, i;
};

template <typename V>
inline Pair<V> operator+ (const Pair<V>& a, const Pair<V>& b) noexcept
{
    return { a.r + b.r, a.i + b.i };
}

template <typename V>
inline Pair<V> operator- (const Pair<V>& a, const Pair<V>& b) noexcept
{
    return { a.r - b.r, a.i - b.i };
}

template <typename V>
inline Pair<V> timesMinusI (const Pair<V>& a) noexcept
{
    return { a.i, -a.r };
}

// Times e^(-i pi / 4) and e^(-3i pi / 4).
constexpr double rootHalf = 0.70710678118654752440;

template <typename V>
inline Pair<V> timesW8 (const Pair<V>& a) noexcept
{
    return { rootHalf * (a.r + a.i), rootHalf * (a.i - a.r) };
}

template <typename V>
inline Pair<V> timesW83 (const Pair<V>& a) noexcept
{
    return { rootHalf * (a.i - a.r), -(rootHalf * (a.r + a.i)) };
}

template <typename L>
[[gnu::always_inline]] inline Pair<typename L::V> loadPair (const L& lanes, const double* p) noexcept
{
    return { lanes.re (p), lanes.im (p) };
}

// Times the twiddles in slots k, k + 1 of the table at t.
template <typename L>
[[gnu::always_inline]] inline Pair<typename L::V> twiddledPair (const L& lanes, const double* p, const double* t, size_t k) noexcept
{
    const auto xr = lanes.re (p), xi = lanes.im (p), wr = lanes.twiddle (t, k), wi = lanes.twiddle (t, k + 1);
    return { wr * xr - wi * xi, wr * xi + wi * xr };
}

template <bool toComplex, typename L>
[[gnu::always_inline]] inline void storePair (const L& lanes, double* p, const Pair<typename L::V>& a) noexcept
{
    if constexpr (toComplex)
        lanes.storeComplex (p, a.r, a.i);
    else
        lanes.storeSplit (p, a.r, a.i);
}

// One radix-8 butterfly per lane pair at x (eighth-length m, m even). Input q of a butterfly
// collects the twiddle w^(rev(q) j) of all three stages up front (w = e^(-2 pi i / 8m), rev
// reverses 3 bits), leaving the fixed 8-point butterfly.
template <bool toComplex, typename L>
[[gnu::always_inline]] inline void radix8Butterflies (const L& lanes, double* x, size_t m, const double* t) noexcept
{
    const size_t q = 2 * m; // doubles from one input of a butterfly to the next
    const auto x0 = loadPair (lanes, x), x1 = twiddledPair (lanes, x + q, t, 6),
               x2 = twiddledPair (lanes, x + 2 * q, t, 2), x3 = twiddledPair (lanes, x + 3 * q, t, 10),
               x4 = twiddledPair (lanes, x + 4 * q, t, 0), x5 = twiddledPair (lanes, x + 5 * q, t, 8),
               x6 = twiddledPair (lanes, x + 6 * q, t, 4), x7 = twiddledPair (lanes, x + 7 * q, t, 12);
    const auto a0 = x0 + x1, a1 = x0 - x1, a2 = x2 + x3, a3 = timesMinusI (x2 - x3);
    const auto a4 = x4 + x5, a5 = x4 - x5, a6 = x6 + x7, a7 = timesMinusI (x6 - x7);
    const auto b0 = a0 + a2, b2 = a0 - a2, b1 = a1 + a3, b3 = a1 - a3;
    const auto b4 = a4 + a6, b6 = timesMinusI (a4 - a6), b5 = timesW8 (a5 + a7), b7 = timesW83 (a5 - a7);
    storePair<toComplex> (lanes, x, b0 + b4);
    storePair<toComplex> (lanes, x + 4 * q, b0 - b4);
    storePair<toComplex> (lanes, x + q, b1 + b5);
    storePair<toComplex> (lanes, x + 5 * q, b1 - b5);
    storePair<toComplex> (lanes, x + 2 * q, b2 + b6);
    storePair<toComplex> (lanes, x + 6 * q, b2 - b6);
    storePair<toComplex> (lanes, x + 3 * q, b3 + b7);
    storePair<toComplex> (lanes, x + 7 * q, b3 - b7);
}

// One pass of a radix over groups of radix * m complex numbers, m (the span so far) even, with
// `radix - 1` twiddles of 4 doubles per pair of butterflies. Butterflies from skipFrom up to
// skipTo (counted in doubles, as j) are left out.
template <size_t radix, bool toComplex, typename L>
[[gnu::always_inline]] inline void pass (const L& lanes, double* d, size_t n, size_t m, const double* table,
                                         size_t skipFrom = 0, size_t skipTo = 0) noexcept
{
    constexpr size_t step = 4 * L::pairs, twiddleStep = 4 * (radix - 1) * L::pairs;
    for (size_t s = 0; s < 2 * n; s += 2 * radix * m)
        for (size_t j = 0, t = 0; j < 2 * m; j += step, t += twiddleStep)
        {
            if (j == skipFrom && skipTo > skipFrom)
            {
                t += (skipTo - j) / step * twiddleStep;
                j = skipTo;
                if (j >= 2 * m)
                    break;
            }
            if constexpr (radix == 4)
                radix4Butterflies<toComplex> (lanes, d + s + j, m, table + t);
            else
                radix8Butterflies<toComplex> (lanes, d + s + j, m, table + t);
        }
}

// The butterflies of a last pass of span m that no wanted bin needs. Bin k comes from
// butterfly k mod m, the low bins from the first butterflies and their mirrors from the last:
// the ones between, in whole steps of `step` doubles, are skipped.
struct Skip
{
    size_t from = 0, to = 0;
};

Skip lastPassSkip (size_t m, size_t wanted, size_t step) noexcept
{
    wanted = std::max<size_t> (wanted, 1); // bin 0 at least, as the powers read it
    if (wanted >= m / 2)
        return {};
    const size_t from = (2 * wanted + step - 1) / step * step;   // butterflies 0 .. wanted - 1
    const size_t to = 2 * (m - wanted + 1) / step * step;         // m - wanted + 1 .. m - 1
    return from < to ? Skip { from, to } : Skip {};
}

// After the first pass (one or two stages) the rest: as many radix-8 passes as fit, the rest in
// radix-4 passes, which run first.
struct Plan
{
    size_t firstStages, fours, eights;
};

Plan planFor (size_t bits) noexcept
{
    // From 32 points up the first pass is radix 4 whatever the count: no later pass then has
    // span 2, which runs on the slower two-lane layout, and 2048 points take four passes over
    // the data, not five. Below that an odd count starts with one radix-2 stage.
    const size_t first = std::min<size_t> (bits, bits % 2 == 0 || bits >= 5 ? 2 : 1);
    const size_t rest = bits - first;
    switch (rest % 3)
    {
        case 0:
            return { first, 0, rest / 3 };
        case 1:
            return { first, 2, (rest - 4) / 3 };
        default:
            return { first, 1, (rest - 2) / 3 };
    }
}

// One pass of either radix; see pass.
template <bool toComplex, typename L>
[[gnu::always_inline]] inline void passOf (size_t radix, const L& lanes, double* d, size_t n, size_t m, const double* table,
                                           Skip skip = {}) noexcept
{
    if (radix == 4)
        pass<4, toComplex> (lanes, d, n, m, table, skip.from, skip.to);
    else
        pass<8, toComplex> (lanes, d, n, m, table, skip.from, skip.to);
}

// The passes after the first, from span m up; see transform.
void passesOnTwoLanes (double* d, size_t n, size_t m, const double* table, size_t wanted) noexcept
{
    const auto plan = planFor ((size_t) std::countr_zero (n));
    for (size_t p = 0; p < plan.fours + plan.eights; ++p)
    {
        const size_t radix = p < plan.fours ? 4 : 8;
        if (radix * m == n)
            passOf<true> (radix, TwoLanes {}, d, n, m, table, lastPassSkip (m, wanted, 4 * TwoLanes::pairs));
        else
            passOf<false> (radix, TwoLanes {}, d, n, m, table);
        table += 2 * (radix - 1) * m;
        m *= radix;
    }
}

#if TAVRIN_FOUR_LANES
// The same on four lanes, in the four-lane layout, with its own table at the same offsets. From
// 16 points up the first pass is radix 4, so every later pass has a span of at least 4. No FMA
// here: a contracted a * b + c rounds once, not twice, and the lanes would no longer give the
// bits the two-lane code gives.
TAVRIN_FOUR_LANE_KERNEL void passesOnFourLanes (double* d, size_t n, size_t m, const double* quadTable, size_t wanted) noexcept
{
    const auto plan = planFor ((size_t) std::countr_zero (n));
    size_t offset = 0;
    pairsToQuads (d, n);
    for (size_t p = 0; p < plan.fours + plan.eights; ++p)
    {
        const size_t radix = p < plan.fours ? 4 : 8;
        if (radix * m == n)
            passOf<true> (radix, QuadLanes {}, d, n, m, quadTable + offset, lastPassSkip (m, wanted, 4 * QuadLanes::pairs));
        else
            passOf<false> (radix, QuadLanes {}, d, n, m, quadTable + offset);
        offset += 2 * (radix - 1) * m;
        m *= radix;
    }
}

// The windowed bit reversal and first pass of transformWindowed on four lanes: a block's four
// rows (four neighbouring samples each) are windowed a row per vector, the butterflies run on
// the block's four columns side by side, and two 4 x 4 transposes turn the columns back into
// the runs that firstPassRun stores. Every value takes the operations of the two-lane code in
// the same order, so the bits are the same.
TAVRIN_FOUR_LANE_KERNEL void windowedFirstPassOnFourLanes (const double* window, const float* left, const float* right,
                                                          size_t start, size_t n, bool oddStages,
                                                          const uint32_t* reversedMiddles, double* d) noexcept
{
    typedef float v4f __attribute__ ((vector_size (16)));
    const size_t quarter = n / 4, mask = n - 1;
    const auto transposed = [] (const v4d& a, const v4d& b, const v4d& c, const v4d& e, v4d (&t)[4]) noexcept {
        const v4d ab0 = __builtin_shufflevector (a, b, 0, 4, 2, 6), ab1 = __builtin_shufflevector (a, b, 1, 5, 3, 7);
        const v4d ce0 = __builtin_shufflevector (c, e, 0, 4, 2, 6), ce1 = __builtin_shufflevector (c, e, 1, 5, 3, 7);
        t[0] = __builtin_shufflevector (ab0, ce0, 0, 1, 4, 5);
        t[1] = __builtin_shufflevector (ab1, ce1, 0, 1, 4, 5);
        t[2] = __builtin_shufflevector (ab0, ce0, 2, 3, 6, 7);
        t[3] = __builtin_shufflevector (ab1, ce1, 2, 3, 6, 7);
    };
    for (size_t from = 0; from < n / 16; ++from)
    {
        // Row q holds samples q * quarter + 4 from .. + 3: real parts the left channel, imaginary
        // parts the right, each times the window.
        v4d re[4], im[4];
        for (size_t q = 0; q < 4; ++q)
        {
            const size_t k = q * quarter + 4 * from, j = (start + k) & mask;
            v4d w;
            v4f l, r;
            std::memcpy (&w, window + k, sizeof w);
            std::memcpy (&l, left + j, sizeof l);
            std::memcpy (&r, right + j, sizeof r);
            re[q] = w * __builtin_convertvector (l, v4d);
            im[q] = w * __builtin_convertvector (r, v4d);
        }
        // firstPassRun's r0 .. r3 are rows 0, 2, 1, 3.
        v4d y0r, y0i, y1r, y1i, y2r, y2i, y3r, y3i;
        if (oddStages)
        {
            y0r = re[0] + re[2], y0i = im[0] + im[2];
            y1r = re[0] - re[2], y1i = im[0] - im[2];
            y2r = re[1] + re[3], y2i = im[1] + im[3];
            y3r = re[1] - re[3], y3i = im[1] - im[3];
        }
        else
        {
            const v4d e0r = re[0] + re[2], e0i = im[0] + im[2], e1r = re[0] - re[2], e1i = im[0] - im[2];
            const v4d o0r = re[1] + re[3], o0i = im[1] + im[3];
            // Times -i: (im, -re), the negation as the two-lane code does it.
            const v4d o1r = im[1] - im[3], o1i = (re[1] - re[3]) * -1.0;
            y0r = e0r + o0r, y0i = e0i + o0i;
            y1r = e1r + o1r, y1i = e1i + o1i;
            y2r = e0r - o0r, y2i = e0i - o0i;
            y3r = e1r - o1r, y3i = e1i - o1i;
        }
        // Column c goes to run rev2[c] of block `to`, stored as (re y0, re y1), (im y0, im y1),
        // (re y2, re y3), (im y2, im y3).
        v4d first[4], second[4];
        transposed (y0r, y1r, y0i, y1i, first);
        transposed (y2r, y3r, y2i, y3i, second);
        const size_t to = reversedMiddles[from];
        for (size_t c = 0; c < 4; ++c)
        {
            double* p = d + 2 * (rev2[c] * quarter + 4 * to);
            std::memcpy (p, &first[c], sizeof first[c]);
            std::memcpy (p + 4, &second[c], sizeof second[c]);
        }
    }
}
#endif
} // namespace

Fft::Fft (size_t requested) : size (powerOfTwoAtLeast (requested)), tables (tablesFor (size))
{
}

std::shared_ptr<const Fft::Tables> Fft::tablesFor (size_t n)
{
    // Tables made before the start-up check of the CPU lack the four-lane layout: not shared.
    static SharedWhileHeld<std::pair<size_t, bool>, Tables> made;
    return made.get ({ n, widestVectorLanes() == VectorLanes::four }, [n] { return std::make_shared<const Tables> (n); });
}

Fft::Tables::Tables (size_t n)
{
    size_t bits = 0;
    while (((size_t) 1 << bits) < n)
        ++bits;

    // The first pass has only unit twiddles and needs no table. Each later pass of span m has,
    // for each pair j, j + 1 of j = 0 .. m - 1, the twiddles w^kj (w = e^(-2 pi i / (radix m)),
    // k = 1 .. radix - 1) as (re j, re j+1), (im j, im j+1), matching the pairs the passes
    // work on.
    const auto plan = planFor (bits);
    const auto addTwiddles = [this] (size_t m, size_t radix) {
        for (size_t j = 0; j < m; j += 2)
            for (size_t k = 1; k < radix; ++k)
            {
                const double a = -2.0 * std::numbers::pi * (double) (j * k) / (double) (radix * m);
                const double b = -2.0 * std::numbers::pi * (double) ((j + 1) * k) / (double) (radix * m);
                twiddles.insert (twiddles.end(), { std::cos (a), std::cos (b), std::sin (a), std::sin (b) });
            }
    };
    size_t span = (size_t) 1 << plan.firstStages;
    for (size_t f = 0; f < plan.fours; ++f, span *= 4)
        addTwiddles (span, 4);
    for (size_t e = 0; e < plan.eights; ++e, span *= 8)
        addTwiddles (span, 8);

#if TAVRIN_FOUR_LANES
    // The four-lane passes from span 4 on read their twiddles for four neighbouring butterflies
    // j .. j + 3 as (re j .. re j+3), (im j .. im j+3): the two-lane table's values, regrouped.
    // Passes of span 2 occur only below 16 points, which run on two lanes; their part is copied.
    if (widestVectorLanes() == VectorLanes::four)
    {
        quadTwiddles = twiddles;
        size_t offset = 0, m = (size_t) 1 << plan.firstStages;
        for (size_t p = 0; p < plan.fours + plan.eights; ++p)
        {
            const size_t radix = p < plan.fours ? 4 : 8;
            if (m >= 4)
                for (size_t j = 0; j < m; j += 4)
                    for (size_t k = 0; k + 1 < radix; ++k)
                    {
                        const double* first = twiddles.data() + offset + 4 * ((j / 2) * (radix - 1) + k);
                        const double* second = first + 4 * (radix - 1);
                        double* quad = quadTwiddles.data() + offset + 8 * ((j / 4) * (radix - 1) + k);
                        const double regrouped[8] = { first[0], first[1], second[0], second[1],
                                                      first[2], first[3], second[2], second[3] };
                        std::copy (regrouped, regrouped + 8, quad);
                    }
            offset += 2 * (radix - 1) * m;
            m *= radix;
        }
    }
#endif

    const auto reversed = [] (size_t i, size_t numBits) {
        size_t r = 0;
        for (size_t b = 0; b < numBits; ++b)
            if (i & ((size_t) 1 << b))
                r |= (size_t) 1 << (numBits - 1 - b);
        return r;
    };
    if (bits < 4)
    {
        for (size_t i = 0; i < n; ++i)
            if (const size_t r = reversed (i, bits); i < r)
                swaps.emplace_back ((uint32_t) i, (uint32_t) r);
    }
    else
    {
        // Index bits as (a: top 2, middle, b: bottom 2): i = (a, mid, b) belongs at
        // (rev b, rev mid, rev a), so the permutation pairs middles, and each pair of middles
        // exchanges 4 runs of 4 neighbours (one cache line each) with the other.
        for (size_t mid = 0; mid < n / 16; ++mid)
            reversedMiddles.push_back ((uint32_t) reversed (mid, bits - 4));
    }
}

TAVRIN_AVX_CLONES void Fft::transform (std::complex<double>* x) const noexcept
{
    const size_t n = size;
    double* d = reinterpret_cast<double*> (x);
    // One radix-2 stage first, or two (as radix 4).
    const bool oddStages = planFor ((size_t) std::countr_zero (n)).firstStages == 1;
    size_t m = 1;
    if (n < 16)
    {
        for (const auto& [i, r] : tables->swaps)
            std::swap (x[i], x[r]);
        if (oddStages)
        {
            // An odd number of radix-2 stages: the first runs alone (its twiddles are all 1).
            for (size_t s = 0; s < n; s += 2)
            {
                const v2d a = load (d + 2 * s), b = load (d + 2 * s + 2);
                store (d + 2 * s, a + b);
                store (d + 2 * s + 2, a - b);
            }
            m = 2;
        }
        else if (n == 4)
        {
            radix4 (d, d + 2, d + 4, d + 6, load (d), load (d + 2), load (d + 4), load (d + 6));
            m = 4;
        }
    }
    else
    {
        // The bit reversal a block at a time, with the first pass (twiddles all 1) done on each
        // run of 4 as it is stored: the strided swaps one by one would keep missing the cache.
        const size_t quarter = n / 4;
        for (size_t lo = 0; lo < tables->reversedMiddles.size(); ++lo)
        {
            const size_t hi = tables->reversedMiddles[lo];
            if (hi < lo)
                continue; // exchanged when lo was the other one
            double* p = d + 8 * lo;
            double* q = d + 8 * hi;
            // Each run written into p reads all of q's runs: p's block is kept aside, p is
            // filled straight from q, then q from the kept block.
            v2d a[4][4];
            loadBlock (a, p, quarter);
            if (lo != hi)
                for (size_t r = 0; r < 4; ++r)
                {
                    const double* c = q + 2 * rev2[r];
                    firstPassRun (oddStages, p + 2 * r * quarter, load (c), load (c + 4 * quarter),
                                  load (c + 2 * quarter), load (c + 6 * quarter));
                }
            for (size_t r = 0; r < 4; ++r)
            {
                const size_t rr = rev2[r];
                firstPassRun (oddStages, q + 2 * r * quarter, a[0][rr], a[2][rr], a[1][rr], a[3][rr]);
            }
        }
        m = oddStages ? 2 : 4;
    }

    laterPasses (d, m, n);
}

TAVRIN_AVX_CLONES void Fft::laterPasses (double* d, size_t m, size_t wanted) const noexcept
{
    const size_t n = size;
    // From here on each pair of neighbours j, j + 1 (j even) is held as (re j, re j+1), (im j,
    // im j+1) in its own four doubles, so one vector operation serves two butterflies. The last
    // pass stores the pairs back as complex numbers.
    if (n < 16)
        for (size_t i = 0; 2 * m < n && i < n; i += 2)
        {
            const v2d a = load (d + 2 * i), b = load (d + 2 * i + 2);
            store (d + 2 * i, low (a, b));
            store (d + 2 * i + 2, high (a, b));
        }

#if TAVRIN_FOUR_LANES
    // Below 16 points a pass may hold a single pair of butterflies, too few for four lanes. The
    // table is missing only if this was built before the start-up check had run.
    if (n >= 16 && vectorLanes() == VectorLanes::four && ! tables->quadTwiddles.empty())
    {
        passesOnFourLanes (d, n, m, tables->quadTwiddles.data(), wanted);
        return;
    }
#endif
    passesOnTwoLanes (d, n, m, tables->twiddles.data(), wanted);
}

TAVRIN_AVX_CLONES void Fft::transformWindowed (const double* window, const float* left, const float* right, size_t start,
                                               std::complex<double>* out, size_t wanted) const noexcept
{
    const size_t n = size;
    if (n < 16 || start % 4 != 0)
    {
        for (size_t k = 0; k < n; ++k)
        {
            const size_t j = (start + k) % n;
            out[k] = { window[k] * (double) left[j], window[k] * (double) right[j] };
        }
        transform (out);
        return;
    }

    // The bit reversal and first pass of transform, block by block, out of place: each source
    // block is windowed as it is read, so the windowed frame is never stored and read again.
    // The products are the ones the windowed frame would hold, so the bits are the same.
    double* d = reinterpret_cast<double*> (out);
    const bool oddStages = planFor ((size_t) std::countr_zero (n)).firstStages == 1;
    const size_t quarter = n / 4, mask = n - 1;
    const auto windowedRun = [&] (size_t k, v2d (&row)[4]) noexcept {
        const size_t j = (start + k) & mask; // a run of 4 never wraps: start and k are multiples of 4
        const v2d w01 = load (window + k), w23 = load (window + k + 2);
        const v2d l01 = w01 * loadFloats (left + j), r01 = w01 * loadFloats (right + j);
        const v2d l23 = w23 * loadFloats (left + j + 2), r23 = w23 * loadFloats (right + j + 2);
        row[0] = low (l01, r01);
        row[1] = high (l01, r01);
        row[2] = low (l23, r23);
        row[3] = high (l23, r23);
    };
    // Source block `from` (index bits: top 2, from, bottom 2) lands in block `to`.
    const auto moveBlock = [&] (size_t from, size_t to) noexcept {
        v2d a[4][4];
        for (size_t row = 0; row < 4; ++row)
            windowedRun (row * quarter + 4 * from, a[row]);
        for (size_t r = 0; r < 4; ++r)
        {
            const size_t rr = rev2[r];
            firstPassRun (oddStages, d + 2 * (r * quarter + 4 * to), a[0][rr], a[2][rr], a[1][rr], a[3][rr]);
        }
    };
    // Source blocks in order: neighbouring blocks read the other parts of the same cache lines
    // of the rings and the window, while each block's outputs fill whole lines of their own.
#if TAVRIN_FOUR_LANES
    if (vectorLanes() == VectorLanes::four)
        windowedFirstPassOnFourLanes (window, left, right, start, n, oddStages, tables->reversedMiddles.data(), d);
    else
#endif
        for (size_t from = 0; from < tables->reversedMiddles.size(); ++from)
            moveBlock (from, tables->reversedMiddles[from]);
    laterPasses (d, oddStages ? 2 : 4, wanted);
}
} // namespace vandle
