#pragma once

#include "meters/Instrument.h"
#include "uikit/Shade.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

class VandleProcessor;

/** The METERS tab: four instruments in a grid, the loudness-target menu and the veil behind
    it. It draws nothing itself: the editor's cached layer holds the instruments' static parts
    and each instrument paints its live parts over it. */
class MetersPanel : public juce::Component
{
public:
    explicit MetersPanel (VandleProcessor&);
    ~MetersPanel() override;

    void resized() override;

    std::function<void()> onFixedChange; // the tab's cached layer must be drawn again

    // Until the instruments themselves exist, each slot holds a base instrument that draws
    // nothing, so the editor can already feed and lay out the tab.
    meter::Instrument loudness, stereo, levels, spectrum;
    juce::Component targetMenu; // the loudness-target pop-up; hidden until the target button opens it

    std::array<meter::Instrument*, 4> instruments { &loudness, &stereo, &levels, &spectrum }; // fed in this order
    face::Shade shade; // catches a click outside the menu

    VandleProcessor& processor;

private:
    JUCE_DECLARE_NON_COPYABLE (MetersPanel)
};
