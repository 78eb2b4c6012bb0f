/*
 * Shared helpers for the component tests: they start the GUI, render into memory images, inspect
 * or save the pixels, and run the message loop. Snapshots start fully transparent, so a pixel with
 * any alpha was painted, which is what the pixel count relies on.
 */
#include "uikit/UiTest.h"

#ifndef TAVRIN_TEST_ARTEFACTS
#define TAVRIN_TEST_ARTEFACTS "."
#endif

namespace uitest
{
void needGui()
{
    // Never shut down: the house typefaces and look and feel are process-wide, like in a host.
    static auto* gui = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (gui);
}

juce::Image paintImage (int w, int h, const std::function<void (juce::Graphics&)>& draw)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    draw (g);
    return image;
}

juce::Image snapshot (juce::Component& component)
{
    return paintImage (component.getWidth(), component.getHeight(),
                       [&] (juce::Graphics& g) { component.paintEntireComponent (g, true); });
}

juce::File artefactFolder()
{
    auto folder = juce::File (TAVRIN_TEST_ARTEFACTS);
    folder.createDirectory();
    return folder;
}

void savePng (const juce::Image& image, const juce::String& name)
{
    auto file = artefactFolder().getChildFile (name + ".png");
    // FileOutputStream appends to an existing file, so without this a rerun would add its picture
    // after the old one.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}

int inkedPixels (const juce::Image& image, juce::Rectangle<int> area, int minAlpha)
{
    if (area.isEmpty())
        area = image.getBounds();
    // Clipping comes after the empty check, so an area wholly outside the image counts 0 instead
    // of falling back to the whole image.
    area = area.getIntersection (image.getBounds());
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > minAlpha)
                ++count;
    return count;
}

bool samePixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y).getARGB() != b.getPixelAt (x, y).getARGB())
                return false;
    return true;
}

void pumpMessages (int milliseconds)
{
    // Blocks for the given time, even if the queue empties sooner.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}
} // namespace uitest
