#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace uitest
{
/** Starts JUCE's GUI side once for the whole test run (no display is needed to lay out and
    paint components into images). */
void needGui();

/** A transparent ARGB image of w x h painted by draw. */
juce::Image paintImage (int w, int h, const std::function<void (juce::Graphics&)>& draw);

/** The component and its children painted into a transparent image of its size. */
juce::Image snapshot (juce::Component&);

/** Where image tests leave their pictures: a folder in the build tree. */
juce::File artefactFolder();
void savePng (const juce::Image&, const juce::String& name);

/** Number of pixels whose alpha exceeds minAlpha inside area (the whole image when empty). */
int inkedPixels (const juce::Image&, juce::Rectangle<int> area = {}, int minAlpha = 0);

/** True when the two images hold the same pixels. */
bool samePixels (const juce::Image&, const juce::Image&);

/** Runs the message loop briefly so posted clicks and messages are delivered. */
void pumpMessages (int milliseconds = 20);
} // namespace uitest
