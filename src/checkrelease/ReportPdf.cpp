/*
 * Lays a finished Report out as a PDF, block by block from top to bottom. Writer holds the one
 * moving value, y: each block measures itself, asks breakFor for room, draws at y and leaves y
 * below itself for the next. A page gets its footer when it is left, and the last page gets it at
 * the end of write. Text heights come from the document's own layout, so measuring and drawing
 * must use the same style and width.
 */
#include "checkrelease/Report.h"

#include "platform/PdfDocument.h"

#include <HouseFontData.h>

#include <algorithm>

// The report is drawn in units of 0.75 pt with y down, so a US-Letter page is 816 x 1056
// units; the content runs from x 56 to 760 and from y 48 to 950, the footer below it.
namespace
{
using platform::PdfColour;
using platform::PdfTextStyle;

// contentWidth is right minus left, 760 - 56 = 704; change the three together.
constexpr double left = 56, right = 760, contentWidth = 704;
constexpr double pageTop = 48, pageBottom = 950;

constexpr PdfColour ink { 27, 31, 36 }, gridLine { 223, 227, 232 }, over { 216, 56, 44 }, fine { 47, 154, 90 },
    rowLine { 230, 233, 237 }, waiting { 154, 161, 170 }, grey { 107, 115, 125 }, amber { 240, 166, 60 };

// These numbers must match the order of the font list that writePdf hands to the document.
constexpr int sans = 0, mono = 1, light = 2;

// The layout below repeats some line heights from here as plain numbers: 25.2 for a tile value and
// 17.4 for a table row. Changing one here means changing it there too.
constexpr PdfTextStyle title { sans, 18, 26, 5, ink }, kind { sans, 11, 16, 2, grey }, stamp { mono, 11, 16.5, 0, ink },
    tileName { sans, 10, 14.5, 1.2, grey }, tileValue { light, 21, 25.2, 0, ink }, tileUnit { mono, 10, 14.5, 0, grey },
    rowValue { mono, 12, 17.4, 0, ink }, columnName { sans, 10, 14.5, 1.2, grey }, rowName { sans, 12, 17.4, 0, ink },
    heading { sans, 11, 16, 2.2, grey }, rowWords { sans, 11.5, 16.7, 0, { 61, 68, 77 } },
    footBrand { sans, 10, 14.5, 2, ink }, foot { mono, 10, 14.5, 0, grey };

PdfColour stateColour (int state)
{
    switch (state)
    {
        case 0: return over;
        case 1: return ink;
        case 2: return fine;
        default: return waiting;
    }
}

// Works on a copy, so the shared style keeps its own colour.
PdfTextStyle with (PdfTextStyle style, PdfColour colour)
{
    style.colour = colour;
    return style;
}

class Writer
{
public:
    explicit Writer (platform::PdfDocument& d) : doc (d) {}

    void write (const Report& r)
    {
        header (r);
        // lay returns the height the text took, so a verdict that wraps pushes the tiles down by
        // itself.
        y += doc.lay (r.verdict, { light, 30, 30, -0.5, stateColour (r.state) }, left, y, contentWidth, false) + 18;
        tiles (r.tiles);
        platforms (r.platforms);
        rows ("BEFORE YOU EXPORT", r.checks);
        rows ("CHECK", r.problems);
        compared (r.compared);
        footer();
    }

private:
    platform::PdfDocument& doc;
    double y = pageTop;

    // A block that would end below the usable height starts a new page, unless nothing is on
    // this page yet: a block taller than a page is drawn where it is rather than after a page
    // that holds only a footer.
    void breakFor (double height)
    {
        // Ending exactly on 950 still fits: at y 900 a block of 50 stays and one of 51 moves on.
        // The footer has to be drawn before nextPage, while the old page is still the current one.
        if (y + height > pageBottom && y > pageTop)
        {
            footer();
            doc.nextPage();
            y = pageTop;
        }
    }

    void footer()
    {
        // The footer sits at fixed heights below pageBottom and leaves y alone, so it can be drawn
        // at any moment before its page is left.
        doc.line (left, 968.5, right, 968.5, 1, gridLine);
        const juce::String brand ("OLTRANE DSP");
        doc.lay (brand, footBrand, left, 979, contentWidth, false);
        const auto dot = juce::String::charToString (0x00b7);
        doc.lay (" " + dot + " Measured with Tavrin " + dot + " oltrane.com", foot, left + doc.widthOf (brand, footBrand), 979,
                 contentWidth, false);
        doc.lay ("Encoded like each platform: Ogg Vorbis 320, AAC 256, Opus 160", foot, left, 993.5, contentWidth, false);
    }

    void header (const Report& r)
    {
        // The mark is given in a 28-unit box and scaled to 26, so it spans x 56 to 82 and leaves
        // 12 units before the title at 94. The transform must be popped before the text, or the
        // text would be moved and scaled too.
        doc.pushTransform (left, y + 3.5, 26.0 / 28.0);
        doc.strokePolyline ({ { 2.8, 3.4 }, { 11.2, 14 }, { 2.8, 24.6 } }, 2.4, amber);
        doc.strokePolyline ({ { 25.2, 3.4 }, { 16.8, 14 }, { 25.2, 24.6 } }, 2.4, amber);
        doc.fillPolygon ({ { 14, 10.5 }, { 17.5, 14 }, { 14, 17.5 }, { 10.5, 14 } }, amber);
        doc.popTransform();

        doc.lay ("TAVRIN", title, 94, y + 3.5, contentWidth, false);
        doc.lay ("RELEASE REPORT", kind, 94 + doc.widthOf ("TAVRIN", title) + 16, y + 9.5, contentWidth, false);
        doc.lay (r.date, stamp, left, y, contentWidth, true);
        doc.lay (r.details, stamp, left, y + 16.5, contentWidth, true);
        y += 47;
        doc.line (left, y + 1, right, y + 1, 2, ink);
        y += 20;
    }

    void tiles (const std::vector<Report::Tile>& list)
    {
        if (list.empty())
            return;
        // Six tiles are 117.3 wide each, with 12 of padding on either side of the text. The empty
        // list has returned above, so this does not divide by zero.
        const double tileWidth = contentWidth / (double) list.size();
        const double inner = tileWidth - 24;
        double boxHeight = 0;
        // A measuring pass: the last argument makes lay return the height without drawing. The
        // tallest tile sets the box, so a unit that wraps, such as a peak with side and time,
        // makes all tiles taller. With one-line texts that is 9 + 14.5 + 3 + 25.2 + 14.5 + 9 =
        // 75.2.
        for (const auto& t : list)
            boxHeight = std::max (boxHeight, 9 + doc.lay (t.name, tileName, 0, 0, inner, false, true) + 3 + 25.2
                                                 + doc.lay (t.unit, tileUnit, 0, 0, inner, false, true) + 9);
        breakFor (22 + boxHeight);
        doc.lay ("LOUDNESS", heading, left, y, contentWidth, false);
        y += 22;
        // Inset by half a unit so that the 1-unit stroke stays within x 56 to 760.
        doc.strokeRoundedRect (56.5, y + 0.5, 703, boxHeight - 1, 6, 1, gridLine);
        for (size_t k = 0; k < list.size(); ++k)
        {
            const double x = left + (double) k * tileWidth + 12;
            const double nameHeight = doc.lay (list[k].name, tileName, x, y + 9, inner, false);
            const double valueHeight = doc.lay (list[k].value, tileValue, x, y + 9 + nameHeight + 3, inner, false);
            doc.lay (list[k].unit, tileUnit, x, y + 9 + nameHeight + 3 + valueHeight, inner, false);
            if (k > 0)
                doc.line (left + (double) k * tileWidth + 0.5, y, left + (double) k * tileWidth + 0.5, y + boxHeight, 1, gridLine);
        }
        y += boxHeight + 18;
    }

    void platforms (const std::vector<Report::Platform>& list)
    {
        // 73.9 is the heading (22), the column names (22.5) and one row (29.4), so the heading is
        // not left at the bottom of a page without a row.
        breakFor (73.9);
        doc.lay ("HOW EACH PLATFORM PLAYS IT", heading, left, y, contentWidth, false);
        y += 22;
        const std::pair<const char*, double> columns[] { { "PLATFORM", 64 }, { "ENCODED AS", 274 }, { "VOLUME", 381 },
                                                         { "PLAYS AT", 459 }, { "TRUE PEAK AFTER ENCODING", 547 } };
        for (const auto& [name, x] : columns)
            doc.lay (name, columnName, x, y + 4, contentWidth, false);
        y += 22.5;
        doc.line (left, y - 0.5, right, y - 0.5, 1, ink);
        for (const auto& p : list)
        {
            // A row is 17.4 of text with 6 above and below. Its height is fixed, so each cell must
            // stay on one line and fit before the next column. Column names are not repeated after
            // a break.
            breakFor (29.4);
            doc.lay (p.name, rowName, 64, y + 6, contentWidth, false);
            doc.lay (p.codec, rowValue, 274, y + 6, contentWidth, false);
            doc.lay (p.volume, rowValue, 381, y + 6, contentWidth, false);
            doc.lay (p.playsAt, rowValue, 459, y + 6, contentWidth, false);
            doc.lay (p.truePeak, with (rowValue, p.over ? over : fine), 547, y + 6, contentWidth, false);
            y += 29.4;
            doc.line (left, y - 0.5, right, y - 0.5, 1, rowLine);
        }
        y += 18;
    }

    void rows (const juce::String& caption, const std::vector<Report::Row>& list)
    {
        if (list.empty())
            return;
        double widest = 0;
        for (const auto& r : list)
            widest = std::max (widest, doc.widthOf (r.value, rowValue));
        const double valueWidth = std::min (180.0, widest);
        // The words start 16 after the value column and end at x 760 whatever its width: a widest
        // value of 100 puts them at 390 with 370 to fill. The cap of 180 leaves them at least 290.
        const double wordsX = 290 + valueWidth, wordsWidth = 470 - valueWidth;
        // A row without words still gets one line, 17.4 + 12 = 29.4.
        const auto heightOf = [&] (const Report::Row& r)
        { return std::max (17.4, doc.lay (r.words, rowWords, 0, 0, wordsWidth, false, true)) + 12; };

        // The caption never stands alone at the bottom of a page: it breaks together with the
        // first row, which then needs no break of its own (a row taller than a page would
        // otherwise leave the caption alone on a page).
        breakFor (heightOf (list.front()) + 22);
        doc.lay (caption, heading, left, y, contentWidth, false);
        y += 22;
        for (const auto& r : list)
        {
            const double h = heightOf (r);
            // The first row is recognised by its address, so the loop must go over references and
            // not copies.
            if (&r != &list.front())
                breakFor (h);
            // The dot's centre, y + 14.7, is the middle of the first text line: 6 + 17.4 / 2.
            doc.fillEllipse (64, y + 10.7, 8, 8, stateColour (r.state));
            doc.lay (r.name, rowName, 80, y + 6, 186, false);
            // The extra unit keeps the widest value, which is exactly as wide as the column, from
            // wrapping through rounding.
            doc.lay (r.value, with (rowValue, r.state == 0 ? over : ink), 274, y + 6, valueWidth + 1, false);
            doc.lay (r.words, rowWords, wordsX, y + 6, wordsWidth, false);
            y += h;
            doc.line (left, y - 0.5, right, y - 0.5, 1, rowLine);
        }
        y += 18;
    }

    void compared (const juce::String& words)
    {
        if (words.isEmpty())
            return;
        // Measured with the same style and width of 688 as the drawing below; another width could
        // wrap differently and make h wrong.
        const double h = doc.lay (words, rowName, 64, 0, 688, false, true);
        breakFor (22 + h + 12);
        doc.lay ("COMPARED WITH", heading, left, y, contentWidth, false);
        y += 22;
        doc.lay (words, rowName, 64, y + 6, 688, false);
        y += h + 12;
        doc.line (left, y - 0.5, right, y - 0.5, 1, rowLine);
    }
};
} // namespace

bool Report::writePdf (const juce::File& file) const
{
    using platform::FontBytes;
    // The page is given in points, 612 x 792, and 0.75 is the size of one drawing unit: 612 / 0.75
    // = 816 units across.
    platform::PdfDocument doc (file,
                               { FontBytes { HouseFontData::IBMPlexSansSemiBold_ttf, (size_t) HouseFontData::IBMPlexSansSemiBold_ttfSize },
                                 FontBytes { HouseFontData::IBMPlexMonoRegular_ttf, (size_t) HouseFontData::IBMPlexMonoRegular_ttfSize },
                                 FontBytes { HouseFontData::IBMPlexMonoLight_ttf, (size_t) HouseFontData::IBMPlexMonoLight_ttfSize } },
                               "Tavrin release report", "Tavrin", 612, 792, 0.75);
    if (! doc.isOpen())
        return false;
    Writer (doc).write (*this);
    // The drawing calls report no errors of their own here, so the result of finish decides
    // whether the caller may use the file.
    return doc.finish();
}
