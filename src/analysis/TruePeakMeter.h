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

    /** Highest true peak of a channel since the meter was built or reset. */
    double maximum (int channel) const noexcept { return running[(size_t) channel]; }

    /** Highest true peak of a channel since the last take; zeroes it. */
    double take (int channel) noexcept;

    /** Measures the next frames without interpolation, so history from before a jump or a
        pause never makes a false overshoot. 11 frames refill the 12-sample history. */
    void startWarmUp (int frames = taps - 1) noexcept { warmUp = frames; }

    void reset() noexcept;

private:
    static const std::array<std::array<double, phases>, taps> byTap;
    // Each sample is stored twice, taps apart, so the newest taps samples always lie side by side.
    std::array<std::array<double, 2 * taps>, 2> history {};
    std::array<double, 2> running {};
    std::array<double, 2> sinceTaken {};
    int index = 0;   // newest sample; moves backwards through the ring
    int warmUp = 0;
};
} // namespace vandle
