// The REFERENCE tab's costs per frame. Targets: the tone difference paint at most 2 ms at
// scale 1 and 5 ms at scale 2; the tab's upkeep and what it repaints at most 5 ms a frame on
// average while a song plays (the live curve every frame, the whole panel every sixth).

#include "core/PluginProcessor.h"
#include "reference/ReferencePanel.h"
#include "reference/ReferenceUpkeep.h"
#include "reference/TonePanel.h"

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

// A mix a few dB off the reference in broad swings, off the scale in the deep bass.
vandle::Comparison someComparison()
{
    vandle::Comparison c;
    c.valid = true;
    for (size_t i = 0; i < c.tone.size(); ++i)
        c.tone[i] = 3.5 * std::sin ((double) i * 0.05) + (i < 30 ? 9.0 : 0.0);
    for (auto& b : c.bands)
        b = { -1.4, 0.6, 7.0 };
    return c;
}

void BM_ToneDifferencePaint (benchmark::State& state)
{
    needGui();
    VandleProcessor processor;
    TonePanel tone (processor);
    tone.comparison = someComparison();
    tone.rangeUp = 16.0;
    tone.rangeDown = 8.0;
    tone.setBounds (0, 0, 1048, 390); // its size in the full window at the design size
    const auto plot = TonePanel::plotFor (1048.0f, 390.0f, true);

    const auto scale = (float) state.range (0);
    juce::Image image (juce::Image::ARGB, juce::roundToInt (1048 * scale), juce::roundToInt (390 * scale), true);
    int frame = 0;
    for (auto _ : state)
    {
        // A figure that moves every time, so the drawing is made afresh, as when the mix changes.
        tone.comparison.tone[120] = (++frame % 2) != 0 ? 1.0 : 1.5;
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        tone.paintDifference (g, plot);
        benchmark::DoNotOptimize (image.getPixelAt (300, 100));
    }
}

// One frame as the editor runs it while a song plays: the upkeep, then the paint of what it
// asked to repaint (the live curve area on most frames, the whole tone panel every sixth). The
// live spectrum changes every frame, the comparison about every 100 ms, as the recent mix's
// tone does.
void BM_ReferenceTabFrame (benchmark::State& state)
{
    needGui();
    VandleProcessor processor;
    ReferencePanel panel (processor);
    panel.setBounds (0, 0, 1048, 576);
    panel.empty = false;
    panel.resized();

    Reading reading {};
    reading.recent.hasTone = true;
    auto comparison = someComparison();
    vandle::Compared compared;
    compared.valid = true;
    compared.name = "reference";
    compared.part = "WHOLE SONG";

    const auto scale = (float) state.range (0);
    juce::Image image (juce::Image::ARGB, juce::roundToInt (1048 * scale), juce::roundToInt (576 * scale), true);
    int frame = 0;
    for (auto _ : state)
    {
        ++frame;
        for (size_t i = 0; i < reading.spectrumNow.size(); ++i)
            reading.spectrumNow[i] = -30.0 + 6.0 * std::sin ((double) (i + (size_t) frame) * 0.07);
        if (frame % 6 == 3)
            for (size_t i = 0; i < comparison.tone.size(); ++i)
                comparison.tone[i] = 3.5 * std::sin ((double) (i + (size_t) frame) * 0.05) + (i < 30 ? 9.0 : 0.0);
        vandle::upkeepReference (panel, processor, reading, comparison, compared);

        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        const auto whole = frame % 6 == 0;
        const auto area = whole ? panel.tone.getLocalBounds()
                                : TonePanel::curveArea ((float) panel.tone.getWidth(), (float) panel.tone.getHeight(), true);
        g.setOrigin (panel.tone.getPosition());
        g.reduceClipRegion (area);
        panel.tone.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (300, 300));
    }
}
} // namespace

BENCHMARK (BM_ToneDifferencePaint)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ReferenceTabFrame)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);
