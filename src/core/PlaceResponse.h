#pragma once

#include "analysis/DisplayBands.h"
#include "dsp/Fft.h"

#include <array>
#include <cmath>
#include <complex>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace vandle
{
/** A listening device's frequency response as "Hz dB" points. Only its shape matters: the
    filter built from it is normalised, so a table may hold relative or absolute levels. */
struct PlaceResponse
{
    struct Point
    {
        double hz = 0.0, db = 0.0;
    };

    /** The device's minimum-phase filter at one rate, normalised so pink noise keeps its
        K-weighted loudness; power is |H|^2 at k x binHz for k = 0 .. M/2. */
    struct Filter
    {
        std::vector<float> impulse;
        std::vector<double> power;
        double binHz = 0.0;
    };

    static constexpr int curveBands = vandle::displayBands;
    using Curve = std::array<double, curveBands>;

    /** Reads a table: one "Hz dB" point per line, "#" starts a comment. Empty when any line is
        malformed, fewer than two points remain, or frequencies are not positive and rising. */
    static std::optional<PlaceResponse> parse (std::string_view text);

    /** The level at a frequency, linear in log frequency between points, held beyond the ends. */
    double levelAt (double hz) const noexcept;

    /** Designs the filter of length taps at a rate (message thread: it allocates). Empty when
        it cannot be normalised: no band to weigh at that rate, or a response so quiet or so
        loud that its power is zero or not finite. */
    std::optional<Filter> filter (double sampleRateHz, size_t length) const;

    /** The display bands from 20 Hz to 20 kHz, each the filter's mean power over a third of an
        octave around its centre, in dB. */
    static Curve displayCurve (const Filter& filter);

    std::vector<Point> points; // at least two, frequencies strictly rising
};

/** The impulse length for a rate: about 85 ms as a power of two, at least 512 taps. Matches
    the convolvers' length at every rate. */
size_t deviceImpulseLength (double sampleRateHz) noexcept;

/** The embedded response table of PHONE (1), DESK (2) or CAR (3); empty for any other value. */
std::string_view deviceTable (int device) noexcept;

namespace detail
{
/** Turns log amplitudes (natural log, all N bins filled symmetrically) into n minimum-phase
    taps by folding the real cepstrum. N is a power of two. */
std::vector<float> minimumPhaseFromLogMagnitude (std::vector<std::complex<double>>& x, size_t n);
} // namespace detail

/** n taps of the minimum-phase filter whose level in dB at f Hz is magnitudeDb (f), designed by
    the real cepstrum on 4n points so the cepstral aliasing stays small. Message thread. */
template <typename Magnitude>
std::vector<float> minimumPhase (Magnitude&& magnitudeDb, double sampleRateHz, size_t n)
{
    if (n == 0)
        return {};
    // The transform needs a power of two: a length that is not one still gets at least 4n points.
    size_t size = 1;
    while (size < 4 * n)
        size *= 2;
    std::vector<std::complex<double>> x (size);
    const double toNaturalLog = std::log (10.0) / 20.0;
    for (size_t i = 0; i <= size / 2; ++i)
    {
        const double f = (double) i * sampleRateHz / (double) size;
        x[i] = x[(size - i) % size] = magnitudeDb (f) * toNaturalLog;
    }
    return detail::minimumPhaseFromLogMagnitude (x, n);
}
} // namespace vandle
