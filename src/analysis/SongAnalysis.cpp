/*
 * Closes each measured tenth of a second, turning what the meters gathered into one record and
 * then clearing the per-tenth fields for the next. Every tenth goes to the recent mix and the peak
 * figures. Only one with a known song position also goes through recordSongTenth into the map,
 * loudness and spectrum. The figures and summary are read last, so they include the tenth just
 * closed.
 */
#include "analysis/SongAnalysis.h"

#include "analysis/Decibels.h"

#include <algorithm>
#include <cmath>

namespace vandle
{
SongAnalysis::SongAnalysis (double rateHz)
    : rate (rateHz),
      tenthLength (std::max (1, (int) std::nearbyint (0.1 * rateHz))),
      measurement (rateHz),
      correlationWarmUp ((int64_t) std::nearbyint (rateHz))
{
    // The header gives these arrays no initial values, so they must be filled before the first
    // tenth. A correlation of 1.0 is neutral where the lowest value is kept.
    tenthCorrelation.fill (1.0);
    tenthLiveMax.fill (noLevel);
    correlationSince.fill (1.0);
    toneBandSum.fill (0.0);
}

void SongAnalysis::closeTenth()
{
    auto& m = measurement;
    tenthFill = 0;

    // Only a tenth with sound counts for the memories and the average spectrum.
    const double momentary = m.loudness.momentary();
    // Negating the comparison makes a NaN loudness count as skipped too, as does exactly -70.
    const bool skipped = ! (momentary > -70.0);
    // Undoes the loudness formula -0.691 + 10 log10(power): -23 LUFS gives 10^-2.2309, about
    // 0.00588.
    const double momentaryPower = skipped ? 0.0 : std::pow (10.0, (momentary + 0.691) / 10.0);
    RecentMix::Tenth recentTenth;
    m.bands.takeInto (recentTenth.bands);
    const auto& bandSums = recentTenth.bands;
    auto tone = m.tone.take();

    // Band powers are linear in the bin powers: the song's average adds the tenths' bands
    // instead of going through every bin again.
    std::array<double, displayBands> toneBands, bandPowers;
    m.tone.octaveMap().bandPowers (tone.sums.data(), tone.sums.size(), toneBands.data());
    tenthBandPowers (toneBands.data(), tone.frames, bandPowers.data());
    if (! skipped && tone.frames > 0)
    {
        // Adds undivided sums, so the later division by spectrumFrames weights each tenth by its
        // number of frames.
        for (size_t i = 0; i < toneBands.size(); ++i)
            toneBandSum[i] += toneBands[i];
        spectrumFrames += tone.frames;
    }

    SongTenth record;
    record.bassMid = bandSums.bands[0].midSquares;
    record.bassSide = bandSums.bands[0].sideSquares;
    record.mid = bandSums.midSquares;
    record.side = bandSums.sideSquares;

    recentTenth.power = momentaryPower;
    // The move empties tone.sums, so the band powers above have to be worked out first;
    // tone.frames stays usable.
    recentTenth.spectrum = std::move (tone.sums);
    recentTenth.frames = (uint64_t) tone.frames;
    recentTenth.skip = skipped;
    recentTenth.hasToneBands = true;
    recentTenth.toneBands = toneBands;
    recent.add (recentTenth);
    recentSummary = recent.summary (m);

    const double peakLeft = m.truePeak.take (0), peakRight = m.truePeak.take (1);
    const double at = tenthStart >= 0 ? (double) tenthStart / rate : -1.0;
    // Strict comparisons keep the earliest tenth on a tie, and the left side when both channels
    // match. Until a peak rises above 0, highestSide stays -1.
    if (peakLeft > highestTenthPeak)
    {
        highestTenthPeak = peakLeft;
        highestSide = 0;
        highestAt = at;
    }
    if (peakRight > highestTenthPeak)
    {
        highestTenthPeak = peakRight;
        highestSide = 1;
        highestAt = at;
    }

    // The momentary maximum of a place counts only when the 400 ms before it were played in
    // one stretch; otherwise its window holds audio from somewhere else in the 
    followingTenths = tenthStart >= 0 && tenthStart == lastClosedEnd ? followingTenths + 1 : 0;
    // An unknown start leaves -1, which no known start can equal, so the next known tenth counts
    // from 0 again.
    lastClosedEnd = tenthStart >= 0 ? tenthStart + tenthLength : -1;
    const double tenthMomentaryPeak = m.loudness.takeTenthPeak();

    if (tenthStart >= 0)
    {
        record.start = tenthStart;
        record.rate = rate;
        record.tenthLength = tenthLength;
        auto& t = record.loudness;
        t.power = m.loudness.lastBlockPower();
        // The first tenth of a run counts 0, so the fifth is the first to reach 4. SongLoudness
        // cleans the -1 to 0, leaving the block's own power to stand.
        t.momentaryPower = followingTenths >= 4 ? tenthMomentaryPeak : -1.0;
        for (size_t c = 0; c < 2; ++c)
        {
            t.truePeak[c] = (float) (c == 0 ? peakLeft : peakRight);
            t.peak[c] = (float) tenthPeak[c];
            t.vu[c] = (float) tenthVuMax[c];
        }
        // When this is false, SongLoudness::write keeps the correlation already stored for that
        // place.
        t.hasCorrelation = hasCorrelation;
        for (size_t k = 0; k < 5; ++k)
            t.correlation[k] = (float) tenthCorrelation[k];
        t.clips = tenthClips;
        record.skipped = skipped;
        record.heardMix = heardMix;
        record.momentaryPower = momentaryPower;
        // The record only points at this local array and at tenthLiveMax, so it must be used
        // before the refill below.
        record.bandPowers = bandPowers.data();
        record.frames = tone.frames;
        record.liveMaxima = tenthLiveMax.data();
        record.energy = tenthSquares;
        record.sum = tenthSum;
        record.samples = tenthFrames;
        recordSongTenth (loudness, spectrum, map, record);
    }

    closedStart = tenthStart;
    hasCorrelation = false;
    tenthPeak = {};
    tenthVuMax = {};
    tenthSquares = {};
    tenthSum = {};
    tenthClips = 0;
    tenthFrames = 0;
    tenthCorrelation.fill (1.0);
    tenthLiveMax.fill (noLevel);
    heardMix = true;

    lastPeaks[(size_t) lastPeakNext] = std::max (peakLeft, peakRight);
    // The index wraps from 29 to 0 while the count stops at 30, so the ring spans three seconds.
    lastPeakNext = (lastPeakNext + 1) % (int) lastPeaks.size();
    lastPeakCount = std::min (lastPeakCount + 1, (int) lastPeaks.size());

    figures = loudness.figures();
    spectra = spectrum.spectra();

    // The average spectrum since the restart, for while no song position has been heard.
    averageValid = spectrumFrames > 0;
    // Until this first holds, average has no set values, so readers must check averageValid.
    if (averageValid)
    {
        const double frames = spectrumFrames < 2 ? 1.0 : (double) spectrumFrames;
        for (size_t i = 0; i < average.size(); ++i)
            average[i] = powerDecibels (toneBandSum[i] / frames);
    }

    songSummary = Summary::empty();
    const auto& f = figures;
    songSummary.loudness = f.heard ? f.integrated : m.loudness.integrated();
    // The song's maxima are already in decibels, while the meter's are linear and need converting.
    songSummary.truePeak = f.heard ? std::max (f.truePeakMax[0], f.truePeakMax[1])
                                        : decibels (std::max (m.truePeak.maximum (0), m.truePeak.maximum (1)));
}
} // namespace vandle
