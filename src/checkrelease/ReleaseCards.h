#pragma once

#include "checkrelease/ReleaseChecks.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace release
{
/** How one platform plays one song: the gain it applies and the loudness it then plays at. */
struct Play
{
    double gain = 0;       // dB
    double playsAt = 0;    // LUFS: the song's loudness + gain
};

/** The platform gain rule for a row of release::platforms; 0 dB for a song not measured. */
Play playOf (std::size_t platform, double loudness, double truePeak);

/** The texts of a platform card. */
struct CardText
{
    juce::String gain;      // "-" when not measured, else the signed gain with one decimal
    bool showUnit = false;  // "dB" after the gain, only for a measured song
    juce::String label;     // the platform's codec label
    juce::String truePeak;  // right-aligned on the card's last line; may be empty
    bool over = false;      // the true peak is drawn in the colour of a value over its limit
    bool listeningDot = false; // the amber dot before "listening"
};

CardText cardText (std::size_t platform, const Figures&);

/** The lane's head: "<gain> dB, plays at <loudness> LUFS", empty when not measured. */
juce::String playText (const Play&, bool measured);

/** One bar of the AS PLAYED lane's curve, in the lane's coordinates. */
struct LaneBar
{
    float x, y, width, height;
    bool over; // louder than 0 dBFS after the platform's gain
};

/** The curve: one bar per 2 units of the screen's width, each the loudest of the level
    columns it covers (0 to 1, 1 the song's peak at peakDb after the gain), mirrored about the
    middle of top and bottom, which both stand for 0 dBFS. */
std::vector<LaneBar> laneBars (const std::vector<float>& levels, double peakDb, float screenX, float screenWidth,
                               float top, float bottom);

/** x of the encoding's true-peak marker on a screen showing the heard stretch from..to;
    nothing without a time or a stretch. */
std::optional<float> markerX (double truePeakAt, double from, double to, float screenX, float screenWidth);
} // namespace release
