/*
 * Judges whether a song is ready for release, turning one set of figures into five rows with a
 * state, a value and advice. The peak row waits for playback to stop and the encodings to finish,
 * while the tail and silence rows depend on an offline bounce. The verdict builds the same rows
 * again, counts those to fix and packs the count with the current stage into one number, which
 * verdictWords turns back into a sentence. Nothing is stored between calls.
 */
#include "checkrelease/ReleaseChecks.h"

#include "core/LoudnessTarget.h"
#include "core/PluginProcessor.h"
#include "uikit/Drawing.h"

#include <algorithm>
#include <cmath>

namespace release
{
namespace
{
// Index of the lossless row in the platforms table. Loops that stop before it visit only the
// encoded platforms, so the table's order must agree with it.
constexpr std::size_t lossless = 3;

// A loudness of exactly -70, or NaN, counts as not heard.
bool heard (const Figures& f) { return f.loudness > -70.0; }

double limitOf (std::size_t platform) { return target::all[platforms[platform].target].truePeakLimit; }

// One pending encoding is enough. A failed one is not pending, so it can't hold the row at
// "Encoding" forever.
bool encodingIncomplete (const Figures& f)
{
    if (f.playing)
        return false;
    for (std::size_t i = 0; i < lossless; ++i)
        if (f.results.platforms[i].state == Encoded::notYet)
            return true;
    return false;
}

// An encoded platform's peak counts only while the host is stopped and its encoding is done;
// the lossless one always streams the master itself.
bool hasPeak (const Figures& f, std::size_t i)
{
    return i == lossless || (! f.playing && f.results.platforms[i].state == Encoded::done);
}

// For an encoded platform the number means something only when hasPeak is true.
double peakOf (const Figures& f, std::size_t i)
{
    return i == lossless ? f.truePeak : f.results.platforms[i].truePeak;
}

juce::String lowerName (std::size_t i)
{
    const auto name = juce::String (platforms[i].name).toLowerCase();
    return name == "apple music" ? juce::String ("Apple") : name;
}

juce::String clock (double seconds) { return VandleProcessor::clockOf (seconds); }

// The early returns are ordered: not heard, playing, encoding. Past them, each encoded platform is
// either done or failed, which the loop below relies on.
Check truePeakRow (const Figures& f)
{
    Check c;
    c.name = "True peak after encoding";
    if (! heard (f))
    {
        c.value = "-";
        c.advice = "Play the song from start to end: it is encoded as the platforms do, and measured again.";
        return c;
    }
    if (f.playing)
    {
        c.value = "Listening";
        c.advice = "The song is heard as it plays. Stop it and it is encoded as the platforms do.";
        return c;
    }
    if (encodingIncomplete (f))
    {
        c.value = "Encoding";
        c.advice = "The song is being encoded as the platforms do. Stop the song and it takes a few seconds.";
        return c;
    }

    // The lossless platform always has a peak, so starting here keeps the index valid even if
    // every encoding failed.
    std::size_t worst = lossless;
    double worstExcess = -std::numeric_limits<double>::infinity();
    double ceiling = std::numeric_limits<double>::infinity();
    juce::StringArray notMeasured;
    for (std::size_t i = 0; i < platformCount; ++i)
    {
        // Playback and pending encodings were ruled out above, so a platform without a peak here
        // is one whose encoding failed.
        if (! hasPeak (f, i))
        {
            notMeasured.add (lowerName (i));
            continue;
        }
        // Platforms are ranked by how far they exceed their own limit, not by raw peak: -0.4
        // against a limit of -1 is worse than 0.2 against a limit of 0.
        const double peak = peakOf (f, i);
        // A non-finite peak (nothing above silence) neither wins nor lowers the ceiling.
        const double excess = peak - limitOf (i);
        if (excess > worstExcess || (i == lossless && worstExcess == -std::numeric_limits<double>::infinity()))
        {
            worst = i;
            worstExcess = excess;
        }
        // Takes what the encoder added off the limit and keeps the strictest result. With a limit
        // of -1, a master at -0.5 and an encoding at 0.3, the encoder added 0.8, so the ceiling is
        // -1.8. An encoding that lowers the peak adds 0, never raising the ceiling above the
        // limit.
        if (std::isfinite (peak))
            ceiling = std::min (ceiling, limitOf (i) - std::max (peak - f.truePeak, 0.0));
    }
    // With no finite peak at all, the lossless limit stands in so that the sentence has a number.
    if (! std::isfinite (ceiling))
        ceiling = limitOf (lossless);

    const double worstPeak = peakOf (f, worst);
    const bool over = worstPeak > limitOf (worst);
    c.state = over ? Check::fix : Check::fine;
    c.value = signedNumber (worstPeak, 1) + " " + lowerName (worst);

    const auto ceilingSentence = "Set the ceiling of your limiter to " + signedNumber (ceiling, 1) + " dB, with true peak on.";
    if (! over)
        c.advice = "After encoding the peaks stay under " + signedNumber (limitOf (worst), 0) + " dBTP. Nothing to do.";
    else if (worst == lossless)
        c.advice = "Your master itself peaks over " + signedNumber (limitOf (worst), 0) + " dBTP. " + ceilingSentence;
    else
        c.advice = "The encoder adds its own peaks: " + signedNumber (std::max (worstPeak - f.truePeak, 0.0), 1)
                   + " dB here, at " + clock (f.results.platforms[worst].truePeakAt) + ". " + ceilingSentence;

    // A failed encoding measured nothing: the row must not read as fine for those platforms.
    if (! notMeasured.isEmpty())
    {
        // Only a fine row is downgraded; one that needs a fix keeps the stronger state.
        if (c.state == Check::fine)
            c.state = Check::notice;
        c.advice << " Not measured, as the encoding failed: " << notMeasured.joinIntoString (", ") << ".";
    }
    // Empty when the encodings cover the heard stretch, so the note appears only for a partial
    // measurement.
    if (const auto stretch = encodedText (f); stretch.isNotEmpty())
        c.advice << " The encodings measured only " << clock (f.encodedFrom) << " - " << clock (f.encodedTo)
                 << " of the song: the first 10 minutes that were recorded.";
    return c;
}

// Depends on the bounce alone, so it can ask for a fix even before the song was heard.
Check tailRow (const Figures& f)
{
    Check c;
    c.name = "Tail cut before silence";
    if (! f.bounceValid)
    {
        c.value = "Bounce";
        c.advice = "Make an offline bounce: its end is checked as the file will be.";
    }
    else if (! (f.endLevel > -60.0))
    {
        // Exactly -60 dBFS counts as silence, and so does a NaN level because the comparison is
        // negated.
        c.state = Check::fine;
        c.value = "clean";
        c.advice = "The file ends in silence.";
    }
    else
    {
        c.state = Check::fix;
        // Shows the file's length, which is the time of the cut.
        c.value = clock (f.bounceLength);
        c.advice = "The file stops while it still sounds (" + face::number (f.endLevel, 0)
                   + " dBFS at the end): the last reverb or note is cut, and it clicks. Make the bounce longer, or fade the end.";
    }
    c.heading = c.name;
    return c;
}

Check silenceRow (const Figures& f)
{
    Check c;
    c.name = "Silence at start";
    if (! f.bounceValid)
    {
        c.value = "Bounce";
        c.advice = "Make an offline bounce: its start is checked as the file will be.";
    }
    else
    {
        // A negative first sound means none was found, so the whole file is silence: a 12 second
        // bounce reports 12 seconds.
        const double silence = f.firstSound < 0 ? f.bounceLength : f.firstSound;
        c.value = face::number (silence, 2) + " s";
        // Half a second exactly still passes. Longer silence is only a notice, so it doesn't add
        // to the verdict's count.
        if (silence <= 0.5)
        {
            c.state = Check::fine;
            c.advice = "The song starts at once.";
        }
        else
        {
            c.state = Check::notice;
            c.advice = "The file waits " + face::number (silence, 1)
                       + " s before it sounds. Platforms play it as it is: trim it unless you meant it.";
        }
    }
    c.heading = c.name;
    return c;
}
} // namespace

juce::String signedNumber (double value, int decimals)
{
    const auto text = face::number (value, decimals);
    // The plus depends on the printed digits: 0.04 at one decimal reads as zero and gets no sign.
    return value > 0 && text.containsAnyOf ("123456789") ? "+" + text : text;
}

juce::String rateText (double rateHz)
{
    const double k = rateHz / 1000.0;
    // 48000 is a whole number of kHz and prints as 48, while 44100 needs its decimal and prints as
    // 44.1.
    const bool whole = std::isfinite (rateHz) && std::floor (k) * 1000.0 == rateHz;
    return face::number (k, whole ? 0 : 1) + " kHz";
}

std::vector<Check> checks (const Figures& f)
{
    std::vector<Check> rows;
    rows.reserve (5);
    rows.push_back (truePeakRow (f));
    rows.push_back (tailRow (f));
    rows.push_back (silenceRow (f));

    Check rate;
    rate.name = rate.heading = "Sample rate";
    rate.state = Check::fine;
    // A valid bounce reports its own rate, which can differ from the host's.
    rate.value = rateText (f.bounceValid ? f.rate : f.hostRate);
    rate.advice = "Every platform takes it and converts it itself.";
    rows.push_back (rate);

    Check loud;
    loud.name = loud.heading = "Loudness";
    loud.state = heard (f) ? Check::fine : Check::waiting;
    loud.value = heard (f) ? face::number (f.loudness, 1) + " LUFS" : juce::String ("-");
    loud.advice = "What each platform does with it is on the cards above: none of them makes it louder than the others.";
    rows.push_back (loud);

    for (auto& row : rows)
        row.heading = row.name;
    return rows;
}

// The low 32 bits hold the number of rows to fix and the high 32 bits the stage. Two fixes with no
// bounce give stage 4 and count 2.
std::uint64_t verdict (const Figures& f)
{
    std::uint64_t count = 0;
    for (const auto& row : checks (f))
        count += row.state == Check::fix ? 1 : 0;

    std::uint64_t state = 0;
    // The first condition that holds wins, so an unheard song reads as stage 1 even when the
    // bounce is missing too. Stage 0 means nothing is left to wait for.
    if (! heard (f))
        state = 1;
    else if (f.playing)
        state = 2;
    else if (std::any_of (f.results.platforms.begin(), f.results.platforms.begin() + (long) lossless,
                          [] (const Encoded& e) { return e.state == Encoded::notYet; }))
        state = 3;
    else if (! f.bounceValid)
        state = 4;
    return (state << 32) | count;
}

juce::String heardText (const Figures& f)
{
    return f.to > f.from ? "Heard " + clock (f.from) + " - " + clock (f.to) : juce::String();
}

juce::String encodedText (const Figures& f)
{
    // A second of slack: the heard stretch ends on a tenth, the recording on a whole second.
    if (f.encodedTo <= f.encodedFrom || f.to <= f.from)
        return {};
    // Heard 0 to 600.4 against encoded 0 to 600 is within the slack and gives no text; heard to
    // 700 does.
    if (f.from >= f.encodedFrom - 1.0 && f.to <= f.encodedTo + 1.0)
        return {};
    return "Encoded " + clock (f.encodedFrom) + " - " + clock (f.encodedTo);
}

juce::String verdictWords (std::uint64_t word)
{
    // The count goes before the stage, so a cut tail is reported even while the song is still
    // playing.
    const auto count = (std::uint32_t) (word & 0xffffffffu);
    if (count > 0)
        return juce::String (count) + " to fix before you export";
    switch (word >> 32)
    {
        case 1: return "Not heard yet";
        case 2: return "Listening";
        case 3: return "Encoding";
        case 4: return "Bounce to check the file";
        default: return "Ready to export";
    }
}
} // namespace release
