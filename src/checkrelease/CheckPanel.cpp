#include "checkrelease/CheckPanel.h"

#include <algorithm>

CheckPanel::CheckPanel (VandleProcessor& p)
    : processor (p), hearIt ("HEAR IT", face::Button::Look::listen, 11.0f, 1.0f)
{
}

CheckPanel::~CheckPanel() = default;

void CheckPanel::paint (juce::Graphics&) {}

void CheckPanel::resized() {}

juce::Rectangle<float> CheckPanel::screenFor (float w, float h, int problemCount) noexcept
{
    const float right = 1.0f + std::max (w - 2.0f, 0.0f);                           // inner right edge
    const float songBottom = 1.0f + std::max (std::max (h - 274.0f, 0.0f) - 2.0f, 0.0f); // SONG plate's inner bottom
    const float lanes = problemCount > 0 ? 26.0f * (float) problemCount + 38.0f : 30.0f;
    const float width = std::max (right - 177.0f, 0.0f);
    const float height = std::max (std::max (std::max (songBottom - 37.0f, 0.0f) - 12.0f, 0.0f) - lanes, 0.0f);
    return { 161.0f, 49.0f, width, height };
}

juce::Rectangle<float> CheckPanel::screen() const noexcept
{
    return screenFor ((float) getWidth(), (float) getHeight(), (int) problems.size());
}

float CheckPanel::listHeight (float h) noexcept
{
    const float inner = std::max (std::min (h, 262.0f) - 2.0f, 0.0f);
    return std::max (std::max (std::max (inner - 36.0f, 0.0f) - 22.0f, 0.0f) - 16.0f, 0.0f);
}

float CheckPanel::xOfTime (double t, float screenWidth, int first, int end) noexcept
{
    const double span = std::max (end - first, 1);
    return (float) (161.0 + screenWidth * (t - first) / span);
}
