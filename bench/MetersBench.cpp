// What the METERS tab costs per frame. Targets: all four instruments changed in one frame at
// most 5 ms at scale 1 and 10 ms at scale 2 on one core, the spectrum alone at most 2.5 ms at
// scale 1; update of all four at most 0.1 ms a tick; the SONG rebuild at most 1 ms at 144,000 tenths.

#include "core/PluginProcessor.h"
#include "meters/MeterMaths.h"
#include "meters/MetersPanel.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

namespace
{
// Never torn down, for the same reason as the layer benchmark's.
void needGui()
{
    static auto* gui = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (gui);
}

Reading busyReading (int variant)
{
    Reading r;
    const double v = variant * 0.1;
    r.song.loudness = -9.0 - v;
    r.song.truePeak = 0.5;
    r.momentary = -8.0 - v;
    r.shortTerm = -9.5 - v;
    r.momentaryMax = -6.0;
    r.shortTermMax = -7.0;
    r.vu = { 1.0 - v, -2.0 - v };
    r.vuMax = { 2.0, 1.0 };
    r.rms = { -8.0 - v, -9.0 - v };
    r.peak = { -1.5 - v, -2.0 - v };
    r.peakMax = { -0.2, -0.4 };
    r.truePeakMax = { 0.1, -0.3 };
    r.clips = variant;
    r.recent.width = 14.0;
    r.recent.hasTone = true;
    r.correlation = 0.5;
    r.balance = 0.1;
    for (int i = 0; i < vandle::displayBands; ++i)
    {
        r.spectrumNow[(size_t) i] = -20.0 - i * 0.1 - std::sin (i * 0.3 + v) * 4;
        r.spectrumAverage[(size_t) i] = -24.0 - i * 0.1;
        r.spectrumMax[(size_t) i] = -12.0 - i * 0.1;
    }
    r.hasAverage = true;
    for (int k = 0; k < 600; ++k)
        r.moments.push_back ({ -10.0f - (float) std::sin (k * 0.05), -11.0f, (float) k * 0.1f + (float) variant });
    for (int k = 0; k < 2048; ++k)
        r.points.push_back ({ 0.3f * std::sin ((float) (k + variant) * 0.1f), 0.4f * std::cos ((float) k * 0.07f) });
    return r;
}

struct Tab
{
    Tab() { panel.setBounds (0, 0, 1048, 576); }
    VandleProcessor processor;
    MetersPanel panel { processor };
};

// A tick while a song plays: NOW, the momentary loudness, the needles, the bars and the
// goniometer move; the average, the history and the song's figures stay.
Reading playingTick (int variant)
{
    auto r = busyReading (0);
    const double v = variant * 0.1;
    r.momentary = -8.0 - v;
    r.vu = { 1.0 - v, -2.0 - v };
    r.rms = { -8.0 - v, -9.0 - v };
    r.peak = { -1.5 - v, -2.0 - v };
    for (int i = 0; i < vandle::displayBands; ++i)
        r.spectrumNow[(size_t) i] = -20.0 - i * 0.1 - std::sin (i * 0.3 + v) * 4;
    for (int k = 0; k < 2048; ++k)
        r.points[(size_t) k] = { 0.3f * std::sin ((float) (k + variant) * 0.1f), 0.4f * std::cos ((float) k * 0.07f) };
    return r;
}

void paintInstruments (benchmark::State& state, bool spectrumOnly, Reading (*readingFor) (int) = busyReading)
{
    needGui();
    Tab tab;
    const float scale = (float) state.range (0);
    juce::Image image (juce::Image::ARGB, (int) (1048 * scale), (int) (576 * scale), true);
    int variant = 0;
    for (auto _ : state)
    {
        const auto r = readingFor (variant++ % 10);
        for (auto* i : tab.panel.instruments)
            i->update (r);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        for (auto* i : tab.panel.instruments)
        {
            if (spectrumOnly && i != &tab.panel.spectrum)
                continue;
            juce::Graphics::ScopedSaveState s (g);
            g.setOrigin (i->getPosition());
            g.reduceClipRegion (i->getLocalBounds());
            i->paint (g);
        }
    }
}

void BM_MetersAllFourChanged (benchmark::State& state) { paintInstruments (state, false); }
void BM_MetersSpectrumChanged (benchmark::State& state) { paintInstruments (state, true); }
void BM_MetersPlayingTick (benchmark::State& state) { paintInstruments (state, false, playingTick); }

void BM_MetersUpdateAllFour (benchmark::State& state)
{
    needGui();
    Tab tab;
    const auto a = busyReading (0), b = busyReading (1);
    int n = 0;
    for (auto _ : state)
        for (auto* i : tab.panel.instruments)
            i->update ((n++ & 4) != 0 ? a : b);
}

void BM_MetersSongRebuild (benchmark::State& state)
{
    std::vector<vandle::SongLoudness::Tenth> tenths (144000);
    for (size_t k = 0; k < tenths.size(); ++k)
    {
        tenths[k].power = 0.01 * (1.0 + 0.5 * std::sin ((double) k * 0.01));
        tenths[k].pass = k % 5000 < 4900 ? 1 : 0;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize (meter::songColumns (tenths, 1));
}
} // namespace

BENCHMARK (BM_MetersAllFourChanged)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_MetersSpectrumChanged)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_MetersPlayingTick)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_MetersUpdateAllFour)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_MetersSongRebuild)->Unit (benchmark::kMillisecond);
