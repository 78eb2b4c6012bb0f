#include "uikit/Shade.h"

#include "uikit/UiTest.h"

#include <gtest/gtest.h>

namespace
{
struct Counting : juce::Component
{
    int presses = 0;
    void mouseDown (const juce::MouseEvent&) override { ++presses; }
};

juce::MouseEvent pressOn (juce::Component& c)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto t = juce::Time::getCurrentTime();
    return { source, { 5.0f, 5.0f }, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, t, { 5.0f, 5.0f }, t, 1, false };
}
} // namespace

TEST (Shade, CatchesPressesAboveThePanel)
{
    uitest::needGui();
    juce::Component panel;
    panel.setSize (200, 100);
    panel.setVisible (true);
    Counting beneath;
    beneath.setBounds (0, 0, 200, 100);
    panel.addAndMakeVisible (beneath);
    face::Shade shade;
    panel.addChildComponent (shade);

    // Opened: laid over the whole panel and brought to the front, it takes every press there.
    shade.setBounds (panel.getLocalBounds());
    shade.setVisible (true);
    shade.toFront (false);
    EXPECT_EQ (panel.getComponentAt (50, 50), &shade);
    shade.mouseDown (pressOn (shade)); // no callback: nothing, and nothing reaches beneath
    EXPECT_EQ (beneath.presses, 0);

    int closed = 0;
    shade.onClick = [&] { ++closed; };
    shade.mouseDown (pressOn (shade));
    EXPECT_EQ (closed, 1);
    shade.mouseUp (pressOn (shade));
    shade.mouseDrag (pressOn (shade));
    shade.mouseWheelMove (pressOn (shade), {});
    EXPECT_EQ (closed, 1);

    // Closed: hidden, presses reach the panel again. It never paints.
    shade.setVisible (false);
    EXPECT_EQ (panel.getComponentAt (50, 50), &beneath);
    EXPECT_EQ (uitest::inkedPixels (uitest::snapshot (shade)), 0);
}
