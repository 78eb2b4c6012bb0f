#include "analysis/SongLoudness.h"
#include "editor/ReleaseFeed.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

// The release panel's level lanes pass over every tenth of the song, at most 144,000 (four
// hours). The pass reads some 10 MB of tenth records and is bound by memory (about 0.55 ms for
// a full song here), so the feed rebuilds the lanes only while RELEASE is shown and only when
// the song records changed: a new tenth, at most ten times a second while the host plays, and
// never while it is stopped.

namespace
{
std::vector<vandle::SongLoudness::Tenth> songTenths (std::size_t count)
{
    std::mt19937 random (3);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    std::vector<vandle::SongLoudness::Tenth> tenths (count);
    for (std::size_t i = 0; i < count; ++i)
    {
        // Heard from 2 s on, with a stretch the transport skipped in the middle.
        tenths[i].pass = i >= 20 && (i < count / 2 || i > count / 2 + 600) ? 1 : 0;
        tenths[i].peak = { unit (random), unit (random) };
    }
    return tenths;
}

void releaseLanes (benchmark::State& state)
{
    const auto tenths = songTenths ((std::size_t) state.range (0));
    vandle::ReleaseLanes lanes;
    for (auto _ : state)
    {
        vandle::buildReleaseLanes (tenths.data(), tenths.size(), lanes);
        benchmark::DoNotOptimize (lanes.levels.data());
    }
}
} // namespace

BENCHMARK (releaseLanes)->Arg (36000)->Arg (144000)->Unit (benchmark::kMicrosecond);
