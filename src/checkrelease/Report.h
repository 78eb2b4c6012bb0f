#pragma once

#include "checkrelease/ReleaseChecks.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

/** What the release report prints: every text final, the writer only lays it out. */
struct Report
{
    struct Tile
    {
        juce::String name, value, unit;
    };

    struct Platform
    {
        juce::String name, codec, volume, playsAt, truePeak;
        bool over = false; // the true peak after encoding is above the target's limit
    };

    struct Row
    {
        int state = 3; // colour of the dot: 0 over, 1 ink, 2 fine, other waiting
        juce::String name, value, words;
    };

    juce::String date;    // first stamp line
    juce::String details; // second stamp line: heard stretch and sample rate
    juce::String verdict;
    int state = 2; // colour of the verdict: 0 something to fix, 2 ready, 3 not ready yet
    std::vector<Tile> tiles;
    std::vector<Platform> platforms;
    std::vector<Row> checks;
    std::vector<Row> problems;
    juce::String compared; // empty when nothing is compared

    /** Writes the report as a PDF of US-Letter pages. True only when the whole file was
        written; on false the file may hold a broken PDF and must not replace anything. */
    bool writePdf (const juce::File& file) const;
};

/** One problem found in the song, in the words the CHECK tab gives it. */
struct ProblemWords
{
    int kind = 0; // vandle::ProblemKind: 4 is a side-heavy mix, a notice rather than a fault
    juce::String name, value, place, why;
};

/** The plain figures the report is made from, as the editor holds them when SAVE is pressed. */
struct ReportInputs
{
    juce::Time now;
    release::Figures release;  // loudness, true peak, encoder results, heard and encoded stretches
    double range = std::numeric_limits<double>::quiet_NaN(); // LU; not finite while there is none
    double shortTermMax = release::Figures::none;             // LUFS
    double momentaryMax = release::Figures::none;             // LUFS
    int truePeakSide = -1;    // 0 left, 1 right, -1 none
    double truePeakAt = -1;   // song seconds of the true peak, -1 none
    std::vector<ProblemWords> problems;
    juce::String comparedName;    // empty when nothing is compared
    juce::String differenceWords; // empty unless the comparison is valid
};

/** Gathers the report: dated stamp, verdict, six loudness tiles, one row per platform, the
    export checks and the problems. */
Report buildReport (const ReportInputs&);

/** "Jan 5, 2026 · 09:07", with English month names whatever the locale. */
juce::String reportDate (juce::Time);

/** "Tavrin report %Y-%m-%d %H%M.pdf" in desktop, or in home when desktop is not a folder. */
juce::File proposedReportFile (juce::Time now, const juce::File& desktop, const juce::File& home);
juce::File proposedReportFile (juce::Time now);

/** How a save ended, with the sentence to show when it did not succeed. */
struct SaveOutcome
{
    enum Result { saved, exists, failed };
    Result result = failed;
    juce::File target;
    juce::String message;
};

using ReportWriter = std::function<bool (const Report&, const juce::File&)>;

/** Saves the report where the user chose, with the extension set to pdf. A ".pdf" name that
    differs from the chosen one and already exists is refused. The PDF is written to a
    temporary file beside the target, which replaces the target only when the write succeeded;
    the temporary file never stays behind. */
SaveOutcome saveReport (const Report&, const juce::File& chosen, const ReportWriter& write = {});
