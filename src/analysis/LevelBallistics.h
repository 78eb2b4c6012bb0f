#pragma once

#include "analysis/Reading.h"

#include <array>
#include <cstdint>

namespace vandle
{
/** The level meters of the mix: the VU, the RMS follower and the peak hold, which run all the
    time, also while the host is stopped, and a bounce's onset (its first sound and the smoothed
    power at its end). One pass over each piece also gives the tenth's peaks, clips and sums.
    Analysis thread. */
class LevelBallistics
{
public:
    /** What one piece adds to the tenth being measured. */
    struct Piece
    {
        std::array<double, 2> vuMax {}, peak {}; // linear, highest in the piece
        int clips = 0;                            // samples at or above full scale, both channels
        std::array<double, 2> squares {}, sum {}; // the tenth's sums so far, this piece included
    };

    /** Starts over at a rate: meters at rest, no onset yet. */
    void reset (double rateHz) noexcept;

    /** Runs the meters over a piece. squares and sum are the tenth's so far, carried on; with
        onset, the bounce's onset follows too. */
    Piece process (const float* left, const float* right, int count, std::array<double, 2> squares, std::array<double, 2> sum,
                   bool onset) noexcept;

    /** Puts the VU, RMS and held peak into the reading and lets the peak hold fall for a piece
        of count frames. Called under the reading's lock, so it only copies and scales. */
    void publish (Reading& reading, int count) noexcept;

    /** Adds count frames to the bounce and gives what it reads now. */
    Reading::Bounce bounce (int count) noexcept;

private:
    double rate = 0.0;
    // A critically damped low-pass on the rectified signal, per channel.
    struct VuChannel { double s1 = 0.0, s2 = 0.0, low = 0.0; };
    double vuA1 = 0.0, vuA2 = 0.0, vuA3 = 0.0, vuGain = 0.0;
    std::array<VuChannel, 2> vu {};
    std::array<double, 2> meanSquare {}, peakHold {};

    struct Onset
    {
        double rate = 0.0, coefficient = 0.0;
        int64_t frames = 0;
        double firstSound = -1.0, power = 0.0;
    } onset;
};
} // namespace vandle
