#include "reference/TonePanel.h"

#include <algorithm>

TonePanel::TonePanel (VandleProcessor& p)
    : bands { { { "SUB + BASS", face::Button::Look::listen },
                { "LOW MID", face::Button::Look::listen },
                { "HIGH MID", face::Button::Look::listen },
                { "TOP", face::Button::Look::listen } } },
      processor (p)
{
}

TonePanel::~TonePanel() = default;

void TonePanel::paint (juce::Graphics&) {}

void TonePanel::resized() {}

juce::Rectangle<float> TonePanel::plotFor (float w, float h, bool comparisonValid) noexcept
{
    // Every step is clamped so a panel smaller than its margins gives an empty plot, never a
    // negative one.
    const float bottomArea = comparisonValid ? 123.0f : 42.0f;
    const float innerWidth = std::max (w - 2.0f, 0.0f);
    const float innerHeight = std::max (h - 2.0f, 0.0f);
    const float width = std::max (std::max (innerWidth - 104.0f, 0.0f) - 14.0f, 0.0f);
    float rest = std::max (innerHeight - 36.0f, 0.0f); // under the header
    rest = std::max (rest - bottomArea, 0.0f);
    rest = std::max (rest - 10.0f, 0.0f);
    const float height = std::max (rest - 24.0f, 0.0f); // the frequency labels' room
    return { 105.0f, 47.0f, width, height };
}

juce::Rectangle<int> TonePanel::curveArea (float w, float h, bool comparisonValid) noexcept
{
    const auto plot = plotFor (w, h, comparisonValid);
    const juce::Rectangle<float> area (35.0f, 45.0f, plot.getWidth() + 140.0f, plot.getHeight() + 4.0f);
    return area.getSmallestIntegerContainer().getIntersection (
        juce::Rectangle<float> (0.0f, 0.0f, std::max (w, 0.0f), std::max (h, 0.0f)).getSmallestIntegerContainer());
}
