/*
 * Draws the live spectrum with its average, maximum, device and comparison curves, and reads a
 * frequency out as note and level. A Reading enters through update(), which keeps a copy and
 * repaints when what it would show has changed; paint(), legend() and readout() work from that
 * copy and the processor's current view switches. NOW is drawn afresh on a paint, while the slower
 * curves and the legend are kept pictures, remade when their keys, slowLook and legendLook,
 * differ. Curves, band buttons and pointer share spectrumGeometry(), so they stay aligned at any
 * size.
 */
#include "meters/Spectrum.h"

#include "core/PluginProcessor.h"
#include "uikit/Drawing.h"
#include "uikit/HouseFonts.h"

#include <cmath>

namespace meter
{
namespace
{
// Entry k goes with bandColours[k], bandButtons[k] and the stretch from bandEdges[k] to
// bandEdges[k + 1], so the order must stay the same in all four.
const char* const bandNames[] { "SUB + BASS", "LOW MID", "HIGH MID", "TOP" };
// Indexed by the heard device's number, 1 to 3; for 0 update() picks no curve.
const char* const deviceLabels[] { "", "PHONE", "DESK", "CAR" };
constexpr std::array<double, 8> gridHz { 50, 100, 200, 500, 1000, 2000, 5000, 10000 };

// Position and size are rounded separately, so the right or bottom edge can land a unit off the
// exact one; negative sizes become 0.
juce::Rectangle<int> rounded (juce::Rectangle<float> r)
{
    return { clampedRound (r.getX()), clampedRound (r.getY()), std::max (clampedRound (r.getWidth()), 0),
             std::max (clampedRound (r.getHeight()), 0) };
}

// Width the title takes in the header: the plain text, 2.6 of letter spacing for each of its 8
// letters, and a gap of 12. The readout and its help area start after it.
float titleExtent() { return oltrane::ui::lineWidth (oltrane::ui::sansFont (13), "SPECTRUM") + 8 * 2.6f + 12; }

juce::Colour faded (juce::Colour c, float a) { return c.withMultipliedAlpha (std::clamp (a, 0.0f, 1.0f)); }
} // namespace

Spectrum::Spectrum (VandleProcessor& p) : Instrument (p), slope ({ "3", "4.5" }, 10.0f, 11.0f, 0.8f, {})
{
    bandPaint.fillAlpha = 0.36f;
    bandPaint.shadeAlpha = 0.72f;
    // k counts from 0, but the processor numbers the bands 1 to 4 and keeps 0 for no single band,
    // hence the k + 1 here and in update().
    for (int k = 0; k < 4; ++k)
    {
        auto* b = bands.add (new face::Button (bandNames[k], face::Button::Look::listen, 11.0f, 1.0f));
        b->accent = face::bandColours[(size_t) k];
        b->setTooltip ("Hear only this band. It can be heard in mono or the sides too");
        b->onClick = [this, k]
        {
            // A click on the band already heard goes back to 0, the whole spectrum; on another
            // band it switches straight over.
            const int v = k + 1;
            processor.listenTo ((vandle::Band) (processor.heardBand() == v ? 0 : v));
        };
        addAndMakeVisible (b);
    }
    slope.buttons[0]->setTooltip ("Raised 3 dB per octave, so pink noise looks flat");
    slope.buttons[1]->setTooltip ("Raised 4.5 dB per octave, so a balanced mix looks flat");
    // Choice 1 is the 4.5 slope. The switch lives in the processor's view, and update() sets the
    // buttons from there. Everything repaints, since curves, dot and readout all shift with the
    // slope.
    slope.onChange = [this] (int c)
    {
        processor.view.tilt = c == 1;
        repaintArea (getLocalBounds());
    };
    addAndMakeVisible (slope);
}

void Spectrum::resized()
{
    // Starts at 2 to leave room beyond the segments. Widths of 24 and 32 give 58, and in a
    // 600-wide instrument the control then runs from 525 to 583, 17 short of the right edge.
    float total = 2;
    for (auto v : slope.widths)
        total += v;
    const int sw = clampedRound (total);
    slope.setBounds (getWidth() - 17 - sw, 6, sw, 26);
    const auto geo = spectrumGeometry ((float) getWidth(), (float) getHeight());
    for (int k = 0; k < 4; ++k)
        bands[k]->setBounds (geo.bandButtons[(size_t) k]);
}

// The tone to compare with, unshifted, and in `offset` the dB that bring it to the loudness of the
// mix. Without a valid comparison `offset` is left alone, so callers set it to 0 first.
std::optional<Curve> Spectrum::comparisonCurve (Reading const& r, double& offset) const
{
    const auto c = processor.against (r);
    if (! c.valid || ! c.summary.hasTone)
        return std::nullopt;
    // With the mix at -14 and the other song at -9 the offset is -5, and its curve is drawn 5 dB
    // lower. An earlier mix is matched to sideMix, a reference to the recent loudness.
    offset = (c.earlier ? r.sideMix.loudness : r.recent.loudness) - c.summary.loudness;
    // An unmeasured loudness can make the difference infinite or NaN; the curve is then drawn
    // unshifted.
    if (! std::isfinite (offset))
        offset = 0.0;
    return c.summary.tone;
}

// Takes in one reading: sets the buttons, gathers what would be drawn into a SpectrumShown, and
// stops there if it equals the last one.
void Spectrum::update (Reading const& r)
{
    // The buttons follow the processor's state, which may have changed elsewhere. Without
    // dontSendNotification, setting them here could be taken for a user's choice.
    for (int i = 0; i < slope.buttons.size(); ++i)
        slope.buttons[i]->setToggleState (i == (processor.view.tilt ? 1 : 0), juce::dontSendNotification);
    const bool enabled = processor.playing() || processor.heardSource() != 0;
    const int heardBand = processor.heardBand();
    for (int k = 0; k < 4; ++k)
    {
        bands[k]->setEnabled (enabled);
        bands[k]->setToggleState (heardBand == k + 1, juce::dontSendNotification);
    }

    // The device heard, checked against the table before it picks a curve.
    std::optional<Curve> device;
    const int d = processor.heardDevice();
    if (d >= 1 && d <= 3)
    {
        const float gain = processor.deviceGains[(size_t) d - 1].load();
        // Linear gain to dB: 0.5 gives about -6. Zero, a negative gain and NaN become -1000, so
        // log10 is not asked for them and the sum below stays out of minus infinity.
        const double gainDb = gain > 0.0f ? std::max (20.0 * std::log10 ((double) gain), -1000.0) : -1000.0;
        // One lock covers both the filter check and the copy of the curve, so the two belong
        // together. The gain is then added to the copy, not to the shared curve.
        const juce::ScopedLock lock (processor.deviceLock);
        if (processor.deviceFilters[(size_t) d - 1].has_value())
        {
            device = processor.deviceCurves[(size_t) d - 1];
            for (auto& v : *device)
                v += gainDb;
        }
    }

    SpectrumShown now;
    now.device = device;
    now.now = r.spectrumNow;
    now.average = r.spectrumAverage;
    now.hasAverage = r.hasAverage;
    now.hasTone = r.recent.hasTone;
    double offset = 0.0;
    if (auto tone = comparisonCurve (r, offset))
    {
        // The offset is folded in for the comparison with the last tick, so a loudness change that
        // moves the curve counts as a change even when the tone is the same.
        for (auto& v : *tone)
            v += offset;
        now.compared = tone;
    }
    now.band = heardBand;
    deviceCurve = device;
    if (now == shown)
        return;
    // Must be worked out before `shown` is overwritten. The header's words depend on the average
    // at rest and on NOW while the pointer is over the instrument, so other changes leave the
    // header alone.
    const bool header = now.average != shown.average || now.hasAverage != shown.hasAverage || hover.has_value();
    shown = std::move (now);
    shownBand = heardBand;
    reading = r;
    const auto geo = spectrumGeometry ((float) getWidth(), (float) getHeight());
    // The strip from y 37 to 69 holds the legend; joined with the plot and a 2-unit margin it
    // covers what a new reading changes below the header.
    const auto area = juce::Rectangle<float> (1, 37, std::max ((float) getWidth() - 2, 0.0f), 32).getUnion (geo.plot.expanded (2));
    repaintArea (rounded (area).getIntersection (getLocalBounds()));
    if (header)
        repaintArea (juce::Rectangle<int> (17, 1, std::max (getWidth() - 34, 0), std::max (std::min (getHeight(), 36) - 1, 0)));
}

// Builds the legend anew at each call, for painting, hit testing and help alike, so the three
// agree. An item's index is also its place in view.hidden, and stays fixed when other items are
// absent.
std::vector<Spectrum::LegendItem> Spectrum::legend() const
{
    std::vector<LegendItem> items;
    if (! reading.recent.hasTone)
        return items;
    const int d = processor.heardDevice();
    // A number outside the table must not index it; the device's item is then left out.
    const juce::String device = d >= 0 && d <= 3 ? deviceLabels[d] : "";
    items.push_back ({ 0, "NOW", "What plays right now, by band", {}, 0 });
    items.push_back ({ 1, "AVERAGE", "Your mix since you pressed play: the line to read", {}, 0 });
    items.push_back ({ 2, "MAX", "The loudest each frequency has been: the grey band is how far above the average it went", {}, 0 });
    if (deviceCurve.has_value() && reading.hasAverage && device.isNotEmpty())
        items.push_back ({ 3, "ON " + device, "Your average as it sounds on the " + device.toLowerCase(), {}, 0 });
    const auto c = processor.against (reading);
    if (c.valid && c.summary.hasTone)
        items.push_back ({ 4, processor.againstEarlier.load() ? "BEFORE" : "REF",
                           c.earlier ? "Your earlier mix, at the loudness of this one" : "The reference song, at the loudness of your mix", {}, 0 });
    // x is where an item's swatch starts. With a label 30 wide the first has x 53 and an area from
    // 47 to 123; the next has x 131 and an area from 125, so 2 units lie between areas.
    float x = 53;
    const auto font = oltrane::ui::sansFont (11);
    for (auto& item : items)
    {
        const float tw = oltrane::ui::lineWidth (font, item.label);
        item.x = x;
        item.area = { x - 6, 42, tw + 46, 20 };
        item.tooltip += juce::String (". Click to ") + (processor.view.hidden[(size_t) item.index] ? "show" : "hide") + " it";
        x += tw + 48;
    }
    return items;
}

// Left and top edges count as inside, right and bottom do not. The item is returned by value
// because the list it comes from is a temporary.
std::optional<Spectrum::LegendItem> Spectrum::legendAt (juce::Point<float> p) const
{
    for (auto const& item : legend())
        if (p.x >= item.area.getX() && p.y >= item.area.getY() && p.x < item.area.getRight() && p.y < item.area.getBottom())
            return item;
    return std::nullopt;
}

void Spectrum::toggleHidden (int index)
{
    // Also turns away a negative index before it is cast to size_t, where it would become huge.
    if (index < 0 || index >= (int) processor.view.hidden.size())
        return;
    processor.view.hidden.flip ((size_t) index);
    repaintArea (getLocalBounds());
}

void Spectrum::mouseMove (juce::MouseEvent const& e)
{
    hover = e.position;
    setMouseCursor (legendAt (e.position) ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    // The frequency line, the dot and the header words all move with the pointer, so the whole
    // instrument repaints.
    repaintArea (getLocalBounds());
}

void Spectrum::mouseExit (juce::MouseEvent const&)
{
    hover.reset();
    setMouseCursor (juce::MouseCursor::NormalCursor);
    repaintArea (getLocalBounds());
}

void Spectrum::mouseUp (juce::MouseEvent const& e)
{
    // A press that was dragged is not a click, so letting go over a legend item leaves it as it
    // was.
    if (e.mouseWasDraggedSinceMouseDown())
        return;
    if (auto item = legendAt (e.position))
        toggleHidden (item->index);
}

std::vector<Instrument::Help> Spectrum::help() const
{
    // The header's help area lies between the title and the TILT label's right end. When the
    // instrument is too narrow for it, s falls below e and the width becomes 0 instead of
    // negative.
    const float e = 17 + titleExtent();
    const float s = (float) slope.getX() - 8;
    std::vector<Help> out { { { std::min (s, e), 1, std::max (0.0f, s - e), 35 }, "The loudest frequency now: its note and its level" },
                            { spectrumGeometry ((float) getWidth(), (float) getHeight()).plot,
                              "What you hear now, the average of the mix and its highest. Point at it to read a frequency" } };
    for (auto const& item : legend())
        out.push_back ({ item.area, item.tooltip });
    return out;
}

// The frequency and level to show: NOW under the pointer when it is inside the plot, otherwise the
// peak of the average. `hovering` tells the caller which, and is set even when nothing is
// returned.
std::optional<Readout> Spectrum::readout (bool& hovering) const
{
    const auto plot = spectrumGeometry ((float) getWidth(), (float) getHeight()).plot;
    const bool tilt = processor.view.tilt;
    hovering = hover.has_value() && hover->x >= plot.getX() && hover->x < plot.getRight() && hover->y >= plot.getY()
               && hover->y < plot.getBottom();
    if (hovering)
    {
        // The plot spans 20 Hz to 20 kHz, a factor of 1000, on a log scale: halfway across is 20 x
        // 1000^0.5, about 632 Hz. Being inside the plot means its width is above 0. The slope is
        // added so the level matches the drawn curve.
        const double f = 20.0 * std::pow (1000.0, (hover->x - plot.getX()) / plot.getWidth());
        return Readout { f, interpolatedLevel (reading.spectrumNow, f) + tiltDb (f, tilt) };
    }
    if (reading.hasAverage)
        return highest (reading.spectrumAverage, tilt);
    return std::nullopt;
}

// Uses nothing from the reading, so the result can be kept in the tab's cached layer until the
// layout changes.
void Spectrum::paintFixed (juce::Graphics& g) const
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const auto P = spectrumGeometry (w, h).plot;
    face::drawPlate (g, { 0, 0, w, h }, "SPECTRUM", {});
    face::drawScreen (g, P, 6);
    g.setColour (juce::Colour (0x0bffffff));
    for (double f : { 0.1, 0.3, 0.5, 0.7, 0.9 })
        g.fillRect (P.getX(), P.getY() + P.getHeight() * (float) f, P.getWidth(), 1.0f);
    for (double f : gridHz)
        g.fillRect (frequencyX (f, P), P.getY(), 1.0f, P.getHeight());
    const auto mono = oltrane::ui::monoFont (11);
    for (double L : { -12.0, -24.0, -36.0, -48.0, -60.0 })
        face::textAt (g, face::number (L, 0) + " dB", 45, spectrumY (L, P) + 4, face::dim, mono, juce::Justification::right, 0);
    for (double f : gridHz)
        face::textAt (g, f >= 1000 ? juce::String ((int) (f / 1000)) + "k" : juce::String ((int) f), frequencyX (f, P),
                      P.getBottom() + 17, face::dim, mono, juce::Justification::centred, 0);
    const auto sans = oltrane::ui::sansFont (11);
    face::textAt (g, "TILT", (float) slope.getX() - 8, 23, face::dim, sans, juce::Justification::right, 1.4f);
    face::textAt (g, "HEAR", 45, (float) bands[0]->getY() + 18, face::ink, sans, juce::Justification::right, 1);
}

void Spectrum::drawSlowCurves (juce::Graphics& g) const
{
    // The data come from slowLook and not from the live reading, so the picture matches the key
    // paint() compared.
    const auto P = spectrumGeometry ((float) getWidth(), (float) getHeight()).plot;
    const bool tilt = slowLook.tilt;
    const auto hidden = slowLook.hidden;
    const auto strokeType = [] (float t) { return juce::PathStrokeType (t, juce::PathStrokeType::mitered, juce::PathStrokeType::butt); };
    const auto openPath = [] (std::vector<juce::Point<float>> const& pts)
    {
        juce::Path p;
        for (size_t i = 0; i < pts.size(); ++i)
            i == 0 ? p.startNewSubPath (pts[i]) : p.lineTo (pts[i]);
        return p;
    };
    juce::Path clip;
    clip.addRoundedRectangle (P, 6);
    g.reduceClipRegion (clip);
    if (slowLook.hasAverage)
    {
        const auto avg = curvePoints (slowLook.average, 0, tilt, P);
        if (! hidden[2])
        {
            const auto mx = curvePoints (slowLook.maximum, 0, tilt, P);
            // The grey band runs along the maximum from left to right and back along the average,
            // then closes. The maximum's line is built again from its points, as this path now has
            // the average in it.
            auto band = openPath (mx);
            for (auto it = avg.rbegin(); it != avg.rend(); ++it)
                band.lineTo (*it);
            band.closeSubPath();
            g.setColour (juce::Colour (0x388b95a3));
            g.fillPath (band);
            g.setColour (juce::Colour (0xff59636f));
            g.strokePath (openPath (mx), strokeType (1));
        }
        if (! hidden[1])
        {
            g.setColour (juce::Colours::white);
            g.strokePath (openPath (avg), strokeType (1.4f));
        }
        if (slowLook.device && ! hidden[3])
        {
            Curve sum;
            // Levels in dB add: an average of -30 through a device at -8 is drawn at -38. This is
            // why the curve needs an average.
            for (size_t i = 0; i < sum.size(); ++i)
                sum[i] = slowLook.average[i] + (*slowLook.device)[i];
            g.setColour (face::levelCold);
            g.strokePath (openPath (curvePoints (sum, 0, tilt, P)), strokeType (2));
        }
    }
    if (auto const& tone = slowLook.compared; tone && ! hidden[4])
    {
        juce::Path dashes;
        const float pattern[] { 4, 4 };
        // createDashedStroke() gives the outlines of the dashes, 4 on and 4 off, so the result is
        // filled and not stroked.
        strokeType (1.4f).createDashedStroke (dashes, openPath (curvePoints (*tone, slowLook.offset, tilt, P)), pattern, 2);
        g.setColour (face::different);
        g.fillPath (dashes);
    }
}

void Spectrum::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const auto geo = spectrumGeometry (w, h);
    const auto P = geo.plot;
    const float bottom = P.getBottom();
    const bool tilt = processor.view.tilt;
    const auto hidden = processor.view.hidden;
    const auto openPath = [] (std::vector<juce::Point<float>> const& pts)
    {
        juce::Path p;
        for (size_t i = 0; i < pts.size(); ++i)
            i == 0 ? p.startNewSubPath (pts[i]) : p.lineTo (pts[i]);
        return p;
    };

    if (reading.recent.hasTone && ! P.isEmpty())
    {
        // Limits the rounded clip to this block; the header, legend and axis work further down
        // must not be cut to the plot.
        juce::Graphics::ScopedSaveState save (g);
        juce::Path clip;
        clip.addRoundedRectangle (P, 6);
        g.reduceClipRegion (clip);
        if (! hidden[0])
        {
            const auto pts = curvePoints (reading.spectrumNow, 0, tilt, P);
            auto shape = openPath (pts);
            // Down to the bottom right corner and back to the left closes the area under the
            // curve; the line on top is stroked from the points alone, without these sides.
            shape.lineTo (P.getRight(), bottom);
            shape.lineTo (P.getX(), bottom);
            shape.closeSubPath();
            bandPaint.fill (g, shape, P);
            bandPaint.stroke (g, pts, P, 2);
        }
    }

    // The average, the maximum, the device and the comparison change far less often than NOW:
    // they are kept as one picture over the plot, made again only when one of them changed.
    if (reading.recent.hasTone && ! P.isEmpty())
    {
        double offset = 0.0;
        auto tone = comparisonCurve (reading, offset);
        // Everything that alters the picture has to be in this key, the hidden flags and the slope
        // included, or a stale picture would stay. The tone and its offset are kept apart, as
        // drawSlowCurves() applies the offset itself.
        SlowLook fresh { reading.hasAverage, reading.spectrumAverage, reading.spectrumMax, deviceCurve, tone, offset, hidden, tilt };
        // Compared before the move, since drawSlowCurves() reads slowLook and must find the new
        // values there.
        const bool same = fresh == slowLook;
        slowLook = std::move (fresh);
        slowPicture.paint (g, P.getSmallestIntegerContainer(), same, [this] (juce::Graphics& sg) { drawSlowCurves (sg); });
    }

    for (size_t k = 0; k < 4; ++k)
    {
        // In a plot 1000 wide the first band covers about 0 to 259, and its colour strip is 2
        // narrower, leaving a gap of 1 at either side.
        const float xk = P.getX() + (float) bandEdges[k] * P.getWidth(), xk1 = P.getX() + (float) bandEdges[k + 1] * P.getWidth();
        g.setColour (face::bandColours[k]);
        g.fillRect (xk + 1, bottom - 2, std::max (xk1 - xk - 2, 0.0f), 2.0f);
        // With band 2 heard, the other three are darkened. This comes after the curves so that it
        // lies over them.
        if (shownBand != 0 && shownBand != (int) k + 1)
        {
            g.setColour (juce::Colour (0xbd080a0d));
            g.fillRect (xk, P.getY(), xk1 - xk, P.getHeight());
        }
        // Three separators for four bands: the last band ends at the plot's own edge.
        if (k < 3)
        {
            g.setColour (juce::Colour (0x4cffffff));
            g.fillRect (xk1, P.getY(), 1.0f, P.getHeight());
        }
    }

    if (! reading.recent.hasTone)
    {
        face::textAt (g, "Press play", P.getX() + P.getWidth() / 2, P.getY() + P.getHeight() / 2 + 5.5f, face::ink,
                      oltrane::ui::sansFont (15), juce::Justification::centred, 0);
        return;
    }

    const auto sans = oltrane::ui::sansFont (11);
    // The legend changes only with the curves on offer and the hidden ones: a kept picture.
    const auto items = legend();
    juce::String look;
    // The key reads like "NOW+|AVERAGE-|". Labels and hidden flags are enough, because the
    // positions follow from the labels' widths.
    for (auto const& item : items)
        look << item.label << (hidden[(size_t) item.index] ? "-" : "+") << "|";
    const bool sameLegend = look == legendLook;
    legendLook = look;
    legendPicture.paint (g, { 40, 38, std::max (getWidth() - 41, 0), 28 }, sameLegend, [&] (juce::Graphics& lg)
    {
        for (auto const& item : items)
        {
            const float a = hidden[(size_t) item.index] ? 0.32f : 1.0f, x = item.x;
            switch (item.index)
            {
                case 0:
                {
                    juce::ColourGradient grad (faded (face::bandColours[0], a), x, 0, faded (face::bandColours[3], a), x + 14, 0, false);
                    // The inner stops are the middles of the bands: (0 + 0.2593837) / 2 =
                    // 0.1296918 for the first, (0.2593837 + 0.53402) / 2 = 0.3967018 for the
                    // second. They must be worked out again if bandEdges changes.
                    grad.addColour (0.1296918751, faded (face::bandColours[0], a));
                    grad.addColour (0.3967018736, faded (face::bandColours[1], a));
                    grad.addColour (0.6666666667, faded (face::bandColours[2], a));
                    grad.addColour (0.8996566681, faded (face::bandColours[3], a));
                    lg.setGradientFill (grad);
                    lg.fillRect (x, 48.0f, 14.0f, 8.0f);
                    break;
                }
                case 1: lg.setColour (faded (juce::Colours::white, a)); lg.fillRect (x, 51.0f, 14.0f, 2.0f); break;
                case 2:
                    lg.setColour (faded (juce::Colour (0xff8b95a3), 0.35f * a));
                    lg.fillRect (x, 48.0f, 14.0f, 8.0f);
                    lg.setColour (faded (juce::Colour (0xff59636f), a));
                    lg.fillRect (x, 48.0f, 14.0f, 1.0f);
                    break;
                case 3: lg.setColour (faded (face::levelCold, a)); lg.fillRect (x, 51.0f, 14.0f, 2.0f); break;
                // The comparison, index 4: three short dashes echo its dashed curve.
                default:
                    lg.setColour (faded (face::different, a));
                    for (float dx : { 0.0f, 6.0f, 12.0f })
                        lg.fillRect (x + dx, 51.0f, 3.0f, 1.5f);
                    break;
            }
            face::textAt (lg, item.label, x + 20, 56, faded (face::ink, a), sans, juce::Justification::left, 0);
        }
    });

    bool hovering = false;
    const auto r = readout (hovering);
    if (! r)
        return;
    const float xf = frequencyX (r->hz, P);
    if (hovering)
    {
        g.setColour (juce::Colour (0x59ffffff));
        g.fillRect (xf, P.getY(), 1.0f, P.getHeight());
    }
    // A level that is not finite (silent bands) has no place on the plot: no dot.
    if ((hovering || ! hidden[1]) && std::isfinite (r->level))
    {
        // At rest the dot marks the average's peak, so it goes when the average is hidden; under
        // the pointer it rides on NOW and stays.
        g.setColour (juce::Colours::white);
        g.fillEllipse (xf - 3.2f, spectrumY (r->level, P) - 3.2f, 6.4f, 6.4f);
    }
    // The readout's words sit in the header, which most repaints leave out.
    if (! g.clipRegionIntersects ({ 17, 1, std::max (getWidth() - 34, 0), 35 }))
        return;
    const float avail = std::max (0.0f, w - 34);
    // Text starts after the title but not beyond the right margin. At 600 wide with a title extent
    // of 110, x0 is 127 and 456 units remain for the words.
    const float t = std::min (avail, titleExtent());
    float x0 = 17 + t;
    const float rest = avail - t;
    if (! hovering)
    {
        face::textAt (g, "HIGHEST", x0, 22.5f, face::dim, sans, juce::Justification::left, 0);
        // The level follows its label at a gap of 12; under the pointer there is no label and it
        // starts right after the title.
        x0 += std::min (rest, oltrane::ui::lineWidth (sans, "HIGHEST") + 12);
    }
    face::textAt (g, readoutText (*r), x0, 23, face::ink, oltrane::ui::monoFont (13), juce::Justification::left, 0);
}
} // namespace meter
