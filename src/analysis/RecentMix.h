#pragma once

#include "analysis/BandMeter.h"
#include "analysis/LoudnessMeter.h"
#include "analysis/OctaveMap.h"
#include "analysis/Reading.h"

#include <array>
#include <cstdint>
#include <deque>
#include <vector>

struct Measurement;

/** The short memory of the mix: about the last 30 seconds of non-silent tenths, kept as ten
    closed stretches of 3 s plus the one being filled, and summarised on demand. Analysis thread
    only. */
class RecentMix
{
public:
    /** What the feeder hands over for one 0.1 s step. */
    struct Tenth
    {
        double power = 0.0;         // K-weighted mean square of the step's loudness block
        vandle::BandMeter::Sum bands; // the band meter's sums over the step
        std::vector<double> spectrum; // tone analyser bin powers summed over the step
        uint64_t frames = 0;          // spectrum frames summed into `spectrum`
        bool skip = false;            // silent (at or below -70 LUFS): ignored
        // Optional: `spectrum` through the summarising measurement's octave map, when the feeder
        // has it anyway. The tone summary then adds these instead of mapping every bin again.
        bool hasToneBands = false;
        std::array<double, vandle::OctaveMap::numBands> toneBands {};
    };

    /** 3 s of steps. */
    struct Stretch
    {
        vandle::LoudnessHistogram histogram; // the steps' loudness, 8000 bins of 0.01 LU from -70 LUFS
        vandle::BandMeter::Sum bands;
        std::vector<double> spectrum; // empty until the first step
        uint64_t frames = 0;
        bool allToneBands = true; // every step came with its tone bands
        std::array<double, vandle::OctaveMap::numBands> toneBands {};
    };

    static constexpr int stretchTenths = 30;
    static constexpr size_t maxStretches = 10;

    RecentMix();

    /** Takes one step; skipped steps change nothing. */
    void add (const Tenth& tenth);

    /** Loudness, band levels, dynamics and widths, tone and width of everything held. The
        measurement supplies the octave map and must be the one whose tone analyser made the
        spectra. Figures that would not be finite are minus infinity. */
    Summary summary (const Measurement& measurement) const;

    const std::deque<Stretch>& stretches() const noexcept { return closed; }
    const Stretch& current() const noexcept { return filling; }
    const std::vector<double>& spectrum() const noexcept { return spectrumSum; }
    uint64_t frames() const noexcept { return spectrumFrames; }
    int tenths() const noexcept { return filled; }

private:
    void totalClosed();

    std::deque<Stretch> closed; // oldest first
    Stretch filling;
    // The closed stretches together, worked out whenever they change, so that a summary adds
    // the stretch being filled to one total instead of going through every stretch.
    std::vector<vandle::LoudnessHistogram::Bin> closedBins; // the stretches' histograms, bin by bin
    size_t closedFrom = vandle::LoudnessHistogram::numBins, closedTo = 0; // closedBins outside are empty
    uint64_t closedCount = 0;
    double closedPower = 0.0;
    vandle::BandMeter::Sum closedBands;
    std::vector<double> spectrumSum; // every closed stretch and the current one
    uint64_t spectrumFrames = 0;
    std::array<double, vandle::OctaveMap::numBands> toneBandSum {}; // the same through the octave map
    bool allToneBands = true;
    int filled = 0; // steps in the current stretch
};
