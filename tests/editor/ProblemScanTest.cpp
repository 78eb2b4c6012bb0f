/*
 * Builds song seconds by hand and gives them to findProblems, pinning down limits, window lengths,
 * values, places, sides and regions without rendering audio. Most tests start from song (n), a run
 * of identical healthy seconds, and spoil just the fields one kind depends on, so a finding can be
 * traced to that change. find then picks the kind out of the result and spans makes its regions
 * comparable. regionsOf, olderPassOf and copySong are checked directly, on flags, loudness tenths
 * and song records.
 */
#include "editor/ProblemScan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace
{
using vandle::Problem;
using vandle::ProblemKind;
using vandle::SongRegion;
using vandle::SongSecond;

// A fully heard second of a balanced mix that stays up in mono.
SongSecond heardSecond()
{
    // Each value stays clear of the limits tested below: equal energies lean 0 dB, the mid holds
    // 1.0 / 1.1 = 91% of the mix and of the bass, and a peak of 0.5 is about -6 dBTP.
    SongSecond s;
    // Ten heard tenths make a full second. Tests set this to 0 to turn a second into a gap.
    s.tenths = 10;
    s.samples = 48000;
    s.energy = { 1.0, 1.0 };
    s.mid = 1.0;
    s.side = 0.1;
    s.bassMid = 1.0;
    s.bassSide = 0.1;
    s.truePeak = { 0.5, 0.5 };
    return s;
}

std::vector<SongSecond> song (int n) { return std::vector<SongSecond> ((size_t) n, heardSecond()); }

// A copy, so the finding outlives the scan's result it came from.
std::optional<Problem> find (const std::vector<Problem>& problems, ProblemKind kind)
{
    for (const auto& p : problems)
        if (p.kind == kind)
            return p;
    return std::nullopt;
}

// Pairs can be compared with == and are printed by gtest when a check fails.
std::vector<std::pair<double, double>> spans (const std::vector<SongRegion>& regions)
{
    std::vector<std::pair<double, double>> out;
    for (const auto& r : regions)
        out.emplace_back (r.from, r.to);
    return out;
}

using Spans = std::vector<std::pair<double, double>>;
} // namespace

TEST (ProblemScan, RegionsOfJoinRunsOfSetFlags)
{
    // Flag i stands for the stretch from i to i + 1, and a region's end is exclusive: flags 1 and
    // 2 set give 1 to 3, not 1 to 2. A single unset flag is enough to split two regions.
    const struct
    {
        const char* name;
        std::vector<bool> flags;
        Spans expected;
    } cases[] = {
        { "empty", {}, {} },
        { "none set", { false, false }, {} },
        { "one at the start", { true, false }, { { 0, 1 } } },
        { "run to the end", { false, true, true }, { { 1, 3 } } },
        { "two runs", { true, true, false, true }, { { 0, 2 }, { 3, 4 } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (spans (vandle::regionsOf (c.flags)), c.expected);
    }
}

TEST (ProblemScan, TruePeakIsFlaggedJustPastMinusOneDbtp)
{
    // -1 dBTP is 10^(-1/20) = 0.89125093813..., so 0.891250938 lies a hair below the limit and
    // 0.8912510 a hair above. A side is 0 for left, 1 for right and -1 for none.
    const struct
    {
        const char* name;
        double left, right;
        bool found;
        int side;
    } cases[] = {
        { "exactly -1 dBTP", 0.891250938, 0.891250938, false, -1 },
        { "just past on the right", 0.5, 0.8912510, true, 1 },
        { "equal on both keeps the left", 0.95, 0.95, true, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto seconds = song (4);
        seconds[2].truePeak = { c.left, c.right };
        // Each channel has its own peak time, so the place reported shows which channel was used:
        // 2.3 for the left, 2.7 for the right, and never the bare start of the second.
        seconds[2].truePeakAt = { 2.3, 2.7 };
        const auto problems = vandle::findProblems (seconds);
        const auto p = find (problems, ProblemKind::truePeakOver);
        ASSERT_EQ (p.has_value(), c.found);
        if (! c.found)
            continue;
        EXPECT_EQ (p->side, c.side);
        EXPECT_DOUBLE_EQ (p->at, c.side == 0 ? 2.3 : 2.7);
        EXPECT_EQ (spans (p->regions), (Spans { { 2, 3 } }));
        EXPECT_NEAR (p->value, 20.0 * std::log10 (std::max (c.left, c.right)), 1e-9);
    }

    // This peak is less than a millionth of a dB over the limit, so a real finding can read as the
    // limit itself once rounded.
    auto seconds = song (4);
    seconds[1].truePeak = { 0.8912510, 0.1 };
    const auto p = find (vandle::findProblems (seconds), ProblemKind::truePeakOver);
    ASSERT_TRUE (p.has_value());
    EXPECT_NEAR (std::round (p->value * 10.0) / 10.0, -1.0, 1e-12) << "reads -1.0 dBTP to one decimal";
}

TEST (ProblemScan, TruePeakKeepsTheHighestAndTheEarliestOfEqualOnes)
{
    // Second 3 is over on the left, second 4 beats it with 1.2 on the right, and second 9 only
    // equals that, so the place stays at 4.6. Seconds 3 and 4 touch and share one region although
    // different channels are over.
    auto seconds = song (12);
    seconds[3].truePeak = { 0.95, 0.5 };
    seconds[3].truePeakAt = { 3.1, 3.0 };
    seconds[4].truePeak = { 0.5, 1.2 };
    seconds[4].truePeakAt = { 4.0, 4.6 };
    seconds[9].truePeak = { 1.2, 1.0 };
    seconds[9].truePeakAt = { 9.5, 9.0 };
    const auto problems = vandle::findProblems (seconds);
    const auto p = find (problems, ProblemKind::truePeakOver);
    ASSERT_TRUE (p.has_value());
    EXPECT_EQ (p->side, 1);
    EXPECT_DOUBLE_EQ (p->at, 4.6);
    EXPECT_NEAR (p->value, 20.0 * std::log10 (1.2), 1e-9);
    EXPECT_EQ (spans (p->regions), (Spans { { 3, 5 }, { 9, 10 } }));
}

TEST (ProblemScan, ATruePeakThatIsNotANumberIsOverAndPlacedAtItsFirstSecond)
{
    // Before the mend such a finding sat at 0:00 with no side, wherever the fault was.
    auto seconds = song (8);
    // A NaN compares false with everything, so a plain "greater than the limit" would pass it by.
    // Seconds 5 and 6 both hold one, on opposite sides; the earlier decides side and place, while
    // the region covers both.
    seconds[5].truePeak = { 0.5, std::numeric_limits<double>::quiet_NaN() };
    seconds[5].truePeakAt = { 5.0, 5.4 };
    seconds[6].truePeak = { std::numeric_limits<double>::quiet_NaN(), 0.5 };
    seconds[6].truePeakAt = { 6.2, 6.0 };
    const auto p = find (vandle::findProblems (seconds), ProblemKind::truePeakOver);
    ASSERT_TRUE (p.has_value());
    EXPECT_EQ (p->side, 1);
    EXPECT_DOUBLE_EQ (p->at, 5.4);
    // With no finite peak over the limit, the value is minus infinity; the healthy 0.5 peaks
    // around it are not offered instead.
    EXPECT_TRUE (std::isinf (p->value) && p->value < 0);
    EXPECT_EQ (spans (p->regions), (Spans { { 5, 7 } }));

    // A finite peak over the ceiling still wins the place.
    seconds[7].truePeak = { 0.95, 0.2 };
    seconds[7].truePeakAt = { 7.7, 7.0 };
    const auto q = find (vandle::findProblems (seconds), ProblemKind::truePeakOver);
    ASSERT_TRUE (q.has_value());
    EXPECT_EQ (q->side, 0);
    EXPECT_DOUBLE_EQ (q->at, 7.7);
}

TEST (ProblemScan, ClipsAreCountedWithTheirWorstSecond)
{
    // Equal counts in seconds 3 and 9: the value is the total of both, 10, while the place is the
    // start of the earlier one. Clips are not attributed to a side.
    auto seconds = song (12);
    seconds[3].clips = 5;
    seconds[9].clips = 5;
    const auto p = find (vandle::findProblems (seconds), ProblemKind::clippedSamples);
    ASSERT_TRUE (p.has_value());
    EXPECT_EQ (p->value, 10.0);
    EXPECT_EQ (p->at, 3.0);
    EXPECT_EQ (p->side, -1);
    EXPECT_EQ (spans (p->regions), (Spans { { 3, 4 }, { 9, 10 } }));

    // Totals beyond an int are kept.
    seconds[4].clips = std::numeric_limits<int>::max();
    seconds[5].clips = std::numeric_limits<int>::max();
    const auto q = find (vandle::findProblems (seconds), ProblemKind::clippedSamples);
    ASSERT_TRUE (q.has_value());
    // 10 + 2 * 2147483647 = 4294967304 overflows a 32-bit int but is exact in a double, so plain
    // equality holds. Seconds 4 and 5 tie as the worst, and the earlier is kept.
    EXPECT_EQ (q->value, 10.0 + 2.0 * std::numeric_limits<int>::max());
    EXPECT_EQ (q->at, 4.0);
}

TEST (ProblemScan, MonoDropsAtTheShareThreshold)
{
    // The share is mid / (mid + side), and only a share below 0.4 counts. Mid and side add up to 1
    // in each case, so the share is simply the mid.
    const struct
    {
        const char* name;
        double mid, side;
        bool found;
    } cases[] = {
        { "share exactly 0.4", 0.4, 0.6, false },
        { "share 0.39", 0.39, 0.61, true },
        { "nothing in the mid", 0.0, 1.0, true },
    };
    for (const auto kind : { ProblemKind::bassDropsInMono, ProblemKind::mixDropsInMono })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            auto seconds = song (5);
            // The comma makes both assignments one statement, the whole body of the loop. Only the
            // pair belonging to this kind is spoiled; the other keeps its healthy share, so the
            // other mono kind must stay absent.
            for (auto& s : seconds)
                (kind == ProblemKind::bassDropsInMono ? s.bassMid : s.mid) = c.mid,
                    (kind == ProblemKind::bassDropsInMono ? s.bassSide : s.side) = c.side;
            const auto problems = vandle::findProblems (seconds);
            const auto p = find (problems, kind);
            ASSERT_EQ (p.has_value(), c.found);
            EXPECT_FALSE (find (problems, kind == ProblemKind::bassDropsInMono ? ProblemKind::mixDropsInMono
                                                                               : ProblemKind::bassDropsInMono));
            if (! c.found)
                continue;
            // A share of 0 has no finite level, so it is floored at 1e-6 and reads as -60 dB.
            EXPECT_NEAR (p->value, 10.0 * std::log10 (std::max (1e-6, c.mid)), 1e-9);
            EXPECT_EQ (p->at, 0.0);
            EXPECT_EQ (p->side, -1);
            EXPECT_EQ (spans (p->regions), (Spans { { 0, 5 } }));
        }

    // 10 * log10 (0.39) is -4.089, the mildest drop that gets reported to two decimals of share.
    auto seconds = song (5);
    for (auto& s : seconds)
        s.mid = 0.39, s.side = 0.61;
    const auto p = find (vandle::findProblems (seconds), ProblemKind::mixDropsInMono);
    ASSERT_TRUE (p.has_value());
    EXPECT_NEAR (p->value, -4.09, 0.005);
}

// A window is three seconds in a row. The one from 2 to 5 has a share of 0.15; its neighbours take
// in one healthy second and reach (1.0 + 0.15 + 0.15) / 3 = 0.43, above the limit, so the region
// does not spread beyond 2 to 5.
TEST (ProblemScan, MonoDropWindowsNeedThreeHeardSecondsLoudEnough)
{
    auto seconds = song (12);
    for (auto& s : seconds)
        s.mid = 1.0, s.side = 0.0;
    for (int s : { 2, 3, 4 })
        seconds[(size_t) s].mid = 0.15, seconds[(size_t) s].side = 0.85; // a wide stretch
    // Their share is 0, which would read as -60 dB and win as the worst if they were judged. The
    // value checked below therefore also shows that they were passed over.
    for (int s : { 7, 8, 9 })
        seconds[(size_t) s].mid = 0.0, seconds[(size_t) s].side = 0.001; // wide but too quiet to judge
    const auto p = find (vandle::findProblems (seconds), ProblemKind::mixDropsInMono);
    ASSERT_TRUE (p.has_value());
    EXPECT_EQ (spans (p->regions), (Spans { { 2, 5 } }));
    EXPECT_EQ (p->at, 2.0);
    EXPECT_NEAR (p->value, 10.0 * std::log10 (0.15), 1e-9);

    // A second not heard splits the windows: none may reach over it.
    auto gapped = song (6);
    for (auto& s : gapped)
        s.mid = 0.15, s.side = 0.85;
    // Seconds 0 and 1 are too few for a window of their own, so only the one from 3 to 6 is left,
    // although all six seconds are equally wide.
    gapped[2].tenths = 0;
    const auto q = find (vandle::findProblems (gapped), ProblemKind::mixDropsInMono);
    ASSERT_TRUE (q.has_value());
    EXPECT_EQ (spans (q->regions), (Spans { { 3, 6 } }));
    EXPECT_EQ (q->at, 3.0);
}

TEST (ProblemScan, OneSideHeavyNeedsTenHeardSecondsPastOnePointFiveDb)
{
    // Windows are ten seconds long. Energies are powers, so 10^0.1499 is a ratio of 1.499 dB and
    // 10^0.1501 one of 1.501 dB, just either side of the limit. Over 13 seconds the windows
    // starting at 0, 1, 2 and 3 all qualify and join into 0 to 13. Two silent sides have no lean
    // at all.
    const struct
    {
        const char* name;
        int length;
        double leftEnergy, rightEnergy;
        bool found;
        int side;
        Spans regions;
    } cases[] = {
        { "9 seconds", 9, 2.0, 1.0, false, -1, {} },
        { "10 seconds, one window", 10, 1.0, 2.0, true, 1, { { 0, 10 } } },
        { "just under 1.5 dB", 12, std::pow (10.0, 0.1499), 1.0, false, -1, {} },
        { "just past 1.5 dB", 12, std::pow (10.0, 0.1501), 1.0, true, 0, { { 0, 12 } } },
        { "left by 2 dB over 13 seconds", 13, std::pow (10.0, 0.2), 1.0, true, 0, { { 0, 13 } } },
        // Before the mend a silent side was never heavy, as its ratio has no finite value.
        { "right side silent", 12, 1.0, 0.0, true, 0, { { 0, 12 } } },
        { "left side silent", 12, 0.0, 1.0, true, 1, { { 0, 12 } } },
        { "both silent", 12, 0.0, 0.0, false, -1, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto seconds = song (c.length);
        for (auto& s : seconds)
            s.energy = { c.leftEnergy, c.rightEnergy };
        const auto p = find (vandle::findProblems (seconds), ProblemKind::sideHeavy);
        ASSERT_EQ (p.has_value(), c.found);
        if (! c.found)
            continue;
        // A silent side makes the ratio zero or infinite, so the difference is reported as a fixed
        // 60 dB. Otherwise the value is positive and only the side tells the direction.
        const double expected = c.leftEnergy == 0.0 || c.rightEnergy == 0.0
                                    ? 60.0
                                    : std::abs (10.0 * std::log10 (c.leftEnergy / c.rightEnergy));
        EXPECT_NEAR (p->value, expected, 1e-9);
        EXPECT_EQ (p->side, c.side);
        EXPECT_EQ (p->at, 0.0) << "the first window of the largest difference";
        EXPECT_EQ (spans (p->regions), c.regions);
    }
}

TEST (ProblemScan, OneSideHeavySkipsGapsAndQuietWindowsAndKeepsTheWorstWindow)
{
    // The last window to qualify starts at 22: two heavy seconds, two balanced ones and six quiet
    // ones sum to 6.06 against 4.006, or 1.8 dB. The next, from 23, has 4.07 against 3.007, or 1.3
    // dB, so the region ends at 32.
    auto seconds = song (40);
    for (int s = 12; s < 24; ++s)
        seconds[(size_t) s].energy = { 2.0, 1.0 };      // 3 dB, windows 12 to 14
    // At 10 dB this stretch would beat the 3 dB one, so a value of 3 dB shows that it was not
    // judged.
    for (int s = 26; s < 36; ++s)
        seconds[(size_t) s].energy = { 0.01, 0.001 };  // 10 dB, too quiet to judge
    // If this second were heard, the window from 11 to 21 would sum to 19 against 10, or 2.8 dB,
    // and the region would start before 12.
    seconds[11].tenths = 0; // the gap cuts the windows that would reach back into it
    const auto p = find (vandle::findProblems (seconds), ProblemKind::sideHeavy);
    ASSERT_TRUE (p.has_value());
    EXPECT_NEAR (p->value, 10.0 * std::log10 (2.0), 1e-9);
    // The windows from 12, 13 and 14 hold nothing but heavy seconds and tie; the first is kept.
    EXPECT_EQ (p->at, 12.0);
    EXPECT_EQ (p->side, 0);
    // Windows that reach from the heavy stretch into the quiet one still lean left enough; the
    // quiet stretch alone is never judged.
    EXPECT_EQ (spans (p->regions), (Spans { { 12, 32 } }));
}

TEST (ProblemScan, DcOffsetFromTheSumsOfTheHeardSong)
{
    // At least ten heard seconds are needed. Seconds of opposite sign cancel: one of ten leaves
    // 0.002 * 8 / 10 = 0.0016, which is reported, and two leave 0.0012, which is not.
    const struct
    {
        const char* name;
        int length;
        double level;
        int oppositeSeconds;
        bool onRight;
        bool found;
    } cases[] = {
        { "0.002 on the left, 10 s", 10, 0.002, 0, false, true },
        { "0.002 on the left, 9 s", 9, 0.002, 0, false, false },
        { "0.0005 is too small", 10, 0.0005, 0, false, false },
        { "negative on the right", 12, -0.003, 0, true, true },
        { "one second of ten the other way", 10, 0.002, 1, false, true },
        { "two seconds of ten the other way", 10, 0.002, 2, false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto seconds = song (c.length);
        for (size_t s = 0; s < seconds.size(); ++s)
        {
            const double sign = (int) s < c.oppositeSeconds ? -1.0 : 1.0;
            // sum is the total over the second's samples, so level times samples makes the mean of
            // that second equal to level.
            seconds[s].sum[c.onRight ? 1 : 0] = sign * c.level * (double) seconds[s].samples;
        }
        const auto p = find (vandle::findProblems (seconds), ProblemKind::dcOffset);
        ASSERT_EQ (p.has_value(), c.found);
        if (! c.found)
            continue;
        // Each opposite second cancels one of the others as well as itself, hence the factor 2.
        // The sign is dropped, so a negative offset gives the same value as a positive one.
        const double dc = std::abs (c.level) * (c.length - 2.0 * c.oppositeSeconds) / c.length;
        EXPECT_NEAR (p->value, 20.0 * std::log10 (dc), 1e-9);
        EXPECT_EQ (p->side, c.onRight ? 1 : 0);
        // The offset belongs to the song as a whole: there is no stretch to mark, and the place is
        // the start.
        EXPECT_TRUE (p->regions.empty());
        EXPECT_EQ (p->at, 0.0);
    }

    // 20 * log10 (0.002) is -53.98.
    auto seconds = song (10);
    for (auto& s : seconds)
        s.sum[0] = 0.002 * (double) s.samples;
    const auto p = find (vandle::findProblems (seconds), ProblemKind::dcOffset);
    ASSERT_TRUE (p.has_value());
    EXPECT_NEAR (p->value, -54.0, 0.05);
}

TEST (ProblemScan, NothingHeardFindsNothingAndKindsComeInOrder)
{
    EXPECT_TRUE (vandle::findProblems ({}).empty());
    // Default seconds have no heard tenths. Thirty of them are longer than both window lengths, so
    // length alone must not bring a finding.
    auto silent = std::vector<SongSecond> (30);
    EXPECT_TRUE (vandle::findProblems (silent).empty());

    // Spoils everything but the bass fields, which keep their healthy share, so bassDropsInMono is
    // the one kind missing. The energies lean 4.8 dB to the left while the offset sits on the
    // right, and neither hides the other.
    auto seconds = song (12);
    for (auto& s : seconds)
    {
        s.energy = { 3.0, 1.0 };
        s.mid = 0.1;
        s.side = 0.9;
        s.sum[1] = 0.01 * (double) s.samples;
    }
    seconds[2].clips = 1;
    seconds[3].truePeak[0] = 1.0;
    const auto problems = vandle::findProblems (seconds);
    std::vector<ProblemKind> kinds;
    for (const auto& p : problems)
        kinds.push_back (p.kind);
    // Comparing the whole list fixes the order and also shows that a kind comes once, however many
    // seconds have it.
    EXPECT_EQ (kinds, (std::vector<ProblemKind> { ProblemKind::truePeakOver, ProblemKind::clippedSamples,
                                                  ProblemKind::mixDropsInMono, ProblemKind::sideHeavy,
                                                  ProblemKind::dcOffset }));
}

TEST (ProblemScan, OlderPassFlagsSayWhereMostOfASecondWasHeardBefore)
{
    // 25 tenths are two full seconds and a half one, which still gets its flag. A tenth left at
    // its default pass was never heard and counts neither as older nor as heard, so the last
    // second is judged on its single heard tenth.
    std::vector<vandle::SongLoudness::Tenth> tenths (25);
    for (size_t t = 0; t < 10; ++t)
        tenths[t].pass = t < 6 ? 1 : 2; // 6 of 10 older
    for (size_t t = 10; t < 20; ++t)
        tenths[t].pass = t < 15 ? 1 : 2; // 5 of 10: not more than half
    tenths[20].pass = 1;                 // 1 of 1 heard, the rest never
    std::vector<bool> flags;
    vandle::olderPassOf (tenths, 2, flags);
    EXPECT_EQ (flags, (std::vector<bool> { true, false, true }));
    // Called with the three flags from above still inside, so the function has to clear its
    // output, not just add to it.
    vandle::olderPassOf ({}, 1, flags);
    EXPECT_TRUE (flags.empty());
}

TEST (ProblemScan, CopyTakesTheSongRecords)
{
    // 25 tenths of 4800 samples make 2.5 seconds, so the map holds three seconds, the last one
    // partial. The loudness gets the same 25 tenths with no later pass begun, so no second is
    // older.
    vandle::SongMap map;
    vandle::SongLoudness loudness;
    vandle::SongMap::Tenth tenth;
    tenth.samples = 4800;
    tenth.energy = { 1.0, 1.0 };
    for (int t = 0; t < 25; ++t)
    {
        tenth.time = 0.1 * t;
        map.add (tenth);
        loudness.write (t, {});
    }
    map.keep();
    vandle::ScannedSong song;
    // A leftover finding from an earlier scan: the copy has to drop it, as it would not belong to
    // the new seconds.
    song.problems.push_back ({});
    vandle::copySong (song, map, loudness);
    EXPECT_EQ (song.seconds.size(), map.seconds().size());
    EXPECT_EQ (song.seconds.size(), 3u);
    EXPECT_EQ (song.olderPass, (std::vector<bool> { false, false, false }));
    EXPECT_TRUE (song.problems.empty());
}
