/*
 * Turns a tone comparison into what a panel shows: words and figures for its rows and header, and
 * geometry for its difference curve. For the curve, drawnCurve takes TRY's share off the tone,
 * scaleFor fits a dB range to the plot, samples places the result on that scale, and
 * insideAndClipped splits the points into two paths. The functions keep no state except a
 * frequency list built on first use. Frequencies run logarithmically over three decades from 20
 * Hz, and the sampling, fading and peak search share that axis.
 */
#include "reference/ToneView.h"

#include "analysis/BandFilter.h"
#include "uikit/Drawing.h"

#include <algorithm>
#include <cmath>

namespace vandle
{
namespace
{
// TRY corrects at most this much; the rest of a difference stays.
constexpr double matchLimitDb = 6.0;
// Where the tone figures are trusted enough to call a difference: a third of an octave inside
// 25 Hz and 18 kHz.
constexpr double trustedLowHz = 31.49802624737183, trustedHighHz = 14286.609467713795;
} // namespace

std::vector<double> const& ToneView::drawnFrequencies()
{
    // The two ends are added by hand because no band centre falls on them: with 240 bands, band 7
    // is centred near 24.8 Hz and band 8 near 25.5 Hz, so the list runs 25, 25.5 and on upwards.
    // The static keeps the returned reference valid between calls.
    static const std::vector<double> frequencies = []
    {
        std::vector<double> f { 25.0 };
        for (int i = 0; i < displayBands; ++i)
            if (const double hz = centreHz (i); hz > 25.0 && hz < 18000.0)
                f.push_back (hz);
        f.push_back (18000.0);
        return f;
    }();
    return frequencies;
}

double ToneView::centreHz (int band) noexcept
{
    // The half step puts the result in the middle of the band on the logarithmic axis, so band 0
    // lies a little above 20 Hz and the last one a little below 20 kHz.
    return 20.0 * std::pow (1000.0, ((double) band + 0.5) / (double) displayBands);
}

int ToneView::crossoverBand (double hz) noexcept
{
    // Counts the crossovers at or below hz, so a frequency exactly on a crossover belongs to the
    // band above it.
    return (int) std::count_if (crossovers.begin(), crossovers.end(), [hz] (double c) { return c <= hz; });
}

double ToneView::drawnAt (ToneCurve const& tone, ToneCurve const& toneMatch, double blend, int band) noexcept
{
    const auto i = (size_t) std::clamp (band, 0, displayBands - 1);
    // The limit is applied before the blend: with tone and match both at 9 dB, a blend of 0.5
    // draws 9 - 3 = 6 dB and a full blend leaves 3 dB.
    return tone[i] - blend * std::clamp (curveAt (toneMatch, centreHz ((int) i)), -matchLimitDb, matchLimitDb);
}

ToneCurve ToneView::drawnCurve (ToneCurve const& tone, ToneCurve const& toneMatch, double blend) noexcept
{
    ToneCurve drawn {};
    for (int i = 0; i < displayBands; ++i)
        drawn[(size_t) i] = drawnAt (tone, toneMatch, blend, i);
    return drawn;
}

double ToneView::rowValue (int row, Summary::Band const& band, double tryBand, double blend) noexcept
{
    switch (row)
    {
        case level: return band.level + blend * tryBand;
        case dynamics: return band.dynamics;
        default: return band.width;
    }
}

bool ToneView::notable (int row, double value) noexcept
{
    // The limits themselves count as notable, and NaN does not, so rowWord calls it "same".
    return std::abs (value) >= (row == width ? 5.0 : 1.0);
}

juce::String ToneView::rowNumber (int row, double value)
{
    // WIDTH is in whole percentage points, halves to even; the others in tenths of a dB.
    if (row == width)
        return face::signedNumber (value, 0) + " %";
    return face::signedNumber (value, 1);
}

juce::String ToneView::rowWord (int row, double value)
{
    static const char* const lower[] = { "quieter", "steadier", "narrower" };
    static const char* const higher[] = { "louder", "more dynamic", "wider" };
    const auto r = (size_t) std::clamp (row, 0, 2);
    if (! notable (row, value))
        return "same";
    // Zero never gets here, since notable has already turned it away, so the sign alone picks the
    // word.
    return value < 0.0 ? lower[r] : higher[r];
}

ToneView::Sentence ToneView::sentence (bool tryHeard, juce::String const& comparedName, ToneCurve const& tone)
{
    // True when the tone passes the test at every band centre in the range, both ends included.
    auto within = [&tone] (double lowHz, double highHz, auto fits)
    {
        for (int i = 0; i < displayBands; ++i)
            if (const double f = centreHz (i); f >= lowHz && f <= highHz && ! fits (tone[(size_t) i]))
                return false;
        return true;
    };

    if (tryHeard)
    {
        // The match corrects up to 6 dB; a dB more still reads as matched.
        if (within (25.0, 18000.0, [] (double d) { return std::abs (d) <= matchLimitDb + 1.0; }))
            return { "Tone matched to " + comparedName, false };
        return { "Closer to " + comparedName + ", up to 6 dB", false };
    }
    // Written as a negation so that a NaN band passes instead of blocking the sentence; the test
    // for TRY above fails on NaN.
    if (within (trustedLowHz, trustedHighHz, [] (double d) { return ! (std::abs (d) >= 1.0); }))
        return { "Within 1 dB", true };
    return {};
}

juce::String ToneView::subtitle (Compared const& compared)
{
    if (! compared.valid)
        return "YOUR MIX";
    auto text = "YOU AGAINST " + compared.name.toUpperCase();
    // The separator is a middle dot in UTF-8 bytes, which a plain char literal would not carry
    // into a juce::String correctly.
    if (compared.part.isNotEmpty())
        text << juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 ")) << compared.part;
    return text;
}

float ToneView::Scale::yOf (double db) const noexcept
{
    // clamp lets NaN through, which would put an undefined point into the path, so NaN is drawn on
    // the zero line.
    const double v = std::isnan (db) ? 0.0 : std::clamp (db, -down, up);
    return zeroY - (float) v * unitsPerDb;
}

double ToneView::Scale::gridStep() const noexcept
{
    const double total = up + down;
    // The limits are exclusive: a range of 4 up and 4 down gives 2 dB steps, exactly 10 dB in all
    // still does, and 12 dB gives 4.
    return total > 40.0 ? 12.0 : total > 20.0 ? 8.0 : total > 10.0 ? 4.0 : 2.0;
}

std::vector<double> ToneView::Scale::gridLevels() const
{
    const double g = gridStep();
    std::vector<double> levels;
    // With 4 dB up and a step of 2 the limit is 3.6, so only 2 is listed and no line crowds the
    // edge. Zero is in neither loop.
    for (double v = g; v <= up - 0.2 * g; v += g)
        levels.push_back (v);
    for (double v = -g; v >= -(down - 0.2 * g); v -= g)
        levels.push_back (v);
    return levels;
}

std::optional<ToneView::Scale> ToneView::scaleFor (juce::Rectangle<float> plot, double upDb, double downDb) noexcept
{
    const double total = upDb + downDb;
    // The negated comparisons also refuse NaN, and a positive total keeps the division below
    // defined.
    if (! (plot.getWidth() >= 1.0f) || ! (plot.getHeight() > 12.0f) || ! (total > 0.0) || ! std::isfinite (total))
        return std::nullopt;
    Scale s;
    s.up = upDb;
    s.down = downDb;
    // For a plot 92 high with 4 dB each way this gives 80 / 8 = 10 units per dB, with zero 46
    // units below the top.
    s.unitsPerDb = (float) ((double) (plot.getHeight() - 12.0f) / total);
    s.zeroY = plot.getY() + 6.0f + (float) upDb * s.unitsPerDb;
    return s;
}

std::vector<ToneView::Sample> ToneView::samples (ToneCurve const& drawn, juce::Rectangle<float> plot, Scale const& scale)
{
    const auto& frequencies = drawnFrequencies();
    std::vector<Sample> out;
    out.reserve (frequencies.size());
    for (double f : frequencies)
    {
        const double value = curveAt (drawn, f);
        const float x = plot.getX() + plot.getWidth() * (float) (std::log10 (f / 20.0) / 3.0);
        // The point is held at the scale's limit while value keeps the true difference; a value
        // exactly on the limit does not count as clipped.
        out.push_back ({ { x, scale.yOf (value) }, value, value > scale.up || value < -scale.down });
    }
    return out;
}

std::pair<juce::Path, juce::Path> ToneView::insideAndClipped (std::vector<Sample> const& samples)
{
    std::pair<juce::Path, juce::Path> paths;
    std::optional<juce::Point<float>> insideEnd, clippedEnd;
    for (size_t i = 0; i + 1 < samples.size(); ++i)
    {
        const auto& a = samples[i];
        const auto& b = samples[i + 1];
        // One end off the scale sends the whole segment to the clipped path. For in, in, out, in,
        // in, the inside path gets two separate pieces and the clipped path one piece of two
        // segments between them.
        const bool off = a.clipped || b.clipped;
        auto& path = off ? paths.second : paths.first;
        auto& end = off ? clippedEnd : insideEnd;
        // An unset end differs from every point, so the first segment of either path starts a
        // sub-path; later ones do so only after a gap.
        if (end != a.point)
            path.startNewSubPath (a.point);
        path.lineTo (b.point);
        end = b.point;
    }
    return paths;
}

float ToneView::sideOpacity (double db) noexcept
{
    const double t = std::clamp ((std::abs (db) - 0.5) / 2.0, 0.0, 1.0);
    // A smoothstep between the two limits: 1.5 dB gives t = 0.5 and an opacity of 0.29. The sign
    // of db plays no part.
    return (float) (0.08 + 0.42 * t * t * (3.0 - 2.0 * t));
}

float ToneView::fadeFactor (double x, double plotWidth) noexcept
{
    if (! (plotWidth > 0.0))
        return 0.0f;
    // The inverse of the x mapping in samples, so the fade lines up with the curve's ends.
    const double f = 20.0 * std::pow (1000.0, x / plotWidth);
    if (! (f >= 25.0 && f <= 18000.0))
        return 0.0f;
    return (float) std::min ({ 1.0, 3.0 * std::log2 (f / 25.0), 3.0 * std::log2 (18000.0 / f) });
}

std::pair<int, int> ToneView::peakBands (ToneCurve const& tone) noexcept
{
    auto largest = [&tone] (int from, int to)
    {
        int best = -1;
        for (int i = from; i < to; ++i)
        {
            const double f = centreHz (i);
            const double d = std::abs (tone[(size_t) i]);
            // A NaN difference fails the 1 dB test, so best never points at one. The strict
            // comparison keeps the lower band on a tie.
            if (f >= trustedLowHz && f <= trustedHighHz && d >= 1.0
                && (best < 0 || d > std::abs (tone[(size_t) best])))
                best = i;
        }
        return best;
    };
    // The halves meet at about 632 Hz, the middle of the logarithmic axis.
    return { largest (0, displayBands / 2), largest (displayBands / 2, displayBands) };
}
} // namespace vandle
