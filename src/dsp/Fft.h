#pragma once

#include "dsp/AlignedVector.h"

#include <complex>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace vandle
{
/** Complex FFT in double precision with precomputed twiddle and bit-reversal tables. After the
    radix-2 bit reversal, the radix-2 stages run combined: the first one or two with the
    reversal, the rest in radix-4 and radix-8 passes. Immutable after construction, so one
    object may serve several users, each with its own buffers. */
class Fft
{
public:
    /** size is a power of two (1 included); any other is raised to the next power of two. Not
        on the audio thread: it may take a lock and allocate. */
    explicit Fft (size_t size);

    /** In-place forward transform, unscaled. The inverse: conjugate, transform, conjugate and
        scale by 1/size. */
    void transform (std::complex<double>* x) const noexcept; // audio thread

    /** The same as transforming window[k] (left[j] + i right[j]), j = (start + k) mod size, for
        k = 0 .. size - 1 (a frame of two channels taken from rings), with the same bits; the
        windowed frame is never stored. out receives the transform. Given wanted, only bins
        0 .. wanted - 1 and their mirrors size - wanted + 1 .. size - 1 (what the powers of the
        two channels read) are sure to be worked out; the last pass leaves the others out. */
    void transformWindowed (const double* window, const float* left, const float* right, size_t start,
                            std::complex<double>* out, size_t wanted = SIZE_MAX) const noexcept; // audio thread

    size_t getSize() const noexcept { return size; }

private:
    void laterPasses (double* d, size_t m, size_t wanted) const noexcept; // audio thread

    // Per pass after the first, its twiddles for pairs of neighbouring butterflies, laid out as
    // the pass reads them (see the constructor). Passes follow one another in order. The
    // four-lane table holds the same regrouped; it is empty where the CPU runs two lanes. The
    // bit-reversal permutation: below 16 points as swaps of two indices, from 16 up as each
    // middle's reversal, in the order of the middles (see transform).
    struct Tables
    {
        explicit Tables (size_t size);
        AlignedVector<double> twiddles, quadTwiddles;
        std::vector<std::pair<uint32_t, uint32_t>> swaps;
        std::vector<uint32_t> reversedMiddles;
    };
    // Transforms of one size share their tables: the analysis keeps two of 8192 points (more
    // during a restart), and one copy stays in the cache more often than two.
    static std::shared_ptr<const Tables> tablesFor (size_t size);

    size_t size;
    std::shared_ptr<const Tables> tables;
};
} // namespace vandle
