// The editor shell's own costs, on a processor that has measured a song, so the panels hold
// real readings. Targets:
// - a tick (the 60 Hz timer) at most 0.5 ms, median, with one tab shown and the rest hidden;
// - a full repaint of the canvas at most 3 ms at 1080 x 790 and 8 ms at 2560 x 1600 (layers warm)
//   for the shell's own part (REFERENCE with nothing to compare draws almost nothing live);
// - the editor's memory under 150 MB at 2560 x 1600 on a display of scale 2, where four
//   full-size layers alone would take about 200 MB (opaque, 3 bytes a pixel).

#include "DemoMix.h"
#include "SongPlayer.h"
#include "editor/VandleEditor.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <vector>

namespace
{
// Never torn down: at exit the house fonts and JUCE's singletons go in an order of their own,
// and tearing the GUI down among them corrupts the heap.
void needGui()
{
    static auto* gui = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (gui);
}

// The demo mix played through once and measured, shared by every benchmark here.
VandleProcessor& measuredProcessor()
{
    static VandleProcessor* processor = [] {
        needGui();
        auto* p = new VandleProcessor();
        const auto file = juce::File::createTempFile (".wav");
        juce::String error;
        if (host::writeDemoMix (file))
            if (auto reader = host::openSong (file, error))
            {
                host::play (*p, *reader, {}, {});
                host::drain (p->analyser);
            }
        file.deleteFile();
        return p;
    }();
    return *processor;
}

// What a display of `scale` pixels per point would ask of the editor for one frame.
void paintFrame (VandleEditor& editor, juce::Image& target, float scale)
{
    juce::Graphics g (target);
    g.addTransform (juce::AffineTransform::scale (scale));
    editor.paintEntireComponent (g, false);
}

// An editor showing `tab`, painted once and ticked until every layer it keeps is drawn.
std::unique_ptr<VandleEditor> warmEditor (int w, int h, int tab, float scale)
{
    auto editor = std::make_unique<VandleEditor> (measuredProcessor());
    editor->setSize (w, h);
    editor->tabs.onChange (tab);
    juce::Image frame (juce::Image::ARGB, juce::roundToInt ((float) w * scale), juce::roundToInt ((float) h * scale), false);
    paintFrame (*editor, frame, scale);
    for (int i = 0; i < 8; ++i)
        editor->timerCallback();
    paintFrame (*editor, frame, scale);
    return editor;
}

double medianMs (std::vector<double> times)
{
    if (times.empty())
        return 0.0;
    auto middle = times.begin() + (std::ptrdiff_t) (times.size() / 2);
    std::nth_element (times.begin(), middle, times.end());
    return *middle;
}

// The median is the figure: every 15th tick on CHECK (every 60th elsewhere) also runs the
// problem scan, which the mean spreads over the ticks between.
void BM_ShellTick (benchmark::State& state)
{
    auto editor = warmEditor (1080, 790, (int) state.range (0), 1.0f);
    std::vector<double> times;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        editor->timerCallback();
        times.push_back (std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count());
    }
    state.counters["median_ms"] = medianMs (std::move (times));
}

// Per tab: the shell's part is the cached layer and the listening row; the rest is the shown
// panel's live drawing.
void BM_FullRepaint (benchmark::State& state)
{
    const auto w = (int) state.range (0), h = (int) state.range (1);
    auto editor = warmEditor (w, h, (int) state.range (2), 1.0f);
    // An opaque window's back buffer, as the framework makes it on Linux.
    juce::Image frame (juce::Image::RGB, w, h, false);
    for (auto _ : state)
    {
        paintFrame (*editor, frame, 1.0f);
        benchmark::DoNotOptimize (frame.getPixelAt (10, 10));
    }
}

// Resident memory in bytes, as the kernel counts it.
double residentBytes()
{
    std::ifstream statm ("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return (double) resident * 4096.0;
}

double imageBytes (juce::Image const& image)
{
    if (! image.isValid())
        return 0.0;
    const juce::Image::BitmapData bits (image, juce::Image::BitmapData::readOnly);
    return (double) bits.lineStride * (double) bits.height;
}

// Every tab shown once, as a user looks around: the most the editor and its layers held.
void BM_LayerMemory (benchmark::State& state)
{
    measuredProcessor();
    for (auto _ : state)
    {
        const double before = residentBytes();
        auto editor = warmEditor (2560, 1600, 0, 2.0f);
        juce::Image frame (juce::Image::RGB, 5120, 3200, false);
        const double frameBytes = imageBytes (frame);
        double most = 0.0, layers = 0.0;
        for (int tab : { 1, 2, 3, 0 })
        {
            editor->tabs.onChange (tab);
            paintFrame (*editor, frame, 2.0f);
            for (int i = 0; i < 8; ++i)
                editor->timerCallback();
            // The back buffer is the window system's, not the editor's.
            most = std::max (most, residentBytes() - before - frameBytes);
            double held = imageBytes (editor->miniGround);
            for (auto const& layer : editor->layers)
                held += imageBytes (layer.image);
            layers = std::max (layers, held);
        }
        state.counters["layers_MB"] = layers / 1.0e6;
        state.counters["editor_MB"] = most / 1.0e6;
    }
}
} // namespace

BENCHMARK (BM_ShellTick)->DenseRange (0, 3)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_FullRepaint)
    ->ArgNames ({ "w", "h", "tab" })
    ->ArgsProduct ({ { 1080 }, { 790 }, { 0, 1, 2, 3 } })
    ->ArgsProduct ({ { 2560 }, { 1600 }, { 0, 1, 2, 3 } })
    ->Unit (benchmark::kMillisecond);
BENCHMARK (BM_LayerMemory)->Iterations (1)->Unit (benchmark::kMillisecond);
