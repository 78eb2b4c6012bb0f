#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

namespace platform
{
/** Bytes of a TrueType font that outlive every document drawn with it (embedded data). */
struct FontBytes
{
    const void* data = nullptr;
    std::size_t size = 0;
};

/** A colour on a 0 to 255 scale per component, opaque. */
struct PdfColour
{
    double r = 0, g = 0, b = 0;
};

/** How a text is set: one of the document's three fonts at a size in drawing units, the
    advance per line, extra advance after each character, and its colour. */
struct PdfTextStyle
{
    int font = 0; // index into the document's fonts
    double size = 12;
    double lineHeight = 17;
    double tracking = 0;
    PdfColour colour;
};

struct PdfPoint
{
    double x = 0, y = 0;
};

/** A PDF written page by page to a file, drawn in units of `unitPt` points with y pointing down.
    Text keeps real glyphs of embedded fonts, so it stays searchable and copyable.
    Drawing calls on a document that failed to open do nothing. */
class PdfDocument
{
public:
    PdfDocument (const juce::File& file, std::array<FontBytes, 3> fonts, const juce::String& title,
                 const juce::String& creator, double pageWidthPt, double pageHeightPt, double unitPt);
    ~PdfDocument();
    PdfDocument (const PdfDocument&) = delete;
    PdfDocument& operator= (const PdfDocument&) = delete;

    /** False when the file could not be created or a font could not be loaded. */
    bool isOpen() const noexcept;

    /** Lays text out in lines no wider than width from top y (at least one character per line,
        words kept whole where they fit, a newline forces a break) and draws them unless
        measureOnly; right-aligned lines end at x + width. Returns lines x lineHeight; an empty
        text takes 0. */
    double lay (const juce::String& text, const PdfTextStyle& style, double x, double y, double width,
                bool rightAligned, bool measureOnly = false);

    /** Width of text set in one line, tracking after every character included. */
    double widthOf (const juce::String& text, const PdfTextStyle& style);

    void line (double x1, double y1, double x2, double y2, double width, PdfColour colour);
    void strokeRoundedRect (double x, double y, double w, double h, double radius, double width, PdfColour colour);
    void fillEllipse (double x, double y, double w, double h, PdfColour colour);
    /** An open polyline with round caps and joins. */
    void strokePolyline (const std::vector<PdfPoint>& points, double width, PdfColour colour);
    void fillPolygon (const std::vector<PdfPoint>& points, PdfColour colour);

    /** Draws what follows translated to (x, y) and scaled, until popTransform. */
    void pushTransform (double x, double y, double scale);
    void popTransform();

    /** Ends the current page; the next drawing goes onto a new one. */
    void nextPage();

    /** Ends the last page and closes the file. True only when every byte was written and the
        PDF library reports no error; a false result leaves a broken file behind. */
    bool finish();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
} // namespace platform
