#pragma once

#include "analysis/ReferenceBank.h"

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <utility>
#include <vector>

// The reference strip's arithmetic: where a song fraction lies, what a point hits, and how an
// edit changes a song's sections. The strip only draws and forwards what these decide.
namespace vandle::strip
{
constexpr double margin = 14.0;        // the picture runs from 14 to w - 14
constexpr double minimumSeconds = 3.0; // no section gets shorter, where there is room
constexpr double newSeconds = 30.0;    // the length a new section takes
constexpr int maxSections = 4;
constexpr float chipTop = 29.0f, chipHeight = 18.0f;
constexpr float waveTop = 51.0f, waveHeight = 46.0f;
constexpr int dragThreshold = 4; // units the pointer travels before a press becomes a drag

/** Where the strip stands when a gesture changes a section. */
enum class Part : int { none = 0, startEdge = 1, inside = 2, endEdge = 3, chip = 4, elsewhere = 5 };

/** x of song fraction t in a strip w wide. */
double xOf (double t, double w) noexcept;

/** Song fraction under x, 0..1. A strip too narrow for its picture, or a NaN, gives 0, so no
    NaN reaches the sections or the saved state. */
double fractionAt (double x, double w) noexcept;

/** Seconds as whole minutes and two-digit seconds, rounded to the nearest second: 59.5 gives
    "1:00"; minutes go past 59 for an hours-long mix. "0:00" for a value that is not finite. */
juce::String clock (double seconds);

/** The head's times of an excerpt a..b of a song s seconds long: "0:50 - 1:20  (30 s)", with
    "   Measuring" after it while the song is measured again. */
juce::String headTimes (double a, double b, double seconds, bool measuring);

/** The song's length the fractions are turned into seconds with: frames over the host rate
    (at least 1), and at least 0.001 s. */
double songSeconds (int frames, double hostRateHz) noexcept;

/** A section's chip: its ends and where its menu corner starts. */
struct Chip
{
    double left = 0.0, right = 0.0, corner = 0.0;
    bool contains (double x, double y) const noexcept;
    bool inCorner (double x, double y) const noexcept;
};
Chip chipOf (const ReferenceParts::Section&, double w) noexcept;

/** The section whose chip holds (x, y): the active one first, where chips overlap, else the
    first in order; -1 for none. */
int sectionAt (const ReferenceParts&, double x, double y, double w) noexcept;

/** The menu corner of a chip in whole units, as the section menu opens under it. */
juce::Rectangle<int> cornerRect (const Chip&) noexcept;

/** What a point on the picture grabs: the nearer edge of an active section's excerpt within
    12 units (a tie takes the end), its inside or elsewhere; none off the picture. editable is
    false for the whole song, the earlier mix or a slot that wants no song. */
Part partAt (double x, double y, double w, std::pair<double, double> excerpt, bool editable) noexcept;

/** Section k's span (p, q) kept between its neighbours and at least three seconds long (the
    whole song when shorter, the room between the neighbours when less). */
std::pair<double, double> fitEdge (const ReferenceParts&, int k, double p, double q, double seconds) noexcept;

/** Where a whole section dragged by its middle lies: pointer fraction t less the grab, kept
    inside the song with the section's length. */
std::pair<double, double> dragSpan (double t, double grab, double length) noexcept;

/** Drops section k at (c, d) after a move: where it fits, else the free stretch that holds it
    with the smallest shift, else the free stretch of at least three seconds whose middle is
    nearest, else back at before. The section becomes the active one; an index that no longer
    exists changes nothing. */
void dropSection (ReferenceParts&, int k, double c, double d, std::pair<double, double> before, double seconds);

/** + SECTION: a 30 s section (or the whole stretch when shorter) centred in the largest free
    stretch, named by the first new name not in use, made active. False when four sections
    exist or no stretch is three seconds long. */
bool addSection (ReferenceParts&, double seconds);

/** Renames section k; false for an index that does not exist. */
bool renameSection (ReferenceParts&, int k, juce::String const& name);

/** Removes section k and keeps the active section the same one: the whole song when it was k
    itself. False for an index that does not exist. */
bool removeSection (ReferenceParts&, int k);

/** The excerpt a..b that the strip shows: the active section's (0..1 for the whole song), or
    section dragged's at from..to while a gesture changes it (dragged -1: none). */
std::pair<double, double> excerptOf (const ReferenceParts&, int dragged, double from, double to) noexcept;

/** Seconds between time labels over span seconds drawn across widthPx: 10 s up to a minute,
    20 s up to five minutes, a minute up to twenty; past that the first of whole minutes,
    quarter hours and hours that keeps labels 48 units apart. */
double timeStep (double spanSeconds, double widthPx) noexcept;

/** A time label under the picture: its text, where it starts and ends and how textAt places it
    (x with the justification). */
struct TimeLabel
{
    juce::String text;
    float left = 0.0f, right = 0.0f, x = 0.0f;
    juce::Justification justification = juce::Justification::centred;
};

/** The time labels over song seconds from..to in a strip w wide, each text as wide as widthOf
    says: one per step, centred on its time, the first left-justified at 14 when it is near the
    left end, one past the picture right-justified at w - 14. A label that would come within 6
    units of the one before it is left out, except the song's end, which pushes its neighbour out. */
std::vector<TimeLabel> timeLabels (double from, double to, double w, std::function<float (juce::String const&)> const& widthOf);
} // namespace vandle::strip
