/*
 * Pins down how the band painting maps frequency to colour, how it cuts a stroke into pieces and
 * when a fill rebuilds its cached image. The first two tests check plain return values, while the
 * fill tests paint into off-screen images. Those judge the cache by the address of its pixel data
 * and the result by its pixels.
 */
#include "uikit/BandPaint.h"

#include "uikit/Palette.h"
#include "uikit/UiTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

TEST (BandPaint, GradientPutsEachBandColourAtItsCentre)
{
    EXPECT_NEAR (face::bandPosition (20.0), 0.0, 1e-12);
    EXPECT_NEAR (face::bandPosition (20000.0), 1.0, 1e-12);
    // Positions are logarithmic and a band's centre is the geometric mean of its edges: sqrt(800 x
    // 5000) is 2000 Hz, two of the three decades between 20 Hz and 20 kHz.
    EXPECT_NEAR (face::bandPosition (std::sqrt (800.0 * 5000.0)), 2.0 / 3.0, 1e-12);

    // The first colour is held from the left edge up to its centre, without a fade.
    EXPECT_EQ (face::bandGradientColour (0.0), face::bandColours[0]);
    EXPECT_EQ (face::bandGradientColour (face::bandPosition (std::sqrt (20.0 * 120.0))), face::bandColours[0]);
    EXPECT_EQ (face::bandGradientColour (face::bandPosition (std::sqrt (120.0 * 800.0))), face::bandColours[1]);
    EXPECT_EQ (face::bandGradientColour (2.0 / 3.0), face::bandColours[2]);
    // Past the last centre the colour is held as well, and positions outside 0 to 1 take the
    // colour of the nearer end.
    EXPECT_EQ (face::bandGradientColour (0.95), face::bandColours[3]);
    EXPECT_EQ (face::bandGradientColour (7.0), face::bandColours[3]);
    EXPECT_EQ (face::bandGradientColour (-1.0), face::bandColours[0]);
    // 0.3967 is the second band's centre: sqrt(120 x 800) is about 309.8 Hz, and log10(309.8 / 20)
    // / 3 gives the position. Halfway from there to 2/3 the two colours mix in equal parts.
    const auto between = (0.396701873618601 + 2.0 / 3.0) / 2.0;
    EXPECT_EQ (face::bandGradientColour (between), face::bandColours[1].interpolatedWith (face::bandColours[2], 0.5f));
}

// The argument is a number of points and the pairs are point indices. Neighbouring pieces share a
// point so that the stroke has no gap: 10 points give 0 to 8, then 8 to 9. Fewer than two points
// make no segment, and 17 points end exactly on a full piece with no empty one after it.
TEST (BandPaint, StrokeCutsThePolylineIntoEightStepPieces)
{
    using Pieces = std::vector<std::pair<int, int>>;
    EXPECT_EQ (face::bandStrokePieces (0), Pieces {});
    EXPECT_EQ (face::bandStrokePieces (1), Pieces {});
    EXPECT_EQ (face::bandStrokePieces (2), (Pieces { { 0, 1 } }));
    EXPECT_EQ (face::bandStrokePieces (9), (Pieces { { 0, 8 } }));
    EXPECT_EQ (face::bandStrokePieces (10), (Pieces { { 0, 8 }, { 8, 9 } }));
    EXPECT_EQ (face::bandStrokePieces (17), (Pieces { { 0, 8 }, { 8, 16 } }));
}

TEST (BandPaint, FillRebuildsItsImageOnlyWhenAreaOrScaleChanges)
{
    uitest::needGui();
    face::BandPaint paint;
    paint.fillAlpha = 0.36f;
    paint.shadeAlpha = 0.72f;
    juce::Path shape;
    shape.addRectangle (0.0f, 0.0f, 100.0f, 50.0f);
    const juce::Rectangle<float> area (0.0f, 0.0f, 100.0f, 50.0f);

    juce::Image target (juce::Image::ARGB, 220, 120, true);
    // Paints at the given scale and returns the address of the cached pixel data; an unchanged
    // address means that the image was reused.
    auto fillAt = [&] (float scale, juce::Rectangle<float> where)
    {
        juce::Graphics g (target);
        g.addTransform (juce::AffineTransform::scale (scale));
        paint.fill (g, shape, where);
        return paint.cachedImage().getPixelData();
    };

    const auto* first = fillAt (1.0f, area);
    EXPECT_EQ (paint.cachedImage().getWidth(), 100);
    EXPECT_EQ (fillAt (1.0f, area), first);
    // Half a percent of scale is too small a change to cost a rebuild.
    EXPECT_EQ (fillAt (1.005f, area), first);
    const auto* scaled = fillAt (2.0f, area);
    EXPECT_NE (scaled, first);
    // The cache is sized in device pixels: 100 units at scale 2 make 200.
    EXPECT_EQ (paint.cachedImage().getWidth(), 200);
    EXPECT_NE (fillAt (2.0f, area.withWidth (90.0f)), scaled);

    // The band colours show at the fill alpha at the top, where no shade falls.
    juce::Image plain (juce::Image::ARGB, 100, 50, true);
    {
        juce::Graphics g (plain);
        face::BandPaint fresh;
        fresh.fillAlpha = 1.0f;
        fresh.shadeAlpha = 1.0f;
        fresh.fill (g, shape, area);
    }
    // x = 2 of 100 lies left of the first band's centre, at about 0.13, so the first colour is
    // expected unmixed.
    EXPECT_EQ (plain.getPixelAt (2, 2).getAlpha(), 255);
    EXPECT_EQ (plain.getPixelAt (2, 2).getRed(), face::bandColours[0].getRed());
    // The shade darkens the bottom.
    EXPECT_LT (plain.getPixelAt (2, 49).getBrightness(), plain.getPixelAt (2, 2).getBrightness());

    // An empty area draws nothing and builds nothing.
    face::BandPaint empty;
    juce::Graphics g (target);
    empty.fill (g, shape, {});
    EXPECT_TRUE (empty.cachedImage().isNull());
}

// Filling the path with the cached image gives what clipping to the path and drawing the image
// gave, at scale 1 and 2 and for a curve with sloped edges.
TEST (BandPaint, FillWithTheImageMatchesDrawingItThroughTheShape)
{
    uitest::needGui();
    // An origin away from zero makes a misplaced image show up as a difference.
    const juce::Rectangle<float> area (53.0f, 69.0f, 538.0f, 166.0f);
    juce::Path shape;
    shape.startNewSubPath (area.getX(), area.getBottom());
    // The curve runs between 10 and 118 units below the top, so it stays inside the area's height
    // of 166.
    for (int i = 0; i <= 240; ++i)
        shape.lineTo (area.getX() + area.getWidth() * (float) i / 240.0f,
                      area.getY() + 40.0f + 30.0f * std::sin ((float) i * 0.13f) + (float) i * 0.2f);
    shape.lineTo (area.getRight(), area.getBottom());
    shape.closeSubPath();

    for (float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        face::BandPaint paint;
        paint.fillAlpha = 0.36f;
        paint.shadeAlpha = 0.72f;
        const int w = (int) (620 * scale), h = (int) (260 * scale);
        juce::Image filled (juce::Image::ARGB, w, h, true), clipped (juce::Image::ARGB, w, h, true);
        {
            juce::Graphics g (filled);
            g.addTransform (juce::AffineTransform::scale (scale));
            paint.fill (g, shape, area);
        }
        {
            juce::Graphics g (clipped);
            g.addTransform (juce::AffineTransform::scale (scale));
            g.reduceClipRegion (shape);
            // This reuses the image that the fill above has built, so that block must run first.
            // Shrinking by the scale undoes the image's device-pixel size, and the context's own
            // scale then maps one image pixel to one target pixel.
            g.drawImageTransformed (paint.cachedImage(),
                                    juce::AffineTransform::scale (1.0f / scale).translated (area.getX(), area.getY()));
        }
        int worst = 0;
        // Pixels outside the shape are compared too, so stray paint there counts as well.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const auto a = filled.getPixelAt (x, y), b = clipped.getPixelAt (x, y);
                worst = std::max ({ worst, std::abs (a.getAlpha() - b.getAlpha()), std::abs (a.getRed() - b.getRed()),
                                    std::abs (a.getGreen() - b.getGreen()), std::abs (a.getBlue() - b.getBlue()) });
            }
        EXPECT_LE (worst, 1); // one step of rounding at most
    }
}
