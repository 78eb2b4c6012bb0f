/*
 * Gathers tenths into one running second and files it in a vector indexed by whole song second.
 * add() continues that second or, after a break, files it and starts afresh. keep() decides
 * whether the running second may replace the stored one.
 */
#include "analysis/SongMap.h"

#include <algorithm>
#include <cmath>

namespace vandle
{
uint8_t SongPicture::byteOf (double power) noexcept
{
    // A band without power still shows as the lowest level: 0 is kept for rows not measured.
    if (! (power > 0.0))
        return 1;
    // Half-decibel steps up from -120 dB: a power of 1e-6 is -60 dB and gives (-60 + 120) x 2 =
    // 120.
    const double v = std::trunc ((10.0 * std::log10 (power) + 120.0) * 2.0);
    if (! (v < 255.0))
        return 255;
    return (uint8_t) std::max (1.0, v);
}

void SongPicture::rowOf (const double* bandPowers, uint8_t* row) noexcept
{
    for (int j = 0; j < columns; ++j)
        row[j] = byteOf (0.5 * (bandPowers[2 * j] + bandPowers[2 * j + 1]));
}

void SongMap::keep()
{
    if (measuringIndex < 0 || measuringIndex >= maxSeconds || measuring.tenths == 0)
        return;
    if ((int) stored.size() < measuringIndex + 1)
        stored.resize ((size_t) measuringIndex + 1);
    auto& target = stored[(size_t) measuringIndex];
    // On a tie the newer hearing wins.
    if (target.tenths > measuring.tenths)
        return;
    target = measuring;
    target.picture = std::make_shared<const SongPicture> (measuringPicture);
}

void SongMap::add (const Tenth& tenth)
{
    const double s = tenth.time;
    if (! (s >= 0.0 && s < (double) maxSeconds))
        return;
    const int i = (int) std::floor (s);

    // A gap within the second also restarts it: after 12.3 the next tenth is due at 12.4, so one
    // at 12.6 begins a new count.
    if (i != measuringIndex || std::abs (s - expected) >= 0.05)
    {
        keep();
        measuring = SongSecond {};
        measuringPicture = SongPicture {};
        measuringIndex = i;
    }

    expected = s + 0.1;
    auto& m = measuring;
    ++m.tenths;
    m.power += tenth.momentaryPower;
    if (tenth.bandPowers != nullptr)
    {
        const auto row = std::min (9L, std::max (0L, std::lround ((s - i) * 10.0)));
        SongPicture::rowOf (tenth.bandPowers, measuringPicture.bytes[(size_t) row].data());
    }
    for (size_t c = 0; c < 2; ++c)
    {
        if (tenth.truePeak[c] > m.truePeak[c])
        {
            m.truePeak[c] = tenth.truePeak[c];
            m.truePeakAt[c] = s;
        }
        m.energy[c] += tenth.energy[c];
        m.sum[c] += tenth.sum[c];
    }
    m.bassMid += tenth.bassMid;
    m.bassSide += tenth.bassSide;
    m.mid += tenth.mid;
    m.side += tenth.side;
    m.clips += tenth.clips;
    m.samples += tenth.samples;

    // The first tenth fills an empty place at once; later ones wait in the running second until it
    // holds ten or play leaves it.
    if (m.tenths == 10 || (int) stored.size() <= i || stored[(size_t) i].tenths == 0)
        keep();
}
} // namespace vandle
