#include "analysis/Measurement.h"
#include "analysis/DisplayBands.h"
#include "analysis/RecentMix.h"
#include "analysis/SongRecords.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

// The song records are written and their figures read after every tenth, so an offline bounce
// of a long song must not cost more per tenth as the song grows.

namespace
{
constexpr double rate = 48000.0;
constexpr int tenthLength = 4800;

struct Song
{
    std::vector<vandle::SongTenth> tenths;
    std::array<double, vandle::displayBands> bands {}, maxima {};

    explicit Song (int64_t count)
    {
        std::mt19937 random (3);
        std::uniform_real_distribution<double> level (-40.0, -8.0), unit (0.0, 1.0);
        for (size_t i = 0; i < bands.size(); ++i)
        {
            bands[i] = 1e-4 / (1.0 + (double) i);
            maxima[i] = -30.0 - 0.1 * (double) i;
        }
        for (int64_t t = 0; t < count; ++t)
        {
            vandle::SongTenth x;
            x.start = t * tenthLength;
            x.rate = rate;
            x.tenthLength = tenthLength;
            x.loudness.power = std::pow (10.0, (level (random) + 0.691) / 10.0);
            x.loudness.momentaryPower = x.loudness.power;
            x.loudness.truePeak = { (float) unit (random), (float) unit (random) };
            x.loudness.peak = x.loudness.truePeak;
            x.loudness.vu = { 0.5f, 0.5f };
            x.loudness.hasCorrelation = true;
            x.momentaryPower = x.loudness.power;
            x.bandPowers = bands.data();
            x.frames = 1;
            x.liveMaxima = maxima.data();
            x.samples = tenthLength;
            tenths.push_back (x);
        }
    }
};

// One iteration records a whole song tenth by tenth, reading the figures and spectra after
// each tenth as the publication does. Items are tenths.
void recordSong (benchmark::State& state)
{
    const Song song (state.range (0) * 600);
    for (auto _ : state)
    {
        vandle::SongLoudness loudness;
        vandle::SongSpectrum spectrum;
        vandle::SongMap map;
        for (const auto& t : song.tenths)
        {
            vandle::recordSongTenth (loudness, spectrum, map, t);
            benchmark::DoNotOptimize (loudness.figures());
            benchmark::DoNotOptimize (spectrum.spectra());
        }
    }
    state.SetItemsProcessed (state.iterations() * (int64_t) song.tenths.size());
}
BENCHMARK (recordSong)->Arg (10)->Arg (60)->Unit (benchmark::kMillisecond);

// Reading the figures of a full 60-minute song once, and replaying a stretch of it.
void figuresOfFullSong (benchmark::State& state)
{
    const Song song (36000);
    vandle::SongLoudness loudness;
    vandle::SongSpectrum spectrum;
    vandle::SongMap map;
    for (const auto& t : song.tenths)
        vandle::recordSongTenth (loudness, spectrum, map, t);
    int64_t k = 0;
    for (auto _ : state)
    {
        vandle::recordSongTenth (loudness, spectrum, map, song.tenths[(size_t) (18000 + k++ % 600)]);
        benchmark::DoNotOptimize (loudness.figures());
        benchmark::DoNotOptimize (spectrum.spectra());
    }
}
BENCHMARK (figuresOfFullSong)->Unit (benchmark::kMicrosecond);

// The recent memory's step and summary, once per tenth.
void recentMixStep (benchmark::State& state)
{
    const Measurement m (rate);
    RecentMix mix;
    RecentMix::Tenth t;
    t.power = 0.01;
    t.spectrum.assign (m.tone.size() / 2 + 1, 1e-6);
    t.frames = 1;
    t.bands.bands[0].count = 10;
    t.bands.bands[0].total = 0.1;
    t.bands.histograms[0][900] = 10;
    for (int i = 0; i < 400; ++i)
        mix.add (t);
    for (auto _ : state)
    {
        mix.add (t);
        benchmark::DoNotOptimize (mix.summary (m));
    }
}
BENCHMARK (recentMixStep)->Unit (benchmark::kMicrosecond);
} // namespace
