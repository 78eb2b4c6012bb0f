// The editor's whole 60 Hz tick with the real panels while METERS shows and a song plays.
// Target: median at most 3 ms. Between ticks the processor is fed a tick's worth of a busy mix
// (800 frames at 48 kHz), as a host would, and the analysis thread measures it meanwhile; only
// the tick is timed. The song has played a minute before, so the scan, the release lanes and
// the song map have real work. The tick itself only marks what changed; the second figure adds
// a paint of the whole window at scale 1 after each tick, more than a real frame repaints, so
// it bounds the frame from above.

#include "SongPlayer.h"
#include "core/PluginProcessor.h"
#include "editor/VandleEditor.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>
#include <random>
#include <vector>

namespace
{
// Never torn down, for the same reason as the layer benchmark's.
void needGui()
{
    static auto* gui = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (gui);
}

constexpr double rate = 48000.0;
constexpr int blockFrames = 400; // two blocks a tick

// A processor played by the benchmark: a bass, a chord spread wide and noise, never silent.
struct Song
{
    Song()
    {
        head.rate = rate;
        p.setPlayHead (&head);
        p.setNonRealtime (false);
        p.prepareToPlay (rate, blockFrames);
        p.timerCallback(); // the rate is known from here on
        head.isPlaying = true;
    }
    ~Song() { p.setPlayHead (nullptr); }

    void play (int blocks)
    {
        juce::MidiBuffer midi;
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < blockFrames; ++i)
            {
                const double t = (double) (head.positionSamples + i) / rate;
                const auto bass = 0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * 55.0 * t);
                const auto pad = 0.1 * std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * t);
                const auto air = 0.05 * (unit (random) * 2.0 - 1.0);
                buffer.setSample (0, i, (float) (bass + pad + air));
                buffer.setSample (1, i, (float) (bass - pad + 0.5 * air));
            }
            p.processBlock (buffer, midi);
            head.positionSamples += blockFrames;
        }
    }

    VandleProcessor p;
    host::HostPlayHead head;
    juce::AudioBuffer<float> buffer { 2, blockFrames };
    std::mt19937 random { 5 };
    std::uniform_real_distribution<double> unit { 0.0, 1.0 };
};

void tickWhileMetersShow (benchmark::State& state, bool paint)
{
    needGui();
    Song song;
    for (int second = 0; second < 60; ++second) // a minute already heard, a second at a time so the ring never fills
    {
        song.play ((int) rate / blockFrames);
        host::drain (song.p.analyser);
    }

    song.p.view.room = 0;
    VandleEditor editor (song.p);
    editor.setSize (1080, 790);
    editor.canvasScale = 1.0f;

    std::vector<double> ms;
    for (auto _ : state)
    {
        song.play (2);
        const auto start = std::chrono::steady_clock::now();
        editor.timerCallback();
        if (paint)
            benchmark::DoNotOptimize (editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f));
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime (took.count());
        ms.push_back (took.count() * 1000.0);
    }
    if (ms.empty())
        return;
    std::nth_element (ms.begin(), ms.begin() + (std::ptrdiff_t) (ms.size() / 2), ms.end());
    const double median = ms[ms.size() / 2];
    state.counters["median_ms"] = median;
    std::cerr << (paint ? "editor tick and a whole-window paint" : "editor tick")
              << " while METERS shows and a song plays: median " << median << " ms over " << ms.size()
              << " ticks" << (paint ? " (a bound on a frame: the window repaints only what changed)" : " (target at most 3 ms)")
              << std::endl;
}

void editorTickWhileMetersShow (benchmark::State& state)
{
    tickWhileMetersShow (state, false);
}

void editorTickAndWholePaintWhileMetersShow (benchmark::State& state)
{
    tickWhileMetersShow (state, true);
}
} // namespace

BENCHMARK (editorTickWhileMetersShow)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (600);
BENCHMARK (editorTickAndWholePaintWhileMetersShow)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (300);
