#pragma once

#include "uikit/StaticLayer.h"

#include <juce_graphics/juce_graphics.h>

#include <functional>

// The cached static backgrounds of the full window's tabs: drawn once per tab and display
// scale into an image, then blitted under the live parts on every frame.
namespace vandle::layers
{
/** Brings `layer` up to date for g's physical pixel scale (at least 1) and draws it into g at
    the origin. drawParts draws the background in design units over a w x h canvas; it runs
    only when the layer is empty or the scale moved by more than 0.01. An empty canvas draws
    nothing. */
void paint (juce::Graphics& g, oltrane::surface::StaticLayer& layer, float w, float h,
            std::function<void (juce::Graphics&)> const& drawParts);

/** Whether a cached layer for each of the four tabs, w x h design units at `scale` physical
    pixels per unit, fits the memory the editor allows its layers. When they do not (a large
    window on a dense display: about 50 MB a layer), only the shown tab keeps one, and a tab's
    layer is drawn when the tab is shown. */
bool allTabsFit (float w, float h, float scale) noexcept;

/** Under every tab: the dark ground and the listening row's well. */
void drawCommon (juce::Graphics&, float w, float h, juce::Rectangle<float> listenArea);

/** CHECK, in the check panel's coordinates: the SONG and PROBLEMS plates, the song screen
    with its frequency marks and, with problems, the divider of the PROBLEMS plate. */
void drawCheck (juce::Graphics&, float w, float h, int problemCount);

/** REFERENCE, in the reference panel's coordinates: the header well (short while there is
    nothing to compare) and, at the tone panel's bounds, the TONE plate, its plot screen and
    the frequency marks under it. */
void drawReference (juce::Graphics&, float w, bool nothingToCompare, juce::Rectangle<float> toneBounds,
                    bool comparisonValid);

/** A frequency mark: whole hertz below 1000, else whole kilohertz and "k" ("1k", "10k"). */
juce::String frequencyMark (double hz);
} // namespace vandle::layers
