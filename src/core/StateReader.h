#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>
#include <optional>

namespace vandle
{
/** Reads a value tree written by juce::ValueTree::writeToStream from bytes a host handed us.
    The framework's reader trusts the counts it finds (a corrupt child count can ask for
    gigabytes) and returns half a tree from a truncated stream; here the bytes are walked with
    every count and length checked against what is left first, so damaged state gives nothing. */
std::optional<juce::ValueTree> readStateTree (const void* data, size_t numBytes);

/** A number from a tree; one that is not finite (or not a number at all) counts as missing. */
double numberOr (const juce::ValueTree& tree, const juce::Identifier& key, double fallback);
/** A whole number from a tree, truncated and clamped to lowest..highest before the conversion
    (a stored double that is not finite or beyond int would make a plain cast undefined); one
    that is not finite gives the fallback. */
int wholeOr (const juce::ValueTree& tree, const juce::Identifier& key, int fallback, int lowest, int highest);
} // namespace vandle
