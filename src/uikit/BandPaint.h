#pragma once

#include <juce_graphics/juce_graphics.h>

#include <utility>
#include <vector>

namespace face
{
/** Position of a frequency on the display axis: 0 at 20 Hz, 1 at 20 kHz, logarithmic. */
double bandPosition (double hz) noexcept;

/** The band-colour gradient (full opacity) at a position on the display axis, clamped to 0..1:
    each band's colour sits at its geometric centre frequency. */
juce::Colour bandGradientColour (double position);

/** The pieces stroke cuts a polyline of count points into: eight steps each, neighbours
    sharing their end point; as (first, last) point indices. */
std::vector<std::pair<int, int>> bandStrokePieces (int count);

/** Paints curves in the four band colours across a frequency axis. The fill goes through one
    cached image at the display's pixel density, remade only when the area or the scale
    changes, so a repaint costs one clipped image draw. */
class BandPaint
{
public:
    float fillAlpha = 0.0f;  // opacity of the band colours in fill, 0..1
    float shadeAlpha = 0.0f; // opacity of the dark shade at the bottom of the fill, 0..1

    /** Fills shape with the band-colour gradient laid across area. */
    void fill (juce::Graphics&, juce::Path const& shape, juce::Rectangle<float> area);

    /** Strokes a polyline, each eight-step piece in the band colour of where it lies across area. */
    void stroke (juce::Graphics&, std::vector<juce::Point<float>> const& points, juce::Rectangle<float> area,
                 float thickness);

    const juce::Image& cachedImage() const noexcept { return image; }

private:
    juce::Image image;
    juce::Rectangle<float> cachedArea;
    float cachedScale = 0.0f;
};
} // namespace face
