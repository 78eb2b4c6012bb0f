/*
 * Checks the section menu without a real mouse: the tests hand it made-up mouse events and compare
 * the callbacks it fires, the row it marks as hovered and the pixels it paints. The Menu fixture
 * logs callbacks as text in the order they come, so one joined string shows both what was reported
 * and that closing comes last. The expected y values depend on the height and order of the
 * standard rows, so a change to either needs new numbers here.
 */
#include "reference/SectionMenu.h"

#include "uikit/Palette.h"
#include "uikit/UiTest.h"

#include <gtest/gtest.h>

namespace
{
// The callbacks capture this, so a fixture has to stay where it was built: a copy would still log
// into the first one's events.
struct Menu
{
    Menu()
    {
        uitest::needGui();
        menu.rows = SectionMenu::standardRows();
        menu.setSize (SectionMenu::width, SectionMenu::height);
        menu.onPick = [this] (juce::String name) { events.add ("pick " + name); };
        menu.onRemove = [this] { events.add ("remove"); };
        menu.onClose = [this] { events.add ("close"); };
    }

    // Sends only the mouseUp, with no press before it. x stays at 90, so y alone decides the row.
    void release (int y)
    {
        const juce::Point<float> at (90.0f, (float) y);
        menu.mouseUp (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, {}, 0.0f, 0.0f, 0.0f, 0.0f,
                                        0.0f, &menu, &menu, juce::Time(), at, juce::Time(), 1, false));
    }

    SectionMenu menu;
    juce::StringArray events;
};
} // namespace

TEST (SectionMenu, ReleasesPickRemoveOrLeaveItOpen)
{
    const struct
    {
        int y;
        const char* events;
    } cases[] = {
        { 5, "" },                       // above the first row
        { 6, "pick INTRO,close" },
        { 187, "pick OUTRO,close" },     // last name row: 162..188
        { 188, "" },                     // the gap before REMOVE SECTION
        { 198, "" },
        { 199, "remove,close" },
        { 224, "remove,close" },
        { 225, "" },                     // below the last row
        { 40, "pick VERSE,close" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.y);
        Menu m;
        m.menu.current = "VERSE"; // the name the section has: picking it still renames and closes
        m.release (c.y);
        EXPECT_EQ (m.events.joinIntoString (","), c.events);
    }
}

// The current name's row is amber, also while the mouse is over it; the others are ink.
TEST (SectionMenu, CurrentRowIsAmberEvenWhenHovered)
{
    Menu m;
    m.menu.current = "CHORUS";
    // hover holds the top y of a row, not its index: 6 + 3 x 26 = 84.
    m.menu.hover = 84; // the CHORUS row
    const auto image = uitest::snapshot (m.menu);
    uitest::savePng (image, "section-menu");
    // Counts the pixels within 15 of the colour on each channel, so letter edges blended further
    // into the background are left out.
    const auto count = [&] (int top, juce::Colour colour) {
        int n = 0;
        for (int y = top; y < top + SectionMenu::rowHeight; ++y)
            for (int x = 32; x < 170; ++x)
            {
                const auto p = image.getPixelAt (x, y);
                if (std::abs (p.getRed() - colour.getRed()) < 16 && std::abs (p.getGreen() - colour.getGreen()) < 16
                    && std::abs (p.getBlue() - colour.getBlue()) < 16)
                    ++n;
            }
        return n;
    };
    EXPECT_GT (count (84, face::selected), 20);
    EXPECT_EQ (count (84, face::ink), 0);
    EXPECT_EQ (count (32, face::selected), 0);
    EXPECT_GT (count (32, face::ink), 20);
    EXPECT_EQ (image.getPixelAt (100, 86), juce::Colour (0xff252b33)) << "hover band";
    EXPECT_EQ (image.getPixelAt (100, 193), juce::Colour (0xff2b323b)) << "separator";
}

TEST (SectionMenu, HoverFollowsTheRowUnderTheMouse)
{
    Menu m;
    // 60 lies in the row 58..84, so hover becomes 58; 190 falls in the gap between 188 and 199 and
    // gives -1.
    for (auto [y, hover] : { std::pair { 60, 58 }, std::pair { 190, -1 }, std::pair { 200, 199 } })
    {
        const juce::Point<float> at (90.0f, (float) y);
        m.menu.mouseMove (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, {}, 0.0f, 0.0f, 0.0f,
                                            0.0f, 0.0f, &m.menu, &m.menu, juce::Time(), at, juce::Time(), 0, false));
        EXPECT_EQ (m.menu.hover, hover) << y;
    }
}
