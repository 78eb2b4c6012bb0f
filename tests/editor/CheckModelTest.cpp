/*
 * Feeds made-up scans to the check panel's model and reads back what the panel would show. Each
 * test builds a song with `scanned`, passes it to updateCheckModel with a millisecond time and a
 * panel height, then looks at the model or hands it to litFlags, playLineX or hearItState. Many
 * tests reuse one model on purpose: the selection, the change marks and the overview's staleness
 * come from comparing a scan with the one before, so the order of updates matters.
 */
#include "editor/ProblemScan.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using vandle::Problem;
using vandle::ProblemKind;

Problem problem (ProblemKind kind, std::vector<vandle::SongRegion> regions = {})
{
    Problem p;
    p.kind = kind;
    p.regions = std::move (regions);
    return p;
}

// Marks seconds heardFrom up to but not including heardTo as heard by giving them a non-zero
// `tenths`. heardTo must not exceed length, as the index is unchecked. With the defaults the song
// has problems but no seconds.
vandle::ScannedSong scanned (std::vector<Problem> problems, int heardFrom = 0, int heardTo = 0, int length = 0)
{
    vandle::ScannedSong song;
    song.seconds.resize ((size_t) length);
    for (int s = heardFrom; s < heardTo; ++s)
        song.seconds[(size_t) s].tenths = 10;
    // One flag per second, so this vector has to stay as long as `seconds`.
    song.olderPass.assign ((size_t) length, false);
    song.problems = std::move (problems);
    return song;
}

std::vector<ProblemKind> kinds (const vandle::CheckModel& m)
{
    std::vector<ProblemKind> out;
    for (const auto& p : m.problems)
        out.push_back (p.kind);
    return out;
}
} // namespace

TEST (CheckModel, TheSelectionFollowsItsKindAcrossScans)
{
    vandle::CheckModel m;
    vandle::updateCheckModel (m, scanned ({ problem (ProblemKind::clippedSamples), problem (ProblemKind::sideHeavy) }), 100, 576);
    m.selected = 1; // the user picks side heavy

    vandle::updateCheckModel (m, scanned ({ problem (ProblemKind::truePeakOver), problem (ProblemKind::clippedSamples),
                                            problem (ProblemKind::mixDropsInMono), problem (ProblemKind::sideHeavy) }), 200, 576);
    // Side heavy moved from index 1 to index 3, and the selection moved with it instead of staying
    // on 1, now clipped samples.
    EXPECT_EQ (m.selected, 3) << "kinds that appear before it move it down the list";

    vandle::updateCheckModel (m, scanned ({ problem (ProblemKind::truePeakOver) }), 300, 576);
    EXPECT_EQ (m.selected, 0) << "its kind is gone";
    // Index 5 lies past the end of a one-entry list, so there is no kind to follow and the
    // selection falls back to the first entry.
    m.selected = 5; // stale index
    vandle::updateCheckModel (m, scanned ({ problem (ProblemKind::truePeakOver), problem (ProblemKind::dcOffset) }), 400, 576);
    EXPECT_EQ (m.selected, 0);
    EXPECT_EQ (kinds (m), (std::vector<ProblemKind> { ProblemKind::truePeakOver, ProblemKind::dcOffset }));
}

TEST (CheckModel, GrowingRegionsMarkTheirKindFromTheSecondScanOn)
{
    vandle::CheckModel m;
    const auto first = vandle::updateCheckModel (m, scanned ({ problem (ProblemKind::clippedSamples, { { 3, 4 } }) }), 1000, 576);
    EXPECT_TRUE (first.countChanged);
    // changedAt and spans are indexed by kind, not by place in the list: clipped samples is 1,
    // side heavy 4 and DC offset 5, though DC sits at list index 1 in the next scan.
    EXPECT_EQ (m.changedAt[1], 0u) << "the first scan never marks a change";
    EXPECT_TRUE (m.scanned);
    EXPECT_EQ (m.spans[1], 1.0);

    const auto same = vandle::updateCheckModel (m, scanned ({ problem (ProblemKind::clippedSamples, { { 3, 4 } }),
                                                              problem (ProblemKind::dcOffset) }), 2000, 576);
    EXPECT_TRUE (same.countChanged);
    EXPECT_EQ (m.changedAt[1], 0u);
    EXPECT_EQ (m.changedAt[5], 0u) << "DC has no span to grow";

    // The added region lifts the clipped span from 1 second to (4 - 3) + (11 - 9) = 3, which
    // stamps the change time. The list still has two entries, so countChanged stays false.
    const auto grown = vandle::updateCheckModel (m, scanned ({ problem (ProblemKind::clippedSamples, { { 3, 4 }, { 9, 11 } }),
                                                               problem (ProblemKind::dcOffset) }), 3000, 576);
    EXPECT_FALSE (grown.countChanged);
    EXPECT_EQ (m.changedAt[1], 3000u);
    EXPECT_EQ (m.spans[1], 3.0);

    // Lit while the host plays: for 2 s from the change, and inside a region.
    EXPECT_EQ (vandle::litFlags (m, true, 20.0, 4999), (std::vector<bool> { true, false }));
    // The change at 3000 lights its kind up to 4999; at 5000 the 2,000 ms are over. Second 20 is
    // outside both regions, so only the highlight counts here.
    EXPECT_EQ (vandle::litFlags (m, true, 20.0, 5000), (std::vector<bool> { false, false }));
    // At 9000 the highlight is long over, so the flag comes from 10.5 lying in the region 9 to 11.
    EXPECT_EQ (vandle::litFlags (m, true, 10.5, 9000), (std::vector<bool> { true, false }));
    EXPECT_EQ (vandle::litFlags (m, true, 11.0, 9000), (std::vector<bool> { false, false })) << "the end is exclusive";
    EXPECT_EQ (vandle::litFlags (m, false, 10.5, 3500), (std::vector<bool> { false, false })) << "stopped: nothing lit";
}

TEST (CheckModel, TheHighlightSurvivesTheMillisecondCounterWrapping)
{
    // The 32-bit counter wraps after 49.7 days; held as a signed int it went negative after
    // 24.8 days, and a highlight either never ended or never started.
    const struct
    {
        const char* name;
        uint32_t changed, now;
        bool lit;
    } cases[] = {
        { "after 25 days", 2160000000u, 2160001999u, true },
        { "across the wrap", 0xffffff00u, 0x00000500u, true },  // 1,536 ms later
        { "long after the wrap", 0xffffff00u, 0x00000800u, false }, // 2,304 ms later
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        vandle::CheckModel m;
        // The first scan only sets the span to compare with, 10 seconds; the second grows it to 12
        // and stamps the change.
        vandle::updateCheckModel (m, scanned ({ problem (ProblemKind::sideHeavy, { { 0, 10 } }) }), c.changed - 5, 576);
        vandle::updateCheckModel (m, scanned ({ problem (ProblemKind::sideHeavy, { { 0, 12 } }) }), c.changed, 576);
        EXPECT_EQ (m.changedAt[4], c.changed);
        // Second 50 is outside the region 0 to 12, so the result depends on the elapsed time
        // alone.
        EXPECT_EQ (vandle::litFlags (m, true, 50.0, c.now), (std::vector<bool> { c.lit }));
    }

    vandle::CheckModel m; // a change stamped at the counter's zero is not taken for "never"
    vandle::updateCheckModel (m, scanned ({ problem (ProblemKind::sideHeavy, { { 0, 10 } }) }), 0xfffffff0u, 576);
    vandle::updateCheckModel (m, scanned ({ problem (ProblemKind::sideHeavy, { { 0, 12 } }) }), 0, 576);
    EXPECT_EQ (vandle::litFlags (m, true, 50.0, 100), (std::vector<bool> { true }));
}

TEST (CheckModel, ShownRangeHeardFlagsAndScroll)
{
    const struct
    {
        const char* name;
        // from, to and length describe the song; first and end are the expected range. The 16
        // heard seconds of the short song are widened to 60, so the end, 65, may pass the song's
        // 30 seconds. The long song's 96 heard seconds are shown as they are.
        int from, to, length;
        int first, end;
    } cases[] = {
        { "nothing heard", 0, 0, 30, 0, 0 },
        { "short song", 5, 21, 30, 5, 65 },
        { "long song", 5, 101, 120, 5, 101 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        vandle::CheckModel m;
        vandle::updateCheckModel (m, scanned ({}, c.from, c.to, c.length), 1, 576);
        EXPECT_EQ (m.firstSecond, c.first);
        EXPECT_EQ (m.endSecond, c.end);
        ASSERT_EQ (m.heard.size(), (size_t) c.length);
        EXPECT_EQ (m.heard[(size_t) c.from], c.to > c.from);
    }

    // Scroll: three problems in a 100-unit panel leave 24 units of list: at most 120.
    const auto three = std::vector<Problem> { problem (ProblemKind::truePeakOver), problem (ProblemKind::clippedSamples),
                                              problem (ProblemKind::dcOffset) };
    // 500 is cut to the limit of 120, -5 is raised to 0 and 60 is kept. At height 576 the whole
    // list fits, so 50 goes back to 0.
    for (const auto& [height, from, expected] : { std::tuple { 100.0f, 500.0f, 120.0f }, std::tuple { 100.0f, -5.0f, 0.0f },
                                                  std::tuple { 576.0f, 50.0f, 0.0f }, std::tuple { 100.0f, 60.0f, 60.0f } })
    {
        vandle::CheckModel m;
        m.adviceScroll = from;
        vandle::updateCheckModel (m, scanned (three), 1, height);
        EXPECT_EQ (m.adviceScroll, expected) << height << " " << from;
    }
}

TEST (CheckModel, TheOverviewIsRebuiltOnlyWhenItsPicturesOrPassesChange)
{
    auto song = scanned ({}, 0, 3, 3);
    auto picture = std::make_shared<const vandle::SongPicture>();
    song.seconds[1].picture = picture;

    vandle::CheckModel m;
    // The first update is stale because no earlier pictures exist to compare with; repeating the
    // same song is not.
    EXPECT_TRUE (vandle::updateCheckModel (m, song, 1, 576).overviewStale);
    EXPECT_FALSE (vandle::updateCheckModel (m, song, 2, 576).overviewStale);
    EXPECT_EQ (m.pictures[1], picture.get());
    EXPECT_EQ (m.pictures[0], nullptr);

    // The pictures stay the same here, so the older-pass flag alone must trigger the rebuild.
    song.olderPass[2] = true;
    EXPECT_TRUE (vandle::updateCheckModel (m, song, 3, 576).overviewStale);
    song.seconds[2].picture = std::make_shared<const vandle::SongPicture>();
    EXPECT_TRUE (vandle::updateCheckModel (m, song, 4, 576).overviewStale);
    song.seconds.push_back ({});
    song.olderPass.push_back (false);
    EXPECT_TRUE (vandle::updateCheckModel (m, song, 5, 576).overviewStale) << "a new second";
}

TEST (CheckModel, PlayLineOverTheShownRange)
{
    vandle::CheckModel m;
    vandle::updateCheckModel (m, scanned ({}, 10, 40, 40), 1, 576); // shows 10 to 70
    const float w = 1048.0f;                                       // screen 1046 - 176 = 870 wide
    EXPECT_FLOAT_EQ (vandle::playLineX (m, true, 10.0, w), 161.0f);
    // Second 40 is 30 seconds into the 60 shown, so the line lies halfway across: 870 * 30 / 60 =
    // 435 units from the left edge at 161.
    EXPECT_FLOAT_EQ (vandle::playLineX (m, true, 40.0, w), 161.0f + 435.0f);
    EXPECT_FLOAT_EQ (vandle::playLineX (m, true, 70.0, w), 161.0f + 870.0f);
    // Second 70 itself is still drawn at the right edge; beyond it, -1 stands for no line.
    EXPECT_EQ (vandle::playLineX (m, true, 70.5, w), -1.0f);
    EXPECT_EQ (vandle::playLineX (m, false, 40.0, w), -1.0f);
    EXPECT_EQ (vandle::playLineX (vandle::CheckModel {}, true, 0.0, w), -1.0f) << "nothing heard";

    // The pair is the first column and the width, starting two columns left of the line. At the
    // right edge the width is cut: 1045 + 3 = 1048. At the left edge the start is moved to 0 and
    // the width stays 5. A line at -1 gets width 0.
    EXPECT_EQ (vandle::playLineColumn (100.5f, 1048), (std::array<int, 2> { 98, 5 })) << "98.5 rounds to even";
    EXPECT_EQ (vandle::playLineColumn (1047.0f, 1048), (std::array<int, 2> { 1045, 3 }));
    EXPECT_EQ (vandle::playLineColumn (0.5f, 1048), (std::array<int, 2> { 0, 5 }));
    EXPECT_EQ (vandle::playLineColumn (-1.0f, 1048)[1], 0);
}

TEST (CheckModel, HearItStaysOnOnlyForTheSelectedKindsPlace)
{
    vandle::CheckModel m;
    vandle::updateCheckModel (m, scanned ({ problem (ProblemKind::clippedSamples), problem (ProblemKind::sideHeavy) }), 1, 576);
    m.selected = 1;
    const struct
    {
        // The first three flags and the kind are inputs, the last two the expected result.
        // Selecting another kind turns `on` off but keeps `hearing`, whereas an ended place or a
        // release preview clears both.
        const char* name;
        bool placeRequested, releaseHeard, hearing;
        ProblemKind hearingKind;
        bool on, stillHearing;
    } cases[] = {
        { "hearing the selected kind", true, false, true, ProblemKind::sideHeavy, true, true },
        { "hearing another kind", true, false, true, ProblemKind::clippedSamples, false, true },
        { "the place ended", false, false, true, ProblemKind::sideHeavy, false, false },
        { "a release preview replaced it", true, true, true, ProblemKind::sideHeavy, false, false },
        { "not asked by this panel", true, false, false, ProblemKind::sideHeavy, false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto h = vandle::hearItState (m, c.placeRequested, c.releaseHeard, c.hearing, c.hearingKind, false);
        EXPECT_EQ (h.on, c.on);
        EXPECT_EQ (h.hearing, c.stillHearing);
        EXPECT_TRUE (h.visible);
        EXPECT_FALSE (h.enabled);
    }
    // A model that has had no scan hides the control, even with the last argument true.
    EXPECT_FALSE (vandle::hearItState (vandle::CheckModel {}, true, false, true, ProblemKind::sideHeavy, true).visible);
}
