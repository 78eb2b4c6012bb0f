// A full paint of the RELEASE tab: it happens whenever what the tab shows changes (a new
// encoding result, the heard stretch growing by a second), so it must fit well inside a frame.
// Target: at most 5 ms at scale 2, with a measured song, two lanes' worth of curve and a marker.
// BM_ReleasePanelChange times a paint after the heard stretch grew, which draws the figures anew.

#include "checkrelease/ReleasePanel.h"
#include "core/PluginProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

namespace
{
// Never torn down: at exit the house fonts and JUCE's singletons go in an order of their own.
void needGui()
{
    static auto* gui = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (gui);
}

void BM_ReleasePanelPaint (benchmark::State& state)
{
    needGui();
    VandleProcessor processor;
    ReleasePanel panel (processor);
    panel.setSize (1048, 576);
    panel.song.loudness = -9.0;
    panel.song.truePeak = -0.4;
    panel.peakMax = { -0.5, -0.7 };
    panel.results.generation = 1;
    panel.results.platforms[0] = { release::Encoded::done, 0.6, 95.0 };
    panel.results.platforms[1] = { release::Encoded::done, -1.2, 40.0 };
    panel.results.platforms[2] = { release::Encoded::done, -0.8, 130.0 };
    panel.bounce = { true, 212.0, 0.02, -20.0 };
    panel.rate = 48000.0;
    panel.from = 0.0;
    panel.to = 212.0;
    panel.levels.resize (1024);
    for (std::size_t i = 0; i < panel.levels.size(); ++i)
        panel.levels[i] = 0.5f + 0.5f * (float) std::abs (std::sin ((double) i * 0.05));
    panel.selectedCheck = 1;

    const auto scale = (float) state.range (0);
    juce::Image image (juce::Image::ARGB, juce::roundToInt (1048 * scale), juce::roundToInt (576 * scale), true);
    auto paint = [&]
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        panel.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (10, 10));
    };
    // The panel's images are drawn once for a scale; the short runs of a quick check must not
    // time that first paint as if it were every paint.
    paint();
    for (auto _ : state)
        paint();
}

void BM_ReleasePanelChange (benchmark::State& state)
{
    needGui();
    VandleProcessor processor;
    ReleasePanel panel (processor);
    panel.setSize (1048, 576);
    panel.song.loudness = -9.0;
    panel.song.truePeak = -0.4;
    panel.results.generation = 1;
    panel.from = 0.0;
    panel.to = 212.0;
    panel.levels.assign (1024, 0.5f);
    const auto scale = (float) state.range (0);
    juce::Image image (juce::Image::ARGB, juce::roundToInt (1048 * scale), juce::roundToInt (576 * scale), true);
    auto paint = [&]
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        panel.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (10, 10));
    };
    paint();
    for (auto _ : state)
    {
        panel.to += 1.0;
        paint();
    }
}
} // namespace

BENCHMARK (BM_ReleasePanelPaint)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ReleasePanelChange)->Arg (2)->Unit (benchmark::kMillisecond);
