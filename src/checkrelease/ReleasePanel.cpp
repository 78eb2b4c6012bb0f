#include "checkrelease/ReleasePanel.h"

#include "core/PluginProcessor.h"

#include <algorithm>

ReleasePanel::ReleasePanel (VandleProcessor& p)
    : processor (p),
      hear ({ "MASTER", "STREAM", "LOSS" }, 15.0f, 13.0f, 1.5f, {}),
      saveButton ("SAVE REPORT", face::Button::Look::plain)
{
}

ReleasePanel::~ReleasePanel() = default;

void ReleasePanel::paint (juce::Graphics&) {}

void ReleasePanel::resized() {}

void ReleasePanel::showHearing() {}

void ReleasePanel::show() {}

std::uint64_t ReleasePanel::verdict() const
{
    // Only the release state for now; the export checks add their count in the low half.
    std::uint32_t state = ready;
    if (! (song.loudness > -70.0))
        state = notMeasured;
    else if (processor.playing())
        state = hostPlaying;
    else if (std::any_of (release::platforms.begin(), release::platforms.end(),
                          [this] (const release::ReleasePlatform& row)
                          {
                              const auto i = (std::size_t) (&row - release::platforms.data());
                              return row.encoded != 0 && results.platforms[i].state == release::Encoded::notYet;
                          }))
        state = encoding;
    else if (! bounce.valid)
        state = noBounce;
    return (std::uint64_t) state << 32;
}
