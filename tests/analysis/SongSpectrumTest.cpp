/*
 * Feeds spectra to a SongSpectrum one tenth of a second at a time and checks what it reads back
 * for the whole song and for single seconds. Ten consecutive tenths share a second, and the pass
 * number given with each write decides whether that second is added to or started over. Averages
 * come back in decibels of the frame-weighted mean power, maxima as the decibel values written.
 */
#include "analysis/SongSpectrum.h"
#include "analysis/DisplayBands.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

using vandle::SongSpectrum;

namespace
{
constexpr double none = -std::numeric_limits<double>::infinity();

std::array<double, vandle::displayBands> flat (double power)
{
    std::array<double, vandle::displayBands> a;
    a.fill (power);
    return a;
}
} // namespace

TEST (SongSpectrum, AverageWeighsEachTenthByItsFramesAcrossTheWholeSong)
{
    // 300 seconds, so the sums cross many groups; second k has power k + 1 over 2 frames a tenth.
    SongSpectrum spectrum;
    double sum = 0.0;
    for (int64_t t = 0; t < 3000; ++t)
    {
        const auto p = flat ((double) (t / 10 + 1));
        spectrum.write (t, 1, p.data(), 2, false, true, nullptr);
        // Each second k weighs 10 x 2 frames at power k + 1, so the sum ends at 20 x 45150 =
        // 903000 and the mean power at 903000 / 6000 = 150.5, about 21.8 dB.
        sum += p[0] * 2.0;
    }
    auto s = spectrum.spectra();
    ASSERT_TRUE (s.valid);
    EXPECT_NEAR (s.average[7], 10.0 * std::log10 (sum / 6000.0), 1e-9);

    // A later pass over second 100 replaces it; hearing second 5 again in the same pass adds.
    const auto loud = flat (1000.0);
    for (int64_t t = 1000; t < 1010; ++t)
        spectrum.write (t, 2, loud.data(), 2, false, true, nullptr);
    // Second 100 held power 101 over 20 frames; replacing it with 1000 changes the sum by 20 x 899
    // = 17980, while the 6000 frames stay.
    sum += 10 * 2 * (1000.0 - 101.0);
    s = spectrum.spectra();
    EXPECT_NEAR (s.average[0], 10.0 * std::log10 (sum / 6000.0), 1e-9);
    const auto more = flat (6.0);
    spectrum.write (52, 1, more.data(), 2, false, true, nullptr);
    // Tenth 52 lies in second 5, which already held 10 x 2 frames.
    EXPECT_EQ (spectrum.seconds()[5]->frames, 22);
}

TEST (SongSpectrum, SkippedTenthsAddNoSumsAndOnlyTheHeardMixRaisesMaxima)
{
    SongSpectrum spectrum;
    const auto p = flat (1.0);
    auto live = flat (-20.0);
    spectrum.write (0, 1, p.data(), 3, true, true, live.data());
    auto s = spectrum.spectra();
    EXPECT_FALSE (s.valid);
    EXPECT_EQ (s.average[0], none);
    EXPECT_DOUBLE_EQ (s.maxima[0], -20.0);

    live[0] = -5.0;
    spectrum.write (1, 1, p.data(), 3, false, false, live.data()); // something else was heard
    s = spectrum.spectra();
    EXPECT_TRUE (s.valid);
    EXPECT_NEAR (s.average[0], 0.0, 1e-12);
    EXPECT_DOUBLE_EQ (s.maxima[0], -20.0);

    // A new pass over the second forgets its old maxima; other seconds keep theirs.
    live = flat (-30.0);
    // Tenth 25 belongs to second 2, whose -30 becomes the song's maximum once second 0 drops to
    // -40.
    spectrum.write (25, 1, p.data(), 3, false, true, live.data());
    live = flat (-40.0);
    spectrum.write (2, 2, p.data(), 3, false, true, live.data());
    s = spectrum.spectra();
    EXPECT_DOUBLE_EQ (s.maxima[0], -30.0);
    EXPECT_DOUBLE_EQ (spectrum.seconds()[0]->maxima[0], -40.0);
}

TEST (SongSpectrum, NothingWrittenAndNonFiniteValuesReadAsNoValue)
{
    SongSpectrum spectrum;
    auto s = spectrum.spectra();
    EXPECT_FALSE (s.valid);
    EXPECT_EQ (s.maxima[3], none);

    auto p = flat (0.0);
    p[1] = std::numeric_limits<double>::quiet_NaN();
    auto live = flat (std::numeric_limits<double>::infinity());
    spectrum.write (0, 1, p.data(), 1, false, true, live.data());
    s = spectrum.spectra();
    // Zero power has a logarithm of minus infinity, the same value as none.
    EXPECT_EQ (s.average[0], none);
    EXPECT_EQ (s.average[1], none);
    EXPECT_EQ (s.maxima[1], none);
}
