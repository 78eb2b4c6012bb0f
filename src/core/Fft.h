#pragma once

#include <complex>
#include <cstddef>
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
    std::vector<std::complex<double>> twiddles; // e^(-2 pi i k / N), k < N/2
    std::vector<size_t> bitReverse;
};
} // namespace vandle
