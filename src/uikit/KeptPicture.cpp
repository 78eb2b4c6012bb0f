#include "uikit/KeptPicture.h"

#include <cmath>

namespace face
{
void KeptPicture::paint (juce::Graphics& g, juce::Rectangle<int> area, bool unchanged,
                         std::function<void (juce::Graphics&)> const& draw)
{
    if (area.isEmpty())
        return; // a zero-sized image asserts, and there is nothing to see
    // Text lands on whole pixels rounded half to even, so a picture that starts on an odd pixel
    // would move a glyph whose baseline falls on a half by one pixel: start on even ones.
    const int x0 = area.getX() - (area.getX() & 1), y0 = area.getY() - (area.getY() & 1);
    area = area.withLeft (x0).withTop (y0);
    const float s = std::max (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    const int pw = (int) std::ceil ((float) area.getWidth() * s), ph = (int) std::ceil ((float) area.getHeight() * s);
    if (! unchanged || image.isNull() || area != kept || std::abs (s - scale) > 0.01f)
    {
        if (image.isNull() || image.getWidth() != pw || image.getHeight() != ph)
            image = juce::Image (juce::Image::ARGB, pw, ph, true);
        else
            image.clear (image.getBounds());
        kept = area;
        scale = s;
        ++count;
        juce::Graphics ig (image);
        ig.addTransform (juce::AffineTransform::translation ((float) -area.getX(), (float) -area.getY()).scaled (s));
        draw (ig);
    }
    // Whole units on whole pixels: the framework copies the image without resampling.
    g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / scale).translated ((float) area.getX(), (float) area.getY()));
}
} // namespace face
