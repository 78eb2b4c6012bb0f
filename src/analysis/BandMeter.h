#pragma once

#include "analysis/BandFilterBank.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace vandle
{
/** Something else that uses the band signals a BandMeter filters, so it needs no filters of its
    own while it would feed them the very same samples. */
class BandTap
{
public:
    /** The frames of one filtered chunk, in stream order. */
    virtual void take (const BandFilterBank::Chunk& chunk, int frames) noexcept = 0; // audio thread

protected:
    ~BandTap() = default;
};

/** Splits a stereo stream into the four bands and collects, per band, mid and side energies
    and the levels of its 10 ms blocks. */
class BandMeter
{
public:
    static constexpr int histogramBins = 1400; // 0.1 dB from -120 dB; the last also takes louder

    /** What the meter collects over a stretch; summed over longer stretches with add. */
    struct Sum
    {
        struct Band
        {
            double midSquares = 0.0, sideSquares = 0.0;
            double total = 0.0; // sum of the counted block powers
            int64_t count = 0;  // blocks counted
        };
        std::array<Band, numBands> bands {};
        std::array<std::array<int32_t, histogramBins>, numBands> histograms {};
        double midSquares = 0.0, sideSquares = 0.0; // whole band, unfiltered

        void add (const Sum& other) noexcept;
        void clear() noexcept; // zeros in place, without a 22 kB temporary
    };

    explicit BandMeter (double sampleRateHz = 48000.0);

    /** Designs the band filters and the 10 ms block for a rate and forgets everything. */
    void prepare (double sampleRateHz) noexcept;
    void reset() noexcept; // audio thread

    /** Feeds count frames; nothing for count < 1. Non-finite samples count as silence. */
    void process (const float* left, const float* right, int count) noexcept; // audio thread

    const Sum& sum() const noexcept { return current; }
    /** Moves the sums since the last take into out and leaves zeros: one copy of the 22 kB,
        where returning them would copy them again into the caller's record. */
    void takeInto (Sum& out) noexcept;

    const BandFilter& filter (int band) const noexcept { return bank.filter (band); }
    /** The filters, states and all: a copy carries on exactly where this meter is. */
    const BandFilterBank& filterBank() const noexcept { return bank; }

    /** Hands every chunk process filters to tap as well, until set back to nullptr. */
    void setTap (BandTap* t) noexcept { tap = t; } // audio thread
    int blockFrames() const noexcept { return blockLength; }

private:
    void closeBlock() noexcept; // audio thread

    using Pair = BandFilterBank::Pair;
    BandFilterBank bank;
    BandFilterBank::Chunk chunk; // scratch for process
    Sum current;
    std::array<Pair, numBands> accumulators {}; // left and right energies of the open block
    BandTap* tap = nullptr;
    int blockLength = 480, blockFill = 0;
};
} // namespace vandle
