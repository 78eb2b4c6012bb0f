/*
 * Keeps a sliding memory of recent non-silent steps and turns it into a summary on demand. Each
 * step goes both into the stretch being filled and into running spectrum totals. When a stretch
 * closes, the oldest may drop out and all totals are rebuilt from those left, so a summary only
 * has to join the closed totals with the current stretch.
 */
#include "analysis/RecentMix.h"

#include "analysis/SummaryFigures.h"

#include "analysis/Measurement.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr double minusInfinity = -std::numeric_limits<double>::infinity();

// Not-a-number is replaced as well as either infinity.
double noneIfNotFinite (double x) noexcept
{
    return std::isfinite (x) ? x : minusInfinity;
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

// One step without tone bands turns the flag off and stops the adding, so the sum is incomplete
// and must not be read while the flag is false.
void addToneBands (std::array<double, vandle::OctaveMap::numBands>& sum, bool& all, bool has,
                   const std::array<double, vandle::OctaveMap::numBands>& step)
{
    all = all && has;
    if (all)
        for (size_t i = 0; i < sum.size(); ++i)
            sum[i] += step[i];
}

// Side energy 1 against mid energy 3 gives 25 percent; no energy at all gives -1, the mark for
// nothing measured.
double sideShare (double mid, double side) noexcept
{
    const double total = mid + side;
    return total > 0.0 ? side * 100.0 / total : -1.0;
}
} // namespace

RecentMix::RecentMix() : closedBins ((size_t) vandle::LoudnessHistogram::numBins) {}

void RecentMix::totalClosed()
{
    // Only the bins some stretch used: the others would add a count of 0 and a sum of +0,
    // which leave every total's bits as they are.
    if (closedFrom < closedTo)
        std::fill (closedBins.begin() + (ptrdiff_t) closedFrom, closedBins.begin() + (ptrdiff_t) closedTo,
                   vandle::LoudnessHistogram::Bin {});
    // An inverted range means no bins in use, and the min and max below widen it. Stretches using
    // bins 3000 to 4199 and 3500 to 4999 leave closedFrom 3000 and closedTo 5000, the end being
    // exclusive.
    closedFrom = vandle::LoudnessHistogram::numBins;
    closedTo = 0;
    closedCount = 0;
    closedPower = 0.0;
    closedBands = {};
    for (const auto& s : closed)
    {
        const auto& bins = s.histogram.bins();
        closedFrom = std::min (closedFrom, s.histogram.firstUsed());
        closedTo = std::max (closedTo, s.histogram.endUsed());
        for (size_t i = s.histogram.firstUsed(); i < s.histogram.endUsed(); ++i)
        {
            closedBins[i].count += bins[i].count;
            closedBins[i].sum += bins[i].sum;
        }
        closedCount += s.histogram.count();
        closedPower += s.histogram.power();
        closedBands.add (s.bands);
    }
}

void RecentMix::add (const Tenth& tenth)
{
    if (tenth.skip)
        return;

    filling.histogram.add (tenth.power);
    filling.bands.add (tenth.bands);
    addSpectrum (filling.spectrum, filling.frames, tenth.spectrum, tenth.frames);
    addSpectrum (spectrumSum, spectrumFrames, tenth.spectrum, tenth.frames);
    addToneBands (filling.toneBands, filling.allToneBands, tenth.hasToneBands, tenth.toneBands);
    addToneBands (toneBandSum, allToneBands, tenth.hasToneBands, tenth.toneBands);

    // The 30th step closes the stretch; earlier ones return here with the closed totals still
    // valid.
    if (++filled < stretchTenths)
        return;

    filled = 0;
    closed.push_back (std::move (filling));
    // A moved-from stretch has no dependable contents, so a fresh one replaces it.
    filling = Stretch {};
    if (closed.size() > maxStretches)
        closed.pop_front();

    // Summing again instead of subtracting the dropped stretch leaves no rounding residue, and
    // lets allToneBands become true again once a stretch lacking tone bands has gone. The current
    // stretch is empty at this point, so the closed ones are the whole total.
    spectrumSum.clear();
    spectrumFrames = 0;
    toneBandSum.fill (0.0);
    allToneBands = true;
    for (const auto& s : closed)
    {
        addSpectrum (spectrumSum, spectrumFrames, s.spectrum, s.frames);
        addToneBands (toneBandSum, allToneBands, s.allToneBands, s.toneBands);
    }
    totalClosed();
}

Summary RecentMix::summary (const Measurement& measurement) const
{
    auto result = Summary::empty();

    // Loudness: the relative gate of ITU-R BS.1770 over the combined histograms.
    const uint64_t n = filling.histogram.count() + closedCount;
    const double p = filling.histogram.power() + closedPower;
    if (n > 0)
    {
        // The gate sits 10 LU below the loudness of the mean power: a mean of -20 LUFS puts it at
        // -30.
        const double gate = vandle::loudnessOfPower (p / (double) n) - 10.0;
        // The last bin also holds everything louder than +10 LUFS, so it always passes a gate
        // above its lower edge: a very loud mix must not read as no loudness at all.
        const auto first = vandle::LoudnessHistogram::firstBinAbove (gate);
        uint64_t count = 0;
        double power = 0.0;
        const auto& bins = filling.histogram.bins();
        // Starts at the gate or at the lowest bin used by either part, whichever is higher. Bins
        // outside one part's own range are empty there, so both can be added over the joint range.
        const size_t from = std::max (first, std::min (closedFrom, filling.histogram.firstUsed()));
        const size_t to = std::max (closedTo, filling.histogram.endUsed());
        for (size_t i = from; i < to; ++i)
        {
            count += bins[i].count + closedBins[i].count;
            power += bins[i].sum + closedBins[i].sum;
        }
        if (count > 0)
            result.loudness = vandle::loudnessOfPower (power / (double) count);
    }

    // A copy, so adding the closed stretches leaves the current one untouched.
    vandle::BandMeter::Sum bands = filling.bands;
    bands.add (closedBands);

    vandle::setBandFigures (result, bands);
    // Ready-made band sums are used only if every held step brought them; otherwise the summed
    // bins go through the octave map here.
    if (allToneBands)
        vandle::setToneFigures (result, toneBandSum, (int64_t) spectrumFrames);
    else
        vandle::setToneFigures (result, measurement.tone.octaveMap(), spectrumSum, (int64_t) spectrumFrames);

    result.width = noneIfNotFinite (sideShare (bands.midSquares, bands.sideSquares));
    return result;
}
