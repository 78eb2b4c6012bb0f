/*
 * Turns one problem into words: how large it is, where in the song it lies, and why it matters
 * with the steps to take. The three public text functions each branch on the problem's kind and
 * share no state, so they can be called in any order. Times go through one clock helper, and both
 * the place text and the advice look up the region holding the worst moment. That way a step that
 * says where to look names the same start as the stretch shown beside it.
 */
#include "checkrelease/ProblemTexts.h"

#include "core/PluginProcessor.h"
#include "editor/TabResults.h"
#include "uikit/Drawing.h"

#include <cmath>
#include <cstdio>

namespace problem
{
namespace
{
using vandle::ProblemKind;

const juce::String minus = juce::String::fromUTF8 ("\xe2\x88\x92"); // U+2212

juce::String clock (double seconds) { return VandleProcessor::clockOf (seconds); }

juce::String countText (double v)
{
    // NaN and infinity would print as letters, so they become a dash.
    if (! std::isfinite (v))
        return "-";
    // The largest double has 309 digits before the point, so 400 characters hold any finite value.
    char digits[400];
    std::snprintf (digits, sizeof (digits), "%.0f", std::round (v)); // exact, and beyond int64 too
    return juce::String (digits);
}

// The first region that holds `at`, the end being exclusive.
const vandle::SongRegion* containing (const vandle::Problem& p)
{
    // With regions 10 to 20 and 20 to 30, a moment at 20 belongs to the second one.
    for (const auto& r : p.regions)
        if (r.from <= p.at && p.at < r.to)
            return &r;
    return nullptr;
}

// Gives the start of the stretch rather than its worst moment: a region from 60 to 75 with its
// worst at 68 yields 60. Without a region around it, the moment itself is used.
juce::String lookForTime (const vandle::Problem& p)
{
    const auto* r = containing (p);
    return clock (r != nullptr ? r->from : p.at);
}
} // namespace

juce::String fixed (double v, int decimals)
{
    if (! std::isfinite (v))
        return "-";
    // Rounding happens before printing because printf works on the exact binary value and may send
    // a tie to the even digit: 0.25 at one decimal becomes 2.5, then 3, then 0.3.
    const double scale = std::pow (10.0, decimals);
    const double rounded = std::round (v * scale) / scale;
    char digits[400];
    // Negative zero also equals 0.0, so -0.04 at one decimal prints as 0.0 without a minus.
    std::snprintf (digits, sizeof (digits), "%.*f", decimals, rounded == 0.0 ? 0.0 : rounded);
    return juce::String (digits);
}

juce::String valueText (const vandle::Problem& p)
{
    switch (p.kind)
    {
        case ProblemKind::truePeakOver: return face::signedNumber (p.value, 1) + " dBTP";
        case ProblemKind::clippedSamples: return countText (p.value);
        case ProblemKind::dcOffset: return face::number (p.value, 0) + " dBFS";
        // These three share the default, so a kind without its own case reads as a signed dB
        // value.
        case ProblemKind::bassDropsInMono:
        case ProblemKind::mixDropsInMono:
        case ProblemKind::sideHeavy:
        default: return face::signedNumber (p.value, 1) + " dB";
    }
}

juce::String placeText (const vandle::Problem& p)
{
    const juce::String sideWord = p.side == 0 ? "Left" : "Right";
    const auto count = (int) p.regions.size();

    // An offset belongs to the whole song, so neither the regions nor the time are read.
    if (p.kind == ProblemKind::dcOffset)
        return sideWord + ", whole song";

    if (p.kind == ProblemKind::truePeakOver)
    {
        // One region or none names the moment itself; from two on, the count leads and the side
        // moves to the end.
        if (count < 2)
            return sideWord + ", " + clock (p.at);
        return juce::String (count) + " places, worst at " + clock (p.at) + (p.side == 0 ? ", left" : ", right");
    }

    const auto* r = containing (p);
    auto text = r != nullptr ? clock (r->from) + " - " + clock (r->to) : clock (p.at);
    if (p.kind == ProblemKind::bassDropsInMono)
        text = "Below 120 Hz, " + text;
    // With three regions, the one holding the worst moment is written out and the text ends in
    // "and 2 more".
    if (count >= 2)
        text << ", and " << juce::String (count - 1) << " more";
    return text;
}

Advice advice (const vandle::Problem& p)
{
    Advice a;
    switch (p.kind)
    {
        case ProblemKind::truePeakOver:
            a.why = "Between samples the wave goes over. Streaming encoders can turn it into distortion.";
            a.steps.add ("In your limiter, set the ceiling to " + minus + "1 dB with true peak on.");
            // A peak of +0.6 dBTP gives 1.6 dB, which brings it to the same -1 dB the limiter step
            // asks for.
            a.steps.add ("With no limiter, lower the master " + fixed (p.value + 1.0, 1) + " dB.");
            break;
        case ProblemKind::clippedSamples:
            a.why = "The wave touches the top and loses its shape. Some clip on purpose: if you did not, it is a fader too high.";
            a.steps.add ("Look for what comes in at " + lookForTime (p) + ".");
            a.steps.add ("Lower the master, or the track that pushes it, until this stays at zero.");
            break;
        case ProblemKind::bassDropsInMono:
            a.why = "Below 120 Hz the two sides cancel each other. Where there is one speaker, the bass goes away.";
            a.steps.add ("Look for a wide bass, a stereo sub or a doubled kick at " + lookForTime (p) + ".");
            a.steps.add ("Make that track mono below 120 Hz, or flip the polarity of one side.");
            a.steps.add ("Press MONO while it plays: the bass must stay.");
            break;
        case ProblemKind::mixDropsInMono:
            a.why = "The two sides cancel each other. On a phone or a single speaker, part of the mix goes away.";
            a.steps.add ("Look for a very wide track, a widener or a doubled take at " + lookForTime (p) + ".");
            a.steps.add ("Make it narrower, or flip the polarity of one side.");
            a.steps.add ("Press MONO while it plays: it must stay.");
            break;
        case ProblemKind::sideHeavy:
        {
            // The first step names the louder side and the second names the opposite one, so both
            // must follow this one flag.
            const bool left = p.side == 0;
            a.why = juce::String (left ? "The left side is louder than the right" : "The right side is louder than the left")
                    + " for a long stretch. If you meant it, leave it.";
            a.steps.add ("Look for what plays alone on the " + juce::String (left ? "left" : "right") + " at " + lookForTime (p) + ".");
            a.steps.add ("Bring it closer to the center, or balance it with something on the " + juce::String (left ? "right." : "left."));
            break;
        }
        case ProblemKind::dcOffset:
            a.why = "The wave does not rest at zero. It takes room from the mix and can click at the edits.";
            a.steps.add ("Look for a track with an offset: old samples and some synths bring it.");
            a.steps.add ("Filter it below 20 Hz, or remove the DC offset from its audio.");
            break;
        // An unknown kind leaves the reason and the steps empty.
        default:
            break;
    }
    return a;
}
} // namespace problem
