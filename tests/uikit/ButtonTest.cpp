/*
 * Tests the button's measures and content layout as plain functions, then its painting by reading
 * pixels back from images. The painting tests set a look and a state, render through paintButton
 * or drawIcon, and compare single pixels, sets of opaque colours or whole pictures. Fills are
 * sampled near the top edge, clear of the label, so that text cannot disturb the reading.
 */
#include "uikit/Button.h"

#include "uikit/Drawing.h"
#include "uikit/HouseFonts.h"
#include "uikit/Palette.h"
#include "uikit/UiTest.h"

#include <gtest/gtest.h>

#include <set>

using face::Button;

namespace
{
// Calls the button's paint method directly, so the hover state is whatever the caller passes and
// no mouse is involved. The pressed state is not exercised: its flag is fixed to false.
juce::Image paintButton (Button& b, int w, int h, bool highlighted = false)
{
    b.setSize (w, h);
    return uitest::paintImage (w, h, [&] (juce::Graphics& g) { b.paintButton (g, highlighted, false); });
}

// The colour of the fully covered pixels in area: text and strokes are anti-aliased at their
// edges, so only their solid middles carry the exact colour.
std::set<juce::uint32> solidColours (const juce::Image& image, juce::Rectangle<int> area)
{
    // Comparing with a one-element set demands that the label has exactly one solid colour;
    // count() only asks that a colour is present, for areas where a fill adds its own.
    std::set<juce::uint32> colours;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (auto p = image.getPixelAt (x, y); p.getAlpha() == 255)
                colours.insert (p.getARGB());
    return colours;
}
} // namespace

TEST (Button, GeometryHelpers)
{
    // The advance is the icon's width plus a gap of 5, so 14 gives 19, except that no icon
    // advances by 0 although its width is still 14. The value 42 is no listed icon and gets the
    // measures 14 and 19.
    struct Case { Button::Icon icon; float width, advance; };
    const Case cases[] = {
        { Button::Icon::none, 14, 0 },    { Button::Icon::room, 14, 19 },  { Button::Icon::phone, 14, 19 },
        { Button::Icon::desk, 18, 23 },   { Button::Icon::car, 14, 19 },   { Button::Icon::resume, 22, 27 },
        { Button::Icon::fromStart, 22, 27 }, { Button::Icon::loop, 16, 21 }, { Button::Icon::play, 9, 14 },
        { Button::Icon::stop, 9, 14 },    { (Button::Icon) 42, 14, 19 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int) c.icon);
        EXPECT_EQ (face::iconWidth (c.icon), c.width);
        EXPECT_EQ (face::iconAdvance (c.icon), c.advance);
    }

    // round(1.025 x 11) = 11, round(0.275 x 11) = 3: 4 below the middle; at 10: 10 and 3.
    EXPECT_FLOAT_EQ (face::labelBaseline (28.0f, 11.0f), 18.0f);
    // The baseline lies below the middle by half the difference of the two rounded values: (10 -
    // 3) / 2 = 3.5, added to 11.
    EXPECT_FLOAT_EQ (face::labelBaseline (22.0f, 10.0f), 14.5f);
    // 0.275 x 2 = 0.55 rounds up, 1.025 x 2 = 2.05 rounds down.
    EXPECT_FLOAT_EQ (face::labelBaseline (0.0f, 2.0f), 0.5f);

    EXPECT_EQ (face::fadeColour (juce::Colour (0xff102030), 0.38f).getARGB(), 0x61102030u); // 96.9 -> 97
    // A colour that is already half transparent keeps its alpha at factor 1, so the fade
    // multiplies the alpha and does not replace it.
    EXPECT_EQ (face::fadeColour (juce::Colour (0x80102030), 1.0f).getARGB(), 0x80102030u);
}

TEST (Button, ContentLayout)
{
    const juce::Rectangle<float> area (0, 0, 100, 28);
    const auto seg = juce::Rectangle<float> (1, 0, 99, 28);

    // No icon: the label is centred on the area.
    auto c = face::buttonContent (Button::Look::plain, Button::Icon::none, false, false, 30, area, 100, 28);
    EXPECT_TRUE (c.labelCentred);
    // For a centred label labelX is the middle of the text; beside an icon or glyph it is the left
    // edge.
    EXPECT_FLOAT_EQ (c.labelX, 50.0f);
    c = face::buttonContent (Button::Look::segment, Button::Icon::none, false, false, 30, seg, 100, 28);
    // The segment's area starts at 1 and is 99 wide, which puts its middle at 1 + 49.5.
    EXPECT_FLOAT_EQ (c.labelX, 50.5f);

    // Icon alone: centred in the area.
    c = face::buttonContent (Button::Look::segment, Button::Icon::loop, false, true, 0, area, 100, 28);
    // (100 - 16) / 2 = 42 across and (28 - 14) / 2 = 7 down.
    EXPECT_EQ (c.iconBox, juce::Rectangle<float> (42, 7, 16, 14));

    // Icon and label centred together with a 5-unit gap.
    c = face::buttonContent (Button::Look::segment, Button::Icon::phone, false, false, 40, area, 100, 28);
    // Icon 14, gap 5 and label 40 make 59, so the group starts at (100 - 59) / 2 = 20.5 and the
    // label at 20.5 + 19 = 39.5.
    EXPECT_EQ (c.iconBox, juce::Rectangle<float> (20.5f, 7, 14, 14));
    EXPECT_FLOAT_EQ (c.labelX, 39.5f);
    EXPECT_FALSE (c.labelCentred);

    // Listen: glyph, optional swatch, label; a transparent accent is 19 units narrower.
    c = face::buttonContent (Button::Look::listen, Button::Icon::desk, true, false, 40, area, 100, 28);
    // Glyph 13, gap 11, swatch 9, gap 8 and label 40 make 81, which leaves 9.5 on either side.
    EXPECT_EQ (c.glyph, juce::Rectangle<float> (9.5f, 7.5f, 13, 13));
    EXPECT_EQ (c.swatch, juce::Rectangle<float> (33.5f, 9.5f, 9, 9));
    EXPECT_FLOAT_EQ (c.labelX, 50.5f);
    // A listen button draws its glyph in place of an icon, so the desk icon passed in gets no box.
    EXPECT_TRUE (c.iconBox.isEmpty());
    c = face::buttonContent (Button::Look::listen, Button::Icon::none, false, false, 40, area, 100, 28);
    // Without the swatch a single gap of 9 remains: 13 + 9 + 40 = 62, which leaves 19 on either
    // side.
    EXPECT_EQ (c.glyph, juce::Rectangle<float> (19.0f, 7.5f, 13, 13));
    EXPECT_TRUE (c.swatch.isEmpty());
    EXPECT_FLOAT_EQ (c.labelX, 41.0f);
}

// The painting tests below build on these defaults: they leave onFill and onText alone and expect
// the palette's selected colours in the on state.
TEST (Button, ConstructionDefaults)
{
    uitest::needGui();
    Button b ("RESET", Button::Look::plain);
    EXPECT_EQ (b.getButtonText(), "RESET");
    EXPECT_EQ (b.getName(), "RESET");
    EXPECT_FALSE (b.getWantsKeyboardFocus());
    EXPECT_EQ (b.fontSize, 11.0f);
    EXPECT_EQ (b.tracking, 1.3f);
    EXPECT_EQ (b.accent.getAlpha(), 0);
    EXPECT_EQ (b.onFill, face::selected);
    EXPECT_EQ (b.onText, face::onSelected);
    EXPECT_EQ (b.icon, Button::Icon::none);
}

TEST (Button, FillsOutlinesAndLabelColoursByState)
{
    uitest::needGui();
    // The box keeps clear of the outline, so with no fill behind it the only opaque colour found
    // in it is the label's.
    const juce::Rectangle<int> label (20, 8, 60, 14);

    Button plain ("OK", Button::Look::plain);
    auto image = paintButton (plain, 100, 28);
    EXPECT_EQ (image.getPixelAt (50, 3).getAlpha(), 0);                 // no fill when off
    EXPECT_EQ (image.getPixelAt (0, 14).getARGB(), 0xff3a424cu);         // outline at rest
    EXPECT_EQ (solidColours (image, label), std::set<juce::uint32> { face::quiet.getARGB() });
    image = paintButton (plain, 100, 28, true);
    EXPECT_EQ (image.getPixelAt (0, 14).getARGB(), 0xffaeb5bfu);         // hovered outline
    EXPECT_EQ (solidColours (image, label), std::set<juce::uint32> { face::ink.getARGB() });

    plain.setToggleState (true, juce::dontSendNotification);
    image = paintButton (plain, 100, 28);
    EXPECT_EQ (image.getPixelAt (50, 3).getARGB(), face::selected.getARGB());
    // The fill is opaque too and shares the box with the text, so the label's colour need only be
    // among those found.
    EXPECT_TRUE (solidColours (image, label).count (face::onSelected.getARGB()));

    // Outline when on: no fill, amber outline and label.
    plain.outlineWhenOn = true;
    image = paintButton (plain, 100, 28);
    EXPECT_EQ (image.getPixelAt (50, 3).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (0, 14).getARGB(), face::selected.getARGB());
    EXPECT_EQ (solidColours (image, label), std::set<juce::uint32> { face::selected.getARGB() });

    // Dark: label and outline dark whatever the state.
    Button dark ("OK", Button::Look::raised);
    dark.dark = true;
    // Painted as hovered, because that state would otherwise brighten both the outline and the
    // label.
    image = paintButton (dark, 100, 28, true);
    EXPECT_EQ (image.getPixelAt (0, 14).getARGB(), face::onSelected.getARGB());
    EXPECT_TRUE (solidColours (image, label).count (face::onSelected.getARGB()));
}

TEST (Button, SegmentOffDrawsOnlyItsLabel)
{
    uitest::needGui();
    Button cell ("MONO", Button::Look::segment);
    // Not the first cell of its row, so the fill checked further down has to begin at column 1.
    cell.first = false;
    auto image = paintButton (cell, 80, 30);
    const juce::Rectangle<int> label (10, 8, 60, 14);
    // Equal counts for the whole image and for the label's box mean that nothing is painted
    // outside the box, neither fill nor outline.
    EXPECT_EQ (uitest::inkedPixels (image) , uitest::inkedPixels (image, label));
    EXPECT_EQ (solidColours (image, label), std::set<juce::uint32> { face::dim.getARGB() });
    EXPECT_EQ (solidColours (paintButton (cell, 80, 30, true), label), std::set<juce::uint32> { face::ink.getARGB() });

    // On: the fill leaves the first column to the separator and rounds no corner in the middle.
    cell.setToggleState (true, juce::dontSendNotification);
    image = paintButton (cell, 80, 30);
    EXPECT_EQ (image.getPixelAt (0, 15).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (1, 0).getARGB(), face::selected.getARGB());
    EXPECT_GE (image.getPixelAt (79, 29).getAlpha(), 250); // square corner (edge anti-aliasing aside)
    cell.last = true;
    image = paintButton (cell, 80, 30);
    EXPECT_LT (image.getPixelAt (79, 29).getAlpha(), 128); // rounded right corner
}

TEST (Button, DisabledFadesAllButTheAmberFills)
{
    uitest::needGui();
    juce::Component parent;
    Button raised ("OFF", Button::Look::raised);
    parent.addAndMakeVisible (raised);
    parent.setEnabled (false); // disabled through a parent counts too

    auto image = paintButton (raised, 100, 28);
    EXPECT_EQ (image.getPixelAt (50, 3).getAlpha(), 97);  // gradient at 38 %
    raised.setToggleState (true, juce::dontSendNotification);
    image = paintButton (raised, 100, 28);
    // The on fill keeps its full alpha although the button is still disabled.
    EXPECT_EQ (image.getPixelAt (50, 3).getARGB(), face::selected.getARGB());

    Button cell ("A", Button::Look::segment);
    parent.addAndMakeVisible (cell);
    cell.first = true;
    // A colour other than the default shows that the exemption covers whatever onFill holds, not
    // just the amber.
    cell.onFill = juce::Colour (0xff5fe08a);
    cell.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (paintButton (cell, 40, 20).getPixelAt (20, 2).getARGB(), 0xff5fe08au);
}

TEST (Button, IconsDrawInsideTheirBox)
{
    uitest::needGui();
    const Button::Icon icons[] = { Button::Icon::room, Button::Icon::phone, Button::Icon::desk, Button::Icon::car,
                                   Button::Icon::resume, Button::Icon::fromStart, Button::Icon::loop,
                                   Button::Icon::play, Button::Icon::stop };
    // Holds the pictures so far, so each new icon is compared with all earlier ones and two that
    // look alike are caught.
    std::vector<juce::Image> drawn;
    for (auto icon : icons)
    {
        SCOPED_TRACE ((int) icon);
        const juce::Rectangle<float> box (10, 10, face::iconWidth (icon), 14);
        // The image leaves room on all sides of the box, so paint that strays past it is counted
        // instead of being cut off.
        auto image = uitest::paintImage (60, 40, [&] (juce::Graphics& g) { Button::drawIcon (g, icon, box, face::ink); });
        // An icon that drew nothing would pass the box check below with 0 equal to 0.
        EXPECT_GT (uitest::inkedPixels (image), 10);
        // Strokes may spill half their width past the box.
        EXPECT_EQ (uitest::inkedPixels (image), uitest::inkedPixels (image, box.expanded (1.5f).getSmallestIntegerContainer()));
        for (const auto& other : drawn)
            EXPECT_FALSE (uitest::samePixels (image, other));
        drawn.push_back (image);
    }
    // Any value outside the list is the car wheel.
    auto wheel = [] (Button::Icon icon)
    {
        return uitest::paintImage (40, 40, [&] (juce::Graphics& g) { Button::drawIcon (g, icon, { 5, 5, 14, 14 }, face::ink); });
    };
    // Both pictures come from the same helper with the same box and colour, so only the icon value
    // can make them differ.
    EXPECT_TRUE (uitest::samePixels (wheel ((Button::Icon) 0), wheel (Button::Icon::car)));
    EXPECT_TRUE (uitest::samePixels (wheel ((Button::Icon) 12), wheel (Button::Icon::car)));
}
