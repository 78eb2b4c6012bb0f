#pragma once

#include "analysis/DisplayBands.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace vandle
{
/** The song's spectrum by second: band power sums and maxima in the display bands, each
    second holding what was last heard there. The average and maximum spectra of the heard song
    come from every second; the seconds not being written are summed in groups, so moving on
    costs two groups and the group totals rather than a walk over the whole song. Analysis
    thread only (read under the analyser's song lock). */
class SongSpectrum
{
public:
    static constexpr int numBands = displayBands;

    struct Second
    {
        std::array<double, numBands> sums {}; // band powers times frames
        std::array<double, numBands> maxima;  // dB, minus infinity when none
        int64_t frames = 0;
        int pass = 0;    // pass of the sums
        int maxPass = 0; // pass of the maxima
        Second() noexcept;
    };

    /** One tenth at song tenth t heard in the given pass. `bandPowers` are the tenth's mean
        display-band powers over its `frames` spectrum frames (null or 0 frames: none);
        `skipped` tenths add no sums; `liveMaxima` (dB) count only when the tenth heard the mix
        all along. t must be 0 .. 143,999. */
    void write (int64_t t, int pass, const double* bandPowers, int64_t frames, bool skipped,
                bool heardMix, const double* liveMaxima);

    struct Spectra
    {
        std::array<double, numBands> average; // dB, minus infinity for no power
        std::array<double, numBands> maxima;  // dB
        bool valid = false;                    // the average holds measured frames
    };
    /** The average and maximum spectra of everything written. */
    Spectra spectra() const;

    const std::vector<std::unique_ptr<Second>>& seconds() const noexcept { return store; }
    int64_t current() const noexcept { return currentSecond; }

private:
    static constexpr int64_t groupSeconds = 64;
    void rebuildGroup (int64_t group);
    void rebuildTotals();

    std::vector<std::unique_ptr<Second>> store;
    std::vector<Second> groups; // every second of each group but the current one
    Second totals;              // every second but the current one
    int64_t currentSecond = -1;
};
} // namespace vandle
