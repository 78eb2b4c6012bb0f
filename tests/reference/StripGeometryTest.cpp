/*
 * Checks the arithmetic that ties a song strip to its sections: x positions to song fractions,
 * pointer positions to chips and edges, and edits to the section list. Places in the song are
 * fractions from 0 to 1, drawn on a picture that leaves 14 units free at each side, so at the
 * width w a thousandth of the song is one unit. Limits in seconds become fractions through the
 * song's length, which is why an edit that works in a 100 s song can fail in a short one.
 */
#include "reference/StripGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace strip = vandle::strip;

namespace
{
// A strip 1028 wide has a picture exactly 1000 units wide, from 14 to 1014.
constexpr double w = 1028.0;

// Builds sections in the order given, without sorting them or checking for overlaps, so a test can
// also set up the state in the middle of a drag. An active index of -1 stands for the whole song.
ReferenceParts partsOf (std::initializer_list<std::pair<double, double>> spans, int active = -1)
{
    static const char* names[] = { "VERSE", "CHORUS", "BRIDGE", "DROP" };
    ReferenceParts p;
    int i = 0;
    // The braces are evaluated from left to right, so i has already gone up when the trim is
    // worked out: the first section gets 0.5, the second 1.0. Different trims let a test see
    // whether a section kept its own.
    for (auto [a, b] : spans)
        p.sections.push_back ({ names[i++ % 4], a, b, 0.5 * i });
    p.active = active;
    return p;
}

// The size check comes first because the loop indexes p.sections by the expected list. When it
// fails it leaves only this helper, and the calling test goes on.
void expectSpans (const ReferenceParts& p, std::initializer_list<std::pair<double, double>> spans)
{
    ASSERT_EQ (p.sections.size(), spans.size());
    size_t k = 0;
    for (auto [a, b] : spans)
    {
        EXPECT_NEAR (p.sections[k].start, a, 1e-12) << "section " << k;
        EXPECT_NEAR (p.sections[k].end, b, 1e-12) << "section " << k;
        ++k;
    }
}
} // namespace

TEST (StripGeometry, FractionAndXMapTheSongOntoThePicture)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The fraction is (x - 14) / (width - 28), held to 0..1: x = 514 gives 500 / 1000 = 0.5. A
    // width of 28 or less leaves no picture to divide by, and that gives 0, as NaN does.
    const struct
    {
        const char* name;
        double x, width, expected;
    } cases[] = {
        { "left end", 14.0, w, 0.0 },         { "right end", 1014.0, w, 1.0 },
        { "middle", 514.0, w, 0.5 },          { "left of the picture", 0.0, w, 0.0 },
        { "right of it", 2000.0, w, 1.0 },    { "no picture at all", 20.0, 28.0, 0.0 },
        { "narrower than margins", 5.0, 10.0, 0.0 }, { "zero width", 0.0, 0.0, 0.0 },
        { "NaN pointer", nan, w, 0.0 },       { "NaN width", 100.0, nan, 0.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (strip::fractionAt (c.x, c.width), c.expected);
    }
    // xOf and fractionAt have to undo each other, or a marker would be drawn away from the place
    // the pointer picks.
    for (double t : { 0.0, 0.25, 1.0 })
        EXPECT_DOUBLE_EQ (strip::fractionAt (strip::xOf (t, w), w), t);
}

TEST (StripGeometry, ClockAndHeadTimes)
{
    // Seconds are rounded before they are split into minutes, so 59.5 becomes 1:00 and not 0:60.
    // Minutes run on past an hour, and negative or infinite times show as 0:00.
    const struct
    {
        double seconds;
        const char* expected;
    } clocks[] = { { 0.0, "0:00" }, { 59.49, "0:59" }, { 59.5, "1:00" }, { 605.0, "10:05" },
                   { 4 * 3600.0, "240:00" }, { -3.0, "0:00" }, { std::numeric_limits<double>::infinity(), "0:00" } };
    for (const auto& c : clocks)
        EXPECT_EQ (strip::clock (c.seconds), c.expected) << c.seconds;

    // In a 200 s song 0.25 is 50 s and 0.4 is 80 s, so the excerpt runs from 0:50 to 1:20 and
    // lasts 30 s.
    EXPECT_EQ (strip::headTimes (0.25, 0.4, 200.0, false), "0:50 - 1:20  (30 s)");
    EXPECT_EQ (strip::headTimes (0.0, 1.0, 200.0, true), "0:00 - 3:20  (200 s)   Measuring");

    EXPECT_DOUBLE_EQ (strip::songSeconds (480000, 48000.0), 10.0);
    EXPECT_DOUBLE_EQ (strip::songSeconds (100, 0.0), 100.0);   // no rate yet counts as 1 Hz
    EXPECT_DOUBLE_EQ (strip::songSeconds (0, 48000.0), 0.001); // never a division by zero
}

TEST (StripGeometry, ChipsHitTheActiveSectionFirstAndNarrowChipsAreAllCorner)
{
    // VERSE 114..334 overlaps CHORUS 314..514 (while one is dragged); BRIDGE 519..534 is narrow.
    auto p = partsOf ({ { 0.1, 0.32 }, { 0.3, 0.5 }, { 0.505, 0.52 } }, 1);
    // Chips include their left and top ends but not their right and bottom ones: y runs from 29 up
    // to, not including, 47. Two chips that only touch therefore never both claim a point.
    const struct
    {
        const char* name;
        int active;
        double x, y;
        int expected;
    } cases[] = {
        { "overlap goes to the active chip", 1, 320.0, 35.0, 1 },
        { "overlap without an active one goes to the first", -1, 320.0, 35.0, 0 },
        { "left end is inside", 1, 114.0, 35.0, 0 },
        { "right end is outside", 1, 514.0, 35.0, -1 },
        { "above the chips", 1, 200.0, 28.9, -1 },
        { "below the chips", 1, 200.0, 47.0, -1 },
        { "narrow chip", 1, 525.0, 46.9, 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Set for each case, because p is shared by the whole table.
        p.active = c.active;
        EXPECT_EQ (strip::sectionAt (p, c.x, c.y, w), c.expected);
    }

    // The corner is the last 21 units of a chip: VERSE ends at 334, so its corner starts at 313.
    const auto wide = strip::chipOf (p.sections[0], w);
    EXPECT_NEAR (wide.corner, 334.0 - 21.0, 1e-9);
    EXPECT_FALSE (wide.inCorner (312.9, 35.0));
    EXPECT_TRUE (wide.inCorner (313.1, 35.0));
    EXPECT_EQ (strip::cornerRect (wide), juce::Rectangle<int> (313, 29, 21, 18));

    // BRIDGE is 15 units wide, less than the 21 of a corner, so the corner starts at the chip's
    // own left end and its rectangle shrinks to 15.
    const auto narrow = strip::chipOf (p.sections[2], w);
    EXPECT_DOUBLE_EQ (narrow.corner, narrow.left);
    EXPECT_TRUE (narrow.inCorner (narrow.left, 29.0));
    EXPECT_EQ (strip::cornerRect (narrow), juce::Rectangle<int> (519, 29, 15, 18));
}

TEST (StripGeometry, PartAtTakesTheNearerEdgeAndTheEndOnATie)
{
    // At this width the excerpt 0.4..0.5 runs from 414 to 514, and an edge can be grabbed from up
    // to 12 units away. In the short excerpt, 414..424, both edges are in reach: 418 is 4 from the
    // start and 6 from the end, while 419 is 5 from each and goes to the end. Without editable the
    // edges are not offered, but positions off the picture still give none.
    const struct
    {
        const char* name;
        double x, y;
        std::pair<double, double> excerpt;
        bool editable;
        strip::Part expected;
    } cases[] = {
        { "on the start edge", 414.0, 70.0, { 0.4, 0.5 }, true, strip::Part::startEdge },
        { "12 units off the end", 526.0, 70.0, { 0.4, 0.5 }, true, strip::Part::endEdge },
        { "13 units off the end", 527.0, 70.0, { 0.4, 0.5 }, true, strip::Part::elsewhere },
        { "inside", 464.0, 70.0, { 0.4, 0.5 }, true, strip::Part::inside },
        { "elsewhere", 300.0, 70.0, { 0.4, 0.5 }, true, strip::Part::elsewhere },
        { "short excerpt: nearer the start", 418.0, 70.0, { 0.4, 0.41 }, true, strip::Part::startEdge },
        { "short excerpt: a tie takes the end", 419.0, 70.0, { 0.4, 0.41 }, true, strip::Part::endEdge },
        { "whole song is never edited", 414.0, 70.0, { 0.4, 0.5 }, false, strip::Part::elsewhere },
        { "above the picture", 414.0, 48.9, { 0.4, 0.5 }, true, strip::Part::none },
        { "below the picture", 414.0, 99.0, { 0.4, 0.5 }, true, strip::Part::none },
        { "left of the strip", 1.9, 70.0, { 0.0, 0.5 }, true, strip::Part::none },
        { "right of the strip", 1026.0, 70.0, { 0.4, 0.5 }, false, strip::Part::none },
        { "last column", 1025.9, 70.0, { 0.4, 0.5 }, false, strip::Part::elsewhere },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (strip::partAt (c.x, c.y, w, c.excerpt, c.editable), c.expected);
    }
}

TEST (StripGeometry, FittedEdgesKeepNeighboursAndTheThreeSecondMinimum)
{
    // CHORUS (index 1) between VERSE ending at 0.2 and BRIDGE starting at 0.6.
    const auto p = partsOf ({ { 0.1, 0.2 }, { 0.3, 0.5 }, { 0.6, 0.7 } });
    // Three seconds are 0.03 of a 100 s song. 0.45..0.46 is too short, so its end moves to 0.48.
    // From 0.59 the end would reach 0.62, past BRIDGE at 0.6, so the start moves back to 0.57
    // instead. In a 2 s song three seconds can't fit at all, and the section takes the whole room
    // from 0.2 to 0.6.
    const struct
    {
        const char* name;
        double p, q, seconds;
        std::pair<double, double> expected;
    } cases[] = {
        { "room to grow", 0.25, 0.55, 100.0, { 0.25, 0.55 } },
        { "start stops at the previous end", 0.15, 0.5, 100.0, { 0.2, 0.5 } },
        { "end stops at the next start", 0.3, 0.65, 100.0, { 0.3, 0.6 } },
        { "three seconds at least", 0.45, 0.46, 100.0, { 0.45, 0.48 } },
        { "start pushed back from the next start", 0.59, 0.595, 100.0, { 0.57, 0.6 } },
        { "a short song fills the room between neighbours", 0.35, 0.36, 2.0, { 0.2, 0.6 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The span stored for section 1 itself is no obstacle; only its neighbours limit the
        // result. fitEdge returns the span and leaves p as it was, so the cases can share it.
        const auto fit = strip::fitEdge (p, 1, c.p, c.q, c.seconds);
        EXPECT_NEAR (fit.first, c.expected.first, 1e-12);
        EXPECT_NEAR (fit.second, c.expected.second, 1e-12);
    }

    // Alone in a 2-second song, the section is the whole song.
    const auto alone = strip::fitEdge (partsOf ({ { 0.4, 0.5 } }), 0, 0.45, 0.46, 2.0);
    EXPECT_DOUBLE_EQ (alone.first, 0.0);
    EXPECT_DOUBLE_EQ (alone.second, 1.0);

    // grab is how far into the section the pointer took hold, so the start is t - grab: 0.5 - 0.1
    // = 0.4. At the song's ends the span is shifted and not cut: 0.85..1.05 becomes 0.8..1.0 and
    // keeps its length of 0.2.
    const struct
    {
        double t, grab, length;
        std::pair<double, double> expected;
    } moves[] = { { 0.5, 0.1, 0.2, { 0.4, 0.6 } }, { 0.05, 0.1, 0.2, { 0.0, 0.2 } }, { 0.95, 0.1, 0.2, { 0.8, 1.0 } } };
    for (const auto& m : moves)
    {
        const auto span = strip::dragSpan (m.t, m.grab, m.length);
        EXPECT_NEAR (span.first, m.expected.first, 1e-12) << m.t;
        EXPECT_NEAR (span.second, m.expected.second, 1e-12) << m.t;
    }
}

TEST (StripGeometry, DroppedSectionsFitSnapFillOrGoBack)
{
    // Where a drop overlaps another section, the smaller shift wins. 0.45..0.55 against 0.5..0.6
    // moves 0.05 to sit before it or 0.15 to sit after, so it goes before. In the two long cases
    // the gaps are 0.1..0.45 and 0.9..1.0: at 100 s the nearer one is filled, but at 5 s even the
    // larger lasts only 1.75 s, so the section returns to its old place.
    const struct
    {
        const char* name;
        ReferenceParts parts;
        int k;
        std::pair<double, double> to;
        double seconds;
        std::initializer_list<std::pair<double, double>> expected;
        int active;
    } cases[] = {
        { "fits where dropped", partsOf ({ { 0.1, 0.2 }, { 0.5, 0.6 }, { 0.8, 0.9 } }), 0, { 0.3, 0.4 }, 100.0,
          { { 0.3, 0.4 }, { 0.5, 0.6 }, { 0.8, 0.9 } }, 0 },
        { "snaps before the section it hit", partsOf ({ { 0.1, 0.2 }, { 0.5, 0.6 }, { 0.8, 0.9 } }), 0, { 0.45, 0.55 },
          100.0, { { 0.4, 0.5 }, { 0.5, 0.6 }, { 0.8, 0.9 } }, 0 },
        { "snaps after it when that shifts less", partsOf ({ { 0.1, 0.2 }, { 0.5, 0.6 }, { 0.8, 0.9 } }), 0,
          { 0.55, 0.65 }, 100.0, { { 0.5, 0.6 }, { 0.6, 0.7 }, { 0.8, 0.9 } }, 1 },
        { "too long for every gap fills the nearest usable one", partsOf ({ { 0.0, 0.1 }, { 0.3, 0.4 }, { 0.45, 0.9 } }),
          1, { 0.2, 0.7 }, 100.0, { { 0.0, 0.1 }, { 0.1, 0.45 }, { 0.45, 0.9 } }, 1 },
        { "no gap of three seconds: back where it was", partsOf ({ { 0.0, 0.1 }, { 0.3, 0.4 }, { 0.45, 0.9 } }), 1,
          { 0.2, 0.7 }, 5.0, { { 0.0, 0.1 }, { 0.3, 0.4 }, { 0.45, 0.9 } }, 1 },
        { "an index that is gone changes nothing", partsOf ({ { 0.1, 0.2 } }, -1), 3, { 0.5, 0.6 }, 100.0,
          { { 0.1, 0.2 } }, -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto p = c.parts;
        const bool valid = c.k < (int) p.sections.size();
        const auto moved = valid ? p.sections[(size_t) c.k] : ReferenceParts::Section {};
        // before is the place the section returns to when no gap can take it.
        const std::pair<double, double> before = valid ? std::pair { moved.start, moved.end } : std::pair { 0.0, 0.0 };
        strip::dropSection (p, c.k, c.to.first, c.to.second, before, c.seconds);
        expectSpans (p, c.expected);
        EXPECT_EQ (p.active, c.active);
        // The moved section is looked up through p.active and not c.k, since landing behind
        // another section changes its index: in the third case it goes from 0 to 1. Without a
        // valid index p.active is -1 here and must not be used as one.
        if (valid)
        {
            // The section keeps its name and trim wherever it lands.
            EXPECT_EQ (p.sections[(size_t) p.active].name, moved.name);
            EXPECT_EQ (p.sections[(size_t) p.active].trim, moved.trim);
        }
    }
}

TEST (StripGeometry, NewSectionsTakeTheLargestStretchUpToFour)
{
    // 256 s keeps every fraction exact, so the two stretches below are exactly as long.
    ReferenceParts p;
    // A new section starts with the trim of the whole song, which the check on sections[0].trim
    // relies on.
    p.wholeTrim = -2.5;
    ASSERT_TRUE (strip::addSection (p, 256.0));
    expectSpans (p, { { 0.44140625, 0.55859375 } }); // 30 s centred in the song
    EXPECT_EQ (p.sections[0].name, "VERSE");
    EXPECT_EQ (p.sections[0].trim, -2.5);
    EXPECT_EQ (p.active, 0);

    // Both stretches are as long: the earlier one takes it, and it comes first.
    ASSERT_TRUE (strip::addSection (p, 256.0));
    // The free stretch before the first section is 0..0.44140625. Its middle is 0.220703125, and
    // 30 s of 256 s is 0.1171875, half of it on each side.
    expectSpans (p, { { 0.162109375, 0.279296875 }, { 0.44140625, 0.55859375 } });
    EXPECT_EQ (p.sections[0].name, "CHORUS");
    EXPECT_EQ (p.active, 0);

    ASSERT_TRUE (strip::addSection (p, 200.0));
    ASSERT_TRUE (strip::addSection (p, 200.0));
    EXPECT_EQ (p.sections.size(), 4u);
    // Taken before the refused call to show that it changes nothing. A stretch of about 32 s is
    // still free then, so it is the limit of four that refuses the fifth section and not a lack of
    // room.
    const auto four = p;
    EXPECT_FALSE (strip::addSection (p, 200.0));
    expectSpans (p, { { four.sections[0].start, four.sections[0].end }, { four.sections[1].start, four.sections[1].end },
                      { four.sections[2].start, four.sections[2].end }, { four.sections[3].start, four.sections[3].end } });

    // A new section is 30 s long or as long as the stretch allows, but not under 3 s. In the third
    // case the free stretches are 0..0.01, 0.5..0.51 and 0.99..1, each 1 s of a 100 s song.
    const struct
    {
        const char* name;
        ReferenceParts parts;
        double seconds;
        bool added;
    } edges[] = {
        { "a 20 s song: the whole song", {}, 20.0, true },
        { "a 2 s song: nothing", {}, 2.0, false },
        { "every stretch under 3 s", partsOf ({ { 0.01, 0.5 }, { 0.51, 0.99 } }), 100.0, false },
        { "a name already used is skipped", partsOf ({ { 0.0, 0.2 } }), 100.0, true },
    };
    for (const auto& e : edges)
    {
        SCOPED_TRACE (e.name);
        auto q = e.parts;
        EXPECT_EQ (strip::addSection (q, e.seconds), e.added);
        EXPECT_EQ (q.sections.size(), e.parts.sections.size() + (e.added ? 1u : 0u));
    }
    // The table above compares only counts; these check where the section lands and which name it
    // gets.
    ReferenceParts whole;
    strip::addSection (whole, 20.0);
    expectSpans (whole, { { 0.0, 1.0 } });
    auto named = partsOf ({ { 0.0, 0.2 } });
    strip::addSection (named, 100.0);
    EXPECT_EQ (named.sections[1].name, "CHORUS");
}

// active is an index, so it has to drop by one when an earlier section goes, or it would point at
// the next section. Removing the active section itself falls back to -1, the whole song.
TEST (StripGeometry, RemoveKeepsTheSameSectionActive)
{
    const struct
    {
        const char* name;
        int active, removed;
        bool done;
        int expectedActive;
    } cases[] = {
        { "the active one: whole song", 1, 1, true, -1 },
        { "one before the active", 2, 0, true, 1 },
        { "one after the active", 0, 2, true, 0 },
        { "whole song stays", -1, 1, true, -1 },
        { "no such section", 1, 3, false, 1 },
        { "negative index", 1, -1, false, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto p = partsOf ({ { 0.1, 0.2 }, { 0.3, 0.4 }, { 0.5, 0.6 } }, c.active);
        // Read before the removal, because afterwards the same index may belong to another
        // section.
        const auto activeName = c.active >= 0 ? p.sections[(size_t) c.active].name : juce::String();
        EXPECT_EQ (strip::removeSection (p, c.removed), c.done);
        EXPECT_EQ (p.active, c.expectedActive);
        EXPECT_EQ (p.sections.size(), c.done ? 2u : 3u);
        // With the whole song active, or the active section just removed, there is no name left to
        // compare.
        if (c.expectedActive >= 0 && c.active != c.removed)
        {
            EXPECT_EQ (p.sections[(size_t) p.active].name, activeName);
        }
    }

    auto p = partsOf ({ { 0.1, 0.2 } });
    EXPECT_TRUE (strip::renameSection (p, 0, "OUTRO"));
    EXPECT_EQ (p.sections[0].name, "OUTRO");
    EXPECT_FALSE (strip::renameSection (p, 1, "INTRO"));
}

TEST (StripGeometry, ExcerptFollowsTheDraggedSection)
{
    // The second argument is the index of the section being dragged, or -1. Its span comes from
    // the last two arguments and wins over the active section, even when another one is active;
    // without a drag the active section's stored span counts, and with none active the whole song,
    // 0..1.
    const auto p = partsOf ({ { 0.1, 0.2 }, { 0.3, 0.4 } }, 0);
    EXPECT_EQ (strip::excerptOf (p, -1, 0.0, 0.0), (std::pair { 0.1, 0.2 }));
    EXPECT_EQ (strip::excerptOf (p, 1, 0.5, 0.6), (std::pair { 0.5, 0.6 }));
    EXPECT_EQ (strip::excerptOf (p, 5, 0.5, 0.6), (std::pair { 0.1, 0.2 })); // gone: the stored one
    EXPECT_EQ (strip::excerptOf (partsOf ({ { 0.1, 0.2 } }, -1), -1, 0.0, 0.0), (std::pair { 0.0, 1.0 }));
}

TEST (StripGeometry, TimeLabelsStayApartForHoursLongMixes)
{
    // Over 1000 units, a four-hour mix gets a label every 900 s, 62.5 units apart; 600 s would
    // leave under 42. Over 300 units even 1800 s gives only 37.5, so the step grows to 3600 s. The
    // 1000-hour case lands exactly on the limit: 172800 s is 48 units.
    const struct
    {
        double span, width, expected;
    } cases[] = {
        { 45.0, 1000.0, 10.0 },     { 60.0, 1000.0, 10.0 },     { 240.0, 1000.0, 20.0 },
        { 600.0, 1000.0, 60.0 },    { 1200.0, 1000.0, 60.0 },   { 4 * 3600.0, 1000.0, 900.0 },
        { 4 * 3600.0, 300.0, 3600.0 }, { 1000 * 3600.0, 1000.0, 172800.0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (strip::timeStep (c.span, c.width), c.expected) << c.span << " s over " << c.width;

    // Past twenty minutes, labels are always at least 48 units apart.
    for (double span = 1201.0; span < 40 * 3600.0; span *= 1.37)
        for (double width : { 100.0, 500.0, 1020.0, 2000.0 })
            EXPECT_GE (strip::timeStep (span, width) / span * width, 48.0) << span << " s over " << width;
}

TEST (StripGeometry, TimeLabelsSitAtTheirTimesAndNeverTouch)
{
    // A fixed width per character stands in for a font, so the expected positions don't depend on
    // the fonts installed.
    const auto sevenPerCharacter = [] (juce::String const& text) { return 7.0f * (float) text.length(); };
    const auto left = juce::Justification (juce::Justification::left);
    const auto right = juce::Justification (juce::Justification::right);
    const auto centred = juce::Justification (juce::Justification::centred);

    // Labels sit at multiples of the step in song time, not at steps counted from the excerpt's
    // start: from 37 s the first is 40 s, 3 of 63 seconds into the picture. That is far enough
    // from the end to stay centred, while a label right at an end is justified inwards.
    const struct
    {
        const char* name;
        double from, to;
        juce::StringArray texts;
        float firstX;
        juce::Justification first, last;
    } cases[] = {
        { "a 100 s song every 20 s, both ends pulled in", 0.0, 100.0, { "0:00", "0:20", "0:40", "1:00", "1:20", "1:40" }, 14.0f, left, right },
        { "an earlier mix from 0:37: song times from 0:40", 37.0, 100.0, { "0:40", "1:00", "1:20", "1:40" }, 14.0f + 3.0f / 63.0f * 1000.0f, centred, right },
        { "no time at all", std::numeric_limits<double>::quiet_NaN(), 10.0, {}, 0.0f, centred, centred },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto labels = strip::timeLabels (c.from, c.to, w, sevenPerCharacter);
        juce::StringArray texts;
        for (const auto& l : labels)
            texts.add (l.text);
        EXPECT_EQ (texts.joinIntoString (" "), c.texts.joinIntoString (" "));
        // front() and back() must not be called on an empty list, which is what the NaN case
        // returns.
        if (labels.empty())
            continue;
        EXPECT_NEAR (labels.front().x, c.firstX, 1e-3);
        EXPECT_EQ (labels.front().justification, c.first);
        EXPECT_EQ (labels.back().justification, c.last);
        EXPECT_FLOAT_EQ (labels.back().right, c.last == right ? 1014.0f : labels.back().right);
    }

    // Four hours: the song's end keeps its label and pushes out the one that would touch it.
    for (double width : { 300.0, w, 2000.0 })
    {
        // At width w the last label is 42 units wide and right-justified, so it covers 972..1014.
        // 225:00 would be centred on 951.5 and reach 972.5, so it is dropped to keep the gap of 6.
        const auto labels = strip::timeLabels (0.0, 4 * 3600.0, width, sevenPerCharacter);
        ASSERT_GE (labels.size(), 2u);
        EXPECT_EQ (labels.back().text, "240:00");
        for (size_t i = 1; i < labels.size(); ++i)
            EXPECT_GE (labels[i].left, labels[i - 1].right + 6.0f) << labels[i].text << " over " << width;
    }
}
