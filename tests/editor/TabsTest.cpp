#include "editor/Tabs.h"

#include "uikit/HouseFonts.h"
#include "uikit/Palette.h"
#include "uikit/UiTest.h"

#include <gtest/gtest.h>

TEST (Tabs, TabsTileTheRowOneUnitInWithoutGaps)
{
    const auto four = Tabs::tabBounds (1048, 62, 4);
    ASSERT_EQ (four.size(), 4u);
    EXPECT_EQ (four[0], juce::Rectangle<int> (1, 1, 261, 60));
    EXPECT_EQ (four[3].getRight(), 1047);
    for (size_t i = 1; i < four.size(); ++i)
        EXPECT_EQ (four[i].getX(), four[i - 1].getRight()) << i;

    const auto three = Tabs::tabBounds (102, 10, 3); // 100 units for 3 tabs: 33, 33, 34
    EXPECT_EQ (three[0].getWidth(), 33);
    EXPECT_EQ (three[1].getWidth(), 33);
    EXPECT_EQ (three[2].getWidth(), 34);

    EXPECT_TRUE (Tabs::tabBounds (100, 60, 0).empty());
    for (auto r : Tabs::tabBounds (1, 1, 4)) // smaller than its border: empty tabs, never negative
        EXPECT_TRUE (r.getWidth() == 0 && r.getHeight() == 0);
}

TEST (Tabs, ResultLineDrawsWhatFitsInTurn)
{
    uitest::needGui();
    const auto font = oltrane::ui::monoFont (12.0f);
    const float room = 200.0f - 16.0f - 16.0f; // a 200-wide tab whose name starts at 16: 168 units

    // A short text alone, unshortened, in the good colour.
    auto pieces = Tabs::resultPieces ({ "-14.0 LUFS", {}, {}, true }, 16.0f, 200.0f, false);
    ASSERT_EQ (pieces.size(), 1u);
    EXPECT_EQ (pieces[0].text, "-14.0 LUFS");
    EXPECT_EQ (pieces[0].colour, face::good);
    EXPECT_EQ (pieces[0].x, 16.0f);

    // The three parts follow each other; on the lit tab plain parts are lighter.
    pieces = Tabs::resultPieces ({ "TP ", "+0.6", " dBTP", false }, 17.0f, 200.0f, true);
    ASSERT_EQ (pieces.size(), 3u);
    EXPECT_EQ (pieces[0].colour, face::title);
    EXPECT_EQ (pieces[1].colour, face::over);
    EXPECT_EQ (pieces[2].colour, face::title);
    EXPECT_FLOAT_EQ (pieces[1].x, 17.0f + oltrane::ui::lineWidth (font, "TP "));
    EXPECT_FLOAT_EQ (pieces[2].x, pieces[1].x + oltrane::ui::lineWidth (font, "+0.6"));
    EXPECT_EQ (Tabs::resultPieces ({ "TP ", {}, " dBTP", false }, 17.0f, 200.0f, false)[0].colour, face::dim);

    // A text that leaves 20 units or less: nothing else is drawn, not even shortened.
    juce::String longText;
    while (oltrane::ui::lineWidth (font, longText) < room - 15.0f)
        longText << "x";
    pieces = Tabs::resultPieces ({ longText, "over", "after", false }, 16.0f, 200.0f, false);
    ASSERT_EQ (pieces.size(), 1u);
    EXPECT_EQ (pieces[0].text, longText);

    // Too long for the line: shortened with "...".
    pieces = Tabs::resultPieces ({ longText + longText, {}, {}, false }, 16.0f, 200.0f, false);
    ASSERT_EQ (pieces.size(), 1u);
    EXPECT_TRUE (pieces[0].text.endsWith ("..."));

    EXPECT_TRUE (Tabs::resultPieces ({}, 16.0f, 200.0f, false).empty());
    EXPECT_TRUE (Tabs::resultPieces ({ "text", {}, {}, false }, 16.0f, 50.0f, false).empty()); // 18 units of room
}

TEST (Tabs, ClicksReportTheTabAndTheSameResultRepaintsNothing)
{
    uitest::needGui();
    Tabs row ({ "METERS", "CHECK", "REFERENCE", "RELEASE" });
    row.setBounds (0, 0, 1048, 62);
    std::vector<int> clicked;
    row.onChange = [&] (int i) { clicked.push_back (i); };

    row.tabs[2]->setToggleState (true, juce::dontSendNotification); // the editor lighting a tab
    row.tabs[2]->triggerClick();
    row.tabs[2]->triggerClick(); // the shown tab again
    uitest::pumpMessages();
    EXPECT_EQ (clicked, (std::vector<int> { 2, 2 }));

    const Tabs::Result r { "3 to fix", {}, {}, false };
    row.setResult (1, r);
    EXPECT_EQ (row.tabs[1]->result, r);
    row.setResult (1, Tabs::Result { "3 to fix", {}, {}, true });
    EXPECT_TRUE (row.tabs[1]->result.good);
    row.setResult (7, r); // no such tab: ignored
}

// The lit tab's amber bar follows its rounded corners at the ends of the row only.
TEST (Tabs, LitTabsRoundOnlyTheRowsOuterCorners)
{
    uitest::needGui();
    Tabs row ({ "METERS", "CHECK", "REFERENCE", "RELEASE" });
    row.setBounds (0, 0, 1048, 62);
    for (int t : { 0, 1, 3 })
    {
        SCOPED_TRACE (t);
        for (auto* tab : row.tabs)
            tab->setToggleState (tab == row.tabs[t], juce::dontSendNotification);
        const auto image = uitest::snapshot (row);
        const auto b = row.tabs[t]->getBounds();
        const auto amber = [&] (int x, int y) { return image.getPixelAt (x, y).getRed() > 0xc0 && image.getPixelAt (x, y).getBlue() < 0x80; };
        EXPECT_TRUE (amber (b.getCentreX(), b.getY() + 1));
        EXPECT_EQ (amber (b.getX() + 1, b.getY()), t == 1 || t == 3);  // square left corner unless first
        EXPECT_EQ (amber (b.getRight() - 1, b.getY()), t == 0 || t == 1); // square right corner unless last
    }
}
