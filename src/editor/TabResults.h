#pragma once

#include "core/Comparison.h"
#include "editor/Problem.h"
#include "editor/Tabs.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <vector>

namespace vandle
{
/** The one-line result under a tab name, as the tab row draws it. */
using TabResult = Tabs::Result;

/** METERS: the song's loudness and true peak, the true peak in red above the aimed target's
    limit (-1 dBTP with no target, aim < 0). */
TabResult metersResult (double loudnessLufs, double truePeakDb, int aim);

/** CHECK: how many problems there are to fix and to review; side heavy is only to review. */
TabResult checkResult (const std::vector<Problem>& problems, int endSecond);

/** REFERENCE: what the mix is compared with and, when a comparison exists, its largest tone
    difference; the name is shortened so name and words fit a quarter of the tab row less 36.
    font is the house mono font at 12. */
TabResult referenceResult (const juce::String& name, const Comparison& comparison, bool songNotFound,
                           float tabRowWidth, const juce::Font& font);

/** RELEASE from the release panel's verdict: low 32 bits the failing checks, high 32 the state. */
TabResult releaseResult (uint64_t verdict);

/** The largest tone difference between 31.5 Hz and 14.3 kHz in a few words ("+2.4 dB at
    156 Hz"), or "within 1 dB" when no display band differs by 1 dB or more. */
juce::String differenceWords (const Comparison& comparison);
} // namespace vandle
