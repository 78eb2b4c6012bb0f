#include "editor/Layers.h"

#include "uikit/Palette.h"
#include "uikit/UiTest.h"

#include <gtest/gtest.h>

namespace
{
// Paints through a context at `scale` and counts how often the layer's parts were drawn.
struct Painter
{
    oltrane::surface::StaticLayer layer;
    int drawn = 0;

    juce::Image paintAt (float scale, float w = 100.0f, float h = 50.0f)
    {
        juce::Image target (juce::Image::ARGB, std::max (1, juce::roundToInt (w * std::max (scale, 1.0f))),
                            std::max (1, juce::roundToInt (h * std::max (scale, 1.0f))), true);
        juce::Graphics g (target);
        g.addTransform (juce::AffineTransform::scale (scale));
        vandle::layers::paint (g, layer, w, h, [&] (juce::Graphics& lg)
        {
            ++drawn;
            lg.fillAll (juce::Colours::black);
            lg.setColour (juce::Colours::white);
            lg.fillRect (10.0f, 10.0f, 20.0f, 20.0f); // design units
        });
        return target;
    }
};
} // namespace

TEST (Layers, TheLayerIsDrawnOncePerScaleAndBlittedPixelForPixel)
{
    uitest::needGui();
    Painter p;
    auto image = p.paintAt (2.0f);
    EXPECT_EQ (p.drawn, 1);
    EXPECT_EQ (p.layer.image.getWidth(), 200);
    EXPECT_EQ (image.getPixelAt (25, 25), juce::Colours::white); // design (12.5, 12.5)
    EXPECT_EQ (image.getPixelAt (61, 61), juce::Colours::black); // design (30.5, 30.5)
    EXPECT_EQ (image.getPixelAt (59, 59), juce::Colours::white);

    p.paintAt (2.0f);
    p.paintAt (2.005f); // rounding noise in a reported scale
    EXPECT_EQ (p.drawn, 1);

    image = p.paintAt (1.0f); // moved to a scale-1 display
    EXPECT_EQ (p.drawn, 2);
    EXPECT_EQ (p.layer.image.getWidth(), 100);
    EXPECT_EQ (image.getPixelAt (29, 29), juce::Colours::white);
    EXPECT_EQ (image.getPixelAt (30, 30), juce::Colours::black);

    p.paintAt (0.5f); // below 1 counts as 1
    EXPECT_EQ (p.drawn, 2);
    EXPECT_FLOAT_EQ (p.layer.scale, 1.0f);

    p.layer.image = {}; // emptied
    p.paintAt (1.0f);
    EXPECT_EQ (p.drawn, 3);
}

TEST (Layers, AnEmptyCanvasCachesNothing)
{
    uitest::needGui();
    Painter p;
    p.paintAt (1.0f, 0.0f, 0.0f);
    EXPECT_EQ (p.drawn, 0);
    EXPECT_FALSE (p.layer.image.isValid());
}

TEST (Layers, FrequencyMarks)
{
    const std::pair<double, const char*> cases[] = { { 50, "50" }, { 500, "500" }, { 1000, "1k" }, { 2000, "2k" }, { 10000, "10k" } };
    for (auto [hz, text] : cases)
        EXPECT_EQ (vandle::layers::frequencyMark (hz), text) << hz;
}

// The CHECK background's divider appears with the first problem, at x 372 in the PROBLEMS plate.
TEST (Layers, CheckDividerOnlyWithProblems)
{
    uitest::needGui();
    auto render = [] (int problems)
    {
        return uitest::paintImage (1048, 576, [&] (juce::Graphics& g) { vandle::layers::drawCheck (g, 1048.0f, 576.0f, problems); });
    };
    const auto none = render (0), three = render (3);
    const int y = 576 - 262 + 1 + 36 + 50; // well inside the PROBLEMS plate, under its header
    EXPECT_EQ (three.getPixelAt (372, y), face::groove);
    EXPECT_NE (none.getPixelAt (372, y), face::groove);
}

// A tone panel that has not been laid out draws no TONE plate and no marks, only the header well.
TEST (Layers, ReferenceWithoutToneBoundsDrawsOnlyTheWell)
{
    uitest::needGui();
    const auto image = uitest::paintImage (600, 400, [] (juce::Graphics& g) {
        vandle::layers::drawReference (g, 600.0f, true, {}, false);
    });
    EXPECT_GT (uitest::inkedPixels (image, { 0, 0, 600, 61 }), 0);
    EXPECT_EQ (uitest::inkedPixels (image, { 0, 70, 600, 330 }), 0);
    // No light text anywhere: the well and its outline are all dark.
    int light = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            light += image.getPixelAt (x, y).getBrightness() > 0.25f ? 1 : 0;
    EXPECT_EQ (light, 0);
}
