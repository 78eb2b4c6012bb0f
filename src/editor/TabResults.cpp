/*
 * Turns measurements, problem lists, comparisons and release verdicts into the short line under
 * each tab. Each result is split into a plain lead, a part over the limit and a plain tail, and
 * early returns handle the states with nothing to report. The reference line builds on
 * differenceWords, which picks one tone band to name.
 */
#include "editor/TabResults.h"

#include "core/LoudnessTarget.h"
#include "uikit/Drawing.h"

#include <cmath>

namespace vandle
{
TabResult metersResult (double loudnessLufs, double truePeakDb, int aim)
{
    TabResult r;
    // Written as a negated comparison so that a NaN loudness also counts as nothing measured.
    if (! (loudnessLufs > -70.0))
    {
        r.text = "Press play";
        return r;
    }
    // An aim past the end of the target list gets the same -1.0 limit as a negative one.
    const double limit = aim >= 0 && (size_t) aim < target::all.size() ? (double) target::all[(size_t) aim].truePeakLimit : -1.0;
    const auto peakText = face::signedNumber (truePeakDb, 1) + " dBTP";
    r.text = face::number (loudnessLufs, 1) + " LUFS  ";
    // A peak exactly at the limit is still within it.
    if (truePeakDb > limit)
        r.over = peakText;
    else
        r.after = peakText;
    return r;
}

TabResult checkResult (const std::vector<Problem>& problems, int endSecond)
{
    TabResult r;
    if (endSecond <= 0)
    {
        r.text = "Not heard yet";
        return r;
    }
    if (problems.empty())
    {
        r.text = "Nothing wrong so far";
        r.good = true;
        return r;
    }
    int toFix = 0, toReview = 0;
    for (const auto& p : problems)
        (p.kind == ProblemKind::sideHeavy ? toReview : toFix) += 1;
    // With 2 to fix and 1 to review the parts read "2 to fix" and ", 1 to review"; the comma goes
    // when nothing is to fix.
    if (toFix > 0)
        r.over = juce::String (toFix) + " to fix";
    if (toReview > 0)
        r.after = (toFix > 0 ? ", " : "") + juce::String (toReview) + " to review";
    return r;
}

TabResult referenceResult (const juce::String& name, const Comparison& comparison, bool songNotFound,
                           float tabRowWidth, const juce::Font& font)
{
    TabResult r;
    if (songNotFound)
    {
        r.over = "Song not found";
        return r;
    }
    if (! comparison.valid)
    {
        r.text = name;
        return r;
    }
    const auto words = ", " + differenceWords (comparison);
    // The words are measured first and kept whole, so only the name gives way. A row 800 wide
    // leaves the name 164 less the width of the words.
    const float available = tabRowWidth * 0.25f - 36.0f - face::trackedExtent (font, words, 0.0f);
    r.text = face::fitted (name, font, available, 0.0f) + words;
    return r;
}

TabResult releaseResult (uint64_t verdict)
{
    TabResult r;
    const auto fails = (int32_t) (uint32_t) (verdict & 0xffffffffu);
    // Failing checks outrank the state, so the switch is reached only without any.
    if (fails > 0)
    {
        r.over = juce::String (fails) + " to fix";
        r.after = " before you export";
        return r;
    }
    switch ((uint32_t) (verdict >> 32))
    {
        case 0: r.text = "Ready to export"; r.good = true; break;
        case 1: r.text = "Not heard yet"; break;
        case 2: r.text = "Listening"; break;
        case 3: r.text = "Encoding"; break;
        case 4: r.text = "Bounce to check the file"; break;
        // An unknown state gets the same words as state 0 but not the good colour.
        default: r.text = "Ready to export"; break;
    }
    return r;
}

juce::String differenceWords (const Comparison& comparison)
{
    // Below 31.5 Hz and above 14.3 kHz the tone figures of a short song are least reliable.
    constexpr double lowestHz = 31.49802624737183, highestHz = 14286.609467713795;
    const auto bands = comparison.tone.size();
    int chosen = -1;
    double chosenHz = 0.0;
    for (size_t i = 0; i < bands; ++i)
    {
        // Centre of band i on a logarithmic scale from 20 Hz to 20 kHz. With 10 bands, band 0 lies
        // near 28.3 Hz and is skipped as too low, while band 1 lies near 56.4 Hz and counts.
        const double hz = 20.0 * std::pow (1000.0, ((double) i + 0.5) / (double) bands);
        const double d = comparison.tone[i];
        // Without the finite test a NaN could be chosen first, and no later band would compare
        // greater and replace it.
        if (hz < lowestHz || hz > highestHz || ! std::isfinite (d) || std::abs (d) < 1.0)
            continue;
        // Strictly greater, so of two equal differences the lower band wins.
        if (chosen < 0 || std::abs (d) > std::abs (comparison.tone[(size_t) chosen]))
        {
            chosen = (int) i;
            chosenHz = hz;
        }
    }
    if (chosen < 0)
        return "within 1 dB";
    const auto where = chosenHz < 1000.0 ? juce::String ((int) std::nearbyint (chosenHz)) + " Hz"
                                         : face::number (chosenHz / 1000.0, 1) + " kHz";
    return face::signedNumber (comparison.tone[(size_t) chosen], 1) + " dB at " + where;
}
} // namespace vandle
