#pragma once

#include "meters/Instrument.h"
#include "uikit/KeptPicture.h"

#include <array>

namespace meter
{
/** Channel levels: two VU dials, the RMS and peak bars with the highest true peak, and the
    clip count. Everything is stored at the precision it is drawn with, so a steady signal
    repaints nothing. */
class Levels : public Instrument
{
public:
    struct Dial
    {
        float angle = 100.0f; // radians to 0.001; 100 is never a real angle, so the first update repaints
        juce::String value, max;
        bool over = false, peak = false;

        bool operator== (Dial const&) const;
    };

    struct Bar
    {
        int rms = -1000, peak = -1000, peakMax = -1000, truePeak = -1000; // tenths of a dB

        bool operator== (Bar const&) const = default;
    };

    explicit Levels (VandleProcessor&);

    void paint (juce::Graphics&) override;
    void paintFixed (juce::Graphics&) const override;
    void update (Reading const&) override;
    std::vector<Help> help() const override;
    void paintDial (juce::Graphics&, int channel) const;

    /** Every repaint goes through here, so a test can record them. */
    virtual void repaintArea (juce::Rectangle<int> area) { repaint (area); }

    std::array<Dial, 2> dials;
    std::array<Bar, 2> bars;
    int clips = -1;

private:
    void paintDialFace (juce::Graphics&, int channel) const;

    mutable std::array<face::KeptPicture, 2> dialOverlays; // a cache that paintDial keeps
};
} // namespace meter
