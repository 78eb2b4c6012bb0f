#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>
#include <vector>

namespace face
{
/** A label's box: its width, the part above the baseline and its whole height. */
struct LabelMetrics
{
    float width = 0.0f, ascent = 0.0f, height = 0.0f;
};

/** Where a label goes: the box's horizontal centre with the text's baseline, and the box. */
struct LabelPlace
{
    juce::Point<float> anchor;
    juce::Rectangle<float> box;
};

/** Finds a spot for a label inside the column x0..x1 of area, just above (or below) the curve
    near it, as close to preferredX as it can be, clear of the taken boxes by 6 units and 4 units
    inside the area; nothing when no spot in the column fits. curve runs in increasing x. */
std::optional<LabelPlace> placeLabel (juce::Rectangle<float> area, float x0, float x1, float preferredX, bool above,
                                      LabelMetrics metrics, std::vector<juce::Point<float>> const& curve,
                                      std::vector<juce::Rectangle<float>> const& taken);
} // namespace face
