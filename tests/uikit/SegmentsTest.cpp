/*
 * Tests a row of joined buttons in stages: how wide the cells want to be, how a given row width is
 * split into whole-pixel cells, and how the assembled component takes clicks and paints. The first
 * two stages call free functions with plain numbers. The last two build a real component, so they
 * start the GUI first, and clicks need the message loop to run before their effect can be checked.
 */
#include "uikit/Segments.h"

#include "uikit/HouseFonts.h"
#include "uikit/UiTest.h"

#include <gtest/gtest.h>

using face::Button;

TEST (Segments, PreferredWidthsFollowLabelsIconsAndMargins)
{
    const auto font = oltrane::ui::sansFont (10.0f);
    auto label = [&] (const char* s) { return oltrane::ui::lineWidth (font, s) + (float) juce::String (s).length() * 1.2f; };
    // Margins count on both sides, so 6 gives the 12 below, and cells after the first expect 1
    // more. The icon list is one entry shorter than the labels, which leaves the last cell without
    // an icon.
    const auto widths = face::segmentWidths ({ "MY ROOM", "PHONE", "", "CAR" }, 6.0f, 10.0f, 1.2f,
                                             { Button::Icon::room, Button::Icon::none, Button::Icon::loop });
    ASSERT_EQ (widths.size(), 4u);
    EXPECT_FLOAT_EQ (widths[0], label ("MY ROOM") + 19.0f + 12.0f);
    EXPECT_FLOAT_EQ (widths[1], label ("PHONE") + 12.0f + 1.0f);
    EXPECT_FLOAT_EQ (widths[2], 16.0f + 12.0f + 1.0f); // icon-only loop cell
    EXPECT_FLOAT_EQ (widths[3], label ("CAR") + 12.0f + 1.0f); // no icon entry left
    EXPECT_TRUE (face::segmentWidths ({}, 6.0f, 10.0f, 1.2f, {}).empty());
}

TEST (Segments, BoundsShareTheWidthInProportionWithoutDrift)
{
    using Bounds = std::vector<juce::Rectangle<int>>;
    struct Case { const char* name; std::vector<float> widths; int w, h; Bounds expected; };
    // A border pixel on each side comes off first: 42 wide leaves 40, shared 10 to 30. A width of
    // 1 leaves nothing, so both cells collapse to zero width at x = 1.
    const Case cases[] = {
        { "equal shares", { 10, 10, 10 }, 62, 30, { { 1, 1, 20, 28 }, { 21, 1, 20, 28 }, { 41, 1, 20, 28 } } },
        // 100 / 3 = 33.33: edges at 1, 34.33, 67.67, 101 round to 1, 34, 68, 101.
        { "thirds round per edge", { 1, 1, 1 }, 102, 20, { { 1, 1, 33, 18 }, { 34, 1, 34, 18 }, { 68, 1, 33, 18 } } },
        { "proportional", { 10, 30 }, 42, 10, { { 1, 1, 10, 8 }, { 11, 1, 30, 8 } } },
        // Edges at 1, 2.5, 4: 2.5 rounds to even 2.
        { "halves to even", { 1, 1 }, 5, 10, { { 1, 1, 1, 8 }, { 2, 1, 2, 8 } } },
        { "narrower than the border", { 5, 5 }, 1, 10, { { 1, 1, 0, 8 }, { 1, 1, 0, 8 } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (face::segmentBounds (c.widths, c.w, c.h), c.expected);
    }
}

TEST (Segments, ClickReportsTheIndexAndTogglesNothing)
{
    uitest::needGui();
    face::Segments row ({ "STEREO", "MONO", "SIDE" }, 8.0f, 10.0f, 1.2f, {});
    ASSERT_EQ (row.buttons.size(), 3);
    EXPECT_TRUE (row.buttons[0]->first);
    EXPECT_FALSE (row.buttons[1]->first);
    EXPECT_TRUE (row.buttons[2]->last);
    EXPECT_EQ (row.buttons[1]->look, Button::Look::segment);
    EXPECT_EQ (row.getIndexOfChildComponent (row.buttons[2]), 2);

    row.buttons[1]->triggerClick(); // no callback yet: nothing happens
    // triggerClick posts its click as a message, so this one must be delivered before onChange is
    // set, or a 1 would lead the recorded list.
    uitest::pumpMessages();
    std::vector<int> clicks;
    row.onChange = [&] (int i) { clicks.push_back (i); };
    row.buttons[2]->triggerClick();
    row.buttons[0]->triggerClick();
    uitest::pumpMessages();
    EXPECT_EQ (clicks, (std::vector<int> { 2, 0 }));
    for (auto* cell : row.buttons)
        EXPECT_FALSE (cell->getToggleState());
}

TEST (Segments, LayoutUsesTheWidthsOwnersSet)
{
    uitest::needGui();
    face::Segments row ({ "A", "LONGER" }, 4.0f, 10.0f, 1.0f, {});
    // Equal widths replace those measured from the two unequal labels: 82 less the border is 80,
    // so 40 each. They are set before setSize, whose resize lays out the cells.
    row.widths = { 5.0f, 5.0f };
    row.setSize (82, 30);
    EXPECT_EQ (row.buttons[0]->getBounds(), juce::Rectangle<int> (1, 1, 40, 28));
    EXPECT_EQ (row.buttons[1]->getBounds(), juce::Rectangle<int> (41, 1, 40, 28));

    // The separator is drawn in the column the second cell leaves unpainted.
    row.buttons[1]->setToggleState (true, juce::dontSendNotification);
    const auto image = uitest::snapshot (row);
    EXPECT_EQ (image.getPixelAt (41, 15).getARGB(), 0xff2b323bu);
    EXPECT_EQ (image.getPixelAt (44, 4).getARGB(), 0xfff0a63cu); // the on-fill, clear of the label
}
