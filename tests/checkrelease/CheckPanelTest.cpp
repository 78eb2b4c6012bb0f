#include "checkrelease/CheckPanel.h"
#include "support/Published.h"
#include "checkrelease/ReleasePanel.h"

#include "core/PluginProcessor.h"
#include "uikit/UiTest.h"

#include <gtest/gtest.h>

TEST (CheckPanel, ScreenShrinksWithTheProblemLanes)
{
    struct Case { const char* name; float w, h; int problems; juce::Rectangle<float> screen; };
    const Case cases[] = {
        // The full window gives the panel 1048 x 576.
        { "no problems", 1048.0f, 576.0f, 0, { 161, 49, 870, 222 } },
        { "one problem takes 34 more units", 1048.0f, 576.0f, 1, { 161, 49, 870, 188 } },
        { "three problems", 1048.0f, 576.0f, 3, { 161, 49, 870, 136 } },
        { "more lanes than room", 1048.0f, 576.0f, 12, { 161, 49, 870, 0 } },
        { "no size at all", 0.0f, 0.0f, 0, { 161, 49, 0, 0 } },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (CheckPanel::screenFor (c.w, c.h, c.problems), c.screen);
    }
}

TEST (CheckPanel, TimeToXSpansTheScreenAndNeverDividesByZero)
{
    EXPECT_FLOAT_EQ (CheckPanel::xOfTime (10.0, 870.0f, 10, 70), 161.0f);
    EXPECT_FLOAT_EQ (CheckPanel::xOfTime (70.0, 870.0f, 10, 70), 161.0f + 870.0f);
    EXPECT_FLOAT_EQ (CheckPanel::xOfTime (40.0, 870.0f, 10, 70), 161.0f + 435.0f);
    // Nothing heard yet: first and end are both 0.
    EXPECT_FLOAT_EQ (CheckPanel::xOfTime (0.5, 870.0f, 0, 0), 161.0f + 435.0f);
}

TEST (CheckPanel, ListWindowLeavesTheTitleAndHeaderOut)
{
    EXPECT_FLOAT_EQ (CheckPanel::listHeight (576.0f), 186.0f); // 262 - 76
    EXPECT_FLOAT_EQ (CheckPanel::listHeight (100.0f), 24.0f);
    EXPECT_FLOAT_EQ (CheckPanel::listHeight (40.0f), 0.0f);
}

// The release state is what the export gate reads: not measured, playing, encoding, no bounce.
TEST (ReleasePanel, VerdictNamesTheFirstThingThatHoldsTheReleaseBack)
{
    uitest::needGui();
    VandleProcessor processor;
    ReleasePanel panel (processor);
    auto state = [&] { return (std::uint32_t) (panel.verdict() >> 32); };

    EXPECT_EQ (state(), ReleasePanel::notMeasured);
    panel.song.loudness = -70.0;
    EXPECT_EQ (state(), ReleasePanel::notMeasured);
    panel.song.loudness = -14.0;
    testing_support::publishHeard (processor, true, true);
    EXPECT_EQ (state(), ReleasePanel::hostPlaying);
    testing_support::publishHeard (processor, true, false);
    EXPECT_EQ (state(), ReleasePanel::encoding);
    for (auto& row : panel.results.platforms)
        row.state = release::Encoded::done;
    panel.results.platforms[3].state = release::Encoded::notYet; // the lossless platform is never encoded
    EXPECT_EQ (state(), ReleasePanel::noBounce);
    panel.bounce.valid = true;
    EXPECT_EQ (state(), ReleasePanel::ready);
}
