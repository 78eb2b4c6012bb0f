#pragma once

#include "dsp/BiquadCoefficients.h"

#include <array>
#include <cstddef>

namespace vandle
{
/** Corners between the four bands: "SUB + BASS", "LOW MID", "HIGH MID", "TOP". */
inline constexpr std::array<double, 3> crossovers { 120.0, 800.0, 5000.0 };
inline constexpr int numBands = 4;

/** Second-order Butterworth sections (Q = 1/sqrt 2); two in series make a 24 dB/octave slope. */
BiquadCoefficients butterworthLowPass (double cornerHz, double sampleRateHz) noexcept;
BiquadCoefficients butterworthHighPass (double cornerHz, double sampleRateHz) noexcept;

/** The filter pair that isolates one band of a stereo stream.
    A corner at or above the Nyquist frequency cannot be designed: a low-pass there is left
    out (the band reaches up to Nyquist) and a high-pass there leaves the band empty, so a
    low sample rate gives silent upper bands instead of filters that blow up. */
class BandFilter
{
public:
    BandFilter() = default;
    BandFilter (int band, double sampleRateHz) noexcept;

    /** x through the channel's high-pass stage, then its low-pass stage. */
    double process (int channel, double x) noexcept; // audio thread
    void reset() noexcept;                            // audio thread

    bool hasHighPass = false, hasLowPass = false;
    bool empty = false; // the band lies wholly above Nyquist: its output is 0

    const BiquadCoefficients& highPassCoefficients() const noexcept { return highPass.c; }
    const BiquadCoefficients& lowPassCoefficients() const noexcept { return lowPass.c; }

private:
    struct Stage
    {
        BiquadCoefficients c;
        double s1[2][2] {}, s2[2][2] {}; // [channel][section]
        double run (int channel, double x) noexcept;
    };
    Stage highPass, lowPass;
};
} // namespace vandle
