#include "uikit/Drawing.h"
#include "uikit/UiTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
// The ground as the renderer's own radial gradient draws it: what the quicker ground must keep
// looking like.
void referenceGround (juce::Graphics& g, juce::Rectangle<float> area)
{
    const auto cx = area.getCentreX(), cy = area.getY();
    const auto rx = 1.2f * area.getWidth(), ry = 0.9f * area.getHeight();
    juce::ColourGradient gradient (juce::Colour (0xff15191e), cx, cy, juce::Colour (0xff090b0e), cx + rx, cy, true);
    juce::FillType fill (gradient);
    fill.transform = juce::AffineTransform::scale (1.0f, ry / rx, cx, cy);
    g.setFillType (fill);
    g.fillRect (area);
}

struct Difference
{
    int most = 0;
    double mean = 0.0;
};

Difference compare (juce::Image const& a, juce::Image const& b)
{
    Difference d;
    long long sum = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            const int most = std::max ({ std::abs (p.getAlpha() - q.getAlpha()), std::abs (p.getRed() - q.getRed()),
                                         std::abs (p.getGreen() - q.getGreen()), std::abs (p.getBlue() - q.getBlue()) });
            d.most = std::max (d.most, most);
            sum += most;
        }
    d.mean = (double) sum / ((double) a.getWidth() * a.getHeight());
    return d;
}
} // namespace

// The ground is drawn from runs of equal colour; it must look as the renderer's gradient did at
// the window's sizes and the scales of common displays, also at an offset and off the pixel grid.
TEST (Ground, LooksLikeTheRadialGradient)
{
    uitest::needGui();
    struct Case
    {
        const char* name;
        juce::Rectangle<float> area;
        float scale;
    };
    const Case cases[] = {
        { "the full window", { 0.0f, 0.0f, 1080.0f, 790.0f }, 1.0f },
        { "the full window at scale 2", { 0.0f, 0.0f, 1080.0f, 790.0f }, 2.0f },
        { "2560 x 1600", { 0.0f, 0.0f, 1264.0f, 790.0f }, 1600.0f / 790.0f },
        { "the small window at 1.5", { 0.0f, 0.0f, 380.0f, 236.0f }, 1.5f },
        { "an offset area", { 30.0f, 20.0f, 300.0f, 200.0f }, 1.0f },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE (c.name);
        const int w = (int) std::ceil ((c.area.getRight() + 10.0f) * c.scale);
        const int h = (int) std::ceil ((c.area.getBottom() + 10.0f) * c.scale);
        auto draw = [&] (auto&& fill) {
            return uitest::paintImage (w, h, [&] (juce::Graphics& g) {
                g.addTransform (juce::AffineTransform::scale (c.scale));
                g.reduceClipRegion (c.area.getSmallestIntegerContainer());
                fill (g, c.area);
            });
        };
        const auto ours = draw ([] (juce::Graphics& g, juce::Rectangle<float> r) { face::drawGround (g, r); });
        const auto theirs = draw (referenceGround);
        // The two colours are 12 to 16 levels apart: a level's boundary may fall a pixel to
        // either side, so single pixels differ by one level; on average they agree.
        const auto d = compare (ours, theirs);
        EXPECT_LE (d.most, 1);
        EXPECT_LT (d.mean, 0.2);
    }
}
