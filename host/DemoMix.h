#pragma once

#include <juce_core/juce_core.h>

namespace host
{
/** Writes a 30 s stereo demo mix (48 kHz, 24-bit WAV): a kick and bass in the middle, a pad
    spread wide, hats off to one side, a short loud stretch near the end. It replaces the file
    only once written whole; returns false when it cannot be written. */
bool writeDemoMix (const juce::File& file);
} // namespace host
