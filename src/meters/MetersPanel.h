#pragma once

#include "meters/Instrument.h"
#include "meters/Levels.h"
#include "meters/Loudness.h"
#include "meters/Spectrum.h"
#include "meters/Stereo.h"
#include "meters/TargetMenu.h"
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

    /** Opens the target menu under the target button, with the veil behind it. */
    void openMenu();

    std::function<void()> onFixedChange; // the tab's cached layer must be drawn again

    meter::Loudness loudness;
    meter::Stereo stereo;
    meter::Levels levels;
    meter::Spectrum spectrum;
    TargetMenu targetMenu; // hidden until the target button opens it

    std::array<meter::Instrument*, 4> instruments { &loudness, &stereo, &levels, &spectrum }; // fed in this order
    face::Shade shade; // catches a click outside the menu

    VandleProcessor& processor;

private:
    JUCE_DECLARE_NON_COPYABLE (MetersPanel)
};
