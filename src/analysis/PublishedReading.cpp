/*
 * Fills one shared reading from the song analysis when a tenth closes. Until the song has been
 * heard, the maxima come from running values; from then on they come from the song's own figures.
 * All the new values go in under a single hold of the lock, so a copy sees a tenth entirely or not
 * at all.
 */
#include "analysis/PublishedReading.h"

#include "analysis/Decibels.h"

#include <algorithm>
#include <cmath>

namespace vandle
{
Reading PublishedReading::copy() const
{
    // The returned copy is complete before the lock is released, as locals are destroyed after the
    // return value is built.
    const juce::ScopedLock lock (guard);
    return reading;
}

void PublishedReading::reset()
{
    const juce::ScopedLock lock (guard);
    reading.reset();
}

void PublishedReading::publishTenth (SongAnalysis& song, const Summary& sideMix, const Summary& sideEarlier)
{
    auto& m = song.measurement;

    // Worked out before the lock is taken, so readers don't wait for it; stays 0 when no peaks are
    // held.
    double lastPeak = 0.0;
    for (int i = 0; i < song.lastPeakCount; ++i)
        lastPeak = std::max (lastPeak, song.lastPeaks[(size_t) i]);

    const auto& f = song.figures;
    const juce::ScopedLock lock (guard);
    reading.song = song.songSummary;
    reading.recent = song.recentSummary;
    reading.sideMix = sideMix;
    reading.sideEarlier = sideEarlier;
    reading.heard = f.heard;
    reading.heardFrom = f.heardFrom;
    reading.heardTo = f.heardTo;

    if (f.heard)
    {
        reading.truePeakSide = f.truePeakSide;
        reading.truePeakAt = f.truePeakAt;
        reading.peakMax = f.peakMax;
        reading.truePeakMax = f.truePeakMax;
        reading.clips = f.clips;
        reading.vuMax = f.vuMax;
        reading.worstCorrelation = f.worstCorrelation[0];
        for (size_t band = 0; band < 4; ++band)
            reading.worstBandCorrelation[band] = f.worstCorrelation[band + 1];
        reading.spectrumMax = song.spectra.maxima;
        if (song.spectra.valid)
            reading.spectrumAverage = song.spectra.average;
        reading.hasAverage = song.spectra.valid;
        reading.momentaryMax = f.momentaryMax;
        reading.shortTermMax = f.shortTermMax;
        reading.range = f.range;
        reading.hasRange = f.hasRange;
    }
    else
    {
        reading.truePeakSide = song.highestSide;
        reading.truePeakAt = song.highestAt;
        for (size_t c = 0; c < 2; ++c)
        {
            reading.peakMax[c] = decibels (song.peakSince[c]);
            reading.truePeakMax[c] = decibels (m.truePeak.maximum ((int) c));
        }
        reading.clips = song.clipsSince;
        if (song.averageValid)
            reading.spectrumAverage = song.average;
        // Once set, the flag stays set here, so an average published earlier remains shown while
        // no newer one is valid.
        reading.hasAverage = reading.hasAverage || song.averageValid;
        reading.momentaryMax = m.loudness.momentaryMax();
        reading.shortTermMax = m.loudness.shortTermMax();
        const auto range = m.loudness.range();
        reading.range = range.valid ? range.lu : 0.0;
        reading.hasRange = range.valid;
    }
    reading.shortTerm = m.loudness.shortTerm();

    // The peak-to-short-term ratio has no value while either side has none.
    const double psr = decibels (lastPeak) - reading.shortTerm;
    // A peak of -1 dB over a short-term loudness of -14 gives 13; a missing side makes the
    // difference infinite or not a number.
    reading.psr = std::isfinite (psr) ? psr : noLevel;

    const double momentary = m.loudness.momentary();
    if (momentary > -70.0)
    {
        // The oldest moment goes before the new one is added, so the list never passes 1800.
        if (reading.moments.size() >= 1800)
            reading.moments.erase (reading.moments.begin());
        const double time = song.closedStart >= 0 ? (double) song.closedStart / song.rate : -1.0;
        reading.moments.push_back ({ (float) momentary, (float) reading.shortTerm, (float) time });
    }
}
} // namespace vandle
