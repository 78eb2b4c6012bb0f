#pragma once

#include <complex>
#include <cstddef>
#include <utility>
#include <vector>

namespace vandle
{
/** Radix-2 complex FFT in double precision with precomputed twiddle and bit-reversal tables.
    Immutable after construction, so one object may serve several users, each with its own
    buffers. */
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
    // Per stage of half-length m, its m twiddles e^(-pi i j / m) side by side (stage m starts at
    // index m - 1), so every stage walks its table in order.
    std::vector<double> twiddleRe, twiddleIm;
    std::vector<std::pair<size_t, size_t>> swaps; // the bit-reversal permutation as swaps
};
} // namespace vandle
