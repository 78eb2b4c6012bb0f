#pragma once

#include "analysis/Reading.h"
#include "core/Comparison.h"
#include "uikit/Button.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

class VandleProcessor;

/** The tone comparison of the REFERENCE tab: the mix's tone against what it is compared with,
    band by band. The editor feeds it on its tick and draws its plate and plot screen into the
    tab's cached layer; the panel paints only what changes. */
class TonePanel : public juce::Component
{
public:
    explicit TonePanel (VandleProcessor&);
    ~TonePanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The plot of a w x h panel: it starts at (105, 47), keeps 14 units inside the plate's right
        edge and leaves 24 units of frequency labels above a bottom area of 123 units while a
        comparison is valid (42 when not). No extent goes below 0. */
    static juce::Rectangle<float> plotFor (float w, float h, bool comparisonValid) noexcept;

    /** What a change of the live curve repaints: the plot with its level labels and the strip
        above it, out to the panel's right edge. */
    static juce::Rectangle<int> curveArea (float w, float h, bool comparisonValid) noexcept;

    std::function<void()> onFixedChange; // the plot screen of the cached layer moved

    Reading reading {};                // the editor's reading, copied at every upkeep
    vandle::Comparison comparison {};  // the tick's comparison
    std::array<double, 4> tryBands {}; // dB per band that TRY changes, relative to its overall change
    double tryBlend = 0.0;             // 0..1, how much of the TRY correction the curve shows
    double rangeUp = 4.0, rangeDown = 4.0; // dB, scale of the difference above and below 0
    std::array<double, 240> drawnNow {};   // the live spectrum as last drawn
    int repaintCountdown = 6;              // ticks to the next repaint of the whole panel
    std::array<face::Button, 4> bands;     // band solo buttons, SUB + BASS to TOP

    VandleProcessor& processor;

private:
    JUCE_DECLARE_NON_COPYABLE (TonePanel)
};
