#pragma once

#include "analysis/DisplayBands.h"
#include "analysis/Measurement.h"
#include "analysis/Reading.h"
#include "analysis/RecentMix.h"
#include "analysis/SongRecords.h"

#include <array>
#include <cstdint>

namespace vandle
{
/** The per-play analysis, replaced whole by every restart: the tenth being measured, the
    records each closed tenth leaves (song map, song loudness, song spectrum, recent mix) and
    the figures since the restart. Analysis thread; readers copy under the analyser's song lock. */
struct SongAnalysis
{
    explicit SongAnalysis (double rateHz);

    /** Ends the tenth being measured: adds it to the records and the figures since the
        restart and starts the next one empty. */
    void closeTenth();

    double rate;
    int tenthLength;   // frames in a tenth of a second
    int tenthFill = 0; // frames of the current tenth measured so far
    Measurement measurement;
    RecentMix recent;
    Summary songSummary = Summary::empty(), recentSummary = Summary::empty();
    SongMap map;
    SongLoudness loudness;
    SongSpectrum spectrum;
    SongLoudness::Figures figures;   // of the heard song, after the last tenth
    SongSpectrum::Spectra spectra;

    // The tenth being measured.
    int64_t tenthStart = -1; // song frame of its first frame; -1 unknown or not contiguous
    int64_t closedStart = -1; // the start of the tenth closed last
    std::array<double, 2> tenthPeak {}, tenthVuMax {}, tenthSquares {}, tenthSum {};
    int tenthClips = 0;
    int64_t tenthFrames = 0;
    bool heardMix = true;
    bool hasCorrelation = false;
    std::array<double, 5> tenthCorrelation; // full band, then the four bands
    std::array<double, displayBands> tenthLiveMax;

    // The play.
    bool playedBefore = false, continuous = false;
    int64_t expectedPosition = -1;
    int followingTenths = 0;     // tenths closed so far that each began where the last ended
    int64_t lastClosedEnd = -1;  // song frame just after the last closed tenth
    bool averageValid = false;   // the last tenth's average spectrum holds measured frames
    std::array<double, displayBands> average;

    // Since the restart.
    std::array<double, 2> peakSince {}, vuMaxSince {};
    int clipsSince = 0;
    double highestTenthPeak = 0.0;
    int highestSide = -1;
    double highestAt = -1.0;
    std::array<double, displayBands> toneBandSum; // per display band
    int64_t spectrumFrames = 0;
    std::array<double, 5> correlationSince;
    int64_t correlationWarmUp; // frames of sound still to pass before correlations count
    std::array<double, 30> lastPeaks {}; // the last tenths' true peaks, a ring
    int lastPeakCount = 0, lastPeakNext = 0;
};
} // namespace vandle
