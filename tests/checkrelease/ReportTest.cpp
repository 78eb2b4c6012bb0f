/*
 * Checks the wording and state codes that buildReport derives from a ReportInputs, then how the
 * report file is named and saved. Most report tests start from heardSong, a three-minute song with
 * complete measurements, and change only the fields under test before building again. The expected
 * strings are exact, so rounding, the minus sign, separators and units are all part of what is
 * tested. The file tests work in temporary folders and pass saveReport small writer lambdas in
 * place of a PDF writer, so success, failure and empty output can each be forced.
 */
#include "checkrelease/Report.h"

#include <gtest/gtest.h>

namespace
{
// Strings holding characters beyond ASCII, such as the real minus sign or the middle dot, must go
// through here, because juce::String's plain const char* constructor expects ASCII only.
juce::String u (const char* utf8) { return juce::String::fromUTF8 (utf8); }

// Loudness and true peak are the parameters because the volume, PLR and verdict expectations
// follow from them. The rest is fixed, and its values reappear in the tests as text: 180 seconds
// becomes "3:00" and side 1 at 65 seconds becomes "right, 1:05".
ReportInputs heardSong (double loudness, double truePeak)
{
    ReportInputs in;
    // juce::Time counts months from 0, so this is January 5.
    in.now = juce::Time (2026, 0, 5, 9, 7, 30);
    auto& f = in.release;
    f.loudness = loudness;
    f.truePeak = truePeak;
    f.hostRate = 48000;
    f.bounceValid = true;
    f.bounceLength = 180;
    f.firstSound = 0;
    f.endLevel = -90;
    f.rate = 48000;
    f.from = 0;
    f.to = 180;
    // Encoded peaks sit 0.5 dB above the song's own, so a song at -1.5 gives -1.0 on each
    // platform. A test that needs another peak overwrites it afterwards.
    for (auto& p : f.results.platforms)
        p = { 1, truePeak + 0.5, 42.0 };
    in.range = 6.26;
    in.shortTermMax = -8.0;
    in.momentaryMax = -6.5;
    in.truePeakSide = 1;
    in.truePeakAt = 65.0;
    return in;
}

// Emptying the folder first keeps leftovers of an aborted run from changing results: a Desktop
// folder left behind would break the fallback check in the file name test. Each test needs its own
// name, since a second call with the same name deletes the first one's files.
juce::File scratchFolder (const char* name)
{
    auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tavrin-report-tests").getChildFile (name);
    dir.deleteRecursively();
    dir.createDirectory();
    return dir;
}
} // namespace

TEST (Report, NothingHeardYet)
{
    ReportInputs in;
    in.release.hostRate = 44100;
    const auto r = buildReport (in);

    EXPECT_EQ (r.details, u (" \u00b7 44.1 kHz")); // no heard stretch: the separator comes first
    EXPECT_EQ (r.verdict, "Not heard yet");
    // State 3 means waiting, both here and while playing; the later tests expect 2 for a song
    // ready to export and 0 when something must be fixed.
    EXPECT_EQ (r.state, 3);

    // ASSERT rather than EXPECT, because the loop below indexes six tiles and would read past the
    // end of a shorter vector.
    ASSERT_EQ (r.tiles.size(), 6u);
    const char* names[] { "INTEGRATED", "RANGE", "SHORT TERM MAX", "MOMENTARY MAX", "TRUE PEAK", "PLR" };
    const char* units[] { "LUFS", "", "LUFS", "LUFS", "dBTP", "dB" };
    for (size_t i = 0; i < 6; ++i)
    {
        SCOPED_TRACE (names[i]);
        EXPECT_EQ (r.tiles[i].name, names[i]);
        EXPECT_EQ (r.tiles[i].value, "-");
        EXPECT_EQ (r.tiles[i].unit, units[i]);
    }

    ASSERT_EQ (r.platforms.size(), 4u);
    const char* playsAt[] { "\u221214 LUFS", "\u221216 LUFS", "\u221214 LUFS", "\u221214 LUFS" };
    const char* codecs[] { "Ogg 320", "AAC 256", "Opus 160", "Lossless" };
    for (size_t i = 0; i < 4; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (r.platforms[i].volume, "-");
        EXPECT_EQ (r.platforms[i].playsAt, u (playsAt[i]));
        EXPECT_EQ (r.platforms[i].codec, codecs[i]);
        EXPECT_FALSE (r.platforms[i].over);
        // The first three platforms show an encoder's peak, which has to be measured separately.
        // The lossless one shows the song's own peak, so it keeps its unit even without a value.
        EXPECT_EQ (r.platforms[i].truePeak, i < 3 ? "not measured" : "- dBTP");
    }

    ASSERT_EQ (r.checks.size(), 5u);
    EXPECT_EQ (r.checks[0].state, 3);
    EXPECT_EQ (r.checks[0].words, ""); // waiting rows print no advice
    EXPECT_TRUE (r.problems.empty());
    EXPECT_EQ (r.compared, "");
}

TEST (Report, HeardSongFiguresAndWords)
{
    auto in = heardSong (-10.0, -1.5);
    in.problems = { { 0, u ("True peak over \u22121 dBTP"), "+0.2 dBTP", "At 1:05", "Lower the limiter." },
                    { 4, "Right side heavy", "1.5 dB", "0:30 - 0:45", "Pan it back." } };
    in.comparedName = "Other Song";
    in.differenceWords = "within 1 dB";
    const auto r = buildReport (in);

    EXPECT_EQ (r.date, u ("Jan 5, 2026 \u00b7 09:07"));
    EXPECT_EQ (r.details, u ("Heard 0:00 - 3:00 \u00b7 48 kHz"));
    EXPECT_EQ (r.tiles[0].value, u ("\u221210.0"));
    EXPECT_EQ (r.tiles[1].value, "6.3");
    EXPECT_EQ (r.tiles[1].unit, "LU");
    EXPECT_EQ (r.tiles[4].value, u ("\u22121.5"));
    EXPECT_EQ (r.tiles[4].unit, u ("dBTP \u00b7 right, 1:05"));
    // PLR is true peak minus integrated loudness: -1.5 - (-10.0) = 8.5.
    EXPECT_EQ (r.tiles[5].value, "8.5");

    // Every encoded peak is -1.0: at the limit, so not over.
    EXPECT_EQ (r.platforms[0].volume, u ("\u22124.0 dB"));
    EXPECT_EQ (r.platforms[1].volume, u ("\u22126.0 dB"));
    EXPECT_EQ (r.platforms[0].truePeak, u ("\u22121.0 dBTP"));
    EXPECT_FALSE (r.platforms[0].over);
    EXPECT_EQ (r.platforms[3].truePeak, u ("\u22121.5 dBTP"));

    EXPECT_EQ (r.verdict, "Ready to export");
    EXPECT_EQ (r.state, 2);

    ASSERT_EQ (r.problems.size(), 2u);
    EXPECT_EQ (r.problems[0].state, 0);
    EXPECT_EQ (r.problems[1].state, 1); // side heavy: an ink dot
    EXPECT_EQ (r.problems[0].words, "At 1:05. Lower the limiter.");
    EXPECT_EQ (r.compared, "Other Song, within 1 dB");

    // Without difference words the comma has to go as well, leaving the bare name.
    in.differenceWords = "";
    EXPECT_EQ (buildReport (in).compared, "Other Song");
}

TEST (Report, QuietSongOverAndPlaying)
{
    // -20 LUFS peaking at -6: only SPOTIFY raises it, and only by the 5 dB of headroom.
    auto quiet = heardSong (-20.0, -6.0);
    auto r = buildReport (quiet);
    // Reaching -14 LUFS would take +6 dB, but a peak of -6 may rise only to -1 dBTP, so the gain
    // stops at +5.
    EXPECT_EQ (r.platforms[0].volume, "+5.0 dB");
    EXPECT_EQ (r.platforms[1].volume, "0.0 dB");

    auto hot = heardSong (-8.0, 0.0);
    // Just above zero, to separate the printed text from the decision: it prints as "0.0" yet
    // still counts as over. The other platforms keep 0.5 from heardSong, and the verdict still
    // counts one thing to fix, not one per platform.
    hot.release.results.platforms[0].truePeak = 0.04;
    r = buildReport (hot);
    EXPECT_EQ (r.tiles[4].value, "0.0"); // exactly 0: no plus
    EXPECT_EQ (r.platforms[0].truePeak, "0.0 dBTP"); // +0.04 reads as zero: no plus either
    EXPECT_TRUE (r.platforms[0].over);
    EXPECT_EQ (r.verdict, "1 to fix before you export");
    EXPECT_EQ (r.state, 0);
    EXPECT_TRUE (r.checks[0].words.startsWith ("The encoder adds its own peaks"));

    // Playback hides the encoded peaks and takes precedence over the verdict, so the same song
    // that had something to fix now reads "Listening". The lossless peak stays, as it comes from
    // the song itself.
    hot.release.playing = true;
    r = buildReport (hot);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (r.platforms[i].truePeak, "not measured");
        EXPECT_FALSE (r.platforms[i].over);
    }
    EXPECT_EQ (r.platforms[3].truePeak, "0.0 dBTP");
    EXPECT_EQ (r.verdict, "Listening");
    EXPECT_EQ (r.state, 3);
}

TEST (Report, LongSongSaysWhatWasEncoded)
{
    auto in = heardSong (-10, -3);
    // 754 seconds is 12:34. The encoded stretch ends at 600 seconds, short of the heard one, so
    // the details must name both.
    in.release.to = 754.0;
    in.release.encodedFrom = 0.0;
    in.release.encodedTo = 600.0;
    EXPECT_EQ (buildReport (in).details, u ("Heard 0:00 - 12:34 \u00b7 Encoded 0:00 - 10:00 \u00b7 48 kHz"));
}

TEST (Report, ProposedFileIsDatedOnTheDesktop)
{
    const auto dir = scratchFolder ("proposed");
    const auto desktop = dir.getChildFile ("Desktop");
    // Month 11 is December, and the time is written as 0705 with its leading zero and no colon.
    const juce::Time now (2026, 11, 24, 7, 5, 0);

    // The Desktop folder does not exist yet, so the fallback folder is used; once it is created,
    // the same call picks it.
    EXPECT_EQ (proposedReportFile (now, desktop, dir), dir.getChildFile ("Tavrin report 2026-12-24 0705.pdf"));
    desktop.createDirectory();
    EXPECT_EQ (proposedReportFile (now, desktop, dir), desktop.getChildFile ("Tavrin report 2026-12-24 0705.pdf"));
    dir.deleteRecursively();
}

TEST (Report, SaveReplacesOnlyAfterAGoodWrite)
{
    const auto dir = scratchFolder ("save");
    const Report report;
    // Builds a writer that puts the given text in whatever file saveReport hands it. The inner
    // lambda keeps only the pointer, so the text must outlive it, as string literals do.
    const auto writeText = [] (const char* text)
    { return [text] (const Report&, const juce::File& f) { return f.replaceWithText (text); }; };

    // A name without .pdf gets it.
    auto out = saveReport (report, dir.getChildFile ("Mix"), writeText ("first"));
    EXPECT_EQ (out.result, SaveOutcome::saved);
    EXPECT_EQ (dir.getChildFile ("Mix.pdf").loadFileAsString(), "first");

    // The chooser warned about "Mix.pdf" itself: replacing it is what the user asked for.
    out = saveReport (report, dir.getChildFile ("Mix.pdf"), writeText ("second"));
    EXPECT_EQ (out.result, SaveOutcome::saved);
    EXPECT_EQ (dir.getChildFile ("Mix.pdf").loadFileAsString(), "second");

    // "Mix" and "Mix.PDF" are other files here: the chooser never warned about Mix.pdf.
    for (const char* chosen : { "Mix", "Mix.PDF" })
    {
        SCOPED_TRACE (chosen);
        out = saveReport (report, dir.getChildFile (chosen), writeText ("third"));
        EXPECT_EQ (out.result, SaveOutcome::exists);
        EXPECT_EQ (out.message, "Mix.pdf already exists. Save the report with another name.");
        EXPECT_EQ (dir.getChildFile ("Mix.pdf").loadFileAsString(), "second");
    }

    // A writer that fails, even after leaving bytes behind, replaces nothing.
    out = saveReport (report, dir.getChildFile ("Mix.pdf"),
                      [] (const Report&, const juce::File& f) { f.replaceWithText ("half a"); return false; });
    EXPECT_EQ (out.result, SaveOutcome::failed);
    EXPECT_EQ (out.message, "The report could not be saved to " + dir.getChildFile ("Mix.pdf").getFullPathName());
    EXPECT_EQ (dir.getChildFile ("Mix.pdf").loadFileAsString(), "second");

    // An empty file is no report either.
    out = saveReport (report, dir.getChildFile ("Mix.pdf"), writeText (""));
    EXPECT_EQ (out.result, SaveOutcome::failed);
    EXPECT_EQ (dir.getChildFile ("Mix.pdf").loadFileAsString(), "second");

    // No temporary file stays behind.
    EXPECT_EQ (dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    // Counted again with hidden files included, since a temporary file could be hidden and escape
    // the first count. The one entry is Mix.pdf.
    EXPECT_EQ (dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
    dir.deleteRecursively();
}

// A quiet song plays where each platform puts it, as the cards say: raised to the target where
// the platform raises quiet songs (within its true-peak headroom), left where it is elsewhere.
TEST (Report, PlaysAtIsWhereThePlatformPutsThisSong)
{
    const auto r = buildReport (heardSong (-30.0, -20.0));
    ASSERT_EQ (r.platforms.size(), 4u);
    EXPECT_EQ (r.platforms[0].volume, "+16.0 dB"); // Spotify raises: 16 dB, within its 19 dB of headroom
    EXPECT_EQ (r.platforms[0].playsAt, u ("\u221214 LUFS"));
    EXPECT_EQ (r.platforms[1].volume, "0.0 dB"); // Apple Music never raises a quiet song
    // With no gain applied, the song plays at its own loudness, not at the -16 LUFS target.
    EXPECT_EQ (r.platforms[1].playsAt, u ("\u221230 LUFS"));
}
