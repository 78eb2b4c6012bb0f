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
        ink = inkBounds (image);
    }
    if (ink.isEmpty())
        return;
    // Only the inked part, whole units on whole pixels: transparent pixels would cost a blend
    // each and change nothing, and the framework copies the rest without resampling.
    g.drawImageTransformed (image.getClippedImage (ink),
                            juce::AffineTransform::translation ((float) ink.getX(), (float) ink.getY())
                                .scaled (1.0f / scale)
                                .translated ((float) area.getX(), (float) area.getY()));
}

juce::Rectangle<int> KeptPicture::inkBounds (juce::Image const& image)
{
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    int left = data.width, right = -1, top = data.height, bottom = -1;
    for (int y = 0; y < data.height; ++y)
    {
        const auto* row = reinterpret_cast<const juce::PixelARGB*> (data.getLinePointer (y));
        int first = 0;
        while (first < data.width && row[first].getAlpha() == 0)
            ++first;
        if (first == data.width)
            continue;
        int last = data.width - 1;
        while (row[last].getAlpha() == 0)
            --last;
        left = std::min (left, first);
        right = std::max (right, last);
        top = std::min (top, y);
        bottom = y;
    }
    return right < 0 ? juce::Rectangle<int>() : juce::Rectangle<int> (left, top, right - left + 1, bottom - top + 1);
}
} // namespace face
