#pragma once

#include "analysis/DisplayBands.h"
#include "analysis/Reading.h"
#include "analysis/SongLoudness.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <optional>
#include <vector>

// The arithmetic of the METERS tab, kept apart from drawing so tables can check it: the grid,
// the target words, the scales, the VU law, the spectrum readout and the repaint decisions.
namespace meter
{
/** Integer for a value that may be out of range or not finite: clamped to the int range,
    `whenNotFinite` for NaN and infinities. Rounds to nearest, halves to even. */
int clampedRound (double value, int whenNotFinite = 0) noexcept;

/** Value x 10 rounded (halves to even), the smallest int when not finite: what a display shows
    at one decimal, comparable from tick to tick. */
int tenthsOf (double value) noexcept;

// ---- Panel --------------------------------------------------------------------------------

struct PanelGrid
{
    juce::Rectangle<int> loudness, stereo, levels, spectrum;
};

/** The four instrument places in a W x H panel: 12 columns with 12-unit gutters, loudness 8
    columns over stereo's 4, levels 5 over spectrum's 7; the top row grows by half of any extra
    height. No width or height is negative. */
PanelGrid panelGrid (int width, int height) noexcept;

/** Where the 272-wide target menu opens under a button (its rectangle in panel coordinates):
    right edges aligned unless that would go past the panel's left edge. */
juce::Point<int> menuPosition (juce::Rectangle<int> button) noexcept;

// ---- Targets ------------------------------------------------------------------------------

enum class Verdict { none, over, atTarget, under };

/** How the song's loudness stands against the target: within 1 LU is at the target. No verdict
    without a target or with the song not measured (at or below -70 LUFS). */
Verdict verdictOf (int aim, int custom, double loudness) noexcept;

/** The INTEGRATED tile's sentence, empty without a target or a measured song. */
juce::String targetSentence (int aim, int custom, double loudness, double truePeak);

/** The target's name as the button ("OFF", upper case) or the menu ("Off") shows it. */
juce::String targetName (int aim, bool upperCase);

/** The target's loudness as a whole number, empty without a target. */
juce::String targetLoudnessText (int aim, int custom);

struct MenuRow
{
    int y;     // top of the 26-unit row
    int index; // a row of target::all, -1 for Off, or the group for a heading
};

struct MenuLayout
{
    std::vector<MenuRow> rows;     // the ten targets, then Off
    std::vector<MenuRow> headings; // one per group
    int height = 0;                // the menu is 272 wide
};

MenuLayout menuLayout();

/** The choosable row (its index) whose 26 units hold y, or nothing (a heading, a gap, a margin). */
std::optional<MenuRow> menuRowAt (MenuLayout const&, int y);

/** The custom loudness one step down (-1) or up (+1), within -30 to -5. */
int customStep (int custom, int direction) noexcept;

// ---- Loudness instrument ------------------------------------------------------------------

struct LoudnessGeometry
{
    std::array<juce::Rectangle<float>, 5> tiles; // INTEGRATED, SHORT TERM, MOMENTARY, RANGE, TRUE PEAK
    juce::Rectangle<float> history, barM, barS;
};

LoudnessGeometry loudnessGeometry (float width, float height) noexcept;

/** y of a loudness on the history and bars: -4 LUFS at the top, -30 at the bottom, clamped. */
float loudnessY (double lufs, juce::Rectangle<float> history) noexcept;

/** The SONG history from the song's tenth records: at most 600 columns from the first heard
    tenth to the end, momentary from four and short term from thirty heard tenths in a row,
    a column older when most of it was last heard in an earlier pass. */
std::vector<vandle::SongLoudness::Moment> songColumns (std::vector<vandle::SongLoudness::Tenth> const& tenths, int pass);

bool sameColumns (std::vector<vandle::SongLoudness::Moment> const&, std::vector<vandle::SongLoudness::Moment> const&) noexcept;

/** Seconds between time labels: the smallest of the usual steps keeping labels 60 units apart
    over a span of `spanSeconds` drawn hw wide (span 0: the 1 MIN view's 10 s). */
double historyStep (float hw, double spanSeconds) noexcept;

/** The 44 bar segments from -30 LUFS up to -4.2 in 0.6 LU steps: how many a value lights. */
int litSegments (double value) noexcept;

// ---- Stereo instrument --------------------------------------------------------------------

struct StereoGeometry
{
    juce::Rectangle<float> screen, track;
    float radius = 0, balanceCentre = 0, columnLeft = 0, columnRight = 0, halfBar = 0, zero = 0;
    juce::Point<float> centre;
    std::array<float, 5> rowY {};
};

StereoGeometry stereoGeometry (float width, float height) noexcept;

/** The header word from the recent width (percent, -1 none) and the correlation now. */
juce::String widthVerdict (double widthPercent, double correlation);

/** The balance as a level difference: "L 2.4 dB", "0.0 dB", "R only", "-" before measuring. */
juce::String balanceText (double balance, double widthPercent);

/** A correlation with two decimals and a sign, "-" when not measured. */
juce::String correlationText (double value, double widthPercent);

/** The goniometer's scale after one tick: follows the loudest point at once, relaxes 3 %. */
float nextReach (float reach, std::vector<Reading::Point> const& points) noexcept;

/** Batch of a goniometer dot: 15-degree sector (0 on the centre axis) x 3 + ring. */
int dotBatch (float side, float mid, float reach) noexcept;

enum class StereoRepaint { none, goniometer, goniometerAndScreen };

/** What the n-th tick (counting from 0) repaints: the goniometer every second tick, the
    screen every sixth. */
StereoRepaint stereoRepaint (int tick) noexcept;

// ---- Levels instrument and VU dials -------------------------------------------------------

/** The needle law: law degrees of a VU value, by the table, resting below -20 VU on silence,
    NaN and minus infinity, and 3 degrees past +3 above it. */
double vuLawDegrees (double vu) noexcept;

/** Needle angle in radians clockwise from straight up. */
float vuAngle (double vu) noexcept;

struct DialGeometry
{
    juce::Rectangle<float> screen;
    float radius = 0;
    juce::Point<float> pivot;
};

DialGeometry dialGeometry (int channel, float width, float height) noexcept;

/** A level in tenths of a dB as the bars store it; -2000 when not above -200 dB. */
int barTenths (double db) noexcept;

/** x of a level on the bars: -48 dBFS at 39, +3 at 39 + length. */
float levelX (double db, float barLength) noexcept;

/** A bar number from tenths: "-" at or below -100 dB; the true peak signed. */
juce::String levelText (int tenths, bool signedValue);

/** The VU value text and the "MAX ..." text of a dial. */
juce::String vuValueText (double vu);
juce::String vuMaxText (double vuMax);

// ---- Spectrum -----------------------------------------------------------------------------

using Curve = std::array<double, vandle::displayBands>;

/** Centre frequency (Hz) of display band i. */
double bandCentreHz (int band) noexcept;

/** The slope's lift at f: 1.5 dB per octave around 1 kHz with the 4.5 slope, else 0. */
double tiltDb (double hz, bool tilt) noexcept;

/** A curve's level at f between the two nearest band centres. Only finite neighbours take
    part: with one finite neighbour its value, with none minus infinity. */
double interpolatedLevel (Curve const&, double hz) noexcept;

struct Readout
{
    double hz;
    double level;
};

/** The loudest frequency of the average (with the slope) between 30 Hz and 16 kHz, refined
    between its neighbours; the lower band wins a tie. Nothing when no band is finite. */
std::optional<Readout> highest (Curve const& average, bool tilt) noexcept;

/** Note name of a frequency: 440 Hz is A4, 262 Hz C4. */
juce::String noteName (double hz);

/** "440 Hz  A4  -12.3 dB" or "1.25 kHz  ...". */
juce::String readoutText (Readout);

struct SpectrumGeometry
{
    juce::Rectangle<float> plot;
    std::array<juce::Rectangle<int>, 4> bandButtons;
};

SpectrumGeometry spectrumGeometry (float width, float height) noexcept;

/** Fractions of the plot width at 20, 120, 800, 5000 and 20,000 Hz. */
inline constexpr std::array<double, 5> bandEdges { 0.0, 0.2593837, 0.53402, 0.7993133, 1.0 };

float frequencyX (double hz, juce::Rectangle<float> plot) noexcept;
float spectrumY (double db, juce::Rectangle<float> plot) noexcept;

/** The 242 points a curve is drawn through, edge to edge, with an offset and the slope. */
std::vector<juce::Point<float>> curvePoints (Curve const&, double offsetDb, bool tilt, juce::Rectangle<float> plot);

/** What the spectrum draws, compared from tick to tick: a change anywhere repaints. */
struct SpectrumShown
{
    std::optional<Curve> device;
    Curve now {}, average {};
    bool hasAverage = false, hasTone = false;
    std::optional<Curve> compared; // the comparison's tone with its offset, when it is drawn
    int band = 0;

    bool operator== (SpectrumShown const&) const noexcept;
};
} // namespace meter
