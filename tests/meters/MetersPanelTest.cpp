#include "meters/MetersPanel.h"
#include "support/Published.h"

#include "core/PluginProcessor.h"
#include "meters/MeterMaths.h"
#include "uikit/Drawing.h"
#include "uikit/UiTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace
{
constexpr double inf = std::numeric_limits<double>::infinity();

// Records the repaints an instrument asks for instead of sending them to the window.
template <typename Base>
struct Recorded : Base
{
    using Base::Base;
    void repaintArea (juce::Rectangle<int> area) override { repaints.push_back (area); }
    std::vector<juce::Rectangle<int>> repaints;
};

// What the editor does for METERS: the fixed layer from paintFixed, the live parts over it.
juce::Image render (meter::Instrument& instrument, bool fixed = true, bool live = true)
{
    return uitest::paintImage (instrument.getWidth(), instrument.getHeight(), [&] (juce::Graphics& g)
    {
        if (fixed)
            instrument.paintFixed (g);
        if (live)
            instrument.paint (g);
    });
}

// The editor's harness: a processor and the panel at the design size, fed as the tick does.
struct GuiFirst
{
    GuiFirst() { uitest::needGui(); }
};

struct Harness : GuiFirst
{
    Harness() { panel.setBounds (0, 0, 1048, 576); }
    void tick (Reading const& r)
    {
        for (auto* i : panel.instruments)
            i->update (r);
    }
    juce::Image fixedLayer()
    {
        return uitest::paintImage (panel.getWidth(), panel.getHeight(), [&] (juce::Graphics& g)
        {
            for (auto* i : panel.instruments)
            {
                juce::Graphics::ScopedSaveState s (g);
                g.setOrigin (i->getPosition());
                i->paintFixed (g);
            }
        });
    }
    VandleProcessor processor;
    MetersPanel panel { processor };
};

Reading loudReading()
{
    Reading r;
    r.song.loudness = -9.0;
    r.song.truePeak = 1.2;
    r.momentary = -8.0;
    r.shortTerm = -9.5;
    r.momentaryMax = -6.0;
    r.shortTermMax = -7.0;
    r.vu = { 2.0, -3.0 };
    r.vuMax = { 3.5, 0.3 };
    r.rms = { -6.0, -12.0 };
    r.peak = { -0.5, -3.0 };
    r.peakMax = { 0.0, -1.0 };
    r.truePeakMax = { 1.2, -0.5 };
    r.clips = 12;
    r.recent.width = 12.0;
    r.recent.hasTone = true;
    r.correlation = 0.6;
    r.balance = 0.2;
    for (int i = 0; i < vandle::displayBands; ++i)
    {
        r.spectrumNow[(size_t) i] = -20.0 - i * 0.1;
        r.spectrumAverage[(size_t) i] = -24.0 - i * 0.1;
        r.spectrumMax[(size_t) i] = -12.0 - i * 0.1;
    }
    r.hasAverage = true;
    for (int k = 0; k < 200; ++k)
        r.moments.push_back ({ -10.0f, -11.0f, k * 0.1f });
    for (int k = 0; k < 2048; ++k)
        r.points.push_back ({ 0.3f * std::sin (k * 0.1f), 0.4f * std::cos (k * 0.07f) });
    return r;
}

bool near (juce::Colour a, juce::Colour b, int tolerance = 3)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}
} // namespace

TEST (MetersPanel, PlacesTheInstrumentsAndOpensAndClosesTheTargetMenu)
{
    Harness h;
    EXPECT_EQ (h.panel.loudness.getBounds(), juce::Rectangle<int> (0, 0, 695, 264));
    EXPECT_EQ (h.panel.stereo.getBounds(), juce::Rectangle<int> (707, 0, 341, 264));
    EXPECT_EQ (h.panel.levels.getBounds(), juce::Rectangle<int> (0, 276, 430, 300));
    EXPECT_EQ (h.panel.spectrum.getBounds(), juce::Rectangle<int> (442, 276, 606, 300));

    auto& button = h.panel.loudness.targetButton;
    EXPECT_EQ (button.getRight(), 695 - 17); // 17 from the instrument's right edge
    EXPECT_EQ (h.panel.loudness.selector.getRight(), button.getX() - 14);
    EXPECT_EQ (h.panel.targetMenu.getWidth(), 272);
    EXPECT_EQ (h.panel.targetMenu.getHeight(), 387);

    h.panel.openMenu();
    EXPECT_TRUE (h.panel.targetMenu.isVisible());
    EXPECT_TRUE (h.panel.shade.isVisible());
    EXPECT_EQ (h.panel.targetMenu.getPosition(), juce::Point<int> (button.getRight() - 272, button.getBottom() + 6));
    const auto openedAt = h.panel.targetMenu.getPosition();
    h.panel.shade.onClick(); // a click outside closes it and keeps the target
    EXPECT_FALSE (h.panel.targetMenu.isVisible());
    EXPECT_FALSE (h.panel.shade.isVisible());
    EXPECT_EQ (h.processor.view.aim, 0);
    h.panel.openMenu();
    EXPECT_EQ (h.panel.targetMenu.getPosition(), openedAt);

    // Off: the button is narrower, keeps its right edge and the pick closes the menu.
    const int spotifyWidth = button.getWidth();
    h.panel.targetMenu.pick (-1);
    EXPECT_EQ (h.processor.view.aim, -1);
    EXPECT_FALSE (h.panel.targetMenu.isVisible());
    EXPECT_LT (button.getWidth(), spotifyWidth);
    EXPECT_EQ (button.getRight(), 695 - 17);
    EXPECT_EQ (h.panel.loudness.selector.getRight(), button.getX() - 14);

    // "+" while Spotify is chosen switches to Custom one higher, and the menu stays open.
    h.processor.view.aim = 0;
    h.panel.openMenu();
    h.panel.targetMenu.louder.onClick();
    EXPECT_EQ (h.processor.view.aim, 9);
    EXPECT_EQ (h.processor.view.custom, -8);
    EXPECT_TRUE (h.panel.targetMenu.isVisible());
}

TEST (MetersPanel, FixedLayerIgnoresTheReadingAndTheSettings)
{
    Harness h;
    const auto before = h.fixedLayer();
    h.tick (loudReading());
    h.processor.view.aim = 7;
    h.processor.view.span = true;
    h.processor.view.tilt = false;
    h.tick (loudReading());
    EXPECT_TRUE (uitest::samePixels (before, h.fixedLayer()));

    // The whole tab as the window shows it, for a person to look at.
    auto picture = h.fixedLayer();
    {
        juce::Graphics g (picture);
        h.panel.paintEntireComponent (g, false);
    }
    uitest::savePng (picture, "meters-tab");
}

TEST (MetersPanel, LoudnessTilesStripLampAndBars)
{
    uitest::needGui();
    VandleProcessor processor;
    Recorded<meter::Loudness> loudness (processor);
    loudness.setBounds (0, 0, 695, 264);
    const auto geo = meter::loudnessGeometry (695, 264);

    Reading r = loudReading();
    loudness.update (r);
    auto img = render (loudness);
    const auto integrated = geo.tiles[0];
    // The 3-unit strip along the bottom of INTEGRATED has the song loudness's colour.
    EXPECT_TRUE (near (img.getPixelAt ((int) integrated.getCentreX(), (int) integrated.getBottom() - 2), face::levelColour (-9.0)));
    // A true peak of +1.2 over Spotify's -1 dBTP lights the lamp red.
    const auto tp = geo.tiles[4];
    const auto lamp = img.getPixelAt ((int) (tp.getRight() - 13), (int) (tp.getY() + 14));
    EXPECT_TRUE (near (lamp, face::over, 6));
    // The M bar: -8 LUFS lights the segment at -20.4 and leaves the one at -5.4 dim. At this
    // size a segment is about one unit high, so the probe reads the live layer's alpha.
    const auto live = render (loudness, false, true);
    const auto bar = geo.barM;
    const float seg = bar.getHeight() * 0.6f / 26;
    const auto segmentY = [&] (double v)
    { return (int) std::floor (139 + bar.getHeight() - (float) ((v + 30) / 26) * bar.getHeight() - seg + 0.7f + (seg - 1.2f) / 2); };
    EXPECT_GT (live.getPixelAt ((int) bar.getX() + 10, segmentY (-20.4)).getAlpha(), 100);
    EXPECT_LT (live.getPixelAt ((int) bar.getX() + 10, segmentY (-5.4)).getAlpha(), 30);

    // A quiet true peak leaves the lamp dark.
    r.song.truePeak = -3.0;
    r.momentary = -8.1; // a watched value, so the instrument takes the new reading
    loudness.update (r);
    img = render (loudness);
    EXPECT_FALSE (near (img.getPixelAt ((int) (tp.getRight() - 13), (int) (tp.getY() + 14)), face::over, 60));
}

TEST (MetersPanel, SteadyReadingsRepaintNothing)
{
    uitest::needGui();
    VandleProcessor processor;
    Recorded<meter::Loudness> loudness (processor);
    Recorded<meter::Stereo> stereo (processor);
    Recorded<meter::Levels> levels (processor);
    Recorded<meter::Spectrum> spectrum (processor);
    loudness.setBounds (0, 0, 695, 264);
    stereo.setBounds (0, 0, 341, 264);
    levels.setBounds (0, 0, 430, 300);
    spectrum.setBounds (0, 0, 606, 300);

    auto r = loudReading();
    r.vu = { std::numeric_limits<double>::quiet_NaN(), -inf }; // NaN rests the needle and stays steady
    for (meter::Instrument* i : { (meter::Instrument*) &loudness, (meter::Instrument*) &levels, (meter::Instrument*) &spectrum })
        i->update (r);
    EXPECT_FALSE (loudness.repaints.empty());
    EXPECT_FALSE (levels.repaints.empty());
    EXPECT_FALSE (spectrum.repaints.empty());
    loudness.repaints.clear();
    levels.repaints.clear();
    spectrum.repaints.clear();
    for (int tick = 0; tick < 5; ++tick)
        for (meter::Instrument* i : { (meter::Instrument*) &loudness, (meter::Instrument*) &levels, (meter::Instrument*) &spectrum })
            i->update (r);
    EXPECT_TRUE (loudness.repaints.empty());
    EXPECT_TRUE (levels.repaints.empty());
    EXPECT_TRUE (spectrum.repaints.empty());

    // One value moves: only its part repaints.
    r.vu[0] = -5.0;
    levels.update (r);
    ASSERT_EQ (levels.repaints.size(), 1u);
    EXPECT_EQ (levels.repaints[0], juce::Rectangle<int> (13, 47, 197, 156));
    levels.repaints.clear();
    r.rms[1] = -13.0;
    levels.update (r);
    ASSERT_EQ (levels.repaints.size(), 1u);
    EXPECT_EQ (levels.repaints[0], juce::Rectangle<int> (13, 221, 404, 70));

    r.spectrumNow[100] += 1.0;
    spectrum.update (r);
    ASSERT_EQ (spectrum.repaints.size(), 1u); // no hover and the same average: the header stays
    EXPECT_EQ (spectrum.repaints[0], juce::Rectangle<int> (1, 37, 604, 200));

    // The stereo instrument repaints its goniometer on odd ticks and the screen every sixth.
    std::vector<size_t> counts;
    for (int tick = 0; tick < 6; ++tick)
    {
        stereo.repaints.clear();
        stereo.update (r);
        counts.push_back (stereo.repaints.size());
    }
    // Tick 0 also repaints the whole instrument once for its first header word.
    EXPECT_EQ (counts, (std::vector<size_t> { 1, 1, 0, 1, 0, 2 }));
}

TEST (MetersPanel, GoniometerScaleDecaysInUpdateAndMonoDotsStandOnTheAxis)
{
    uitest::needGui();
    VandleProcessor processor;
    meter::Stereo stereo (processor);
    stereo.setBounds (0, 0, 341, 264);
    Reading r;
    r.recent.width = 0.0;
    r.correlation = 1.0;
    for (int k = 0; k < 2048; ++k)
        r.points.push_back ({ 0.0f, 0.5f * std::sin (k * 0.05f) }); // left equals right
    stereo.update (r);
    const float reach = stereo.reach;
    auto img = render (stereo, false, true);
    render (stereo, false, true);
    EXPECT_FLOAT_EQ (stereo.reach, reach); // painting never moves the scale

    const auto geo = meter::stereoGeometry (341, 264);
    const int cx = (int) geo.centre.x;
    int onAxis = 0, offAxis = 0;
    for (int y = (int) (geo.centre.y - geo.radius); y <= (int) (geo.centre.y + geo.radius); ++y)
        for (int x = (int) (geo.centre.x - geo.radius); x <= (int) (geo.centre.x + geo.radius); ++x)
            if (img.getPixelAt (x, y).getAlpha() > 0)
                (std::abs (x - cx) <= 1 ? onAxis : offAxis)++;
    EXPECT_GT (onAxis, 50);
    EXPECT_EQ (offAxis, 0);
    EXPECT_TRUE (near (img.getPixelAt (cx, (int) geo.centre.y - 20), face::good, 40));
    EXPECT_EQ (meter::widthVerdict (0.0, 1.0), stereo.verdict);

    r.points.clear();
    stereo.update (r);
    EXPECT_FLOAT_EQ (stereo.reach, reach * 0.97f);
}

TEST (MetersPanel, SpectrumVeilsBandsNotSoloedAndReadsSilenceAsNothing)
{
    uitest::needGui();
    VandleProcessor processor;
    meter::Spectrum spectrum (processor);
    spectrum.setBounds (0, 0, 606, 300);
    Reading r = loudReading();
    spectrum.update (r);
    const auto plot = meter::spectrumGeometry (606, 300).plot;
    const auto columnX = [&] (int band) { return (int) (plot.getX() + (meter::bandEdges[(size_t) band] + meter::bandEdges[(size_t) band + 1]) / 2 * plot.getWidth()); };

    processor.view.hidden.set(); // curves hidden, so the probes see only the veils
    spectrum.shownBand = 3;      // HIGH MID soloed
    auto img = render (spectrum, false, true);
    const int y = (int) plot.getY() + 10;
    EXPECT_NEAR (img.getPixelAt (columnX (0), y).getAlpha(), 0xbd, 2);
    EXPECT_NEAR (img.getPixelAt (columnX (3), y).getAlpha(), 0xbd, 2);
    EXPECT_EQ (img.getPixelAt (columnX (2), y).getAlpha(), 0);
    spectrum.shownBand = 0;
    img = render (spectrum, false, true);
    EXPECT_EQ (img.getPixelAt (columnX (0), y).getAlpha(), 0);

    // Silent bands: no readout and no dot rather than NaN.
    processor.view.hidden.reset();
    r.spectrumAverage.fill (-inf);
    r.spectrumNow.fill (-inf);
    r.spectrumMax.fill (-inf);
    spectrum.update (r);
    bool hovering = true;
    EXPECT_FALSE (spectrum.readout (hovering).has_value());
    spectrum.hover = juce::Point<float> (300, 120);
    const auto under = spectrum.readout (hovering);
    ASSERT_TRUE (under.has_value());
    EXPECT_TRUE (hovering);
    EXPECT_FALSE (std::isnan (under->level));
    EXPECT_TRUE (meter::readoutText (*under).contains ("- dB"));
    img = render (spectrum, false, true);
    const int dotX = (int) meter::frequencyX (under->hz, plot);
    for (int yy = (int) plot.getY(); yy < (int) plot.getBottom() - 3; ++yy)
        EXPECT_LT (img.getPixelAt (dotX + 2, yy).getAlpha(), 0xff) << yy; // no white dot anywhere on the line
}

TEST (MetersPanel, LegendFollowsTheReadingAndFlipsHiddenCurves)
{
    uitest::needGui();
    VandleProcessor processor;
    meter::Spectrum spectrum (processor);
    spectrum.setBounds (0, 0, 606, 300);
    EXPECT_TRUE (spectrum.legend().empty());
    EXPECT_EQ (spectrum.help().size(), 2u);
    spectrum.update (loudReading());
    const auto items = spectrum.legend();
    ASSERT_EQ (items.size(), 3u); // no device heard and nothing compared
    EXPECT_EQ (items[2].label, "MAX");
    EXPECT_TRUE (items[2].tooltip.endsWith ("Click to hide it"));
    spectrum.toggleHidden (2);
    EXPECT_TRUE (processor.view.hidden[2]);
    EXPECT_TRUE (spectrum.legend()[2].tooltip.endsWith ("Click to show it"));
    const auto at = spectrum.legendAt (items[1].area.getCentre());
    ASSERT_TRUE (at.has_value());
    EXPECT_EQ (at->index, 1);
    EXPECT_FALSE (spectrum.legendAt ({ 2, 2 }).has_value());
}

TEST (MetersPanel, LevelsLitAndUnlitSegmentsAndLamps)
{
    uitest::needGui();
    VandleProcessor processor;
    meter::Levels levels (processor);
    levels.setBounds (0, 0, 430, 300);
    Reading r;
    r.rms = { -12.0, -inf };
    r.peak = { -6.0, -inf };
    r.peakMax = { 0.0, -inf };
    r.truePeakMax = { 0.5, -inf };
    r.vu = { 0.0, -inf };
    levels.update (r);
    const auto img = render (levels, false, true);
    const float lb = 430 - 232;
    const int y0 = 300 - 70 + 8;
    const auto at = [&] (int d, int row) { return img.getPixelAt ((int) meter::levelX (d, lb) + 1, y0 + 21 * row); };
    EXPECT_EQ (at (-20, 0).getAlpha(), 0xff);           // lit by RMS
    EXPECT_TRUE (near (at (-20, 0), face::levelColour (-20)));
    EXPECT_NEAR (at (-9, 0).getAlpha(), 0x6b, 2);      // lit by the sample peak only
    EXPECT_NEAR (at (-3, 0).getAlpha(), 0x1a, 2);      // unlit
    EXPECT_NEAR (at (-20, 1).getAlpha(), 0x1a, 2);     // silence
    // Clip lamp lit on channel 0 (peak max 0.0 dBFS), dark on channel 1.
    EXPECT_TRUE (near (img.getPixelAt ((int) lb + 51, y0 + 1), face::over, 10));
    EXPECT_FALSE (near (img.getPixelAt ((int) lb + 51, y0 + 21 + 1), face::over, 60));
    EXPECT_EQ (levels.dials[0].value, "0.0");
    EXPECT_EQ (levels.dials[1].value, "-");
}

TEST (MetersPanel, HelpAreasPutMissedOverIntegratedAndNameTheRows)
{
    uitest::needGui();
    VandleProcessor processor;
    meter::Loudness loudness (processor);
    loudness.setBounds (0, 0, 695, 264);
    Reading r = loudReading();
    r.missed = 12;
    loudness.update (r);
    const auto areas = loudness.help();
    EXPECT_TRUE (meter::helpAt (areas, { 150, 60 }).startsWith ("Part of the song was not measured"));
    EXPECT_TRUE (meter::helpAt (areas, { 20, 100 }).startsWith ("Loudness of everything heard since RESET"));
    EXPECT_TRUE (meter::helpAt (areas, { 100, 180 }).startsWith ("Line: short term"));
    EXPECT_TRUE (meter::helpAt (areas, { 640, 130 }).startsWith ("M: momentary")); // 20 above the bars still counts

    meter::Levels levels (processor);
    levels.setBounds (0, 0, 430, 300);
    EXPECT_TRUE (meter::helpAt (levels.help(), { 300, 240 }).startsWith ("PEAK: highest sample"));
    EXPECT_TRUE (meter::helpAt (levels.help(), { 100, 240 }).startsWith ("Bar: RMS"));
    EXPECT_TRUE (meter::helpAt (levels.help(), { 400, 20 }).startsWith ("Samples at or over 0 dBFS"));
}

// The instruments keep pictures of their slower parts. After any change a kept picture must
// show what a fresh instrument draws from the same reading and settings, never the last one.
TEST (MetersPanel, KeptPicturesNeverShowAStaleReading)
{
    Harness h;
    const auto paintLive = [] (meter::Instrument& i) { return render (i, false, true); };
    struct Step
    {
        const char* name;
        std::function<void (Reading&, VandleProcessor&)> change;
    };
    const Step steps[] {
        { "now only", [] (Reading& r, VandleProcessor&) { r.spectrumNow[50] += 6.0; r.momentary = -7.0; r.vu[0] = -1.0; } },
        { "average and maximum", [] (Reading& r, VandleProcessor&) { r.spectrumAverage[120] += 8.0; r.spectrumMax[30] += 3.0; } },
        { "a new moment", [] (Reading& r, VandleProcessor&) { r.moments.push_back ({ -6.0f, -7.0f, 20.0f }); } },
        { "song loudness and true peak", [] (Reading& r, VandleProcessor&) { r.song.loudness = -13.0; r.song.truePeak = -2.0; } },
        { "another target", [] (Reading&, VandleProcessor& p) { p.view.aim = 5; } },
        { "hidden average and tilt", [] (Reading&, VandleProcessor& p) { p.view.hidden.set (1); p.view.tilt = ! p.view.tilt; } },
        { "song view", [] (Reading&, VandleProcessor& p) { p.view.span = true; } },
    };
    auto r = loudReading();
    h.tick (r);
    for (auto* i : h.panel.instruments)
        paintLive (*i); // every picture made once
    for (auto const& step : steps)
    {
        SCOPED_TRACE (step.name);
        step.change (r, h.processor);
        h.tick (r);
        MetersPanel fresh { h.processor };
        fresh.setBounds (h.panel.getBounds());
        for (auto* i : fresh.instruments)
            i->update (r);
        for (int k : { 0, 2, 3 }) // the goniometer's scale follows its own past, and it keeps no picture
        {
            SCOPED_TRACE (k);
            EXPECT_TRUE (uitest::samePixels (paintLive (*h.panel.instruments[(size_t) k]), paintLive (*fresh.instruments[(size_t) k])));
        }
    }
}

// Paint skips the parts a repaint misses; what it does draw inside each region an update asks
// for must be what a whole paint draws there.
TEST (MetersPanel, PaintingARepaintedRegionAloneDrawsWhatAWholePaintDraws)
{
    uitest::needGui();
    VandleProcessor processor;
    Recorded<meter::Stereo> stereo (processor);
    Recorded<meter::Spectrum> spectrum (processor);
    stereo.setBounds (0, 0, 341, 264);
    spectrum.setBounds (0, 0, 606, 300);
    auto r = loudReading();
    for (int tick = 0; tick < 6; ++tick)
    {
        r.spectrumNow[40] += 1.0;
        stereo.update (r);
        spectrum.update (r);
    }
    struct Case
    {
        meter::Instrument* instrument;
        std::vector<juce::Rectangle<int>>* repaints;
    };
    for (auto [instrument, repaints] : { Case { &stereo, &stereo.repaints }, Case { &spectrum, &spectrum.repaints } })
    {
        SCOPED_TRACE (instrument->getWidth());
        ASSERT_FALSE (repaints->empty());
        const auto whole = render (*instrument, false, true);
        for (auto const& area : *repaints)
        {
            SCOPED_TRACE (area.toString());
            const auto part = uitest::paintImage (instrument->getWidth(), instrument->getHeight(), [&] (juce::Graphics& g) {
                g.reduceClipRegion (area);
                instrument->paint (g);
            });
            EXPECT_TRUE (uitest::samePixels (whole.getClippedImage (area).createCopy(), part.getClippedImage (area).createCopy()));
        }
    }
}
