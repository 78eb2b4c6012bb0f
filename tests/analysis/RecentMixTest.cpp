#include "analysis/RecentMix.h"

#include "analysis/Measurement.h"
#include "analysis/OctaveMap.h"
#include "analysis/SummaryFigures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace
{
constexpr double none = -std::numeric_limits<double>::infinity();

double powerOf (double lufs) { return std::pow (10.0, (lufs + 0.691) / 10.0); }

RecentMix::Tenth step (double lufs)
{
    RecentMix::Tenth t;
    t.power = powerOf (lufs);
    return t;
}

const Measurement& measurement48k()
{
    static const Measurement m (48000.0);
    return m;
}
} // namespace

TEST (RecentMix, OnlySilentStepsGiveTheEmptySummary)
{
    RecentMix mix;
    for (int i = 0; i < 100; ++i)
    {
        auto t = step (-80.0);
        t.skip = true;
        t.spectrum.assign (10, 1.0);
        t.frames = 2;
        mix.add (t);
    }
    EXPECT_EQ (mix.tenths(), 0);
    EXPECT_TRUE (mix.stretches().empty());
    const auto s = mix.summary (measurement48k());
    EXPECT_EQ (s.loudness, none);
    EXPECT_EQ (s.truePeak, none);
    for (const auto& b : s.bands)
    {
        EXPECT_EQ (b.level, none);
        EXPECT_EQ (b.dynamics, 0.0);
        EXPECT_EQ (b.width, 0.0);
    }
    EXPECT_FALSE (s.hasTone);
    EXPECT_EQ (s.width, -1.0);
}

TEST (RecentMix, KeepsTenStretchesOfThirtySteps)
{
    RecentMix mix;
    for (int i = 0; i < 30; ++i)
        mix.add (step (-40.0));
    EXPECT_EQ (mix.stretches().size(), 1u);
    EXPECT_EQ (mix.tenths(), 0);
    mix.add (step (-40.0));
    EXPECT_EQ (mix.tenths(), 1);

    // The first stretch is quiet, the rest loud: once it is dropped only loud steps remain.
    RecentMix dropping;
    for (int i = 0; i < 30; ++i)
        dropping.add (step (-40.0));
    for (int i = 30; i < 330; ++i)
    {
        auto skipped = step (-90.0);
        skipped.skip = true;
        dropping.add (skipped); // never counted
        dropping.add (step (-14.0));
    }
    EXPECT_EQ (dropping.stretches().size(), 10u);
    EXPECT_EQ (dropping.tenths(), 0);
    EXPECT_NEAR (dropping.summary (measurement48k()).loudness, -14.0, 1e-9);
}

TEST (RecentMix, LoudnessGatesTheStepsLikeBs1770)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<double, int>> steps; // loudness, count
        double expected;
    };
    const Case cases[] = {
        { "steady", { { -23.0, 50 } }, -23.0 },
        // Mean power of both is about -22.7 LUFS, so the -40 steps fall under the relative gate.
        { "quiet steps under the relative gate", { { -20.0, 100 }, { -40.0, 100 } }, -20.0 },
        { "steps within the gate are averaged as powers", { { -20.0, 50 }, { -26.0, 50 } },
          10.0 * std::log10 ((powerOf (-20.0) + powerOf (-26.0)) / 2.0) - 0.691 },
        // Louder than the last bin: still counted, and a mix this loud still has a loudness.
        { "beyond +10 LUFS", { { 25.0, 40 } }, 25.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        RecentMix mix;
        for (const auto& [lufs, count] : c.steps)
            for (int i = 0; i < count; ++i)
                mix.add (step (lufs));
        EXPECT_NEAR (mix.summary (measurement48k()).loudness, c.expected, 1e-9);
    }
}

TEST (RecentMix, BandLevelsDynamicsAndWidths)
{
    RecentMix mix;
    auto t = step (-20.0);
    auto& band = t.bands.bands[1];
    // 100 blocks: 90 at -30 dB, 10 at -10 dB; mean power and the 95th percentile are known.
    band.count = 100;
    band.total = 90 * 1e-3 + 10 * 1e-1;
    t.bands.histograms[1][900] = 90; // -30 dB
    t.bands.histograms[1][1100] = 10; // -10 dB, its centre -9.95 dB
    band.midSquares = 3.0;
    band.sideSquares = 1.0;
    t.bands.midSquares = 9.0;
    t.bands.sideSquares = 1.0;
    // A band with blocks but no power.
    t.bands.bands[2].count = 5;
    mix.add (t);
    mix.add (t); // twice: the same shares and levels

    const auto s = mix.summary (measurement48k());
    const double level = 10.0 * std::log10 (band.total / 100.0);
    EXPECT_NEAR (s.bands[1].level, level, 1e-9);
    EXPECT_NEAR (s.bands[1].dynamics, -9.95 - level, 1e-9);
    EXPECT_NEAR (s.bands[1].width, 25.0, 1e-9);
    EXPECT_NEAR (s.width, 10.0, 1e-9);
    EXPECT_EQ (s.bands[0].level, none);
    EXPECT_EQ (s.bands[0].dynamics, 0.0);
    // Blocks without power have no level, and then no dynamics either (never +infinity).
    EXPECT_EQ (s.bands[2].level, none);
    EXPECT_EQ (s.bands[2].dynamics, none);
    EXPECT_EQ (s.bands[2].width, 0.0);
}

TEST (RecentMix, ToneOfASineReadsItsLevelAtItsBand)
{
    // A 0.5-amplitude sine in both channels at a band's centre reads 20 log10 (0.5) there.
    auto m = std::make_unique<Measurement> (48000.0);
    const int band = 150;
    const double hz = vandle::OctaveMap::centreHz (band);
    RecentMix mix;
    for (int tenth = 0; tenth < 20; ++tenth)
    {
        for (int i = 0; i < 4800; ++i)
        {
            const auto x = (float) (0.5 * std::sin (2.0 * std::numbers::pi * hz * (tenth * 4800 + i) / 48000.0));
            m->tone.push (x, x);
        }
        auto t = step (-20.0);
        auto taken = m->tone.take();
        t.spectrum = std::move (taken.sums);
        t.frames = (uint64_t) taken.frames;
        mix.add (t);
    }
    const auto s = mix.summary (*m);
    ASSERT_TRUE (s.hasTone);
    EXPECT_NEAR (s.tone[(size_t) band], 20.0 * std::log10 (0.5), 0.1);
    EXPECT_LT (s.tone[20], s.tone[(size_t) band] - 60.0);
}

TEST (RecentMix, SpectraOfDifferentLengthsAddOverTheShorter)
{
    RecentMix mix;
    auto a = step (-20.0);
    a.spectrum = { 1.0, 1.0, 1.0 };
    a.frames = 1;
    auto b = step (-20.0);
    b.spectrum = { 2.0, 2.0, 2.0, 2.0, 2.0 };
    b.frames = 1;
    auto c = step (-20.0);
    c.spectrum = { 4.0 };
    c.frames = 1;
    mix.add (a);
    mix.add (b);
    mix.add (c);
    EXPECT_EQ (mix.spectrum(), (std::vector<double> { 7.0, 3.0, 3.0 }));
    EXPECT_EQ (mix.frames(), 3u);
}

TEST (RecentMix, SummaryMatchesThePlainSumOfEveryStretchHeld)
{
    // Fourteen stretches of steps whose loudness and band blocks vary: the summary keeps
    // running totals of the closed stretches, and must give what adding up every stretch held
    // (the ten closed ones and the one being filled) gives.
    RecentMix mix;
    uint32_t seed = 99;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return (double) (seed >> 8) / 16777216.0;
    };
    for (int i = 0; i < 14 * RecentMix::stretchTenths + 17; ++i)
    {
        auto t = step (-45.0 + 35.0 * next());
        t.skip = next() < 0.1;
        for (size_t b = 0; b < 4; ++b)
        {
            auto& band = t.bands.bands[b];
            band.count = 10;
            band.total = 10.0 * next();
            band.midSquares = next();
            band.sideSquares = 0.2 * next();
            t.bands.histograms[b][(size_t) (1400.0 * next())] += 10;
        }
        t.bands.midSquares = next();
        t.bands.sideSquares = 0.1 * next();
        mix.add (t);

        if (i % 97 != 0 && i < 14 * RecentMix::stretchTenths)
            continue;
        std::vector<const RecentMix::Stretch*> held { &mix.current() };
        for (const auto& s : mix.stretches())
            held.push_back (&s);
        uint64_t n = 0;
        double p = 0.0;
        for (const auto* s : held)
        {
            n += s->histogram.count();
            p += s->histogram.power();
        }
        uint64_t count = 0;
        double power = 0.0;
        const auto first = vandle::LoudnessHistogram::firstBinAbove (vandle::loudnessOfPower (p / (double) n) - 10.0);
        vandle::BandMeter::Sum bands;
        for (const auto* s : held)
        {
            for (size_t k = first; k < (size_t) vandle::LoudnessHistogram::numBins; ++k)
            {
                count += s->histogram.bins()[k].count;
                power += s->histogram.bins()[k].sum;
            }
            bands.add (s->bands);
        }
        Summary want = Summary::empty();
        vandle::setBandFigures (want, bands);

        SCOPED_TRACE (i);
        const auto got = mix.summary (measurement48k());
        EXPECT_NEAR (got.loudness, vandle::loudnessOfPower (power / (double) count), 1e-12); // sums in another order
        for (size_t b = 0; b < 4; ++b)
        {
            EXPECT_NEAR (got.bands[b].level, want.bands[b].level, 1e-12);
            EXPECT_NEAR (got.bands[b].dynamics, want.bands[b].dynamics, 1e-12);
            EXPECT_NEAR (got.bands[b].width, want.bands[b].width, 1e-12);
        }
        EXPECT_NEAR (got.width, 100.0 * bands.sideSquares / (bands.midSquares + bands.sideSquares), 1e-12);
    }
    EXPECT_EQ (mix.stretches().size(), RecentMix::maxStretches);
}

TEST (RecentMix, ToneFromTheStepsBandsMatchesMappingEveryBin)
{
    // Steps that bring their spectrum's display bands give the tone that mapping the summed
    // bins gives, across stretches that close and drop; one step without bands anywhere in
    // memory sends the summary back to the bins until it has dropped out.
    const auto& m = measurement48k();
    const auto& map = m.tone.octaveMap();
    const size_t bins = m.tone.size() / 2 + 1;
    RecentMix withBands, binsOnly;
    uint32_t seed = 5;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return (double) (seed >> 8) / 16777216.0;
    };
    const int total = 13 * RecentMix::stretchTenths + 7, plain = 40;
    for (int i = 0; i < total; ++i)
    {
        auto t = step (-30.0);
        t.spectrum.resize (bins);
        for (auto& p : t.spectrum)
            p = next() * next() * 1e-3;
        t.frames = 11;
        binsOnly.add (t);
        t.hasToneBands = i != plain;
        map.bandPowers (t.spectrum.data(), t.spectrum.size(), t.toneBands.data());
        withBands.add (t);

        if (i % 23 != 0 && i != total - 1)
            continue;
        const auto a = withBands.summary (m), b = binsOnly.summary (m);
        ASSERT_TRUE (a.hasTone);
        for (size_t k = 0; k < a.tone.size(); ++k)
            ASSERT_NEAR (a.tone[k], b.tone[k], 1e-9) << "step " << i << ", band " << k;
    }
}
