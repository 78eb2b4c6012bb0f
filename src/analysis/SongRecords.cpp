/*
 * Spreads one closed tenth over the three song records, and turns summed band powers into means.
 * The loudness record goes first and can refuse the place, which leaves the other two untouched.
 * The spectrum then takes its pass number from the loudness record, and the map gets only tenths
 * that are not skipped.
 */
#include "analysis/SongRecords.h"

#include "analysis/OctaveMap.h"

#include <cmath>

namespace vandle
{
bool recordSongTenth (SongLoudness& loudness, SongSpectrum& spectrum, SongMap& map, const SongTenth& tenth)
{
    if (tenth.start < 0 || tenth.tenthLength <= 0 || ! (tenth.rate > 0.0))
        return false;
    // Rounds to the nearest tenth: start 9000 with length 4410 is 2.04, so tenth 2.
    const int64_t t = std::llround ((double) tenth.start / (double) tenth.tenthLength);
    if (! loudness.write (t, tenth.loudness))
        return false;

    const bool hasSpectrum = tenth.bandPowers != nullptr && tenth.frames > 0;
    // The pass is read after loudness.write(), since that call may have begun a new one.
    spectrum.write (t, loudness.pass(), hasSpectrum ? tenth.bandPowers : nullptr, tenth.frames,
                    tenth.skipped, tenth.heardMix, tenth.liveMaxima);

    if (! tenth.skipped)
    {
        SongMap::Tenth m;
        m.time = (double) tenth.start / tenth.rate;
        m.momentaryPower = tenth.momentaryPower;
        m.bandPowers = hasSpectrum ? tenth.bandPowers : nullptr;
        m.truePeak = { (double) tenth.loudness.truePeak[0], (double) tenth.loudness.truePeak[1] };
        m.energy = tenth.energy;
        m.sum = tenth.sum;
        m.bassMid = tenth.bassMid;
        m.bassSide = tenth.bassSide;
        m.mid = tenth.mid;
        m.side = tenth.side;
        m.clips = tenth.loudness.clips;
        m.samples = tenth.samples;
        map.add (m);
    }
    return true;
}

void tenthBandPowers (const double* bandSums, int64_t frames, double* out) noexcept
{
    const double n = frames > 0 ? (double) frames : 0.0;
    for (int i = 0; i < OctaveMap::numBands; ++i)
        out[i] = n > 0.0 ? bandSums[i] / n : 0.0;
}
} // namespace vandle
