#include "editor/Layout.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vandle::layout;

// One scale for both axes; the other axis of the canvas grows so the window has no bars.
TEST (Layout, CanvasFitsTheWindowWithOneScale)
{
    struct Case { const char* name; int w, h; float scale; int canvasW, canvasH; };
    const Case cases[] = {
        { "design size", 1080, 790, 1.0f, 1080, 790 },
        { "wider: scale 1, a wider canvas", 1620, 790, 1.0f, 1620, 790 },
        { "smallest width", 810, 592, 592.0f / 790.0f, 1081, 790 },
        { "largest", 2560, 1600, 1600.0f / 790.0f, 1264, 790 },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto fit = fitFullCanvas (c.w, c.h);
        ASSERT_TRUE (fit.has_value());
        EXPECT_FLOAT_EQ (fit->scale, c.scale);
        EXPECT_EQ (fit->width, c.canvasW);
        EXPECT_EQ (fit->height, c.canvasH);
        // The scaled canvas covers the window to within half a design unit.
        EXPECT_NEAR (fit->width * fit->scale, c.w, fit->scale / 2.0f + 1e-3f);
        EXPECT_NEAR (fit->height * fit->scale, c.h, fit->scale / 2.0f + 1e-3f);
    }
}

// A window the host has not sized yet must not give a zero scale (a singular transform) or a
// canvas of infinite or NaN size.
TEST (Layout, WindowsUnderOnePixelAreIgnored)
{
    EXPECT_FALSE (fitFullCanvas (0, 0).has_value());
    EXPECT_FALSE (fitFullCanvas (1080, 0).has_value());
    EXPECT_FALSE (fitFullCanvas (-5, 790).has_value());
    EXPECT_FALSE (miniScale (0).has_value());
    ASSERT_TRUE (miniScale (760).has_value());
    EXPECT_FLOAT_EQ (*miniScale (760), 2.0f);

    const auto tiny = fitFullCanvas (1, 1);
    ASSERT_TRUE (tiny.has_value());
    EXPECT_GT (tiny->scale, 0.0f);
    EXPECT_TRUE (std::isfinite (tiny->scale));
}

TEST (Layout, FullCanvasAtTheDesignSize)
{
    const auto l = layoutFull (1080, 790, 60, 70, 300, 400);
    EXPECT_EQ (l.bar, juce::Rectangle<int> (0, 0, 1080, 56));
    EXPECT_EQ (l.tabs, juce::Rectangle<int> (16, 68, 1048, 62));
    EXPECT_EQ (l.panels, juce::Rectangle<int> (16, 142, 1048, 576));
    EXPECT_EQ (l.listenArea, juce::Rectangle<float> (16, 730, 1048, 48));
    EXPECT_EQ (l.rowCentre, 754);
    EXPECT_EQ (l.miniButton, juce::Rectangle<int> (36, 740, 60, 28));
    EXPECT_EQ (l.resetButton, juce::Rectangle<int> (104, 740, 70, 28));
    EXPECT_EQ (l.deviceRow, juce::Rectangle<int> (644, 738, 400, 32));
    EXPECT_EQ (l.deviceRow.getRight(), 1080 - 36);
    EXPECT_EQ (l.modeRow, juce::Rectangle<int> (328, 738, 300, 32));
}

TEST (Layout, WiderCanvasWidensPanelsAndKeepsTheRowsAnchored)
{
    const auto l = layoutFull (1620, 790, 60, 70, 300, 400);
    EXPECT_EQ (l.panels, juce::Rectangle<int> (16, 142, 1588, 576));
    EXPECT_EQ (l.deviceRow.getRight(), 1620 - 36);
    EXPECT_EQ (l.miniButton.getX(), 36);

    // A taller canvas gives the panels the extra height; the row stays at the bottom.
    const auto tall = layoutFull (1080, 990, 60, 70, 300, 400);
    EXPECT_EQ (tall.panels.getHeight(), 776);
    EXPECT_EQ (tall.listenArea.getBottom(), 990 - 12);
}

// Each part takes what is left: nothing negative, nothing NaN, however small the canvas.
TEST (Layout, SmallCanvasesGiveEmptyPartsNeverNegativeOnes)
{
    for (auto [w, h] : { std::pair { 0, 0 }, std::pair { 20, 60 }, std::pair { 1080, 100 }, std::pair { 1080, 200 } })
    {
        SCOPED_TRACE (juce::String (w) + " x " + juce::String (h));
        const auto l = layoutFull (w, h, 60, 70, 2, 2);
        for (auto r : { l.bar, l.tabs, l.panels, l.listenArea.toNearestInt() })
        {
            EXPECT_GE (r.getWidth(), 0);
            EXPECT_GE (r.getHeight(), 0);
            EXPECT_LE (r.getBottom(), std::max (h, 0));
        }
    }
    const auto l = layoutFull (1080, 100, 60, 70, 2, 2);
    EXPECT_EQ (l.bar.getHeight(), 56);
    EXPECT_EQ (l.tabs.getHeight(), 32); // 100 - 56 - 12
    EXPECT_EQ (l.panels.getHeight(), 0);
    EXPECT_EQ (l.listenArea.getHeight(), 0.0f);
}

TEST (Layout, RowWidthIsTheCellsPlusTheBorder)
{
    EXPECT_EQ (rowWidth ({}), 2); // a row without cells
    EXPECT_EQ (rowWidth ({ 40.25f, 40.25f }), 82);
    EXPECT_EQ (rowWidth ({ 10.5f }), 12); // 12.5 rounds to even
    EXPECT_EQ (rowWidth ({ 11.5f }), 14); // 13.5 rounds to even
}

TEST (Layout, ViewChangeRepaintsThePanelsAndTheListeningRowOnly)
{
    const auto l = layoutFull (1080, 790, 60, 70, 300, 400);
    EXPECT_EQ (viewChangeArea (l, 1080, 790), juce::Rectangle<int> (16, 142, 1048, 636));

    // With no room left for the panels, the row alone: an empty rectangle joins nothing.
    const auto low = layoutFull (1080, 170, 60, 70, 2, 2);
    ASSERT_TRUE (low.panels.isEmpty());
    EXPECT_EQ (viewChangeArea (low, 1080, 170), juce::Rectangle<int> (16, 142, 1048, 16));
    EXPECT_TRUE (viewChangeArea (layoutFull (0, 0, 0, 0, 2, 2), 0, 0).isEmpty());
}
