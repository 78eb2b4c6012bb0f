#pragma once

#include "analysis/Reading.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <vector>

class VandleProcessor;

namespace meter
{
/** The frequencies the spectrum's scale marks; the editor marks the tone screen of the
    REFERENCE tab at the same places, so both axes read alike. */
inline constexpr std::array<double, 8> scaleHz { 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0 };

/** Base of the four meter instruments. The editor draws every instrument's static parts once
    into its cached layer (paintFixed) and feeds the live parts on each tick (update); the
    instrument's own paint adds only what changes. */
class Instrument : public juce::Component, public juce::TooltipClient
{
public:
    /** One tooltip area, in the instrument's coordinates. */
    struct Help
    {
        juce::Rectangle<float> area;
        juce::String text;
    };

    explicit Instrument (VandleProcessor&);
    ~Instrument() override;

    /** The static parts (plate, screens, scales, captions) in the instrument's own coordinates.
        Drawn once into a cached layer at any scale, so nothing here may follow the reading or
        a setting. */
    virtual void paintFixed (juce::Graphics&) const;

    /** Keeps what the instrument shows from the editor's reading and repaints what changed. */
    virtual void update (Reading const&);

    /** The help areas, in priority order: where they overlap the earlier one wins. */
    virtual std::vector<Help> help() const;

    /** The text of the first help area under the mouse, or empty. */
    juce::String getTooltip() override;

    VandleProcessor& processor;

private:
    JUCE_DECLARE_NON_COPYABLE (Instrument)
};

/** The text of the first area of `areas` holding `point` (left and top edges inside, right and
    bottom outside), or empty. */
juce::String helpAt (std::vector<Instrument::Help> const& areas, juce::Point<int> point);
} // namespace meter
