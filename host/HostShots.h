#pragma once

#include "core/PluginProcessor.h"

#include <juce_core/juce_core.h>

namespace host
{
/** Opens the editor off screen on a processor that has played a song, runs its ticks as a
    host's message thread would and writes PNGs into folder: the full window of each tab at
    scale 1 and 2, and the small window. The processor's shown tab and window mode are put
    back afterwards. Returns the files written; error says why when it is empty. */
juce::Array<juce::File> writeShots (VandleProcessor&, const juce::File& folder, juce::String& error);
} // namespace host
