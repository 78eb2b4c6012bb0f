/*
 * Checks the plug-in's top bar in two layers. A plain layout function turns the bar's width and
 * the measured text widths into rectangles and flags, and is tested with numbers at and beside
 * each of its switching points. The component is then tested for using that layout when resized,
 * for its button callbacks and tooltips, and for what it paints. Where text widths matter to the
 * component, the expected layout is computed from the same fonts instead of being written down.
 */
#include "uikit/ProTopBar.h"

#include "uikit/HouseFonts.h"
#include "uikit/Palette.h"
#include "uikit/UiTest.h"

#include <gtest/gtest.h>

using oltrane::surface::ProTopBar;
using oltrane::surface::layoutTopBar;

namespace
{
// These repeat the bar's text measurements: font size, then extra spacing between letters. The
// mark's width includes 32 units of room besides its text.
float markWidth() { return oltrane::ui::trackedWidth (oltrane::ui::sansFont (11.8f), "OLTRANE DSP", 3.2f) + 32.0f; }
float titleWidth (const char* t) { return oltrane::ui::trackedWidth (oltrane::ui::sansFont (18.0f), t, 5.4f); }
float subtitleWidth (const char* t) { return oltrane::ui::trackedWidth (oltrane::ui::sansFont (9.0f), t, 1.6f); }
} // namespace

TEST (ProTopBar, LayoutAtItsWidths)
{
    const auto m = markWidth();
    // The small window: compact whatever the title.
    auto l = layoutTopBar (380, 10.0f, 10.0f, m, false);
    EXPECT_TRUE (l.compact);
    EXPECT_FALSE (l.showsSubtitle);
    EXPECT_FALSE (l.showsMark);
    EXPECT_EQ (l.logoX, 12.0f);
    EXPECT_EQ (l.titleX, 46.0f);
    // The right-hand group is laid out leftwards from the edge: power ends 10 before 380, then
    // help, B and A follow without gaps.
    EXPECT_EQ (l.power, juce::Rectangle<int> (326, 14, 44, 28));
    EXPECT_EQ (l.help, juce::Rectangle<int> (308, 14, 18, 28));
    EXPECT_EQ (l.settingB, juce::Rectangle<int> (290, 14, 18, 28));
    EXPECT_EQ (l.settingA, juce::Rectangle<int> (272, 14, 18, 28));
    // t = round(10 + 46) = 56: x 64, width max(48, 272 - 56 - 14) = 202.
    EXPECT_EQ (l.presetArea, juce::Rectangle<int> (64, 14, 202, 28));
    // The arrows are cut from the two ends of the preset area, which leaves 202 - 2 * 16 = 170 for
    // the name.
    EXPECT_EQ (l.previous, juce::Rectangle<int> (64, 14, 16, 28));
    EXPECT_EQ (l.preset, juce::Rectangle<int> (80, 14, 170, 28));
    EXPECT_EQ (l.next, juce::Rectangle<int> (250, 14, 16, 28));
    // A long title leaves the preset box its minimum width.
    EXPECT_EQ (layoutTopBar (380, 300.0f, 0.0f, m, true).presetArea.getWidth(), 48);

    // The full window with a title block ending before 408.
    l = layoutTopBar (1080, 100.0f, 100.0f, m, false);
    EXPECT_FALSE (l.compact);
    EXPECT_TRUE (l.showsSubtitle);
    EXPECT_TRUE (l.showsMark);
    EXPECT_EQ (l.logoX, 16.0f);
    EXPECT_EQ (l.titleX, 56.0f);
    EXPECT_EQ (l.power, juce::Rectangle<int> (1012, 14, 52, 28));
    EXPECT_EQ (l.help, juce::Rectangle<int> (988, 14, 24, 28));
    EXPECT_EQ (l.settingB, juce::Rectangle<int> (964, 14, 24, 28));
    EXPECT_EQ (l.settingA, juce::Rectangle<int> (940, 14, 24, 28));
    // The title block ends at 56 + 100 + 20 + 100 = 276, short of 408, so 408 is used and the area
    // starts 32 after it.
    EXPECT_EQ (l.presetArea, juce::Rectangle<int> (440, 14, 240, 28));
    EXPECT_EQ (l.previous, juce::Rectangle<int> (440, 14, 28, 28));
    EXPECT_EQ (l.preset, juce::Rectangle<int> (468, 14, 184, 28));
    EXPECT_EQ (l.next, juce::Rectangle<int> (652, 14, 28, 28));

    // The switch to compact: W - 140 < l + 280 with l = max(408, e).
    EXPECT_FALSE (layoutTopBar (828, 100.0f, 100.0f, m, true).compact);
    // 827 - 140 = 687 is one less than 408 + 280 = 688; at 828 the two are equal, which still
    // counts as wide.
    EXPECT_TRUE (layoutTopBar (827, 100.0f, 100.0f, m, true).compact);
    // e = round(56 + 300.5 + 20 + 124) = 500 (halves to even).
    EXPECT_FALSE (layoutTopBar (920, 300.5f, 124.0f, m, true).compact);
    // Rounding 500.5 up to 501 would turn 920 compact as well, since 780 is less than 781.
    EXPECT_TRUE (layoutTopBar (919, 300.5f, 124.0f, m, true).compact);

    // With presets shown, narrowing first shrinks the preset box, then drops the mark.
    const int roomy = 408 + 140 + 272 + (int) std::ceil (m);
    // This width holds 408, a gap of 32, the full box of 240, the mark and the 140 on the right
    // with nothing to spare.
    l = layoutTopBar (roomy, 100.0f, 100.0f, m, true);
    EXPECT_EQ (l.presetArea.getWidth(), 240);
    EXPECT_TRUE (l.showsMark);
    l = layoutTopBar (roomy - 20, 100.0f, 100.0f, m, true);
    // 20 units short, the box goes straight from 240 to 200 instead of shrinking by just what is
    // missing.
    EXPECT_EQ (l.presetArea.getWidth(), 200);
    EXPECT_TRUE (l.showsMark);
    l = layoutTopBar (roomy - 60, 100.0f, 100.0f, m, true);
    EXPECT_EQ (l.presetArea.getWidth(), 200);
    // 60 units short, the smaller box frees 40 and the mark still lacks 20, so it goes.
    EXPECT_FALSE (l.showsMark);
    // Without presets the box keeps 240 and the mark stays.
    l = layoutTopBar (roomy - 60, 100.0f, 100.0f, m, false);
    EXPECT_EQ (l.presetArea.getWidth(), 240);
    EXPECT_TRUE (l.showsMark);
}

TEST (ProTopBar, BuildsItsButtonsAndLaysThemOut)
{
    uitest::needGui();
    ProTopBar bar ("TAVRIN", "MIX METER & REFERENCE ANALYZER");
    EXPECT_EQ (bar.previous.getButtonText(), juce::String::charToString (0x2039));
    EXPECT_EQ (bar.next.getButtonText(), juce::String::charToString (0x203a));
    EXPECT_EQ (bar.preset.getButtonText(), "Init");
    EXPECT_EQ (bar.power.getTitle(), "Power");
    EXPECT_EQ (bar.settingB.getTitle(), "Setting B");
    EXPECT_TRUE (bar.power.getToggleState());
    // One child for each of the seven buttons; title, subtitle and mark are not child components.
    EXPECT_EQ (bar.getNumChildComponents(), 7);
    EXPECT_FALSE (bar.help.getWantsKeyboardFocus());

    // Set before the size, because the resize runs the layout and that reads this flag.
    bar.showsPresets = false;
    bar.setSize (1080, 56);
    const auto expected = layoutTopBar (1080, titleWidth ("TAVRIN"), subtitleWidth ("MIX METER & REFERENCE ANALYZER"),
                                        markWidth(), false);
    EXPECT_FALSE (bar.compact);
    EXPECT_EQ (bar.showsMark, expected.showsMark);
    EXPECT_EQ (bar.presetArea, expected.presetArea);
    EXPECT_EQ (bar.power.getBounds(), expected.power);
    EXPECT_EQ (bar.help.getBounds(), juce::Rectangle<int> (988, 14, 24, 28));

    // Resizing the same bar must replace the earlier wide results, flags included.
    bar.setSize (380, 56);
    EXPECT_TRUE (bar.compact);
    EXPECT_FALSE (bar.showsSubtitle);
    EXPECT_EQ (bar.power.getX(), 326);
    EXPECT_EQ (bar.help.getX(), 308);
}

TEST (ProTopBar, PowerFlipsAndReportsItsNewState)
{
    uitest::needGui();
    ProTopBar bar ("TAVRIN", "SUB");
    bar.power.triggerClick();
    // A triggered click is posted as a message, so nothing has happened until the queue is run.
    uitest::pumpMessages();
    EXPECT_FALSE (bar.power.getToggleState()); // flips with no callback set

    std::vector<bool> reported;
    bar.onPower = [&] (bool on) { reported.push_back (on); };
    int helps = 0, settings = 0;
    bar.onHelp = [&] { ++helps; };
    // Adding slot + 1 makes a call with slot 0 count too: one click on B, slot 1, must give
    // exactly 2.
    bar.onSetting = [&] (int slot) { settings += slot + 1; };
    bar.power.triggerClick();
    bar.help.triggerClick();
    bar.settingB.triggerClick();
    uitest::pumpMessages();
    // The first click left the power off, so this one turns it on; the callback gets the state
    // after the flip.
    EXPECT_EQ (reported, std::vector<bool> { true });
    EXPECT_EQ (helps, 1);
    EXPECT_EQ (settings, 2);
}

TEST (ProTopBar, TooltipsOnAndOff)
{
    uitest::needGui();
    ProTopBar bar ("TAVRIN", "SUB");
    bar.setTooltips (true);
    EXPECT_EQ (bar.power.getTooltip(), "Power. Off = bypass");
    EXPECT_EQ (bar.settingA.getTooltip(), "Setting A. Click to compare with B");
    EXPECT_EQ (bar.preset.getTooltip(), "Preset list");
    bar.setTooltips (false);
    // Covers all seven buttons, since one left out of the switch would keep showing its text.
    for (auto* b : { &bar.previous, &bar.preset, &bar.next, &bar.settingA, &bar.settingB, &bar.help, &bar.power })
        EXPECT_TRUE (b->getTooltip().isEmpty());
    // Switching off must not lose the texts: they have to come back in full.
    bar.setTooltips (true);
    EXPECT_EQ (bar.help.getTooltip(), "Help and options");
}

TEST (ProTopBar, PaintsItsLinesOnlyWhenWide)
{
    uitest::needGui();
    ProTopBar bar ("TAVRIN", "SUB");
    bar.setSize (380, 56);
    auto image = uitest::snapshot (bar);
    // Row 55 is the last of the bar's 56, where the bottom line lies.
    EXPECT_EQ (image.getPixelAt (200, 55).getARGB(), oltrane::surface::insetEdge.getARGB());
    // The logo's diamond is amber at its centre (b + 14, 28).
    EXPECT_EQ (image.getPixelAt (26, 28).getARGB(), oltrane::amber.getARGB());

    // The gradient covers the bar and nothing beyond, even where nothing clips it.
    const auto wider = uitest::paintImage (400, 80, [&] (juce::Graphics& g) { bar.paint (g); });
    EXPECT_EQ (wider.getPixelAt (390, 30).getAlpha(), 0);
    EXPECT_EQ (wider.getPixelAt (200, 70).getAlpha(), 0);
}
