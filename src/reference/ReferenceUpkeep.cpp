/*
 * Brings the reference panel up to date from one set of readings: small pure functions work out
 * figures, texts, areas and yes-or-no answers, and upkeepReference applies them to the components.
 * It expects to be called repeatedly, because the fade, the axis ranges and the repaint countdown
 * each move one step per call from values kept in the tone panel. Fresh data is compared with what
 * the panel already holds before replacing it, so layout and most repaints happen only on a
 * change. It touches JUCE components, so it belongs on the message thread.
 */
#include "reference/ReferenceUpkeep.h"

#include "analysis/BandFilter.h"
#include "analysis/LoudnessMeter.h"
#include "analysis/OctaveMap.h"
#include "analysis/Reading.h"
#include "core/PluginProcessor.h"
#include "editor/TabResults.h"
#include "reference/ReferencePanel.h"
#include "uikit/Drawing.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vandle
{
// Sums the tone's power in four bands with and without the tone match, then gives each band's
// change in dB less the K-weighted change of the whole. A match that only makes everything louder
// by 3 dB thus gives about 0 in each band.
std::optional<std::array<double, 4>> tryBandChanges (const ToneCurve& recentTone, const ToneCurve& toneMatch,
                                                     double hostRateHz)
{
    // Without a host rate the K-weighting has no design and every figure would be NaN.
    if (! (hostRateHz > 0.0) || ! std::isfinite (hostRateHz))
        return std::nullopt;

    const auto shelf = kWeightingShelf (hostRateHz);
    const auto highPass = kWeightingHighPass (hostRateHz);
    std::array<double, 4> sS {}, sG {};
    double ks = 0.0, kg = 0.0;
    for (int i = 0; i < displayBands; ++i)
    {
        const double f = OctaveMap::centreHz (i);
        // Minus infinity dB already becomes power 0 here; the check below catches NaN and
        // overflow, which would otherwise spoil every sum.
        double s = std::pow (10.0, recentTone[(size_t) i] / 10.0);
        if (! std::isfinite (s))
            s = 0.0; // a band with no measured power adds nothing
        const double g = toneMatchPowerGain (toneMatch, f);
        // The two filters run in series, so their power responses multiply.
        const double w = shelf.magnitudeSquared (f, hostRateHz) * highPass.magnitudeSquared (f, hostRateHz);
        // The band index is the number of crossovers at or below f, so a frequency exactly on a
        // crossover belongs to the upper band.
        const auto b = (size_t) std::count_if (crossovers.begin(), crossovers.end(), [f] (double c) { return c <= f; });
        sS[b] += s;
        sG[b] += g * s;
        ks += w * s;
        kg += w * g * s;
    }

    // With no power at all the result is four zeros, not an empty optional.
    std::array<double, 4> bands {};
    if (ks > 0.0)
    {
        // If the weighted whole rises 1 dB and one band rises 3 dB, that band reads +2.
        const double change = 10.0 * std::log10 (kg / ks);
        for (size_t b = 0; b < 4; ++b)
            bands[b] = sS[b] > 0.0 ? 10.0 * std::log10 (sG[b] / sS[b]) - change : 0.0;
    }
    // One bad figure rejects the whole set, such as the infinity from a gain of zero.
    for (double v : bands)
        if (! std::isfinite (v))
            return std::nullopt;
    return bands;
}

double blendTowards (double blend, bool tryHeard) noexcept
{
    // Covers a tenth of the remaining distance per call: from 0 it goes 0.1, 0.19, 0.271, and
    // passes 0.999 at the 66th call.
    return blend + ((tryHeard ? 1.0 : 0.0) - blend) * 0.1;
}

CurveExtent curveExtent (const ToneCurve& difference, const ToneCurve& toneMatch, double blend) noexcept
{
    CurveExtent e;
    for (int i = 0; i < displayBands; ++i)
    {
        const double f = OctaveMap::centreHz (i);
        if (f < 31.49802624737183 || f > 14286.609467713795)
            continue;
        // The match is limited to 6 dB before blending, so 9 dB at a blend of 0.5 takes off 3 dB,
        // not 4.5.
        const double diff = difference[(size_t) i] - std::clamp (curveAt (toneMatch, f), -6.0, 6.0) * blend;
        // NaN loses both comparisons and leaves the extent alone.
        if (diff > e.up)
            e.up = diff;
        if (-diff > e.down)
            e.down = -diff;
    }
    return e;
}

// Picks an axis range of 4, 8, 16 or 32 dB. It grows at once when x passes 80% of r, even by
// several steps (r 4, x 7 gives 16), and stays at 32 beyond that.
double nextRange (double r, double x) noexcept
{
    if (x > 0.8 * r)
        return x <= 3.2 ? 4.0 : x <= 6.4 ? 8.0 : x <= 12.8 ? 16.0 : 32.0;
    // Shrinking needs x within 65% of the smaller range, so the axis doesn't flicker at a
    // boundary: from 8, x = 3 stays at 8 though it would fit in 4, while x = 2.5 drops to 4. NaN
    // fails both tests and keeps r.
    while (r > 4.0 && x <= (r / 2.0) * 0.65)
        r /= 2.0;
    return r;
}

bool liveCurveChanged (const std::array<double, displayBands>& now, const std::array<double, displayBands>& drawn,
                       double blend) noexcept
{
    // While the blend is still moving, the drawn curve shifts even if the spectrum stands still.
    if (blend > 0.001 && blend < 0.999)
        return true;
    for (size_t i = 0; i < now.size(); ++i)
        if (! (now[i] == drawn[i]))
            return true;
    return false;
}

bool wholeToneRepaintDue (int& countdown, bool validityChanged) noexcept
{
    // After a reset to 6, five calls return false and the sixth sees 1 and returns true. A
    // validity change answers at once and restarts the count.
    const int before = countdown--;
    if (validityChanged || before < 2)
    {
        countdown = 6;
        return true;
    }
    return false;
}

// A measured song doesn't count while the earlier mix is chosen, but a busy or wanted slot counts
// either way.
bool nothingToCompare (bool againstEarlier, bool earlierExists, bool selectedMeasured, bool selectedBusy,
                       bool selectedWanted) noexcept
{
    return ! ((againstEarlier && earlierExists) || (! againstEarlier && selectedMeasured) || selectedBusy
              || selectedWanted);
}

juce::String slotTooltip (bool lost, juce::String const& measuredName, juce::String const& wantedName)
{
    // Tested first, since a lost song can still have a wanted name.
    if (lost)
        return "This song was moved or deleted";
    if (measuredName.isNotEmpty())
        return measuredName;
    if (wantedName.isNotEmpty())
        return wantedName;
    return "No song here yet";
}

juce::String matchText (bool comparedValid, double mixLoudness, double comparedLoudness, double trimDb)
{
    if (! comparedValid)
        return {};
    // A mix at -14 against -9 with a trim of 1.5 gives -3.5. Two silent sides give NaN, which
    // leaves the trim alone.
    double base = mixLoudness - comparedLoudness;
    if (! std::isfinite (base))
        base = 0.0;
    return face::signedNumber (base + trimDb, 1) + " dB";
}

juce::Rectangle<int> lostMarkArea (juce::Rectangle<float> cell, juce::Rectangle<int> panel)
{
    const juce::Rectangle<float> mark (cell.getRight() - 4.0f - 6.0f, cell.getY() + 4.0f, 6.0f, 6.0f);
    // The extra pixel on each side covers the mark's edges, and clipping yields an empty area for
    // a cell outside the panel.
    return mark.getSmallestIntegerContainer().expanded (1).getIntersection (panel);
}

juce::Rectangle<int> matchArea (juce::Rectangle<int> quieter, juce::Rectangle<int> louder, int w, int h)
{
    const int left = std::max (0, quieter.getX() - 30);
    const int right = std::min (w, louder.getRight() + 30);
    const int bottom = std::min (h, 54);
    return { left, 8, std::max (0, right - left), std::max (0, bottom - 8) };
}

namespace
{
// Only ever sets changed, never clears it, so several calls can share one flag and lead to a
// single repaint.
void setVisibleIfChanged (juce::Component& c, bool visible, bool& changed)
{
    if (c.isVisible() != visible)
    {
        c.setVisible (visible);
        changed = true;
    }
}
} // namespace

void upkeepReference (ReferencePanel& panel, VandleProcessor& p, const Reading& reading,
                      const Comparison& comparison, const Compared& compared)
{
    auto& tone = panel.tone;
    auto& bank = p.bank;

    panel.reading = reading;
    tone.reading = reading;

    // Must be read before the new comparison overwrites the old one.
    const bool validityChanged = tone.comparison.valid != comparison.valid;
    tone.comparison = comparison;
    if (validityChanged)
    {
        tone.resized();
        if (tone.onFixedChange)
            tone.onFixedChange();
    }

    const int heard = p.heardSource();
    if (comparison.valid && heard == 1)
    {
        ToneCurve recent;
        // Without a tone, minus infinity in each band means no power, so the changes come out as
        // zeros.
        if (reading.recent.hasTone)
            std::copy (reading.recent.tone.begin(), reading.recent.tone.end(), recent.begin());
        else
            recent.fill (-std::numeric_limits<double>::infinity());
        // When no figures can be worked out, the previous ones stay.
        if (const auto bands = tryBandChanges (recent, p.toneMatch, p.analyser.hostRate.load()))
            tone.tryBands = *bands;
    }
    // Runs without a valid comparison too, so the fade can finish; the extent below needs this
    // call's blend.
    tone.tryBlend = blendTowards (tone.tryBlend, heard == 1);

    if (comparison.valid)
    {
        const auto e = curveExtent (comparison.tone, p.toneMatch, tone.tryBlend);
        tone.rangeUp = nextRange (tone.rangeUp, e.up);
        tone.rangeDown = nextRange (tone.rangeDown, e.down);
    }

    for (int b = 0; b < (int) tone.bands.size(); ++b)
    {
        tone.bands[(size_t) b].setEnabled (p.playing() || heard != 0);
        tone.bands[(size_t) b].setToggleState (p.heardBand() == b + 1, juce::dontSendNotification);
    }

    if (liveCurveChanged (reading.spectrumNow, tone.drawnNow, tone.tryBlend))
    {
        tone.drawnNow = reading.spectrumNow;
        const auto area = TonePanel::curveArea ((float) tone.getWidth(), (float) tone.getHeight(), comparison.valid);
        if (! area.isEmpty())
            tone.repaint (area);
    }
    // Called on every pass, because the call itself advances the countdown.
    if (wholeToneRepaintDue (tone.repaintCountdown, validityChanged))
        tone.repaint();

    panel.strip.update();

    const int selected = std::clamp (bank.selected, 0, ReferenceBank::numSlots - 1);
    const bool earlierMix = p.againstEarlier.load();
    const bool measured = bank.references[(size_t) selected] != nullptr;
    const bool empty = nothingToCompare (earlierMix, p.earlier != nullptr, measured, bank.busy[(size_t) selected] > 0,
                                         bank.wanted[(size_t) selected].has_value());
    if (empty != panel.empty)
    {
        panel.empty = empty;
        panel.resized();
        panel.repaint();
        if (panel.onFixedChange)
            panel.onFixedChange();
    }

    auto& cells = panel.sources.buttons;
    // Button 4 stands for the earlier mix and lights instead of the selected slot. No notification
    // is sent, so showing the state doesn't act like a click.
    for (int i = 0; i < cells.size(); ++i)
        cells[i]->setToggleState (i == (earlierMix ? 4 : selected), juce::dontSendNotification);
    if (cells.size() > 4)
        cells[4]->setEnabled (p.earlier != nullptr);

    for (int i = 0; i < ReferenceBank::numSlots; ++i)
    {
        const auto& reference = bank.references[(size_t) i];
        const auto& wanted = bank.wanted[(size_t) i];
        const bool lost = reference == nullptr && bank.problems[(size_t) i] == ReferenceBank::missing;
        if (i < cells.size())
        {
            juce::String tip;
            if (panel.tooltips)
                tip = slotTooltip (lost, reference != nullptr && reference->song != nullptr ? reference->song->file.getFileNameWithoutExtension() : juce::String(),
                                   wanted ? wanted->file.getFileNameWithoutExtension() : juce::String());
            // An empty tip also clears the old one when tooltips are turned off.
            cells[i]->setTooltip (tip);
        }
        if (lost != panel.lost[(size_t) i])
        {
            panel.lost[(size_t) i] = lost;
            if (i < cells.size())
            {
                // The cell's bounds are relative to the sources component, so they are converted
                // before the panel repaints that corner.
                const auto cell = panel.getLocalArea (&panel.sources, cells[i]->getBounds()).toFloat();
                const auto area = lostMarkArea (cell, panel.getLocalBounds());
                if (! area.isEmpty())
                    panel.repaint (area);
            }
        }
    }

    panel.remember.setEnabled (p.analyser.canRemember());

    panel.quieter.setVisible (compared.valid);
    panel.louder.setVisible (compared.valid);

    bool changed = false;
    const bool showStart = measured && ! earlierMix;
    setVisibleIfChanged (panel.startMode, showStart, changed);
    setVisibleIfChanged (panel.loop, showStart, changed);
    if (changed)
        panel.repaint();
    for (int i = 0; i < panel.startMode.buttons.size(); ++i)
        panel.startMode.buttons[i]->setToggleState (i == p.listeningState().referenceStart(), juce::dontSendNotification);
    if (! panel.loop.buttons.isEmpty())
        panel.loop.buttons[0]->setToggleState (p.listeningState().referenceLoop(), juce::dontSendNotification);

    panel.listening.setVisible (compared.valid);
    ReferencePanel::showSources (panel.listening, p, comparison.valid, compared.valid, panel.tooltips);

    double trim = 0.0;
    if (compared.earlier)
        trim = p.earlierTrim;
    else if (const auto& wanted = bank.wanted[(size_t) selected])
    {
        const auto& parts = wanted->parts;
        // An active index outside the sections, such as -1, means the whole song's trim. With no
        // wanted song the trim stays 0.
        trim = parts.active >= 0 && parts.active < (int) parts.sections.size() ? parts.sections[(size_t) parts.active].trim
                                                                               : parts.wholeTrim;
    }
    const auto& mix = compared.earlier ? panel.reading.sideMix : panel.reading.recent;
    const auto text = matchText (compared.valid, mix.loudness, compared.summary.loudness, trim);
    if (text != panel.matchText)
    {
        panel.matchText = text;
        const auto area = matchArea (panel.quieter.getBounds(), panel.louder.getBounds(), panel.getWidth(), panel.getHeight());
        if (! area.isEmpty())
            panel.repaint (area);
    }
}
} // namespace vandle
