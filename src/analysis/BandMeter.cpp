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
    bank.prepare (fs);
    blockLength = std::max (1, (int) std::lround (0.01 * fs));
    reset();
}

void BandMeter::reset() noexcept
{
    bank.reset();
    current = Sum {};
    accumulators.fill (Pair {});
    blockFill = 0;
}

BandMeter::Sum BandMeter::take() noexcept
{
    return std::exchange (current, Sum {});
}

void BandMeter::process (const float* left, const float* right, int count) noexcept
{
    bank.process (left, right, count, chunk, [this] (const BandFilterBank::Chunk& c, int n) {
        double wholeMid = current.midSquares, wholeSide = current.sideSquares;
        for (size_t i = 0; i < (size_t) n; ++i)
        {
            const double l = c.in[i][0], r = c.in[i][1];
            const double mid = 0.5 * (l + r), side = 0.5 * (l - r);
            wholeMid += mid * mid;
            wholeSide += side * side;
        }
        current.midSquares = wholeMid;
        current.sideSquares = wholeSide;

        // The bands side by side in the inner loop, so their sums advance independently;
        // each band's mid and side squares sit in one pair, summed in the same order as ever.
        std::array<Pair, numBands> squares;
        for (size_t b = 0; b < (size_t) numBands; ++b)
            squares[b] = Pair { current.bands[b].midSquares, current.bands[b].sideSquares };
        auto e = accumulators;
        for (int i = 0; i < n;)
        {
            const int end = std::min (n, i + blockLength - blockFill);
            for (size_t j = (size_t) i; j < (size_t) end; ++j)
            {
                auto step = [&] (size_t b) {
                    const Pair p = c.bands[b][j];
                    const Pair midSide = Pair { 0.5 * (p[0] + p[1]), 0.5 * (p[0] - p[1]) };
                    squares[b] += midSide * midSide;
                    e[b] += p * p;
                };
                static_assert (numBands == 4);
                step (0);
                step (1);
                step (2);
                step (3);
            }
            blockFill += end - i;
            i = end;
            if (blockFill == blockLength)
            {
                blockFill = 0;
                accumulators = e;
                closeBlock();
                e = accumulators;
            }
        }
        accumulators = e;
        for (size_t b = 0; b < (size_t) numBands; ++b)
        {
            current.bands[b].midSquares = squares[b][0];
            current.bands[b].sideSquares = squares[b][1];
        }
        if (tap != nullptr)
            tap->take (c, n);
    });
}

void BandMeter::closeBlock() noexcept
{
    for (size_t b = 0; b < (size_t) numBands; ++b)
    {
        const Pair e = std::exchange (accumulators[b], Pair {});
        const double p = (e[0] + e[1]) / blockLength;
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
} // namespace vandle
