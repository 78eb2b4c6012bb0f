/*
 * Checks the loudness figures of a song, which are built from records of 0.1 s each, stored by
 * their place in the song. The libebur128 comparison runs real signals through the K-weighting
 * filters; the other tests make up records, write them at tenth indices and read the figures back.
 * A slow reference recomputes the figures from the stored records, so that the random test can
 * hold the running figures against it after jumps, replays and gaps. The order of writes matters:
 * a new write to a place replaces its power, and going back over heard places can start a new
 * pass.
 */
#include "analysis/SongLoudness.h"

#include "analysis/Ebur128Peer.h"
#include "analysis/LoudnessMeter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

using namespace stereo_signals;
using vandle::SongLoudness;

namespace
{
// What a level figure reads when no block or peak counted towards it, since the logarithm of zero
// power is minus infinity.
constexpr double none = -std::numeric_limits<double>::infinity();
constexpr double gate70 = SongLoudness::absoluteGatePower;

// Sets the power alone. The other fields keep their defaults, so such a tenth brings no
// correlation of its own.
SongLoudness::Tenth tenthOf (double power)
{
    SongLoudness::Tenth t;
    t.power = power;
    return t;
}

// Inverse of loudness = -0.691 + 10 log10 (power), which lets the tests name levels in LUFS: -20
// gives 10^-1.9309, about 0.0117.
double powerOf (double lufs) { return std::pow (10.0, (lufs + 0.691) / 10.0); }

/** The K-weighted mean square of each 0.1 s of a signal, as the song analysis hands it over. */
std::vector<double> tenthPowers (const Stereo& s, double rate)
{
    const auto shelf = vandle::kWeightingShelf (rate), highPass = vandle::kWeightingHighPass (rate);
    // Two state values for the shelf and two for the high pass, per channel. They live outside the
    // loop because the filters must run on across tenths; clearing them at each boundary would add
    // a transient to every record.
    double st[2][4] {};
    // 4800 frames at 48 kHz. Frames left over after the last full tenth are dropped.
    const auto length = (size_t) std::lrint (0.1 * rate);
    std::vector<double> out;
    double sum = 0.0;
    for (size_t i = 0; i < s.frames(); ++i)
    {
        const float* ch[2] = { s.left.data(), s.right.data() };
        for (int c = 0; c < 2; ++c)
        {
            const double y = highPass.run (shelf.run (ch[c][i], st[c][0], st[c][1]), st[c][2], st[c][3]);
            // The channels are added and not averaged: the sum is divided by the frames of one
            // channel only, as BS.1770 does for left and right with weight 1. The same signal on
            // both sides thus reads 3 dB above one side alone.
            sum += y * y;
        }
        if ((i + 1) % length == 0)
        {
            out.push_back (sum / (double) length);
            sum = 0.0;
        }
    }
    return out;
}

/** The song figures computed the slow way, straight from the records: every block and every
    short-term value of the runs of heard tenths, gated and sorted. */
SongLoudness::Figures bruteForce (const std::vector<SongLoudness::Tenth>& tenths)
{
    SongLoudness::Figures f;
    std::vector<double> blocks, shortTerms;
    // Below any mean of real powers, so that even a first block of pure silence, with power 0,
    // replaces it.
    double momentaryMax = -1.0, shortTermMax = -1.0;
    int64_t clips = 0, run = 0;
    float highest = 0.0f;
    for (size_t j = 0; j < tenths.size(); ++j)
    {
        const auto& t = tenths[j];
        // Pass 0 marks a place that was never heard. It ends the run, so no window below reaches
        // across it.
        if (t.pass < 1)
        {
            run = 0;
            continue;
        }
        ++run;
        if (! f.heard)
            f.heardFrom = (double) j * 0.1;
        f.heard = true;
        f.heardTo = (double) (j + 1) * 0.1;
        clips += t.clips;
        // Four tenths make a 0.4 s gating block that ends at j. A new one starts every 0.1 s, so a
        // run of n tenths gives n - 3 blocks.
        if (run >= 4)
        {
            double b = 0.0;
            for (size_t k = j - 3; k <= j; ++k)
                b += tenths[k].power;
            b /= 4.0;
            blocks.push_back (b);
            // The tenth may carry its own momentary power, which can lie above the mean of the
            // four tenths. The larger one counts, and a value of -1 leaves the block mean. Neither
            // counts before the run is four tenths long.
            momentaryMax = std::max (momentaryMax, std::max (t.momentaryPower, b));
        }
        // Thirty tenths make the 3 s short-term window, moved on by 0.1 s like the blocks.
        if (run >= 30)
        {
            double s = 0.0;
            for (size_t k = j - 29; k <= j; ++k)
                s += tenths[k].power;
            shortTerms.push_back (s / 30.0);
            shortTermMax = std::max (shortTermMax, s / 30.0);
        }
        for (int c = 0; c < 2; ++c)
        {
            // A value of 0 gives minus infinity here, which never raises a maximum.
            f.vuMax[(size_t) c] = std::max (f.vuMax[(size_t) c], 20.0 * std::log10 ((double) t.vu[(size_t) c]));
            f.peakMax[(size_t) c] = std::max (f.peakMax[(size_t) c], 20.0 * std::log10 ((double) t.peak[(size_t) c]));
            f.truePeakMax[(size_t) c] = std::max (f.truePeakMax[(size_t) c], 20.0 * std::log10 ((double) t.truePeak[(size_t) c]));
            // Strictly greater, so on a tie the earliest tenth wins, and within one tenth the left
            // channel. A song whose true peaks are all 0 keeps the default side and time.
            if (t.truePeak[(size_t) c] > highest)
            {
                highest = t.truePeak[(size_t) c];
                f.truePeakSide = c;
                f.truePeakAt = (double) j * 0.1;
            }
        }
        if (t.hasCorrelation)
            for (size_t k = 0; k < 5; ++k)
                f.worstCorrelation[k] = std::min (f.worstCorrelation[k], (double) t.correlation[k]);
    }
    f.clips = (int) clips;
    f.momentaryMax = vandle::loudnessOfPower (momentaryMax);
    f.shortTermMax = vandle::loudnessOfPower (shortTermMax);

    std::vector<double> gated;
    for (auto b : blocks)
        if (b > gate70)
            gated.push_back (b);
    // With no block above the absolute gate the integrated loudness keeps its default, and the
    // division below is never by zero.
    if (! gated.empty())
    {
        double m = 0.0;
        for (auto b : gated)
            m += b;
        m /= (double) gated.size();
        // A tenth of the mean power is 10 dB below it: a mean of 0.01 sets the gate at 0.001. It
        // never drops under the absolute gate.
        const double relative = std::max (0.1 * m, gate70);
        double sum = 0.0;
        int n = 0;
        for (auto b : gated)
            if (b > relative)
            {
                sum += b;
                ++n;
            }
        if (n > 0)
            f.integrated = vandle::loudnessOfPower (sum / n);
    }
    // The short-term values go in ungated, unlike the blocks above.
    const auto range = vandle::loudnessRangeOfPowers (shortTerms);
    f.range = range.lu;
    f.hasRange = range.valid;
    return f;
}

// Equal values (both minus infinity included) or within the tolerance.
void expectClose (double a, double b, double tolerance)
{
    // Two equal infinities must be caught first: their difference is NaN, which lies within no
    // tolerance.
    if (a != b)
    {
        EXPECT_NEAR (a, b, tolerance);
    }
}

// Figures that come from sums get a small tolerance. Peaks, VU and correlations are picked from
// the records and not added up, so they must agree to within a few units in the last place.
void expectSameFigures (const SongLoudness::Figures& a, const SongLoudness::Figures& b)
{
    // Sums taken in another order differ in the last bits only.
    constexpr double tolerance = 1e-9;
    EXPECT_EQ (a.heard, b.heard);
    EXPECT_NEAR (a.heardFrom, b.heardFrom, 1e-12);
    EXPECT_NEAR (a.heardTo, b.heardTo, 1e-12);
    expectClose (a.integrated, b.integrated, tolerance);
    EXPECT_EQ (a.hasRange, b.hasRange);
    expectClose (a.range, b.range, tolerance);
    expectClose (a.momentaryMax, b.momentaryMax, tolerance);
    expectClose (a.shortTermMax, b.shortTermMax, tolerance);
    EXPECT_EQ (a.clips, b.clips);
    EXPECT_EQ (a.truePeakSide, b.truePeakSide);
    EXPECT_NEAR (a.truePeakAt, b.truePeakAt, 1e-12);
    for (size_t c = 0; c < 2; ++c)
    {
        EXPECT_DOUBLE_EQ (a.vuMax[c], b.vuMax[c]);
        EXPECT_DOUBLE_EQ (a.peakMax[c], b.peakMax[c]);
        EXPECT_DOUBLE_EQ (a.truePeakMax[c], b.truePeakMax[c]);
    }
    for (size_t k = 0; k < 5; ++k)
        EXPECT_DOUBLE_EQ (a.worstCorrelation[k], b.worstCorrelation[k]);
}
} // namespace

// Covers the whole path from samples to figures: each signal is filtered, cut into tenths and
// written in order from place 0, while the peer measures the same samples.
TEST (SongLoudness, SignalsRecordedTenthByTenthMatchLibebur128)
{
    struct Case
    {
        const char* name;
        Stereo signal;
    };
    const double rate = 48000.0;
    std::vector<Case> cases (3);
    cases[0].name = "steady 1 kHz sine at -20 dBFS";
    addSine (cases[0].signal, rate, 20.0, 1000.0, -20.0);
    cases[1].name = "steady noise at -23 dBFS";
    addNoise (cases[1].signal, rate, 30.0, -23.0, 7);
    // The quiet part falls under the relative gate, the silence under the absolute one.
    cases[2].name = "loud, quiet and silent parts";
    addNoise (cases[2].signal, rate, 20.0, -18.0, 3);
    addNoise (cases[2].signal, rate, 10.0, -38.0, 4);
    addSine (cases[2].signal, rate, 5.0, 100.0, -200.0);
    addNoise (cases[2].signal, rate, 12.0, -26.0, 5);

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SongLoudness song;
        const auto powers = tenthPowers (c.signal, rate);
        for (size_t t = 0; t < powers.size(); ++t)
            song.write ((int64_t) t, tenthOf (powers[t]));
        const auto peer = measureWithPeer (c.signal, rate);
        const auto f = song.figures();
        EXPECT_NEAR (f.integrated, peer.integrated, 0.05);
        // Stops here if there is no range, as comparing its value would then mean nothing.
        ASSERT_TRUE (f.hasRange);
        // libebur128 takes the range from the same short-term values with its own percentile
        // rule, so a little more room than for the integrated loudness.
        EXPECT_NEAR (f.range, peer.range, 0.1);
    }
}

// Both songs end with the same power at the same 400 places, so their figures must agree although
// one of them heard 100 places twice.
TEST (SongLoudness, ReplayingAStretchCountsEachPlaceOnce)
{
    std::mt19937 random (11);
    std::uniform_real_distribution<double> level (-30.0, -10.0);
    std::vector<double> powers (400);
    for (auto& p : powers)
        p = powerOf (level (random));

    SongLoudness once, twice;
    for (int64_t t = 0; t < 400; ++t)
        once.write (t, tenthOf (powers[(size_t) t]));

    // Seconds 10 to 20 twice: the jump back starts a second pass, and nothing is counted twice.
    for (int64_t t = 0; t < 200; ++t)
        twice.write (t, tenthOf (powers[(size_t) t]));
    EXPECT_EQ (twice.pass(), 1);
    for (int64_t t = 100; t < 400; ++t)
        twice.write (t, tenthOf (powers[(size_t) t]));
    // The write at 100 follows the one at 199, which is far enough back over heard places for pass
    // 2. Places 200 to 399 are then new but belong to that pass as well.
    EXPECT_EQ (twice.pass(), 2);
    EXPECT_NEAR (twice.figures().integrated, once.figures().integrated, 1e-9);
    EXPECT_NEAR (twice.figures().range, once.figures().range, 1e-9);
    // Each place keeps the number of the pass that heard it last: 50 was not played again, 150
    // was.
    EXPECT_EQ (twice.tenths()[50].pass, 1);
    EXPECT_EQ (twice.tenths()[150].pass, 2);
}

TEST (SongLoudness, ReplayingAStretchLouderReplacesIt)
{
    SongLoudness song, expected;
    for (int64_t t = 0; t < 300; ++t)
        song.write (t, tenthOf (powerOf (-20.0)));
    for (int64_t t = 100; t < 200; ++t)
        song.write (t, tenthOf (powerOf (-10.0)));
    for (int64_t t = 0; t < 300; ++t)
        expected.write (t, tenthOf (powerOf (t >= 100 && t < 200 ? -10.0 : -20.0)));

    const auto f = song.figures();
    EXPECT_NEAR (f.integrated, expected.figures().integrated, 1e-9);
    // A third of the song at ten times the power makes the mean (2 + 10) / 3 = 4 times that of -20
    // LUFS, so about -14. The relative gate then lies near -24 and the quieter parts still count.
    EXPECT_GT (f.integrated, -20.0 + 3.0);
    EXPECT_NEAR (f.shortTermMax, -10.0, 1e-9);

    // Replaying it quieter lowers the maxima again: a replaced place no longer counts.
    for (int64_t t = 100; t < 200; ++t)
        song.write (t, tenthOf (powerOf (-20.0)));
    EXPECT_NEAR (song.figures().shortTermMax, -20.0, 1e-9);
    EXPECT_NEAR (song.figures().integrated, -20.0, 1e-9);
}

TEST (SongLoudness, NewPassOnlyAfterGoingBackMoreThanOneTenth)
{
    struct Case
    {
        const char* name;
        std::vector<int64_t> writes;
        int pass;
    };
    // Each case lists the places in the order they are written, then the pass expected after the
    // last one. Repeating a tenth or stepping back by one stays in the same pass, so a small
    // overlap between records does not count as a replay.
    const Case cases[] = {
        { "forward", { 0, 1, 2, 3 }, 1 },
        { "back one tenth", { 0, 1, 2, 1 }, 1 },
        { "same tenth again", { 0, 1, 2, 2 }, 1 },
        { "back two tenths", { 0, 1, 2, 0 }, 2 },
        { "jump forward, then back over unheard places", { 0, 50, 10 }, 1 },
        { "back over heard places twice", { 0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 0 }, 3 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SongLoudness song;
        for (auto t : c.writes)
            song.write (t, tenthOf (0.01));
        EXPECT_EQ (song.pass(), c.pass);
        // The last place is that of the latest write, not the furthest one: after 0, 50, 10 it is
        // 10.
        EXPECT_EQ (song.last(), c.writes.back());
    }
}

TEST (SongLoudness, GapsOfUnheardPlacesSplitGatingBlocks)
{
    const double a = powerOf (-20.0), b = powerOf (-14.0);
    SongLoudness song;
    // Tenths 0..3 at a, 4 never heard, 5..8 at b: one block of each, none spanning the gap.
    for (int64_t t = 0; t < 4; ++t)
        song.write (t, tenthOf (a));
    for (int64_t t = 5; t < 9; ++t)
        song.write (t, tenthOf (b));
    auto f = song.figures();
    // Both blocks pass the relative gate, since a is about a quarter of b and the gate lies at a
    // tenth of their mean. The result is then the plain mean of the two powers.
    EXPECT_NEAR (f.integrated, vandle::loudnessOfPower ((a + b) / 2.0), 1e-9);
    EXPECT_NEAR (f.momentaryMax, -14.0, 1e-9);
    EXPECT_NEAR (f.heardFrom, 0.0, 1e-12);
    // Tenth 8 is the last one heard and ends at 0.9 s; the gap does not shorten the span.
    EXPECT_NEAR (f.heardTo, 0.9, 1e-12);

    // Three heard tenths either side of a gap make no block at all.
    SongLoudness shortRuns;
    for (int64_t t : { 0, 1, 2, 4, 5, 6 })
        shortRuns.write (t, tenthOf (a));
    EXPECT_TRUE (shortRuns.figures().heard);
    EXPECT_EQ (shortRuns.figures().integrated, none);
    EXPECT_EQ (shortRuns.figures().momentaryMax, none);

    // Hearing the gap joins the runs: blocks at 3 .. 6.
    shortRuns.write (3, tenthOf (a));
    EXPECT_NEAR (shortRuns.figures().integrated, -20.0, 1e-9);
}

TEST (SongLoudness, IncrementalFiguresMatchTheRecordsWalkedInFull)
{
    // Random plays with jumps, replays, gaps, silence, correlations and peaks: after every write
    // the running figures must equal the figures computed from scratch.
    std::mt19937 random (5);
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    SongLoudness song;
    int64_t t = 0;
    for (int step = 0; step < 3000; ++step)
    {
        if (unit (random) < 0.02)
            t = (int64_t) (unit (random) * 600.0); // a jump anywhere, back or forth
        SongLoudness::Tenth x;
        const double u = unit (random);
        // One in ten is silent and one in ten lies under the absolute gate at -75 LUFS. The rest
        // spread from -45 to -5, wide enough for the relative gate to drop some blocks.
        x.power = u < 0.1 ? 0.0 : u < 0.2 ? powerOf (-75.0) : powerOf (-45.0 + 40.0 * unit (random));
        // Half the tenths carry no momentary power. The others lie 20 % above their own power, so
        // either the carried value or the block mean can set the maximum.
        x.momentaryPower = unit (random) < 0.5 ? -1.0 : x.power * 1.2;
        for (size_t c = 0; c < 2; ++c)
        {
            // Few distinct values, so ties between places and channels happen.
            x.truePeak[c] = (float) std::floor (unit (random) * 8.0) / 8.0f;
            x.peak[c] = (float) unit (random);
            x.vu[c] = (float) unit (random);
        }
        x.hasCorrelation = unit (random) < 0.3;
        for (auto& r : x.correlation)
            r = (float) (2.0 * unit (random) - 1.0);
        x.clips = unit (random) < 0.1 ? (int) (unit (random) * 5.0) : 0;
        song.write (t, x);
        ++t;
        // The reference walks through all records, so it runs at every 97th step and after the
        // last one, 32 times in all.
        if (step % 97 == 0 || step == 2999)
        {
            SCOPED_TRACE (step);
            expectSameFigures (song.figures(), bruteForce (song.tenths()));
        }
    }
    // Makes sure the random plays did reach replays, a loudness range and blocks above the gate;
    // otherwise the comparison could pass on empty figures.
    EXPECT_GT (song.pass(), 1);
    EXPECT_TRUE (song.figures().hasRange);
    EXPECT_GT (song.figures().integrated, -70.0);
}

// The second write to place 0 replaces the power, but a tenth without correlation leaves the
// stored one alone, and the worst value still counts it.
TEST (SongLoudness, CorrelationIsKeptWhenTheNewHearingHasNone)
{
    SongLoudness song;
    auto x = tenthOf (0.01);
    x.hasCorrelation = true;
    x.correlation = { -0.5f, 0.1f, 0.2f, 0.3f, 0.4f };
    song.write (0, x);
    song.write (0, tenthOf (0.02));
    EXPECT_TRUE (song.tenths()[0].hasCorrelation);
    EXPECT_FLOAT_EQ (song.tenths()[0].correlation[0], -0.5f);
    EXPECT_DOUBLE_EQ (song.tenths()[0].power, 0.02);
    EXPECT_NEAR (song.figures().worstCorrelation[0], -0.5, 1e-7);
}

TEST (SongLoudness, PlacesBeyondFourHoursAreNotStored)
{
    SongLoudness song;
    EXPECT_FALSE (song.write (SongLoudness::maxTenths, tenthOf (0.01)));
    EXPECT_FALSE (song.write (-1, tenthOf (0.01)));
    EXPECT_TRUE (song.tenths().empty());
    EXPECT_FALSE (song.figures().heard);
    // The last place allowed makes the list grow to its full length at once. The places before it
    // are filled with records of pass 0, which count as unheard.
    EXPECT_TRUE (song.write (SongLoudness::maxTenths - 1, tenthOf (0.01)));
    EXPECT_EQ ((int64_t) song.tenths().size(), SongLoudness::maxTenths);
    EXPECT_EQ (song.tenths()[0].pass, 0);
}

TEST (SongLoudness, FiguresAreNeverNaN)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const float nanF = std::numeric_limits<float>::quiet_NaN();
    SongLoudness song;
    for (int64_t t = 0; t < 40; ++t)
    {
        SongLoudness::Tenth x;
        // Takes turns between NaN, infinity and a negative power. Forty tenths in a row are enough
        // for blocks and short-term windows to form, so bad values reach the sums unless they are
        // stopped earlier.
        x.power = t % 3 == 0 ? nan : (t % 3 == 1 ? std::numeric_limits<double>::infinity() : -1.0);
        x.momentaryPower = nan;
        x.truePeak = { nanF, nanF };
        x.peak = { nanF, 0.0f };
        x.vu = { nanF, nanF };
        x.hasCorrelation = true;
        x.correlation.fill (nanF);
        song.write (t, x);
    }
    const auto f = song.figures();
    for (double v : { f.integrated, f.range, f.momentaryMax, f.shortTermMax, f.vuMax[0], f.vuMax[1], f.peakMax[0],
                      f.peakMax[1], f.truePeakMax[0], f.truePeakMax[1], f.truePeakAt, f.worstCorrelation[0] })
        EXPECT_FALSE (std::isnan (v));
    // None of these powers may count as loudness, so the result is the same as for silence, not
    // infinity.
    EXPECT_EQ (f.integrated, none);
    EXPECT_EQ (f.peakMax[1], none);
    EXPECT_EQ (f.truePeakSide, -1);
    EXPECT_FALSE (f.hasRange);
}

// Pins the values that stand for no result: minus infinity for levels, -1 for the side and time of
// the true peak, and 1 for the correlation, the highest value, from which a minimum can only fall.
TEST (SongLoudness, NothingHeardGivesNoValues)
{
    SongLoudness song;
    const auto f = song.figures();
    EXPECT_FALSE (f.heard);
    EXPECT_EQ (f.integrated, none);
    EXPECT_EQ (f.momentaryMax, none);
    EXPECT_EQ (f.truePeakMax[0], none);
    EXPECT_EQ (f.truePeakSide, -1);
    EXPECT_EQ (f.truePeakAt, -1.0);
    EXPECT_EQ (f.worstCorrelation[0], 1.0);
}
