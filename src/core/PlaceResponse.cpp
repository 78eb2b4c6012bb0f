/*
 * Turns a table of frequency and level points into a minimum-phase filter that keeps pink noise at
 * its weighted loudness, and into a curve for display. Text passes through parse into points,
 * levelAt interpolates them, and filter samples that curve through the minimumPhase template,
 * which ends in minimumPhaseFromLogMagnitude here. The taps and the stored power are scaled
 * together, so displayCurve shows the normalised filter. No call leaves anything behind for the
 * next.
 */
#include "core/PlaceResponse.h"

#include "analysis/LoudnessMeter.h"

#include "DeviceTables.h"

#include <algorithm>
#include <limits>
#include <locale>
#include <sstream>
#include <string>

namespace vandle
{
namespace
{
// Conjugating before and after lets the forward transform do the inverse; the division by the size
// undoes the growth of the round trip.
void inverse (const Fft& fft, std::vector<std::complex<double>>& x) noexcept
{
    for (auto& v : x)
        v = std::conj (v);
    fft.transform (x.data());
    const double scale = 1.0 / (double) x.size();
    for (auto& v : x)
        v = std::conj (v) * scale;
}

// Counts up from 1, so zero and negative values give 1; 4096 gives 4096 and 4097 gives 8192.
size_t powerOfTwoAtLeast (double value) noexcept
{
    size_t size = 1;
    while ((double) size < value)
        size *= 2;
    return size;
}
} // namespace

std::optional<PlaceResponse> PlaceResponse::parse (std::string_view text)
{
    PlaceResponse response;
    size_t start = 0;
    while (start < text.size())
    {
        auto end = text.find ('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        auto line = text.substr (start, end - start);
        start = end + 1;

        if (const auto hash = line.find ('#'); hash != std::string_view::npos)
            line = line.substr (0, hash);
        if (line.find_first_not_of (" \t\r") == std::string_view::npos)
            continue;

        // The classic locale, so a host that sets a decimal comma cannot change the tables.
        std::istringstream in { std::string (line) };
        in.imbue (std::locale::classic());
        Point p;
        if (! (in >> p.hz >> p.db))
            return std::nullopt;
        // A third word on a line, even a unit, rejects the whole table.
        std::string extra;
        if (in >> extra)
            return std::nullopt;
        response.points.push_back (p);
    }

    if (response.points.size() < 2)
        return std::nullopt;
    // Starting from 0 lets the one test below demand both a positive first frequency and rising
    // ones after it. Equal neighbours would make levelAt divide by log 1, which is 0.
    double previous = 0.0;
    for (const auto& p : response.points)
    {
        if (! std::isfinite (p.hz) || ! std::isfinite (p.db) || p.hz <= previous)
            return std::nullopt;
        previous = p.hz;
    }
    return response;
}

double PlaceResponse::levelAt (double hz) const noexcept
{
    if (points.empty())
        return 0.0;
    if (hz <= points.front().hz)
        return points.front().db;
    if (hz >= points.back().hz)
        return points.back().db;
    const auto p1 = std::upper_bound (points.begin(), points.end(), hz,
                                      [] (double f, const Point& p) { return f < p.hz; });
    // The early returns leave hz strictly inside the table, so p1 is neither the first point nor
    // the end, and both neighbours exist.
    const auto p0 = p1 - 1;
    // Between 100 Hz at 0 dB and 10000 Hz at -6 dB, 1000 Hz lies halfway in log frequency and
    // gives -3 dB.
    return p0->db + (p1->db - p0->db) * std::log (hz / p0->hz) / std::log (p1->hz / p0->hz);
}

std::optional<PlaceResponse::Filter> PlaceResponse::filter (double fs, size_t length) const
{
    Filter result;
    result.impulse = minimumPhase ([this] (double f) { return levelAt (f); }, fs, length);

    // At least fs points keep the bins no wider than 1 Hz: 48000 Hz takes 65536 points, about 0.73
    // Hz each.
    const size_t size = powerOfTwoAtLeast (std::max ((double) length, fs));
    std::vector<std::complex<double>> x (size);
    std::copy (result.impulse.begin(), result.impulse.end(), x.begin());
    Fft (size).transform (x.data());
    result.binHz = fs / (double) size;
    result.power.resize (size / 2 + 1);
    for (size_t k = 0; k <= size / 2; ++k)
    {
        const double re = x[k].real(), im = x[k].imag();
        result.power[k] = std::isinf (re) || std::isinf (im) ? std::numeric_limits<double>::infinity()
                                                             : re * re + im * im;
    }

    // Pink noise weighted as the loudness meter hears it: the K-weighting's power over a
    // density falling as 1/f. Only the ratio matters, so the weighting's own gain cancels.
    const auto shelf = kWeightingShelf (fs);
    const auto highPass = kWeightingHighPass (fs);
    const double top = std::min (0.5 * fs, 20000.0);
    double weighted = 0.0, total = 0.0;
    for (size_t k = 1; k <= size / 2; ++k)
    {
        const double f = (double) k * result.binHz;
        if (f < 20.0 || f > top)
            continue;
        const double w = shelf.magnitudeSquared (f, fs) * highPass.magnitudeSquared (f, fs) / f;
        weighted += w * result.power[k];
        total += w;
    }
    // A rate too low to hold any of 20 Hz .. 20 kHz weighs nothing, and a response whose taps
    // underflow or overflow has no usable power: either would play at an arbitrary level or
    // fill the output with NaN, so the device gets no filter at all.
    if (! (total > 0.0))
        return std::nullopt;
    const double c = weighted / total;
    if (! (std::isfinite (c) && c > 0.0))
        return std::nullopt;
    // c is a ratio of powers, so the taps take its square root and the power takes c itself: c = 4
    // halves the taps and quarters the power.
    const double tapScale = 1.0 / std::sqrt (c);
    for (auto& tap : result.impulse)
    {
        tap = (float) (tap * tapScale);
        if (! std::isfinite (tap))
            return std::nullopt;
    }
    for (auto& p : result.power)
        p /= c;
    return result;
}

PlaceResponse::Curve PlaceResponse::displayCurve (const Filter& filter)
{
    Curve curve {};
    if (filter.power.empty() || ! (filter.binHz > 0.0))
        return curve;
    const double last = (double) (filter.power.size() - 1);
    // The clamp makes centres above half the sample rate read the last bin instead of running past
    // the end.
    const auto powerAt = [&] (double f)
    {
        const double x = std::clamp (f / filter.binHz, 0.0, last);
        const auto i = (size_t) std::floor (x);
        const auto j = std::min (i + 1, filter.power.size() - 1);
        return filter.power[i] + (filter.power[j] - filter.power[i]) * (x - (double) i);
    };
    for (int band = 0; band < curveBands; ++band)
    {
        const double centre = 20.0 * std::pow (1000.0, (band + 0.5) / curveBands);
        double sum = 0.0;
        // Nine points a 24th of an octave apart reach a sixth of an octave to each side of the
        // centre.
        for (int j = -4; j <= 4; ++j)
            sum += powerAt (centre * std::pow (2.0, j / 24.0));
        // The floor turns zero power into -300 dB instead of minus infinity.
        curve[(size_t) band] = 10.0 * std::log10 (std::max (sum / 9.0, 1.0e-30));
    }
    return curve;
}

size_t deviceImpulseLength (double fs) noexcept
{
    // 44100 Hz asks for 3763.2 taps and gets 4096.
    return std::max<size_t> (512, powerOfTwoAtLeast (0.08533333333333333 * fs));
}

std::string_view deviceTable (int device) noexcept
{
    switch (device)
    {
        case 1: return { DeviceTables::phone_txt, (size_t) DeviceTables::phone_txtSize };
        case 2: return { DeviceTables::desk_txt, (size_t) DeviceTables::desk_txtSize };
        case 3: return { DeviceTables::car_txt, (size_t) DeviceTables::car_txtSize };
        // An empty table fails in parse, so an unknown device ends up with no response.
        default: return {};
    }
}

namespace detail
{
// x is overwritten as working space. When n exceeds its size, the taps beyond stay 0.
std::vector<float> minimumPhaseFromLogMagnitude (std::vector<std::complex<double>>& x, size_t n)
{
    const size_t size = x.size();
    const Fft fft (size);
    inverse (fft, x); // the real cepstrum
    // Fold the anti-causal half onto the causal one: what remains has the same magnitude and
    // the least phase.
    for (size_t k = 1; k < size / 2; ++k)
    {
        // Entries 0 and size / 2 have no separate mirror entry, so the loop leaves them undoubled.
        x[k] *= 2.0;
        x[size - k] = 0.0;
    }
    fft.transform (x.data());
    // The complex exponential undoes the logarithm: the real part gives the amplitude, the
    // imaginary part the phase.
    for (auto& v : x)
        v = std::exp (v.real()) * std::complex<double> (std::cos (v.imag()), std::sin (v.imag()));
    inverse (fft, x);
    std::vector<float> taps (n);
    for (size_t i = 0; i < n && i < size; ++i)
        taps[i] = (float) x[i].real();
    return taps;
}
} // namespace detail
} // namespace vandle
