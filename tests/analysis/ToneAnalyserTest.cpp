#include "analysis/ToneAnalyser.h"

#include "analysis/LiveSpectrum.h"
#include "analysis/Measurement.h"
#include "analysis/StereoSignals.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

using namespace stereo_signals;

namespace
{
double bandDb (const vandle::ToneAnalyser& t, int band)
{
    const auto& s = t.sums();
    const double p = t.octaveMap().bandPower (band, s.data(), s.size()) / (double) std::max<int64_t> (1, t.frames());
    return 10.0 * std::log10 (p);
}
} // namespace

TEST (ToneAnalyser, SizesAndHopsFollowTheRate)
{
    EXPECT_EQ (vandle::ToneAnalyser (48000.0).size(), 8192u);
    EXPECT_EQ (vandle::ToneAnalyser (44100.0).size(), 8192u);
    EXPECT_EQ (vandle::ToneAnalyser (96000.0).size(), 16384u);
    EXPECT_EQ (vandle::ToneAnalyser (8000.0).size(), 2048u);

    const vandle::LiveSpectrum live (48000.0);
    EXPECT_EQ (live.longTransform().size(), 8192u);
    EXPECT_EQ (live.shortTransform().size(), 2048u);
    EXPECT_EQ (live.longTransform().hop(), 2048u);
    EXPECT_EQ (live.shortTransform().hop(), 512u);

    // One transform per 4096 frames once the first 8192 are in.
    vandle::ToneAnalyser t (48000.0);
    std::vector<float> x (8192 + 4096 * 2 - 1, 0.1f);
    t.process (x.data(), x.data(), (int) x.size());
    EXPECT_EQ (t.frames(), 2);
    t.push (0.1f, 0.1f);
    EXPECT_EQ (t.frames(), 3);
}

TEST (ToneAnalyser, SineAtABandCentreReadsItsPower)
{
    // Amplitude 1 in both channels: the two channels' powers of 0.5 add to 0 dB. The lowest
    // bands are narrower than one bin at these sizes; the narrow-band correction keeps them right.
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (int band : { 0, 10, 40, 120, 200, 230 })
        {
            SCOPED_TRACE (rate);
            SCOPED_TRACE (band);
            vandle::ToneAnalyser t (rate);
            Stereo s;
            addSine (s, rate, 1.0, vandle::OctaveMap::centreHz (band), 0.0);
            t.process (s.left.data(), s.right.data(), (int) s.frames());
            EXPECT_NEAR (bandDb (t, band), 0.0, 0.5);
            EXPECT_LT (bandDb (t, band < 200 ? band + 30 : band - 30), -15.0);
        }
}

TEST (ToneAnalyser, NoiseReadsInProportionToBandWidth)
{
    // White noise of power P per channel spreads 2P evenly over rate/2: a band of width
    // 0.2316 x centre collects 2P x 0.2316 x centre / (rate / 2).
    const double rate = 48000.0;
    vandle::ToneAnalyser t (rate);
    Stereo s;
    std::mt19937 random (3);
    std::normal_distribution<double> normal (0.0, 0.1);
    for (int i = 0; i < (int) rate * 10; ++i)
    {
        s.left.push_back ((float) normal (random));
        s.right.push_back ((float) normal (random));
    }
    t.process (s.left.data(), s.right.data(), (int) s.frames());
    for (int band : { 80, 160, 220 })
    {
        const double expected = 2.0 * 0.01 * 0.23156333016903374 * vandle::OctaveMap::centreHz (band) / (rate / 2.0);
        EXPECT_NEAR (bandDb (t, band), 10.0 * std::log10 (expected), 0.5) << band;
    }
}

TEST (ToneAnalyser, TakeLeavesZerosOfTheSameSize)
{
    vandle::ToneAnalyser t (48000.0);
    std::vector<float> x (20000, 0.25f);
    t.process (x.data(), x.data(), (int) x.size());
    const auto taken = t.take();
    EXPECT_EQ (taken.frames, 3);
    EXPECT_EQ (taken.sums.size(), 4097u);
    EXPECT_GT (taken.sums[0], 0.0);
    EXPECT_EQ (t.frames(), 0);
    ASSERT_EQ (t.sums().size(), 4097u);
    EXPECT_EQ (t.sums()[0], 0.0);
}

TEST (OctaveMap, BandsAboveNyquistHaveNoBins)
{
    const vandle::OctaveMap map (8000.0, 2048);
    EXPECT_TRUE (map.weights (239).empty()); // 19.7 kHz
    EXPECT_FALSE (map.weights (150).empty());
    for (int i = 0; i < vandle::OctaveMap::numBands; ++i)
        for (double w : map.weights (i))
            EXPECT_TRUE (std::isfinite (w) && w >= 0.0);
    EXPECT_NEAR (vandle::OctaveMap::centreHz (0), 20.0 * std::pow (1000.0, 0.5 / 240.0), 1e-12);
}

TEST (LiveSpectrum, HoldsPeaksAndDecaysThem)
{
    const double rate = 48000.0;
    vandle::LiveSpectrum live (rate);
    Stereo s;
    addSine (s, rate, 0.5, vandle::OctaveMap::centreHz (180), 0.0);
    int frames = 0;
    for (size_t i = 0; i < s.frames(); ++i)
        frames += live.push (s.left[i], s.right[i]) ? 1 : 0;
    EXPECT_EQ (frames, (int) s.frames() / 512);
    EXPECT_NEAR (10.0 * std::log10 (live.held()[180]), 0.0, 0.5);

    // Once the sine has left the short transform's window the level falls at the decay rate
    // (100 ms time constant).
    testing_support::AllocationCounter counter;
    const auto pushSilence = [&] (int updates) {
        while (updates > 0)
            updates -= live.push (0.0f, 0.0f) ? 1 : 0;
    };
    pushSilence (4);
    const double before = live.held()[180];
    EXPECT_GT (before, 0.1);
    pushSilence (20);
    EXPECT_EQ (counter.count(), 0u);
    EXPECT_NEAR (live.held()[180], before * std::pow (live.decayPerFrame(), 20), before * 1e-9);
    EXPECT_NEAR (live.decayPerFrame(), std::exp (-512.0 / 4800.0), 1e-15);
}

TEST (Measurement, FeedsEveryMeterAtEveryRateWithoutAllocating)
{
    for (double rate : { 8000.0, 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        auto m = std::make_unique<Measurement> (rate);
        Stereo s;
        addSine (s, rate, 1.0, 997.0, -20.0);
        s.left[10] = std::numeric_limits<float>::quiet_NaN();
        testing_support::AllocationCounter counter;
        m->process (s.left.data(), s.right.data(), (int) s.frames());
        m->process (s.left.data(), s.right.data(), 0);
        EXPECT_EQ (counter.count(), 0u);
        EXPECT_NEAR (m->loudness.momentary(), rate < 40000.0 ? -20.2 : -20.0, 0.1);
        EXPECT_NEAR (m->truePeak.maximum (1), 0.1, 0.002);
        EXPECT_GT (m->bands.sum().bands[2].count, 0);
        EXPECT_GT (m->tone.frames(), 0);
    }
}
