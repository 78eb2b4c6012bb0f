#pragma once

#include "uikit/Button.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace face
{
/** Preferred width of each cell of a segmented row: the label's tracked width plus the icon's
    advance (an icon-only cell: the icon's width), plus a margin each side and, after the first
    cell, the separator column. */
std::vector<float> segmentWidths (juce::StringArray const& labels, float margin, float fontSize, float tracking,
                                  std::vector<Button::Icon> const& icons);

/** Bounds of the cells in a w x h row: the width inside a 1-unit border shared in proportion to
    widths, edges rounded to whole units (halves to even) so nothing drifts. */
std::vector<juce::Rectangle<int>> segmentBounds (std::vector<float> const& widths, int w, int h);

/** A segmented switch: one segment-look button per label. It only reports clicks; the owner
    decides which cells are on by setting their toggle states. */
class Segments : public juce::Component
{
public:
    /** icons may be shorter than labels (the remaining cells have no icon) or empty. */
    Segments (juce::StringArray const& labels, float margin, float fontSize, float tracking,
              std::vector<Button::Icon> const& icons);
    ~Segments() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    std::function<void (int)> onChange;  // the index of the clicked cell
    juce::OwnedArray<Button> buttons;    // the cells, in label order
    std::vector<float> widths;           // preferred widths; owners may overwrite and lay out again
};
} // namespace face
