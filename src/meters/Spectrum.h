#pragma once

#include "meters/Instrument.h"
#include "meters/MeterMaths.h"
#include "uikit/BandPaint.h"
#include "uikit/Button.h"
#include "uikit/KeptPicture.h"
#include "uikit/Segments.h"

#include <bitset>
#include <optional>

namespace meter
{
/** The spectrum of the mix: now, average, maximum, through the heard device and against the
    comparison, with band solo buttons, the slope switch, a legend that hides curves and the
    loudest frequency of the average. */
class Spectrum : public Instrument
{
public:
    struct LegendItem
    {
        int index;
        juce::String label, tooltip;
        juce::Rectangle<float> area;
        float x;
    };

    explicit Spectrum (VandleProcessor&);

    void resized() override;
    void mouseMove (juce::MouseEvent const&) override;
    void mouseExit (juce::MouseEvent const&) override;
    void mouseUp (juce::MouseEvent const&) override;
    void paint (juce::Graphics&) override;
    void paintFixed (juce::Graphics&) const override;
    void update (Reading const&) override;
    std::vector<Help> help() const override;

    std::vector<LegendItem> legend() const;
    std::optional<LegendItem> legendAt (juce::Point<float>) const;
    /** The readout now: hover over the plot, else HIGHEST of the average, else nothing. */
    std::optional<Readout> readout (bool& hovering) const;
    /** Flips one curve's hidden bit, as a click on its legend entry does. */
    void toggleHidden (int index);

    /** Every repaint goes through here, so a test can record them. */
    virtual void repaintArea (juce::Rectangle<int> area) { repaint (area); }

    face::BandPaint bandPaint;
    Reading reading;
    int shownBand = 0;
    std::optional<Curve> deviceCurve;
    std::optional<juce::Point<float>> hover;
    juce::OwnedArray<face::Button> bands;
    face::Segments slope;

private:
    // What the kept picture of the slower curves shows.
    struct SlowLook
    {
        bool hasAverage = false;
        Curve average {}, maximum {};
        std::optional<Curve> device, compared;
        double offset = 0.0;
        std::bitset<5> hidden;
        bool tilt = false;

        bool operator== (SlowLook const&) const = default;
    };

    void drawSlowCurves (juce::Graphics&) const;

    SpectrumShown shown;
    SlowLook slowLook;
    face::KeptPicture slowPicture, legendPicture;
    juce::String legendLook;
    std::optional<Curve> comparisonCurve (Reading const&, double& offset) const;
};
} // namespace meter
