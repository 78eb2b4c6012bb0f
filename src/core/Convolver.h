#pragma once

#include "core/Fft.h"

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

    /** Takes input without computing output, so history is current when the output is faded in. */
    void feed (float left, float right) noexcept; // audio thread

    /** Forgets the input and keeps the impulse. */
    void clear() noexcept; // audio thread

    size_t impulseLength() const noexcept { return partitions * blockSize; }

private:
    struct Channel
    {
        std::vector<float> input;  // previous block in 0..255, block being filled in 256..511
        std::vector<double> tail;  // frequency-domain part of the current block's output
    };

    void store (float left, float right) noexcept;
    void advance() noexcept;
    void computeTail() noexcept;

    Fft fft { 2 * blockSize };
    std::array<float, blockSize> head {}; // first 256 taps, reversed
    std::vector<std::complex<double>> spectra, history, sum;
    std::array<Channel, 2> channels;
    size_t partitions = 2, position = 0, newest = 0;
    bool tailReady = false;
};
} // namespace vandle
