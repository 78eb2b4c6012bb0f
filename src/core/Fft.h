#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace vandle
{
/** Complex FFT in double precision with precomputed twiddle and bit-reversal tables: the
    radix-2 bit reversal followed by radix-4 passes (two radix-2 stages each), with one radix-2
    pass first when log2 size is odd. Immutable after construction, so one object may serve
    several users, each with its own buffers. */
class Fft
{
public:
    /** size is a power of two (1 included); any other is raised to the next power of two. */
    explicit Fft (size_t size);

    /** In-place forward transform, unscaled. The inverse: conjugate, transform, conjugate and
        scale by 1/size. */
    void transform (std::complex<double>* x) const noexcept; // audio thread

    size_t getSize() const noexcept { return size; }

private:
    size_t size;
    // Per radix-4 pass of quarter-length m > 1, for j = 0 .. m - 1 the three twiddles
    // w^j, w^2j, w^3j (w = e^(-2 pi i / 4m)), each stored as (re, re) then (-im, im) so that a
    // complex product is two vector multiplies and one add. Passes follow one another in order.
    std::vector<double> twiddles;
    // The bit-reversal permutation: below 16 points as swaps of two indices, from 16 up as
    // pairs of middle bits (see transform).
    std::vector<std::pair<uint32_t, uint32_t>> swaps;
};
} // namespace vandle
