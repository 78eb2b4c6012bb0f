// The reference strip repaints whole whenever its cursor moves, so a full paint runs up to 60
// times a second while a song plays: at most 1 ms at scale 1 and 2.5 ms at scale 2, for a
// 10-minute reference with four sections and for a 4-hour earlier mix.

#include "reference/ReferenceStrip.h"

#include "analysis/EarlierMix.h"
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

std::vector<float> levels (size_t n)
{
    std::minstd_rand random (3);
    std::uniform_real_distribution<float> level (0.0f, 1.0f);
    std::vector<float> v (n);
    for (auto& x : v)
        x = level (random);
    return v;
}

// The strip as the full window lays it out: 1046 x 113, with the host playing.
struct Strip
{
    VandleProcessor processor;
    ReferenceStrip strip { processor };

    explicit Strip (bool earlierMix)
    {
        needGui();
        constexpr double rate = 48000.0;
        processor.analyser.hostRate = rate;
        if (earlierMix)
        {
            auto mix = std::make_shared<EarlierMix>();
            mix->samplesPerSecond = (int) rate;
            mix->first = 0;
            mix->end = (int64_t) (4 * 3600 * rate);
            mix->held = mix->end;
            mix->overview = levels (EarlierMix::overviewColumns);
            processor.earlier = mix;
            processor.againstEarlier = true;
        }
        else
        {
            auto song = std::make_shared<ReferenceSong>();
            song->file = juce::File ("/songs/A Rather Long Reference Song Title (Extended Mix).wav");
            song->audio.setSize (2, (int) (600 * rate));
            song->overview = levels (ReferenceSong::overviewColumns);
            ReferenceParts parts;
            parts.sections = { { "INTRO", 0.0, 0.1 }, { "VERSE", 0.15, 0.35 }, { "CHORUS", 0.4, 0.6 }, { "BRIDGE", 0.7, 0.9 } };
            parts.active = 2;
            processor.bank.rate = rate;
            processor.bank.wanted[0] = ReferenceBank::Wanted { song->file, parts };
            processor.bank.references[0] =
                std::make_shared<Reference> (song, 0, juce::Range<int> (0, song->audio.getNumSamples()), Summary {});
        }
        strip.setSize (1046, 113);
        strip.update();
    }
};

void paintStrip (benchmark::State& state, bool earlierMix)
{
    Strip s (earlierMix);
    const float scale = (float) state.range (0);
    juce::Image target (juce::Image::ARGB, (int) (1046 * scale), (int) (113 * scale), true);
    for (auto _ : state)
    {
        juce::Graphics g (target);
        g.addTransform (juce::AffineTransform::scale (scale));
        s.strip.paintEntireComponent (g, false);
    }
    benchmark::DoNotOptimize (target.getPixelAt (100, 60));
}

void BM_ReferenceStripPaint (benchmark::State& state) { paintStrip (state, false); }
void BM_ReferenceStripPaintEarlierMix (benchmark::State& state) { paintStrip (state, true); }

// What the tick pays every frame when nothing changed.
void BM_ReferenceStripUpdate (benchmark::State& state)
{
    Strip s (false);
    for (auto _ : state)
        s.strip.update();
}
} // namespace

BENCHMARK (BM_ReferenceStripPaint)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ReferenceStripPaintEarlierMix)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ReferenceStripUpdate)->Unit (benchmark::kMicrosecond);
