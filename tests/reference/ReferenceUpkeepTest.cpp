#include "reference/ReferenceUpkeep.h"
#include "support/Published.h"

#include "analysis/OctaveMap.h"
#include "core/PluginProcessor.h"
#include "reference/ReferencePanel.h"
#include "uikit/UiTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

vandle::ToneCurve flat (double db)
{
    vandle::ToneCurve c;
    c.fill (db);
    return c;
}

// The tone match in every display band whose centre lies in the top crossover band.
vandle::ToneCurve topBandMatch (double db)
{
    auto c = flat (0.0);
    for (int i = 0; i < vandle::displayBands; ++i)
        if (vandle::OctaveMap::centreHz (i) >= 5000.0)
            c[(size_t) i] = db;
    return c;
}
} // namespace

TEST (ReferenceUpkeep, TryBandChangesLimitTheCorrectionAndKeepTheLastValuesWithoutARate)
{
    // +8 dB too much in the top band: TRY cuts it by 6 dB only (0.2512 in power), so relative
    // to the other three bands it is exactly 6 dB down at every rate.
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        const auto bands = vandle::tryBandChanges (flat (-20.0), topBandMatch (8.0), rate);
        ASSERT_TRUE (bands.has_value());
        EXPECT_NEAR ((*bands)[3] - (*bands)[0], -6.0, 1e-9);
        EXPECT_NEAR ((*bands)[1], (*bands)[0], 1e-12);
        EXPECT_NEAR ((*bands)[2], (*bands)[0], 1e-12);
        // The overall K-weighted change lies between no change and the full cut, so the untouched
        // bands rise against it and the cut band falls.
        EXPECT_GT ((*bands)[0], 0.0);
        EXPECT_LT ((*bands)[0], 6.0);
    }

    // -8 dB is limited the same way upwards; no correction changes nothing.
    const auto up = vandle::tryBandChanges (flat (-20.0), topBandMatch (-8.0), 48000.0);
    ASSERT_TRUE (up.has_value());
    EXPECT_NEAR ((*up)[3] - (*up)[0], 6.0, 1e-9);
    const auto none = vandle::tryBandChanges (flat (-20.0), flat (0.0), 48000.0);
    ASSERT_TRUE (none.has_value());
    for (double v : *none)
        EXPECT_NEAR (v, 0.0, 1e-12);

    // No measured power anywhere: all four are 0. NaN in the tone match means no correction.
    EXPECT_EQ (vandle::tryBandChanges (flat (-inf), topBandMatch (8.0), 48000.0), (std::array<double, 4> {}));
    const auto withNan = vandle::tryBandChanges (flat (-20.0), flat (notANumber), 48000.0);
    ASSERT_TRUE (withNan.has_value());
    EXPECT_NEAR ((*withNan)[0], 0.0, 1e-12);

    // No host rate yet: nothing, so the panel keeps its last figures instead of NaN.
    EXPECT_FALSE (vandle::tryBandChanges (flat (-20.0), topBandMatch (8.0), 0.0).has_value());
    EXPECT_FALSE (vandle::tryBandChanges (flat (-20.0), topBandMatch (8.0), notANumber).has_value());
}

TEST (ReferenceUpkeep, RangeGrowsAtOnceAndShrinksWithHysteresis)
{
    const struct
    {
        double range, extent, expected;
    } cases[] = {
        { 16.0, 3.0, 8.0 },  // 3.0 <= 5.2 halves once; 3.0 <= 2.6 fails
        { 8.0, 3.0, 8.0 },   // stays
        { 8.0, 7.0, 16.0 },  // 7 > 6.4 and 7 <= 12.8
        { 4.0, 3.2, 4.0 },   // exactly at 0.8 x 4 does not grow
        { 4.0, 3.3, 8.0 },
        { 4.0, 40.0, 32.0 },
        { 32.0, 10.4, 16.0 }, // exactly at (32 / 2) x 0.65
        { 32.0, 10.5, 32.0 },
        { 32.0, 0.0, 4.0 },  // a flat curve falls all the way
        { 4.0, notANumber, 4.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << c.range << " " << c.extent);
        EXPECT_EQ (vandle::nextRange (c.range, c.extent), c.expected);
    }
}

TEST (ReferenceUpkeep, BlendCurveExtentAndRepaintCadence)
{
    EXPECT_DOUBLE_EQ (vandle::blendTowards (0.0, true), 0.1);
    EXPECT_DOUBLE_EQ (vandle::blendTowards (0.1, true), 0.19);
    EXPECT_DOUBLE_EQ (vandle::blendTowards (1.0, false), 0.9);

    // The difference as TRY makes it: half the (limited) correction at blend 0.5. Bands outside
    // 31 Hz .. 14.3 kHz are not drawn and do not count.
    auto diff = flat (0.0);
    diff[0] = 50.0;
    diff[239] = -50.0;
    diff[100] = 5.0;
    diff[101] = -3.0;
    auto match = flat (0.0);
    match[100] = 20.0; // limited to 6
    const auto e = vandle::curveExtent (diff, match, 0.5);
    // Band positions come through a logarithm, so a neighbour's share may be a rounding off 0.
    EXPECT_NEAR (e.up, 2.0, 1e-9);
    EXPECT_NEAR (e.down, 3.0, 1e-9);
    EXPECT_EQ (vandle::curveExtent (flat (notANumber), flat (0.0), 1.0).up, 0.0);

    std::array<double, 240> now {}, drawn {};
    EXPECT_FALSE (vandle::liveCurveChanged (now, drawn, 0.0));
    EXPECT_TRUE (vandle::liveCurveChanged (now, drawn, 0.5)) << "a moving blend redraws";
    now[7] = notANumber;
    drawn[7] = notANumber;
    EXPECT_TRUE (vandle::liveCurveChanged (now, drawn, 1.0)) << "NaN counts as different";

    int countdown = 6, due = 0;
    for (int i = 0; i < 18; ++i)
        due += vandle::wholeToneRepaintDue (countdown, false) ? 1 : 0;
    EXPECT_EQ (due, 3) << "every sixth upkeep";
    EXPECT_TRUE (vandle::wholeToneRepaintDue (countdown, true)) << "at once when validity changes";
    EXPECT_EQ (countdown, 6);
}

TEST (ReferenceUpkeep, SlotStatesMatchTextAndRepaintAreas)
{
    // againstEarlier, earlier exists, selected measured, busy, wanted -> nothing to compare
    const struct
    {
        bool a, e, m, b, w, empty;
    } cases[] = {
        { false, false, false, false, false, true }, { true, true, false, false, false, false },
        { true, false, true, false, false, true },   { false, false, true, false, false, false },
        { false, false, false, true, false, false }, { false, false, false, false, true, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (vandle::nothingToCompare (c.a, c.e, c.m, c.b, c.w), c.empty);

    EXPECT_EQ (vandle::slotTooltip (true, "a", "b"), "This song was moved or deleted");
    EXPECT_EQ (vandle::slotTooltip (false, "a", "b"), "a");
    EXPECT_EQ (vandle::slotTooltip (false, {}, "b"), "b");
    EXPECT_EQ (vandle::slotTooltip (false, {}, {}), "No song here yet");

    EXPECT_EQ (vandle::matchText (true, -10.0, -12.0, -0.5), "+1.5 dB");
    EXPECT_EQ (vandle::matchText (true, -inf, -12.0, 1.0), "+1.0 dB") << "no loudness counts as 0";
    EXPECT_EQ (vandle::matchText (true, -10.0, -10.0, notANumber), "- dB");
    EXPECT_EQ (vandle::matchText (false, -10.0, -12.0, 0.0), "");

    EXPECT_EQ (vandle::lostMarkArea ({ 100.0f, 10.0f, 40.0f, 20.0f }, { 0, 0, 500, 100 }), juce::Rectangle<int> (129, 13, 8, 8));
    EXPECT_EQ (vandle::lostMarkArea ({ 0.5f, 0.0f, 10.5f, 20.0f }, { 0, 0, 8, 100 }), juce::Rectangle<int> (0, 3, 8, 8));
    EXPECT_EQ (vandle::matchArea ({ 20, 10, 60, 26 }, { 90, 10, 60, 26 }, 160, 40), juce::Rectangle<int> (0, 8, 160, 32));
}

// A slot whose file vanished shows the lost mark and its tooltip; with the comparison invalid
// the ranges and TRY figures keep their last values.
TEST (ReferenceUpkeep, UpkeepKeepsTheLastFiguresAndMarksALostSlot)
{
    uitest::needGui();
    VandleProcessor processor;
    ReferencePanel panel (processor);
    panel.setBounds (0, 0, 1048, 500);
    int fixedChanges = 0;
    panel.onFixedChange = [&] { ++fixedChanges; };

    panel.tone.tryBands = { 1.0, 2.0, 3.0, 4.0 };
    panel.tone.rangeUp = 16.0;
    processor.bank.problems[2] = ReferenceBank::missing;
    testing_support::publishHeard (processor, true, true, 1);

    const Reading reading = processor.analyser.read();
    vandle::upkeepReference (panel, processor, reading, {}, {});
    EXPECT_EQ (panel.tone.tryBands, (std::array<double, 4> { 1.0, 2.0, 3.0, 4.0 }));
    EXPECT_EQ (panel.tone.rangeUp, 16.0);
    EXPECT_DOUBLE_EQ (panel.tone.tryBlend, 0.1);
    EXPECT_TRUE (panel.lost[2]);
    EXPECT_FALSE (panel.lost[1]);
    EXPECT_TRUE (panel.empty);
    EXPECT_EQ (panel.matchText, "");
    EXPECT_EQ (panel.sources.buttons[2]->getTooltip(), "This song was moved or deleted");
    EXPECT_EQ (panel.sources.buttons[1]->getTooltip(), "No song here yet");
    EXPECT_FALSE (panel.sources.buttons[4]->isEnabled()) << "no earlier mix";
    EXPECT_FALSE (panel.remember.isEnabled()) << "nothing recorded";
    EXPECT_EQ (fixedChanges, 0) << "still nothing to compare";

    // A song wanted in the selected slot: something to compare, the fixed part changes once.
    processor.bank.wanted[0] = ReferenceBank::Wanted { juce::File ("/nowhere/Song One.wav"), {} };
    vandle::upkeepReference (panel, processor, reading, {}, {});
    vandle::upkeepReference (panel, processor, reading, {}, {});
    EXPECT_FALSE (panel.empty);
    EXPECT_EQ (fixedChanges, 1);
    EXPECT_EQ (panel.sources.buttons[0]->getTooltip(), "Song One");
    EXPECT_TRUE (panel.sources.buttons[0]->getToggleState());
}
