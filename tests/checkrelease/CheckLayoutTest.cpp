#include "checkrelease/CheckLayout.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using vandle::Problem;
using vandle::ProblemKind;

Problem problemOf (ProblemKind kind, double at, std::vector<vandle::SongRegion> regions = {})
{
    Problem p;
    p.kind = kind;
    p.at = at;
    p.regions = std::move (regions);
    return p;
}
} // namespace

TEST (CheckLayout, HearItPlaysTheWorstStretchWithRoomEachSide)
{
    struct Case { const char* name; Problem p; int firstHeard; double start, end, from; };
    const Case cases[] = {
        { "no region: at least 4 s from the song's start", problemOf (ProblemKind::clippedSamples, 0.5), 0, 0.0, 4.0, 0.5 },
        { "long region: at most 20 s", problemOf (ProblemKind::mixDropsInMono, 40.0, { { 30, 70 } }), 0, 28.5, 48.5, 30.0 },
        { "short region: 1.5 s either side, then 4 s", problemOf (ProblemKind::sideHeavy, 10.5, { { 10, 11 } }), 0, 8.5, 12.5, 10.0 },
        { "region of 5 s: 1.5 s either side", problemOf (ProblemKind::sideHeavy, 12.0, { { 10, 15 } }), 0, 8.5, 16.5, 10.0 },
        { "at outside every region: its own second", problemOf (ProblemKind::clippedSamples, 50.0, { { 10, 20 }, { 60, 61 } }), 0, 48.5, 52.5, 50.0 },
        { "a region's end is exclusive: the next one holds it",
          problemOf (ProblemKind::bassDropsInMono, 10.0, { { 5, 10 }, { 10, 12 } }), 0, 8.5, 13.5, 10.0 },
        // The mend: DC sits at 0, which a song first heard at 1:00 never recorded.
        { "DC in a song heard from 1:00", problemOf (ProblemKind::dcOffset, 0.0), 60, 60.0, 64.0, 60.0 },
        { "a region starting at the first heard second", problemOf (ProblemKind::clippedSamples, 60.5, { { 60, 61 } }), 60, 60.0, 64.0, 60.0 },
        { "not finite", problemOf (ProblemKind::truePeakOver, std::nan ("")), 3, 3.0, 7.0, 3.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto s = check::hearStretch (c.p, c.firstHeard);
        EXPECT_DOUBLE_EQ (s.start, c.start);
        EXPECT_DOUBLE_EQ (s.end, c.end);
        EXPECT_DOUBLE_EQ (s.from, c.from);
    }
}

TEST (CheckLayout, HitTestFindsCardsAndLanes)
{
    // The full window's panel with three problems: screen 870 x 136 from (161, 49), lane rows
    // from y 212 every 26, list window from y 359, 186 high, cards every 50.
    const auto l = check::layoutFor (1048.0f, 576.0f, 3);
    struct Case { const char* name; float x, y, scroll; int expected; };
    const Case cases[] = {
        { "first card", 20, 360, 0, 0 },
        { "gap between cards", 20, 404, 0, -1 },
        { "second card", 20, 410, 0, 1 },
        { "second card's right edge", 363.9f, 410, 0, 1 },
        { "right of the list", 364, 410, 0, -1 },
        { "scrolled by one card", 20, 360, 50, 1 },
        { "card scrolled above the window", 20, 355, 50, -1 },
        { "first lane row starts 3 above its lane", 20, 212, 0, 0 },
        { "above the lanes", 20, 211, 0, -1 },
        { "last lane row", 500, 289, 0, 2 },
        { "below the lanes", 500, 290, 0, -1 },
        { "the name column counts", 0, 250, 0, 1 },
        { "right of the screen", 1031, 250, 0, -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (check::problemAt (l, { c.x, c.y }, c.scroll), c.expected);
    }

    // Five problems: the fifth card lies below the window and cannot be hit there.
    EXPECT_EQ (check::problemAt (check::layoutFor (1048.0f, 576.0f, 5), { 20.0f, 560.0f }, 0.0f), -1);
}

TEST (CheckLayout, AdvicePaneAndHearItFollowTheSize)
{
    const auto with = check::layoutFor (1048.0f, 576.0f, 2);
    EXPECT_EQ (with.advice, juce::Rectangle<float> (393, 365, 634, 196));
    EXPECT_EQ (with.hearItBounds(), juce::Rectangle<int> (931, 361, 96, 28)); // right edge on the pane's
    const auto without = check::layoutFor (1048.0f, 576.0f, 0);
    EXPECT_EQ (without.advice.getX(), 21.0f);
    EXPECT_EQ (check::layoutFor (0.0f, 0.0f, 4).advice, juce::Rectangle<float> (393, 51, 0, 0));
}

TEST (CheckLayout, WheelScrollStaysWithinTheCards)
{
    struct Case { const char* name; float scroll, delta; int count; float window, expected; };
    const Case cases[] = {
        { "three cards fit a 186 window", 0, -1, 3, 186, 0 },
        { "three cards in 24: down to the last", 0, -1, 3, 24, 120 },
        { "a small turn", 0, -0.25f, 3, 24, 30 },
        { "back past the top", 30, 1, 3, 24, 0 },
        { "a scroll beyond the range comes back", 500, 0, 3, 24, 120 },
        { "not finite", 10, std::numeric_limits<float>::infinity(), 3, 24, 10 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_FLOAT_EQ (check::scrolled (c.scroll, c.delta, c.count, c.window), c.expected);
    }
}

TEST (CheckLayout, TimeLabelsStepWithTheSpan)
{
    const std::pair<int, int> cases[] = { { 60, 10 }, { 61, 20 }, { 300, 20 }, { 301, 60 }, { 900, 60 }, { 901, 300 } };
    for (const auto& [span, step] : cases)
        EXPECT_EQ (check::labelStep (span), step) << span;
}

TEST (CheckLayout, OverviewPositionsMapBothWays)
{
    const auto l = check::layoutFor (1048.0f, 576.0f, 0); // 870 wide
    // Heard 0:10 to 0:15 shows 0:10 to 1:10; the clickable part ends at the song map's end.
    EXPECT_FLOAT_EQ (check::clickableEnd (l, 15, 10, 70), 161.0f + 870.0f * 5.0f / 60.0f);
    EXPECT_EQ (check::secondAtX (161.0f, l, 10, 70), 10);
    EXPECT_EQ (check::secondAtX (161.0f + 870.0f / 60.0f * 4.5f, l, 10, 70), 14);
    EXPECT_EQ (check::secondAtX (500.0f, check::layoutFor (100.0f, 576.0f, 0), 10, 70), 10); // no screen
}

// The model comes from the tick and may be ragged: flags of another length, an end past the
// seconds held. Nothing past a vector's end is read; it counts as not set.
TEST (CheckLayout, RunsReadRaggedFlagsSafely)
{
    using Runs = std::vector<std::pair<int, int>>;
    const std::vector<bool> heard { true, true, false, true, true };
    EXPECT_EQ (check::unheardRuns (heard, 0, 65), (Runs { { 2, 3 }, { 5, 65 } }));
    EXPECT_EQ (check::unheardRuns (heard, 3, 5), Runs {});
    EXPECT_EQ (check::olderRuns ({ true, true, true }, heard, 0, 65), (Runs { { 0, 2 } }));
    EXPECT_EQ (check::olderRuns (std::vector<bool> (100, true), heard, 0, 65), (Runs { { 0, 2 }, { 3, 5 } }));
    EXPECT_EQ (check::olderRuns (std::vector<bool> (100, true), heard, -5, 2), (Runs { { 0, 2 } }));
}

TEST (CheckLayout, HeatTableSpendsItsColoursOnTheLoudEnd)
{
    const auto& palette = check::heatPalette();
    EXPECT_EQ (check::heatOf (0.0).getNativeARGB(), 0xff080a0eu);
    // The last entry stops a thousandth short of the last stop: within one step of it.
    const auto last = juce::Colour (palette[255].getNativeARGB()), stop = juce::Colour (0xfffade5a);
    EXPECT_LE (std::abs (last.getRed() - stop.getRed()) + std::abs (last.getGreen() - stop.getGreen()) + std::abs (last.getBlue() - stop.getBlue()), 3);
    EXPECT_EQ (check::heatOf (0.25).getNativeARGB(), palette[21].getNativeARGB());
    EXPECT_EQ (check::heatOf (0.5).getNativeARGB(), palette[73].getNativeARGB());
    EXPECT_EQ (check::heatOf (1.0).getNativeARGB(), palette[255].getNativeARGB());
    EXPECT_EQ (check::heatOf (std::nan ("")).getNativeARGB(), 0xff080a0eu);
}

namespace
{
// A second whose ten tenths hold `byte` in every band from `lowBand` up to `highBand`.
vandle::SongSecond secondOf (uint8_t byte, int lowBand = 0, int highBand = vandle::SongPicture::columns - 1)
{
    auto picture = std::make_shared<vandle::SongPicture>();
    for (auto& row : picture->bytes)
        for (int b = lowBand; b <= highBand; ++b)
            row[(size_t) b] = byte;
    vandle::SongSecond s;
    s.tenths = 10;
    s.picture = std::move (picture);
    return s;
}
} // namespace

TEST (CheckLayout, ReferenceLevelSitsUnderTheLoudestPercent)
{
    EXPECT_FALSE (check::referenceLevel ({ vandle::SongSecond {} }).has_value());

    // One band only (60, about 651 Hz, tilted by 1.5 log2 (0.651) = -0.93 dB) at byte 200,
    // -20 dB: every level falls in the bin of -20.93 dB, whose top is -20.5 dB.
    EXPECT_DOUBLE_EQ (*check::referenceLevel ({ secondOf (200, 60, 60) }), -20.5);

    // A single measured byte: 0.99 of one count is below one, so the level is the floor.
    auto single = std::make_shared<vandle::SongPicture>();
    single->bytes[3][7] = 100;
    vandle::SongSecond s;
    s.picture = single;
    EXPECT_DOUBLE_EQ (*check::referenceLevel ({ s }), -160.0);
}

TEST (CheckLayout, OverviewPaintsHeardColumnsLowBandsAtTheBottom)
{
    // Ten seconds: low bands loud, high bands 60 dB quieter; second 5 not heard. The model
    // claims 20 seconds shown, past the ten held.
    std::vector<vandle::SongSecond> seconds;
    for (int i = 0; i < 10; ++i)
    {
        auto s = secondOf (200, 0, 59);
        auto picture = std::make_shared<vandle::SongPicture> (*s.picture);
        for (auto& row : picture->bytes)
            for (int b = 60; b < vandle::SongPicture::columns; ++b)
                row[(size_t) b] = 80;
        s.picture = picture;
        seconds.push_back (s);
    }
    std::vector<bool> heard (10, true);
    heard[5] = false;

    const auto image = check::buildOverview (seconds, heard, 0, 20, 200, 120);
    ASSERT_EQ (image.getWidth(), 200);
    ASSERT_EQ (image.getHeight(), 120);
    const auto bottom = image.getPixelAt (25, 119), top = image.getPixelAt (25, 0);
    EXPECT_EQ (bottom.getAlpha(), 255);
    EXPECT_GT (bottom.getBrightness(), top.getBrightness() + 0.3f);
    EXPECT_EQ (image.getPixelAt (55, 60).getAlpha(), 0) << "second 5 was not heard";
    EXPECT_EQ (image.getPixelAt (150, 60).getAlpha(), 0) << "past the seconds held";

    // Nothing measured anywhere: transparent, and a zero size still makes a one-pixel image.
    const auto empty = check::buildOverview ({ vandle::SongSecond {} }, { true }, 0, 60, 0, 0);
    EXPECT_EQ (empty.getWidth(), 1);
    EXPECT_EQ (empty.getPixelAt (0, 0).getAlpha(), 0);
}
