#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

namespace face
{
/** A picture of one part of a component, kept at the display's pixel density: a repaint that
    leaves the part as it was costs one image copy instead of its paths, gradients and text.
    The owner says whether what the part shows is unchanged; the picture is drawn again when it
    changed, or when the area or the pixel scale did. */
class KeptPicture
{
public:
    /** Draws the part inside `area` (component units, whole numbers so pixels line up), first
        making it again with `draw` (component coordinates) unless `unchanged` holds. */
    void paint (juce::Graphics&, juce::Rectangle<int> area, bool unchanged, std::function<void (juce::Graphics&)> const& draw);

    /** How often the picture was made, for tests. */
    int made() const noexcept { return count; }

    /** The smallest rectangle holding every pixel of an ARGB image that is not fully transparent. */
    static juce::Rectangle<int> inkBounds (juce::Image const&);

private:
    juce::Image image;
    juce::Rectangle<int> ink; // in the image's pixels
    juce::Rectangle<int> kept;
    float scale = 0.0f;
    int count = 0;
};
} // namespace face
