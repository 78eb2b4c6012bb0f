/*
 * Writes sample reports to PDF, has command-line tools read them back, and checks the text, fonts,
 * page count and colours that come out. Each test builds its data with sampleReport, writes into a
 * folder emptied by scratch, and goes through run, either for text from pdfinfo, pdffonts and
 * pdftotext or, by way of render, for pixels. Tool failures surface as empty strings or a Page of
 * zero size, so they turn into failed expectations. The last test covers writes that cannot
 * succeed, and needs the right to mount a file system for its final part.
 */
#include "checkrelease/Report.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <sys/mount.h>

// These tests read the written PDF back with poppler's tools, as a reader of the file would.
namespace
{
// Plain juce::String literals are taken as ASCII, so text holding the minus sign U+2212 or the
// middle dot has to pass through here, both when building a report and when searching for it.
juce::String u (const char* utf8) { return juce::String::fromUTF8 (utf8); }

// Reading drains the output until the tool closes it, so a long answer cannot block the tool on a
// full pipe; the wait afterwards only lets it exit. A tool that cannot be started gives an empty
// string, the same as one that prints nothing.
juce::String run (juce::StringArray args)
{
    juce::ChildProcess p;
    if (! p.start (args, juce::ChildProcess::wantStdOut))
        return {};
    auto out = p.readAllProcessOutput();
    p.waitForProcessToFinish (20000);
    return out;
}

// One "Name:   value" line of pdfinfo's answer.
juce::String field (const juce::String& info, const char* name)
{
    // The colon is part of the match, so "Pages" does not pick up the "Page size:" line. Only the
    // first colon splits, which keeps later ones in the value. A missing name gives an empty
    // string.
    for (const auto& line : juce::StringArray::fromLines (info))
        if (line.startsWith (juce::String (name) + ":"))
            return line.fromFirstOccurrenceOf (":", false, false).trim();
    return {};
}

// Clears the folder before use, because a test that stops at a failed ASSERT never reaches its own
// deletion. Tests must use different names, or one would delete the other's files.
juce::File scratch (const char* name)
{
    auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tavrin-pdf-tests").getChildFile (name);
    dir.deleteRecursively();
    dir.createDirectory();
    return dir;
}

// The problems argument sets only how many rows go into the problem list, which is what pushes the
// report onto a second page. Everything else is fixed, and the tests search for these exact
// strings.
Report sampleReport (int problems)
{
    Report r;
    r.date = u ("Jan 5, 2026 \u00b7 09:07");
    r.details = u ("Heard 0:00 - 3:00 \u00b7 48 kHz");
    r.verdict = "1 to fix before you export";
    r.state = 0;
    r.tiles = { { "INTEGRATED", u ("\u22129.4"), "LUFS" }, { "RANGE", "5.1", "LU" },
                { "SHORT TERM MAX", u ("\u22127.2"), "LUFS" }, { "MOMENTARY MAX", u ("\u22125.0"), "LUFS" },
                { "TRUE PEAK", u ("\u22120.3"), u ("dBTP \u00b7 right, 1:05") }, { "PLR", "9.1", "dB" } };
    r.platforms = { { "SPOTIFY", "Ogg 320", u ("\u22124.6 dB"), u ("\u221214 LUFS"), "+0.4 dBTP", true },
                    { "APPLE MUSIC", "AAC 256", u ("\u22126.6 dB"), u ("\u221216 LUFS"), u ("\u22121.4 dBTP"), false },
                    { "YOUTUBE", "Opus 160", u ("\u22124.6 dB"), u ("\u221214 LUFS"), "not measured", false },
                    { "TIDAL", "Lossless", u ("\u22124.6 dB"), u ("\u221214 LUFS"), u ("\u22120.3 dBTP"), false } };
    r.checks = { { 0, "True peak after encoding", "+0.4 spotify",
                   "The encoder adds its own peaks: +0.7 dB here, at 1:05. Set the ceiling of your limiter to "
                   + u ("\u22121.7") + " dB, with true peak on." },
                 { 2, "Tail cut before silence", "clean", "" },
                 { 2, "Silence at start", "0.00 s", "" },
                 { 2, "Sample rate", "48 kHz", "" },
                 { 2, "Loudness", u ("\u22129.4 LUFS"), "" } };
    // The first member alternates 0, 1, 0, 1, so both kinds of row are laid out as soon as there
    // are two problems. The names count from 1: with 14 problems the last is "Problem 14".
    for (int i = 0; i < problems; ++i)
        r.problems.push_back ({ i % 2, "Problem " + juce::String (i + 1), "+0.3 dBTP",
                                "At 1:05 and 2:10. The limiter lets the peaks through where the song is loudest; lower its ceiling." });
    r.compared = "Other Song, within 1 dB";
    return r;
}

// Pixels of page 1 rendered at 144 dpi: 2 pixels per point, so one drawing unit is 1.5 pixels.
struct Page
{
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;

    // Takes drawing units and truncates to a pixel: (69.0, 64.5) becomes pixel (103, 96). The
    // point must lie inside a rendered page, since the index into rgb is not checked.
    juce::Colour at (double unitX, double unitY) const
    {
        const int x = (int) (unitX * 1.5), y = (int) (unitY * 1.5);
        const auto* p = &rgb[(size_t) (3 * (y * width + x))];
        return juce::Colour (p[0], p[1], p[2]);
    }
};

// The picture lands next to the PDF as page.ppm, and a second render in the same folder overwrites
// it; the returned Page holds its own copy of the pixels. A width of 0 means that nothing usable
// was rendered.
Page render (const juce::File& pdf)
{
    const auto base = pdf.getSiblingFile ("page");
    run ({ "pdftoppm", "-r", "144", "-f", "1", "-l", "1", "-singlefile", pdf.getFullPathName(), base.getFullPathName() });
    juce::MemoryBlock bytes;
    base.withFileExtension ("ppm").loadFileAsData (bytes);
    Page page;
    // Binary PPM: "P6\n<w> <h>\n255\n" then the pixels.
    const auto* data = static_cast<const char*> (bytes.getData());
    // Only the first 40 bytes are read as text, enough for the header; the rest is binary.
    // Splitting at spaces and newlines gives "P6", the width and the height as tokens 0, 1 and 2.
    const auto header = juce::StringArray::fromTokens (juce::String (data, std::min<size_t> (bytes.getSize(), 40)), " \n", "");
    if (bytes.getSize() < 20 || header[0] != "P6")
        return page;
    page.width = header[1].getIntValue();
    page.height = header[2].getIntValue();
    int newlines = 0;
    size_t start = 0;
    // Stops right after the third newline, because a pixel byte may itself have the value of a
    // newline. From there on start is the offset of the first pixel.
    while (start < bytes.getSize() && newlines < 3)
        newlines += data[start++] == '\n' ? 1 : 0;
    page.rgb.assign (bytes.begin() + start, bytes.end());
    // With fewer than three bytes per pixel the picture was cut short. Zeroing the size makes it
    // count as not rendered.
    if (page.rgb.size() < (size_t) (3 * page.width * page.height))
        page.width = page.height = 0;
    return page;
}

bool near (juce::Colour a, juce::Colour b, int tolerance = 12)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

// Steps of half a unit are 0.75 pixel, so some pixels are sampled twice: the result is a number of
// samples, not of pixels. An area of 300 by 30 units gives 600 x 60 = 36000 of them.
int countNear (const Page& page, juce::Rectangle<double> units, juce::Colour colour)
{
    int n = 0;
    for (double y = units.getY(); y < units.getBottom(); y += 0.5)
        for (double x = units.getX(); x < units.getRight(); x += 0.5)
            n += near (page.at (x, y), colour) ? 1 : 0;
    return n;
}
} // namespace

TEST (ReportPdfSlow, OnePageReadsBackAsWritten)
{
    const auto dir = scratch ("one");
    const auto pdf = dir.getChildFile ("report.pdf");
    ASSERT_TRUE (sampleReport (2).writePdf (pdf));
    EXPECT_LT (pdf.getSize(), 100 * 1024);

    const auto info = run ({ "pdfinfo", pdf.getFullPathName() });
    EXPECT_EQ (field (info, "Page size"), "612 x 792 pts (letter)") << info;
    EXPECT_EQ (field (info, "Pages"), "1") << info;
    EXPECT_EQ (field (info, "Title"), "Tavrin release report") << info;
    EXPECT_EQ (field (info, "Creator"), "Tavrin") << info;

    // Each of the three fonts (cairo may split one into two subsets) embedded as real glyph
    // outlines with a map back to the characters, none drawn as Type 3 pictures.
    const auto fonts = juce::StringArray::fromLines (run ({ "pdffonts", pdf.getFullPathName() }));
    // pdffonts prints two header lines before the fonts, so three fonts need at least five lines,
    // and the loop below starts at index 2.
    ASSERT_GE (fonts.size(), 5) << fonts.joinIntoString ("\n");
    int rows = 0;
    for (int i = 2; i < fonts.size(); ++i)
    {
        if (fonts[i].trim().isEmpty())
            continue;
        ++rows;
        EXPECT_FALSE (fonts[i].contains ("Type 3")) << fonts[i];
        auto cols = juce::StringArray::fromTokens (fonts[i], " ", "");
        cols.removeEmptyStrings();
        // Columns are counted from the end because the font type may contain spaces, as in "CID
        // TrueType". The last five are emb, sub, uni and the two numbers of the object ID.
        EXPECT_EQ (cols[cols.size() - 5], "yes") << fonts[i]; // emb
        EXPECT_EQ (cols[cols.size() - 3], "yes") << fonts[i]; // uni: a ToUnicode map
    }
    EXPECT_GE (rows, 3);

    const auto text = run ({ "pdftotext", "-layout", pdf.getFullPathName(), "-" });
    const char* inOrder[] { "Jan 5, 2026", "TAVRIN", "RELEASE REPORT", "1 to fix before you export", "LOUDNESS",
                            "INTEGRATED", "HOW EACH PLATFORM PLAYS IT", "TRUE PEAK AFTER ENCODING", "SPOTIFY",
                            "BEFORE YOU EXPORT", "True peak after encoding", "CHECK", "Problem 1", "Problem 2",
                            "COMPARED WITH", "Other Song, within 1 dB", "Measured with Tavrin",
                            "Encoded like each platform: Ogg Vorbis 320, AAC 256, Opus 160" };
    // Each search starts where the previous string was found, which is what proves the order. A
    // string that is missing gives -1 and leaves the start alone, so the later ones are still
    // checked.
    int from = 0;
    for (const char* s : inOrder)
    {
        const int at = text.indexOf (from, u (s));
        EXPECT_GE (at, 0) << "missing or out of order: " << s << "\n" << text;
        from = std::max (from, at);
    }
    EXPECT_TRUE (text.contains (u ("\u22129.4"))) << text; // U+2212, not a hyphen
    EXPECT_TRUE (text.contains (u ("\u22121.7 dB, with true peak on"))) << text;
    EXPECT_TRUE (text.contains (u ("Heard 0:00 - 3:00 \u00b7 48 kHz"))) << text;

    const auto page = render (pdf);
    ASSERT_GT (page.width, 0);
    // 612 points at 2 pixels each.
    EXPECT_EQ (page.width, 1224);
    // The verdict's glyphs (y 115 to 145 units) are red for something to fix, none green.
    const juce::Rectangle<double> verdict (56, 115, 300, 30);
    EXPECT_GT (countNear (page, verdict, juce::Colour (216, 56, 44)), 200);
    EXPECT_EQ (countNear (page, verdict, juce::Colour (47, 154, 90)), 0);
    // The product mark's amber diamond: centred at (56 + 14 x 26/28, 51.5 + 14 x 26/28).
    EXPECT_TRUE (near (page.at (69.0, 64.5), juce::Colour (240, 166, 60))) << page.at (69.0, 64.5).toDisplayString (false);
    // Left of the mark, which begins at 56 units, the margin must be bare paper.
    EXPECT_TRUE (near (page.at (40.0, 64.5), juce::Colours::white));

    // Same file, opposite verdict: state 2 must turn the glyphs green where state 0 made them red.
    // The first page is already in memory, so overwriting the PDF does not disturb it.
    auto ready = sampleReport (0);
    ready.verdict = "Ready to export";
    ready.state = 2;
    ASSERT_TRUE (ready.writePdf (pdf));
    const auto readyPage = render (pdf);
    EXPECT_GT (countNear (readyPage, verdict, juce::Colour (47, 154, 90)), 200);
    EXPECT_FALSE (run ({ "pdftotext", pdf.getFullPathName(), "-" }).contains ("CHECK\n")); // no rows, no caption
    dir.deleteRecursively();
}

TEST (ReportPdfSlow, ManyProblemsContinueOnASecondPage)
{
    const auto dir = scratch ("two");
    const auto pdf = dir.getChildFile ("report.pdf");
    ASSERT_TRUE (sampleReport (14).writePdf (pdf));
    EXPECT_EQ (field (run ({ "pdfinfo", pdf.getFullPathName() }), "Pages"), "2");

    const auto page1 = run ({ "pdftotext", "-f", "1", "-l", "1", pdf.getFullPathName(), "-" });
    const auto page2 = run ({ "pdftotext", "-f", "2", "-l", "2", pdf.getFullPathName(), "-" });
    for (const auto* page : { &page1, &page2 })
    {
        EXPECT_TRUE (page->contains ("Encoded like each platform")) << *page;
    }
    EXPECT_TRUE (page1.contains ("Problem 1"));
    EXPECT_TRUE (page2.contains ("Problem 14"));
    EXPECT_FALSE (page2.contains ("TAVRIN")); // nothing of the first page is repeated
    EXPECT_FALSE (page2.contains ("CHECK\n"));
    dir.deleteRecursively();
}

TEST (ReportPdfSlow, BlocksTallerThanAPageLeaveNoFooterOnlyPage)
{
    const auto dir = scratch ("tall");
    const auto pdf = dir.getChildFile ("report.pdf");
    auto r = sampleReport (0);
    juce::String words;
    // Unbroken prose of 3890 characters for each of the two rows, meant to outgrow whatever space
    // a page has left.
    for (int i = 0; i < 500; ++i)
        words << "word" << i << " ";
    r.problems = { { 0, "First", "1", words }, { 0, "Second", "2", words } };
    ASSERT_TRUE (r.writePdf (pdf));

    // The first page, the caption with the first row, the second row, COMPARED WITH.
    const auto info = run ({ "pdfinfo", pdf.getFullPathName() });
    // If pdfinfo gave no answer this is 0, which fails the next line and skips the loop.
    const int pages = field (info, "Pages").getIntValue();
    EXPECT_EQ (pages, 4) << info;
    for (int p = 1; p <= pages; ++p)
    {
        SCOPED_TRACE (p);
        auto lines = juce::StringArray::fromLines (
            run ({ "pdftotext", "-f", juce::String (p), "-l", juce::String (p), pdf.getFullPathName(), "-" }));
        EXPECT_TRUE (lines.joinIntoString ("\n").contains ("Measured with Tavrin"));
        // Besides the footer's two lines, something of the report is on every page.
        lines.removeEmptyStrings();
        EXPECT_GT (lines.size(), 2) << lines.joinIntoString ("\n");
    }
    const auto page2 = run ({ "pdftotext", "-f", "2", "-l", "2", pdf.getFullPathName(), "-" });
    EXPECT_TRUE (page2.contains ("CHECK") && page2.contains ("First")) << page2; // the caption stays with its row
    dir.deleteRecursively();
}

TEST (ReportPdfSlow, FailedWritesAreReportedAndReplaceNothing)
{
    const auto report = sampleReport (3);
    // A full device: every byte cairo hands over fails.
    EXPECT_FALSE (report.writePdf (juce::File ("/dev/full")));

    const auto dir = scratch ("fail");
    const auto notAFolder = dir.getChildFile ("plain");
    // A plain file stands where the path needs a folder, so nothing can be created below it. Both
    // writePdf and saveReport have to report that.
    notAFolder.replaceWithText ("x");
    EXPECT_FALSE (report.writePdf (notAFolder.getChildFile ("report.pdf")));
    const auto out = saveReport (report, notAFolder.getChildFile ("report.pdf"));
    EXPECT_EQ (out.result, SaveOutcome::failed);

    // A disk that fills up while the report is written: the old report stays as it was.
    const auto small = dir.getChildFile ("small");
    small.createDirectory();
    // Mounting usually needs root. Without it only this last part is skipped; the expectations
    // above have already run.
    if (::mount ("tmpfs", small.getFullPathName().toRawUTF8(), "tmpfs", 0, "size=64k") != 0)
    {
        dir.deleteRecursively();
        GTEST_SKIP() << "cannot mount a small tmpfs here";
    }
    // Unmounts however the test ends, a failed ASSERT included. It is declared before the filler
    // stream, which therefore closes first and does not keep the mount busy.
    struct Unmount
    {
        juce::File at;
        ~Unmount() { ::umount (at.getFullPathName().toRawUTF8()); }
    } unmount { small };
    const auto old = small.getChildFile ("Mix.pdf");
    // Has to be written before the filler, while there is still room for it.
    old.replaceWithText ("the old report");
    {
        // Leaves about 4 KB free: less than any report takes.
        juce::FileOutputStream filler (small.getChildFile ("filler"));
        // Of the 64 KB, the filler takes 56 and the old report one 4 KB page. The inner scope
        // closes the stream, so the space is really used up before saveReport runs.
        juce::MemoryBlock zeros (56 * 1024, true);
        ASSERT_TRUE (filler.write (zeros.getData(), zeros.getSize()));
    }

    const auto saved = saveReport (report, old);
    EXPECT_EQ (saved.result, SaveOutcome::failed);
    EXPECT_EQ (saved.message, "The report could not be saved to " + old.getFullPathName());
    EXPECT_EQ (old.loadFileAsString(), "the old report");
    // The two are Mix.pdf and filler.
    EXPECT_EQ (small.getNumberOfChildFiles (juce::File::findFiles, "*"), 2); // no temporary file left
}
