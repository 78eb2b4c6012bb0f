/*
 * Draws two needle dials with their figures, two segmented level bars and a clip count. update()
 * turns each reading into the rounded angles, texts and tenths of a dB that will be shown,
 * compares them with the kept ones and asks for a repaint of the parts that differ. paint() then
 * works from those kept values and the clip region. The unchanging parts come from paintFixed(),
 * which takes its positions from the same dialGeometry(), barScreen() and levelX(), so needles and
 * bars land on their scales at any size.
 */
#include "meters/Levels.h"

#include "meters/MeterMaths.h"
#include "uikit/Drawing.h"
#include "uikit/HouseFonts.h"

#include <cmath>

namespace meter
{
namespace
{
// A negative width or height becomes 0, so a panel too small for its contents gives an empty
// rectangle.
juce::Rectangle<int> rounded (juce::Rectangle<float> r)
{
    return { clampedRound (r.getX()), clampedRound (r.getY()), std::max (clampedRound (r.getWidth()), 0),
             std::max (clampedRound (r.getHeight()), 0) };
}

// The angle is in radians, clockwise from straight up. As y grows downwards, the cosine is
// subtracted: angle 0 lies directly above the pivot, pi/2 directly to its right.
juce::Point<float> along (juce::Point<float> pivot, float radius, float angle)
{
    return { pivot.x + radius * std::sin (angle), pivot.y - radius * std::cos (angle) };
}

// Steps of 0.001 radian let a needle that has barely moved compare equal, so it costs no repaint:
// 0.1234 and 0.1229 both become 0.123.
float roundedAngle (double vu)
{
    const double a = vuAngle (vu);
    return (float) (std::round (a * 1000.0) / 1000.0);
}

juce::Rectangle<float> barScreen (float w, float h) { return { 13, h - 79, std::max (w - 26, 0.0f), 70 }; }
} // namespace

// Exact comparison of the angle works because roundedAngle() has already put it on fixed steps. A
// new shown field has to be added here too, or its changes will not trigger a repaint.
bool Levels::Dial::operator== (Dial const& o) const
{
    return angle == o.angle && value == o.value && max == o.max && over == o.over && peak == o.peak;
}

Levels::Levels (VandleProcessor& p) : Instrument (p) {}

void Levels::update (Reading const& r)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    bool barsChanged = false;
    for (int c = 0; c < 2; ++c)
    {
        const auto ch = (size_t) c;
        Dial d;
        d.angle = roundedAngle (r.vu[ch]);
        d.value = vuValueText (r.vu[ch]);
        d.max = vuMaxText (r.vuMax[ch]);
        // Judged after rounding to a tenth, so 0.04 stays quiet and 0.06 counts as over. An
        // infinite or NaN maximum is not over.
        d.over = std::isfinite (r.vuMax[ch]) && std::round (std::min (r.vuMax[ch], 1e6) * 10.0) > 0;
        d.peak = r.peak[ch] > -1.0;
        if (! (d == dials[ch]))
        {
            dials[ch] = d;
            repaintArea (rounded (dialGeometry (c, w, h).screen).getIntersection (getLocalBounds()));
        }
        // Whole tenths of a dB, the unit paint() compares with 10 * d: changes too small to alter
        // a tenth leave the bars alone.
        const Bar b { barTenths (r.rms[ch]), barTenths (r.peak[ch]), barTenths (r.peakMax[ch]), barTenths (r.truePeakMax[ch]) };
        if (! (b == bars[ch]))
            barsChanged = true;
        bars[ch] = b;
    }
    // Both bars share one screen, so one repaint after the loop serves either channel.
    if (barsChanged)
        repaintArea (rounded (barScreen (w, h)).getIntersection (getLocalBounds()));
    // The count sits in the title strip, outside the dial and bar screens, so their repaints would
    // not refresh it.
    if (r.clips != clips)
    {
        clips = r.clips;
        repaintArea (getLocalBounds());
    }
}

std::vector<Instrument::Help> Levels::help() const
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const float inner = std::max (w - 34, 0.0f);
    const auto d0 = dialGeometry (0, w, h).screen;
    // One area spans both dials. When the dials have no room the empty rectangle is kept, which
    // helpAt() can't match.
    const auto dials2 = d0.isEmpty() ? d0 : juce::Rectangle<float> (13, 47, std::max (w - 26, 0.0f), std::max (h - 144, 0.0f));
    return { { { 17 + 0.6f * inner, 1, 0.4f * inner, 35 }, "Samples at or over 0 dBFS in the song" },
             { dials2, "VU: average level as the ear follows it. 0 VU is -18 dBFS. Over 0 is loud, not wrong. The lamp lights on peaks over -1 dBFS" },
             { { w - 169, h - 79, 156, 70 }, "PEAK: highest sample. RMS: average of 300 ms, where a full scale sine reads 0. TP: highest true peak" },
             { barScreen (w, h), "Bar: RMS, the average level. Behind it, the sample peak. White line: the highest true peak. The lamp lights when a sample clips" } };
}

void Levels::paintDialFace (juce::Graphics& g, int c) const
{
    const auto geo = dialGeometry (c, (float) getWidth(), (float) getHeight());
    const auto s = geo.screen;
    face::drawScreen (g, s, 6);
    if (s.isEmpty())
        return;
    juce::Graphics::ScopedSaveState save (g);
    juce::Path clip;
    clip.addRoundedRectangle (s, 6);
    g.reduceClipRegion (clip);
    const auto P = geo.pivot;
    const float r = geo.radius, dh = s.getHeight();
    // A radial glow centred just below the screen and fading out just above it. With dh = 100 the
    // centre is at y = 152 and the glow reaches zero 115 units away, at y = 37.
    juce::ColourGradient glow (juce::Colour (0x57ffc46e), P.x, 47 + 1.05f * dh, juce::Colour (0x00ffaa50), P.x, 47 - 0.1f * dh, true);
    glow.addColour (0.55, juce::Colour (0x1affaa50));
    g.setGradientFill (glow);
    g.fillRect (s);
    // Butt ends make neighbouring colours meet exactly at -7 and 0 VU without overlapping.
    const auto arc = [&] (double from, double to, juce::Colour col, float width)
    {
        juce::Path p;
        p.addCentredArc (P.x, P.y, r, r, 0, vuAngle (from), vuAngle (to), true);
        g.setColour (col);
        g.strokePath (p, juce::PathStrokeType (width, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    };
    arc (-20, -7, face::cyan, 2);
    arc (-7, 0, face::good, 2);
    arc (0, 3, face::over, 4);
    for (double v : { -15.0, -6.0, -4.0, -0.5, 0.5, 1.5, 2.5 })
    {
        const float a = vuAngle (v);
        g.setColour (juce::Colour (v > 0 ? 0xb2ff4a3du : 0xff4a535eu));
        g.drawLine ({ along (P, r, a), along (P, r + 4, a) }, 1);
    }
    for (double v : { -20.0, -10.0, -7.0, -5.0, -3.0, -2.0, -1.0, 0.0, 1.0, 2.0, 3.0 })
    {
        const float a = vuAngle (v);
        const auto col = v == 0 ? juce::Colours::white : (v > 0 ? face::over : face::quiet);
        g.setColour (col);
        g.drawLine ({ along (P, r, a), along (P, r + (v == 0 ? 11.0f : 8.0f), a) }, v == 0 ? 2.0f : 1.3f);
        if (v == -20 || v == -10 || v == -5 || v == 0 || v == 3)
        {
            const auto at = along (P, r + 20, a);
            const auto text = v == 3 ? juce::String ("+3") : face::number (v, 0);
            face::textAt (g, text, at.x, at.y + 4, col, oltrane::ui::monoFont (10), juce::Justification::centred, 0);
        }
    }
    face::textAt (g, "PEAK", s.getRight() - 24, 65, face::dim, oltrane::ui::sansFont (11), juce::Justification::right, 0);
}

void Levels::paintFixed (juce::Graphics& g) const
{
    const float w = (float) getWidth(), h = (float) getHeight();
    face::drawPlate (g, { 0, 0, w, h }, "LEVELS", "0 VU = " + juce::String::fromUTF8 ("\xe2\x88\x92") + "18 dBFS");
    paintDialFace (g, 0);
    paintDialFace (g, 1);
    face::drawScreen (g, barScreen (w, h), 6);
    // Must match the bar length in paint(), or the scale marks drift off the segments.
    const float lb = w - 232;
    for (double s : { -48.0, -36.0, -24.0, -18.0, -12.0, -6.0, 0.0 })
    {
        const float x = levelX (s, lb);
        face::textAt (g, face::number (s, 0), x, h - 15, s == -18 ? face::ink : face::dim, oltrane::ui::monoFont (11),
                      juce::Justification::centred, 0);
        g.setColour (juce::Colour (0x1fffffff));
        g.fillRect (x, h - 73, 1.0f, 46.0f);
    }
    const auto sans = oltrane::ui::sansFont (11);
    face::textAt (g, "PEAK", w - 125, h - 15, face::dim, sans, juce::Justification::right, 0);
    face::textAt (g, "RMS", w - 75, h - 15, face::dim, sans, juce::Justification::right, 0);
    face::textAt (g, "TP", w - 25, h - 15, face::dim, sans, juce::Justification::right, 0);
}

void Levels::paintDial (juce::Graphics& g, int c) const
{
    const auto geo = dialGeometry (c, (float) getWidth(), (float) getHeight());
    const auto s = geo.screen;
    if (s.isEmpty())
        return;
    auto const& d = dials[(size_t) c];
    const auto P = geo.pivot;
    const float r = geo.radius, x0 = s.getX(), dw = s.getWidth(), B = s.getBottom();
    juce::Graphics::ScopedSaveState save (g);
    juce::Path clip;
    clip.addRoundedRectangle (s, 6);
    g.reduceClipRegion (clip);
    {
        juce::Graphics::ScopedSaveState needleClip (g);
        // Cuts the needle off above the bottom strip, where the figures are written.
        g.reduceClipRegion (rounded ({ x0, 47, dw, std::max (s.getHeight() - 34, 0.0f) }));
        const auto S = along (P, 0.28f * r, d.angle), T = along (P, r + 4, d.angle);
        const juce::Line<float> shadow (S.translated (3, 3), T.translated (3, 3));
        // Drawn from wide and faint to narrow and dark, the strokes add up to a soft-edged shadow.
        const std::pair<float, juce::uint32> shades[] { { 6.0f, 0x1f000000 }, { 4.0f, 0x38000000 }, { 2.2f, 0x59000000 } };
        for (auto [width, col] : shades)
        {
            g.setColour (juce::Colour (col));
            g.drawLine (shadow, width);
        }
        juce::Path needle;
        needle.startNewSubPath (S);
        needle.lineTo (T);
        g.setColour (juce::Colour (0xfff2f4f7));
        g.strokePath (needle, juce::PathStrokeType (2, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }
    // The strip under the needle, the gloss and the channel letter never change: one kept
    // picture laid over the needle.
    dialOverlays[(size_t) c].paint (g, s.getSmallestIntegerContainer(), true, [&] (juce::Graphics& og)
    {
        // Nothing drawn in here may depend on the reading, because the picture is kept between
        // paints.
        og.reduceClipRegion (clip);
        og.setGradientFill (juce::ColourGradient (juce::Colour (0x000d1013), 0, B - 44, face::stripFill, 0, B - 30, false));
        og.fillRect (x0, B - 44, dw, 14.0f);
        og.setColour (juce::Colour (0xff0f1215));
        og.fillRect (x0, B - 31, dw, 31.0f);
        og.setGradientFill (juce::ColourGradient (juce::Colour (0x0effffff), x0, 47, juce::Colour (0x00ffffff), x0 + 0.3f * dw,
                                                  47 + 0.4f * s.getHeight(), false));
        og.fillRect (s);
        face::textAt (og, c == 0 ? "L" : "R", x0 + 12, B - 11, face::quiet, oltrane::ui::sansFont (12), juce::Justification::left, 0);
    });
    const auto mono = oltrane::ui::monoFont (11);
    face::textAt (g, d.max, x0 + dw - 12, B - 11, d.over ? face::over : face::quiet, mono, juce::Justification::right, 0);
    const auto light = oltrane::ui::monoLightFont (20);
    const float m = oltrane::ui::lineWidth (mono, d.max), v = oltrane::ui::lineWidth (light, d.value);
    // The value is centred on the pivot unless it would come within 8 units of the maximum. With
    // x0 = 13, dw = 100, m = 30 and v = 40 its centre is at most 43, so it ends at 63 and the
    // maximum starts at 71.
    face::textAt (g, d.value, std::min (x0 + dw - 12 - m - 8 - v / 2, P.x), B - 9, face::ink, light, juce::Justification::centred, 0);
    face::drawLamp (g, { x0 + dw - 14, 61 }, d.peak, face::over);
}

void Levels::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    // These tests use the same rounded rectangles as update(), so a moving needle does not redraw
    // the other dial or the bars.
    const auto clip = g.getClipBounds();
    for (int c = 0; c < 2; ++c)
        if (clip.intersects (rounded (dialGeometry (c, w, h).screen)))
            paintDial (g, c);
    const float lb = std::max (w - 232, 0.0f);
    if (clip.intersects (rounded (barScreen (w, h))))
        for (int c = 0; c < 2; ++c)
        {
            auto const& b = bars[(size_t) c];
            const float y = h - 70 + 21.0f * (float) c;
            face::textAt (g, c == 0 ? "L" : "R", 27, y + 12.5f, face::dim, oltrane::ui::sansFont (11), juce::Justification::centred, 0);
            // One segment per dB, 51 in all, hence lb / 51 below.
            for (int d = -48; d <= 2; ++d)
            {
                // With RMS at -120 and peak at -60 tenths, segments up to -13 are solid, -12 to -7
                // are half lit and -6 upwards stay faint.
                const juce::uint8 alpha = 10 * d < b.rms ? 0xff : (10 * d < b.peak ? 0x6b : 0x1a);
                g.setColour ((d >= 0 ? face::over : face::levelColour (d)).withAlpha (alpha));
                g.fillRect (levelX (d, lb), y, std::max (lb / 51 - 1.1f, 0.0f), 17.0f);
            }
            // At -48 dB or lower the line is left out, since the bar's scale starts there.
            if (b.truePeak > -480)
            {
                g.setColour (juce::Colours::white);
                g.fillRect (levelX (b.truePeak / 10.0, lb) - 1, y - 1, 2.0f, 19.0f);
            }
            // Exactly 0.0 dBFS already lights the lamp, and the PEAK figure changes colour at the
            // same point.
            face::drawLamp (g, { lb + 51, y + 8.5f }, b.peakMax >= 0, face::over);
            const auto mono = oltrane::ui::monoFont (12);
            const auto column = [&] (int tenths, float x, bool signedValue, juce::Colour col)
            { face::textAt (g, levelText (tenths, signedValue), x, y + 12.5f, col, mono, juce::Justification::right, 0); };
            // At -100 dB or below a figure is dimmed as silence.
            const auto low = [] (int t) { return t <= -1000; };
            column (b.peakMax, w - 125, false, low (b.peakMax) ? face::dim : (b.peakMax < 0 ? face::ink : face::over));
            column (b.rms, w - 75, false, low (b.rms) ? face::dim : face::levelColour (b.rms / 10.0));
            column (b.truePeak, w - 25, true, low (b.truePeak) ? face::dim : face::ink);
        }
    // A negative count shows as 0 in the quiet colour.
    if (clip.intersects (rounded ({ 17, 1, std::max (w - 34, 0.0f), 35 })))
        face::textAt (g, "CLIPS " + juce::String (std::max (clips, 0)), w - 17, 22.5f, clips > 0 ? face::over : face::dim,
                      oltrane::ui::sansFont (11), juce::Justification::right, 1.4f);
}
} // namespace meter
