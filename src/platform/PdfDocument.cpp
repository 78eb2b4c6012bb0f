/*
 * Lays out text and draws shapes on a cairo PDF surface, whose bytes go through a callback to a
 * file or, for a document that has none, are dropped. The constructor sets up fonts, font options,
 * output, surface and context in that order and stops at the first failure, so a non-null context
 * marks a document as drawable. Measuring needs only fonts and options, so it works without a
 * drawable document and shares its glyph cache with drawing. finish ends the last page, then
 * gathers drawing, surface and file errors into one result; nothing can be drawn after it.
 */
#include "platform/PdfDocument.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <unistd.h>
#include <unordered_map>

namespace platform
{
namespace
{
// One FreeType face per font's bytes, made on first use and kept for the process: cairo may
// still hold the face in its caches after a document is gone.
cairo_font_face_t* fontFaceFor (FontBytes bytes)
{
    static std::mutex lock;
    static FT_Library library = nullptr;
    static std::map<const void*, cairo_font_face_t*> faces;

    // Held through creation too, so two threads asking for the same font cannot each build a face
    // or start the library twice.
    const std::scoped_lock hold (lock);
    if (bytes.data == nullptr || bytes.size == 0)
        return nullptr;
    // The address alone is the key: the same pointer with another size gives back the first face.
    if (auto found = faces.find (bytes.data); found != faces.end())
        return found->second;
    if (library == nullptr && FT_Init_FreeType (&library) != 0)
        return nullptr;

    FT_Face face = nullptr;
    // FreeType reads this memory in place instead of copying it, so the bytes must stay valid as
    // long as the face, here until the process ends.
    if (FT_New_Memory_Face (library, static_cast<const FT_Byte*> (bytes.data), (FT_Long) bytes.size, 0, &face) != 0)
        return nullptr;
    auto* fontFace = cairo_ft_font_face_create_for_ft_face (face, 0);
    if (cairo_font_face_status (fontFace) != CAIRO_STATUS_SUCCESS)
    {
        // The cairo face refers to the FreeType face, so it goes first. A failure is not stored,
        // and the next call tries again.
        cairo_font_face_destroy (fontFace);
        FT_Done_Face (face);
        return nullptr;
    }
    // The map keeps the reference made here. Callers borrow the pointer and must not destroy it.
    faces[bytes.data] = fontFace;
    return fontFace;
}

// The file is written through our own sink so that a short write (a full disk) is noticed:
// cairo would otherwise finish "successfully" on a truncated file.
struct Sink
{
    std::FILE* file = nullptr;
    // Once set it stays set, so finish still sees a failure from any earlier write.
    bool failed = false;
};

cairo_status_t writeTo (void* closure, const unsigned char* data, unsigned int length)
{
    auto* sink = static_cast<Sink*> (closure);
    // With an item size of 1, fwrite returns a byte count, so anything below length is a short
    // write. The error status also puts the cairo surface into an error state.
    if (sink->file == nullptr || std::fwrite (data, 1, length, sink->file) != length)
    {
        sink->failed = true;
        return CAIRO_STATUS_WRITE_ERROR;
    }
    return CAIRO_STATUS_SUCCESS;
}

cairo_status_t discard (void*, const unsigned char*, unsigned int) { return CAIRO_STATUS_SUCCESS; }

struct Glyph
{
    // Index 0 is the font's missing-glyph shape, which is what a character the font lacks gets.
    unsigned long index = 0;
    double advance = 0;
};

// A font at one size: its metrics and the glyph of every character met so far.
struct SizedFont
{
    cairo_scaled_font_t* scaled = nullptr;
    double ascent = 0, descent = 0;
    std::unordered_map<juce::juce_wchar, Glyph> glyphs;
};
} // namespace

struct PdfDocument::Impl
{
    Sink sink;
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    std::array<cairo_font_face_t*, 3> faces {};
    cairo_font_options_t* options = nullptr;
    // Keyed by font index and exact size. Map nodes do not move, so a reference from fontAt stays
    // valid when other sizes are added.
    std::map<std::pair<int, double>, SizedFont> sized;
    bool finished = false;

    ~Impl()
    {
        // After finish only the fonts and options are left to free. Without finish, destroying the
        // surface may still write through the sink, so the file has to close last. The font faces
        // belong to the process-wide map and are left alone.
        for (auto& [key, font] : sized)
            cairo_scaled_font_destroy (font.scaled);
        if (cr != nullptr)
            cairo_destroy (cr);
        if (surface != nullptr)
            cairo_surface_destroy (surface);
        if (options != nullptr)
            cairo_font_options_destroy (options);
        if (sink.file != nullptr)
            std::fclose (sink.file);
    }

    bool ok() const noexcept { return cr != nullptr && ! finished; }

    SizedFont& fontAt (int font, double size)
    {
        // An index out of range is clamped: -1 uses font 0 and 7 uses font 2.
        const auto key = std::make_pair (juce::jlimit (0, 2, font), size);
        auto [it, inserted] = sized.try_emplace (key);
        if (inserted)
        {
            cairo_matrix_t fontMatrix, ctm;
            cairo_matrix_init_scale (&fontMatrix, size, size);
            // With an identity matrix the metrics come back in the units of size, whatever
            // transform the page has at that moment.
            cairo_matrix_init_identity (&ctm);
            it->second.scaled = cairo_scaled_font_create (faces[(size_t) key.first], &fontMatrix, &ctm, options);
            cairo_font_extents_t extents {};
            cairo_scaled_font_extents (it->second.scaled, &extents);
            it->second.ascent = extents.ascent;
            it->second.descent = extents.descent;
        }
        return it->second;
    }

    Glyph glyphOf (SizedFont& font, juce::juce_wchar c)
    {
        if (auto found = font.glyphs.find (c); found != font.glyphs.end())
            return found->second;
        Glyph g;
        if (FT_Face face = cairo_ft_scaled_font_lock_face (font.scaled); face != nullptr)
        {
            g.index = FT_Get_Char_Index (face, (FT_ULong) c);
            // Unlocked before the next cairo call, which may need the same face and its lock.
            cairo_ft_scaled_font_unlock_face (font.scaled);
        }
        cairo_glyph_t cg { g.index, 0, 0 };
        cairo_text_extents_t extents {};
        cairo_scaled_font_glyph_extents (font.scaled, &cg, 1, &extents);
        g.advance = extents.x_advance;
        font.glyphs.emplace (c, g);
        return g;
    }

    // Cairo takes components from 0 to 1, so 255 becomes 1.0 and 51 becomes 0.2.
    void setColour (PdfColour c) { cairo_set_source_rgb (cr, c.r / 255.0, c.g / 255.0, c.b / 255.0); }

    // Draws the half-open range from..to. The glyphs must have been looked up in this same font,
    // since their indices and advances mean nothing in another.
    void drawLine (const std::vector<juce::juce_wchar>& chars, const std::vector<Glyph>& glyphs, size_t from,
                   size_t to, double x, double baseline, const PdfTextStyle& style, SizedFont& font)
    {
        if (to <= from)
            return;
        std::vector<cairo_glyph_t> run;
        std::vector<cairo_text_cluster_t> clusters;
        juce::String text;
        run.reserve (to - from);
        clusters.reserve (to - from);
        double pen = x;
        for (size_t i = from; i < to; ++i)
        {
            run.push_back ({ glyphs[i].index, pen, baseline });
            // The same step lay adds up for a line's width, so a right-aligned line ends where it
            // was computed to.
            pen += glyphs[i].advance + style.tracking;
            const juce::juce_wchar one[2] { chars[i], 0 };
            // The cluster byte counts must add up to the length of the UTF-8 text, or cairo
            // reports an error: "e" counts 1 byte, "é" 2 and "€" 3.
            const auto bytes = (int) juce::CharPointer_UTF8::getBytesRequiredFor (juce::CharPointer_UTF32 (one));
            clusters.push_back ({ bytes, 1 });
            text += chars[i];
        }
        const char* utf8 = text.toRawUTF8();
        cairo_set_scaled_font (cr, font.scaled);
        setColour (style.colour);
        // Clusters tie each glyph to its character, so the text reads back as written.
        cairo_show_text_glyphs (cr, utf8, (int) std::strlen (utf8), run.data(), (int) run.size(), clusters.data(),
                                (int) clusters.size(), (cairo_text_cluster_flags_t) 0);
    }
};

PdfDocument::PdfDocument (const juce::File& file, std::array<FontBytes, 3> fonts, const juce::String& title,
                          const juce::String& creator, double pageWidthPt, double pageHeightPt, double unitPt)
    : impl (std::make_unique<Impl>())
{
    // One font that fails to load leaves the options null as well, which makes lay and widthOf
    // return 0.
    for (size_t i = 0; i < fonts.size(); ++i)
        if ((impl->faces[i] = fontFaceFor (fonts[i])) == nullptr)
            return;

    impl->options = cairo_font_options_create();
    // Unhinted metrics: the advances measured for line breaking are the ones the PDF keeps.
    cairo_font_options_set_hint_metrics (impl->options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style (impl->options, CAIRO_HINT_STYLE_NONE);

    // A document without a file still measures (a null path): its bytes are thrown away.
    const bool toFile = file != juce::File();
    if (toFile)
    {
        // An existing file is emptied here, even if a later step fails.
        impl->sink.file = std::fopen (file.getFullPathName().toRawUTF8(), "wb");
        if (impl->sink.file == nullptr)
            return;
    }
    // Cairo keeps the sink's address until the surface is finished; Impl lives on the heap, so
    // that address stays put.
    impl->surface = cairo_pdf_surface_create_for_stream (toFile ? writeTo : discard, &impl->sink, pageWidthPt, pageHeightPt);
    if (cairo_surface_status (impl->surface) != CAIRO_STATUS_SUCCESS)
        return;
    cairo_pdf_surface_set_metadata (impl->surface, CAIRO_PDF_METADATA_TITLE, title.toRawUTF8());
    cairo_pdf_surface_set_metadata (impl->surface, CAIRO_PDF_METADATA_CREATOR, creator.toRawUTF8());

    auto* cr = cairo_create (impl->surface);
    // cairo_create reports failure through the status, not a null pointer, so the context is
    // stored only after this check; ok() relies on that.
    if (cairo_status (cr) != CAIRO_STATUS_SUCCESS)
    {
        cairo_destroy (cr);
        return;
    }
    impl->cr = cr;
    // The page size stays in points while drawing uses units: with unitPt 0.75, x = 100 lands at
    // 75 pt.
    cairo_scale (cr, unitPt, unitPt);
    cairo_set_font_options (cr, impl->options);
}

PdfDocument::~PdfDocument() = default;

// Also false once finish has run.
bool PdfDocument::isOpen() const noexcept { return impl->ok(); }

double PdfDocument::lay (const juce::String& text, const PdfTextStyle& style, double x, double y, double width,
                         bool rightAligned, bool measureOnly)
{
    // Options are created only after all three fonts have loaded, so this covers every font index.
    // It does not ask ok(), so measuring still works after finish.
    if (text.isEmpty() || impl->faces[0] == nullptr || impl->options == nullptr)
        return 0.0;

    auto& font = impl->fontAt (style.font, style.size);
    std::vector<juce::juce_wchar> chars;
    std::vector<Glyph> glyphs;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        chars.push_back (c);
        glyphs.push_back (impl->glyphOf (font, c));
    }

    const auto n = chars.size();
    const auto step = [&] (size_t i) { return glyphs[i].advance + style.tracking; };
    // Centres the font's ascent plus descent in the line. With lineHeight 17, ascent 11 and
    // descent 3, the baseline lies (17 - 14) / 2 + 11 = 12.5 below the line's top.
    const double baselineOffset = (style.lineHeight - (font.ascent + font.descent)) / 2.0 + font.ascent;
    const bool draw = ! measureOnly && impl->ok();

    int lines = 0;
    size_t start = 0;
    while (start < n)
    {
        size_t end = start, breakAt = start, j = start;
        double used = 0;
        for (; j < n && chars[j] != '\n'; ++j)
        {
            if (chars[j] == ' ')
                breakAt = j;
            // Spaces hang past the edge; any other character that does not fit ends the line at
            // the last space, or splits a word that is wider than the whole line.
            else if (j > start && used + step (j) > width)
                break;
            used += step (j);
        }
        // With every step 10 and width 50, "one two three" stops at the "w" (60 > 50) and goes
        // back to the space, giving "one", "two", "three". "abcdefg" has no space and splits into
        // "abcde" and "fg".
        if (j < n && chars[j] != '\n')
            end = breakAt > start ? breakAt : j;
        else
            end = j;

        if (draw)
        {
            // Trailing spaces are left out of the width, so a right-aligned line ends at its last
            // visible character.
            size_t inkEnd = end;
            while (inkEnd > start && chars[inkEnd - 1] == ' ')
                --inkEnd;
            double lineWidth = 0;
            for (size_t i = start; i < inkEnd; ++i)
                lineWidth += step (i);
            const double left = rightAligned ? x + width - lineWidth : x;
            impl->drawLine (chars, glyphs, start, inkEnd, left, y + lines * style.lineHeight + baselineOffset, style, font);
        }
        ++lines;

        start = end;
        // Exactly one newline is consumed, so two in a row leave an empty line that still counts,
        // while one at the very end adds no line. After a wrap the spaces are skipped; after a
        // newline they are kept as indentation.
        if (start < n && chars[start] == '\n')
            ++start;
        else
            while (start < n && chars[start] == ' ')
                ++start;
    }
    return lines * style.lineHeight;
}

// Does no line breaking: a newline is measured like any other character.
double PdfDocument::widthOf (const juce::String& text, const PdfTextStyle& style)
{
    if (impl->faces[0] == nullptr || impl->options == nullptr)
        return 0.0;
    auto& font = impl->fontAt (style.font, style.size);
    double w = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        w += impl->glyphOf (font, p.getAndAdvance()).advance + style.tracking;
    return w;
}

void PdfDocument::line (double x1, double y1, double x2, double y2, double width, PdfColour colour)
{
    if (! impl->ok())
        return;
    auto* cr = impl->cr;
    cairo_move_to (cr, x1, y1);
    cairo_line_to (cr, x2, y2);
    cairo_set_line_width (cr, width);
    // Set each time because strokePolyline leaves round caps behind in the shared context.
    cairo_set_line_cap (cr, CAIRO_LINE_CAP_BUTT);
    impl->setColour (colour);
    cairo_stroke (cr);
}

void PdfDocument::strokeRoundedRect (double x, double y, double w, double h, double radius, double width, PdfColour colour)
{
    if (! impl->ok())
        return;
    auto* cr = impl->cr;
    // The radius is held to half the shorter side, so opposite corners cannot overlap: 100 x 10
    // with radius 8 uses 5. A negative radius gives square corners.
    const double r = std::max (0.0, std::min ({ radius, w / 2, h / 2 }));
    cairo_new_sub_path (cr);
    // With y pointing down, growing angles run clockwise. Cairo joins each arc to the end of the
    // one before with a straight line, which forms the sides.
    cairo_arc (cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc (cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc (cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc (cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path (cr);
    cairo_set_line_width (cr, width);
    impl->setColour (colour);
    cairo_stroke (cr);
}

void PdfDocument::fillEllipse (double x, double y, double w, double h, PdfColour colour)
{
    // A zero scale cannot be inverted and would put the context into an error state, spoiling all
    // later drawing and the result of finish.
    if (! impl->ok() || w <= 0 || h <= 0)
        return;
    auto* cr = impl->cr;
    cairo_save (cr);
    cairo_translate (cr, x + w / 2, y + h / 2);
    cairo_scale (cr, w / 2, h / 2);
    cairo_new_sub_path (cr);
    cairo_arc (cr, 0, 0, 1, 0, 2 * M_PI);
    // The path outlives the restore, as it is not part of the saved state. For w 20 and h 10 the
    // unit circle has by then become an ellipse with radii 10 and 5.
    cairo_restore (cr);
    impl->setColour (colour);
    cairo_fill (cr);
}

void PdfDocument::strokePolyline (const std::vector<PdfPoint>& points, double width, PdfColour colour)
{
    if (! impl->ok() || points.empty())
        return;
    auto* cr = impl->cr;
    // With no current point the first cairo_line_to acts as a move, so no stray line leads in. A
    // single point therefore paints nothing.
    cairo_new_path (cr);
    for (const auto& p : points)
        cairo_line_to (cr, p.x, p.y);
    cairo_set_line_width (cr, width);
    cairo_set_line_cap (cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join (cr, CAIRO_LINE_JOIN_ROUND);
    impl->setColour (colour);
    cairo_stroke (cr);
}

void PdfDocument::fillPolygon (const std::vector<PdfPoint>& points, PdfColour colour)
{
    if (! impl->ok() || points.empty())
        return;
    auto* cr = impl->cr;
    cairo_new_path (cr);
    for (const auto& p : points)
        cairo_line_to (cr, p.x, p.y);
    cairo_close_path (cr);
    impl->setColour (colour);
    cairo_fill (cr);
}

// Calls nest, and each needs its popTransform: a restore without a save puts cairo into an error
// state. The offset is in the outer units, so after (10, 5) at scale 2 the point (3, 0) lands at
// (16, 5).
void PdfDocument::pushTransform (double x, double y, double scale)
{
    if (! impl->ok())
        return;
    cairo_save (impl->cr);
    cairo_translate (impl->cr, x, y);
    cairo_scale (impl->cr, scale, scale);
}

void PdfDocument::popTransform()
{
    if (impl->ok())
        cairo_restore (impl->cr);
}

// The unit scale and any pushed transform carry over to the new page. Not needed after the last
// page, which finish ends itself; an extra call there adds a blank one.
void PdfDocument::nextPage()
{
    if (impl->ok())
        cairo_show_page (impl->cr);
}

bool PdfDocument::finish()
{
    if (! impl->ok())
        return false;
    impl->finished = true;
    cairo_show_page (impl->cr);
    // Read before the context is destroyed, since its error state goes with it.
    bool clean = cairo_status (impl->cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy (impl->cr);
    impl->cr = nullptr;
    // Writes out what remains of the PDF through the sink, so the file must still be open and the
    // status is read only afterwards.
    cairo_surface_finish (impl->surface);
    clean = clean && cairo_surface_status (impl->surface) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy (impl->surface);
    impl->surface = nullptr;

    if (auto* f = impl->sink.file)
    {
        // Cleared so that the destructor does not close the file a second time.
        impl->sink.file = nullptr;
        // Buffered bytes fail only now on a full disk, so the flush, the sync and the close all count.
        clean = clean && std::fflush (f) == 0 && std::ferror (f) == 0;
        // EINVAL and EROFS mean the target does not support syncing, as with a pipe, not that data
        // was lost.
        clean = clean && (::fsync (::fileno (f)) == 0 || errno == EINVAL || errno == EROFS);
        // fclose stands on the left so that it runs even when an earlier step has failed.
        clean = (std::fclose (f) == 0) && clean;
    }
    return clean && ! impl->sink.failed;
}
} // namespace platform
