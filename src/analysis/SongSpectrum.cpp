/*
 * Keeps band power sums and maxima per song second and combines them into average and maximum
 * spectra. write() adds to the current second, which stays out of the group and overall totals
 * until play moves to another one. spectra() adds that second to a copy of the totals, so the
 * result is up to date without a rebuild.
 */
#include "analysis/SongSpectrum.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vandle
{
namespace
{
constexpr double minusInfinity = -std::numeric_limits<double>::infinity();

void addInto (SongSpectrum::Second& into, const SongSpectrum::Second& s) noexcept
{
    for (size_t b = 0; b < (size_t) SongSpectrum::numBands; ++b)
    {
        into.sums[b] += s.sums[b];
        into.maxima[b] = std::max (into.maxima[b], s.maxima[b]);
    }
    into.frames += s.frames;
}
} // namespace

SongSpectrum::Second::Second() noexcept
{
    maxima.fill (minusInfinity);
}

// Starts from empty rather than subtracting, because a maximum cannot be taken back out of a
// group. Group 1 covers seconds 64 to 127, cut short at the end of the store.
void SongSpectrum::rebuildGroup (int64_t group)
{
    auto& g = groups[(size_t) group];
    g = Second {};
    const auto end = std::min ((int64_t) store.size(), (group + 1) * groupSeconds);
    for (int64_t k = group * groupSeconds; k < end; ++k)
        if (k != currentSecond && store[(size_t) k] != nullptr)
            addInto (g, *store[(size_t) k]);
}

void SongSpectrum::rebuildTotals()
{
    totals = Second {};
    for (const auto& g : groups)
        addInto (totals, g);
}

void SongSpectrum::write (int64_t t, int pass, const double* bandPowers, int64_t frames, bool skipped,
                          bool heardMix, const double* liveMaxima)
{
    if (t < 0)
        return;
    const int64_t k = t / 10;
    if ((int64_t) store.size() < k + 1)
    {
        store.resize ((size_t) k + 1);
        groups.resize ((size_t) (k / groupSeconds + 1));
    }
    if (store[(size_t) k] == nullptr)
        store[(size_t) k] = std::make_unique<Second>();

    if (k != currentSecond)
    {
        // The second left behind joins the totals, the new one leaves them.
        const auto before = currentSecond;
        // Set before the rebuilds, since rebuildGroup() leaves out whichever second is current.
        // Moving from 63 to 64 rebuilds groups 0 and 1, from 10 to 11 only group 0.
        currentSecond = k;
        if (before >= 0)
            rebuildGroup (before / groupSeconds);
        if (before < 0 || before / groupSeconds != k / groupSeconds)
            rebuildGroup (k / groupSeconds);
        rebuildTotals();
    }

    auto& second = *store[(size_t) k];
    // A new pass clears the old sums even when this tenth adds none, so a second replayed with
    // only skipped tenths ends up with no frames.
    if (second.pass != pass)
    {
        second.sums.fill (0.0);
        second.frames = 0;
        second.pass = pass;
    }
    if (! skipped && bandPowers != nullptr && frames > 0)
    {
        // Weighted by frames, so that the later division gives a mean over frames, not over
        // tenths.
        for (size_t b = 0; b < (size_t) numBands; ++b)
            second.sums[b] += bandPowers[b] * (double) frames;
        second.frames += frames;
    }
    if (heardMix && liveMaxima != nullptr)
    {
        // Unlike the sums, old maxima stay until the new pass brings some of its own.
        if (second.maxPass != pass)
        {
            second.maxima.fill (minusInfinity);
            second.maxPass = pass;
        }
        for (size_t b = 0; b < (size_t) numBands; ++b)
            if (liveMaxima[b] > second.maxima[b])
                second.maxima[b] = liveMaxima[b];
    }
}

SongSpectrum::Spectra SongSpectrum::spectra() const
{
    Spectra r;
    r.average.fill (minusInfinity);
    r.maxima.fill (minusInfinity);
    Second all = totals;
    if (currentSecond >= 0)
        addInto (all, *store[(size_t) currentSecond]);
    // At least 1, so an unheard song gives log10 (0), which becomes minus infinity below, rather
    // than 0 / 0.
    const double frames = (double) std::max<int64_t> (all.frames, 1);
    for (size_t b = 0; b < (size_t) numBands; ++b)
    {
        const double db = 10.0 * std::log10 (all.sums[b] / frames);
        r.average[b] = std::isfinite (db) ? db : minusInfinity;
        r.maxima[b] = std::isfinite (all.maxima[b]) ? all.maxima[b] : minusInfinity;
    }
    r.valid = all.frames > 0;
    return r;
}
} // namespace vandle
