#include "uikit/Drawing.h"

#include "uikit/HouseFonts.h"

#include <array>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <locale>
#include <sstream>
#include <vector>

namespace face
{
float trackedExtent (juce::Font const& font, juce::String const& text, float tracking)
{
    return oltrane::ui::lineWidth (font, text) + (float) text.length() * tracking;
}

float textStart (juce::Font const& font, juce::String const& text, float x, juce::Justification justification,
                 float tracking)
{
    if (justification.testFlags (juce::Justification::horizontallyCentred))
        return x - trackedExtent (font, text, tracking) / 2.0f;
    if (justification.testFlags (juce::Justification::right))
        return x - trackedExtent (font, text, tracking);
    return x;
}

void textAt (juce::Graphics& g, juce::String const& original, float x, float y, juce::Colour colour,
             juce::Font const& font, juce::Justification justification, float tracking)
{
    const auto text = oltrane::ui::drawable (font, original);
    x = textStart (font, text, x, justification, tracking);
    juce::GlyphArrangement glyphs;
    if (tracking == 0.0f)
    {
        glyphs.addLineOfText (font, text, x, y);
    }
    else
    {
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto character = juce::String::charToString (p.getAndAdvance());
            glyphs.addLineOfText (font, character, x, y);
            x += oltrane::ui::lineWidth (font, character) + tracking;
        }
    }
    g.setColour (colour);
    glyphs.draw (g);
}

juce::String fitted (juce::String text, juce::Font const& font, float width, float tracking)
{
    // Measuring grows with the text, so shortening a character at a time is quadratic and a
    // huge text would stall painting. Widen a prefix by doubling until it no longer fits, then
    // halve the rest: the work follows what is shown, not how long the text is.
    const int length = text.length();
    const auto fits = [&] (int n) {
        return width >= trackedExtent (font, text.substring (0, n).trimEnd() + "...", tracking);
    };
    int fitting = 0, failing = -1;
    for (int n = 16;; n *= 2)
    {
        if (n >= length)
        {
            if (width >= trackedExtent (font, text, tracking))
                return text;
            failing = length;
            break;
        }
        if (! fits (n))
        {
            failing = n;
            break;
        }
        fitting = n;
    }
    // The longest prefix that fits with "..." lies in fitting..failing - 1 (fitting 0 fits or not: "...").
    while (failing - fitting > 1)
    {
        const int mid = fitting + (failing - fitting) / 2;
        if (fits (mid))
            fitting = mid;
        else
            failing = mid;
    }
    return text.substring (0, fitting).trimEnd() + "...";
}

juce::String number (double value, int decimals)
{
    if (! std::isfinite (value))
        return "-";

    // A stream in fixed notation prints the correctly rounded decimal of the double's exact
    // value; juce::String (double, n) does not round the same way.
    std::ostringstream out;
    out.imbue (std::locale::classic());
    const auto magnitude = std::abs (value);
    if (decimals > 0)
        out << std::fixed << std::setprecision (decimals) << magnitude;
    else
        out << std::fixed << std::setprecision (0) << std::nearbyint (magnitude);
    const auto digits = out.str();

    if (value < 0 && std::stod (digits) != 0.0)
        return juce::String::charToString (0x2212) + juce::String (digits);
    return juce::String (digits);
}

juce::String signedNumber (double value, int decimals)
{
    auto text = number (value, decimals);
    if (value > 0 && text.getDoubleValue() != 0.0)
        return "+" + text;
    return text;
}

juce::StringArray paragraphLines (juce::String const& text, juce::Font const& font, float width)
{
    juce::StringArray lines;
    juce::String line;
    auto addWord = [&] (const juce::String& word)
    {
        const auto candidate = line.isEmpty() ? word : line + " " + word;
        if (line.isNotEmpty() && oltrane::ui::lineWidth (font, candidate) > width)
        {
            lines.add (line);
            line = word;
        }
        else
        {
            line = candidate;
        }
    };

    // Every space splits, so two spaces in a row make an empty word.
    int start = 0;
    for (int i = 0; i <= text.length(); ++i)
    {
        if (i == text.length() || text[i] == ' ')
        {
            addWord (text.substring (start, i));
            start = i + 1;
        }
    }
    if (line.isNotEmpty())
        lines.add (line);
    return lines;
}

float paragraph (juce::Graphics& g, juce::String const& text, juce::Rectangle<float> area, juce::Colour colour)
{
    const auto font = oltrane::ui::sansFont (13.0f);
    auto y = area.getY();
    for (const auto& line : paragraphLines (text, font, area.getWidth()))
    {
        // The baseline sits 4.5 below the middle of the 19-unit line.
        textAt (g, line, area.getX(), y + 14.0f, colour, font, juce::Justification::left, 0.0f);
        y += 19.0f;
    }
    return y;
}

namespace
{
// A three-tap box blur along one line of bytes, as juce::DropShadow does it (its own is not
// public), so the shadows keep their look exactly.
void blurLine (uint8_t* d, int num, int delta) noexcept
{
    uint32_t last = d[0];
    d[0] = (uint8_t) ((d[0] + d[delta] + 1) / 3);
    d += delta;
    num -= 2;
    do
    {
        const uint32_t next = d[0];
        d[0] = (uint8_t) ((last + d[0] + d[delta] + 1) / 3);
        d += delta;
        last = next;
    } while (--num > 0);
    d[0] = (uint8_t) ((last + d[0] + 1) / 3);
}

void blurMask (juce::Image& mask, int passes)
{
    const juce::Image::BitmapData bm (mask, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < bm.height; ++y)
        for (int i = 0; i < passes; ++i)
            blurLine (bm.getLinePointer (y), bm.width, 1);
    for (int x = 0; x < bm.width; ++x)
        for (int i = 0; i < passes; ++i)
            blurLine (bm.data + x * bm.pixelStride, bm.height, bm.lineStride);
}

// The colour through the mask, as premultiplied pixels.
juce::Image tinted (juce::Image const& mask, juce::Colour colour)
{
    juce::Image out (juce::Image::ARGB, mask.getWidth(), mask.getHeight(), false);
    const juce::Image::BitmapData from (mask, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData to (out, juce::Image::BitmapData::writeOnly);
    std::array<juce::PixelARGB, 256> shade {};
    for (uint32_t level = 0; level < 256; ++level)
    {
        shade[level] = colour.getPixelARGB();
        shade[level].multiplyAlpha ((int) level);
    }
    for (int y = 0; y < from.height; ++y)
    {
        const uint8_t* src = from.getLinePointer (y);
        auto* dst = reinterpret_cast<juce::PixelARGB*> (to.getLinePointer (y));
        for (int x = 0; x < from.width; ++x)
            dst[x] = shade[src[x * from.pixelStride]];
    }
    return out;
}

// The largest rectangle around (middle, middle) in which the mask is 0, or empty.
juce::Rectangle<int> emptyMiddle (juce::Image const& mask, int middle)
{
    const juce::Image::BitmapData bm (mask, juce::Image::BitmapData::readOnly);
    auto at = [&] (int x, int y) { return bm.getLinePointer (y)[x * bm.pixelStride]; };
    if (at (middle, middle) != 0)
        return {};
    int x0 = middle, x1 = middle, y0 = middle, y1 = middle; // inclusive
    while (x0 > 0 && at (x0 - 1, middle) == 0) --x0;
    while (x1 < bm.width - 1 && at (x1 + 1, middle) == 0) ++x1;
    while (y0 > 0 && at (middle, y0 - 1) == 0) --y0;
    while (y1 < bm.height - 1 && at (middle, y1 + 1) == 0) ++y1;

    // Rounded corners can reach into the corners of that cross: shrink until all of it is 0.
    auto allZero = [&]
    {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                if (at (x, y) != 0)
                    return false;
        return true;
    };
    while (! allZero())
    {
        x0 = std::min (x0 + 1, middle), x1 = std::max (x1 - 1, middle);
        y0 = std::min (y0 + 1, middle), y1 = std::max (y1 - 1, middle);
        if (x0 == middle && x1 == middle && y0 == middle && y1 == middle)
            return {};
    }
    return { x0, y0, x1 - x0 + 1, y1 - y0 + 1 };
}
} // namespace

void drawRoundedShadow (juce::Graphics& g, juce::Rectangle<float> r, float cornerReach,
                        std::function<juce::Path (juce::Rectangle<float>)> const& shapeOf, juce::Colour colour,
                        int radius, juce::Point<int> offset, juce::Rectangle<float> covered)
{
    // juce::DropShadow blurs an image of the whole shape, 2 x radius passes each way: over a
    // large screen that is tens of milliseconds, a visible stall whenever a layer is drawn
    // again. Away from its corners the shape is the same in every column and every row, and
    // so is its blur; so the blur runs on a copy with the middle cut out (an integer number of
    // pixels, so what is left is rasterised exactly as before), and the middle of the mask is
    // filled back in from the copy's middle row and column: the same bytes as DropShadow.
    const auto shape = shapeOf (r);
    // Cropped to the clip as DropShadow crops it, so the blur's edges fall where they always did.
    const auto area = (shape.getBounds().getSmallestIntegerContainer() + offset)
                          .expanded (radius + 1)
                          .getIntersection (g.getClipBounds().expanded (radius + 1));
    if (area.getWidth() <= 2 || area.getHeight() <= 2 || radius <= 0)
        return;

    // Columns (rows) further than `keep` from both ends of the area are all alike after the
    // blur: the shape's corners reach cornerReach in, the blur 2 x radius further.
    const int keep = radius + 1 + (int) std::ceil (cornerReach) + 3 * radius + 4;
    const int cutX = juce::jmax (0, area.getWidth() - (2 * keep + 1));
    const int cutY = juce::jmax (0, area.getHeight() - (2 * keep + 1));
    const int w = area.getWidth() - cutX, h = area.getHeight() - cutY;

    juce::Image small (juce::Image::SingleChannel, w, h, true);
    {
        juce::Graphics g2 (small);
        g2.setColour (juce::Colours::white);
        g2.fillPath (shapeOf (r.withSize (r.getWidth() - (float) cutX, r.getHeight() - (float) cutY)),
                     juce::AffineTransform::translation ((float) (offset.x - area.getX()), (float) (offset.y - area.getY())));
    }
    blurMask (small, 2 * radius);

    juce::Image mask = small;
    if (cutX > 0 || cutY > 0)
    {
        mask = juce::Image (juce::Image::SingleChannel, area.getWidth(), area.getHeight(), false);
        const juce::Image::BitmapData from (small, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData to (mask, juce::Image::BitmapData::writeOnly);
        const int midY = cutY > 0 ? keep : h;
        for (int y = 0; y < area.getHeight(); ++y)
        {
            const int sy = y < midY ? y : (y >= area.getHeight() - (h - midY - 1) ? y - cutY : midY);
            const uint8_t* src = from.getLinePointer (sy);
            uint8_t* dst = to.getLinePointer (y);
            if (cutX == 0)
            {
                std::memcpy (dst, src, (size_t) w);
                continue;
            }
            std::memcpy (dst, src, (size_t) keep);
            std::memset (dst + keep, src[keep], (size_t) (cutX + 1));
            std::memcpy (dst + keep + cutX + 1, src + keep + 1, (size_t) keep);
        }
    }

    // Drawing the mask costs by its area (four times that at scale 2), yet a screen's inner
    // shadow is empty in its middle and a plate's shadow is hidden under the plate there.
    juce::Graphics::ScopedSaveState state (g);
    if (cutX > 0 && cutY > 0)
    {
        const auto hole = emptyMiddle (small, keep);
        if (! hole.isEmpty())
        {
            // One pixel in from its edges, so that scaled drawing, which blends neighbours,
            // loses nothing.
            const juce::Rectangle<int> full (hole.getX(), hole.getY(), hole.getWidth() + cutX, hole.getHeight() + cutY);
            g.excludeClipRegion (full.translated (area.getX(), area.getY()).reduced (1));
        }
    }
    if (! covered.isEmpty())
    {
        const auto left = (int) std::ceil (covered.getX()), top = (int) std::ceil (covered.getY());
        const auto right = (int) std::floor (covered.getRight()), bottom = (int) std::floor (covered.getBottom());
        if (right > left && bottom > top)
            g.excludeClipRegion ({ left, top, right - left, bottom - top });
    }
    // Filling the colour through the mask would resample the whole mask over the clip's
    // bounds, the empty middle included, however the clip is cut. A tinted image is resampled
    // only where the clip lets it through: along the edges.
    g.drawImageAt (tinted (mask, colour), area.getX(), area.getY());
}

void drawScreen (juce::Graphics& g, juce::Rectangle<float> r, float c)
{
    juce::Path screen;
    screen.addRoundedRectangle (r, c);
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff07090b), r.getY(),
                                                       juce::Colour (0xff12161a), r.getBottom()));
    g.fillPath (screen);

    {
        // An inner shadow: a thick ring just outside the edge casts its shadow inwards, and
        // the clip keeps only what falls inside the screen.
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (screen);
        auto ringOf = [c] (juce::Rectangle<float> area)
        {
            juce::Path ring;
            ring.addRoundedRectangle (area.getX() - 1.5f, area.getY() - 1.5f, juce::jmax (0.0f, area.getWidth() + 3.0f),
                                      juce::jmax (0.0f, area.getHeight() + 3.0f), c + 1.0f);
            juce::Path stroke;
            juce::PathStrokeType (3.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)
                .createStrokedPath (stroke, ring);
            return stroke;
        };
        drawRoundedShadow (g, r, c + 4.0f, ringOf, juce::Colour (0xf2000000), 9, { 0, 3 });
        g.setColour (juce::Colours::black);
        g.fillPath (ringOf (r));
    }

    g.setColour (juce::Colour (0x0fffffff));
    g.fillRect (r.getX() + c, r.getBottom(), r.getWidth() - 2.0f * c, 1.0f);
}

void drawPlate (juce::Graphics& g, juce::Rectangle<float> r, juce::String const& heading, juce::String const& note)
{
    auto plateOf = [] (juce::Rectangle<float> area)
    {
        juce::Path p;
        p.addRoundedRectangle (area, 8.0f);
        return p;
    };
    const auto plate = plateOf (r);
    drawRoundedShadow (g, r, 8.0f, plateOf, juce::Colour (0x66000000), 8, { 0, 3 }, r.reduced (8.0f));
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff23282f), r.getY(),
                                                       juce::Colour (0xff1c2026), r.getBottom()));
    g.fillPath (plate);

    const juce::Rectangle<float> inner (r.getX() + 1.0f, r.getY() + 1.0f, juce::jmax (0.0f, r.getWidth() - 2.0f),
                                        juce::jmax (0.0f, r.getHeight() - 2.0f));
    {
        juce::Graphics::ScopedSaveState state (g);
        juce::Path clip;
        clip.addRoundedRectangle (inner, 7.0f);
        g.reduceClipRegion (clip);
        g.setColour (juce::Colour (0x12ffffff));
        g.fillRect (inner.getX(), inner.getY(), inner.getWidth(), 1.0f);
    }

    g.setColour (oltrane::surface::groundLo);
    g.drawRoundedRectangle (r.getX() + 0.5f, r.getY() + 0.5f, juce::jmax (0.0f, r.getWidth() - 1.0f),
                            juce::jmax (0.0f, r.getHeight() - 1.0f), 7.5f, 1.0f);

    // The header line only exists on a plate tall enough to have a header.
    const auto header = juce::jmin (inner.getHeight(), 36.0f);
    g.setColour (groove);
    g.fillRect (inner.getX(), inner.getY() + 35.0f, inner.getWidth(), juce::jmax (0.0f, header - 35.0f));

    const auto middle = inner.getY() + juce::jmax (0.0f, header - 1.0f) / 2.0f;
    const auto titleFont = oltrane::ui::sansFont (13.0f);
    textAt (g, heading, inner.getX() + 16.0f, middle + 4.5f, face::title, titleFont, juce::Justification::left, 2.6f);
    if (note.isNotEmpty())
        textAt (g, note, inner.getX() + 16.0f + trackedExtent (titleFont, heading, 2.6f) + 12.0f, middle + 4.0f, dim,
                oltrane::ui::sansFont (11.0f), juce::Justification::left, 1.4f);
}

void drawGround (juce::Graphics& g, juce::Rectangle<float> area)
{
    // An elliptical gradient, lighter at the middle of the top edge. The renderer's own radial
    // gradient takes a square root per pixel through a transform: a quarter of a layer's
    // rebuild at scale 2. The two colours are only a dozen levels apart, so each row is a few
    // runs of one colour; the runs are found by comparing the squared distance with the
    // squared thresholds between levels, and the image is drawn one pixel on one pixel.
    const auto w = area.getWidth(), h = area.getHeight();
    const auto rx = 1.2f * w;
    const auto ry = 0.9f * h;
    if (rx <= 0.0f || ry <= 0.0f)
        return;
    const float scale = juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    const int pw = (int) std::ceil (w * scale - 0.001f), ph = (int) std::ceil (h * scale - 0.001f);
    if (pw < 1 || ph < 1)
        return;

    // Where, in squared distance (1 at the ellipse's edge), each level starts.
    const juce::Colour inner (0xff15191e), outer (0xff090b0e);
    std::vector<std::pair<double, juce::PixelRGB>> levels;
    constexpr int steps = 4096;
    for (int i = 0; i <= steps; ++i)
    {
        const double t = (double) i / steps;
        auto channel = [t] (juce::uint8 a, juce::uint8 b)
        { return (juce::uint8) std::floor ((double) a + ((double) b - (double) a) * t); };
        juce::PixelRGB pixel;
        pixel.setARGB (255, channel (inner.getRed(), outer.getRed()), channel (inner.getGreen(), outer.getGreen()),
                       channel (inner.getBlue(), outer.getBlue()));
        if (levels.empty() || levels.back().second.getNativeARGB() != pixel.getNativeARGB())
        {
            const double start = i == 0 ? 0.0 : ((double) i - 0.5) / steps;
            levels.emplace_back (start * start, pixel);
        }
    }

    // Opaque pixels, drawn by copying, not blending; a band of rows at a time, so the pixels
    // are still in the cache when they are copied and no canvas-sized scratch image is made.
    constexpr int bandRows = 32;
    juce::Image band (juce::Image::RGB, pw, std::min (bandRows, ph), false);
    const double sx = 1.0 / (scale * rx), sy = 1.0 / (scale * ry), centre = (double) w * 0.5 * scale;
    for (int top = 0; top < ph; top += bandRows)
    {
        const int rows = std::min (bandRows, ph - top);
        if (rows < band.getHeight())
            band = juce::Image (juce::Image::RGB, pw, rows, false); // the last, shorter band
        {
            const juce::Image::BitmapData bits (band, juce::Image::BitmapData::writeOnly);
            for (int r = 0; r < rows; ++r)
            {
                auto* row = reinterpret_cast<juce::PixelRGB*> (bits.getLinePointer (r));
                const double dy = ((double) (top + r) + 0.5) * sy;
                size_t k = levels.size() - 1;
                for (int x = 0; x < pw; ++x)
                {
                    const double dx = ((double) x + 0.5 - centre) * sx;
                    const double d2 = dx * dx + dy * dy;
                    // The distance falls to the middle, then rises: the level moves a step at a time.
                    while (k > 0 && d2 < levels[k].first)
                        --k;
                    while (k + 1 < levels.size() && d2 >= levels[k + 1].first)
                        ++k;
                    row[x] = levels[k].second;
                }
            }
        }
        // A hundredth of a pixel right and down: a position that rounds to just under a whole
        // pixel would be resampled, and its edges blended, instead of copied.
        const float nudge = 0.01f / scale;
        g.drawImageTransformed (band, juce::AffineTransform::scale (1.0f / scale)
                                          .translated (area.getX() + nudge, area.getY() + (float) top / scale + nudge));
    }
}

void drawLamp (juce::Graphics& g, juce::Point<float> centre, bool lit, juce::Colour colour)
{
    const auto socket = juce::Rectangle<float> (8.0f, 8.0f).withCentre (centre);
    if (lit)
    {
        g.setGradientFill (juce::ColourGradient (colour.withAlpha ((juce::uint8) 0x8c), centre,
                                                 colour.withAlpha ((juce::uint8) 0), centre.translated (10.0f, 0.0f),
                                                 true));
        g.fillEllipse (juce::Rectangle<float> (20.0f, 20.0f).withCentre (centre));
        g.setColour (colour);
        g.fillEllipse (socket);
    }
    else
    {
        g.setColour (juce::Colour (0xff1b2026));
        g.fillEllipse (socket);
        g.setColour (juce::Colour (0xff2c333b));
        g.drawEllipse (socket, 1.0f);
    }
}

juce::Colour levelColour (double level)
{
    struct Stop { double level; juce::Colour colour; };
    static const std::array<Stop, 6> stops { {
        { -40.0, juce::Colour (0xff265ca8) },
        { -26.0, juce::Colour (0xff2ea8c4) },
        { -18.0, juce::Colour (0xff48ce84) },
        { -12.0, juce::Colour (0xffa8de54) },
        { -8.0, juce::Colour (0xffffd646) },
        { -3.0, juce::Colour (0xffff963c) },
    } };

    // No level (NaN) reads as the cold end, like silence.
    if (std::isnan (level) || level <= stops.front().level)
        return stops.front().colour;
    if (level > stops.back().level)
        return stops.back().colour;
    for (size_t i = 1; i < stops.size(); ++i)
        if (stops[i].level >= level)
            return stops[i - 1].colour.interpolatedWith (
                stops[i].colour,
                (float) ((level - stops[i - 1].level) / (stops[i].level - stops[i - 1].level)));
    return stops.back().colour;
}

juce::Colour sectionColour (juce::String const& name)
{
    struct Entry { const char* name; juce::uint32 argb; };
    static constexpr Entry table[] = {
        { "INTRO", 0xff8c96a8 },  { "VERSE", 0xff5b8def }, { "PRE-CHORUS", 0xffc77ddb }, { "CHORUS", 0xffee6b5d },
        { "BRIDGE", 0xff3db8a5 }, { "DROP", 0xffe0559c },  { "OUTRO", 0xffb39a74 },
    };
    for (const auto& entry : table)
        if (name == entry.name)
            return juce::Colour (entry.argb);
    return juce::Colour (table[0].argb);
}
} // namespace face
