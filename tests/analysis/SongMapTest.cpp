/*
 * Checks the map that keeps one entry per second of a song, each gathered from tenths of a second.
 * Tenths that follow on from each other build up a hearing of their second, and a stored hearing
 * gives way only to one at least as long. The tests play stretches, often followed by a tenth
 * elsewhere so that the second is left and its hearing stored, and then read the entries and their
 * pictures.
 */
#include "analysis/SongMap.h"
#include "analysis/DisplayBands.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

using vandle::SongMap;
using vandle::SongPicture;

namespace
{
// Plays `count` tenths of the song from `from` seconds in one stretch.
void play (SongMap& map, double from, int count, double truePeak = 0.5, const double* bands = nullptr)
{
    for (int k = 0; k < count; ++k)
    {
        SongMap::Tenth t;
        t.time = from + 0.1 * k;
        t.momentaryPower = 0.01;
        t.bandPowers = bands;
        t.truePeak = { truePeak, truePeak * 0.5 };
        t.energy = { 1.0, 2.0 };
        t.samples = 4800;
        map.add (t);
    }
}
} // namespace

TEST (SongMap, ALongerHearingOfASecondReplacesAShorterOneNeverTheOtherWay)
{
    SongMap map;
    play (map, 5.0, 1);
    // Entries are indexed by whole seconds, so a first tenth at 5.0 s also creates the empty
    // entries 0 to 4.
    ASSERT_EQ (map.seconds().size(), 6u);
    EXPECT_EQ (map.seconds()[5].tenths, 1); // shown at once
    EXPECT_EQ (map.seconds()[4].tenths, 0);

    play (map, 5.1, 2);
    play (map, 40.0, 1); // leaving the second stores all three tenths
    EXPECT_EQ (map.seconds()[5].tenths, 3);
    EXPECT_DOUBLE_EQ (map.seconds()[5].energy[1], 6.0);
    EXPECT_EQ (map.seconds()[5].samples, 3 * 4800);

    play (map, 5.0, 10);
    EXPECT_EQ (map.seconds()[5].tenths, 10);

    play (map, 5.0, 2, 0.9);
    play (map, 40.0, 1);
    EXPECT_EQ (map.seconds()[5].tenths, 10);
    // The louder replay was only two tenths long, so its peak of 0.9 must not show up in the entry
    // either.
    EXPECT_DOUBLE_EQ (map.seconds()[5].truePeak[0], 0.5);
}

TEST (SongMap, AJumpInsideASecondStartsItAfresh)
{
    SongMap map;
    play (map, 7.0, 3);
    play (map, 7.6, 2); // not where the next tenth was due
    play (map, 9.0, 1);
    EXPECT_EQ (map.seconds()[7].tenths, 3); // the later, shorter hearing does not replace it
    SongMap other;
    play (other, 7.0, 2);
    // The tenth due after 7.0 and 7.1 was 7.2, so 7.3 starts afresh. Its four tenths beat the two
    // before; adding the runs up would give 6.
    play (other, 7.3, 4);
    play (other, 9.0, 1);
    EXPECT_EQ (other.seconds()[7].tenths, 4);
}

TEST (SongMap, TruePeakKeepsTheTimeOfItsTenth)
{
    SongMap map;
    for (int k = 0; k < 10; ++k)
    {
        SongMap::Tenth t;
        t.time = 3.0 + 0.1 * k;
        // The channels peak in different tenths, 3.6 s and 3.2 s, so each needs a time of its own.
        t.truePeak = { k == 6 ? 0.8 : 0.2, k == 2 ? 0.7 : 0.1 };
        map.add (t);
    }
    const auto& s = map.seconds()[3];
    EXPECT_DOUBLE_EQ (s.truePeak[0], 0.8);
    EXPECT_NEAR (s.truePeakAt[0], 3.6, 1e-12);
    EXPECT_NEAR (s.truePeakAt[1], 3.2, 1e-12);
}

TEST (SongMap, PictureBytes)
{
    struct Case
    {
        const char* name;
        double power;
        uint8_t byte;
    };
    // The byte is (dB + 120) * 2, cut off and held within 1 to 255: -60 dB gives 120. Byte 0 is
    // kept for tenths that were not measured.
    const Case cases[] = {
        { "no power shows the lowest level", 0.0, 1 },
        { "far below the floor", 1e-20, 1 },
        { "0 dB", 1.0, 240 },
        { "-60 dB", 1e-6, 120 },
        { "above the top", 1e10, 255 },
        { "infinite", INFINITY, 255 },
        { "not a number", NAN, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (SongPicture::byteOf (c.power), c.byte);
    }

    std::array<double, vandle::displayBands> bands {};
    bands[10] = 1.0; // byte 5 averages bands 10 and 11: 0.5 -> -3 dB
    SongMap map;
    play (map, 2.0, 3, 0.5, bands.data());
    play (map, 3.0, 1);
    const auto& picture = map.seconds()[2].picture;
    ASSERT_NE (picture, nullptr);
    // -3.01 dB gives 233.98, which is cut to 233 and not rounded.
    EXPECT_EQ (picture->bytes[0][5], (uint8_t) std::trunc ((10.0 * std::log10 (0.5) + 120.0) * 2.0));
    EXPECT_EQ (picture->bytes[1][0], 1);
    EXPECT_EQ (picture->bytes[3][0], 0); // not measured
    EXPECT_EQ (map.seconds()[3].picture->bytes[0][0], 0); // a tenth without spectrum
}

TEST (SongMap, PlacesBeyondFourHoursAreNotStored)
{
    SongMap map;
    play (map, 14400.0, 5);
    play (map, -1.0, 5);
    EXPECT_TRUE (map.seconds().empty());
    // Second 14399 is the last within four hours, so the list ends at 14400 entries.
    play (map, 14399.0, 10);
    EXPECT_EQ (map.seconds().size(), 14400u);
    EXPECT_EQ (map.seconds().back().tenths, 10);
}

TEST (SongMap, CopiesKeepTheirPicturesWhenTheMapReplacesThem)
{
    SongMap map;
    play (map, 1.0, 10);
    const auto copy = map.seconds();
    const auto* before = copy[1].picture.get();
    play (map, 1.0, 10);
    // A hearing of the same length replaces the old one, and with a new picture object. Writing
    // into the old picture would change the copy, which shares it by pointer.
    EXPECT_NE (map.seconds()[1].picture.get(), before);
    EXPECT_EQ (copy[1].picture.get(), before);
    EXPECT_EQ (copy[1].picture->bytes[0][0], 0);
}
