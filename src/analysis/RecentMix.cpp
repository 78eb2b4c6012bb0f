#include "analysis/RecentMix.h"

#include "analysis/Measurement.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr double minusInfinity = -std::numeric_limits<double>::infinity();

double noneIfNotFinite (double x) noexcept
{
    return std::isfinite (x) ? x : minusInfinity;
}

double dbOfPower (double p) noexcept
{
    return p > 0.0 ? noneIfNotFinite (10.0 * std::log10 (p)) : minusInfinity;
}

// Adds a step's spectrum: an empty sum takes the step's length, then the common length adds.
void addSpectrum (std::vector<double>& sum, uint64_t& frames, const std::vector<double>& step, uint64_t stepFrames)
{
    if (sum.empty())
        sum.assign (step.size(), 0.0);
    const auto n = std::min (sum.size(), step.size());
    for (size_t i = 0; i < n; ++i)
        sum[i] += step[i];
    frames += stepFrames;
}

double sideShare (double mid, double side) noexcept
{
    const double total = mid + side;
    return total > 0.0 ? side * 100.0 / total : -1.0;
}
} // namespace

RecentMix::RecentMix() = default;

void RecentMix::add (const Tenth& tenth)
{
    if (tenth.skip)
        return;

    filling.histogram.add (tenth.power);
    filling.bands.add (tenth.bands);
    addSpectrum (filling.spectrum, filling.frames, tenth.spectrum, tenth.frames);
    addSpectrum (spectrumSum, spectrumFrames, tenth.spectrum, tenth.frames);

    if (++filled < stretchTenths)
        return;

    filled = 0;
    closed.push_back (std::move (filling));
    filling = Stretch {};
    if (closed.size() > maxStretches)
        closed.pop_front();

    spectrumSum.clear();
    spectrumFrames = 0;
    for (const auto& s : closed)
        addSpectrum (spectrumSum, spectrumFrames, s.spectrum, s.frames);
}

Summary RecentMix::summary (const Measurement& measurement) const
{
    auto result = Summary::empty();

    std::vector<const Stretch*> held;
    held.push_back (&filling);
    for (const auto& s : closed)
        held.push_back (&s);

    // Loudness: the relative gate of ITU-R BS.1770 over the combined histograms.
    uint64_t n = 0;
    double p = 0.0;
    for (const auto* s : held)
    {
        n += s->histogram.count();
        p += s->histogram.power();
    }
    if (n > 0)
    {
        const double gate = vandle::loudnessOfPower (p / (double) n) - 10.0;
        // The last bin also holds everything louder than +10 LUFS, so it always passes a gate
        // above its lower edge: a very loud mix must not read as no loudness at all.
        const auto first = vandle::LoudnessHistogram::firstBinAbove (gate);
        uint64_t count = 0;
        double power = 0.0;
        for (const auto* s : held)
        {
            const auto& bins = s->histogram.bins();
            for (size_t i = first; i < bins.size(); ++i)
            {
                count += bins[i].count;
                power += bins[i].sum;
            }
        }
        if (count > 0)
            result.loudness = vandle::loudnessOfPower (power / (double) count);
    }

    vandle::BandMeter::Sum bands = filling.bands;
    for (const auto& s : closed)
        bands.add (s.bands);

    for (size_t b = 0; b < result.bands.size(); ++b)
    {
        const auto& band = bands.bands[b];
        if (band.count == 0)
            continue;
        auto& out = result.bands[b];
        out.level = dbOfPower (band.total / (double) band.count);

        const auto rank = (int64_t) std::trunc (0.95 * (double) (band.count - 1));
        double percentile = minusInfinity;
        int64_t running = 0;
        const auto& histogram = bands.histograms[b];
        for (size_t i = 0; i < histogram.size(); ++i)
        {
            running += histogram[i];
            if (running > rank)
            {
                percentile = ((double) i + 0.5) * 0.1 - 120.0;
                break;
            }
        }
        // Without a level (blocks but no power) there are no dynamics to show.
        out.dynamics = noneIfNotFinite (percentile - out.level);
        const double share = sideShare (band.midSquares, band.sideSquares);
        out.width = share < 0.0 ? 0.0 : noneIfNotFinite (share);
    }

    if (spectrumFrames > 0)
    {
        result.hasTone = true;
        const auto& map = measurement.tone.octaveMap();
        for (int i = 0; i < vandle::OctaveMap::numBands; ++i)
            result.tone[(size_t) i] = dbOfPower (map.bandPower (i, spectrumSum.data(), spectrumSum.size()) / (double) spectrumFrames);
    }

    result.width = noneIfNotFinite (sideShare (bands.midSquares, bands.sideSquares));
    return result;
}
