#pragma once

#include "meters/MeterMaths.h"
#include "uikit/Button.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class VandleProcessor;

/** The loudness instrument's button naming the target; a click opens the target menu. */
class TargetButton : public juce::Button
{
public:
    explicit TargetButton (VandleProcessor&);

    /** The width the name and loudness of the current target need. */
    int naturalWidth() const;
    /** Width of a text in sans 11 with the tracking it is drawn with ("TARGET" 1, others 0.6). */
    static float part (juce::String const& text);

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    VandleProcessor& processor;
};

/** The pop-up list of loudness targets under three headings, Off last, with the custom
    loudness's two step buttons. A pick writes the processor's aim; a step writes custom. */
class TargetMenu : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit TargetMenu (VandleProcessor&);

    void paint (juce::Graphics&) override;
    void mouseMove (juce::MouseEvent const&) override;
    void mouseExit (juce::MouseEvent const&) override;
    void mouseUp (juce::MouseEvent const&) override;

    /** Picks a row (a target index or -1 for Off) as a click on it does. */
    void pick (int index);
    /** Steps the custom loudness down (-1) or up (+1) and chooses the custom row. */
    void step (int direction);

    std::function<void()> onChange; // the target or the custom loudness changed
    std::function<void()> onClose;
    VandleProcessor& processor;
    std::vector<meter::MenuRow> rows, headings;
    int hover = -1; // top y of the row under the mouse
    face::Button quieter, louder;

private:
    JUCE_DECLARE_NON_COPYABLE (TargetMenu)
};
