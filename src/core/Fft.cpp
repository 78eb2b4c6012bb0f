#include "core/Fft.h"

#include <cmath>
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
} // namespace

Fft::Fft (size_t requested) : size (powerOfTwoAtLeast (requested))
{
    const size_t n = size;
    twiddleRe.reserve (n);
    twiddleIm.reserve (n);
    for (size_t m = 1; m < n; m *= 2)
        for (size_t j = 0; j < m; ++j)
        {
            const double theta = -std::numbers::pi * (double) j / (double) m;
            twiddleRe.push_back (std::cos (theta));
            twiddleIm.push_back (std::sin (theta));
        }

    size_t bits = 0;
    while (((size_t) 1 << bits) < n)
        ++bits;
    for (size_t i = 0; i < n; ++i)
    {
        size_t r = 0;
        for (size_t b = 0; b < bits; ++b)
            if (i & ((size_t) 1 << b))
                r |= (size_t) 1 << (bits - 1 - b);
        if (i < r)
            swaps.emplace_back (i, r);
    }
}

void Fft::transform (std::complex<double>* x) const noexcept
{
    for (const auto& [i, r] : swaps)
        std::swap (x[i], x[r]);

    // Plain doubles: std::complex arithmetic checks for NaN recoveries on every product.
    double* d = reinterpret_cast<double*> (x);
    for (size_t m = 1; m < size; m *= 2)
    {
        const double* wr = twiddleRe.data() + (m - 1);
        const double* wi = twiddleIm.data() + (m - 1);
        for (size_t s = 0; s < size; s += 2 * m)
        {
            double* a = d + 2 * s;
            double* b = d + 2 * (s + m);
            for (size_t j = 0; j < m; ++j)
            {
                const double br = b[2 * j], bi = b[2 * j + 1];
                const double tr = wr[j] * br - wi[j] * bi;
                const double ti = wr[j] * bi + wi[j] * br;
                const double ar = a[2 * j], ai = a[2 * j + 1];
                b[2 * j] = ar - tr;
                b[2 * j + 1] = ai - ti;
                a[2 * j] = ar + tr;
                a[2 * j + 1] = ai + ti;
            }
        }
    }
}
} // namespace vandle
