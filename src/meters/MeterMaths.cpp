/*
 * Turns measured values and window sizes into what the meters draw: rectangles, positions on
 * scales, needle angles, verdicts and short texts. The functions keep no state between calls, so
 * results follow from the arguments and constant tables. Sizes that would turn negative in a small
 * window are held at zero, and the scales give values that are not finite a defined place. The
 * song history is averaged here from tenths of a second into columns, and the spectrum's peak is
 * found and refined here. Several functions are inverses or share constants, so a scale has to be
 * changed in all of them at once.
 */
#include "meters/MeterMaths.h"

#include "core/LoudnessTarget.h"
#include "uikit/Drawing.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

namespace meter
{
namespace
{
constexpr double notMeasured = -70.0; // LUFS at or below which nothing counts as measured

// VU value and law degrees of the needle, from -20 to +3 VU.
constexpr std::array<std::array<double, 2>, 11> vuLaw { {
    { -20.0, -42.754 }, { -10.0, -27.765 }, { -7.0, -18.215 }, { -5.0, -10.029 }, { -3.0, -0.039 },
    { -2.0, 6.075 }, { -1.0, 12.935 }, { 0.0, 20.949 }, { 1.0, 29.585 }, { 2.0, 39.276 }, { 3.0, 50.149 },
} };

// The sign is dropped because the texts around it say the direction in words.
juce::String oneDecimal (double v) { return face::number (std::abs (v), 1); }

// NaN becomes zero as well, so no rectangle gets an undefined size.
float nonNegative (float v) noexcept { return std::isfinite (v) ? std::max (v, 0.0f) : 0.0f; }
} // namespace

int clampedRound (double value, int whenNotFinite) noexcept
{
    if (! std::isfinite (value))
        return whenNotFinite;
    // Clamping has to come before the cast, since converting a double outside the range of int is
    // undefined.
    return (int) std::clamp (std::nearbyint (value), (double) INT_MIN, (double) INT_MAX);
}

// For example, -14.26 gives -143. Silence at minus infinity gives INT_MIN, which no ordinary level
// reaches.
int tenthsOf (double value) noexcept { return clampedRound (value * 10.0, INT_MIN); }

// ---- Panel --------------------------------------------------------------------------------

PanelGrid panelGrid (int w, int h) noexcept
{
    w = std::max (w, 0);
    h = std::max (h, 0);
    // The width is divided into 12 columns with gaps of 12, and u is one column with its gap. At a
    // width of 1188, u is 100, so 8 columns take 788 and the panel beside them starts at 800 with
    // 388.
    const float u = (float) (w + 12) / 12.0f;
    const auto span = [u] (int k) { return clampedRound ((double) ((float) k * u)) - 12; };
    // The top row is 264 high up to a height of 576 and then takes half of what is added: 676
    // gives 314 above, the gap of 12, and 350 below. In a very low window the gap shrinks first,
    // then the top row.
    const int topH = std::min (h, 264 + (std::max (h, 576) - 576) / 2);
    const int gap = std::min (h - topH, 12);
    const int bottomY = topH + gap, bottomH = std::max (h - topH - gap, 0);
    const int wl = std::max (std::min (w, span (8)), 0);
    const int wv = std::max (std::min (w, span (5)), 0);
    return { { 0, 0, wl, topH },
             { wl + 12, 0, std::max (w - 12 - wl, 0), topH },
             { 0, bottomY, wv, bottomH },
             { wv + 12, bottomY, std::max (w - 12 - wv, 0), bottomH } };
}

juce::Point<int> menuPosition (juce::Rectangle<int> button) noexcept
{
    // The menu is 272 wide and lines up with the button's right edge, but is never pushed past the
    // left side: a right edge at 500 puts it at 228, one at 200 puts it at 0.
    return { std::max (button.getRight(), 272) - 272, button.getBottom() + 6 };
}

// ---- Targets ------------------------------------------------------------------------------

Verdict verdictOf (int aim, int custom, double loudness) noexcept
{
    const auto t = target::loudnessOf (aim, custom);
    // Written as a negation so that NaN counts as not measured too.
    if (! t || ! (loudness > notMeasured))
        return Verdict::none;
    // Exactly 1 LU away is still at the target. For a target of -14 that means -15 to -13.
    const double d = loudness - *t;
    if (d > 1.0)
        return Verdict::over;
    return d < -1.0 ? Verdict::under : Verdict::atTarget;
}

// Says what the chosen target would do with the song. The order of the cases matters: turning
// down, then turning up, then being at the target, and last a plain distance for rows that did not
// match before.
juce::String targetSentence (int aim, int custom, double loudness, double truePeak)
{
    const auto row = target::rowOf (aim, custom);
    if (! row || ! (loudness > notMeasured))
        return {};
    const double d = loudness - row->lufs;
    const juce::String shortName (row->shortName), name (row->name);
    // The limit of 0.05 is half of the last printed digit, so a difference that would read as 0.0
    // dB is not reported.
    if (shortName.isNotEmpty() && d > 0.05)
        return shortName + " turns it down " + oneDecimal (d) + " dB";
    if (row->raisesQuiet && d < -0.05)
    {
        // Turning up stops where the true peak would pass the limit. A song at -18 with a peak of
        // -3, a target of -14 and a limit of -1 lacks 4 dB but gets only 2.
        const double g = std::max (std::min (-d, row->truePeakLimit - truePeak), 0.0);
        if (g > 0.05)
            return shortName + " turns it up " + oneDecimal (g) + " dB";
        return shortName + " leaves it as it is";
    }
    if (std::abs (d) <= 0.05)
        return "At the target";
    return oneDecimal (d) + " dB " + (d > 0 ? "over " : "under ") + name;
}

juce::String targetName (int aim, bool upperCase)
{
    const auto row = target::rowOf (aim, 0);
    // No row means that no target is chosen, and the name is then Off.
    if (! row)
        return upperCase ? "OFF" : "Off";
    const juce::String name (row->name);
    return upperCase ? name.toUpperCase() : name;
}

juce::String targetLoudnessText (int aim, int custom)
{
    const auto lufs = target::loudnessOf (aim, custom);
    return lufs ? face::number (*lufs, 0) : juce::String();
}

// Stacks headings and rows in steps of 26. A heading is added wherever the group changes, so the
// entries of a group must stand next to each other in target::all or its heading would repeat.
MenuLayout menuLayout()
{
    MenuLayout m;
    int y = 6;
    for (size_t i = 0; i < target::all.size(); ++i)
    {
        if (i == 0 || target::all[i].group != target::all[i - 1].group)
        {
            m.headings.push_back ({ y, target::all[i].group });
            y += 26;
        }
        m.rows.push_back ({ y, (int) i });
        // The last target does not advance y, so the 36 below holds its own height of 26 as well
        // as the gap of 10.
        if (i + 1 < target::all.size())
            y += 26;
    }
    m.rows.push_back ({ y + 36, -1 }); // Off, set apart by 10 units
    // Off starts at y + 36 and is 26 high, which leaves 7 free under it.
    m.height = y + 69;
    return m;
}

std::optional<MenuRow> menuRowAt (MenuLayout const& m, int y)
{
    // The lower end is left out, so a point on the border belongs to one row. Headings and the gap
    // above Off give no row.
    for (auto const& r : m.rows)
        if (y >= r.y && y < r.y + 26)
            return r;
    return std::nullopt;
}

int customStep (int custom, int direction) noexcept
{
    // The result lies between -30 and -5 whatever comes in. Clamping before the step stops at the
    // ends and brings a value from outside back in: 0 gives -5 in both directions.
    return direction < 0 ? std::min (std::max (custom, -29), -4) - 1 : std::min (std::max (custom, -31), -6) + 1;
}

// ---- Loudness instrument ------------------------------------------------------------------

LoudnessGeometry loudnessGeometry (float w, float h) noexcept
{
    LoudnessGeometry g;
    g.tiles[0] = { 13, 47, 224, 80 };
    // The first and last tiles have fixed widths and the three between share the rest. At a width
    // of 1000 each gets 200, and the last tile ends at 987, leaving the same margin of 13 as on
    // the left.
    const float tw = nonNegative ((std::max (w - 2.0f, 0.0f) - 398.0f) / 3.0f);
    for (int k = 0; k < 3; ++k)
        g.tiles[(size_t) k + 1] = { 245.0f + (float) k * (tw + 8.0f), 47, tw, 80 };
    g.tiles[4] = { 245.0f + 3.0f * (tw + 8.0f), 47, 118, 80 };
    // The 150 covers the scale on the left and the two bars on the right. At a width of 1000 the
    // history ends at 895 and the bars start at 921 and 953.
    const float hw = nonNegative (w - 150.0f), hh = nonNegative (h - 168.0f);
    g.history = { 45, 139, hw, hh };
    g.barM = { hw + 71.0f, 139, 20, hh };
    g.barS = g.barM.translated (32, 0);
    return g;
}

float loudnessY (double lufs, juce::Rectangle<float> history) noexcept
{
    // The scale runs from -4 at the top to -30 at the bottom, so -17 falls in the middle. NaN and
    // minus infinity rest on the bottom edge.
    const double t = std::isnan (lufs) ? 1.0 : std::clamp ((-4.0 - lufs) / 26.0, 0.0, 1.0);
    return history.getY() + history.getHeight() * (float) t;
}

// Averages the song's tenths into at most 600 columns, using running sums over 4 tenths for
// momentary and 30 for short term. Averages are taken over power and turned into loudness at the
// end, since decibels cannot be averaged directly.
std::vector<vandle::SongLoudness::Moment> songColumns (std::vector<vandle::SongLoudness::Tenth> const& tenths, int pass)
{
    const auto total = (int64_t) tenths.size();
    int64_t first = 0;
    // Unheard tenths at the start are skipped, so the history begins where something was first
    // heard.
    while (first < total && tenths[(size_t) first].pass <= 0)
        ++first;
    const int64_t count = total - first;
    if (count <= 0)
        return {};
    const int64_t n = std::min<int64_t> (count, 600);

    // Sums and counts for one column. Momentary and short term are counted apart because their
    // windows fill at different times.
    struct Column
    {
        double m = 0, s = 0;
        int mCount = 0, sCount = 0, heard = 0, older = 0;
    };
    std::vector<Column> columns ((size_t) n);
    int64_t run = 0;
    double s4 = 0.0, s30 = 0.0;
    for (int64_t k = first; k < total; ++k)
    {
        auto const& t = tenths[(size_t) k];
        // An unheard tenth ends the run and empties both sums, so no window reaches across a gap.
        if (t.pass == 0)
        {
            run = 0;
            s4 = s30 = 0.0;
            continue;
        }
        s4 += t.power;
        s30 += t.power;
        // run counts the heard tenths before this one. At 4 or more, the tenth four places back
        // belongs to the same run and must leave the sum again.
        if (run >= 4)
            s4 -= tenths[(size_t) (k - 4)].power;
        if (run >= 30)
            s30 -= tenths[(size_t) (k - 30)].power;
        // Since there are no more columns than tenths, each column receives at least one. With
        // 1200 tenths in 600 columns, tenth 5 goes to column 2.
        auto& c = columns[(size_t) ((k - first) * n / count)];
        // Three earlier tenths and this one fill the window of four; the short-term window
        // likewise needs 29 before it. Part-filled windows are not counted.
        if (run >= 3)
        {
            // Adding and subtracting can leave a tiny negative rest through rounding, which the
            // limit at zero removes before it reaches the logarithm.
            c.m += std::max (s4, 0.0) * 0.25;
            ++c.mCount;
        }
        if (run >= 29)
        {
            c.s += std::max (s30, 0.0) / 30.0;
            ++c.sCount;
        }
        ++c.heard;
        if (t.pass != pass)
            ++c.older;
        ++run;
    }

    // A column without a full window, or with no power, gives minus infinity, which drawHistory
    // shows as a gap.
    const auto lufsOf = [] (double sum, int n2)
    {
        const double mean = n2 > 0 ? sum / n2 : 0.0;
        return mean > 0.0 ? (float) (10.0 * std::log10 (mean) - 0.691) : -std::numeric_limits<float>::infinity();
    };
    std::vector<vandle::SongLoudness::Moment> out;
    out.reserve ((size_t) n);
    for (int64_t c = 0; c < n; ++c)
    {
        auto const& col = columns[(size_t) c];
        // The time is that of the column's middle. With 1200 tenths from tenth 50 on, column 0 is
        // centred on tenth 51, at 5.1 s.
        const float time = (float) (((double) c + 0.5) * (double) count / (double) n + (double) first) * 0.1f;
        // Older needs more than half of the heard tenths: one of two is not enough, and a column
        // with none heard is not older.
        out.push_back ({ lufsOf (col.m, col.mCount), lufsOf (col.s, col.sCount), time, 2 * col.older > col.heard });
    }
    return out;
}

bool sameColumns (std::vector<vandle::SongLoudness::Moment> const& a, std::vector<vandle::SongLoudness::Moment> const& b) noexcept
{
    if (a.size() != b.size())
        return false;
    // The comparison is exact, and gaps count as equal because minus infinity equals itself.
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].momentary != b[i].momentary || a[i].shortTerm != b[i].shortTerm || a[i].time != b[i].time
            || a[i].older != b[i].older)
            return false;
    return true;
}

double historyStep (float hw, double span) noexcept
{
    // Picks the smallest step that puts labels at least 60 apart. At a width of 850 and a span of
    // 240 s, 10 s gives about 35 and is refused, while 20 s gives about 71.
    for (double step : { 10.0, 20.0, 30.0, 60.0, 120.0, 300.0, 600.0, 1800.0, 3600.0 })
        if ((double) hw * step >= 60.0 * span)
            return step;
    return 3600.0;
}

int litSegments (double value) noexcept
{
    int lit = 0;
    // Uses the thresholds of Loudness::paintBar. NaN and minus infinity light none.
    for (int k = 0; k < 44; ++k)
        if (value > -30.0 + 0.6 * k)
            ++lit;
    return lit;
}

// ---- Stereo instrument --------------------------------------------------------------------

StereoGeometry stereoGeometry (float w, float h) noexcept
{
    StereoGeometry g;
    g.screen = { 13, 47, nonNegative (w - 26), nonNegative (h - 58) };
    // The smaller of the width's share and the available height decides. With 826 by 434 the width
    // would allow 216, but the height allows 150.
    g.radius = nonNegative (std::min (0.27f * (w - 26), (h - 134) / 2));
    const float r = g.radius;
    g.centre = { 39 + r, 47 + (h - 90) / 2 };
    g.track = { 41, h - 43, nonNegative (2 * r - 20), 5 };
    g.balanceCentre = 41 + g.track.getWidth() / 2;
    // The right column starts after the goniometer's diameter, so a larger radius narrows the
    // bars. zero is the middle of that column, with halfBar on either side.
    g.columnLeft = 2 * r + 63;
    g.columnRight = w - 25;
    g.halfBar = nonNegative ((g.columnRight - g.columnLeft) / 2);
    g.zero = g.columnLeft + g.halfBar;
    for (size_t i = 0; i < 5; ++i)
        g.rowY[i] = 79 + (float) i * (h - 112) / 5;
    return g;
}

juce::String widthVerdict (double w, double c)
{
    // A negative width, or NaN, means there is nothing to judge.
    if (! (w >= 0))
        return {};
    // Cancelling is tested before the width, so a wide signal with negative correlation gets the
    // warning and not WIDE. Widths from 5 to 20 inclusive are balanced.
    if (c < 0)
        return "CANCELS IN MONO";
    if (w < 5)
        return "NARROW";
    return w > 20 ? "WIDE" : "BALANCED";
}

juce::String balanceText (double b, double w)
{
    if (! (w >= 0))
        return "-";
    // Turns a balance between -1 and 1 into decibels between the sides: 0.5 gives 10 log10 of 3,
    // shown as R 4.8 dB. Near either end the ratio would divide by zero or vanish, so that is
    // reported as one side only.
    const double d = std::abs (b) < 0.999 ? 10.0 * std::log10 ((1 + b) / (1 - b)) : -std::numeric_limits<double>::infinity();
    if (! std::isfinite (d))
        return b < 0 ? "L only" : "R only";
    // Differences that would print as 0.0 name no side.
    if (std::abs (d) < 0.05)
        return "0.0 dB";
    return juce::String (d < 0 ? "L " : "R ") + oneDecimal (d) + " dB";
}

juce::String correlationText (double z, double w)
{
    if (! (w >= 0) || ! std::isfinite (z))
        return "-";
    return face::signedNumber (z, 2);
}

float nextReach (float reach, std::vector<Reading::Point> const& points) noexcept
{
    // The start value of 0.001 keeps the reach above zero in silence.
    float m = 0.001f;
    for (auto p : points)
    {
        const float d = std::hypot (p.x, p.y);
        if (d > m) // NaN points never win
            m = d;
    }
    // The reach grows at once to the farthest point but shrinks by 3 percent a call, so the
    // picture does not jump after a loud hit.
    return std::max (reach * 0.97f, m);
}

// Sorts a dot into one of 18 groups, 6 sectors of 15 degrees by 3 rings. Signs are ignored, so the
// quadrants fold onto each other. With side 0.2, mid 0.6 and reach 1, the angle of 18 degrees is
// sector 1 and the distance of 0.63 is ring 1, giving group 4.
int dotBatch (float side, float mid, float reach) noexcept
{
    const float a = std::atan2 (std::abs (side), std::abs (mid));
    const int sector = std::clamp (clampedRound (std::floor (6.0 * a / (juce::MathConstants<double>::halfPi))), 0, 5);
    const double ring = 3.0 * std::hypot (side, mid) / std::max (reach, 0.001f);
    return sector * 3 + std::clamp (clampedRound (std::floor (ring), 2), 0, 2);
}

StereoRepaint stereoRepaint (int n) noexcept
{
    // Even counts repaint nothing. Of the odd ones every third, such as 5 and 11, takes the screen
    // along, and the others only the goniometer.
    if (n % 2 == 0)
        return StereoRepaint::none;
    return (n + 1) % 6 == 0 ? StereoRepaint::goniometerAndScreen : StereoRepaint::goniometer;
}

// ---- Levels instrument and VU dials -------------------------------------------------------

double vuLawDegrees (double v) noexcept
{
    if (v > -20.0) // false for NaN, which rests with silence
    {
        // Above the scale the needle rests 3 degrees past the +3 mark.
        if (v > 3.0)
            return 53.149;
        // Interpolates in a straight line between neighbouring marks: -4 lies halfway between -5
        // and -3 and gives -5.034 degrees.
        for (size_t k = 1; k < vuLaw.size(); ++k)
            if (v <= vuLaw[k][0])
            {
                auto const& a = vuLaw[k - 1];
                auto const& b = vuLaw[k];
                return a[1] + (v - a[0]) / (b[0] - a[0]) * (b[1] - a[1]);
            }
    }
    // Below -20 the needle sinks 0.7 degrees per VU and stops after 7, which it reaches at -30.
    // The floor at -40 turns minus infinity into a finite number first.
    const double floored = std::isnan (v) ? -40.0 : std::max (v, -40.0);
    return -42.754 - std::min (0.7 * (-20.0 - floored), 7.0);
}

float vuAngle (double vu) noexcept
{
    // The law's degrees are narrowed to 72 percent and turned into radians: 0 VU stands at about
    // 0.263.
    return (float) (vuLawDegrees (vu) * 0.72 * juce::MathConstants<double>::pi / 180.0);
}

DialGeometry dialGeometry (int channel, float w, float h) noexcept
{
    // Two dials, a gap of 10 and margins of 13 make up the width: 436 gives two dials of 200,
    // starting at 13 and 223.
    const float dw = nonNegative ((w - 36) / 2), dh = nonNegative (h - 144);
    const float x0 = 13 + (float) channel * (dw + 10);
    DialGeometry g;
    g.screen = { x0, 47, dw, dh };
    g.radius = 0.66f * dw;
    // The pivot moves down by only 0.3 of any height beyond 262.
    g.pivot = { x0 + dw / 2, 87 + g.radius + 0.3f * std::max (h - 262, 0.0f) };
    return g;
}

// NaN fails the comparison too and lands on the floor of -2000.
int barTenths (double db) noexcept { return db > -200.0 ? clampedRound (db * 10.0) : -2000; }

float levelX (double db, float length) noexcept
{
    // The scale covers 51 dB from -48 to +3. At a length of 300, -14 lies two thirds along, at
    // 239. NaN stays at the left end.
    const double t = std::isnan (db) ? 0.0 : std::clamp ((db + 48.0) / 51.0, 0.0, 1.0);
    return 39.0f + length * (float) t;
}

juce::String levelText (int tenths, bool signedValue)
{
    const double v = tenths / 10.0;
    // A stored level of -1000 tenths or less is shown as a dash.
    if (! (v > -100.0))
        return "-";
    return signedValue ? face::signedNumber (v, 1) : face::number (v, 1);
}

// At or below -40 there is no reading to print. The maximum uses the same floor but gives an empty
// text instead of a dash.
juce::String vuValueText (double vu) { return vu > -40.0 && std::isfinite (vu) ? face::signedNumber (vu, 1) : "-"; }

juce::String vuMaxText (double vuMax)
{
    if (! (vuMax > -40.0))
        return {};
    return "MAX " + face::signedNumber (vuMax, 1);
}

// ---- Spectrum -----------------------------------------------------------------------------

double bandCentreHz (int band) noexcept { return 20.0 * std::pow (1000.0, (band + 0.5) / vandle::displayBands); }

// The tilt adds 1.5 dB per octave around 1 kHz: 2 kHz gains 1.5 and 500 Hz loses 1.5.
double tiltDb (double hz, bool tilt) noexcept { return tilt ? 1.5 * std::log2 (hz / 1000.0) : 0.0; }

double interpolatedLevel (Curve const& v, double hz) noexcept
{
    constexpr int last = vandle::displayBands - 1;
    // The inverse of bandCentreHz: a band's centre gives its whole index, and the fraction blends
    // towards the next band.
    double p = std::log (hz / 20.0) / std::log (1000.0) * vandle::displayBands - 0.5;
    p = std::isnan (p) ? 0.0 : std::clamp (p, 0.0, (double) last);
    const int i = (int) p, j = std::min (i + 1, last);
    const double a = v[(size_t) i], b = v[(size_t) j];
    const bool fa = std::isfinite (a), fb = std::isfinite (b);
    // Blending with a band at minus infinity would spoil the result, so a single finite neighbour
    // is used alone.
    if (fa && fb)
        return a + (p - i) * (b - a);
    if (fa)
        return a;
    if (fb)
        return b;
    return -std::numeric_limits<double>::infinity();
}

// Finds the highest band of the curve as displayed, with tilt, then refines the frequency between
// bands.
std::optional<Readout> highest (Curve const& average, bool tilt) noexcept
{
    Curve work {};
    for (int i = 0; i < vandle::displayBands; ++i)
        work[(size_t) i] = average[(size_t) i] + tiltDb (bandCentreHz (i), tilt);
    int best = -1;
    for (int i = 0; i < vandle::displayBands; ++i)
    {
        const double f = bandCentreHz (i);
        // The limits also keep the winner off the ends of the array, whose neighbours are read
        // below. That holds as long as there are at least 16 bands.
        if (f < 30.0 || f > 16000.0 || ! std::isfinite (work[(size_t) i]))
            continue;
        if (best < 0 || work[(size_t) i] > work[(size_t) best])
            best = i;
    }
    if (best < 0)
        return std::nullopt;
    const double ym = work[(size_t) best - 1], y0 = work[(size_t) best], yp = work[(size_t) best + 1];
    // Fits a parabola through the peak and its neighbours. Levels of -12, -10 and -11 give d = -3
    // and a shift of a sixth of a band upwards. A flat top or a neighbour at minus infinity leaves
    // the band's centre.
    const double d = ym - 2 * y0 + yp;
    double delta = 0.0;
    if (std::isfinite (d) && d < 0.0)
        delta = std::clamp (0.5 * (ym - yp) / d, -0.5, 0.5);
    const double f = 20.0 * std::pow (1000.0, (best + 0.5 + delta) / vandle::displayBands);
    // The level is read from the curve without tilt, and the tilt of the exact frequency is added
    // once.
    return Readout { f, interpolatedLevel (average, f) + tiltDb (f, tilt) };
}

juce::String noteName (double hz)
{
    static const char* const names[] { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    // Counts semitones from A at 440 Hz, which gets number 69 and so reads A4. The lower limit
    // keeps the number from going negative, which the index into the names depends on.
    const int m = std::clamp (clampedRound (12.0 * std::log2 (hz / 440.0)), -69, 200) + 69;
    const int octave = m / 12 - 1;
    return juce::String (names[m % 12]) + juce::String (octave);
}

juce::String readoutText (Readout r)
{
    const auto freq = r.hz < 1000.0 ? juce::String (clampedRound (r.hz)) + " Hz" : face::number (r.hz / 1000.0, 2) + " kHz";
    return freq + "  " + noteName (r.hz) + "  " + face::number (r.level, 1) + " dB";
}

SpectrumGeometry spectrumGeometry (float w, float h) noexcept
{
    SpectrumGeometry g;
    const float pw = nonNegative (w - 68), ph = nonNegative (h - 134);
    g.plot = { 53, 69, pw, ph };
    for (size_t k = 0; k < 4; ++k)
    {
        // Each button is drawn in by 5 at both ends of its band, leaving 10 between neighbours.
        // Rounding the edges rather than the widths keeps errors from adding up.
        const int x = clampedRound (58 + bandEdges[k] * pw);
        const int right = clampedRound (48 + bandEdges[k + 1] * pw);
        g.bandButtons[k] = { x, clampedRound (h - 39), std::max (right - x, 0), 28 };
    }
    return g;
}

float frequencyX (double hz, juce::Rectangle<float> plot) noexcept
{
    // The plot spans three decades, so 200 Hz lies a third of the way across. Frequencies outside
    // are not held at the edges.
    return plot.getX() + plot.getWidth() * (float) (std::log10 (hz / 20.0) / 3.0);
}

float spectrumY (double db, juce::Rectangle<float> plot) noexcept
{
    // The plot runs from -6 at the top to -66 at the bottom, with NaN resting on the bottom edge.
    const double t = std::isnan (db) ? 1.0 : std::clamp ((-6.0 - db) / 60.0, 0.0, 1.0);
    return plot.getY() + plot.getHeight() * (float) t;
}

// The curve is continued flat from the outer band centres to both edges of the plot, which
// accounts for the two points beyond one per band. Offset and tilt are added before the limits of
// spectrumY apply, so a shifted curve stays inside.
std::vector<juce::Point<float>> curvePoints (Curve const& v, double offset, bool tilt, juce::Rectangle<float> plot)
{
    const auto y = [&] (int i) { return spectrumY (v[(size_t) i] + offset + tiltDb (bandCentreHz (i), tilt), plot); };
    std::vector<juce::Point<float>> pts;
    pts.reserve (vandle::displayBands + 2);
    pts.push_back ({ plot.getX(), y (0) });
    pts.push_back ({ plot.getX() + plot.getWidth() * 0.5f / vandle::displayBands, y (0) });
    for (int i = 1; i < vandle::displayBands; ++i)
        pts.push_back ({ frequencyX (bandCentreHz (i), plot), y (i) });
    pts.push_back ({ plot.getRight(), y (vandle::displayBands - 1) });
    return pts;
}

bool SpectrumShown::operator== (SpectrumShown const& o) const noexcept
{
    // Exact comparison on purpose: any change of a drawn value repaints, and minus infinity
    // compares equal to itself (a NaN never does, so it repaints, which is harmless).
    return device == o.device && now == o.now && average == o.average && hasAverage == o.hasAverage
           && hasTone == o.hasTone && compared == o.compared && band == o.band;
}
} // namespace meter
