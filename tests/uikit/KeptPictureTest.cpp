/*
 * Checks a picture that is drawn once through a callback and then put down again on later paints
 * until the caller says its content changed. The tests paint into plain images and compare pixels,
 * and count callback runs to tell a reuse from a redraw. One drawing routine feeds both the direct
 * and the kept path, so a difference between the two images comes from the keeping itself. The
 * last test covers the search for the smallest rectangle around the non-transparent pixels.
 */
#include "uikit/KeptPicture.h"

#include "uikit/HouseFonts.h"
#include "uikit/UiTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace
{
// Semi-transparent overlapping paths, a gradient and text: the kinds of drawing a part keeps.
void drawPart (juce::Graphics& g)
{
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x80ff4a3d), 10, 10, juce::Colour (0x2040c0ff), 90, 50, false));
    // The half-unit position puts these edges mid-pixel at scale 1 and on pixel borders at scale
    // 2, so both soft and sharp edges get compared.
    g.fillRoundedRectangle (8.5f, 9.5f, 80.0f, 40.0f, 6.0f);
    juce::Path p;
    p.startNewSubPath (12, 45);
    for (int i = 1; i < 40; ++i)
        p.lineTo (12.0f + 2.0f * (float) i, 45.0f - 30.0f * std::abs (std::sin ((float) i * 0.3f)));
    g.setColour (juce::Colours::white.withAlpha (0.8f));
    g.strokePath (p, juce::PathStrokeType (1.4f));
    g.setFont (oltrane::ui::sansFont (12));
    g.drawText ("-14.2", 20, 20, 60, 14, juce::Justification::left);
}

// Largest gap in one colour channel over all pixels. It walks the size of a, so both images must
// have the same size; identical images give 0.
int largestDifference (juce::Image const& a, juce::Image const& b)
{
    int worst = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            for (int d : { p.getAlpha() - q.getAlpha(), p.getRed() - q.getRed(), p.getGreen() - q.getGreen(), p.getBlue() - q.getBlue() })
                worst = std::max (worst, std::abs (d));
        }
    return worst;
}
} // namespace

TEST (KeptPicture, DrawsWhatDrawingDirectlyDrawsAtBothScalesAndRemakesOnlyWhenAsked)
{
    uitest::needGui();
    const juce::Colour ground (0xff15181c);
    for (float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        const int w = (int) (100 * scale), h = (int) (60 * scale);
        const auto direct = uitest::paintImage (w, h, [&] (juce::Graphics& g) {
            g.fillAll (ground);
            g.addTransform (juce::AffineTransform::scale (scale));
            drawPart (g);
        });
        face::KeptPicture picture;
        int draws = 0;
        const auto kept = [&] (bool unchanged) {
            return uitest::paintImage (w, h, [&] (juce::Graphics& g) {
                g.fillAll (ground);
                g.addTransform (juce::AffineTransform::scale (scale));
                // The area spans 5 to 95 by 5 to 55, which holds the whole drawing: the stroke
                // reaches furthest right and ends near 90.7. Anything outside it could be missing
                // from the kept picture but not from the direct one.
                picture.paint (g, { 5, 5, 90, 50 }, unchanged, [&] (juce::Graphics& pg) { ++draws; drawPart (pg); });
            });
        };
        // Blending into a transparent picture first rounds differently by a unit or two; a
        // part that moved or lost its edge would differ by far more.
        const auto first = kept (true);
        EXPECT_LE (largestDifference (direct, first), 3);
        EXPECT_EQ (draws, 1); // nothing kept yet: made though told unchanged
        EXPECT_TRUE (uitest::samePixels (first, kept (true)));
        EXPECT_EQ (draws, 1);
        kept (false);
        EXPECT_EQ (draws, 2);
        EXPECT_EQ (picture.made(), 2);
    }
}

TEST (KeptPicture, EmptyAreaDrawsNothing)
{
    uitest::needGui();
    face::KeptPicture picture;
    bool drawn = false;
    const auto img = uitest::paintImage (20, 20, [&] (juce::Graphics& g) {
        // Told changed, which otherwise forces a drawing, so the zero width alone must stop the
        // callback.
        picture.paint (g, { 5, 5, 0, 10 }, false, [&] (juce::Graphics&) { drawn = true; });
    });
    EXPECT_FALSE (drawn);
    EXPECT_EQ (uitest::inkedPixels (img), 0);
}

TEST (KeptPicture, InkBoundsHoldEveryPixelThatIsNotTransparent)
{
    uitest::needGui();
    juce::Image img (juce::Image::ARGB, 40, 30, true);
    EXPECT_TRUE (face::KeptPicture::inkBounds (img).isEmpty());
    img.setPixelAt (7, 20, juce::Colour (0x01000000)); // the faintest pixel counts
    EXPECT_EQ (face::KeptPicture::inkBounds (img), juce::Rectangle<int> (7, 20, 1, 1));
    img.setPixelAt (39, 3, juce::Colours::white);
    // Both end pixels count: x from 7 to 39 is 33 wide, y from 3 to 20 is 18 high.
    EXPECT_EQ (face::KeptPicture::inkBounds (img), juce::Rectangle<int> (7, 3, 33, 18));
}
