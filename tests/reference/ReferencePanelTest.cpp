#include "reference/ReferencePanel.h"
#include "support/Published.h"

#include "core/PluginProcessor.h"
#include "uikit/UiTest.h"

#include <gtest/gtest.h>

namespace
{
const juce::String stoppedTip = "Play your DAW to hear the reference here. Stopped, listen with the play button on its row";
const juce::String compareTip = "What you compare with, at the loudness of your mix. Never printed";
}

// The row follows what the audio thread reports and what can be heard now, never the click.
TEST (ReferencePanel, ShowSourcesFollowsThePublishedStateAndWhatIsPossible)
{
    uitest::needGui();
    VandleProcessor processor;
    face::Segments row ({ "YOU", "TRY", "BEFORE" }, 6.0f, 11.0f, 0.8f, {});

    struct Case
    {
        const char* name;
        bool playing, live, earlier;
        int heard;
        bool canTry, canCompare, tooltips;
        const char* label;
        bool tryOn, thirdOn;
        juce::String tip;
    };
    const Case cases[] = {
        { "stopped on a reference: REF and TRY off, the stopped hint", false, true, false, 0, true, true, true, "REF", false, false, stoppedTip },
        { "stopped on the earlier mix: BEFORE stays on while live", false, true, true, 0, true, true, true, "BEFORE", false, true, compareTip },
        { "nothing to compare: third off, the plain text", true, true, false, 0, false, false, true, "REF", false, false, compareTip },
        { "playing a reference", true, true, false, 2, true, true, true, "REF", true, true, compareTip },
        { "no transport, the earlier mix: BEFORE off, TRY off", false, false, true, 0, true, true, true, "BEFORE", false, false, compareTip },
        { "tooltips off clear the text", false, true, false, 0, true, true, false, "REF", false, false, {} },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE (c.name);
        testing_support::publishHeard (processor, c.live, c.playing, c.heard);
        processor.againstEarlier = c.earlier;
        ReferencePanel::showSources (row, processor, c.canTry, c.canCompare, c.tooltips);
        EXPECT_EQ (row.buttons[2]->getButtonText(), juce::String (c.label));
        EXPECT_TRUE (row.buttons[0]->isEnabled());
        EXPECT_EQ (row.buttons[1]->isEnabled(), c.tryOn);
        EXPECT_EQ (row.buttons[2]->isEnabled(), c.thirdOn);
        EXPECT_EQ (row.buttons[2]->getTooltip(), c.tip);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (row.buttons[i]->getToggleState(), i == c.heard) << i;
    }
}

// Setting the toggles must not look like a click to the owner.
TEST (ReferencePanel, ShowSourcesNeverCallsTheRowsCallback)
{
    uitest::needGui();
    VandleProcessor processor;
    face::Segments row ({ "YOU", "TRY", "BEFORE" }, 6.0f, 11.0f, 0.8f, {});
    int calls = 0;
    row.onChange = [&] (int) { ++calls; };
    testing_support::publishHeard (processor, false, false, 1);
    ReferencePanel::showSources (row, processor, true, true, true);
    testing_support::publishHeard (processor, false, false, 2);
    ReferencePanel::showSources (row, processor, true, true, true);
    EXPECT_EQ (calls, 0);
    EXPECT_TRUE (row.buttons[2]->getToggleState());
}

TEST (TonePanel, PlotAndCurveAreaFollowThePanelAndTheComparison)
{
    struct Case { const char* name; float w, h; bool valid; juce::Rectangle<float> plot; juce::Rectangle<int> curve; };
    const Case cases[] = {
        // A valid comparison keeps 123 units under the labels, an invalid one 42.
        { "wide panel, valid", 1048.0f, 400.0f, true, { 105, 47, 928, 205 }, { 35, 45, 1013, 209 } },
        { "wide panel, not valid", 1048.0f, 400.0f, false, { 105, 47, 928, 286 }, { 35, 45, 1013, 290 } },
        { "too small for a plot", 100.0f, 60.0f, true, { 105, 47, 0, 0 }, { 35, 45, 65, 4 } },
        { "no size at all", 0.0f, 0.0f, false, { 105, 47, 0, 0 }, {} },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (TonePanel::plotFor (c.w, c.h, c.valid), c.plot);
        EXPECT_EQ (TonePanel::curveArea (c.w, c.h, c.valid), c.curve);
    }
}
