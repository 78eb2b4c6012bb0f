#include "editor/Layers.h"

#include "checkrelease/CheckPanel.h"
#include "meters/Instrument.h"
#include "reference/ReferencePanel.h"
#include "reference/TonePanel.h"
#include "uikit/Drawing.h"
#include "uikit/HouseFonts.h"
#include "uikit/Rounding.h"

#include <algorithm>
#include <cmath>

namespace vandle::layers
{
namespace
{
const juce::Colour wellFill { 0xff0d1013 };
const juce::Colour wellEdge { 0xff07080a };
const juce::Colour headerRule { 0xff1b2026 };

void drawWell (juce::Graphics& g, juce::Rectangle<float> r)
{
    g.setColour (wellFill);
    g.fillRoundedRectangle (r, 8.0f);
    g.setColour (wellEdge);
    g.drawRoundedRectangle (r.getX() + 0.5f, r.getY() + 0.5f, std::max (r.getWidth() - 1.0f, 0.0f),
                            std::max (r.getHeight() - 1.0f, 0.0f), 7.5f, 1.0f);
}
} // namespace

void paint (juce::Graphics& g, oltrane::surface::StaticLayer& layer, float w, float h,
            std::function<void (juce::Graphics&)> const& drawParts)
{
    const float c = std::max (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    if (! layer.isCurrentFor (c))
    {
        const int pw = oltrane::roundHalfAway (w * c), ph = oltrane::roundHalfAway (h * c);
        // A zero-sized image asserts; an empty canvas has nothing to cache.
        if (pw < 1 || ph < 1)
            return;
        layer.scale = c;
        // Not cleared: the ground covers every pixel. Opaque, so each paint copies it onto the
        // window's pixels instead of blending it: on a full-window paint that is the larger cost.
        layer.image = juce::Image (juce::Image::RGB, pw, ph, false);
        juce::Graphics lg (layer.image);
        lg.addTransform (juce::AffineTransform::scale (c));
        drawParts (lg);
    }
    if (layer.image.isValid() && ! g.getClipBounds().isEmpty())
        // One image pixel on one physical pixel.
        g.drawImageTransformed (layer.image, juce::AffineTransform::scale (1.0f / layer.scale));
}

bool allTabsFit (float w, float h, float scale) noexcept
{
    // Layers are opaque, 3 bytes a pixel. Four of the design size at scale 2 take 41 MB, of a
    // 2560 x 1600 window at scale 1 49 MB: both keep every tab ready; that window at scale 2
    // would take 197 MB. The editor's whole budget is 150 MB.
    constexpr double budgetBytes = 96.0e6;
    const double pixels = std::ceil ((double) w * scale) * std::ceil ((double) h * scale);
    return 4.0 * 3.0 * pixels <= budgetBytes;
}

void drawCommon (juce::Graphics& g, float w, float h, juce::Rectangle<float> listenArea)
{
    face::drawGround (g, { 0.0f, 0.0f, w, h });
    drawWell (g, listenArea);
}

void drawCheck (juce::Graphics& g, float w, float h, int problemCount)
{
    const float p = std::min (h, 262.0f);
    face::drawPlate (g, { 0.0f, 0.0f, w, std::max (h - 274.0f, 0.0f) }, "SONG", {});
    face::drawPlate (g, { 0.0f, h - p, w, p }, "PROBLEMS", "What it is, where it is and what to do");

    const auto screen = CheckPanel::screenFor (w, h, problemCount);
    face::drawScreen (g, screen, 6.0f);
    const auto font = oltrane::ui::monoFont (10.0f);
    face::textAt (g, "20 kHz", 151.0f, 61.0f, face::dim, font, juce::Justification::right, 0.0f);
    face::textAt (g, "20 Hz", 151.0f, screen.getBottom() - 4.0f, face::dim, font, juce::Justification::right, 0.0f);

    if (problemCount > 0)
    {
        const float top = h - p + 1.0f; // the PROBLEMS plate's inner top
        g.setColour (face::groove);
        g.fillRect (372.0f, top + 36.0f, 1.0f, std::max (std::max (p - 2.0f, 0.0f) - 36.0f, 0.0f));
    }
}

void drawReference (juce::Graphics& g, float w, bool nothingToCompare, juce::Rectangle<float> toneBounds,
                    bool comparisonValid)
{
    const float k = ReferencePanel::headerHeight (nothingToCompare);
    drawWell (g, { 0.0f, 0.0f, w, k });
    if (! nothingToCompare)
    {
        g.setColour (headerRule);
        g.fillRect (1.0f, 61.0f, std::max (w - 2.0f, 0.0f), 1.0f);
    }

    // A tone panel not laid out yet has no plate: its marks would pile up on a screen of no width.
    if (toneBounds.isEmpty())
        return;
    juce::Graphics::ScopedSaveState state (g);
    g.addTransform (juce::AffineTransform::translation (toneBounds.getPosition()));
    face::drawPlate (g, { 0.0f, 0.0f, toneBounds.getWidth(), toneBounds.getHeight() }, "TONE", {});
    const auto plot = TonePanel::plotFor (toneBounds.getWidth(), toneBounds.getHeight(), comparisonValid);
    face::drawScreen (g, plot, 6.0f);
    const auto font = oltrane::ui::monoFont (11.0f);
    for (double hz : meter::scaleHz)
    {
        const auto x = plot.getX() + (float) (std::log10 (hz / 20.0) / 3.0) * plot.getWidth();
        face::textAt (g, frequencyMark (hz), x, plot.getBottom() + 16.0f, face::dim, font,
                      juce::Justification::horizontallyCentred, 0.0f);
    }
}

juce::String frequencyMark (double hz)
{
    if (hz < 1000.0)
        return juce::String ((int) std::floor (hz));
    return juce::String ((int) std::floor (hz / 1000.0)) + "k";
}
} // namespace vandle::layers
