#include "reference/ReferencePanel.h"
#include "support/Published.h"

#include "core/PluginProcessor.h"
#include "uikit/Palette.h"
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

TEST (ReferencePanel, LayoutOfTheBandStripAndTone)
{
    const std::vector<float> sources { 30, 30, 30, 30, 70 }, listening { 50, 50, 70 }, start { 44, 44 }, loop { 44 };
    using R = juce::Rectangle<int>;
    struct Case
    {
        const char* name;
        int w, h;
        bool empty;
        R strip, tone, listening, startMode, loop;
    };
    const Case cases[] = {
        { "filled: the strip under a tall band", 1048, 576, false, { 1, 61, 1046, 113 }, { 0, 186, 1048, 390 },
          { 861, 8, 172, 46 }, { 455, 26, 90, 23 }, { 551, 26, 46, 23 } },
        { "empty: a short band, the tone panel from 73", 1048, 576, true, { 1, 61, 1046, 113 }, { 0, 73, 1048, 503 },
          { 861, 8, 172, 46 }, { 455, 26, 90, 23 }, { 551, 26, 46, 23 } },
        { "lower than the band: no tone panel, at the bottom", 1048, 40, true, { 1, 61, 1046, 113 }, { 0, 40, 1048, 0 },
          { 861, 8, 172, 46 }, { 455, 26, 90, 23 }, { 551, 26, 46, 23 } },
        { "a few units of room under the band", 1048, 180, false, { 1, 61, 1046, 113 }, { 0, 180, 1048, 0 },
          { 861, 8, 172, 46 }, { 455, 26, 90, 23 }, { 551, 26, 46, 23 } },
        // Narrower than its controls: positions go where they must, sizes stay at 0 or more.
        { "no width", 0, 0, false, { 1, 61, 0, 113 }, { 0, 0, 0, 0 }, { -187, 8, 172, 46 }, { -69, 26, 90, 23 },
          { 27, 26, 46, 23 } },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto l = ReferencePanel::layoutFor (c.w, c.h, c.empty, sources, listening, start, loop);
        EXPECT_EQ (l.strip, c.strip);
        EXPECT_EQ (l.tone, c.tone);
        EXPECT_EQ (l.sources, R (15, 15, 192, 32));
        EXPECT_EQ (l.remember, R (225, 8, 94, 46));
        EXPECT_EQ (l.listening, c.listening);
        EXPECT_EQ (l.louder, R (c.listening.getX() - 39, 27, 21, 21));
        EXPECT_EQ (l.quieter, R (c.listening.getX() - 128, 27, 21, 21));
        EXPECT_EQ (l.startMode, c.startMode);
        EXPECT_EQ (l.loop, c.loop);
        EXPECT_EQ (l.shade, R (0, 0, c.w, c.h));
        EXPECT_EQ (l.loadSong, R (c.w - 108, 16, 93, 28));
    }

    // Rows without cells are 2 wide.
    const auto bare = ReferencePanel::layoutFor (1048, 576, false, {}, {}, {}, {});
    EXPECT_EQ (bare.sources, R (15, 15, 2, 32));
    EXPECT_EQ (bare.listening, R (1031, 8, 2, 46));
}

namespace
{
struct PanelHarness
{
    PanelHarness()
    {
        uitest::needGui();
        panel.setBounds (0, 0, 1048, 576);
    }
    VandleProcessor processor;
    ReferencePanel panel { processor };
};
} // namespace

// Each control asks the processor or the bank; none sets a toggle itself.
TEST (ReferencePanel, ControlsActOnTheProcessorAndTheBank)
{
    PanelHarness h;
    auto& p = h.processor;
    auto& panel = h.panel;

    // Choosing a slot stops a place or preview being heard and leaves the earlier mix.
    p.listeningState().askPlace (1, p.generation());
    p.releaseWanted = release::Encoder::Wish {};
    p.againstEarlier = true;
    panel.sources.onChange (2);
    EXPECT_FALSE (p.listeningState().placeAsked());
    EXPECT_FALSE (p.releaseWanted.has_value());
    EXPECT_FALSE (p.againstEarlier.load());
    EXPECT_EQ (p.bank.selected, 2);
    EXPECT_FALSE (panel.sources.buttons[2]->getToggleState());

    // EARLIER with nothing remembered compares with nothing earlier and keeps the slot.
    panel.sources.onChange (4);
    EXPECT_FALSE (p.againstEarlier.load());
    EXPECT_EQ (p.bank.selected, 2);
    p.earlier = std::make_shared<EarlierMix>();
    panel.sources.onChange (4);
    EXPECT_TRUE (p.againstEarlier.load());
    EXPECT_EQ (p.bank.selected, 2);
    p.againstEarlier = false;

    panel.startMode.onChange (1);
    EXPECT_EQ (p.listeningState().referenceStart(), 1);
    const bool looping = p.listeningState().referenceLoop();
    panel.loop.onChange (0);
    EXPECT_EQ (p.listeningState().referenceLoop(), ! looping);
    panel.loop.onChange (0);
    EXPECT_EQ (p.listeningState().referenceLoop(), looping);

    panel.listening.onChange (2);
    EXPECT_EQ (p.listeningState().word (vandle::ListeningState::Word::source) & 0xffffffffu, 3u);

    // MATCH moves the earlier mix's trim while it is the comparison, by half a decibel a click.
    p.againstEarlier = true;
    panel.quieter.onClick();
    EXPECT_DOUBLE_EQ (p.earlierTrim, -0.5);
    panel.louder.onClick();
    panel.louder.onClick();
    EXPECT_DOUBLE_EQ (p.earlierTrim, 0.5);

    // LOAD SONG and LOCATE call the editor's choosers only once they are bound.
    panel.loadSong.onClick();
    panel.strip.onLocate();
    int chosen = 0, located = 0;
    panel.onChoose = [&] { ++chosen; };
    panel.onLocate = [&] { ++located; };
    panel.loadSong.onClick();
    panel.strip.onLocate();
    EXPECT_EQ (chosen, 1);
    EXPECT_EQ (located, 1);

    // The controls' texts are the editor's; the panel passes the switch to the tips it makes.
    panel.setTooltips (true);
    EXPECT_TRUE (panel.strip.tooltips);
    panel.setTooltips (false);
    EXPECT_FALSE (panel.strip.tooltips);
    EXPECT_FALSE (panel.tooltips);
}

// The band: the drop hint while empty, MATCH and its value only with a value, lost marks over
// the slot cells.
TEST (ReferencePanel, BandDrawsHintMatchAndLostMarks)
{
    PanelHarness h;
    auto& panel = h.panel;
    panel.resized();
    ASSERT_TRUE (panel.loadSong.isVisible());
    ASSERT_FALSE (panel.strip.isVisible());
    auto paintBand = [&] { return uitest::paintImage (1048, 61, [&] (juce::Graphics& g) { panel.paint (g); panel.paintOverChildren (g); }); };

    const auto hintArea = juce::Rectangle<int> (panel.loadSong.getX() - 200, 16, 184, 28);
    const auto matchArea = juce::Rectangle<int> (panel.quieter.getX(), 8, panel.louder.getRight() - panel.quieter.getX(), 46);
    auto image = paintBand();
    EXPECT_GT (uitest::inkedPixels (image, hintArea, 128), 50);

    panel.empty = false;
    panel.resized();
    image = paintBand();
    EXPECT_EQ (uitest::inkedPixels (image), 0); // no MATCH while nothing is compared

    panel.matchText = "+1.5 dB";
    panel.lost[1] = true;
    image = paintBand();
    EXPECT_GT (uitest::inkedPixels (image, matchArea.withHeight (16), 128), 10);         // MATCH
    EXPECT_GT (uitest::inkedPixels (image, matchArea.withTrimmedTop (20), 128), 20);     // its value
    const auto cell = panel.getLocalArea (&panel.sources, panel.sources.buttons[1]->getBounds());
    EXPECT_EQ (image.getPixelAt (cell.getRight() - 7, cell.getY() + 7), face::over);
    const auto other = panel.getLocalArea (&panel.sources, panel.sources.buttons[2]->getBounds());
    EXPECT_EQ (image.getPixelAt (other.getRight() - 7, other.getY() + 7).getAlpha(), 0);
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
