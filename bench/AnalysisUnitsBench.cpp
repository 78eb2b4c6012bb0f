#include "analysis/LoudnessMeter.h"
#include "analysis/Measurement.h"
#include "analysis/LiveSpectrum.h"
#include "analysis/OctaveMap.h"
#include "analysis/StereoCorrelation.h"
#include "core/Convolver.h"
#include "dsp/Fft.h"
#include "dsp/VectorLanes.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

// Each benchmark processes one second of 48 kHz stereo noise per iteration unless it says
// otherwise, so items per second read directly as "seconds of audio per second".

namespace
{
constexpr double rate = 48000.0;

struct Noise
{
    std::vector<float> left, right;
    explicit Noise (size_t frames)
    {
        std::mt19937 random (1);
        std::uniform_real_distribution<float> u (-0.5f, 0.5f);
        for (size_t i = 0; i < frames; ++i)
        {
            left.push_back (u (random));
            right.push_back (u (random));
        }
    }
};

const Noise& second()
{
    static const Noise n ((size_t) rate);
    return n;
}

template <typename Meter>
void runSecond (benchmark::State& state, Meter& meter)
{
    const auto& n = second();
    for (auto _ : state)
    {
        meter.process (n.left.data(), n.right.data(), (int) n.left.size());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations());
}
} // namespace

static void loudnessMeter (benchmark::State& state)
{
    auto meter = std::make_unique<vandle::LoudnessMeter> (rate);
    runSecond (state, *meter);
}
BENCHMARK (loudnessMeter);

static void truePeakMeter (benchmark::State& state)
{
    vandle::TruePeakMeter meter;
    runSecond (state, meter);
}
BENCHMARK (truePeakMeter);

static void bandMeter (benchmark::State& state)
{
    auto meter = std::make_unique<vandle::BandMeter> (rate);
    runSecond (state, *meter);
}
BENCHMARK (bandMeter);

// The stereo correlation alone, fed the band filter bank's chunks of the second: the lowest
// values start over every tenth, as the analysis does. First argument 1: the widest vectors the
// processor has; 0: the two-lane path. Second argument 1: one signal in both channels, as in a
// mono mix (or the mono bass of many).
static void stereoCorrelation (benchmark::State& state)
{
    const auto& n = second();
    std::vector<vandle::BandFilterBank::Chunk> chunks;
    std::vector<int> frames;
    vandle::BandFilterBank bank (rate);
    auto scratch = std::make_unique<vandle::BandFilterBank::Chunk>();
    const bool mono = state.range (1) != 0;
    bank.process (n.left.data(), mono ? n.left.data() : n.right.data(), (int) n.left.size(), *scratch, [&] (const vandle::BandFilterBank::Chunk& c, int count) {
        chunks.push_back (c);
        frames.push_back (count);
    });
    auto correlation = std::make_unique<vandle::StereoCorrelation> (rate, state.range (0) != 0);
    int64_t warmUp = 0;
    std::array<double, vandle::StereoCorrelation::numStreams> lowest;
    for (auto _ : state)
    {
        int done = 0;
        lowest.fill (1.0);
        for (size_t i = 0; i < chunks.size(); ++i)
        {
            benchmark::DoNotOptimize (correlation->take (chunks[i], frames[i], true, warmUp, lowest));
            if ((done + frames[i]) / 4800 != done / 4800)
                lowest.fill (1.0);
            done += frames[i];
        }
    }
    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (stereoCorrelation)->ArgsProduct ({ { 1, 0 }, { 0, 1 } });

static void toneAnalyser (benchmark::State& state)
{
    auto tone = std::make_unique<vandle::ToneAnalyser> (rate);
    runSecond (state, *tone);
}
BENCHMARK (toneAnalyser);

static void measurement (benchmark::State& state)
{
    auto m = std::make_unique<Measurement> (rate);
    runSecond (state, *m);
}
BENCHMARK (measurement);

static void liveSpectrum (benchmark::State& state)
{
    auto live = std::make_unique<vandle::LiveSpectrum> (rate);
    const auto& n = second();
    for (auto _ : state)
    {
        for (size_t i = 0; i < n.left.size(); ++i)
            benchmark::DoNotOptimize (live->push (n.left[i], n.right[i]));
    }
    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (liveSpectrum);

// The same in blocks of 512 frames, as the analyser hands them over.
static void liveSpectrumBlocks (benchmark::State& state)
{
    auto live = std::make_unique<vandle::LiveSpectrum> (rate);
    const auto& n = second();
    for (auto _ : state)
    {
        for (size_t at = 0; at < n.left.size(); at += 512)
            benchmark::DoNotOptimize (live->process (n.left.data() + at, n.right.data() + at,
                                                     (int) std::min<size_t> (512, n.left.size() - at)));
    }
    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (liveSpectrumBlocks);

// The band map of the live spectrum's short transform, every band, as often as one second of
// audio asks for it (every quarter of 2048 points).
static void octaveMap (benchmark::State& state)
{
    const size_t size = (size_t) state.range (0);
    const vandle::OctaveMap map (rate, size);
    std::vector<double> bins (size / 2 + 1);
    std::mt19937 random (3);
    std::uniform_real_distribution<double> u (0.0, 1.0);
    for (auto& b : bins)
        b = u (random);
    std::array<double, vandle::OctaveMap::numBands> out {};
    const int frames = (int) (rate / (double) (size / 4));
    for (auto _ : state)
        for (int f = 0; f < frames; ++f)
        {
            map.bandPowers (bins.data(), bins.size(), out.data());
            benchmark::DoNotOptimize (out.data());
        }
    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (octaveMap)->Arg (2048)->Arg (8192);

// Reading the gates walks the histogram's bins: its cost must not grow with song length.
static void integratedAndRangeAfterHours (benchmark::State& state)
{
    vandle::LoudnessHistogram h;
    std::mt19937 random (2);
    std::uniform_real_distribution<double> lufs (-40.0, -5.0);
    for (int64_t i = 0; i < state.range (0) * 36000; ++i)
        h.add (std::pow (10.0, (lufs (random) + 0.691) / 10.0));
    for (auto _ : state)
    {
        benchmark::DoNotOptimize (h.integrated());
        benchmark::DoNotOptimize (h.range());
    }
}
BENCHMARK (integratedAndRangeAfterHours)->Arg (1)->Arg (4);

static void loudnessRangeOfPowers (benchmark::State& state)
{
    std::mt19937 random (3);
    std::uniform_real_distribution<double> lufs (-40.0, -5.0);
    std::vector<double> powers ((size_t) state.range (0));
    for (auto& p : powers)
        p = std::pow (10.0, (lufs (random) + 0.691) / 10.0);
    auto work = powers;
    for (auto _ : state)
    {
        work = powers;
        benchmark::DoNotOptimize (vandle::loudnessRangeOfPowers (work));
    }
    state.SetComplexityN (state.range (0));
}
BENCHMARK (loudnessRangeOfPowers)->Arg (36000)->Arg (144000)->Complexity (benchmark::oN);

// Size, then vector lanes (2 or 4; capped at what the CPU has).
static void fft (benchmark::State& state)
{
    vandle::useVectorLanes (state.range (1) >= 4 ? vandle::VectorLanes::four : vandle::VectorLanes::two);
    const vandle::Fft transform ((size_t) state.range (0));
    // Each run transforms the same noise: transforming the output again would soon overflow.
    vandle::AlignedVector<std::complex<double>> noise ((size_t) state.range (0)), x (noise.size());
    std::mt19937 random (3);
    std::normal_distribution<double> normal;
    for (auto& v : noise)
        v = { normal (random), normal (random) };
    for (auto _ : state)
    {
        std::copy (noise.begin(), noise.end(), x.begin());
        transform.transform (x.data());
        benchmark::ClobberMemory();
    }
    vandle::useVectorLanes (vandle::widestVectorLanes());
}
BENCHMARK (fft)->ArgsProduct ({ { 512, 2048, 8192 }, { 2, 4 } });

// A convolver loaded with a decaying impulse of full length.
static std::unique_ptr<vandle::Convolver> decayingConvolver()
{
    auto conv = std::make_unique<vandle::Convolver> (rate);
    std::vector<float> h (conv->impulseLength());
    for (size_t k = 0; k < h.size(); ++k)
        h[k] = std::exp (-(float) k / 500.0f) * ((k & 1) ? -0.5f : 0.5f);
    conv->load (h.data(), h.size());
    return conv;
}

static void convolver (benchmark::State& state)
{
    auto conv = decayingConvolver();
    const auto& n = second();
    for (auto _ : state)
        for (size_t i = 0; i < n.left.size(); ++i)
            benchmark::DoNotOptimize (conv->process (n.left[i], n.right[i]));
    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (convolver);

// The same second in 512-frame blocks, as the listen engine runs it.
static void convolverBlocks (benchmark::State& state)
{
    auto conv = decayingConvolver();
    const auto& n = second();
    std::vector<float> yl (512), yr (512);
    for (auto _ : state)
        for (size_t i = 0; i < n.left.size(); i += yl.size())
        {
            const int m = (int) std::min (yl.size(), n.left.size() - i);
            conv->process (n.left.data() + i, n.right.data() + i, yl.data(), yr.data(), m);
            benchmark::ClobberMemory();
        }
    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (convolverBlocks);
