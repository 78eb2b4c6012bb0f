#include "editor/Tooltips.h"

#include "editor/VandleEditor.h"
#include "support/ScopedConfigHome.h"
#include "uikit/Prefs.h"
#include "uikit/UiTest.h"

#include <gtest/gtest.h>

#include <set>

using vandle::tooltips::Control;

namespace
{
int storedTooltips()
{
    return oltrane::surface::Prefs::getInt ("Tavrin", "tooltips", -1);
}

std::vector<juce::String> texts (VandleEditor& editor)
{
    std::vector<juce::String> out;
    for (auto [client, control] : editor.tooltipTargets())
        out.push_back (client->getTooltip());
    for (auto* bar : { &editor.fullBar, &editor.miniBar })
        for (auto* b : { &bar->help, &bar->power })
            out.push_back (b->getTooltip());
    return out;
}
} // namespace

// Every control of the table carries its text; off clears them all and the tip window, on again
// restores each text exactly, and the choice is kept for the next window.
TEST (Tooltips, OffAndOnAgainRestoreEveryTextAndKeepTheChoice)
{
    uitest::needGui();
    testing_support::ScopedConfigHome config;
    VandleProcessor p;
    VandleEditor editor (p);
    ASSERT_NE (editor.tooltipWindow, nullptr);
    EXPECT_EQ (storedTooltips(), 1); // opening writes what it read, so the key now exists

    // Every entry of the table reaches at least one control.
    std::set<Control> reached;
    for (auto [client, control] : editor.tooltipTargets())
        reached.insert (control);
    EXPECT_EQ ((int) reached.size(), vandle::tooltips::numControls);

    // Texts a user reads, spelled out here rather than taken from the table.
    const juce::String off = "Stop listening: the mix as it is";
    EXPECT_EQ (editor.offButton.getTooltip(), off);
    EXPECT_EQ (editor.miniOffButton.getTooltip(), off);
    EXPECT_EQ (editor.tabs.tabs[1]->getTooltip(), "What may be wrong in the song, and where");
    EXPECT_EQ (editor.modeRow.buttons[2]->getTooltip(), "Hear only the difference between both sides");
    EXPECT_EQ (editor.miniDeviceRow.buttons[1]->getTooltip(), "A phone speaker: no bass, all middle");
    EXPECT_EQ (editor.deviceRow.buttons[1]->getTooltip(), editor.miniDeviceRow.buttons[1]->getTooltip());
    EXPECT_EQ (editor.referencePanel.sources.buttons[4]->getTooltip(), "Your mix as it was when you pressed REMEMBER");
    EXPECT_EQ (editor.referencePanel.strip.locate.getTooltip(),
               "Find the song on your computer. Its sections and MATCH stay as they were");
    EXPECT_EQ (editor.miniSourceRow.buttons[0]->getTooltip(), "Your mix, untouched");
    EXPECT_EQ (editor.releasePanel.saveButton.getTooltip(), "Save what RELEASE and CHECK found as a one-page PDF");
    EXPECT_FALSE (editor.fullBar.help.getTooltip().isEmpty());

    const auto on = texts (editor);
    editor.setTooltips (false);
    EXPECT_EQ (editor.tooltipWindow, nullptr);
    EXPECT_EQ (storedTooltips(), 0);
    EXPECT_FALSE (editor.referencePanel.tooltips);
    EXPECT_FALSE (editor.referencePanel.strip.tooltips);
    for (auto const& text : texts (editor))
        EXPECT_TRUE (text.isEmpty()) << text;

    editor.setTooltips (true);
    EXPECT_NE (editor.tooltipWindow, nullptr);
    EXPECT_EQ (storedTooltips(), 1);
    EXPECT_EQ (texts (editor), on);
    EXPECT_TRUE (editor.referencePanel.strip.tooltips);
}

// A window opened after tooltips were turned off shows none and holds no texts.
TEST (Tooltips, AWindowOpensWithTheStoredChoice)
{
    uitest::needGui();
    testing_support::ScopedConfigHome config;
    oltrane::surface::Prefs::set ("Tavrin", "tooltips", 0);
    VandleProcessor p;
    VandleEditor editor (p);
    EXPECT_EQ (editor.tooltipWindow, nullptr);
    EXPECT_EQ (storedTooltips(), 0);
    for (auto const& text : texts (editor))
        EXPECT_TRUE (text.isEmpty()) << text;
}
