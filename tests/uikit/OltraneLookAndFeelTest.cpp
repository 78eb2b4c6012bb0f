/*
 * Checks the house look at two levels: the colours and sizes it reports, and the pixels it paints
 * for menu rows and buttons. Most tests build the look in its Bare form and call its drawing
 * methods directly on an image, with no window or open menu. One test instead builds full looks
 * and follows the shared object they hold, which supplies the desktop's default look for as long
 * as one of them lives.
 */
#include "uikit/OltraneLookAndFeel.h"

#include "uikit/HouseFonts.h"
#include "uikit/UiTest.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
// Skips pixels that are not fully opaque, so the soft edges of glyphs on a transparent image add
// no blended colours. An empty set means nothing solid was drawn there.
std::set<juce::uint32> solidColours (const juce::Image& image, juce::Rectangle<int> area)
{
    std::set<juce::uint32> colours;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (auto p = image.getPixelAt (x, y); p.getAlpha() == 255)
                colours.insert (p.getARGB());
    return colours;
}

// Paints one menu row, neither a separator nor with a submenu. A null colour leaves the text
// colour to the look, and a null icon leaves the mark area to the tick alone.
juce::Image menuItem (OltraneLookAndFeel& look, bool active, bool highlighted, bool ticked,
                      const juce::Drawable* icon, const juce::Colour* colour)
{
    return uitest::paintImage (200, 24, [&] (juce::Graphics& g)
    {
        look.drawPopupMenuItem (g, { 0, 0, 200, 24 }, false, active, highlighted, ticked, false, "Show tooltips", {},
                                icon, colour);
    });
}
} // namespace

TEST (OltraneLookAndFeel, SetsTheHouseColours)
{
    uitest::needGui();
    // The Bare form takes no share in the desktop-wide default, so house stays null.
    OltraneLookAndFeel look { OltraneLookAndFeel::Bare {} };
    EXPECT_EQ (look.house, nullptr);
    struct Case { int id; juce::uint32 argb; };
    const Case cases[] = {
        { 0x1001400, 0xfff0a63c }, { 0x1001700, 0x00000000 }, { 0x1001500, 0x00000000 }, { 0x1001600, 0x4cf0a63c },
        { 0x1000b00, 0x00000000 }, { 0x1000a00, 0xffc9ced6 }, { 0x1000c00, 0xff2e343c }, { 0x1000e00, 0xff6d7683 },
        { 0x1000700, 0xff1d2127 }, { 0x1000600, 0xffc9ced6 }, { 0x1000900, 0x12ffffff }, { 0x1000800, 0xffffffff },
        { 0x1000601, 0xffaeb5bf }, { 0x1001800, 0xff1d2127 }, { 0x1001810, 0xffc9ced6 }, { 0x1001820, 0xff2e343c },
        { 0x1000102, 0xffc9ced6 }, { 0x1000103, 0xfff0a63c }, { 0x1000281, 0xffc9ced6 }, { 0x1001b00, 0xff262b32 },
        { 0x1001c00, 0xffc9ced6 }, { 0x1001c10, 0xff2e343c },
    };
    for (const auto& c : cases)
    {
        // Traced in hex so that a failing id can be found in the table above.
        SCOPED_TRACE (juce::String::toHexString (c.id).toStdString());
        EXPECT_EQ (look.findColour (c.id).getARGB(), c.argb);
    }
    EXPECT_EQ (look.getPopupMenuFont().getHeight(), oltrane::ui::sansFont (12.5f).getHeight());
    EXPECT_EQ (look.getPopupMenuBorderSizeWithOptions ({}), 6);
}

TEST (OltraneLookAndFeel, OneHouseDefaultWhileAnyEditorHoldsIt)
{
    uitest::needGui();
    auto& desktop = juce::Desktop::getInstance();
    // Weak, because a shared pointer here would itself keep the default alive and the expiry check
    // below could not pass.
    std::weak_ptr<OltraneLookAndFeel::HouseDefault> watch;
    {
        auto first = std::make_unique<OltraneLookAndFeel>();
        auto second = std::make_unique<OltraneLookAndFeel>();
        ASSERT_NE (first->house, nullptr);
        EXPECT_EQ (first->house, second->house);
        EXPECT_EQ (&desktop.getDefaultLookAndFeel(), &first->house->look);
        watch = first->house;

        // The default look belongs to the shared object and not to the editor that came first, so
        // it must outlive that editor.
        first.reset();
        EXPECT_FALSE (watch.expired());
        EXPECT_EQ (&desktop.getDefaultLookAndFeel(), &second->house->look);
    }
    EXPECT_TRUE (watch.expired());
    // With the last holder gone, the desktop must no longer point at the destroyed look.
    EXPECT_EQ (dynamic_cast<OltraneLookAndFeel*> (&desktop.getDefaultLookAndFeel()), nullptr);

    // The next editor makes a new one.
    OltraneLookAndFeel again;
    EXPECT_EQ (&desktop.getDefaultLookAndFeel(), &again.house->look);
}

TEST (OltraneLookAndFeel, PopupMenuItemColours)
{
    uitest::needGui();
    OltraneLookAndFeel look { OltraneLookAndFeel::Bare {} };
    const juce::Rectangle<int> text (32, 4, 140, 16);

    // Comparing whole sets also demands that some solid text was drawn, since an empty set would
    // not match.
    EXPECT_EQ (solidColours (menuItem (look, true, false, false, nullptr, nullptr), text),
               std::set<juce::uint32> { 0xffc9ced6 });
    EXPECT_EQ (solidColours (menuItem (look, false, false, false, nullptr, nullptr), text),
               std::set<juce::uint32> { 0xff98a1ad });
    const juce::Colour given (0xff5fe08a);
    // A colour passed in wins over the inactive grey and is used without dimming.
    EXPECT_EQ (solidColours (menuItem (look, false, false, false, nullptr, &given), text),
               std::set<juce::uint32> { 0xff5fe08a });

    // Ticked with an icon: the amber dot, not the icon.
    juce::DrawablePath icon;
    juce::Path square;
    square.addRectangle (0, 0, 10, 10);
    icon.setPath (square);
    icon.setFill (juce::Colours::red);
    const juce::Rectangle<int> mark (6, 2, 16, 20);
    const auto ticked = menuItem (look, true, false, true, &icon, nullptr);
    EXPECT_EQ (ticked.getPixelAt (16, 12).getARGB(), 0xfff0a63cu);
    EXPECT_FALSE (solidColours (ticked, mark).count (0xffff0000));
    // The same icon without the tick does put red in this area, so its absence above is due to the
    // tick.
    EXPECT_TRUE (solidColours (menuItem (look, true, false, false, &icon, nullptr), mark).count (0xffff0000));
}

TEST (OltraneLookAndFeel, MenuTextBoxIsNeverNegative)
{
    using oltrane::ui::popupMenuTextBox;
    // The text starts 28 in from the left and ends 6 before the right edge, or 18 before it with
    // the flag set: 192 - 28 - 18 = 146.
    EXPECT_EQ (popupMenuTextBox ({ 4, 1, 192, 22 }, false), juce::Rectangle<int> (32, 1, 158, 22));
    EXPECT_EQ (popupMenuTextBox ({ 4, 1, 192, 22 }, true), juce::Rectangle<int> (32, 1, 146, 22));
    EXPECT_EQ (popupMenuTextBox ({ 4, 1, 0, 22 }, false), juce::Rectangle<int> (32, 1, 0, 22));
    // 10 - 28 - 18 is below zero, so the width becomes 0 while x stays at 4 + 28.
    EXPECT_EQ (popupMenuTextBox ({ 4, 1, 10, 22 }, true), juce::Rectangle<int> (32, 1, 0, 22));
}

TEST (OltraneLookAndFeel, TextButtonOutlineFollowsToggleNotColour)
{
    uitest::needGui();
    OltraneLookAndFeel look { OltraneLookAndFeel::Bare {} };
    juce::TextButton button ("OK");
    button.setSize (60, 24);
    // Holds the button by reference, so a toggle made later shows in the next call.
    auto draw = [&] (juce::Colour asked)
    {
        return uitest::paintImage (60, 24, [&] (juce::Graphics& g) { look.drawButtonBackground (g, button, asked, false, false); });
    };
    EXPECT_EQ (draw (juce::Colours::red).getPixelAt (30, 12).getARGB(), 0xff1e2228u);
    // Column 0 at half height hits the outline well away from the corners.
    EXPECT_EQ (draw (juce::Colours::red).getPixelAt (0, 12).getARGB(), 0xff2e343cu);
    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_TRUE (uitest::samePixels (draw (juce::Colours::red), draw (juce::Colours::blue)));
    EXPECT_EQ (draw (juce::Colours::red).getPixelAt (0, 12).getARGB(), 0xfff0a63cu);
}
