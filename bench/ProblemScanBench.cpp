#include "analysis/SongLoudness.h"
#include "analysis/SongMap.h"
#include "editor/ProblemScan.h"
#include "editor/ScannedSong.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <random>

// The editor scans the whole song up to four times a second while CHECK is shown: the copy runs
// under the analyser's song lock, which the analysis thread waits on, so it must stay short;
// the findings run after it on the message thread, inside one 60 Hz tick.

namespace
{
struct Records
{
    vandle::SongMap map;
    vandle::SongLoudness loudness;

    explicit Records (int seconds)
    {
        std::mt19937 random (7);
        std::uniform_real_distribution<double> unit (0.0, 1.0);
        std::array<double, 240> bands {};
        for (size_t i = 0; i < bands.size(); ++i)
            bands[i] = 1e-4 / (1.0 + (double) i);
        for (int t = 0; t < seconds * 10; ++t)
        {
            // A song that drifts, with a wide stretch, a heavy side and peaks over now and then,
            // so every kind finds regions to build.
            const int s = t / 10;
            vandle::SongMap::Tenth x;
            x.time = 0.1 * t;
            x.momentaryPower = 0.01;
            x.bandPowers = bands.data();
            x.truePeak = { 0.5 + 0.45 * unit (random), 0.5 + 0.45 * unit (random) };
            x.energy = { 100.0 * (1.0 + (s % 97 < 20 ? 0.6 : 0.0)), 100.0 * (1.0 + 0.1 * unit (random)) };
            x.sum = { 0.2 * unit (random), -0.1 * unit (random) };
            x.mid = s % 61 < 5 ? 30.0 : 150.0;
            x.side = 50.0;
            x.bassMid = 20.0;
            x.bassSide = s % 131 < 4 ? 40.0 : 2.0;
            x.clips = unit (random) < 0.002 ? 3 : 0;
            x.samples = 4800;
            map.add (x);
            vandle::SongLoudness::Tenth l;
            l.power = 0.01;
            loudness.write (t, l);
        }
        map.keep();
    }
};

void scanCopy (benchmark::State& state)
{
    const Records records ((int) state.range (0));
    vandle::ScannedSong song;
    for (auto _ : state)
    {
        vandle::copySong (song, records.map, records.loudness);
        benchmark::DoNotOptimize (song.seconds.data());
    }
}

void scanFindings (benchmark::State& state)
{
    const Records records ((int) state.range (0));
    vandle::ScannedSong song;
    vandle::copySong (song, records.map, records.loudness);
    size_t found = 0;
    for (auto _ : state)
    {
        song.problems = vandle::findProblems (song.seconds);
        found = song.problems.size();
        benchmark::DoNotOptimize (song.problems.data());
    }
    state.counters["problems"] = (double) found;
}

// The whole step as the tick runs it: copy, findings, and the check panel's model.
void scanWhole (benchmark::State& state)
{
    const Records records ((int) state.range (0));
    vandle::ScannedSong song;
    vandle::CheckModel model;
    uint32_t now = 1;
    for (auto _ : state)
    {
        vandle::copySong (song, records.map, records.loudness);
        song.problems = vandle::findProblems (song.seconds);
        benchmark::DoNotOptimize (vandle::updateCheckModel (model, song, now++, 576.0f));
    }
}
} // namespace

// Targets: an hour (3,600 s) copies in 0.5 ms and scans in 2 ms; four hours scan in 8 ms.
BENCHMARK (scanCopy)->Arg (3600)->Arg (14400)->Unit (benchmark::kMicrosecond);
BENCHMARK (scanFindings)->Arg (3600)->Arg (14400)->Unit (benchmark::kMicrosecond);
BENCHMARK (scanWhole)->Arg (3600)->Arg (14400)->Unit (benchmark::kMicrosecond);
