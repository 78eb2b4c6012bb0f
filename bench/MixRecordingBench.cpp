#include "analysis/MixRecording.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

// Recording runs on the analysis thread for every played frame; reading runs on the audio
// thread for the earlier mix; remembering runs on the message thread.

namespace
{
constexpr int rate = 48000;

std::vector<float> tone (int frames, float gain)
{
    std::vector<float> v ((size_t) frames);
    for (int i = 0; i < frames; ++i)
        v[(size_t) i] = gain * std::sin (0.01f * (float) i);
    return v;
}
} // namespace

// One second of 48 kHz stereo in tenths, committed as one MixSecond per iteration.
static void MixRecordingWriteOneSecond (benchmark::State& state)
{
    MixRecording r;
    r.reset (rate);
    const auto left = tone (rate / 10, 0.5f), right = tone (rate / 10, -0.4f);
    int64_t position = 0;
    for (auto _ : state)
    {
        for (int t = 0; t < 10; ++t, position += rate / 10)
            r.write (left.data(), right.data(), rate / 10, position % ((int64_t) 600 * rate));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (MixRecordingWriteOneSecond);

// Remembering 60 seconds: pointer copies and the 2048-column overview.
static void MixRecordingRemember (benchmark::State& state)
{
    MixRecording r;
    r.reset (rate);
    const auto left = tone (rate, 0.5f), right = tone (rate, -0.4f);
    for (int s = 0; s < 60; ++s)
        r.write (left.data(), right.data(), rate, (int64_t) s * rate);
    for (auto _ : state)
        benchmark::DoNotOptimize (r.remember());
}
BENCHMARK (MixRecordingRemember);

// One 512-frame audio part of the earlier mix, across a second boundary.
static void EarlierMixRead (benchmark::State& state)
{
    MixRecording r;
    r.reset (rate);
    const auto left = tone (rate, 0.5f), right = tone (rate, -0.4f);
    for (int s = 0; s < 4; ++s)
        r.write (left.data(), right.data(), rate, (int64_t) s * rate);
    const auto mix = r.remember();
    std::vector<float> outLeft (512), outRight (512);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize (mix->read (2 * rate - 200, 512, outLeft.data(), outRight.data()));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * 512);
}
BENCHMARK (EarlierMixRead);
