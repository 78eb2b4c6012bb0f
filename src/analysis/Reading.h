#pragma once

#include "analysis/DisplayBands.h"

#include <array>
#include <vector>

/** A compact description of a stretch of music: loudness, true peak, four bands, tone, width.
    Levels in dB and loudness in LUFS, minus infinity for no value. */
struct Summary
{
    struct Band
    {
        double level;    // dB, mean level of the band; minus infinity when empty
        double dynamics; // dB, 95th percentile of the band's block levels minus level
        double width;    // percent, side energy share in the band
    };

    double loudness;   // LUFS, integrated (gated)
    double truePeak;   // dBTP, both channels
    std::array<Band, 4> bands; // split at 120, 800 and 5000 Hz
    std::array<double, vandle::displayBands> tone; // dB per display band; valid when hasTone
    bool hasTone;
    double width;      // percent side energy share, -1 when nothing was measured

    /** Nothing measured: every loudness and level minus infinity, no tone, width -1. */
    static Summary empty() noexcept;
};

/** The analysis snapshot the mix analyser publishes and every consumer copies. */
struct Reading
{
    struct Moment
    {
        float momentary; // LUFS
        float shortTerm; // LUFS
        float time;      // song seconds of the tenth's start, -1 without a position
    };

    struct Bounce
    {
        bool valid = false;       // an offline render has been measured since the restart
        double length = 0.0;      // seconds measured since the render started
        double firstSound = -1.0; // seconds to the first frame reaching 0.001, -1 none yet
        double endLevel;          // dB of the 3 ms smoothed power at the latest frame
    };

    struct Point
    {
        float x; // side, (R - L) / 2
        float y; // mid, (L + R) / 2
    };

    Summary song, recent, sideMix, sideEarlier;
    double momentary, shortTerm, momentaryMax, shortTermMax; // LUFS
    double range;   // LU
    bool hasRange;
    double psr;     // dB
    std::array<double, 2> vu, vuMax, rms, peak, peakMax, truePeakMax; // dB per channel
    int clips;
    bool heard;
    double heardFrom, heardTo; // seconds
    int missed;     // tenths of a second lost while the host played; set by read
    double worstCorrelation;
    std::array<double, 4> worstBandCorrelation;
    int truePeakSide;   // 0 left, 1 right, -1 none
    double truePeakAt;  // song seconds, -1 without a position
    double correlation, balance;
    std::array<double, vandle::displayBands> spectrumNow;
    std::array<double, 4> bandCorrelation;
    std::array<double, vandle::displayBands> spectrumAverage, spectrumMax;
    bool hasAverage;

    std::vector<Moment> moments; // at most 1800, oldest first
    std::vector<Point> points;   // at most 2048, newest last
    Bounce bounce;
    double rate;    // Hz, the analysis rate when bounce was last updated

    Reading() noexcept { reset(); }

    /** The values a restart gives: no loudness, no levels, correlations 1, nothing heard. */
    void reset() noexcept;
};
