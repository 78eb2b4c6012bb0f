#pragma once

#include "analysis/DisplayBands.h"

#include <array>
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

namespace vandle
{
/** Weights from transform bins to the display bands (centres 20 x 1000^((i + 0.5)/240) Hz,
    20 Hz to 20 kHz): a raised cosine one third of an octave either side of each centre, scaled
    so noise reads in proportion to the band's width and a sine at the centre reads its power. */
class OctaveMap
{
public:
    static constexpr int numBands = displayBands;
    static double centreHz (int band) noexcept;

    /** For a transform of size points at a rate; bins 0 .. size/2. Maps of one rate and size
        share their weights, so a restart that makes new ones finds them made. Not on the audio
        thread: it may take a lock and allocate. */
    OctaveMap (double sampleRateHz, size_t size);

    size_t firstBin (int band) const noexcept { return table->bands[(size_t) band].first; }
    std::span<const double> weights (int band) const noexcept
    {
        const auto& b = table->bands[(size_t) band];
        return { table->allWeights.data() + b.offset, b.count };
    }

    /** The weighted sum of one band over bin powers; bins beyond numBins count as 0. */
    double bandPower (int band, const double* bins, size_t numBins) const noexcept;
    /** Band powers of bands first .. end - 1 (all by default) into out[first ..]. */
    void bandPowers (const double* bins, size_t numBins, double* out, int first = 0, int end = numBands) const noexcept;

private:
    struct Band
    {
        size_t first = 0;
        size_t offset = 0, count = 0; // weights for bins first, first + 1, ... in allWeights
    };
    struct Table
    {
        Table (double sampleRateHz, size_t size);
        std::array<Band, numBands> bands;
        std::vector<double> allWeights; // every band's weights, band after band, so sums stream them
    };
    std::shared_ptr<const Table> table;
};
} // namespace vandle
