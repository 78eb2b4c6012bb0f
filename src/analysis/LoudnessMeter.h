#pragma once

#include "dsp/BiquadCoefficients.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vandle
{
/** The K-weighting of ITU-R BS.1770 for a sample rate: the high-frequency shelf, then the
    high-pass. At 48 kHz these are the published coefficients; at other rates the high-pass
    keeps the 48 kHz filter's gain at high frequencies. */
BiquadCoefficients kWeightingShelf (double sampleRateHz) noexcept;
BiquadCoefficients kWeightingHighPass (double sampleRateHz) noexcept;

/** Loudness in LUFS of a K-weighted mean-square power; minus infinity when the power is not
    positive or not finite, so consumers never see NaN. */
double loudnessOfPower (double power) noexcept;

/** Gating-block loudness histogram: 8000 bins of 0.01 LU from -70 LUFS, the last bin also
    taking everything louder. Each bin keeps the count and the summed powers of its blocks. */
class LoudnessHistogram
{
public:
    static constexpr int numBins = 8000;
    struct Bin
    {
        uint64_t count = 0;
        double sum = 0.0;
    };

    LoudnessHistogram();

    /** Counts a block of mean-square power; blocks at or below -70 LUFS are not counted. */
    void add (double power) noexcept; // audio thread
    void clear() noexcept;            // audio thread

    /** Integrated loudness after the -70 LUFS absolute and -10 LU relative gates. */
    double integrated() const noexcept;

    struct Range
    {
        double lu = 0.0;
        bool valid = false; // more than one value passed the gates
    };
    /** Loudness range: 95th minus 10th percentile of the values above the -20 LU relative gate. */
    Range range() const noexcept;

    uint64_t count() const noexcept { return totalCount; }
    double power() const noexcept { return totalPower; }
    const std::vector<Bin>& bins() const noexcept { return histogram; }
    /** Bins outside firstUsed() .. endUsed() - 1 are empty; nothing used: numBins .. -1. */
    size_t firstUsed() const noexcept { return usedFrom; }
    size_t endUsed() const noexcept { return usedTo; }

    static int binOf (double loudness) noexcept;
    /** The first bin whose blocks pass a gate in LUFS. */
    static size_t firstBinAbove (double gate) noexcept;

private:
    std::vector<Bin> histogram; // sized once at construction
    // Kept as blocks arrive, so reading the gates costs one pass over the bins above them.
    uint64_t totalCount = 0;
    double totalPower = 0.0;
    // The bins ever counted into since the last clear: a programme's blocks fill a few hundred
    // of the 8000, and the passes over the bins skip the empty ones on either side.
    size_t usedFrom = (size_t) numBins, usedTo = 0;
};

/** Loudness range of a list of short-term mean-square powers: values at or below -70 LUFS and
    then those 20 LU or more below their mean are dropped; the 10th and 95th percentiles are
    the values at ranks llround(0.1 (n - 1)) and llround(0.95 (n - 1)) in sorted order. Found by
    selection in linear time, so a long song costs no full sort. Reorders `powers`. */
LoudnessHistogram::Range loudnessRangeOfPowers (std::vector<double>& powers) noexcept;

/** K-weighted loudness of one stereo stream: momentary (400 ms, every 10 ms), short-term (3 s,
    every 100 ms), their maxima, and histograms for the integrated loudness and loudness range. */
class LoudnessMeter
{
public:
    explicit LoudnessMeter (double sampleRateHz = 48000.0);

    /** Designs the filters for a rate and forgets everything measured. Allocates nothing. */
    void prepare (double sampleRateHz) noexcept;
    void reset() noexcept; // audio thread

    /** Feeds count frames; non-finite samples count as silence. */
    void process (const float* left, const float* right, int count) noexcept; // audio thread

    double momentary() const noexcept { return momentaryLufs; }
    double shortTerm() const noexcept { return shortTermLufs; }
    double momentaryMax() const noexcept { return momentaryMaxLufs; }
    double shortTermMax() const noexcept { return shortTermMaxLufs; }

    /** Integrated loudness of every 400 ms gating block since the start. */
    double integrated() const noexcept { return gating.integrated(); }
    LoudnessHistogram::Range range() const noexcept { return shortTerms.range(); }

    /** Highest momentary mean power since the last take; zeroes it. */
    double takeTenthPeak() noexcept;

    /** Mean power of the last complete 100 ms block; 0 before the first. */
    double lastBlockPower() const noexcept { return shortCount > 0 ? shortBlocks[(size_t) ((shortCount - 1) % 30)] : 0.0; }

    const LoudnessHistogram& gatingBlocks() const noexcept { return gating; }
    const LoudnessHistogram& shortTermValues() const noexcept { return shortTerms; }
    int shortBlockFrames() const noexcept { return shortLength; }
    int blockFrames() const noexcept { return blockLength; }

private:
    struct Stage
    {
        BiquadCoefficients c;
        double s1[2] {}, s2[2] {};
    };
    Stage shelf, highPass;

    std::array<double, 30> shortBlocks {}; // 100 ms powers
    int shortLength = 4800, shortFill = 0;
    int64_t shortCount = 0;
    double shortSum = 0.0;

    std::array<double, 40> blocks {}; // 10 ms powers
    double blockSum = 0.0;
    double tenthPeak = 0.0;
    int blockLength = 480, blockFill = 0;
    int64_t blockCount = 0;

    double momentaryLufs, shortTermLufs, momentaryMaxLufs, shortTermMaxLufs;
    LoudnessHistogram gating, shortTerms;
};
} // namespace vandle
