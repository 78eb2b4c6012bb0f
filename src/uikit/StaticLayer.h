#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cmath>

namespace oltrane::surface
{
/** A cached picture of a window's static background, drawn at one physical pixel scale. A
    layer is emptied by releasing its image; its scale stays as it was. */
struct StaticLayer
{
    juce::Image image; // null = empty
    float scale = 0.0f; // physical pixels per design unit the image was drawn at

    /** True while the image can be blitted at `physicalScale` as it is: rounding noise of up
        to 0.01 in a reported scale must not draw the layer again. */
    bool isCurrentFor (float physicalScale) const noexcept
    {
        return image.isValid() && std::abs (physicalScale - scale) <= 0.01f;
    }
};
} // namespace oltrane::surface
