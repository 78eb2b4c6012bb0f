/*
 * Checks how a row of the loudness target table turns a song's measured loudness and true peak
 * into a playback gain, and how a saved key or an aim number finds its row. The gain is the
 * distance to the row's loudness; a positive gain is held to the row's peak headroom, and dropped
 * on rows that do not raise quiet songs. The same row numbers serve the gain, the keys and the
 * aims, so reordering the table breaks these tests.
 */
#include "core/LoudnessTarget.h"

#include <gtest/gtest.h>

#include <limits>

TEST (LoudnessTarget, PlatformGainFollowsEachRowsRule)
{
    // Minus infinity stands for an unmeasured loudness. Plain subtraction from the target would
    // give an infinite gain, so these cases expect exactly no change.
    constexpr double none = -std::numeric_limits<double>::infinity();
    struct Case { const char* name; int row; double loudness, truePeak, expectedDb; };
    // Row 0 aims at -14 with a peak limit of -1. A song at -18 wants +4 dB: a peak of -6 leaves 5
    // dB of room, so it gets all 4; a peak of -2 leaves 1, so it gets 1; a peak of 0 leaves -1,
    // which must become 0 and not a cut.
    const Case cases[] = {
        { "spotify raises a quiet song in full", 0, -18.0, -6.0, 4.0 },
        { "spotify raises only to its peak limit", 0, -18.0, -2.0, 1.0 },
        { "spotify never cuts for lack of headroom", 0, -18.0, 0.0, 0.0 },
        { "spotify turns a loud song down", 0, -8.0, 0.5, -6.0 },
        { "apple leaves a quiet song alone", 1, -20.0, -6.0, 0.0 },
        { "apple turns a loud song down whatever its peak", 1, -10.0, 3.0, -6.0 },
        { "unmeasured song gets nothing", 0, none, none, 0.0 },
        { "unmeasured song gets nothing from a non-raising row", 6, none, -3.0, 0.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_NEAR (platformGain (target::all[(size_t) c.row], c.loudness, c.truePeak), c.expectedDb, 1e-12);
    }

    // This is a copy of the row, so changing its loudness does not touch the shared table.
    auto custom = target::all[9];
    custom.lufs = -9;
    EXPECT_DOUBLE_EQ (platformGain (custom, -12.0, -3.0), 0.0);
    EXPECT_DOUBLE_EQ (platformGain (custom, -6.0, -3.0), -3.0);
}

TEST (LoudnessTarget, TableAndSavedKeys)
{
    for (size_t i = 0; i < target::all.size(); ++i)
    {
        const bool lowerLimit = i == 4 || i == 7; // amazon-music and atsc-a85
        EXPECT_EQ (target::all[i].truePeakLimit, lowerLimit ? -2 : -1) << target::all[i].key;
        EXPECT_EQ (target::all[i].raisesQuiet, i == 0) << target::all[i].key;
        EXPECT_EQ (target::indexOfKey (target::all[i].key), (int) i);
    }
    // "off" gives -1, an aim without a target, while an unknown key falls back to row 0. Matching
    // is case-sensitive, so "TIDAL" counts as unknown.
    EXPECT_EQ (target::indexOfKey ("off"), -1);
    EXPECT_EQ (target::indexOfKey ("TIDAL"), 0);
    EXPECT_EQ (target::indexOfKey ("tidal"), 3);
    EXPECT_EQ (target::indexOfKey (""), 0);
}

TEST (LoudnessTarget, AimGivesLoudnessAndLimitAndNeverIndexesOutside)
{
    struct Case { int aim, custom; std::optional<int> lufs; int limit; };
    const Case cases[] {
        { 0, -9, -14, -1 },        // Spotify
        { 4, -9, -14, -2 },        // Amazon Music
        { 7, -9, -24, -2 },        // ATSC A/85
        { 9, -9, -9, -1 },         // Custom takes the user's loudness
        { 9, -30, -30, -1 },
        { -1, -9, std::nullopt, -1 }, // no target: the limit readers use is -1 dBTP
        { 10, -9, std::nullopt, -1 }, // out of the table
        { -7, -9, std::nullopt, -1 },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE (c.aim);
        EXPECT_EQ (target::loudnessOf (c.aim, c.custom), c.lufs);
        EXPECT_EQ (target::truePeakLimitOf (c.aim), c.limit);
    }
    // The custom row behaves as a target that does not raise quiet songs.
    auto row = target::rowOf (9, -9);
    ASSERT_TRUE (row.has_value());
    EXPECT_DOUBLE_EQ (platformGain (*row, -12.0, -6.0), 0.0);
    EXPECT_DOUBLE_EQ (platformGain (*row, -6.0, -1.0), -3.0);
}
