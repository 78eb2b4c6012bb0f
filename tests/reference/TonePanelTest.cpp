#include "reference/TonePanel.h"
#include "support/Published.h"

#include "core/PluginProcessor.h"
#include "reference/ToneView.h"
#include "uikit/Palette.h"
#include "uikit/UiTest.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// A panel 403 high puts the zero line of a 4 / 4 dB scale on a whole pixel: Q = 208,
// 24.5 units per dB, zero at 53 + 98.
constexpr int panelW = 1048, panelH = 403;
constexpr int zeroRow = 151;

struct Harness
{
    Harness()
    {
        uitest::needGui();
        tone.comparison.valid = true;
        for (auto& b : tone.comparison.bands)
            b = { 0.0, 0.0, 0.0 };
        tone.setBounds (0, 0, panelW, panelH);
    }
    juce::Image render() { return uitest::paintImage (tone.getWidth(), tone.getHeight(), [this] (juce::Graphics& g) { tone.paint (g); }); }
    float xOf (double hz) const { return 105.0f + 928.0f * (float) std::log10 (hz / 20.0) / 3.0f; }

    VandleProcessor processor;
    TonePanel tone { processor };
};

// Near a colour: premultiplied pixels compared after unpremultiplying, for one that is mostly
// opaque.
bool near (juce::Colour pixel, juce::Colour want, int tolerance = 24)
{
    return pixel.getAlpha() > 180 && std::abs (pixel.getRed() - want.getRed()) < tolerance
        && std::abs (pixel.getGreen() - want.getGreen()) < tolerance
        && std::abs (pixel.getBlue() - want.getBlue()) < tolerance;
}

int countNear (juce::Image const& image, juce::Colour want, int tolerance)
{
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            n += near (image.getPixelAt (x, y), want, tolerance) ? 1 : 0;
    return n;
}
} // namespace

TEST (TonePanel, LayoutOfBandsAndButtons)
{
    uitest::needGui();
    // The columns meet at the crossovers; the buttons sit inside them under the frequency labels.
    const auto plot = TonePanel::plotFor (1048.0f, 403.0f, true);
    ASSERT_EQ (plot, juce::Rectangle<float> (105.0f, 47.0f, 928.0f, 208.0f));
    const auto [a, b] = TonePanel::bandSpanFor (1, 928.0f);
    EXPECT_NEAR (a, 105.0f + 928.0f * 0.25938374f, 1e-3);
    EXPECT_NEAR (b, 105.0f + 928.0f * 0.53402f, 1e-3);
    EXPECT_EQ (TonePanel::bandSpanFor (3, 928.0f).second, 105.0f + 928.0f);
    EXPECT_EQ (TonePanel::bandButtonFor (0, plot), juce::Rectangle<int> (116, 279, 220, 30));

    // A panel narrower than 120 has no plot and no button width, never a negative one.
    const auto narrow = TonePanel::plotFor (100.0f, 403.0f, true);
    EXPECT_EQ (narrow.getWidth(), 0.0f);
    for (int band = 0; band < 4; ++band)
        EXPECT_EQ (TonePanel::bandButtonFor (band, narrow).getWidth(), 0);
}

// A mix with the reference's tone lies on the zero line; a difference off the scale runs along
// the top limit in 4-on, 4-off dashes of its band's colour.
TEST (TonePanel, DifferenceOnTheZeroLineAndDashedAtTheLimit)
{
    Harness h;
    for (int i = 0; i < 240; ++i)
        h.tone.comparison.tone[(size_t) i] = vandle::ToneView::centreHz (i) > 6500.0 ? 12.0 : 0.0;
    const auto image = h.render();

    const int lowMid = (int) h.xOf (300.0);
    EXPECT_TRUE (near (image.getPixelAt (lowMid, zeroRow), juce::Colour (0xff8b95a3))); // the zero line
    EXPECT_TRUE (near (image.getPixelAt (lowMid, zeroRow - 1), face::bandColours[1]));  // the curve just on it
    for (int row : { zeroRow - 4, zeroRow + 3 })
        EXPECT_LT (image.getPixelAt (lowMid, row).getAlpha(), 16) << row; // only the faint 1 dB zone

    // Along the top limit in the TOP column: dashes of about 4 units with gaps of about 4.
    std::vector<int> runs;
    bool on = false;
    for (int x = (int) h.xOf (8000.0); x < (int) h.xOf (12000.0); ++x)
    {
        const bool lit = near (image.getPixelAt (x, 52), face::bandColours[3]);
        if (runs.empty() || lit != on)
            runs.push_back (0);
        on = lit;
        ++runs.back();
    }
    ASSERT_GE (runs.size(), 8u);
    for (size_t i = 1; i + 1 < runs.size(); ++i) // the first and last are cut by the probe
        EXPECT_NEAR (runs[i], 4, 1) << i;
    EXPECT_LT (image.getPixelAt ((int) h.xOf (10000.0), 49).getAlpha(), 16); // nothing above the limit
}

// The scale labels name what the mix is compared with: the reference or the earlier mix.
TEST (TonePanel, ScaleLabelsSayRefOrBefore)
{
    Harness h;
    const juce::Rectangle<int> beyondRef (115 + 100, 50, 60, 16); // past the end of "MORE THAN REF"
    EXPECT_EQ (uitest::inkedPixels (h.render(), beyondRef, 128), 0);
    h.processor.againstEarlier = true;
    EXPECT_GT (uitest::inkedPixels (h.render(), beyondRef, 128), 20);
}

// A spike off the scale has no room above its top for its number: the number moves sideways,
// as little as it can, to where the spike's flank is low enough, with an arrow in front, in
// the band's colour and inside the band.
TEST (TonePanel, PeakNumberMovesBesideASpikeOffTheScale)
{
    Harness h;
    const int spike = 160; // about 2 kHz, HIGH MID
    h.tone.comparison.tone[(size_t) spike] = 10.0;
    const auto image = h.render();

    const float spikeX = 105.0f + ((float) spike + 0.5f) * 928.0f / 240.0f;
    const auto [start, end] = TonePanel::bandSpanFor (2, 928.0f);
    int beside = 0, outside = 0, far = 0;
    for (int y = 51; y < zeroRow - 6; ++y) // between the plot's inner top and the zero line
        for (int x = 105; x < 1033; ++x)
        {
            if (! near (image.getPixelAt (x, y), face::bandColours[2]))
                continue;
            const float dx = (float) x - spikeX;
            if (x < (int) start || x >= (int) end)
                ++outside;
            else if (dx > 6.0f && dx < 110.0f)
                ++beside; // right of the dashed flank: the arrow and the digits
            else if (std::abs (dx) >= 6.0f)
                ++far;
        }
    EXPECT_GT (beside, 60);
    EXPECT_EQ (outside, 0);
    EXPECT_EQ (far, 0);
}

// The rows' values stand under their band buttons, in the band's colour when notable.
TEST (TonePanel, RowsAreDrawnUnderTheirButtons)
{
    Harness h;
    h.tone.comparison.bands[0].level = -3.0;  // notable: SUB + BASS purple
    h.tone.comparison.bands[2].width = 2.0;   // not notable: ink
    const auto image = h.render();

    auto count = [&] (int band, int row, juce::Colour colour)
    {
        const auto button = h.tone.bands[(size_t) band].getBounds();
        const int cy = button.getY() + 48 + 27 * row;
        int n = 0;
        for (int y = cy - 10; y <= cy + 6; ++y)
            for (int x = button.getX(); x < button.getX() + 120; ++x)
                n += near (image.getPixelAt (x, y), colour) ? 1 : 0;
        return n;
    };
    EXPECT_GT (count (0, vandle::ToneView::level, face::bandColours[0]), 20);
    EXPECT_EQ (count (2, vandle::ToneView::width, face::bandColours[2]), 0);
    EXPECT_GT (count (2, vandle::ToneView::width, face::ink), 20);
}

// The off-screen image is reused while its size stays; a plot with no room draws nothing.
TEST (TonePanel, DifferenceImageIsKeptAndNoRoomDrawsNothing)
{
    Harness h;
    h.render();
    const auto* first = h.tone.differenceImage.getPixelData();
    ASSERT_NE (first, nullptr);
    h.render();
    EXPECT_EQ (h.tone.differenceImage.getPixelData(), first);

    // A drawing made from other figures is made again, in the same image.
    const auto before = h.tone.differenceImage.createCopy();
    h.tone.comparison.tone[100] = 3.0;
    h.render();
    EXPECT_EQ (h.tone.differenceImage.getPixelData(), first);
    EXPECT_FALSE (uitest::samePixels (before, h.tone.differenceImage));

    for (auto [w, hgt] : { std::pair { panelW, 195 + 5 }, std::pair { panelW, 195 + 12 }, std::pair { 119, panelH } })
    {
        SCOPED_TRACE (juce::String (w) + " x " + juce::String (hgt));
        Harness cramped;
        cramped.tone.setBounds (0, 0, w, hgt);
        cramped.tone.comparison.tone.fill (3.0); // would be drawn, upside down on a plot under 12 high
        const auto image = cramped.render();
        EXPECT_TRUE (cramped.tone.differenceImage.isNull());
        // No zero line, no curve, no scale text.
        EXPECT_EQ (countNear (image, juce::Colour (0xff8b95a3), 6), 0);
        for (auto colour : face::bandColours)
            EXPECT_EQ (countNear (image, colour, 24), 0);
    }
}

// A click asks for the band, a click on the soloed band for the full range; the button lights
// only from what the audio thread reports.
TEST (TonePanel, BandButtonsAskForASolo)
{
    Harness h;
    auto askedBand = [&] { return (int) (h.processor.listeningState().word (vandle::ListeningState::Word::band) & 0xffffffffu) - 1; };
    h.tone.bands[2].onClick();
    EXPECT_EQ (askedBand(), 3);
    EXPECT_FALSE (h.tone.bands[2].getToggleState());

    vandle::ListenEngine engine;
    engine.band = 3;
    vandle::TransportState transport;
    transport.live = transport.playing = true;
    h.processor.listeningState().publish (engine, transport, {}, 0.0f);
    h.tone.bands[2].onClick();
    EXPECT_EQ (askedBand(), 0);
    h.tone.bands[0].onClick();
    EXPECT_EQ (askedBand(), 1);
}
