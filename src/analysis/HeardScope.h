#pragma once

#include "analysis/BandFilterBank.h"
#include "analysis/BandMeter.h"
#include "analysis/DisplayBands.h"
#include "analysis/LiveSpectrum.h"
#include "analysis/Reading.h"
#include "analysis/SongAnalysis.h"
#include "analysis/StereoCorrelation.h"

#include <array>

namespace vandle
{
/** What is heard now, for the live displays: its spectrum (and the highest since the restart),
    its stereo correlation for the whole band and the four bands, and the goniometer's points.
    Replaced by every restart. Analysis thread. */
class HeardScope
{
public:
    explicit HeardScope (double rateHz);

    /** Starts a piece of what is heard. While what is heard has been, sample for sample, what
        the song's band meter measured since the restart, that meter's filter outputs serve for
        the correlations: the tap returned goes on the meter for the piece. From the first
        piece that differs the scope filters what is heard itself and returns null. */
    BandTap* beginPiece (SongAnalysis& song, bool measuring, bool heardIsMeasured, const float* left, const float* right, int count);

    /** Runs the spectrum over the piece once the song has measured it; true when the held
        levels changed. The maxima count for `now` (the song analysis after the piece) while
        measuring. */
    bool spectrum (const float* left, const float* right, int count, const SongAnalysis& song, SongAnalysis& now, bool measuring);

    /** Puts the spectrum (when it changed), the correlations, the balance and the goniometer's
        points into the reading. Called under the reading's lock: copies and small sums only. */
    void publish (Reading& reading, bool changed, const SongAnalysis& song, const float* left, const float* right, int count) const;

private:
    // The stereo correlation of what is heard, for the whole band and the four bands.
    struct BandCorrelation final : BandTap
    {
        explicit BandCorrelation (double rateHz);
        bool shared = true;
        BandFilterBank filters; // from the first piece that differs: a copy of the meter's filters then
        BandFilterBank::Chunk chunk;
        StereoCorrelation correlation;

        // The piece being correlated.
        SongAnalysis* song = nullptr;
        bool measuring = false; // its worst values count

        void take (const BandFilterBank::Chunk& filtered, int frames) noexcept override;
    };

    LiveSpectrum live;
    BandCorrelation bands;
    std::array<double, displayBands> liveMax, heldDb;
};
} // namespace vandle
