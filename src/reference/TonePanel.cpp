/*
 * Lays out and paints the tone comparison: a difference curve when a comparison is valid, the live
 * spectrum when there is only a recent tone, or a prompt. plotFor is the common source of
 * geometry; the band buttons, the curve area and the painting all derive from it and change with
 * comparison.valid. paint draws the background first, then the curve, then lines, figures and the
 * sentence on top. The difference curve is kept as an image and redrawn only when its inputs
 * change. Its peak numbers are placed last, around rectangles already taken.
 */
#include "reference/TonePanel.h"

#include "analysis/BandFilter.h"
#include "core/PluginProcessor.h"
#include "reference/ToneView.h"
#include "uikit/Drawing.h"
#include "uikit/HouseFonts.h"
#include "uikit/LabelPlacement.h"
#include "uikit/Rounding.h"

#include <algorithm>
#include <cmath>

using vandle::ToneView;

namespace
{
// plotFor returns this same origin as plain numbers, so the two must be changed together.
constexpr float plotLeft = 105.0f, plotTop = 47.0f;
const juce::Colour zeroLine { 0xff8b95a3 };

// Column edges as fractions of the plot: 20 Hz, the crossovers, 20 kHz.
float columnFraction (int edge) noexcept
{
    if (edge <= 0)
        return 0.0f;
    if (edge >= 4)
        return 1.0f;
    // 20 Hz to 20 kHz is three decades, hence the division by 3: a crossover at 200 Hz would lie a
    // third of the way across.
    return (float) (std::log10 (vandle::crossovers[(size_t) edge - 1] / 20.0) / 3.0);
}

// A band's shading on one side, as an alpha byte.
juce::uint8 sideAlpha (double db)
{
    // The clamp comes before the cast, as a value outside 0..255 would wrap round in a byte.
    return (juce::uint8) std::clamp (oltrane::roundHalfAway (ToneView::sideOpacity (db) * 255.0), 0, 255);
}

juce::String levelLabel (double db)
{
    return face::signedNumber (db, 0) + " dB";
}
} // namespace

TonePanel::TonePanel (VandleProcessor& p)
    : bands { { { "SUB + BASS", face::Button::Look::listen },
                { "LOW MID", face::Button::Look::listen },
                { "HIGH MID", face::Button::Look::listen },
                { "TOP", face::Button::Look::listen } } },
      processor (p)
{
    bandPaint.fillAlpha = 0.3f;
    bandPaint.shadeAlpha = 0.0f;
    for (size_t b = 0; b < bands.size(); ++b)
    {
        auto& button = bands[b];
        button.accent = face::bandColours[b];
        button.setTooltip ("Hear only this band. It can be heard in mono or the sides too");
        // A second click on the soloed band ends the solo; the button lights from what the audio
        // thread reports, not from the click.
        button.onClick = [this, b] {
            // Bands count from 1 here because 0 means that no band is soloed.
            const int band = (int) b + 1;
            processor.listenTo ((vandle::Band) (processor.heardBand() == band ? 0 : band));
        };
        addAndMakeVisible (button);
    }
}

TonePanel::~TonePanel() = default;

juce::Rectangle<float> TonePanel::plotFor (float w, float h, bool comparisonValid) noexcept
{
    // Every step is clamped so a panel smaller than its margins gives an empty plot, never a
    // negative one.
    const float bottomArea = comparisonValid ? 123.0f : 42.0f;
    // A valid comparison takes 81 units more below the plot, for the three rows of figures. A
    // panel of 800 x 400 gives a plot of 680 x 205 with a comparison and 680 x 286 without; both
    // start at (105, 47).
    const float innerWidth = std::max (w - 2.0f, 0.0f);
    const float innerHeight = std::max (h - 2.0f, 0.0f);
    const float width = std::max (std::max (innerWidth - 104.0f, 0.0f) - 14.0f, 0.0f);
    float rest = std::max (innerHeight - 36.0f, 0.0f); // under the header
    rest = std::max (rest - bottomArea, 0.0f);
    rest = std::max (rest - 10.0f, 0.0f);
    const float height = std::max (rest - 24.0f, 0.0f); // the frequency labels' room
    return { 105.0f, 47.0f, width, height };
}

juce::Rectangle<int> TonePanel::curveArea (float w, float h, bool comparisonValid) noexcept
{
    // Reaches 70 units past the plot on the left and right, and 2 above and below, for the scale's
    // labels and the stroke's thickness. At 800 wide the right edge would be 855, so it is clipped
    // to the panel.
    const auto plot = plotFor (w, h, comparisonValid);
    const juce::Rectangle<float> area (35.0f, 45.0f, plot.getWidth() + 140.0f, plot.getHeight() + 4.0f);
    return area.getSmallestIntegerContainer().getIntersection (
        juce::Rectangle<float> (0.0f, 0.0f, std::max (w, 0.0f), std::max (h, 0.0f)).getSmallestIntegerContainer());
}

std::pair<float, float> TonePanel::bandSpanFor (int band, float plotWidth) noexcept
{
    const float start = plotLeft + plotWidth * columnFraction (band);
    // The end is never left of the start, so callers can subtract the two without getting a
    // negative width.
    return { start, std::max (start, plotLeft + plotWidth * columnFraction (band + 1)) };
}

std::pair<float, float> TonePanel::bandSpan (int band) const noexcept
{
    return bandSpanFor (band, plotFor ((float) getWidth(), (float) getHeight(), comparison.valid).getWidth());
}

juce::Rectangle<int> TonePanel::bandButtonFor (int band, juce::Rectangle<float> plot) noexcept
{
    // A band from 105 to 305 gives a button at x 116, 179 wide, which ends 10 units before the
    // band does. A band narrower than 21 units gets a button of no width.
    const auto [start, end] = bandSpanFor (band, plot.getWidth());
    const int x = oltrane::roundHalfAway (start + 11.0f);
    const int w = std::max (0, oltrane::roundHalfAway (end - start - 21.0f));
    return { x, oltrane::roundHalfAway (plot.getBottom() + 24.0f), w, 30 };
}

void TonePanel::resized()
{
    // The buttons' height on the panel depends on comparison.valid, so this has to run again when
    // that flips, not only when the size changes. paint reads the buttons' own positions and would
    // otherwise place the figures for the old layout.
    const auto plot = plotFor ((float) getWidth(), (float) getHeight(), comparison.valid);
    for (size_t b = 0; b < bands.size(); ++b)
        bands[b].setBounds (bandButtonFor ((int) b, plot));
}

void TonePanel::paint (juce::Graphics& g)
{
    const float W = (float) getWidth();
    const auto plot = plotFor (W, (float) getHeight(), comparison.valid);
    const float P = plot.getWidth(), Q = plot.getHeight();
    // Fetched once, so the subtitle and the sentence within one paint speak of the same
    // comparison.
    const auto compared = processor.against (reading);

    // The subtitle beside the plate's title, leaving 300 units for the sentence on the right.
    const auto titleFont = oltrane::ui::sansFont (13.0f);
    const float titleEnd = oltrane::ui::lineWidth (titleFont, "TONE") + 4.0f * 2.6f + 12.0f;
    const auto subFont = oltrane::ui::sansFont (11.0f);
    const float room = std::max (0.0f, (W - 34.0f) - titleEnd - 300.0f);
    face::textAt (g, face::fitted (ToneView::subtitle (compared), subFont, room, 1.4f), 17.0f + titleEnd, 22.5f,
                  face::dim, subFont, juce::Justification::left, 1.4f);

    // The range test guards the colour lookup as well as the case of no solo. The tint goes down
    // before the curve, so it lies underneath.
    if (const int solo = processor.heardBand(); solo >= 1 && solo <= 4)
    {
        const auto [a, b] = bandSpanFor (solo - 1, P);
        g.setColour (face::bandColours[(size_t) solo - 1].withAlpha ((juce::uint8) 0x1a));
        g.fillRect (a, plotTop, b - a, Q);
    }

    if (comparison.valid)
        paintDifference (g, plot);
    else if (reading.recent.hasTone)
        paintSpectrum (g, plot);
    else
        face::textAt (g, "Press play", plotLeft + P / 2.0f, plotTop + Q / 2.0f + 5.5f, face::dim,
                      oltrane::ui::sansFont (15.0f), juce::Justification::horizontallyCentred, 0.0f);

    // Drawn after the curve so that its fill does not cover the crossovers.
    g.setColour (face::crossover);
    for (int c = 1; c <= 3; ++c)
        g.fillRect (plotLeft + P * columnFraction (c), plotTop, 1.0f, Q);

    const float buttonsTop = (float) bands[0].getY();
    face::textAt (g, "HEAR", 17.0f, buttonsTop + 19.0f, face::ink, subFont, juce::Justification::left, 1.4f);

    g.setColour (face::groove);
    // The difference of 81 matches the one in plotFor, so the grooves end at the same height in
    // both states: in a panel 400 high the buttons sit at 276 or 357, and 276 + 115 and 357 + 34
    // are both 391.
    const float depth = comparison.valid ? 115.0f : 34.0f;
    for (float x : { plotLeft, plotLeft + P * columnFraction (1), plotLeft + P * columnFraction (2),
                     plotLeft + P * columnFraction (3), plotLeft + P - 1.0f })
        g.fillRect (x, buttonsTop, 1.0f, depth);

    const auto sentenceFont = oltrane::ui::sansFont (13.0f);
    if (comparison.valid)
    {
        paintBands (g, buttonsTop);
        // The source alone is not enough: without a valid comparison there is no correction for
        // the sentence to describe.
        const bool tryHeard = processor.heardSource() == (int) vandle::Source::mixWithTone && compared.valid;
        const auto s = ToneView::sentence (tryHeard, compared.name, comparison.tone);
        // 288 units fit into the 300 that the subtitle leaves free, so the two texts keep at least
        // 12 units between them.
        if (s.text.isNotEmpty())
            face::textAt (g, face::fitted (s.text, sentenceFont, 288.0f, 0.2f), W - 17.0f, 23.0f,
                          s.good ? face::good : face::ink, sentenceFont, juce::Justification::right, 0.2f);
    }
    else if (compared.earlier)
    {
        face::textAt (g, "Play the same place to compare", W - 17.0f, 23.0f, face::ink, sentenceFont,
                      juce::Justification::right, 0.2f);
    }
}

void TonePanel::paintSpectrum (juce::Graphics& g, juce::Rectangle<float> plot)
{
    const float P = plot.getWidth(), Q = plot.getHeight();
    const auto labelFont = oltrane::ui::monoFont (11.0f);
    // The plot spans 66 dB, from -6 at the top to -72 at the bottom, in eleven steps of 6. The
    // lines fall at -18, -30, -42 and -54 dB, and k / 11 must stay in step with the division by 66
    // in yOf.
    for (int k = 2; k <= 8; k += 2)
    {
        const float y = plotTop + Q * (float) k / 11.0f;
        g.setColour (face::rule);
        g.fillRect (plotLeft, y, P, 1.0f);
        face::textAt (g, face::number (-6.0 - 6.0 * k, 0) + " dB", 95.0f, y + 4.0f, face::dim, labelFont,
                      juce::Justification::right, 0.0f);
    }
    if (P <= 0.0f || Q <= 0.0f)
        return;

    juce::Graphics::ScopedSaveState state (g);
    juce::Path clip;
    clip.addRoundedRectangle (plot, 6.0f);
    g.reduceClipRegion (clip);

    // The spectrum gains 1.5 dB per octave around 1 kHz, so a balanced mix reads level.
    auto yOf = [&] (int i) {
        // A level of -45 dB at 4 kHz gains 3 dB for two octaves and becomes -42, which is 36 / 66
        // of the way down. clamp would pass a NaN on into the path, so NaN is sent to the bottom
        // first.
        const double f = ToneView::centreHz (i);
        const double level = reading.spectrumNow[(size_t) i] + 1.5 * std::log2 (f / 1000.0);
        const double t = std::isnan (level) ? 1.0 : std::clamp ((-6.0 - level) / 66.0, 0.0, 1.0);
        return plotTop + Q * (float) t;
    };
    std::vector<juce::Point<float>> points;
    points.reserve (vandle::displayBands + 2);
    // The display bands are plotted at the centres of their columns, so the first and last values
    // are repeated at the plot's edges; otherwise the curve would stop half a column short on each
    // side.
    points.push_back ({ plotLeft, yOf (0) });
    for (int i = 0; i < vandle::displayBands; ++i)
        points.push_back ({ plotLeft + ((float) i + 0.5f) * P / (float) vandle::displayBands, yOf (i) });
    points.push_back ({ plotLeft + P, yOf (vandle::displayBands - 1) });

    // The stroke uses the open list of points, while the fill needs this separate path closed
    // along the bottom.
    juce::Path area;
    area.startNewSubPath (plotLeft, plotTop + Q);
    for (auto p : points)
        area.lineTo (p);
    area.lineTo (plotLeft + P, plotTop + Q);
    area.closeSubPath();
    bandPaint.fill (g, area, plot);
    bandPaint.stroke (g, points, plot, 1.8f);
}

void TonePanel::paintBands (juce::Graphics& g, float y0)
{
    static const char* const rows[] = { "LEVEL", "DYNAMICS", "WIDTH" };
    const auto nameFont = oltrane::ui::sansFont (11.0f);
    const auto numberFont = oltrane::ui::monoFont (14.0f);
    const auto wordFont = oltrane::ui::monoFont (11.0f);
    for (int r = 0; r < 3; ++r)
    {
        // The first row is centred 18 units below the buttons, which are 30 high. The last is at
        // y0 + 102, within the 115 units of the grooves.
        const float cy = y0 + 48.0f + 27.0f * (float) r;
        face::textAt (g, rows[r], 17.0f, cy + 4.0f, face::dim, nameFont, juce::Justification::left, 1.4f);
        for (size_t b = 0; b < bands.size(); ++b)
        {
            // The blend goes into the figures as well as the curve, so both move together while
            // TRY fades in or out. Number, word and emphasis all come from this one value.
            const double v = ToneView::rowValue (r, comparison.bands[b], tryBands[b], tryBlend);
            const bool notable = ToneView::notable (r, v);
            const auto colour = face::bandColours[b];
            const auto text = ToneView::rowNumber (r, v);
            // Taken from the button, so each column of figures stays aligned with the button above
            // it.
            const float x = (float) bands[b].getX();
            face::textAt (g, text, x, cy + 5.0f, notable ? colour : face::ink, numberFont, juce::Justification::left, 0.0f);
            face::textAt (g, ToneView::rowWord (r, v), x + oltrane::ui::lineWidth (numberFont, text) + 10.0f, cy + 5.0f,
                          notable ? colour : face::dim, wordFont, juce::Justification::left, 0.0f);
        }
    }
}

void TonePanel::paintDifference (juce::Graphics& g, juce::Rectangle<float> plot)
{
    const auto scaleOr = ToneView::scaleFor (plot, rangeUp, rangeDown);
    if (! scaleOr)
        return; // no room for a scale: nothing drawn rather than a plot upside down
    const auto& scale = *scaleOr;
    const float P = plot.getWidth(), Q = plot.getHeight();
    // samples carries points and values of the blended curve, while drawn keeps the value per
    // display band for the test at the end.
    const auto drawn = ToneView::drawnCurve (comparison.tone, processor.toneMatch, tryBlend);
    const auto samples = ToneView::samples (drawn, plot, scale);

    // Whole units, so that the image drawn below maps onto the panel without a fractional offset.
    const auto pixels = plot.getSmallestIntegerContainer();
    {
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (pixels);

        g.setColour (juce::Colour (0x09ffffff));
        // Marks the zone within 1 dB of zero, the same limit below which a peak gets no number. y
        // grows downwards, so +1 dB has the smaller y and the height comes out positive.
        const float plusOne = scale.yOf (1.0);
        g.fillRect (plotLeft, plusOne, P, scale.yOf (-1.0) - plusOne);
        g.setColour (face::rule);
        for (double level : scale.gridLevels())
            g.fillRect (plotLeft, scale.yOf (level), P, 1.0f);

        // Drawn at the display's own pixels so fills, strokes and the fade are done once.
        const float pixelScale = std::max (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
        const int iw = oltrane::roundHalfAway ((double) pixels.getWidth() * pixelScale);
        const int ih = oltrane::roundHalfAway ((double) pixels.getHeight() * pixelScale);
        // An image needs at least one pixel each way.
        if (iw <= 0 || ih <= 0)
            return;
        // Holds what the cached image depends on. Anything new that changes the picture has to be
        // added here, or an old image stays on screen.
        const DifferenceInputs inputs { comparison.tone, processor.toneMatch, tryBlend, rangeUp, rangeDown, pixels, pixelScale };
        const bool sameSize = differenceImage.getWidth() == iw && differenceImage.getHeight() == ih;
        const bool current = sameSize && differenceDrawnFrom == inputs;
        if (! current)
        {
            // An image of the right size is used again and must be wiped, since the new curve is
            // painted with translucent colours over whatever is there. A new image is created
            // already clear.
            if (sameSize)
                differenceImage.clear (differenceImage.getBounds());
            else
                differenceImage = juce::Image (juce::Image::ARGB, iw, ih, true);
            differenceDrawnFrom = inputs;

            juce::Path area;
            // The outline returns along the zero line, so the fill lies between the curve and 0
            // dB, on whichever side the curve is.
            area.startNewSubPath (samples.front().point);
            for (const auto& s : samples)
                area.lineTo (s.point);
            area.lineTo (samples.back().point.x, scale.zeroY);
            area.lineTo (samples.front().point.x, scale.zeroY);
            area.closeSubPath();

            // Stretches that run off the scale are dashed instead of solid. createDashedStroke
            // yields the outline of the dashes, which is why they are filled later and not
            // stroked.
            const auto [inside, clipped] = ToneView::insideAndClipped (samples);
            const juce::PathStrokeType stroke (1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::butt);
            juce::Path dashes;
            const float pattern[] = { 4.0f, 4.0f };
            stroke.createDashedStroke (dashes, clipped, pattern, 2);

            {
                juce::Graphics ig (differenceImage);
                // Moves the panel's coordinates to the image's corner, then enlarges them. With
                // the corner at (105, 47) and a scale of 2, the point (155, 97) lands on pixel
                // (100, 100).
                ig.addTransform (juce::AffineTransform::translation ((float) -pixels.getX(), (float) -pixels.getY())
                                     .scaled (pixelScale));
                // Each band paints the whole curve through a clip of its own column, so the colour
                // changes at the crossover without a cap or a break in the line.
                for (int b = 0; b < 4; ++b)
                {
                    const auto [start, end] = bandSpanFor (b, P);
                    // Starting from the zero line makes the range include it even when the band's
                    // curve stays on one side; most is then at least 0 and least at most 0.
                    float top = scale.zeroY, bottom = scale.zeroY;
                    double most = 0.0, least = 0.0;
                    for (const auto& s : samples)
                    {
                        if (s.point.x < start || s.point.x > end)
                            continue;
                        top = std::min (top, s.point.y);
                        bottom = std::max (bottom, s.point.y);
                        if (s.value > most)
                            most = s.value;
                        if (s.value < least)
                            least = s.value;
                    }
                    const auto colour = face::bandColours[(size_t) b];

                    juce::Graphics::ScopedSaveState bandState (ig);
                    // Rounded outwards so that no gap opens between bands: with an edge at 250.4
                    // the left clip ends at 251 and the right one starts at 250.
                    const float x0 = std::floor (start), x1 = std::ceil (end);
                    ig.reduceClipRegion (juce::Rectangle<float> (x0, plotTop, x1 - x0, Q).getSmallestIntegerContainer());

                    // The unit added at each end keeps g1 - g0 at 2 or more, so the division below
                    // is sound even for a flat curve.
                    const float g0 = top - 1.0f, g1 = bottom + 1.0f;
                    juce::ColourGradient shade (colour.withAlpha (sideAlpha (most)), 0.0f, g0, colour.withAlpha (sideAlpha (least)),
                                                0.0f, g1, false);
                    // The shading is faintest at the zero line and takes each side's own strength
                    // outwards. With the zero line at 150 and a curve rising to 90, the gradient
                    // runs from 89 to 151 and this stop sits at 61 / 62.
                    shade.addColour (std::clamp ((double) ((scale.zeroY - g0) / (g1 - g0)), 0.0, 1.0),
                                     colour.withAlpha ((juce::uint8) 0x14));
                    ig.setGradientFill (shade);
                    ig.fillPath (area);
                    ig.setColour (colour);
                    ig.strokePath (inside, stroke);
                    ig.fillPath (dashes);
                }
            } // the image's context is done before its pixels are read

            // The curve's ends fade over the outer third of an octave inside 25 Hz and 18 kHz.
            juce::Image::BitmapData data (differenceImage, juce::Image::BitmapData::readWrite);
            for (int cx = 0; cx < iw; ++cx)
            {
                // Goes back from the centre of an image column to units from the plot's left edge,
                // undoing the scale and the offset used for drawing.
                const double x = ((double) cx + 0.5) / pixelScale + (double) pixels.getX() - plotLeft;
                const float factor = ToneView::fadeFactor (x, P);
                if (factor >= 1.0f)
                    continue;
                // The added 1 makes up for the shift dividing by 256 rather than 255. A factor of
                // 0.5 gives 128, which turns 200 into 100; a factor of 0 gives 1, which turns even
                // 255 into 0.
                const auto k = (juce::uint32) std::floor (255.0f * factor) + 1u;
                for (int cy = 0; cy < ih; ++cy)
                {
                    auto* p = reinterpret_cast<juce::PixelARGB*> (data.getPixelPointer (cx, cy));
                    // The pixels are premultiplied, so the colours have to shrink with the alpha;
                    // otherwise the faded ends would come out too bright.
                    p->setARGB ((juce::uint8) ((p->getAlpha() * k) >> 8), (juce::uint8) ((p->getRed() * k) >> 8),
                                (juce::uint8) ((p->getGreen() * k) >> 8), (juce::uint8) ((p->getBlue() * k) >> 8));
                }
            }
        }

        // drawImage applies the context's current opacity, so it is set to full here to keep an
        // earlier colour's transparency off the image.
        g.setOpacity (1.0f);
        // Shrinks the image back to panel units, so at a display scale of 2 one image pixel meets
        // one display pixel.
        g.drawImage (differenceImage, pixels.getX(), pixels.getY(), pixels.getWidth(), pixels.getHeight(), 0, 0, iw, ih);
    }

    // Drawn after the image, so the line stays visible across the fills.
    g.setColour (zeroLine);
    g.fillRect (plotLeft, scale.zeroY, P, 1.0f);

    const auto scaleFont = oltrane::ui::sansFont (11.0f);
    const juce::String word = processor.againstEarlier.load() ? "BEFORE" : "REF";
    // Rectangles that the peak numbers must keep clear of. The two captions go in first, and each
    // number that is placed adds its own.
    std::vector<juce::Rectangle<float>> taken;
    for (auto [text, baseline] : { std::pair<juce::String, float> { "MORE THAN " + word, 64.0f },
                                   std::pair<juce::String, float> { "LESS THAN " + word, plotTop + Q - 9.0f } })
    {
        face::textAt (g, text, 115.0f, baseline, face::dim, scaleFont, juce::Justification::left, 0.0f);
        taken.push_back ({ 115.0f, baseline - scaleFont.getAscent(), oltrane::ui::lineWidth (scaleFont, text),
                           scaleFont.getHeight() });
    }

    const auto levelFont = oltrane::ui::monoFont (11.0f);
    for (double level : scale.gridLevels())
        face::textAt (g, levelLabel (level), 95.0f, scale.yOf (level) + 4.0f, face::dim, levelFont,
                      juce::Justification::right, 0.0f);
    face::textAt (g, levelLabel (0.0), 95.0f, scale.zeroY + 4.0f, face::dim, levelFont, juce::Justification::right, 0.0f);

    std::vector<juce::Point<float>> curve;
    curve.reserve (samples.size());
    for (const auto& s : samples)
        curve.push_back (s.point);
    // The peaks are picked from the plain difference but tested on the blended curve. So the
    // numbers stay on the same bands while TRY fades, and one disappears once its value falls
    // below 1 dB. A negative band means no peak on that side, and a NaN fails the test.
    const auto [low, high] = ToneView::peakBands (comparison.tone);
    for (int band : { low, high })
        if (band >= 0 && std::abs (drawn[(size_t) band]) >= 1.0)
            paintNumber (g, band, curve, plot, taken);
}

void TonePanel::paintNumber (juce::Graphics& g, int band, std::vector<juce::Point<float>> const& curve,
                             juce::Rectangle<float> plot, std::vector<juce::Rectangle<float>>& taken)
{
    const double v = ToneView::drawnAt (comparison.tone, processor.toneMatch, tryBlend, band);
    // An infinite value passes the caller's test of at least 1 dB, so it is stopped here.
    if (! std::isfinite (v))
        return;
    const auto colour = face::bandColours[(size_t) ToneView::crossoverBand (ToneView::centreHz (band))];
    // With rangeDown at 4, a value of -5.2 dB is off the scale and gets an arrow, while the text
    // still gives the true figure.
    const bool clipped = v > rangeUp || v < -rangeDown;
    const auto font = oltrane::ui::monoFont (15.0f);
    const auto text = face::signedNumber (v, 1) + " dB";
    const float space = oltrane::ui::lineWidth (font, " ");
    // The width includes two spaces for the arrow and the gap after it, so the box found by the
    // placement holds both arrow and text.
    const face::LabelMetrics metrics { oltrane::ui::lineWidth (font, text) + (clipped ? 2.0f * space : 0.0f),
                                       font.getAscent(), font.getHeight() };
    // The same column centre as a band's point in the spectrum, so the number aims for its own
    // peak; the crossover band's span is handed over with it.
    const float preferred = plot.getX() + ((float) band + 0.5f) * plot.getWidth() / (float) vandle::displayBands;
    const auto [x0, x1] = bandSpanFor (ToneView::crossoverBand (ToneView::centreHz (band)), plot.getWidth());
    const auto place = face::placeLabel (plot, x0, x1, preferred, v > 0.0, metrics, curve, taken);
    // No number is drawn when no place is found, and nothing is added to taken.
    if (! place)
        return;

    const float x = place->box.getX(), b = place->anchor.y;
    g.setColour (colour);
    if (clipped)
    {
        // An arrow in front of the number: the difference runs off the scale that way.
        const float baseY = v > 0.0 ? b - 0.5f : b - 9.5f, apexY = v > 0.0 ? b - 9.5f : b - 0.5f;
        // One space wide and 9 units tall above the baseline b. For a positive value the tip is at
        // b - 9.5 and points up, for a negative one at b - 0.5 and points down.
        juce::Path arrow;
        arrow.addTriangle (x, baseY, x + space, baseY, x + space / 2.0f, apexY);
        g.fillPath (arrow);
    }
    face::textAt (g, text, clipped ? x + 2.0f * space : x, b, colour, font, juce::Justification::left, 0.0f);
    // Keeps the next number from landing on this one, so the band painted first has the first
    // choice of place.
    taken.push_back (place->box);
}
