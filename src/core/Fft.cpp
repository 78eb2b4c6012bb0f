#include "core/Fft.h"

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

// One complex number per vector: (re, im). The vector extensions lower to SSE2 on x86-64 and
// NEON on arm64; memcpy keeps the loads legal whatever the caller's alignment.
typedef double v2d __attribute__ ((vector_size (16)));

inline v2d load (const double* p) noexcept
{
    v2d v;
    std::memcpy (&v, p, sizeof v);
    return v;
}

inline void store (double* p, v2d v) noexcept { std::memcpy (p, &v, sizeof v); }

inline v2d swapped (v2d v) noexcept { return __builtin_shufflevector (v, v, 1, 0); }

// b times the twiddle stored at t as (re, re), (-im, im): (re br - im bi, re bi + im br).
inline v2d twiddled (v2d b, const double* t) noexcept { return load (t) * b + load (t + 2) * swapped (b); }

// (re, im) times -i is (im, -re).
inline v2d timesMinusI (v2d v) noexcept { return swapped (v) * v2d { 1.0, -1.0 }; }

// Two radix-2 stages at once on x0 .. x3 = x[j], x[j + m], x[j + 2m], x[j + 3m] once the first
// has twiddled x1 by w^2j and the second x2 by w^j and x3 by w^3j.
inline void radix4 (double* p0, double* p1, double* p2, double* p3, v2d x0, v2d t1, v2d t2, v2d t3) noexcept
{
    const v2d e0 = x0 + t1, e1 = x0 - t1;
    const v2d o0 = t2 + t3, o1 = timesMinusI (t2 - t3);
    store (p0, e0 + o0);
    store (p1, e1 + o1);
    store (p2, e0 - o0);
    store (p3, e1 - o1);
}
} // namespace

Fft::Fft (size_t requested) : size (powerOfTwoAtLeast (requested))
{
    const size_t n = size;
    size_t bits = 0;
    while (((size_t) 1 << bits) < n)
        ++bits;

    // The first radix-4 pass (m = 1 when bits is even) has only unit twiddles and needs no table.
    for (size_t m = bits % 2 == 0 ? 4 : 2; 4 * m <= n; m *= 4)
        for (size_t j = 0; j < m; ++j)
            for (size_t k = 1; k <= 3; ++k)
            {
                const double theta = -2.0 * std::numbers::pi * (double) (j * k) / (double) (4 * m);
                const double c = std::cos (theta), s = std::sin (theta);
                twiddles.insert (twiddles.end(), { c, c, -s, s });
            }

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
            if (const size_t r = reversed (mid, bits - 4); mid <= r)
                swaps.emplace_back ((uint32_t) mid, (uint32_t) r);
    }
}

void Fft::transform (std::complex<double>* x) const noexcept
{
    const size_t n = size;
    double* d = reinterpret_cast<double*> (x);
    const bool oddStages = (std::countr_zero (n) & 1) != 0;
    size_t m = 1;
    if (n < 16)
    {
        for (const auto& [i, r] : swaps)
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
        const auto firstPass = [oddStages] (double* p, v2d r0, v2d r1, v2d r2, v2d r3) noexcept {
            if (oddStages)
            {
                store (p, r0 + r1);
                store (p + 2, r0 - r1);
                store (p + 4, r2 + r3);
                store (p + 6, r2 - r3);
            }
            else
                radix4 (p, p + 2, p + 4, p + 6, r0, r1, r2, r3);
        };
        constexpr size_t rev2[4] = { 0, 2, 1, 3 };
        for (const auto& [lo, hi] : swaps)
        {
            double* p = d + 8 * lo;
            double* q = d + 8 * hi;
            v2d a[4][4], b[4][4];
            for (size_t r = 0; r < 4; ++r)
                for (size_t c = 0; c < 4; ++c)
                {
                    a[r][c] = load (p + 2 * (r * quarter + c));
                    b[r][c] = load (q + 2 * (r * quarter + c));
                }
            for (size_t r = 0; r < 4; ++r)
            {
                const size_t rr = rev2[r];
                firstPass (p + 2 * r * quarter, b[0][rr], b[2][rr], b[1][rr], b[3][rr]);
                if (lo != hi)
                    firstPass (q + 2 * r * quarter, a[0][rr], a[2][rr], a[1][rr], a[3][rr]);
            }
        }
        m = oddStages ? 2 : 4;
    }

    const double* table = twiddles.data();
    for (; 4 * m <= n; m *= 4)
    {
        for (size_t s = 0; s < n; s += 4 * m)
        {
            double* p0 = d + 2 * s;
            double* p1 = p0 + 2 * m;
            double* p2 = p1 + 2 * m;
            double* p3 = p2 + 2 * m;
            const double* t = table;
            for (size_t j = 0; j < 2 * m; j += 2, t += 12)
                radix4 (p0 + j, p1 + j, p2 + j, p3 + j, load (p0 + j), twiddled (load (p1 + j), t + 4),
                        twiddled (load (p2 + j), t), twiddled (load (p3 + j), t + 8));
        }
        table += 12 * m;
    }
}
} // namespace vandle
