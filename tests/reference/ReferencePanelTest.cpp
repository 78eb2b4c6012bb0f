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

namespace
{
// A panel whose slots 0 and 1 want songs with sections; the strip is where the panel puts it.
struct MenuRig
{
    MenuRig()
    {
        uitest::needGui();
        for (int slot : { 0, 1 })
        {
            ReferenceParts parts;
            parts.sections = { { "VERSE", 0.1, 0.2 }, { "CHORUS", 0.3, 0.4 }, { "BRIDGE", 0.5, 0.6 } };
            parts.active = 2;
            processor.bank.wanted[(size_t) slot] = ReferenceBank::Wanted { juce::File ("/songs/" + juce::String (slot) + ".wav"), parts };
        }
        panel.setBounds (0, 0, 1048, 576);
        panel.strip.setBounds (1, 61, 1046, 113);
    }
    const ReferenceParts& parts (int slot = 0) const { return processor.bank.wanted[(size_t) slot]->parts; }
    void open (int k) { panel.strip.onSectionMenu (k, { 100, 29, 21, 18 }); }

    VandleProcessor processor;
    ReferencePanel panel { processor };
};
} // namespace

TEST (ReferencePanel, SectionMenuOpensUnderTheChipAndRenamesOrRemoves)
{
    MenuRig rig;
    rig.open (1);
    EXPECT_TRUE (rig.panel.menu.isVisible() && rig.panel.shade.isVisible());
    EXPECT_EQ (rig.panel.menu.current, "CHORUS");
    // The chip's right end is at 122 in the panel: the menu would start left of 0, so it starts at 0.
    EXPECT_EQ (rig.panel.menu.getBounds(), juce::Rectangle<int> (0, 61 + 47 + 6, 180, 231));

    rig.panel.menu.onPick ("OUTRO");
    rig.panel.menu.onClose();
    EXPECT_EQ (rig.parts().sections[1].name, "OUTRO");
    EXPECT_FALSE (rig.panel.menu.isVisible() || rig.panel.shade.isVisible());

    // Removing one before the active section keeps the same section active.
    rig.open (0);
    rig.panel.menu.onRemove();
    ASSERT_EQ (rig.parts().sections.size(), 2u);
    EXPECT_EQ (rig.parts().active, 1);
    EXPECT_EQ (rig.parts().sections[1].name, "BRIDGE");
    // Removing the active one makes the whole song active.
    rig.open (1);
    rig.panel.menu.onRemove();
    EXPECT_EQ (rig.parts().active, -1);

    // Opening for a section that does not exist does nothing.
    rig.panel.closeSectionMenu();
    rig.open (5);
    EXPECT_FALSE (rig.panel.menu.isVisible());
}

// The menu acts on the song and section it opened on, or not at all.
TEST (ReferencePanel, SectionMenuIgnoresAPickAfterTheSongChanged)
{
    const struct
    {
        const char* name;
        std::function<void (MenuRig&)> meanwhile;
    } cases[] = {
        { "another slot selected", [] (MenuRig& r) { r.processor.bank.selected = 1; } },
        { "a state restored", [] (MenuRig& r) { ++r.processor.stateRevision; } },
        { "the slot loaded another song", [] (MenuRig& r) { r.processor.bank.wanted[0]->file = juce::File ("/songs/other.wav"); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MenuRig rig;
        rig.open (1);
        c.meanwhile (rig);
        rig.panel.menu.onPick ("DROP");
        rig.panel.menu.onRemove();
        for (int slot : { 0, 1 })
        {
            EXPECT_EQ (rig.parts (slot).sections.size(), 3u);
            EXPECT_EQ (rig.parts (slot).sections[1].name, "CHORUS");
        }
    }

    // Hiding the panel (another tab) closes the menu.
    MenuRig rig;
    rig.panel.setVisible (true);
    rig.open (1);
    rig.panel.setVisible (false);
    EXPECT_FALSE (rig.panel.menu.isVisible() || rig.panel.shade.isVisible());
}
