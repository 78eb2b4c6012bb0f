#pragma once

#include "meters/Instrument.h"

namespace meter
{
/** The stereo image: goniometer, balance and correlation by band with the song's lowest. */
class Stereo : public Instrument
{
public:
    explicit Stereo (VandleProcessor&);

    void paint (juce::Graphics&) override;
    void paintFixed (juce::Graphics&) const override;
    void update (Reading const&) override;
    std::vector<Help> help() const override;

    /** Every repaint goes through here, so a test can record them. */
    virtual void repaintArea (juce::Rectangle<int> area) { repaint (area); }

    Reading reading;
    juce::String listening, verdict;
    float reach = 0.001f; // the signal distance drawn at 94 % of the radius; decays in update
    int ticks = 0;

private:
    void paintDots (juce::Graphics&) const;
    void paintBalance (juce::Graphics&) const;
    void paintCorrelation (juce::Graphics&) const;
    void paintHeader (juce::Graphics&) const;
};
} // namespace meter
