// What a cached tab background costs to draw again: the frame in which a layer is rebuilt
// (after a resize, a change of a tab's fixed parts, or a move to another display) must not
// visibly stall. Targets: at most 15 ms at scale 1 and 50 ms at scale 2 for a tab.

#include "editor/Layers.h"
#include "editor/VandleEditor.h"
#include "uikit/Drawing.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
// Never torn down: at exit the house fonts and JUCE's singletons go in an order of their own,
// and tearing the GUI down among them corrupts the heap.
void needGui()
{
    static auto* gui = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (gui);
}

// The full window at its design size: the panels' area and the listening row.
constexpr float canvasW = 1080.0f, canvasH = 790.0f;
const juce::Rectangle<float> panels { 16.0f, 142.0f, 1048.0f, 576.0f };
const juce::Rectangle<float> listenRow { 16.0f, 730.0f, 1048.0f, 48.0f };

void drawCheck (juce::Graphics& g)
{
    vandle::layers::drawCommon (g, canvasW, canvasH, listenRow);
    g.setOrigin (panels.getPosition().toInt());
    vandle::layers::drawCheck (g, panels.getWidth(), panels.getHeight(), 3);
}

void drawReference (juce::Graphics& g)
{
    vandle::layers::drawCommon (g, canvasW, canvasH, listenRow);
    g.setOrigin (panels.getPosition().toInt());
    vandle::layers::drawReference (g, panels.getWidth(), false, { 0.0f, 186.0f, panels.getWidth(), 390.0f }, true);
}

// A whole rebuild as the editor's paint does it: the layer is empty, so its image is made and
// drawn, then blitted.
void rebuild (benchmark::State& state, void (*draw) (juce::Graphics&))
{
    needGui();
    const auto scale = (float) state.range (0);
    juce::Image window (juce::Image::ARGB, juce::roundToInt (canvasW * scale), juce::roundToInt (canvasH * scale), false);
    auto once = [&] {
        oltrane::surface::StaticLayer layer;
        juce::Graphics g (window);
        g.addTransform (juce::AffineTransform::scale (scale));
        vandle::layers::paint (g, layer, canvasW, canvasH, draw);
        benchmark::DoNotOptimize (window.getPixelAt (10, 10));
    };
    once(); // the glyph cache warm, as it is in a window that has been open a while
    for (auto _ : state)
        once();
}

void BM_CheckLayer (benchmark::State& state) { rebuild (state, drawCheck); }
void BM_ReferenceLayer (benchmark::State& state) { rebuild (state, drawReference); }

// One screen alone, the size of the CHECK tab's song screen.
void BM_Screen (benchmark::State& state)
{
    needGui();
    const auto scale = (float) state.range (0);
    juce::Image image (juce::Image::ARGB, juce::roundToInt (1048 * scale), juce::roundToInt (300 * scale), true);
    auto once = [&] {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        face::drawScreen (g, { 161.0f, 49.0f, 870.0f, 222.0f }, 6.0f);
        benchmark::DoNotOptimize (image.getPixelAt (10, 10));
    };
    once();
    for (auto _ : state)
        once();
}

// Each tab's layer as the editor rebuilds it: after a layout, for the tab shown, at the design
// size. The meters' instruments draw their own fixed parts, so only the editor shows their cost.
void BM_TabLayer (benchmark::State& state)
{
    needGui();
    const auto tab = (int) state.range (0);
    const auto scale = (float) state.range (1);
    VandleProcessor processor;
    VandleEditor editor (processor);
    editor.setSize ((int) canvasW, (int) canvasH);
    juce::Image scratch (juce::Image::ARGB, 1, 1, false);
    auto once = [&] {
        editor.layers[(size_t) tab].image = {};
        juce::Graphics g (scratch);
        g.addTransform (juce::AffineTransform::scale (scale));
        editor.paintLayer (g, tab);
        benchmark::DoNotOptimize (editor.layers[(size_t) tab].image.getPixelAt (10, 10));
    };
    once();
    for (auto _ : state)
        once();
}
} // namespace

BENCHMARK (BM_Screen)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_CheckLayer)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ReferenceLayer)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_TabLayer)->ArgsProduct ({ { 0, 1, 2, 3 }, { 1, 2 } })->Unit (benchmark::kMillisecond);
