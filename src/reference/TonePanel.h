#pragma once

#include "analysis/Reading.h"
#include "core/Comparison.h"
#include "uikit/BandPaint.h"
#include "uikit/Button.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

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

    /** Start and end x of a crossover band's column (0 SUB + BASS .. 3 TOP) on a plot of this
        width starting at 105; the end never before the start. */
    static std::pair<float, float> bandSpanFor (int band, float plotWidth) noexcept;
    /** The same on the panel's current plot. */
    std::pair<float, float> bandSpan (int band) const noexcept;

    /** A band button: 30 high at the top of the bottom area, 11 in from its column's left edge
        and 10 from its right, in whole units. */
    static juce::Rectangle<int> bandButtonFor (int band, juce::Rectangle<float> plot) noexcept;

    /** The difference plot into the plot rectangle: shaded band by band, dashed off the scale,
        with its scale, grid and peak labels. Draws nothing on a plot with no room. */
    void paintDifference (juce::Graphics&, juce::Rectangle<float> plot);

    /** One peak label at display band i, placed clear of the curve and the taken boxes (and
        added to them); nothing when it has no place. */
    void paintNumber (juce::Graphics&, int band, std::vector<juce::Point<float>> const& curve,
                      juce::Rectangle<float> plot, std::vector<juce::Rectangle<float>>& taken);

    std::function<void()> onFixedChange; // the plot screen of the cached layer moved

    face::BandPaint bandPaint;         // the live spectrum's gradient, cached
    Reading reading {};                // the editor's reading, copied at every upkeep
    vandle::Comparison comparison {};  // the tick's comparison
    std::array<double, 4> tryBands {}; // dB per band that TRY changes, relative to its overall change
    juce::Image differenceImage;       // the difference drawing, kept while its size stays
    double tryBlend = 0.0;             // 0..1, how much of the TRY correction the curve shows
    double rangeUp = 4.0, rangeDown = 4.0; // dB, scale of the difference above and below 0
    std::array<double, 240> drawnNow {};   // the live spectrum as last drawn
    int repaintCountdown = 6;              // ticks to the next repaint of the whole panel
    std::array<face::Button, 4> bands;     // band solo buttons, SUB + BASS to TOP

    VandleProcessor& processor;

private:
    void paintSpectrum (juce::Graphics&, juce::Rectangle<float> plot);
    void paintBands (juce::Graphics&, float buttonsTop);

    // What differenceImage was last drawn from: most repaints come from the live spectrum, which
    // the difference plot does not show, so an unchanged drawing is not made again.
    struct DifferenceInputs
    {
        vandle::ToneCurve tone {}, match {};
        double blend = 0.0, up = 0.0, down = 0.0;
        juce::Rectangle<int> pixels;
        float pixelScale = 0.0f;
        bool operator== (DifferenceInputs const&) const = default;
    };
    std::optional<DifferenceInputs> differenceDrawnFrom;

    JUCE_DECLARE_NON_COPYABLE (TonePanel)
};
