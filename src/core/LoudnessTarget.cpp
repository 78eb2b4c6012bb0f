/*
 * Finds rows of the loudness target table by saved key or index, and works out how far a platform
 * turns a song up or down.
 */
#include "core/LoudnessTarget.h"

#include <algorithm>
#include <cmath>
#include <cstring>

int target::indexOfKey (const char* key) noexcept
{
    if (key == nullptr)
        return 0;
    if (std::strcmp (key, "off") == 0)
        return -1;
    for (size_t i = 0; i < all.size(); ++i)
        if (std::strcmp (key, all[i].key) == 0)
            return (int) i;
    return 0;
}

std::optional<target::LoudnessTarget> target::rowOf (int aim, int custom) noexcept
{
    if (aim < 0 || aim >= (int) all.size())
        return std::nullopt;
    auto row = all[(size_t) aim];
    // Only the custom row holds 0, so 0 marks the place for the user's value.
    if (row.lufs == 0)
        row.lufs = custom;
    return row;
}

std::optional<int> target::loudnessOf (int aim, int custom) noexcept
{
    if (auto row = rowOf (aim, custom))
        return row->lufs;
    return std::nullopt;
}

int target::truePeakLimitOf (int aim) noexcept
{
    if (auto row = rowOf (aim, 0))
        return row->truePeakLimit;
    return -1;
}

double platformGain (const target::LoudnessTarget& row, double loudness, double truePeak) noexcept
{
    const double diff = (double) row.lufs - loudness;
    if (! std::isfinite (diff))
        return 0.0;
    if (diff <= 0.0)
        return diff;
    if (! row.raisesQuiet)
        return 0.0;
    const double headroom = (double) row.truePeakLimit - truePeak;
    // Aiming at -14 with a -1 limit, a song at -20 peaking at -4 wants 6 dB but gets 3; one
    // peaking above -1 gets 0, not a cut.
    return diff <= headroom ? diff : std::max (headroom, 0.0);
}
