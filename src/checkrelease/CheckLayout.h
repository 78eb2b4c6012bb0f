#pragma once

#include "analysis/SongMap.h"
#include "editor/Problem.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <optional>
#include <utility>
#include <vector>

// The CHECK tab's geometry, hit tests, hearing stretch and song overview as free functions of
// the panel's size and model, so tests reach them without a window. Message thread.
namespace check
{
/** Every rectangle of a w x h panel holding `count` problems. Nothing is stored: the panel
    works this out again wherever it needs it. */
struct Layout
{
    float w = 0.0f, h = 0.0f;
    int count = 0;
    float right = 1.0f;    // inner right edge of both plates
    float songHeight = 0.0f; // the SONG plate's height
    float problemsTop = 0.0f; // the PROBLEMS plate's top
    float listTop = 0.0f;  // inner top of the PROBLEMS plate
    float inner = 0.0f;    // inner height of the PROBLEMS plate
    float listHeight = 0.0f; // the list window's height
    juce::Rectangle<float> screen;
    juce::Rectangle<float> advice;

    juce::Rectangle<float> lane (int i) const noexcept;
    juce::Rectangle<float> card (int i, float scroll) const noexcept;
    juce::Rectangle<float> listWindow() const noexcept;
    juce::Rectangle<int> hearItBounds() const noexcept;
};

Layout layoutFor (float w, float h, int count) noexcept;

/** The problem whose list card or lane lies under p, or -1. Cards win over lanes. */
int problemAt (const Layout&, juce::Point<float> p, float scroll) noexcept;

/** Right end of the overview's clickable part: the end of the song map, which may fall short
    of the shown range. */
float clickableEnd (const Layout&, size_t secondsHeld, int first, int end) noexcept;

/** The whole song second under x on the overview. */
int secondAtX (float x, const Layout&, int first, int end) noexcept;

/** The list's scroll after a wheel turn of deltaY, within 0 .. what the cards overhang. */
float scrolled (float scroll, float deltaY, int count, float listHeight) noexcept;

/** What HEAR IT plays for a problem: its worst region (or its worst second) with 1.5 s either
    side, 4 to 20 s long. A place before the first heard second (a DC offset sits at 0) moves
    to that second, since nothing before it was recorded. */
struct Stretch
{
    double start = 0.0, end = 0.0;
    double from = 0.0; // the named place
};
Stretch hearStretch (const vandle::Problem&, int firstHeard) noexcept;

/** Seconds between time labels for a shown span. */
int labelStep (int spanSeconds) noexcept;

/** Runs [s, t) of seconds in [first, end) that are heard and heard mostly in an earlier
    pass; flags past either vector's end count as not set. */
std::vector<std::pair<int, int>> olderRuns (const std::vector<bool>& older, const std::vector<bool>& heard, int first, int end);

/** Runs [s, t) of seconds in [first, end) not heard; past the end of `heard` is not heard. */
std::vector<std::pair<int, int>> unheardRuns (const std::vector<bool>& heard, int first, int end);

/** The heat palette (256 colours) and the table that maps a 0..1 value onto it (1025). */
const std::array<juce::PixelARGB, 256>& heatPalette();
const std::array<juce::PixelARGB, 1025>& heatTable();
juce::PixelARGB heatOf (double v) noexcept;

/** The level in dB above which roughly the loudest 1 % of the song's tilted band levels lie;
    nullopt when no band was measured anywhere. */
std::optional<double> referenceLevel (const std::vector<vandle::SongSecond>& seconds);

/** The song overview of seconds [first, end) as a widthPx x heightPx picture: a spectrogram in
    the heat palette over 42 dB below the reference level, lowest band at the bottom; columns
    with nothing measured or whose middle second was not heard stay transparent. */
juce::Image buildOverview (const std::vector<vandle::SongSecond>& seconds, const std::vector<bool>& heard,
                           int first, int end, int widthPx, int heightPx);
} // namespace check
