#pragma once

#include "analysis/DisplayBands.h"
#include "core/Comparison.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <optional>

class ReferencePanel;
class VandleProcessor;
struct Reading;

namespace vandle
{
/** How TRY changes each crossover band's level, in dB relative to its overall K-weighted
    change, from the recent mix's tone and the tone difference TRY was designed from. Nothing
    when it cannot be worked out (no host rate yet, or a figure that is not finite), so the
    panel keeps what it showed. */
std::optional<std::array<double, 4>> tryBandChanges (const ToneCurve& recentTone, const ToneCurve& toneMatch,
                                                     double hostRateHz);

/** Moves the tone panel's TRY blend a tenth of the way towards 1 while TRY is heard, else 0,
    so the correction fades in and out on the curve. */
double blendTowards (double blend, bool tryHeard) noexcept;

/** How far the difference curve, as TRY makes it, reaches above and below 0 dB over the bands
    that are drawn (about 31 Hz to 14 kHz); each at least 0. */
struct CurveExtent
{
    double up = 0.0, down = 0.0;
};
CurveExtent curveExtent (const ToneCurve& difference, const ToneCurve& toneMatch, double blend) noexcept;

/** The next scale (4, 8, 16 or 32 dB) for a curve reaching extentDb: it grows at once and
    shrinks only while the curve fits well inside half of it, so it does not flicker. */
double nextRange (double rangeDb, double extentDb) noexcept;

/** The live curve must be drawn again: the blend is moving, or a value differs (NaN too). */
bool liveCurveChanged (const std::array<double, displayBands>& now, const std::array<double, displayBands>& drawn,
                       double blend) noexcept;

/** Counts down to the next repaint of the whole tone panel; true when it is due (at most
    every sixth upkeep, and at once when the comparison's validity changed). */
bool wholeToneRepaintDue (int& countdown, bool validityChanged) noexcept;

/** Nothing to compare: no earlier mix to compare with, no measured song in the selected slot,
    and the slot is neither being measured nor waiting for its file. */
bool nothingToCompare (bool againstEarlier, bool earlierExists, bool selectedMeasured, bool selectedBusy,
                       bool selectedWanted) noexcept;

/** A slot's tooltip: the lost file, the measured or wanted song's name, or an empty slot. */
juce::String slotTooltip (bool lost, juce::String const& measuredName, juce::String const& wantedName);

/** MATCH: how much louder the mix is than what it is compared with, over the same stretch,
    plus the trim, e.g. "+1.5 dB"; empty while nothing is compared. */
juce::String matchText (bool comparedValid, double mixLoudness, double comparedLoudness, double trimDb);

/** What a change of a slot's lost mark repaints: the 6 x 6 mark 4 units inside the cell's
    top right corner, widened by a unit on every side and clipped to the panel. */
juce::Rectangle<int> lostMarkArea (juce::Rectangle<float> cell, juce::Rectangle<int> panel);

/** What a change of the MATCH text repaints: from 30 units left of QUIETER to 30 right of
    LOUDER, y 8 to 54, clipped to the panel. */
juce::Rectangle<int> matchArea (juce::Rectangle<int> quieter, juce::Rectangle<int> louder, int panelWidth,
                                int panelHeight);

/** The REFERENCE tab's step of the editor's tick: copies the reading and the comparison into
    the panel and keeps its figures, buttons and MATCH current; repaints only what changed. */
void upkeepReference (ReferencePanel& panel, VandleProcessor& processor, const Reading& reading,
                      const Comparison& comparison, const Compared& compared);
} // namespace vandle
