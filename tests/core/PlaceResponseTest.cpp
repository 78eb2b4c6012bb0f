/*
 * Checks the path from a text table of frequency and level points to a filter that gives music the
 * tone of a playback device. Parsing yields points, interpolation gives a level at any frequency,
 * and the filter step builds a minimum-phase impulse, scaled so that pink noise keeps its
 * loudness. The filter also carries a power spectrum, from which the display curve is drawn, while
 * the convolver plays the impulse. Table parsing and filter design can each fail, and both then
 * return an empty optional.
 */
#include "core/PlaceResponse.h"

#include "analysis/DisplayBands.h"
#include "analysis/Ebur128Peer.h"
#include "core/Convolver.h"

#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>

namespace
{
// Loads a built-in table. A failed parse is recorded with EXPECT, because ASSERT cannot return
// from a function that yields a value; the caller then gets a default response.
vandle::PlaceResponse device (int d)
{
    auto parsed = vandle::PlaceResponse::parse (vandle::deviceTable (d));
    EXPECT_TRUE (parsed.has_value());
    return parsed.value_or (vandle::PlaceResponse {});
}

using testing_support::pinkNoise;
} // namespace

TEST (PlaceResponse, RejectsMalformedTablesWhole)
{
    // Each text breaks one rule: at least two points, exactly two numbers a line, frequencies
    // above zero and strictly rising. One bad line must reject the whole table, even when the
    // lines before it are good.
    const struct
    {
        const char* name;
        const char* text;
    } cases[] = {
        { "one point", "100 0\n" },
        { "three numbers", "100 0\n200 1 2\n" },
        { "a word", "100 0\nloud 1\n" },
        { "number then word", "100 0\n200 x\n" },
        { "only a frequency", "100 0\n200\n" },
        { "zero frequency", "0 0\n200 1\n" },
        { "negative frequency", "-10 0\n200 1\n" },
        { "same frequency twice", "100 0\n100 1\n" },
        { "falling frequency", "200 0\n100 1\n" },
        { "empty", "" },
        { "comments only", "# nothing\n" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_FALSE (vandle::PlaceResponse::parse (c.text).has_value());
    }
}

TEST (PlaceResponse, AcceptsCommentsBlanksAndAMissingFinalNewline)
{
    // The text mixes line endings, a line of only spaces and tabs, a trailing note and an
    // exponent, yet only three lines carry points.
    const auto parsed = vandle::PlaceResponse::parse ("# head\n\n   \t\r\n20 -3.5 # a note\r\n1e3 0\n20000 -1.25");
    ASSERT_TRUE (parsed.has_value());
    ASSERT_EQ (parsed->points.size(), 3u);
    EXPECT_DOUBLE_EQ (parsed->points[0].hz, 20.0);
    EXPECT_DOUBLE_EQ (parsed->points[0].db, -3.5);
    EXPECT_DOUBLE_EQ (parsed->points[1].hz, 1000.0);
    EXPECT_DOUBLE_EQ (parsed->points[2].db, -1.25);
    // Held beyond the ends, linear in log frequency between points.
    EXPECT_DOUBLE_EQ (parsed->levelAt (5.0), -3.5);
    EXPECT_DOUBLE_EQ (parsed->levelAt (30000.0), -1.25);
    // The geometric mean of 20 and 1000 Hz, about 141 Hz, is halfway between them on a log axis,
    // so the level is halfway between -3.5 and 0.
    EXPECT_NEAR (parsed->levelAt (std::sqrt (20.0 * 1000.0)), -1.75, 1e-12);
}

TEST (PlaceResponse, EmbeddedTablesHoldTheirPointsAndLevels)
{
    const struct
    {
        const char* name;
        int device;
        size_t points;
        vandle::PlaceResponse::Point first, last, highest;
        double levels[9];
    } tables[] = {
        { "PHONE", 1, 343, { 10.22, -62.581 }, { 20000.0, -21.106 }, { 1949.17, 7.414 },
          { -50.95, -35.09, -25.13, -13.12, 0.93, 7.30, 3.87, 0.66, -13.37 } },
        { "DESK", 2, 1449, { 10.0, 44.068 }, { 19898.76, 84.624 }, { 1522.29, 93.142 },
          { 56.38, 72.64, 84.86, 87.11, 90.52, 89.42, 87.30, 86.34, 82.58 } },
        { "CAR", 3, 527, { 10.0, -14.652 }, { 19896.97, -16.329 }, { 99.35, 8.104 },
          { -6.04, 5.48, 8.08, -0.41, -3.34, -0.42, -4.28, -4.83, -7.40 } },
    };
    // These frequencies pair by index with the levels of each table above, so both lists must keep
    // the same order and length.
    const double hz[9] = { 20, 50, 100, 200, 1000, 2000, 5000, 10000, 16000 };
    for (const auto& t : tables)
    {
        SCOPED_TRACE (t.name);
        const auto r = device (t.device);
        // The count must stop the test on a mismatch, because front, back and the dereferenced
        // maximum below are undefined on an empty list.
        ASSERT_EQ (r.points.size(), t.points);
        EXPECT_DOUBLE_EQ (r.points.front().hz, t.first.hz);
        EXPECT_DOUBLE_EQ (r.points.front().db, t.first.db);
        EXPECT_DOUBLE_EQ (r.points.back().hz, t.last.hz);
        EXPECT_DOUBLE_EQ (r.points.back().db, t.last.db);
        const auto top = std::max_element (r.points.begin(), r.points.end(),
                                           [] (auto& a, auto& b) { return a.db < b.db; });
        EXPECT_DOUBLE_EQ (top->hz, t.highest.hz);
        EXPECT_DOUBLE_EQ (top->db, t.highest.db);
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR (r.levelAt (hz[i]), t.levels[i], 0.05) << hz[i] << " Hz";
    }
    // Device numbers run from 1 to 3; the numbers just outside give empty text.
    EXPECT_TRUE (vandle::deviceTable (0).empty());
    EXPECT_TRUE (vandle::deviceTable (4).empty());
}

TEST (PlaceResponse, ImpulseLengthFollowsTheRateAndTheConvolver)
{
    // Each expected length is the smallest power of two that lasts at least as long as 4096
    // samples at 48 kHz, about 85 ms. At 22050 Hz that is 1881.6 samples, so 2048; at 8000 Hz it
    // is 682.7, so 1024.
    const struct
    {
        double rate;
        size_t length;
    } cases[] = { { 8000, 1024 }, { 22050, 2048 }, { 44100, 4096 }, { 48000, 4096 },
                  { 96000, 8192 }, { 192000, 16384 }, { 4000, 512 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        EXPECT_EQ (vandle::deviceImpulseLength (c.rate), c.length);
        // The convolver works out its length from the rate by itself, so it must agree with the
        // length the filters are designed for.
        EXPECT_EQ (vandle::Convolver (c.rate).impulseLength(), c.length);
    }
}

TEST (PlaceResponse, MinimumPhaseRecoversAKnownMinimumPhaseFilter)
{
    // 1 + 0.5 z^-1 has its zero inside the unit circle, so it is its own minimum-phase form:
    // the design from its magnitude alone must give these two taps back.
    const double fs = 48000.0;
    // Gives only the magnitude of the filter in dB, about +3.5 at 0 Hz and -6 at half the rate.
    // Taking the absolute value discards the phase, which the design has to rebuild.
    const auto db = [fs] (double f)
    {
        const double w = 2.0 * std::numbers::pi * f / fs;
        return 20.0 * std::log10 (std::abs (1.0 + 0.5 * std::polar (1.0, -w)));
    };
    const auto h = vandle::minimumPhase (db, fs, 64);
    ASSERT_EQ (h.size(), 64u);
    EXPECT_NEAR (h[0], 1.0f, 1e-5);
    EXPECT_NEAR (h[1], 0.5f, 1e-5);
    for (size_t i = 2; i < h.size(); ++i)
        EXPECT_NEAR (h[i], 0.0f, 1e-5) << i;
}

TEST (PlaceResponse, FlatResponseIsAUnitPulseAtUnitGain)
{
    // The table sits at -6 dB throughout, so a first tap of 1 rather than 0.5 shows that the
    // common level has been normalised away.
    const auto flat = vandle::PlaceResponse::parse ("20 -6\n20000 -6\n");
    ASSERT_TRUE (flat.has_value());
    const auto f = flat->filter (48000.0, 4096).value();
    ASSERT_EQ (f.impulse.size(), 4096u);
    EXPECT_NEAR (f.impulse[0], 1.0f, 1e-6);
    for (size_t i = 1; i < f.impulse.size(); ++i)
        ASSERT_NEAR (f.impulse[i], 0.0f, 1e-6) << i;
    // The power spectrum comes from a transform of 65536 points, longer than the impulse. A real
    // signal needs only the bins from 0 Hz to half the rate, 32769 of them, each about 0.73 Hz
    // apart.
    EXPECT_EQ (f.power.size(), 65536u / 2 + 1);
    EXPECT_DOUBLE_EQ (f.binHz, 48000.0 / 65536.0);
    for (double p : f.power)
        ASSERT_NEAR (p, 1.0, 1e-6);
    for (double level : vandle::PlaceResponse::displayCurve (f))
        ASSERT_NEAR (level, 0.0, 1e-5);
}

// A filter that cannot be normalised would play at an arbitrary level or put NaN on the
// output, so there is none: the device stays unloaded.
TEST (PlaceResponse, ResponsesThatCannotBeNormalisedGiveNoFilter)
{
    struct Case
    {
        const char* name;
        const char* table;
        double rate;
    };
    // At a rate of 30 Hz the spectrum ends at 15 Hz, below the first band. A level of -5000 dB is
    // an amplitude of 10^-250 and +5000 dB is 10^250, both far outside the range of a float.
    const Case cases[] = {
        { "no band from 20 Hz to weigh", "20 0\n20000 0\n", 30.0 },
        { "taps underflow to zero", "20 -5000\n20000 -5000\n", 48000.0 },
        { "taps overflow to infinity", "20 5000\n20000 5000\n", 48000.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto r = vandle::PlaceResponse::parse (c.table);
        // The tables themselves are valid, so the refusal has to come from the filter step and not
        // from parsing.
        ASSERT_TRUE (r.has_value());
        EXPECT_FALSE (r->filter (c.rate, vandle::deviceImpulseLength (c.rate)).has_value());
    }
}

TEST (PlaceResponse, AbsoluteLevelsGiveTheSameFilterAsShiftedOnes)
{
    auto desk = device (2);
    auto shifted = desk;
    // Subtracting one value from every point keeps the shape: the level at 1 kHz falls from about
    // 90.5 to 3.5 dB. Since only the shape may matter, both impulses must match tap by tap.
    for (auto& p : shifted.points)
        p.db -= 87.0;
    const auto a = desk.filter (44100.0, 4096).value(), b = shifted.filter (44100.0, 4096).value();
    for (size_t i = 0; i < a.impulse.size(); ++i)
        ASSERT_NEAR (a.impulse[i], b.impulse[i], 1e-5f) << i;
}

TEST (PlaceResponse, FilterFollowsTheTableShape)
{
    // Differences between two levels survive normalisation; the curve reads them third-octave
    // smoothed, so allow 1 dB where the table bends sharply.
    for (int d = 1; d <= 3; ++d)
    {
        SCOPED_TRACE (d);
        const auto r = device (d);
        const auto f = r.filter (48000.0, 4096).value();
        const auto curve = vandle::PlaceResponse::displayCurve (f);
        // The display bands divide 20 Hz to 20 kHz, a ratio of 1000, into equal steps of log
        // frequency. 200 Hz is ten times the start, so it lies a third of the way along.
        const auto bandOf = [] (double hz) { return (int) std::floor (vandle::displayBands * std::log (hz / 20.0) / std::log (1000.0)); };
        // Inverse of the band lookup, taken at the middle of the band. The table is read there
        // because the curve has one value for the whole band, not one for exactly 200 or 5000 Hz.
        const auto centre = [] (int band) { return 20.0 * std::pow (1000.0, (band + 0.5) / vandle::displayBands); };
        const int low = bandOf (200.0), high = bandOf (5000.0);
        EXPECT_NEAR (curve[(size_t) high] - curve[(size_t) low], r.levelAt (centre (high)) - r.levelAt (centre (low)), 1.0);
    }
}

TEST (PlaceResponse, DeviceFiltersKeepPinkNoiseLoudness)
{
    // libebur128 measures pink noise (20 Hz .. 20 kHz) before and after each filter.
    for (const double rate : { 44100.0, 48000.0 })
    {
        // 2^19 frames last about 11 seconds at 48 kHz and 12 at 44.1 kHz.
        const size_t frames = 1u << 19;
        stereo_signals::Stereo pink { pinkNoise (frames, rate, 1), pinkNoise (frames, rate, 2) };
        const double before = stereo_signals::measureWithPeer (pink, rate).integrated;
        for (int d = 1; d <= 3; ++d)
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, device " << d);
            const auto f = device (d).filter (rate, vandle::deviceImpulseLength (rate)).value();
            // A new convolver for each device keeps the sound of the previous filter out of the
            // measurement.
            vandle::Convolver conv (rate);
            ASSERT_TRUE (conv.load (f.impulse.data(), f.impulse.size()));
            stereo_signals::Stereo out { std::vector<float> (frames), std::vector<float> (frames) };
            // The second pass overwrites the first, so only its output is measured. By then the
            // convolver holds the end of the same noise, and the start-up of the filter does not
            // lower the reading.
            for (int pass = 0; pass < 2; ++pass)
                for (size_t i = 0; i < frames; ++i)
                    std::tie (out.left[i], out.right[i]) = conv.process (pink.left[i], pink.right[i]);
            EXPECT_NEAR (stereo_signals::measureWithPeer (out, rate).integrated, before, 0.1);
        }
    }
}
