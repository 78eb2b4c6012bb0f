#pragma once

#include "editor/Problem.h"

#include <juce_core/juce_core.h>

// The words of one finding, the same on the CHECK tab and in the report. Pure functions of the
// problem; message thread.
namespace problem
{
/** Why a fault matters and what to do, one step per string. Empty for an unknown kind. */
struct Advice
{
    juce::String why;
    juce::StringArray steps;
};

/** How bad it is: the value with its unit ("+0.6 dBTP", "214", "\u22127.5 dB", "\u221256 dBFS"). */
juce::String valueText (const vandle::Problem& p);

/** Where it is: a side and time, a stretch of the song, or the whole song for DC. */
juce::String placeText (const vandle::Problem& p);

/** Why it matters and what to do about it. */
Advice advice (const vandle::Problem& p);

/** v with exactly `decimals` decimals, halves away from zero, a plain "-" for negatives, "-"
    alone when not finite. */
juce::String fixed (double v, int decimals);
} // namespace problem
