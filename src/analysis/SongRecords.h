#pragma once

#include "analysis/SongLoudness.h"
#include "analysis/SongMap.h"
#include "analysis/SongSpectrum.h"

#include <array>
#include <cstdint>
#include <vector>

namespace vandle
{
/** Everything the song records take from one closed tenth whose song start is known. The
    pointers must stay valid for the call only. */
struct SongTenth
{
    int64_t start = 0;   // song frame of the tenth's first frame
    double rate = 0.0;   // analysis rate, Hz
    int tenthLength = 0; // frames in a tenth, rint(0.1 x rate)

    SongLoudness::Tenth loudness; // its pass is set by the records
    bool skipped = false;         // momentary loudness at the close at or below -70 LUFS
    bool heardMix = true;         // every part of the tenth heard the mix itself
    double momentaryPower = 0.0;  // the loudness meter's momentary mean power at the close

    const double* bandPowers = nullptr; // mean display-band powers (tenthBandPowers)
    int64_t frames = 0;                 // spectrum frames behind them; 0 = no spectrum
    const double* liveMaxima = nullptr; // live-spectrum maxima per display band of the tenth, dB

    std::array<double, 2> energy {}, sum {}; // sum of x squared and of x per channel
    double bassMid = 0.0, bassSide = 0.0;    // band meter's band 0 mid and side energy
    double mid = 0.0, side = 0.0;            // band meter's whole-band mid and side energy
    int64_t samples = 0;                     // frames measured
};

/** Writes a closed tenth at its song place: the loudness record (replacing what was heard
    there), the song spectrum and, unless skipped, the song map. Returns false, storing
    nothing, when the place lies outside the first four hours of the song. */
bool recordSongTenth (SongLoudness& loudness, SongSpectrum& spectrum, SongMap& map, const SongTenth& tenth);

/** The mean display-band powers of a tenth over `frames` transforms, from the display-band
    powers of the tone analyser's bin sums (OctaveMap::bandPowers); all 0 when there are no
    transforms. `out` takes displayBands values and may be `bandSums`. */
void tenthBandPowers (const double* bandSums, int64_t frames, double* out) noexcept;
} // namespace vandle
