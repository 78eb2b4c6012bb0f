// The CHECK tab's costs as the user meets them: rebuilding the song overview (after a scan that
// changed the pictures, a resize or a move to another display) at most 30 ms for a 1-hour song
// at scale 2; a full paint with the overview cached at most 5 ms; the play line's strip, which
// the tick repaints while the song plays, at most 0.5 ms.

#include "checkrelease/CheckPanel.h"

#include "core/PluginProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <random>

namespace
{
// Never torn down: at exit the house fonts and JUCE's singletons go in an order of their own.
void needGui()
{
    static auto* gui = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (gui);
}

constexpr int hour = 3600;

// An hour of seconds, each with its own picture of varied levels, all heard.
void fillHour (std::vector<vandle::SongSecond>& seconds, std::vector<bool>& heard)
{
    std::minstd_rand random (7);
    std::uniform_int_distribution<int> level (60, 220);
    seconds.assign (hour, {});
    for (auto& s : seconds)
    {
        auto picture = std::make_shared<vandle::SongPicture>();
        for (auto& row : picture->bytes)
            for (auto& v : row)
                v = (uint8_t) level (random);
        s.tenths = 10;
        s.picture = std::move (picture);
    }
    heard.assign (hour, true);
}

// The 1048 x 576 panel of the full window: an 870 x 136 screen with three problems.
void BM_CheckOverviewRebuild (benchmark::State& state)
{
    std::vector<vandle::SongSecond> seconds;
    std::vector<bool> heard;
    fillHour (seconds, heard);
    const auto screen = check::layoutFor (1048.0f, 576.0f, 3).screen;
    const float scale = 2.0f;
    for (auto _ : state)
    {
        auto image = check::buildOverview (seconds, heard, 0, hour, (int) (screen.getWidth() * scale), (int) (screen.getHeight() * scale));
        benchmark::DoNotOptimize (image.getPixelAt (10, 10));
    }
}

struct Panel
{
    VandleProcessor processor;
    CheckPanel panel { processor };
    juce::Image target { juce::Image::ARGB, 1048, 576, true };

    Panel()
    {
        needGui();
        panel.setSize (1048, 576);
        fillHour (panel.seconds, panel.heard);
        panel.older.assign (hour, false);
        for (int s = 0; s < 1200; ++s)
            panel.older[(size_t) s] = true;
        panel.endSecond = hour;
        auto problem = [] (vandle::ProblemKind kind, double at, std::vector<vandle::SongRegion> regions)
        {
            vandle::Problem p;
            p.kind = kind;
            p.at = at;
            p.value = -3.0;
            p.regions = std::move (regions);
            return p;
        };
        panel.problems = { problem (vandle::ProblemKind::truePeakOver, 100.5, { { 40, 41 }, { 100, 101 }, { 2000, 2003 } }),
                           problem (vandle::ProblemKind::mixDropsInMono, 500, { { 480, 520 }, { 1500, 1530 } }),
                           problem (vandle::ProblemKind::sideHeavy, 3000, { { 2990, 3020 } }) };
        panel.hoverX = 600.0f;
        // The host plays at 1:00 (x 175), as the audio thread would publish it.
        vandle::ListenEngine engine;
        vandle::TransportState transport;
        transport.live = transport.playing = true;
        processor.listeningState().publish (engine, transport, {}, 0.0f);
        processor.analyser.songTime = 60.0;
        paint (target.getBounds()); // builds the overview at scale 1
    }

    void paint (juce::Rectangle<int> area)
    {
        juce::Graphics g (target);
        g.reduceClipRegion (area);
        panel.paint (g);
    }
};

void BM_CheckPaintCached (benchmark::State& state)
{
    Panel p;
    for (auto _ : state)
    {
        p.paint (p.target.getBounds());
        benchmark::DoNotOptimize (p.target.getPixelAt (10, 10));
    }
}

// The strip the tick repaints for the play line: 5 wide over the SONG plate.
void BM_CheckPlayLine (benchmark::State& state)
{
    Panel p;
    for (auto _ : state)
    {
        p.paint ({ 173, 0, 5, 302 });
        benchmark::DoNotOptimize (p.target.getPixelAt (175, 100));
    }
}
} // namespace

BENCHMARK (BM_CheckOverviewRebuild)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_CheckPaintCached)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_CheckPlayLine)->Unit (benchmark::kMillisecond);
