/*
 * Turns accumulated power sums into the decibel and percent figures of a Summary. Band figures
 * come from block totals and a level histogram, the tone curve from spectrum sums divided by their
 * frame count. Both go through the same decibel conversion, where minus infinity stands for no
 * value.
 */
#include "analysis/SummaryFigures.h"

#include <cmath>
#include <limits>

namespace vandle
{
namespace
{
constexpr double minusInfinity = -std::numeric_limits<double>::infinity();

// NaN and plus infinity also become minus infinity, so callers have one no-value marker to test
// for.
double noneIfNotFinite (double x) noexcept
{
    return std::isfinite (x) ? x : minusInfinity;
}

double decibels (double power) noexcept
{
    // Zero, negative and NaN powers all fail this comparison, so the logarithm never sees them.
    return power > 0.0 ? noneIfNotFinite (10.0 * std::log10 (power)) : minusInfinity;
}
} // namespace

void setBandFigures (Summary& summary, const BandMeter::Sum& sum) noexcept
{
    for (size_t b = 0; b < summary.bands.size(); ++b)
    {
        const auto& band = sum.bands[b];
        auto& out = summary.bands[b];
        if (band.count <= 0)
        {
            out = { minusInfinity, 0.0, 0.0 };
            continue;
        }

        out.level = decibels (band.total / (double) band.count);

        // Block levels are kept in 0.1 dB bins from -120 dB; the percentile is the centre of
        // the bin that holds the block of that rank.
        const auto rank = (int64_t) std::trunc (0.95 * (double) (band.count - 1));
        double percentile = minusInfinity;
        int64_t running = 0;
        for (int i = 0; i < BandMeter::histogramBins; ++i)
        {
            running += sum.histograms[b][(size_t) i];
            // rank counts from zero, hence the strict comparison: 11 blocks give rank 9, reached
            // in the bin that holds the tenth lowest block.
            if (running > rank)
            {
                // Bin 1000 reads 1000.5 * 0.1 - 120 = -19.95 dB.
                percentile = ((double) i + 0.5) * 0.1 - 120.0;
                break;
            }
        }
        // Without a level (blocks but no power) there are no dynamics to show.
        out.dynamics = noneIfNotFinite (percentile - out.level);
        const double energy = band.midSquares + band.sideSquares;
        // Side 1 against mid 3 gives 25 percent; silence gives 0 instead of dividing by zero.
        out.width = energy > 0.0 ? noneIfNotFinite (band.sideSquares * 100.0 / energy) : 0.0;
    }
}

void setToneFigures (Summary& summary, const OctaveMap& map, const std::vector<double>& sums,
                     int64_t frames) noexcept
{
    if (frames <= 0)
        return;
    summary.hasTone = true;
    for (int i = 0; i < OctaveMap::numBands; ++i)
        summary.tone[(size_t) i] = decibels (map.bandPower (i, sums.data(), sums.size()) / (double) frames);
}

// The bands are already summed here, so no map is needed: a sum of 200 over 2 frames reads 20 dB.
void setToneFigures (Summary& summary, const std::array<double, OctaveMap::numBands>& bandSums,
                     int64_t frames) noexcept
{
    if (frames <= 0)
        return;
    summary.hasTone = true;
    for (size_t i = 0; i < bandSums.size(); ++i)
        summary.tone[i] = decibels (bandSums[i] / (double) frames);
}
} // namespace vandle
