/*
 * Checks where a text label goes beside a curve: inside a column of the plot, above or below the
 * line, as near as possible to a preferred x and clear of boxes already taken. A table runs
 * through the rules on evenly sampled curves, then a second test uses curves with few or no points
 * near the label. Each result is either empty or an anchor with the box built around it.
 */
#include "uikit/LabelPlacement.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
const juce::Rectangle<float> plot (105.0f, 47.0f, 800.0f, 200.0f);
// The expected boxes show how these are used: 60 wide and centred on the anchor's x, top edge 12
// above the anchor, 16 high.
const face::LabelMetrics metrics { 60.0f, 12.0f, 16.0f };

std::vector<juce::Point<float>> line (float y0, float y1)
{
    std::vector<juce::Point<float>> c;
    for (float x = 105.0f; x <= 905.0f; x += 10.0f)
        c.push_back ({ x, y0 + (y1 - y0) * (x - 105.0f) / 800.0f });
    return c;
}
} // namespace

TEST (LabelPlacement, FindsTheNearestFreeSpotInsideTheColumn)
{
    struct Case
    {
        const char* name;
        float x0, x1, preferred;
        bool above;
        std::vector<juce::Point<float>> curve;
        std::vector<juce::Rectangle<float>> taken;
        std::optional<juce::Point<float>> anchor;
    };
    // Above a curve at y 100 the anchor is 91 and the box spans 79 to 95; below it they are 119
    // and 107 to 123. In the tie, the taken box from 280 to 320 plus 6 clear and half a label
    // leaves centres 244 and 356, both 56 from 300. The sloping case reads the curve at 300 + 30 +
    // 6 = 336.
    const Case cases[] = {
        { "above a flat curve, at its own x", 200, 400, 300, true, line (100, 100), {}, juce::Point<float> (300, 91) },
        { "below it", 200, 400, 300, false, line (100, 100), {}, juce::Point<float> (300, 119) },
        { "near the column's edge it keeps 8 units plus half inside", 200, 400, 205, true, line (100, 100), {},
          juce::Point<float> (238, 91) },
        { "a column narrower than the label plus 16 has no spot", 200, 250, 225, true, line (100, 100), {}, std::nullopt },
        { "below a curve near the bottom leaves the inner area", 200, 400, 300, false, line (237, 237), {}, std::nullopt },
        { "above a curve near the top leaves the inner area", 200, 400, 300, true, line (60, 60), {}, std::nullopt },
        { "a taken box pushes it 6 units clear, left first on a tie", 200, 400, 300, true, line (100, 100),
          { { 280, 80, 40, 10 } }, juce::Point<float> (244, 91) },
        { "a taken box far away changes nothing", 200, 400, 300, true, line (100, 100), { { 600, 80, 40, 10 } },
          juce::Point<float> (300, 91) },
        { "a column full of taken room has no spot", 200, 400, 300, true, line (100, 100), { { 190, 60, 220, 60 } },
          std::nullopt },
        { "where the curve slopes, its highest point near the box counts", 200, 400, 300, true, line (200, 100),
          {}, juce::Point<float> (300, 200.0f - 100.0f * 231.0f / 800.0f - 9.0f) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto place = face::placeLabel (plot, c.x0, c.x1, c.preferred, c.above, metrics, c.curve, c.taken);
        // Fatal on a mismatch, since the lines below read both anchors; past it, both are set or
        // both are empty.
        ASSERT_EQ (place.has_value(), c.anchor.has_value());
        if (! place)
            continue;
        EXPECT_NEAR (place->anchor.x, c.anchor->x, 1e-3);
        EXPECT_NEAR (place->anchor.y, c.anchor->y, 1e-3);
        EXPECT_EQ (place->box, juce::Rectangle<float> (c.anchor->x - 30.0f, c.anchor->y - 12.0f, 60.0f, 16.0f));
    }
}

// Between two far points the curve's height near the box comes from where it crosses the box's
// sides; with nothing near at all, from the nearer end point.
TEST (LabelPlacement, CrossingsAndEndPoints)
{
    const std::vector<juce::Point<float>> sparse { { 105.0f, 100.0f }, { 905.0f, 200.0f } };
    const auto a = face::placeLabel (plot, 200, 400, 300, true, metrics, sparse, {});
    ASSERT_TRUE (a.has_value());
    // Here y grows with x, so the highest point is at the left side, 300 - 30 - 6 = 264: curve
    // 119.875, anchor 110.875.
    EXPECT_NEAR (a->anchor.y, 100.0f + 100.0f * (264.0f - 105.0f) / 800.0f - 9.0f, 1e-3);

    const std::vector<juce::Point<float>> far { { 600.0f, 150.0f }, { 700.0f, 120.0f } };
    const auto b = face::placeLabel (plot, 200, 400, 300, false, metrics, far, {});
    ASSERT_TRUE (b.has_value());
    // The end at x 600 is nearer than the one at 700, so its y of 150 counts.
    EXPECT_FLOAT_EQ (b->anchor.y, 150.0f + 19.0f);

    EXPECT_FALSE (face::placeLabel (plot, 200, 400, 300, true, metrics, {}, {}).has_value());
}
