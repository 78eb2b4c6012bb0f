#pragma once

#include <vector>

namespace vandle
{
/** What the song check can find. The values are stored and compared, and index the per-kind
    arrays of the check panel. */
enum class ProblemKind : int
{
    truePeakOver = 0,   // a true peak above -1 dBTP in some second
    clippedSamples = 1, // clipped samples
    bassDropsInMono = 2, // the bass below 120 Hz loses level when summed to mono
    mixDropsInMono = 3, // the whole mix loses level when summed to mono
    sideHeavy = 4,      // one side louder by more than 1.5 dB over 10 seconds
    dcOffset = 5        // a DC offset on one side
};

inline constexpr int problemKinds = 6;

/** A stretch of the song in seconds; `to` is exclusive, so second 7 alone is 7 to 8. */
struct SongRegion
{
    double from = 0.0;
    double to = 0.0;
};

/** One finding of the song check, copied by value. */
struct Problem
{
    ProblemKind kind = ProblemKind::truePeakOver;
    // The worst value: dBTP (true peak), a count (clips), the mono drop in dB (negative), the
    // side difference in dB (positive), the DC level in dBFS (negative).
    double value = 0.0;
    double at = 0.0; // song seconds of the worst place; 0 for DC
    int side = -1;   // 0 left, 1 right, -1 none
    std::vector<SongRegion> regions; // in song order; empty for DC
};
} // namespace vandle
