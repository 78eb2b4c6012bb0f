/*
 * Draws a stereo meter: a goniometer of dots, a balance bar and five correlation bars over a fixed
 * background of plate, circles and labels. On each tick update copies what it needs from a
 * Reading, moves the reach scale and asks for repaints of the areas that tick calls for. The paint
 * methods only read that kept state, so painting twice gives the same picture. Background and
 * moving parts both take their positions from stereoGeometry at the current size, and line up only
 * as long as both do.
 */
#include "meters/Stereo.h"

#include "core/PluginProcessor.h"
#include "meters/MeterMaths.h"
#include "uikit/Drawing.h"
#include "uikit/HouseFonts.h"

#include <cmath>

namespace meter
{
namespace
{
const char* const rowNames[] { "ALL", "TOP", "HIGH MID", "LOW MID", "SUB + BASS" };
const juce::Colour trackFill { 0xff050607 };

// Rounds position and size separately, and turns a negative width or height into 0, so a layout
// without room gives an empty area.
juce::Rectangle<int> rounded (juce::Rectangle<float> r)
{
    return { clampedRound (r.getX()), clampedRound (r.getY()), std::max (clampedRound (r.getWidth()), 0),
             std::max (clampedRound (r.getHeight()), 0) };
}

// Runs through six sectors in two halves of three, from green to cyan and from cyan to violet. The
// fractions are the middles of three equal steps, so no sector gets a pure end colour: sector 4
// takes f[1] = 0.5, halfway between cyan and violet.
juce::Colour sectorColour (int sector)
{
    const float f[] { 1.0f / 6, 0.5f, 5.0f / 6 };
    return sector < 3 ? face::good.interpolatedWith (face::cyan, f[sector])
                      : face::cyan.interpolatedWith (juce::Colour (0xff9b7bff), f[sector - 3]);
}
} // namespace

Stereo::Stereo (VandleProcessor& p) : Instrument (p) {}

void Stereo::update (Reading const& r)
{
    // A caller may pass this meter's own reading to refresh it; the points are then already in
    // place and are not copied onto themselves.
    if (&r != &reading)
        reading.points = r.points;
    reading.correlation = r.correlation;
    reading.bandCorrelation = r.bandCorrelation;
    reading.balance = r.balance;
    reading.worstCorrelation = r.worstCorrelation;
    reading.worstBandCorrelation = r.worstBandCorrelation;
    // Of the recent values only the width is kept, for the verdict and for the balance and
    // correlation texts.
    reading.recent.width = r.recent.width;

    // The scale follows the loudest point here, once per tick, so an extra paint never moves it.
    reach = nextReach (reach, reading.points);

    const auto name = processor.listeningName();
    const auto word = widthVerdict (reading.recent.width, reading.correlation);
    // Name and verdict change rarely but sit outside the goniometer, so a change repaints
    // everything. Storing both lets the next tick compare with what was last asked for.
    if (name != listening || word != verdict)
    {
        listening = name;
        verdict = word;
        repaintArea (getLocalBounds());
    }
    // The count before the increment goes to stereoRepaint, so the first update passes 0 and the
    // pace follows calls to update, not time.
    const int n = ticks++;
    const auto g = stereoGeometry ((float) getWidth(), (float) getHeight());
    const auto what = stereoRepaint (n);
    if (what != StereoRepaint::none)
    {
        // The diameter plus 2 px on each side, which leaves room for the stroke of the outer
        // circle: a radius of 100 gives a square of 204. paint tests its clip against the same
        // square, so change both together.
        const float side = 2 * g.radius + 4;
        repaintArea (rounded (juce::Rectangle<float> (side, side).withCentre (g.centre)).getIntersection (getLocalBounds()));
    }
    if (what == StereoRepaint::goniometerAndScreen)
        repaintArea (rounded (g.screen).getIntersection (getLocalBounds()));
}

std::vector<Instrument::Help> Stereo::help() const
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const auto g = stereoGeometry (w, h);
    // The help area starts after the title, whose measured width lacks the letter spacing: six
    // letters at 2.6 px add 15.6. It ends at w - 17, where paintHeader aligns its text.
    const float x0 = 29 + oltrane::ui::lineWidth (oltrane::ui::sansFont (13), "STEREO") + 6 * 2.6f;
    const auto pos = [] (float v) { return std::max (v, 0.0f); };
    return { { { x0, 1, pos (w - 17 - x0), 35 }, "How much of the mix is at the sides: NARROW under 5 %, WIDE over 20 %" },
             { { g.columnLeft, 47, pos (w - 2 * g.radius - 76), pos (h - 58) },
               "+1: both sides agree. 0: they are unrelated. Below 0 they cancel in mono. The white mark is the lowest of the song" },
             { { 13, h - 53, pos (w - 26), 42 }, "Which side is louder, and how much" },
             { g.screen, "Up and down is the centre, to the sides is the width" } };
}

void Stereo::paintFixed (juce::Graphics& g) const
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const auto geo = stereoGeometry (w, h);
    const float R = geo.radius;
    const auto C = geo.centre;
    face::drawPlate (g, { 0, 0, w, h }, "STEREO", {});
    face::drawScreen (g, geo.screen, 6);
    // At radius 0 the two points of the gradient would coincide, so the glow is left out.
    if (R > 0)
    {
        g.setGradientFill (juce::ColourGradient (juce::Colour (0x1a5fe08a), C.x, C.y, juce::Colour (0x005fe08a), C.x + R, C.y, true));
        g.fillEllipse (C.x - R, C.y - R, 2 * R, 2 * R);
    }
    const std::pair<float, juce::uint32> circles[] { { R, 0x33ffffff }, { 0.66f * R, 0x12ffffff }, { 0.33f * R, 0x12ffffff } };
    for (auto [r, col] : circles)
    {
        g.setColour (juce::Colour (col));
        g.drawEllipse (C.x - r, C.y - r, 2 * r, 2 * r, 1);
    }
    g.setColour (juce::Colour (0x1affffff));
    // The cosine of 45 degrees times the radius, so the diagonals end on the outer circle: 70.7 px
    // each way for a radius of 100.
    const float d = 0.707f * R;
    g.drawLine (C.x, C.y - R, C.x, C.y + R, 1);
    g.drawLine (C.x - R, C.y, C.x + R, C.y, 1);
    g.drawLine (C.x - d, C.y - d, C.x + d, C.y + d, 1);
    g.drawLine (C.x + d, C.y - d, C.x - d, C.y + d, 1);
    // The letters stand 10 px outside the circle, mid above side and the channels on the upper
    // diagonals, matching how paintDots turns y upwards.
    const float Q = R + 10, dq = 0.707f * Q;
    const auto letter = [&] (const char* t, float x, float y)
    { face::textAt (g, t, x, y, face::quiet, oltrane::ui::sansFont (10), juce::Justification::centred, 0); };
    letter ("M", C.x, C.y - Q + 4);
    letter ("L", C.x - dq, C.y - dq + 4);
    letter ("R", C.x + dq, C.y - dq + 4);
    letter ("S", C.x + Q, C.y + 4);
    const auto sans11 = oltrane::ui::sansFont (11);
    face::textAt (g, "L", 27, h - 36, face::dim, sans11, juce::Justification::left, 0);
    face::textAt (g, "R", 2 * R + 35, h - 36, face::dim, sans11, juce::Justification::right, 0);
    g.setColour (trackFill);
    g.fillRect (geo.track);
    face::textAt (g, "CORRELATION", geo.columnLeft, 65, face::quiet, sans11, juce::Justification::left, 0);
    for (size_t i = 0; i < 5; ++i)
    {
        // Rows run from top to bass while the band arrays run from bass to top, so row i reads
        // band 4 - i: row 1, TOP, is band 3 and row 4, SUB + BASS, is band 0. Row 0 is the whole
        // mix and has no band. paintCorrelation uses the same mapping.
        const auto colour = i == 0 ? juce::Colours::white : face::bandColours[4 - i];
        face::textAt (g, rowNames[i], geo.columnLeft, geo.rowY[i] + 10, colour, sans11, juce::Justification::left, 0);
        g.setColour (trackFill);
        g.fillRect (geo.columnLeft, geo.rowY[i] + 14, 2 * geo.halfBar, 6.0f);
    }
    const auto mono = oltrane::ui::monoFont (11);
    // The digit is added as a separate string because directly after the hex escape it would be
    // read as part of that escape.
    face::textAt (g, juce::String::fromUTF8 ("\xe2\x88\x92") + "1", geo.columnLeft, h - 17, face::dim, mono, juce::Justification::left, 0);
    face::textAt (g, "0", geo.zero, h - 17, face::dim, mono, juce::Justification::centred, 0);
    face::textAt (g, "+1", w - 25, h - 17, face::dim, mono, juce::Justification::right, 0);
}

void Stereo::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const auto geo = stereoGeometry (w, h);
    const float R = geo.radius;
    const auto C = geo.centre;
    // Most repaints cover only the goniometer: the parts they miss are not drawn at all.
    const auto meets = [&g] (juce::Rectangle<float> r) { return g.clipRegionIntersects (r.getSmallestIntegerContainer()); };
    // Each area below must enclose all that its paint method draws; if one is too small, a partial
    // repaint can leave old pixels there.
    const float side = 2 * R + 4;
    if (meets (juce::Rectangle<float> (side, side).withCentre (C)))
        paintDots (g);
    if (meets ({ 13, h - 53, std::max (w - 26, 0.0f), 42 }))
        paintBalance (g);
    if (meets ({ geo.columnLeft - 8, 47, std::max (w - geo.columnLeft + 8, 0.0f), std::max (h - 47, 0.0f) }))
        paintCorrelation (g);
    if (meets ({ 17, 1, std::max (w - 34, 0.0f), 35 }))
        paintHeader (g);
}

void Stereo::paintDots (juce::Graphics& g) const
{
    const auto geo = stereoGeometry ((float) getWidth(), (float) getHeight());
    const float R = geo.radius;
    const auto C = geo.centre;
    // Dots: 18 rectangle lists, one colour each.
    std::array<juce::RectangleList<float>, 18> batches;
    // Scales the distance reach to 94 % of the radius: with radius 100 and reach 0.5, k is 188 and
    // a point 0.5 away lands 94 px from the centre. The floor of 0.001 prevents a division by zero
    // in silence.
    const float k = 0.94f * R / std::max (reach, 0.001f);
    for (auto p : reading.points)
    {
        // A NaN or infinite coordinate has no place on the plot and would spoil the rectangle
        // list.
        if (! std::isfinite (p.x) || ! std::isfinite (p.y))
            continue;
        // Half of the 1.5 px dot is taken off to centre it on its point, and y is subtracted
        // because screen y grows downwards.
        batches[(size_t) dotBatch (p.x, p.y, reach)].addWithoutMerging ({ C.x + p.x * k - 0.75f, C.y - p.y * k - 0.75f, 1.5f, 1.5f });
    }
    const juce::uint8 ringAlpha[] { 0xd1, 0xa6, 0x7a };
    for (int b = 0; b < 18; ++b)
        if (! batches[(size_t) b].isEmpty())
        {
            // A batch number is three times the sector plus the ring, so batch 7 is sector 2, ring
            // 1, with alpha 0xa6. dotBatch must keep to this order.
            g.setColour (sectorColour (b / 3).withAlpha (ringAlpha[b % 3]));
            g.fillRectList (batches[(size_t) b]);
        }
}

void Stereo::paintBalance (juce::Graphics& g) const
{
    const auto geo = stereoGeometry ((float) getWidth(), (float) getHeight());
    const float h = (float) getHeight();
    const double width = reading.recent.width;
    // The bar needs a finite value within -1 to +1, so anything not finite is drawn as centred.
    // balanceText still gets the raw value.
    const double b = std::isfinite (reading.balance) ? std::clamp (reading.balance, -1.0, 1.0) : 0.0;
    const float O = geo.balanceCentre;
    // Full balance reaches half the track: with a 200 px track, -0.5 puts xb 50 px left of the
    // centre. The min and abs below keep the rectangle's width positive on either side.
    const float xb = O + geo.track.getWidth() * (float) b / 2;
    g.setColour (face::cyan);
    g.fillRect (std::min (xb, O), h - 43, std::abs (xb - O), 5.0f);
    g.setColour (juce::Colours::white);
    g.fillRect (O, h - 45, 1.0f, 9.0f);
    face::textAt (g, balanceText (reading.balance, width), O, h - 17, face::ink, oltrane::ui::monoFont (11), juce::Justification::centred, 0);
}

void Stereo::paintCorrelation (juce::Graphics& g) const
{
    const float w = (float) getWidth();
    const auto geo = stereoGeometry (w, (float) getHeight());
    const double width = reading.recent.width;
    for (size_t i = 0; i < 5; ++i)
    {
        const double z = i == 0 ? reading.correlation : reading.bandCorrelation[4 - i];
        const double u = i == 0 ? reading.worstCorrelation : reading.worstBandCorrelation[4 - i];
        const float y = geo.rowY[i];
        face::textAt (g, correlationText (z, width), w - 25, y + 10, z < 0 ? face::over : face::ink, oltrane::ui::monoFont (11),
                      juce::Justification::right, 0);
        // A NaN correlation gives a bar of no width, and since NaN < 0 is false it also keeps the
        // normal colours. With a halfBar of 50, -0.4 draws 20 px to the left of zero.
        const float xz = geo.zero + (float) (std::isfinite (z) ? std::clamp (z, -1.0, 1.0) : 0.0) * geo.halfBar;
        g.setColour (z < 0 ? face::over : (i == 0 ? juce::Colours::white : face::bandColours[4 - i]));
        g.fillRect (std::min (xz, geo.zero), y + 14, std::abs (xz - geo.zero), 6.0f);
        // A lowest value of 1 gets no mark, nor does NaN, which fails this comparison too. That is
        // why only the lower end needs a limit below.
        if (u < 1)
        {
            const float xu = geo.zero + (float) std::max (u, -1.0) * geo.halfBar;
            // The 6 px black block goes first, leaving a 2 px black border on both sides of the
            // white mark so that it shows on a bar of any colour.
            g.setColour (juce::Colours::black);
            g.fillRect (xu - 3, y + 12, 6.0f, 10.0f);
            g.setColour (juce::Colours::white);
            g.fillRect (xu - 1, y + 12, 2.0f, 10.0f);
        }
        // Drawn last so the zero line stays visible over the bar and the mark.
        g.setColour (juce::Colour (0x8cffffff));
        g.fillRect (geo.zero, y + 12, 1.0f, 10.0f);
    }
}

void Stereo::paintHeader (juce::Graphics& g) const
{
    const float w = (float) getWidth();
    // The name of what is being listened to takes the verdict's place, as both share the same spot
    // at the right.
    if (listening.isNotEmpty())
    {
        const auto font = oltrane::ui::sansFont (10);
        face::textAt (g, face::fitted (listening, font, 190, 0), w - 17, 22, face::selected, font, juce::Justification::right, 0);
    }
    else if (verdict.isNotEmpty())
        face::textAt (g, verdict, w - 17, 22.5f, reading.correlation < 0 ? face::over : face::ink, oltrane::ui::sansFont (11),
                      juce::Justification::right, 1.4f);
}
} // namespace meter
