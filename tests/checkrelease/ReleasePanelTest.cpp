#include "checkrelease/ReleasePanel.h"
#include "support/Published.h"

#include "core/PluginProcessor.h"
#include "uikit/UiTest.h"

#include <gtest/gtest.h>

namespace
{
bool isRed (juce::Colour c) { return c.getRed() > 200 && c.getGreen() < 120 && c.getBlue() < 110; }
bool isGreen (juce::Colour c) { return c.getGreen() > 150 && c.getRed() < 140; }

int countPixels (const juce::Image& image, juce::Rectangle<int> area, bool (*test) (juce::Colour))
{
    int n = 0;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += test (image.getPixelAt (x, y)) ? 1 : 0;
    return n;
}

// A song measured and encoded, the host stopped: what the panel shows after a play and a stop.
void feedMeasuredSong (ReleasePanel& panel)
{
    panel.song.loudness = -8.0;
    panel.song.truePeak = -0.5;
    panel.peakMax = { -0.6, -0.8 };
    panel.results.generation = 1;
    panel.results.platforms[0] = { release::Encoded::done, 1.2, 30.0 };
    panel.results.platforms[1] = { release::Encoded::done, -1.6, 50.0 };
    panel.results.platforms[2] = { release::Encoded::failed, -std::numeric_limits<double>::infinity(), -1.0 };
    panel.from = 0.0;
    panel.to = 120.0;
    panel.levels.assign (240, 0.5f);
}
} // namespace

TEST (ReleasePanel, GeometryOfTheFullPanelAndANarrowOne)
{
    const auto g = ReleasePanel::geometryFor (1048.0f, 576.0f);
    EXPECT_EQ (g.cardArea (3), juce::Rectangle<float> (795.0f, 0.0f, 253.0f, 96.0f)); // flush with the right edge
    EXPECT_EQ (g.asPlayed(), juce::Rectangle<float> (0.0f, 108.0f, 699.0f, 468.0f));
    EXPECT_EQ (g.checkPlate(), juce::Rectangle<float> (711.0f, 108.0f, 337.0f, 468.0f)); // 12 units right of AS PLAYED
    EXPECT_EQ (g.row (4), juce::Rectangle<float> (728.0f, 297.0f, 303.0f, 36.0f));
    EXPECT_FLOAT_EQ (g.footerY, 109.0f + 466.0f - 49.0f);
    // 466 inside, less the 36 header, 20 for the switch row and 22 for the time labels.
    EXPECT_EQ (g.lane (0, 1), juce::Rectangle<float> (17.0f, 155.0f, 665.0f, 388.0f));
    EXPECT_EQ (g.lane (1, 2), juce::Rectangle<float> (17.0f, 349.0f, 665.0f, 194.0f));
    EXPECT_EQ (ReleasePanel::Geometry::screenOf (g.lane (0, 1)), juce::Rectangle<float> (81.0f, 175.0f, 601.0f, 358.0f));

    // Narrower than the list: the list takes everything, AS PLAYED and its lanes nothing.
    const auto narrow = ReleasePanel::geometryFor (300.0f, 90.0f);
    EXPECT_FLOAT_EQ (narrow.listW, 300.0f);
    EXPECT_FLOAT_EQ (narrow.plateW, 0.0f);
    EXPECT_FLOAT_EQ (narrow.plateH, 0.0f);
    EXPECT_FLOAT_EQ (narrow.laneW, 0.0f);
    EXPECT_FLOAT_EQ (narrow.laneRegion, 0.0f);
    EXPECT_FLOAT_EQ (narrow.footH, 0.0f);
    EXPECT_EQ (ReleasePanel::Geometry::screenOf (narrow.lane (0, 1)).getWidth(), 0.0f);
}

// The feed runs at 60 Hz; only a change of what the panel prints may repaint it.
TEST (ReleasePanel, RepaintsOnlyWhenWhatItShowsChanged)
{
    uitest::needGui();
    VandleProcessor processor;
    ReleasePanel panel (processor);
    EXPECT_TRUE (panel.show()); // the first figures always draw
    EXPECT_FALSE (panel.show());

    // Figures outside the record reach the screen with the next recorded change.
    panel.levels.assign (100, 0.3f);
    panel.peakMax = { -3.0, -4.0 };
    panel.rate = 48000.0;
    EXPECT_FALSE (panel.show());

    struct Case
    {
        const char* name;
        std::function<void()> change;
        bool repaints;
    };
    const Case cases[] {
        { "the first loudness", [&] { panel.song.loudness = -14.01; }, true },
        { "the same tenth", [&] { panel.song.loudness = -14.04; }, false },
        { "the next tenth", [&] { panel.song.loudness = -14.1; }, true },
        { "an encoding finishes", [&] { panel.results.platforms[1].state = release::Encoded::done; }, true },
        { "its peak changes (not recorded)", [&] { panel.results.platforms[1].truePeak = -3.0; }, false },
        { "the heard stretch within the same second", [&] { panel.to = 0.4; }, false },
        { "the heard stretch reaches a new second", [&] { panel.to = 1.2; }, true },
        { "the card", [&] { panel.card = 2; }, true },
        { "the row", [&] { panel.selectedCheck = 4; }, true },
        { "the bounce", [&] { panel.bounce.valid = true; }, true },
        { "the host starts", [&] { testing_support::publishHeard (processor, true, true); }, true },
        { "nothing", [] {}, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.change();
        EXPECT_EQ (panel.show(), c.repaints);
        EXPECT_EQ (panel.shown, panel.shownNow());
    }
}

// A red true peak on the card is what tells the user the encoder pushed the song over.
TEST (ReleasePanel, CardTruePeakTextIsRedOnlyOverTheLimit)
{
    uitest::needGui();
    VandleProcessor processor;
    ReleasePanel panel (processor);
    panel.setSize (1048, 576);
    feedMeasuredSong (panel);
    const auto g = panel.geometry();
    const auto image = uitest::paintImage (1048, 576, [&] (juce::Graphics& gr) { panel.paint (gr); });
    uitest::savePng (image, "release-panel");

    // The true-peak text sits right-aligned on the cards' last line.
    auto peakText = [&] (std::size_t i)
    {
        const auto card = g.cardArea (i);
        return juce::Rectangle<int> ((int) card.getRight() - 120, 70, 104, 14);
    };
    EXPECT_GT (countPixels (image, peakText (0), isRed), 10) << "SPOTIFY +1.2 dBTP is over -1";
    EXPECT_EQ (countPixels (image, peakText (1), isRed), 0) << "APPLE MUSIC -1.6 dBTP is under";
    EXPECT_EQ (countPixels (image, peakText (2), isRed), 0) << "YOUTUBE failed: not measured";
    EXPECT_GT (uitest::inkedPixels (image, peakText (2), 200), 10);
    EXPECT_GT (countPixels (image, peakText (3), isRed), 10) << "TIDAL streams the master: -0.5 is over -1";
}

// The lane: levels at the platform's gain, red above 0 dBFS, and the encoded peak's marker.
TEST (ReleasePanel, LaneDrawsLevelsAtTheGainAndTheMarkerWhereThePeakWas)
{
    uitest::needGui();
    VandleProcessor processor;
    ReleasePanel panel (processor);
    panel.setSize (1048, 576);
    panel.from = 0.0;
    panel.to = 100.0;
    const juce::Rectangle<float> area (17.0f, 155.0f, 665.0f, 200.0f);
    const auto s = ReleasePanel::Geometry::screenOf (area);
    const int mid = (int) s.getCentreY();

    // The first half of the columns peak at +3 dBFS after the gain, the second half at -9.
    std::vector<float> columns (100, 0.25f);
    std::fill (columns.begin(), columns.begin() + 50, 1.0f);
    const release::Play play { -5.0, -14.0 };
    const release::Encoded peak { release::Encoded::done, 0.4, 25.0 }; // a quarter into the stretch

    const auto image = uitest::paintImage (1048, 576, [&] (juce::Graphics& g)
                                           { panel.paintLane (g, area, "YOU", columns, 3.0, play, true, peak); });
    const int quarter = (int) (s.getX() + 0.25f * s.getWidth());
    const int early = (int) (s.getX() + 0.1f * s.getWidth()), late = (int) (s.getX() + 0.8f * s.getWidth());

    EXPECT_TRUE (isRed (image.getPixelAt (early, mid))) << "over 0 dBFS";
    EXPECT_TRUE (isRed (image.getPixelAt (early, (int) s.getY() + 10))) << "red and full height: clipped at 0 dBFS";
    EXPECT_TRUE (isGreen (image.getPixelAt (late, mid)));
    // -9 dB of 0 dBFS is 0.35 of the half height: near the 0 dBFS line there is no curve.
    EXPECT_FALSE (isGreen (image.getPixelAt (late, (int) s.getY() + 12)));
    // The marker (red: +0.4 is over -1) runs the whole screen height, also where the curve is not.
    EXPECT_TRUE (isRed (image.getPixelAt (quarter, (int) s.getBottom() - 3)));
    EXPECT_FALSE (isRed (image.getPixelAt (late, (int) s.getBottom() - 3)));

    // Not measured: neither curve nor marker.
    const auto empty = uitest::paintImage (1048, 576, [&] (juce::Graphics& g)
                                           { panel.paintLane (g, area, "YOU", columns, 3.0, play, false, peak); });
    EXPECT_EQ (countPixels (empty, s.toNearestInt(), isRed), 0);
    EXPECT_EQ (countPixels (empty, s.toNearestInt(), isGreen), 0);
}

TEST (ReleasePanel, ClicksSelectCardsAndRowsButNotTheGaps)
{
    uitest::needGui();
    VandleProcessor processor;
    ReleasePanel panel (processor);
    panel.setSize (1048, 576);
    const auto g = panel.geometry();
    auto click = [&] (float x, float y)
    {
        const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), { x, y }, {}, 0.0f, 0.0f, 0.0f,
                                  0.0f, 0.0f, &panel, &panel, juce::Time(), { x, y }, juce::Time(), 1, false);
        panel.mouseUp (e);
    };
    click (g.cardArea (2).getCentreX(), 50.0f);
    EXPECT_EQ (panel.card, 2u);
    click (g.cardArea (2).getRight() + 6.0f, 50.0f); // the gap
    EXPECT_EQ (panel.card, 2u);
    click (g.row (3).getCentreX(), g.row (3).getCentreY());
    EXPECT_EQ (panel.selectedCheck, 3u);
    click (g.row (3).getCentreX(), 450.0f); // below the rows, in the advice
    EXPECT_EQ (panel.selectedCheck, 3u);
    EXPECT_EQ (panel.shown.card, 2u);
    EXPECT_EQ (panel.shown.selectedCheck, 3u);
}

// A preview follows the card when the new platform can give it, else it stops.
TEST (ReleasePanel, ACardClickCarriesStreamOverAndStopsALossWithNothingToLose)
{
    uitest::needGui();
    VandleProcessor processor;
    ReleasePanel panel (processor);
    panel.setSize (1048, 576);
    testing_support::publishHeard (processor, true, false);
    panel.results.generation = 1;
    for (auto& row : panel.results.platforms)
        row.state = release::Encoded::done;
    const auto g = panel.geometry();
    auto clickCard = [&] (std::size_t i)
    {
        const juce::Point<float> at { g.cardArea (i).getCentreX(), 40.0f };
        const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), at, {}, 0.0f, 0.0f, 0.0f, 0.0f,
                                  0.0f, &panel, &panel, juce::Time(), at, juce::Time(), 1, false);
        panel.mouseUp (e);
    };

    processor.releaseWanted = release::Encoder::Wish { 0, release::Hear::stream };
    clickCard (3);
    ASSERT_TRUE (processor.releaseWanted.has_value());
    EXPECT_EQ (processor.releaseWanted->platform, 3u);
    EXPECT_EQ (processor.releaseWanted->hear, release::Hear::stream);
    EXPECT_TRUE (panel.hear.buttons[1]->getToggleState());
    EXPECT_TRUE (panel.hear.buttons[1]->isEnabled());
    EXPECT_FALSE (panel.hear.buttons[2]->isEnabled()) << "TIDAL is lossless: no LOSS";

    clickCard (0);
    processor.hearRelease (0, release::Hear::loss);
    clickCard (3);
    EXPECT_FALSE (processor.releaseWanted.has_value());
    EXPECT_TRUE (panel.hear.buttons[0]->getToggleState()) << "back on MASTER";
}

TEST (ReleasePanel, PreviewsWaitForATransportAndAnEncoding)
{
    uitest::needGui();
    VandleProcessor processor;
    ReleasePanel panel (processor);
    panel.showHearing();
    EXPECT_TRUE (panel.hear.buttons[0]->isEnabled());
    EXPECT_FALSE (panel.hear.buttons[1]->isEnabled());
    EXPECT_FALSE (panel.hear.buttons[2]->isEnabled());
    EXPECT_TRUE (panel.hear.buttons[0]->getToggleState());

    testing_support::publishHeard (processor, true, false);
    panel.results.generation = 2;
    panel.results.platforms[0].state = release::Encoded::failed;
    panel.showHearing();
    EXPECT_FALSE (panel.hear.buttons[1]->isEnabled()) << "SPOTIFY's encoding failed";
    panel.results.platforms[0].state = release::Encoded::done;
    panel.showHearing();
    EXPECT_TRUE (panel.hear.buttons[1]->isEnabled());
    EXPECT_TRUE (panel.hear.buttons[2]->isEnabled());
}

// The verdict's low half counts the rows to fix; a cut tail is one.
TEST (ReleasePanel, VerdictCountsTheRowsToFix)
{
    uitest::needGui();
    VandleProcessor processor;
    ReleasePanel panel (processor);
    feedMeasuredSong (panel);
    panel.results.platforms[2].state = release::Encoded::done;
    panel.results.platforms[2].truePeak = -2.0;
    panel.bounce = { true, 200.0, 0.1, -20.0 };
    const auto word = panel.verdict();
    EXPECT_EQ (word >> 32, (std::uint64_t) ReleasePanel::ready);
    EXPECT_EQ (word & 0xffffffffu, 2u) << "SPOTIFY over the limit, and the tail cut";
    EXPECT_EQ (panel.checks().size(), 5u);
    EXPECT_EQ (panel.heardText(), "Heard 0:00 - 2:00");
}

// The screens and plates come from a cached image: a second paint, at scale 2 too, must show
// the same pixels, and a new card must bring its name into the AS PLAYED title.
TEST (ReleasePanel, CachedSurfacesPaintLikeTheFirstTime)
{
    uitest::needGui();
    VandleProcessor processor;
    ReleasePanel panel (processor);
    panel.setSize (1048, 576);
    feedMeasuredSong (panel);
    auto paintAt = [&] (float scale)
    {
        return uitest::paintImage ((int) (1048 * scale), (int) (576 * scale), [&] (juce::Graphics& g)
                                   {
                                       g.addTransform (juce::AffineTransform::scale (scale));
                                       panel.paint (g);
                                   });
    };
    for (const float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        const auto first = paintAt (scale);
        EXPECT_TRUE (uitest::samePixels (first, paintAt (scale)));
        panel.card = 3;
        const auto other = paintAt (scale);
        const juce::Rectangle<int> title ((int) (110 * scale), (int) (115 * scale), (int) (100 * scale), (int) (20 * scale));
        EXPECT_FALSE (uitest::samePixels (first.getClippedImage (title), other.getClippedImage (title)));
        panel.card = 0;
    }
}

// Hidden, the panel lets go of its pictures; shown again, and on a dense display too large to
// keep a copy of its content, it paints what it painted before.
TEST (ReleasePanel, PaintsTheSameAfterHidingAndOnALargeDisplay)
{
    uitest::needGui();
    VandleProcessor processor;
    ReleasePanel panel (processor);
    panel.setSize (1048, 576);
    panel.setVisible (true); // a component starts hidden
    feedMeasuredSong (panel);
    auto paintAt = [&] (float scale)
    {
        return uitest::paintImage ((int) (1048 * scale), (int) (576 * scale), [&] (juce::Graphics& g)
                                   {
                                       g.addTransform (juce::AffineTransform::scale (scale));
                                       panel.paint (g);
                                   });
    };
    const auto shown = paintAt (2.0f);
    panel.setVisible (false);
    panel.setVisible (true);
    EXPECT_TRUE (uitest::samePixels (shown, paintAt (2.0f)));

    // At 4 physical pixels a unit the content is drawn straight each paint: the same picture twice,
    // and it follows a change.
    const auto large = paintAt (4.0f);
    EXPECT_TRUE (uitest::samePixels (large, paintAt (4.0f)));
    panel.card = 3;
    EXPECT_FALSE (uitest::samePixels (large, paintAt (4.0f)));
}

// The panel paints from an image of everything it drew, kept until something it is drawn from
// changes. After each change, with no show() between, a paint must show what a new panel's first
// paint of the same figures shows, and not what was drawn before.
TEST (ReleasePanel, KeptPictureFollowsEveryChange)
{
    uitest::needGui();
    VandleProcessor processor;
    auto paintAt = [] (ReleasePanel& panel, float scale)
    {
        return uitest::paintImage ((int) (1048 * scale), (int) (576 * scale), [&] (juce::Graphics& g)
                                   {
                                       g.addTransform (juce::AffineTransform::scale (scale));
                                       panel.paint (g);
                                   });
    };
    const struct
    {
        const char* name;
        void (*change) (ReleasePanel&);
    } changes[] = {
        { "one level column", [] (ReleasePanel& p) { p.levels[100] = 1.0f; } },
        { "the heard stretch grew", [] (ReleasePanel& p) { p.to = 150.0; } },
        { "an encoding's true peak", [] (ReleasePanel& p) { p.results.platforms[1].truePeak = -0.2; } },
        { "a failed encoding done after all", [] (ReleasePanel& p) { p.results.platforms[2] = { release::Encoded::done, -2.0, 10.0 }; } },
        { "the loudness by a few hundredths", [] (ReleasePanel& p) { p.song.loudness = -8.06; } },
        { "the bounce measured", [] (ReleasePanel& p) { p.bounce = { true, 120.0, 0.0, -80.0 }; } },
        { "the peaks over full scale", [] (ReleasePanel& p) { p.peakMax = { 2.0, 1.0 }; } },
        { "another card", [] (ReleasePanel& p) { p.card = 2; } },
        { "another row", [] (ReleasePanel& p) { p.selectedCheck = 3; } },
    };
    for (const float scale : { 1.0f, 2.0f })
        for (const auto& c : changes)
        {
            SCOPED_TRACE (juce::String (c.name) + " at scale " + juce::String (scale));
            ReleasePanel kept (processor);
            kept.setSize (1048, 576);
            feedMeasuredSong (kept);
            const auto before = paintAt (kept, scale);
            c.change (kept);
            const auto after = paintAt (kept, scale);

            ReleasePanel fresh (processor);
            fresh.setSize (1048, 576);
            feedMeasuredSong (fresh);
            c.change (fresh);
            EXPECT_TRUE (uitest::samePixels (after, paintAt (fresh, scale)));
            EXPECT_FALSE (uitest::samePixels (before, after));
        }
}

// The kept picture holds the cards as paintCard draws them straight, the selected card's outline
// included: nothing of them is lost where the picture's solid insides meet the rims.
TEST (ReleasePanel, KeptPictureShowsTheCardsAsDrawnStraight)
{
    uitest::needGui();
    VandleProcessor processor;
    ReleasePanel panel (processor);
    panel.setSize (1048, 576);
    feedMeasuredSong (panel);
    panel.card = 1;
    const auto geo = panel.geometry();
    for (const float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        auto paintWith = [&] (std::function<void (juce::Graphics&)> draw)
        {
            return uitest::paintImage ((int) (1048 * scale), (int) (576 * scale), [&] (juce::Graphics& g)
                                       {
                                           g.addTransform (juce::AffineTransform::scale (scale));
                                           draw (g);
                                       });
        };
        const auto kept = paintWith ([&] (juce::Graphics& g) { panel.paint (g); });
        const auto straight = paintWith ([&] (juce::Graphics& g)
                                         {
                                             for (std::size_t i = 0; i < release::platformCount; ++i)
                                                 panel.paintCard (g, i);
                                         });
        for (std::size_t i = 0; i < release::platformCount; ++i)
        {
            const auto area = (geo.cardArea (i) * scale).getSmallestIntegerContainer();
            EXPECT_TRUE (uitest::samePixels (kept.getClippedImage (area), straight.getClippedImage (area))) << "card " << i;
        }
    }
}
