/*
 * Measures a stereo stream per band: mid and side energies over the frames, and a histogram of
 * block levels. process drives the filter bank, whose callback sums each chunk first unfiltered
 * and then band by band, stopping at each block end so closeBlock can turn the gathered energies
 * into one level per band. The accumulators and blockFill outlive a chunk and a call, so blocks
 * run on across them. Results gather in current until takeInto or reset empties it.
 */
#include "analysis/BandMeter.h"

#include "dsp/DoubleLanes.h"
#include "dsp/VectorLanes.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vandle
{
namespace
{
using Pair = BandFilterBank::Pair;

// Each band's mid and side squares and its left and right energies over frames from .. to - 1,
// the bands side by side, each sum in the same order as ever.
void sumBands (const BandFilterBank::Chunk& c, size_t from, size_t to, std::array<Pair, numBands>& squares,
               std::array<Pair, numBands>& e) noexcept
{
    for (size_t j = from; j < to; ++j)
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
}

#if TAVRIN_FOUR_LANES
using lanes::v4d;

// The same with two bands per four-lane vector. l - r is l + (-r) bit for bit, so one add serves
// mid and side. No FMA here.
TAVRIN_FOUR_LANE_KERNEL void sumBandsOnFourLanes (const BandFilterBank::Chunk& c, size_t from, size_t to,
                                                  std::array<Pair, numBands>& squares, std::array<Pair, numBands>& e) noexcept
{
    const auto join = [] (Pair a, Pair b) { return __builtin_shufflevector (a, b, 0, 1, 2, 3); };
    v4d squares01 = join (squares[0], squares[1]), squares23 = join (squares[2], squares[3]);
    v4d e01 = join (e[0], e[1]), e23 = join (e[2], e[3]);
    // With p = { l0, r0, l1, r1 }, r * signs gives { r0, -r0, r1, -r1 }, so adding l leaves mid
    // and side of both bands in turn, the lane order squares uses.
    const v4d half = { 0.5, 0.5, 0.5, 0.5 }, signs = { 1.0, -1.0, 1.0, -1.0 };
    const auto midSide = [&] (const v4d& p) {
        const v4d l = __builtin_shufflevector (p, p, 0, 0, 2, 2), r = __builtin_shufflevector (p, p, 1, 1, 3, 3);
        return half * (l + r * signs);
    };
    for (size_t j = from; j < to; ++j)
    {
        const v4d p01 = join (c.bands[0][j], c.bands[1][j]), p23 = join (c.bands[2][j], c.bands[3][j]);
        const v4d m01 = midSide (p01), m23 = midSide (p23);
        squares01 += m01 * m01;
        squares23 += m23 * m23;
        e01 += p01 * p01;
        e23 += p23 * p23;
    }
    squares[0] = __builtin_shufflevector (squares01, squares01, 0, 1);
    squares[1] = __builtin_shufflevector (squares01, squares01, 2, 3);
    squares[2] = __builtin_shufflevector (squares23, squares23, 0, 1);
    squares[3] = __builtin_shufflevector (squares23, squares23, 2, 3);
    e[0] = __builtin_shufflevector (e01, e01, 0, 1);
    e[1] = __builtin_shufflevector (e01, e01, 2, 3);
    e[2] = __builtin_shufflevector (e23, e23, 0, 1);
    e[3] = __builtin_shufflevector (e23, e23, 2, 3);
}
#endif
} // namespace

// Everything here is a plain sum over frames or blocks, not a mean, so stretches of different
// lengths add up without weights.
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
    // At 44100 Hz this is 441 frames. The floor of 1 matters: a length of 0 would leave process
    // stuck on the same frame and closeBlock dividing by zero.
    blockLength = std::max (1, (int) std::lround (0.01 * fs));
    // Must follow the new length, since a blockFill left from a longer block could already lie
    // past the end of the new one.
    reset();
}

void BandMeter::reset() noexcept
{
    bank.reset();
    current.clear();
    accumulators.fill (Pair {});
    blockFill = 0;
}

void BandMeter::Sum::clear() noexcept
{
    bands = {};
    for (auto& h : histograms)
        h.fill (0);
    midSquares = sideSquares = 0.0;
}

void BandMeter::takeInto (Sum& out) noexcept
{
    // The open block stays in the accumulators, so its level counts in the next sum although the
    // squares of its first frames leave with this one.
    out = current;
    current.clear();
}

TAVRIN_AVX_CLONES void BandMeter::process (const float* left, const float* right, int count) noexcept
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
            // Stops at the chunk's end or the block's, whichever comes first. With blockLength
            // 480, blockFill 400 and n 128, the first pass takes frames 0 to 79 and closes the
            // block; the second takes the other 48 into the next.
            const int end = std::min (n, i + blockLength - blockFill);
#if TAVRIN_FOUR_LANES
            if (vectorLanes() == VectorLanes::four)
                sumBandsOnFourLanes (c, (size_t) i, (size_t) end, squares, e);
            else
#endif
                sumBands (c, (size_t) i, (size_t) end, squares, e);
            blockFill += end - i;
            i = end;
            if (blockFill == blockLength)
            {
                blockFill = 0;
                // closeBlock reads and zeroes the member, so the local copy is stored before the
                // call and loaded again after it; otherwise the next block would start with this
                // one's energy.
                accumulators = e;
                closeBlock();
                e = accumulators;
            }
        }
        accumulators = e;
        // Storing these after the loop loses nothing, as closeBlock changes only total, count and
        // the histograms.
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
        // Mean power of left plus right. A steady 0.5 in both channels over 480 frames gives 240 /
        // 480 = 0.5, about -3.01 dB, which falls in bin 1169.
        const double p = (e[0] + e[1]) / blockLength;
        // Written as a negation so that NaN is skipped along with silence. Skipped blocks add to
        // neither total nor count, so total / count is the mean over counted blocks only.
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
