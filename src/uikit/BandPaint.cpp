/*
 * Paints shapes and curves in the four band colours, blended along a logarithmic axis from 20 Hz
 * to 20 kHz. One table of colour stops serves both the fill's cached gradient image and the
 * colours of the stroke, so a line matches the fill beneath it. The area passed in has to span
 * that whole axis for the colours to land on their frequencies.
 */
#include "uikit/BandPaint.h"

#include "uikit/Palette.h"
#include "uikit/Rounding.h"

#include <array>
#include <cmath>

namespace face
{
namespace
{
struct GradientStop { double position; juce::Colour colour; };

// Each band's colour at the geometric centre of its frequency range: 20-120 Hz, 120-800 Hz,
// 800-5000 Hz and 5-20 kHz.
const std::array<GradientStop, 6>& bandStops()
{
    // The 20-120 Hz centre is sqrt(20 x 120), about 49 Hz, and log10(49 / 20) / 3 gives 0.1297.
    // Repeating the outer colours at 0 and 1 keeps both ends flat.
    static const std::array<GradientStop, 6> stops { {
        { 0.0, bandColours[0] },
        { 0.12969187506394061, bandColours[0] },
        { 0.396701873618601, bandColours[1] },
        { 0.6666666666666666, bandColours[2] },
        { 0.8996566681120063, bandColours[3] },
        { 1.0, bandColours[3] },
    } };
    return stops;
}

juce::uint8 alphaByte (float alpha) noexcept
{
    // The negated test sends NaN to 0 along with negative values; both ends are settled before the
    // cast, which could not hold more than 255.
    if (! (alpha > 0.0f))
        return 0;
    if (alpha >= 1.0f)
        return 255;
    return (juce::uint8) oltrane::roundHalfAway (255.0 * alpha);
}
} // namespace

// 20 Hz gives 0, 200 Hz a third and 20 kHz 1. Zero hz gives minus infinity, which
// bandGradientColour takes as position 0.
double bandPosition (double hz) noexcept { return std::log10 (hz / 20.0) / 3.0; }

juce::Colour bandGradientColour (double position)
{
    const auto& stops = bandStops();
    position = std::isfinite (position) ? juce::jlimit (0.0, 1.0, position) : 0.0;
    // Stops at the first stop at or after the position: 0.5 lies between 0.397 and 0.667, so it
    // mixes about 38 % of the third band's colour into the second's.
    for (size_t i = 1; i < stops.size(); ++i)
        if (position <= stops[i].position)
            return stops[i - 1].colour.interpolatedWith (
                stops[i].colour, (float) ((position - stops[i - 1].position) / (stops[i].position - stops[i - 1].position)));
    return stops.back().colour;
}

std::vector<std::pair<int, int>> bandStrokePieces (int count)
{
    std::vector<std::pair<int, int>> pieces;
    // Neighbouring pieces share a point so the line has no gaps: 20 points give 0-8, 8-16 and
    // 16-19. Fewer than two points give no pieces.
    for (int start = 0; start < count - 1; start += 8)
        pieces.emplace_back (start, juce::jmin (start + 8, count - 1));
    return pieces;
}

void BandPaint::fill (juce::Graphics& g, juce::Path const& shape, juce::Rectangle<float> area)
{
    const auto scale = juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    const auto width = (int) std::ceil (area.getWidth() * scale);
    const auto height = (int) std::ceil (area.getHeight() * scale);
    if (width <= 0 || height <= 0)
        return; // JUCE asserts on empty images, and there is nothing to see

    // The image is made again only when the area changes or the scale moves by more than 0.01;
    // otherwise the cached one is reused.
    if (image.isNull() || area != cachedArea || std::abs (scale - cachedScale) > 0.01f)
    {
        cachedArea = area;
        cachedScale = scale;
        image = juce::Image (juce::Image::ARGB, width, height, true);
        juce::Graphics ig (image);

        const auto alpha = alphaByte (fillAlpha);
        juce::ColourGradient across;
        across.point1 = { 0.0f, 0.0f };
        across.point2 = { (float) width, 0.0f };
        for (const auto& stop : bandStops())
            across.addColour (stop.position, stop.colour.withAlpha (alpha));
        ig.setGradientFill (across);
        ig.fillAll();

        // Darkens the lower three quarters progressively.
        const auto shade = oltrane::surface::insetEdge;
        juce::ColourGradient down (shade.withAlpha ((juce::uint8) 0), 0.0f, 0.0f,
                                   shade.withAlpha (alphaByte (shadeAlpha)), 0.0f, (float) height, false);
        down.addColour (0.25, shade.withAlpha ((juce::uint8) 0));
        ig.setGradientFill (down);
        ig.fillAll();
    }

    // The image as the path's fill: one pass over the shape's edges, several times cheaper than
    // clipping to the shape and drawing the image through the clip, with the same pixels.
    juce::Graphics::ScopedSaveState state (g);
    // Uses cachedScale, the scale the image was made at, to bring its pixels back to units before
    // moving it to the area's corner.
    g.setFillType (juce::FillType (image, juce::AffineTransform::scale (1.0f / cachedScale).translated (area.getX(), area.getY())));
    g.fillPath (shape);
}

void BandPaint::stroke (juce::Graphics& g, std::vector<juce::Point<float>> const& points, juce::Rectangle<float> area,
                        float thickness)
{
    for (const auto& [first, last] : bandStrokePieces ((int) points.size()))
    {
        juce::Path piece;
        piece.startNewSubPath (points[(size_t) first]);
        for (int i = first + 1; i <= last; ++i)
            piece.lineTo (points[(size_t) i]);

        // Each piece has a single colour, taken at the middle of its end points, so short pieces
        // are what make the line look like a gradient.
        const auto middle = (points[(size_t) first].x + points[(size_t) last].x) / 2.0f;
        const auto position = area.getWidth() > 0.0f ? (middle - area.getX()) / area.getWidth() : 0.0f;
        g.setColour (bandGradientColour (position));
        // Butt ends stop at the shared points; longer caps would overlap the neighbouring piece
        // and show its colour edge.
        g.strokePath (piece, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
    }
}
} // namespace face
