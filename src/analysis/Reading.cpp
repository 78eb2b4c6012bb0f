/*
 * Defines the state in which nothing has been measured. Reading's constructor runs the same reset
 * as a restart, so a field added without an initialiser must be set there or it starts undefined.
 */
#include "analysis/Reading.h"

#include <limits>

namespace
{
// Lower than any finite level, so the first real one wins a maximum.
constexpr double none = -std::numeric_limits<double>::infinity();
}

Summary Summary::empty() noexcept
{
    Summary s;
    s.loudness = none;
    s.truePeak = none;
    s.bands.fill ({ none, 0.0, 0.0 });
    s.tone.fill (0.0);
    s.hasTone = false;
    s.width = -1.0;
    return s;
}

void Reading::reset() noexcept
{
    song = recent = sideMix = sideEarlier = Summary::empty();
    momentary = shortTerm = momentaryMax = shortTermMax = none;
    range = 0.0;
    hasRange = false;
    psr = 0.0;
    for (auto* levels : { &vu, &vuMax, &rms, &peak, &peakMax, &truePeakMax })
        levels->fill (none);
    clips = 0;
    heard = false;
    heardFrom = heardTo = 0.0;
    missed = 0;
    // Correlation cannot exceed 1, so starting there lets any lower value count as the worst.
    worstCorrelation = 1.0;
    worstBandCorrelation.fill (1.0);
    truePeakSide = -1;
    truePeakAt = -1.0;
    correlation = balance = 0.0;
    spectrumNow.fill (0.0);
    bandCorrelation.fill (0.0);
    spectrumAverage.fill (0.0);
    spectrumMax.fill (0.0);
    hasAverage = false;
    // Storage is freed, not just emptied: a restart may follow a long song.
    std::vector<Moment>().swap (moments);
    std::vector<Point>().swap (points);
    bounce = { false, 0.0, -1.0, none };
    rate = 0.0;
}
