#pragma once

#include "uikit/Button.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class VandleProcessor;

/** The selected reference song as a strip with its sections, cursor and controls. */
class ReferenceStrip : public juce::Component
{
public:
    explicit ReferenceStrip (VandleProcessor&);
    ~ReferenceStrip() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Refreshes the strip from the processor and the reference bank and repaints only what
        changed. */
    void update();

    std::function<void()> onLocate; // LOCATE: find a moved song again
    std::function<void (int section, juce::Rectangle<int> corner)> onSectionMenu;

    VandleProcessor& processor;
    face::Button remove, wholeSong, addSection, locate, play;
    bool tooltips = true; // consulted for the tooltips the strip makes itself

private:
    JUCE_DECLARE_NON_COPYABLE (ReferenceStrip)
};
