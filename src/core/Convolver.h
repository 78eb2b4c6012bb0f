#pragma once

#include "dsp/AlignedVector.h"
#include "dsp/Fft.h"

#include <array>
#include <complex>
#include <utility>
#include <vector>

namespace vandle
{
/** Zero-latency stereo FIR convolver for impulses of partitions x 256 taps. The first 256 taps
    run directly in the time domain; the rest in 256-tap partitions through 512-point
    transforms (uniformly partitioned overlap-save). Left and right share each transform as the
    real and imaginary parts of one complex signal. */
class Convolver
{
public:
    static constexpr size_t blockSize = 256;

    /** Builds the buffers and prepares for a rate. */
    explicit Convolver (double sampleRateHz = 48000.0);

    /** Sizes for a rate (about 85 ms of impulse) and clears everything, impulse included. */
    void prepare (double sampleRateHz);

    /** Replaces the impulse, keeping the input history. An impulse whose length is not
        impulseLength() is refused: the old impulse stays and false is returned. */
    bool load (const float* impulse, size_t length) noexcept; // audio thread

    /** One stereo sample in, one out, with no delay. */
    std::pair<float, float> process (float left, float right) noexcept; // audio thread

    /** n stereo samples in, n out, with no delay; the same output as n calls of the
        one-sample process. The outputs may be the inputs (in place). A completed block whose
        input window is the one `twin` transformed last (convolvers fed the same signal) takes
        twin's transform instead of computing it again; the result is the same. */
    void process (const float* left, const float* right, float* outLeft, float* outRight, int n,
                  const Convolver* twin = nullptr) noexcept; // audio thread

    /** Takes input without computing output, so history is current when the output is faded in. */
    void feed (float left, float right) noexcept; // audio thread

    /** n stereo samples of feed; twin as for process. */
    void feed (const float* left, const float* right, int n, const Convolver* twin = nullptr) noexcept; // audio thread

    /** Forgets the input and keeps the impulse. */
    void clear() noexcept; // audio thread

    size_t impulseLength() const noexcept { return partitions * blockSize; }

private:
    struct Channel
    {
        std::vector<float> input;  // previous block in 0..255, block being filled in 256..511
        std::vector<float> older;  // the block before input's previous one: with input's first
                                   // half, the window transformed last
        std::vector<double> tail;  // frequency-domain part of the current block's output
    };

    // Spectra kept as separate real and imaginary rows, so the multiply-accumulate over the
    // partitions runs on whole vectors of bins.
    struct SplitSpectra
    {
        std::vector<double> re, im; // partitions rows of 512 bins
    };

    void store (float left, float right) noexcept;
    void advance (const Convolver* twin = nullptr) noexcept;
    bool sameWindow (const Convolver& twin) const noexcept;
    void computeTail() noexcept;
    // Samples left in the block being filled; those positions may be stored and produced at once.
    int roomInBlock() const noexcept { return (int) (blockSize - position); }

    Fft fft { 2 * blockSize };
    alignas (16) std::array<float, blockSize> head {}; // first 256 taps, reversed
    SplitSpectra spectra, history;
    std::vector<double> sumRe, sumIm;
    AlignedVector<std::complex<double>> scratch; // transform buffer
    std::array<Channel, 2> channels;
    size_t partitions = 2, position = 0, newest = 0;
    bool tailReady = false;
    bool transformed = false; // a window was transformed since the last clear
};
} // namespace vandle
