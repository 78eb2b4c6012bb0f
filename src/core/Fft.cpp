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

Fft::Fft (size_t requested) : size (powerOfTwoAtLeast (requested)), twiddles (size / 2), bitReverse (size)
{
    const size_t n = size;
    for (size_t k = 0; k < n / 2; ++k)
    {
        const double theta = -2.0 * std::numbers::pi * (double) k / (double) n;
        twiddles[k] = { std::cos (theta), std::sin (theta) };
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
        bitReverse[i] = r;
    }
}

void Fft::transform (std::complex<double>* x) const noexcept
{
    for (size_t i = 0; i < size; ++i)
        if (i < bitReverse[i])
            std::swap (x[i], x[bitReverse[i]]);

    for (size_t m = 1; m < size; m *= 2)
    {
        const size_t stride = size / (2 * m);
        for (size_t s = 0; s < size; s += 2 * m)
            for (size_t j = 0; j < m; ++j)
            {
                const auto w = twiddles[j * stride];
                const auto& b = x[s + j + m];
                // Written out: std::complex multiplication checks for NaN recoveries on every call.
                const std::complex<double> t (w.real() * b.real() - w.imag() * b.imag(),
                                              w.real() * b.imag() + w.imag() * b.real());
                x[s + j + m] = x[s + j] - t;
                x[s + j] += t;
            }
    }
}
} // namespace vandle
