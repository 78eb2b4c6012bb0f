#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace face
{
/** An invisible click catcher laid over a panel beneath one of its own pop-up menus: a press
    anywhere outside the menu lands here, and onClick closes the menu. Paints nothing. */
class Shade : public juce::Component
{
public:
    Shade();
    ~Shade() override;

    void mouseDown (juce::MouseEvent const&) override;

    std::function<void()> onClick;
};
} // namespace face
