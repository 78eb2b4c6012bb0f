#pragma once

#include <array>
#include <cstddef>

namespace vandle
{
/** Estimates the true peak of a stereo stream by four-times oversampling with the 48-tap
    interpolation filter of ITU-R BS.1770-4 (four phases of 12 taps). Results are linear. */
class TruePeakMeter
{
public:
    static constexpr int taps = 12;
    static constexpr int phases = 4;
    static const std::array<std::array<double, taps>, phases> filter;

    /** Feeds count frames of two channels; nothing for count <= 0. */
    void process (const float* const* channels, int count) noexcept; // audio thread
    void process (const float* left, const float* right, int count) noexcept; // audio thread
    /** The same for count interleaved stereo frames (left, right, left, ...). */
    void processInterleaved (const float* frames, int count) noexcept; // audio thread

    /** Highest true peak of a channel since the meter was built or reset. */
    double maximum (int channel) const noexcept { return running[(size_t) channel]; }

    /** Highest true peak of a channel since the last take; zeroes it. */
    double take (int channel) noexcept;

    /** Measures the next frames without interpolation, so history from before a jump or a
        pause never makes a false overshoot. 11 frames refill the 12-sample history. */
    void startWarmUp (int frames = taps - 1) noexcept { warmUp = frames; }

    void reset() noexcept;

private:
    void run (const float* left, const float* right, std::ptrdiff_t stride, int count) noexcept; // audio thread

    // Input is taken in chunks so that the filter reads a straight line of samples: the line holds
    // the last taps - 1 frames of the chunk before, then the chunk, each frame as a (left, right)
    // pair so one vector operation filters both channels (of two frames where the CPU has AVX).
    static constexpr int chunkFrames = 256;
    static constexpr int historyFrames = taps - 1;
    alignas (16) std::array<double, 2 * (historyFrames + chunkFrames)> line {};
    std::array<double, 2> running {};
    std::array<double, 2> sinceTaken {};
    int warmUp = 0;
};
} // namespace vandle
