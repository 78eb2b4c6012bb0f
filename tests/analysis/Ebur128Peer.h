/*
 * Runs a whole stereo signal through libebur128 in one call, giving the loudness tests an
 * independent reference.
 */
#pragma once

#include "analysis/StereoSignals.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>

namespace stereo_signals
{
struct PeerFigures
{
    double integrated = 0.0, range = 0.0, truePeakDb = 0.0;
};

/** libebur128's integrated loudness, loudness range and true peak of a stereo signal. */
inline PeerFigures measureWithPeer (const Stereo& s, double rate)
{
    // The library answers only the queries whose mode was requested here.
    auto* st = ebur128_init (2, (unsigned long) rate, EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK);
    std::vector<float> interleaved (2 * s.frames());
    for (size_t i = 0; i < s.frames(); ++i)
    {
        interleaved[2 * i] = s.left[i];
        interleaved[2 * i + 1] = s.right[i];
    }
    ebur128_add_frames_float (st, interleaved.data(), s.frames());
    PeerFigures f;
    double tp0 = 0.0, tp1 = 0.0;
    ebur128_loudness_global (st, &f.integrated);
    ebur128_loudness_range (st, &f.range);
    ebur128_true_peak (st, 0, &tp0);
    ebur128_true_peak (st, 1, &tp1);
    // The peaks are linear amplitudes, hence the factor 20: 0.5 becomes about -6 dB. Silence gives
    // minus infinity.
    f.truePeakDb = 20.0 * std::log10 (std::max (tp0, tp1));
    ebur128_destroy (&st);
    return f;
}
} // namespace stereo_signals
