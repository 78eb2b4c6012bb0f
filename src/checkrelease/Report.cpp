/*
 * Turns the figures held at saving time into a Report of finished texts and colour states, then
 * puts the PDF on disk. buildReport takes the verdict, checks and stamp wording from the release
 * helpers and adds tiles, platform rows and problems itself. proposedReportFile suggests a name;
 * saveReport takes the name finally chosen and writes through a temporary file. Nothing is kept
 * between calls.
 */
#include "checkrelease/Report.h"

#include "analysis/EncodedSong.h"
#include "checkrelease/ReleaseCards.h"
#include "core/LoudnessTarget.h"
#include "core/PluginProcessor.h"
#include "uikit/Drawing.h"

#include <cmath>

namespace
{
juce::String dot() { return juce::String::charToString (0x00b7); }

juce::String loudnessText (double lufs) { return lufs > -70.0 ? face::number (lufs, 1) : juce::String ("-"); }

std::vector<Report::Tile> tilesOf (const ReportInputs& in)
{
    const auto& f = in.release;
    const bool hasRange = std::isfinite (in.range);
    juce::String peakUnit = "dBTP";
    // The time is added only after a side, so a peak time that comes without a side is not
    // printed.
    if (in.truePeakSide >= 0)
    {
        peakUnit << " " << dot() << " " << (in.truePeakSide == 0 ? "left" : "right");
        if (in.truePeakAt >= 0)
            peakUnit << ", " << VandleProcessor::clockOf (in.truePeakAt);
    }
    // PLR is the distance from loudness up to true peak: -14.0 LUFS with a peak of -1.0 dBTP gives
    // 13.0 dB. The PDF draws the tiles in this order and divides the page width by their number.
    return {
        { "INTEGRATED", loudnessText (f.loudness), "LUFS" },
        { "RANGE", hasRange ? face::number (in.range, 1) : juce::String ("-"), hasRange ? "LU" : "" },
        { "SHORT TERM MAX", loudnessText (in.shortTermMax), "LUFS" },
        { "MOMENTARY MAX", loudnessText (in.momentaryMax), "LUFS" },
        { "TRUE PEAK", release::signedNumber (f.truePeak, 1), peakUnit },
        { "PLR", face::number (f.truePeak - f.loudness, 1), "dB" },
    };
}

std::vector<Report::Platform> platformsOf (const release::Figures& f)
{
    std::vector<Report::Platform> rows;
    for (std::size_t i = 0; i < release::platformCount; ++i)
    {
        const auto& p = release::platforms[i];
        const auto& t = target::all[p.target];
        Report::Platform row;
        row.name = p.name;
        row.codec = p.encoded != 0 && p.codec == vandle::EncodedSong::opus ? juce::String ("Opus 160") : juce::String (p.label);
        row.volume = f.loudness > -70.0 ? release::signedNumber (platformGain (t, f.loudness, f.truePeak), 1) + " dB"
                                        : juce::String ("-");
        // Where the platform plays this song, as the cards say: the target's loudness only
        // before anything is measured, since a platform that never raises a quiet song plays it
        // below its target.
        row.playsAt = face::number (f.loudness > -70.0 ? release::playOf (i, f.loudness, f.truePeak).playsAt : (double) t.lufs, 0)
                      + " LUFS";

        const auto& result = f.results.platforms[i];
        // A lossless platform keeps the song's own peak, so it has a figure even while the host
        // plays. For the others a finished result counts only with the host stopped.
        const bool measured = p.lossless || (! f.playing && result.state == release::Encoded::done);
        if (measured)
        {
            // A peak exactly on the limit passes: with a limit of -1.0, -1.0 is not over and -0.9
            // is.
            const double peak = p.lossless ? f.truePeak : result.truePeak;
            row.truePeak = release::signedNumber (peak, 1) + " dBTP";
            row.over = peak > t.truePeakLimit;
        }
        else
            row.truePeak = "not measured";
        rows.push_back (row);
    }
    return rows;
}
} // namespace

juce::String reportDate (juce::Time t)
{
    static const char* const months[] { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    // The month is clamped to 0..11 so that it cannot index outside the table.
    return juce::String (months[juce::jlimit (0, 11, t.getMonth())]) + " " + juce::String (t.getDayOfMonth()) + ", "
           + juce::String (t.getYear()) + " " + dot() + " " + juce::String (t.getHours()).paddedLeft ('0', 2) + ":"
           + juce::String (t.getMinutes()).paddedLeft ('0', 2);
}

Report buildReport (const ReportInputs& in)
{
    const auto& f = in.release;
    Report r;
    r.date = reportDate (in.now);

    r.details = release::heardText (f);
    if (const auto encoded = release::encodedText (f); encoded.isNotEmpty())
        r.details << " " << dot() << " " << encoded;
    r.details << " " << dot() << " " << release::rateText (f.hostRate);

    const auto word = release::verdict (f);
    const auto count = word & 0xffffffffu;
    const auto state = word >> 32;
    r.verdict = release::verdictWords (word);
    // Checks to fix win over the release state: the word 0x0000000300000002 holds count 2 and
    // state 3 and gives 0, while count 0 with state 3 gives 3.
    r.state = count > 0 ? 0 : (state >= 1 && state <= 4 ? 3 : 2);

    r.tiles = tilesOf (in);
    r.platforms = platformsOf (f);

    for (const auto& check : release::checks (f))
    {
        // States past waiting are folded into waiting, and a row past notice carries no advice.
        const int s = std::min (check.state, (int) release::Check::waiting);
        r.checks.push_back ({ s, check.name, check.value, s <= release::Check::notice ? check.advice : juce::String() });
    }

    for (const auto& p : in.problems)
        r.problems.push_back ({ p.kind == 4 ? 1 : 0, p.name, p.value, p.place + ". " + p.why });

    if (in.comparedName.isNotEmpty())
    {
        r.compared = in.comparedName;
        if (in.differenceWords.isNotEmpty())
            r.compared << ", " << in.differenceWords;
    }
    return r;
}

juce::File proposedReportFile (juce::Time now, const juce::File& desktop, const juce::File& home)
{
    const auto folder = desktop.isDirectory() ? desktop : home;
    // The name goes down to the minute, so two saves within one minute propose the same file. The
    // time has no colon, which Windows does not allow in file names.
    return folder.getChildFile ("Tavrin report " + now.formatted ("%Y-%m-%d %H%M") + ".pdf");
}

juce::File proposedReportFile (juce::Time now)
{
    return proposedReportFile (now, juce::File::getSpecialLocation (juce::File::userDesktopDirectory),
                               juce::File::getSpecialLocation (juce::File::userHomeDirectory));
}

SaveOutcome saveReport (const Report& report, const juce::File& chosen, const ReportWriter& write)
{
    SaveOutcome out;
    out.target = chosen.withFileExtension ("pdf");

    // Compared as the file system compares names: on Linux "Mix.PDF" and "Mix.pdf" are two files,
    // and the chooser only warned about the name as typed.
    if (out.target != chosen && out.target.exists())
    {
        out.result = SaveOutcome::exists;
        out.message = out.target.getFileName() + " already exists. Save the report with another name.";
        return out;
    }

    const juce::TemporaryFile temp (out.target, juce::TemporaryFile::useHiddenFile);
    const bool written = write ? write (report, temp.getFile()) : report.writePdf (temp.getFile());
    // The order matters: && reaches the overwrite only after the writer succeeded and left a file
    // that is not empty, so a failed save leaves an existing report untouched. The size test also
    // catches a custom writer that returns true without writing.
    const bool ok = written && temp.getFile().existsAsFile() && temp.getFile().getSize() > 0
                    && temp.overwriteTargetFileWithTemporary();
    out.result = ok ? SaveOutcome::saved : SaveOutcome::failed;
    if (! ok)
        out.message = "The report could not be saved to " + out.target.getFullPathName();
    return out;
}
