// The audio callback while the user listens through a device or through TRY: 48 kHz,
// 512-frame blocks, the host playing in real time. As for the idle callback, the figure that
// matters is real time per instance on one core.
#include "core/Comparison.h"
#include "core/ListenEngine.h"
#include "core/PluginProcessor.h"
#include "SongPlayer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
constexpr double rate = 48000.0;
constexpr int frames = 512;

// Runs the callback with the request written once the engine is ready, as the editor would.
template <typename Request>
void listening (benchmark::State& state, Request request)
{
    juce::ScopedJuceInitialiser_GUI juce;
    VandleProcessor processor;
    host::HostPlayHead head;
    head.isPlaying = true;
    head.rate = rate;
    processor.setPlayHead (&head);
    processor.prepareToPlay (rate, frames);

    juce::AudioBuffer<float> input (2, frames), buffer (2, frames);
    juce::Random random (1);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i)
            input.setSample (c, i, 0.5f * (random.nextFloat() - 0.5f));
    juce::MidiBuffer midi;

    const auto play = [&]
    {
        // The device limiters work on what they hear, so each block starts from the same mix.
        buffer.makeCopyOf (input, true);
        processor.processBlock (buffer, midi);
        head.positionSamples += frames;
    };
    for (int b = 0; b < 2; ++b)
        play();
    request (processor);
    for (int b = 0; b < 20; ++b) // past the 5 ms fade
        play();
    if (processor.heardDevice() == 0 && processor.heardSource() == 0)
        state.SkipWithError ("the request was not taken");

    for (auto _ : state)
    {
        play();
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.SetItemsProcessed (state.iterations() * frames);
    state.counters["xRealtime"] = benchmark::Counter ((double) state.iterations() * frames / rate, benchmark::Counter::kIsRate);
}

void throughDevice (benchmark::State& state)
{
    const auto device = (int) state.range (0);
    listening (state, [device] (VandleProcessor& p) { p.listenTo ((vandle::Device) device); });
}
BENCHMARK (throughDevice)
    ->Arg ((int) vandle::Device::phone)
    ->Arg ((int) vandle::Device::desk)
    ->Arg ((int) vandle::Device::car)
    ->ArgName ("device");

// TRY with a tilt of +-6 dB across the bands, so the tone filter is a full-length impulse.
void throughToneMatch (benchmark::State& state)
{
    listening (state, [] (VandleProcessor& p)
    {
        vandle::ToneCurve tilt {};
        for (size_t b = 0; b < tilt.size(); ++b)
            tilt[b] = 12.0 * ((double) b / (double) (tilt.size() - 1)) - 6.0;
        p.offerToneResponse (vandle::ToneMatch::design (tilt, 0.0, rate, p.listenEngine().toneConvolver.impulseLength()));
        p.listeningState().ask (vandle::Source::mixWithTone);
    });
}
BENCHMARK (throughToneMatch);
} // namespace
