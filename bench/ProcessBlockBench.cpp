// The audio callback with listening idle: 48 kHz, 512-frame blocks. The figure that matters is
// real time per instance on one core: rate / (frames processed per second of CPU).
#include "core/PluginProcessor.h"
#include "SongPlayer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

namespace
{
void processBlockIdle (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    constexpr double rate = 48000.0;
    constexpr int frames = 512;
    VandleProcessor processor;
    host::HostPlayHead head; // the host plays in real time
    head.isPlaying = true;
    head.rate = rate;
    processor.setPlayHead (&head);
    processor.prepareToPlay (rate, frames);

    juce::AudioBuffer<float> buffer (2, frames);
    juce::Random random (1);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i)
            buffer.setSample (c, i, random.nextFloat() - 0.5f);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        processor.processBlock (buffer, midi);
        head.positionSamples += frames;
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.SetItemsProcessed (state.iterations() * frames);
    state.counters["xRealtime"] = benchmark::Counter ((double) state.iterations() * frames / rate, benchmark::Counter::kIsRate);
}
BENCHMARK (processBlockIdle);
} // namespace
