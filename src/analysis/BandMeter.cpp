#include "analysis/BandMeter.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vandle
{
void BandMeter::Sum::add (const Sum& other) noexcept
{
    for (size_t b = 0; b < (size_t) numBands; ++b)
    {
        bands[b].midSquares += other.bands[b].midSquares;
        bands[b].sideSquares += other.bands[b].sideSquares;
        bands[b].total += other.bands[b].total;
        bands[b].count += other.bands[b].count;
        for (size_t i = 0; i < (size_t) histogramBins; ++i)
            histograms[b][i] += other.histograms[b][i];
    }
    midSquares += other.midSquares;
    sideSquares += other.sideSquares;
}

BandMeter::BandMeter (double sampleRateHz)
{
    prepare (sampleRateHz);
}

void BandMeter::prepare (double fs) noexcept
{
    for (int b = 0; b < numBands; ++b)
        filters[(size_t) b] = BandFilter (b, fs);
    blockLength = std::max (1, (int) std::lround (0.01 * fs));
    reset();
}

void BandMeter::reset() noexcept
{
    for (auto& f : filters)
        f.reset();
    current = Sum {};
    accumulators.fill (0.0);
    blockFill = 0;
}

BandMeter::Sum BandMeter::take() noexcept
{
    return std::exchange (current, Sum {});
}

void BandMeter::process (const float* left, const float* right, int count) noexcept
{
    for (int n = 0; n < count; ++n)
    {
        const double l = std::isfinite (left[n]) ? (double) left[n] : 0.0;
        const double r = std::isfinite (right[n]) ? (double) right[n] : 0.0;

        for (size_t b = 0; b < (size_t) numBands; ++b)
        {
            auto& f = filters[b];
            const double bl = f.process (0, l), br = f.process (1, r);
            const double mid = 0.5 * (bl + br), side = 0.5 * (bl - br);
            current.bands[b].midSquares += mid * mid;
            current.bands[b].sideSquares += side * side;
            accumulators[b] += bl * bl + br * br;
        }
        const double mid = 0.5 * (l + r), side = 0.5 * (l - r);
        current.midSquares += mid * mid;
        current.sideSquares += side * side;

        if (++blockFill == blockLength)
        {
            blockFill = 0;
            for (size_t b = 0; b < (size_t) numBands; ++b)
            {
                const double p = std::exchange (accumulators[b], 0.0) / blockLength;
                if (! (p > 0.0))
                    continue;
                const double level = 10.0 * std::log10 (p);
                if (! (level > -120.0))
                    continue;
                auto& band = current.bands[b];
                band.total += p;
                ++band.count;
                const double bin = std::clamp (std::trunc ((level + 120.0) * 10.0), 0.0, (double) (histogramBins - 1));
                ++current.histograms[b][(size_t) bin];
            }
        }
    }
}
} // namespace vandle
