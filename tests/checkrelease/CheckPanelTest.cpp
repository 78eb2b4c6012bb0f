#include "checkrelease/CheckPanel.h"
#include "support/Published.h"
#include "checkrelease/ReleasePanel.h"

#include "core/PluginProcessor.h"
#include "editor/ProblemScan.h"
#include "uikit/Palette.h"
#include "uikit/UiTest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

TEST (CheckPanel, ScreenShrinksWithTheProblemLanes)
{
    struct Case { const char* name; float w, h; int problems; juce::Rectangle<float> screen; };
    const Case cases[] = {
        // The full window gives the panel 1048 x 576.
        { "no problems", 1048.0f, 576.0f, 0, { 161, 49, 870, 222 } },
        { "one problem takes 34 more units", 1048.0f, 576.0f, 1, { 161, 49, 870, 188 } },
        { "three problems", 1048.0f, 576.0f, 3, { 161, 49, 870, 136 } },
        { "more lanes than room", 1048.0f, 576.0f, 12, { 161, 49, 870, 0 } },
        { "no size at all", 0.0f, 0.0f, 0, { 161, 49, 0, 0 } },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (CheckPanel::screenFor (c.w, c.h, c.problems), c.screen);
    }
}

TEST (CheckPanel, TimeToXSpansTheScreenAndNeverDividesByZero)
{
    EXPECT_FLOAT_EQ (CheckPanel::xOfTime (10.0, 870.0f, 10, 70), 161.0f);
    EXPECT_FLOAT_EQ (CheckPanel::xOfTime (70.0, 870.0f, 10, 70), 161.0f + 870.0f);
    EXPECT_FLOAT_EQ (CheckPanel::xOfTime (40.0, 870.0f, 10, 70), 161.0f + 435.0f);
    // Nothing heard yet: first and end are both 0.
    EXPECT_FLOAT_EQ (CheckPanel::xOfTime (0.5, 870.0f, 0, 0), 161.0f + 435.0f);
}

TEST (CheckPanel, ListWindowLeavesTheTitleAndHeaderOut)
{
    EXPECT_FLOAT_EQ (CheckPanel::listHeight (576.0f), 186.0f); // 262 - 76
    EXPECT_FLOAT_EQ (CheckPanel::listHeight (100.0f), 24.0f);
    EXPECT_FLOAT_EQ (CheckPanel::listHeight (40.0f), 0.0f);
}

namespace
{
using vandle::ProblemKind;

vandle::Problem problemOf (ProblemKind kind, double at, std::vector<vandle::SongRegion> regions = {}, double value = 0.0)
{
    vandle::Problem p;
    p.kind = kind;
    p.at = at;
    p.value = value;
    p.side = 0;
    p.regions = std::move (regions);
    return p;
}

// A heard song of `count` seconds at one level in every band, none of them older.
void hearSong (CheckPanel& panel, int count, uint8_t byte)
{
    auto picture = std::make_shared<vandle::SongPicture>();
    for (auto& row : picture->bytes)
        row.fill (byte);
    panel.seconds.assign ((size_t) count, {});
    for (auto& s : panel.seconds)
    {
        s.tenths = 10;
        s.picture = byte != 0 ? picture : nullptr;
    }
    panel.pictures.assign ((size_t) count, byte != 0 ? picture.get() : nullptr);
    panel.heard.assign ((size_t) count, true);
    panel.older.assign ((size_t) count, false);
    panel.firstSecond = 0;
    panel.endSecond = std::max (count, 60);
    panel.overview = {};
}

bool near (juce::Colour a, juce::Colour b, int tolerance = 2) // rounding of blended fills
{
    return std::abs (a.getAlpha() - b.getAlpha()) <= tolerance && std::abs (a.getRed() - b.getRed()) <= tolerance
           && std::abs (a.getGreen() - b.getGreen()) <= tolerance && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}
} // namespace

// The full window's panel with two problems: screen 870 x 162 from (161, 49), x(t) = 161 + 8.7 t
// over 100 s, the first lane at y 241.
TEST (CheckPanel, SelectedProblemVeilsTheSongOutsideItsPlaces)
{
    uitest::needGui();
    VandleProcessor processor;
    CheckPanel panel (processor);
    panel.setSize (1048, 576);
    hearSong (panel, 100, 0); // no pictures: the screen itself stays transparent
    panel.problems = { problemOf (ProblemKind::clippedSamples, 25, { { 20, 30 } }, 12),
                       problemOf (ProblemKind::sideHeavy, 70, { { 70, 75 } }, 2.1) };
    panel.selected = 0;

    auto image = uitest::snapshot (panel);
    const juce::Colour veil (0x6b06080b);
    EXPECT_TRUE (near (image.getPixelAt (250, 120), veil)) << "before the place";
    EXPECT_EQ (image.getPixelAt (380, 120).getAlpha(), 0) << "the place itself stays clear";
    EXPECT_TRUE (near (image.getPixelAt (700, 120), veil)) << "after the place";
    EXPECT_EQ (image.getPixelAt (334, 120), face::over) << "the place's left line";
    EXPECT_EQ (image.getPixelAt (421, 120), face::over) << "its right line";

    // The lane: its mark where the problem is, on the selected lane's fill around it.
    EXPECT_EQ (image.getPixelAt (380, 251), face::over);
    EXPECT_EQ (image.getPixelAt (250, 251), juce::Colour (0xff171c21));
    EXPECT_EQ (image.getPixelAt (800, 251 + 26), juce::Colours::white) << "one side heavy is marked in white";

    // Selecting the balance problem moves the veil and draws its lines in white.
    panel.selected = 1;
    image = uitest::snapshot (panel);
    EXPECT_TRUE (near (image.getPixelAt (380, 120), veil));
    EXPECT_EQ (image.getPixelAt (769, 120), juce::Colours::white); // x(70) - 1
}

TEST (CheckPanel, PlayLineFollowsTheSongWhileTheHostPlays)
{
    uitest::needGui();
    VandleProcessor processor;
    CheckPanel panel (processor);
    panel.setSize (1048, 576);
    hearSong (panel, 100, 0);
    processor.analyser.songTime = 50.0; // x 596 on an 870-wide screen from 161

    testing_support::publishHeard (processor, true, false);
    auto image = uitest::snapshot (panel);
    EXPECT_EQ (image.getPixelAt (596, 150).getAlpha(), 0) << "no play line while stopped";

    testing_support::publishHeard (processor, true, true);
    image = uitest::snapshot (panel);
    for (int y : { 46, 150, 271 }) // from above the screen to one below its bottom (49 + 222)
        EXPECT_EQ (image.getPixelAt (596, y), juce::Colours::white) << y;
    EXPECT_EQ (image.getPixelAt (596, 273).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (598, 150).getAlpha(), 0);
}

TEST (CheckPanel, CleanLineNamesTheChecksThatFoundNothing)
{
    uitest::needGui();
    VandleProcessor processor;
    CheckPanel panel (processor);
    panel.setSize (1048, 576);
    hearSong (panel, 100, 0);
    const juce::Point<int> dot { 17, 564 }; // 315 + 36 + 224 - 11

    panel.problems = { problemOf (ProblemKind::dcOffset, 0, {}, -56) };
    auto image = uitest::snapshot (panel);
    EXPECT_EQ (image.getPixelAt (dot.x, dot.y), face::normal);
    EXPECT_GT (uitest::inkedPixels (image, { 30, 552, 331, 16 }), 50) << "the words after the dot";

    // With nothing found there is no list and no line, only the all-clear in the advice pane.
    panel.problems.clear();
    image = uitest::snapshot (panel);
    EXPECT_EQ (image.getPixelAt (dot.x, dot.y).getAlpha(), 0);
    EXPECT_GT (uitest::inkedPixels (image, { 21, 365, 300, 19 }), 50) << "the all-clear title";
}

TEST (CheckPanel, OlderPassesShowDimmerThanTheNewest)
{
    uitest::needGui();
    VandleProcessor processor;
    CheckPanel panel (processor);
    panel.setSize (1048, 576);
    hearSong (panel, 100, 180);
    for (int s = 0; s < 50; ++s)
        panel.older[(size_t) s] = true;
    // A ragged model from the tick: older flags of another length and an end past the seconds.
    panel.older.resize (70, false);
    panel.endSecond = 120;

    const auto image = uitest::snapshot (panel);
    const auto older = image.getPixelAt (161 + 7 * 25, 150), newer = image.getPixelAt (161 + 7 * 75, 150);
    EXPECT_EQ (newer.getAlpha(), 255);
    EXPECT_LT (older.getBrightness(), newer.getBrightness() * 0.7f);
    EXPECT_EQ (image.getPixelAt (161 + 7 * 110, 150).getAlpha(), 0) << "past the seconds held";

    // The whole picture with a selected true peak's three places and the hover line, to look at.
    panel.problems = { problemOf (ProblemKind::truePeakOver, 30.5, { { 10, 11 }, { 30, 31 }, { 80, 81 } }, 0.6),
                       problemOf (ProblemKind::sideHeavy, 60, { { 55, 70 } }, 2.1) };
    panel.selected = 0;
    panel.hoverX = 400.0f;
    uitest::savePng (uitest::snapshot (panel), "check-panel-older");
}

TEST (CheckPanel, HoverAndSelectionFollowTheMouse)
{
    uitest::needGui();
    VandleProcessor processor;
    CheckPanel panel (processor);
    panel.setSize (1048, 576);
    hearSong (panel, 5, 0); // heard 0:00 to 0:05, shown to 1:00
    panel.problems = { problemOf (ProblemKind::clippedSamples, 1, { { 1, 2 } }), problemOf (ProblemKind::mixDropsInMono, 3, { { 3, 4 } }) };

    auto move = [&] (float x, float y)
    {
        const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), { x, y }, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                  &panel, &panel, juce::Time(), { x, y }, juce::Time(), 1, false);
        panel.mouseMove (e);
    };
    move (200.0f, 100.0f);
    EXPECT_FLOAT_EQ (panel.hoverX, 200.0f);
    move (161.0f + 870.0f * 6.0f / 60.0f, 100.0f); // past the song map's end
    EXPECT_FLOAT_EQ (panel.hoverX, -1.0f);
    move (500.0f, 49.0f + 162.0f + 27.0f + 26.0f + 5.0f); // over the second lane
    EXPECT_EQ (panel.selected, 1);
    move (500.0f, 400.0f); // off the lanes and cards: the selection stays
    EXPECT_EQ (panel.selected, 1);
    move (20.0f, 360.0f); // the first card
    EXPECT_EQ (panel.selected, 0);
}

TEST (CheckPanel, HearItStopsItsOwnPlaceAndNeedsAPlaceToStart)
{
    uitest::needGui();
    VandleProcessor processor;
    CheckPanel panel (processor);
    panel.setSize (1048, 576);
    hearSong (panel, 100, 0);
    panel.problems = { problemOf (ProblemKind::clippedSamples, 25, { { 20, 30 } }) };

    // Nothing recorded and no transport: the place is refused and nothing changes.
    panel.hearItClicked();
    EXPECT_FALSE (panel.hearing);
    EXPECT_FALSE (processor.listeningState().placeAsked());

    // A place of its own is playing: the click stops it and asks for the plain mix.
    auto& listening = processor.listeningState();
    listening.askPlace (1, processor.generation());
    listening.ask (vandle::Source::comparison, processor.generation());
    panel.hearing = true;
    panel.hearItClicked();
    EXPECT_FALSE (panel.hearing);
    EXPECT_FALSE (listening.placeAsked());
    EXPECT_EQ (listening.word (vandle::ListeningState::Word::source), ((uint64_t) processor.generation() << 32) | 1u);

    panel.selected = 3; // beyond the list
    panel.hearItClicked();
    EXPECT_FALSE (panel.hearing);
}

// A bounced song with a clipped burst and a DC offset, scanned as the editor's tick scans it:
// the panel shows a card for each, and HEAR IT on the DC offset plays from the first heard second.
TEST (CheckPanel, RealScanShowsItsCards)
{
    uitest::needGui();
    VandleProcessor processor;
    MixAnalyser& a = processor.analyser;
    constexpr double rate = 48000.0;
    a.prepare (rate);
    constexpr int block = 4800;
    std::vector<float> left (block), right (block);
    MixAnalyser::Place place;
    place.position = (int64_t) (20 * rate); // first heard at 0:20
    place.offline = true;
    for (int64_t f = 0; f < (int64_t) (40 * rate); f += block)
    {
        for (int i = 0; i < block; ++i)
        {
            const auto t = (double) (f + i) / rate;
            const float tone = 0.3f * (float) std::sin (6.283185307179586 * 220.0 * t);
            const bool burst = t >= 10.0 && t < 11.0;
            left[(size_t) i] = burst ? 1.0f : tone + 0.02f;
            right[(size_t) i] = burst ? 1.0f : tone;
        }
        const float* mix[2] = { left.data(), right.data() };
        a.write (mix, mix, block, place, true);
        place.position += block;
    }
    for (int i = 0; i < 10000 && a.pending() > 0; ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    std::this_thread::sleep_for (std::chrono::milliseconds (30));

    vandle::ScannedSong song;
    a.readSong ([&song] (const vandle::SongMap& map, const vandle::SongLoudness& loudness) { vandle::copySong (song, map, loudness); });
    song.problems = vandle::findProblems (song.seconds);
    vandle::CheckModel model;
    vandle::updateCheckModel (model, song, 1000, 576.0f);

    CheckPanel panel (processor);
    panel.setSize (1048, 576);
    panel.problems = model.problems;
    panel.seconds = model.seconds;
    panel.pictures = model.pictures;
    panel.heard = model.heard;
    panel.older = model.older;
    panel.firstSecond = model.firstSecond;
    panel.endSecond = model.endSecond;
    EXPECT_EQ (panel.firstSecond, 20);

    bool clipped = false, dc = false;
    for (const auto& p : panel.problems)
    {
        clipped = clipped || p.kind == ProblemKind::clippedSamples;
        dc = dc || p.kind == ProblemKind::dcOffset;
    }
    EXPECT_TRUE (clipped);
    ASSERT_TRUE (dc);

    const auto image = uitest::snapshot (panel);
    uitest::savePng (image, "check-panel-scan");
    for (size_t i = 0; i < std::min<size_t> (panel.problems.size(), 3); ++i)
        EXPECT_EQ (image.getPixelAt (26, 315 + 44 + 50 * (int) i + 13), face::over) << "card " << i << "'s dot";

    for (size_t i = 0; i < panel.problems.size(); ++i)
        if (panel.problems[i].kind == ProblemKind::dcOffset)
        {
            const auto s = check::hearStretch (panel.problems[i], panel.firstSecond);
            EXPECT_DOUBLE_EQ (s.start, 20.0);
            EXPECT_DOUBLE_EQ (s.end, 24.0);
        }
}

// The release state is what the export gate reads: not measured, playing, encoding, no bounce.
TEST (ReleasePanel, VerdictNamesTheFirstThingThatHoldsTheReleaseBack)
{
    uitest::needGui();
    VandleProcessor processor;
    ReleasePanel panel (processor);
    auto state = [&] { return (std::uint32_t) (panel.verdict() >> 32); };

    EXPECT_EQ (state(), ReleasePanel::notMeasured);
    panel.song.loudness = -70.0;
    EXPECT_EQ (state(), ReleasePanel::notMeasured);
    panel.song.loudness = -14.0;
    testing_support::publishHeard (processor, true, true);
    EXPECT_EQ (state(), ReleasePanel::hostPlaying);
    testing_support::publishHeard (processor, true, false);
    EXPECT_EQ (state(), ReleasePanel::encoding);
    for (auto& row : panel.results.platforms)
        row.state = release::Encoded::done;
    panel.results.platforms[3].state = release::Encoded::notYet; // the lossless platform is never encoded
    EXPECT_EQ (state(), ReleasePanel::noBounce);
    panel.bounce.valid = true;
    EXPECT_EQ (state(), ReleasePanel::ready);
}
