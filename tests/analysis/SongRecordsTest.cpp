/*
 * Checks that one measured tenth of a song reaches the loudness, spectrum and map records at the
 * same place. The place comes from the start frame and the sample rate, and a tenth outside the
 * four hours is refused by all three. A skipped tenth counts for loudness alone. The last test
 * covers the step that turns band sums into means per frame.
 */
#include "analysis/SongRecords.h"

#include "analysis/DisplayBands.h"
#include "analysis/OctaveMap.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

using namespace vandle;

namespace
{
// The three records that one write fills together. The result is false when the place cannot be
// stored.
struct Records
{
    SongLoudness loudness;
    SongSpectrum spectrum;
    SongMap map;

    bool write (const SongTenth& t) { return recordSongTenth (loudness, spectrum, map, t); }
};

SongTenth tenthAt (int64_t start, double rate)
{
    SongTenth t;
    t.start = start;
    t.rate = rate;
    t.tenthLength = (int) std::lrint (0.1 * rate);
    t.loudness.power = 0.01;
    t.loudness.truePeak = { 0.5f, 0.25f };
    t.loudness.clips = 2;
    t.momentaryPower = 0.01;
    t.samples = t.tenthLength;
    return t;
}
} // namespace

TEST (SongRecords, ATenthGoesToItsPlaceInEveryRecord)
{
    const double rate = 44100.0;
    Records r;
    std::array<double, vandle::displayBands> bands {};
    bands.fill (1e-3);
    // 52923 / 4410 is 12.0007, so place 12. It starts at 1.2 s and so belongs to second 1 of the
    // map and the spectrum.
    auto t = tenthAt (12 * 4410 + 3, rate); // a start a few frames off the grid rounds to tenth 12
    t.bandPowers = bands.data();
    t.frames = 2;
    ASSERT_TRUE (r.write (t));
    ASSERT_EQ (r.loudness.tenths().size(), 13u);
    EXPECT_EQ (r.loudness.tenths()[12].pass, 1);
    EXPECT_EQ (r.map.seconds()[1].tenths, 1);
    EXPECT_EQ (r.map.seconds()[1].clips, 2);
    EXPECT_FLOAT_EQ ((float) r.map.seconds()[1].truePeak[0], 0.5f);
    EXPECT_EQ (r.spectrum.seconds()[1]->frames, 2);
    EXPECT_TRUE (r.spectrum.spectra().valid);
}

TEST (SongRecords, SkippedTenthsCountForLoudnessButNotForTheMapOrTheAverage)
{
    Records r;
    auto t = tenthAt (0, 48000.0);
    std::array<double, vandle::displayBands> bands {};
    t.bandPowers = bands.data();
    t.frames = 1;
    t.skipped = true;
    // Still true: the tenth has a valid place and is stored for loudness.
    ASSERT_TRUE (r.write (t));
    EXPECT_EQ (r.loudness.tenths()[0].pass, 1);
    EXPECT_TRUE (r.map.seconds().empty());
    EXPECT_FALSE (r.spectrum.spectra().valid);
}

TEST (SongRecords, PlacesBeyondFourHoursAreMeasuredButNotStored)
{
    Records r;
    const double rate = 48000.0;
    // Tenth 144000 starts at exactly 14400 s, the first place too far. The write below at 143999
    // is the last one that fits.
    EXPECT_FALSE (r.write (tenthAt (144000LL * 4800, rate)));
    EXPECT_FALSE (r.write (tenthAt (-4800, rate)));
    EXPECT_TRUE (r.loudness.tenths().empty());
    EXPECT_TRUE (r.map.seconds().empty());
    EXPECT_TRUE (r.spectrum.seconds().empty());
    EXPECT_TRUE (r.write (tenthAt (143999LL * 4800, rate)));
    EXPECT_EQ (r.map.seconds().size(), 14400u);
}

TEST (SongRecords, TenthBandPowersAreMeansPerFrame)
{
    const OctaveMap map (48000.0, 8192);
    std::vector<double> sums (4097, 0.0);
    // Bin 171 of 8192 at 48 kHz lies at 171 * 48000 / 8192 = 1002 Hz. The 4097 sums are the bins
    // from 0 Hz up to half the rate.
    sums[171] = 8.0; // about 1 kHz
    std::array<double, vandle::displayBands> bands {}, once {}, perFrame {};
    map.bandPowers (sums.data(), sums.size(), bands.data());
    tenthBandPowers (bands.data(), 1, once.data());
    tenthBandPowers (bands.data(), 4, perFrame.data());
    for (size_t i = 0; i < bands.size(); ++i)
        EXPECT_DOUBLE_EQ (perFrame[i], once[i] / 4.0);
    // No frames must give 0 and not a division by zero. perFrame still holds the means over four
    // frames, so the call has to overwrite them.
    tenthBandPowers (bands.data(), 0, perFrame.data());
    EXPECT_EQ (perFrame[150], 0.0);
}
