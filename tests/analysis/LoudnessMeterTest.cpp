#include "analysis/LoudnessMeter.h"

#include "analysis/Ebur128Peer.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <random>

using namespace stereo_signals;

namespace
{
constexpr double none = -std::numeric_limits<double>::infinity();

std::unique_ptr<vandle::LoudnessMeter> measure (const Stereo& s, double rate, int blockSize = 4096)
{
    auto meter = std::make_unique<vandle::LoudnessMeter> (rate);
    for (size_t i = 0; i < s.frames(); i += (size_t) blockSize)
    {
        const int n = (int) std::min ((size_t) blockSize, s.frames() - i);
        meter->process (s.left.data() + i, s.right.data() + i, n);
    }
    return meter;
}

bool isValueOrNone (double v)
{
    return std::isfinite (v) || v == none;
}
} // namespace

TEST (LoudnessMeter, KWeightingAt48kHzIsThePublishedFilter)
{
    // ITU-R BS.1770-4, the pre-filter and the RLB high-pass at 48 kHz.
    const auto shelf = vandle::kWeightingShelf (48000.0);
    EXPECT_NEAR (shelf.b0, 1.53512485958697, 1e-12);
    EXPECT_NEAR (shelf.b1, -2.69169618940638, 1e-12);
    EXPECT_NEAR (shelf.b2, 1.19839281085285, 1e-12);
    EXPECT_NEAR (shelf.a1, -1.69065929318241, 1e-12);
    EXPECT_NEAR (shelf.a2, 0.73248077421585, 1e-12);
    const auto hp = vandle::kWeightingHighPass (48000.0);
    EXPECT_EQ (hp.b0, 1.0);
    EXPECT_EQ (hp.b1, -2.0);
    EXPECT_EQ (hp.b2, 1.0);
    EXPECT_NEAR (hp.a1, -1.99004745483398, 1e-12);
    EXPECT_NEAR (hp.a2, 0.99007225036621, 1e-12);
}

TEST (LoudnessMeter, KWeightingKeepsItsShapeAtEveryRate)
{
    const auto gainDb = [] (double hz, double rate) {
        return 10.0 * std::log10 (vandle::kWeightingShelf (rate).magnitudeSquared (hz, rate)
                                  * vandle::kWeightingHighPass (rate).magnitudeSquared (hz, rate));
    };
    // At 8 kHz the 1.7 kHz shelf sits close to Nyquist and the bilinear design bends it:
    // 0.2 dB less gain at 1 kHz, so that rate gets a looser bound.
    for (double rate : { 8000.0, 44100.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        const double tolerance = rate < 40000.0 ? 0.25 : 0.05;
        for (double hz : { 20.0, 100.0, 997.0 })
            EXPECT_NEAR (gainDb (hz, rate), gainDb (hz, 48000.0), tolerance) << hz;
        if (rate > 40000.0)
        {
            EXPECT_NEAR (gainDb (10000.0, rate), gainDb (10000.0, 48000.0), 0.05);
        }
    }
}

TEST (LoudnessMeter, SteadyTonesReadTheirLevelAtEveryRate)
{
    // A 997 Hz sine in both channels at -20 dBFS is -20 LUFS: the -0.691 takes out the
    // K-weighting's gain at 1 kHz. Tolerance 0.1 LU, as in the EBU conformance tests; at 8 kHz
    // the bent shelf reads 0.2 LU low.
    for (double rate : { 8000.0, 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        const double expected = rate < 40000.0 ? -20.2 : -20.0;
        Stereo s;
        addSine (s, rate, 3.0, 997.0, -20.0);
        const auto m = measure (s, rate);
        EXPECT_NEAR (m->momentary(), expected, 0.1);
        EXPECT_NEAR (m->shortTerm(), expected, 0.1);
        EXPECT_NEAR (m->integrated(), expected, 0.1);
    }
}

TEST (LoudnessMeter, BlockLengthsFollowTheRate)
{
    EXPECT_EQ (vandle::LoudnessMeter (44100.0).blockFrames(), 441);
    EXPECT_EQ (vandle::LoudnessMeter (44100.0).shortBlockFrames(), 4410);
    EXPECT_EQ (vandle::LoudnessMeter (48000.0).blockFrames(), 480);
    EXPECT_EQ (vandle::LoudnessMeter (8000.0).shortBlockFrames(), 800);
}

TEST (LoudnessMeter, NoValueBeforeEnoughAudio)
{
    Stereo s;
    addSine (s, 48000.0, 3.0, 997.0, -20.0);
    vandle::LoudnessMeter m (48000.0);
    m.process (s.left.data(), s.right.data(), 19199); // one frame short of 400 ms
    EXPECT_EQ (m.momentary(), none);
    m.process (s.left.data() + 19199, s.right.data() + 19199, 1);
    EXPECT_NEAR (m.momentary(), -20.0, 0.1);
    m.process (s.left.data() + 19200, s.right.data() + 19200, 144000 - 19200 - 1);
    EXPECT_EQ (m.shortTerm(), none);
    m.process (s.left.data() + 143999, s.right.data() + 143999, 1);
    EXPECT_NEAR (m.shortTerm(), -20.0, 0.1);
}

TEST (LoudnessMeter, SilenceHasNoLoudness)
{
    Stereo s;
    s.left.assign (48000 * 5, 0.0f);
    s.right = s.left;
    const auto m = measure (s, 48000.0);
    EXPECT_EQ (m->gatingBlocks().count(), 0u);
    EXPECT_EQ (m->shortTermValues().count(), 0u);
    EXPECT_EQ (m->integrated(), none);
    EXPECT_EQ (m->momentary(), none);
    EXPECT_FALSE (m->range().valid);
}

TEST (LoudnessMeter, EbuConformanceSignals)
{
    // Stereo 1 kHz sines, levels in dBFS per channel. Integrated loudness within 0.1 LU of the
    // expected value, loudness range within 1 LU.
    struct Step { double seconds, db; };
    constexpr double unchecked = std::numeric_limits<double>::quiet_NaN();
    struct Case { const char* name; std::vector<Step> steps; double integrated, range; };
    const Case cases[] = {
        { "steady -23", { { 20, -23 } }, -23.0, 0.0 },
        { "steady -33", { { 20, -33 } }, -33.0, 0.0 },
        { "quiet edges are gated away", { { 10, -36 }, { 60, -23 }, { 10, -36 } }, -23.0, unchecked },
        { "below the absolute gate", { { 10, -72 }, { 10, -36 }, { 60, -23 }, { 10, -36 }, { 10, -72 } }, -23.0, unchecked },
        { "level steps", { { 20, -26 }, { 20.1, -20 }, { 20, -26 } }, -23.0, unchecked },
        { "range 10 LU", { { 20, -20 }, { 20, -30 } }, unchecked, 10.0 },
        { "range 5 LU", { { 20, -20 }, { 20, -15 } }, unchecked, 5.0 },
        { "range 20 LU", { { 20, -40 }, { 20, -20 } }, unchecked, 20.0 },
        { "range 15 LU", { { 20, -50 }, { 20, -35 }, { 20, -20 }, { 20, -35 }, { 20, -50 } }, unchecked, 15.0 },
    };
    for (double rate : { 44100.0, 48000.0 })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            SCOPED_TRACE (rate);
            Stereo s;
            for (const auto& step : c.steps)
                addSine (s, rate, step.seconds, 1000.0, step.db);
            const auto m = measure (s, rate);
            if (! std::isnan (c.integrated))
            {
                EXPECT_NEAR (m->integrated(), c.integrated, 0.1);
            }
            if (! std::isnan (c.range))
            {
                EXPECT_NEAR (m->range().lu, c.range, 1.0);
            }
        }
}

TEST (LoudnessMeter, AgreesWithLibebur128)
{
    // The same signals measured by libebur128: integrated loudness within 0.05 LU, loudness
    // range within 0.2 LU. Noise with level changes resembles programme material.
    // libebur128 takes a short-term value every second where this meter takes one every
    // 100 ms; where a percentile falls on a level ramp the sparser sampling alone moves it by
    // up to 0.7 LU, so that case gets 1 LU.
    struct Case { const char* name; std::vector<std::pair<double, double>> steps; double rangeTolerance; };
    const Case cases[] = {
        { "steady noise", { { 30, -18 } }, 0.2 },
        { "verse and chorus", { { 15, -24 }, { 15, -14 }, { 10, -30 }, { 20, -16 } }, 0.2 },
        { "wide dynamics", { { 10, -40 }, { 10, -32 }, { 10, -24 }, { 10, -16 }, { 10, -8 } }, 0.2 },
        { "quiet intro, percentile on the ramp", { { 5, -80 }, { 10, -45 }, { 30, -20 }, { 5, -60 } }, 1.0 },
    };
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            SCOPED_TRACE (rate);
            Stereo s;
            unsigned seed = 1;
            for (const auto& [seconds, db] : c.steps)
                addNoise (s, rate, seconds, db, seed++);
            const auto m = measure (s, rate);
            const auto peer = measureWithPeer (s, rate);
            EXPECT_NEAR (m->integrated(), peer.integrated, 0.05);
            EXPECT_NEAR (m->range().lu, peer.range, c.rangeTolerance);
        }
}

TEST (LoudnessMeter, SameResultInOneBlockOrManyAndAfterReset)
{
    const double rate = 44100.0;
    Stereo s;
    addNoise (s, rate, 4.0, -20.0, 5);
    addNoise (s, rate, 4.0, -30.0, 6);
    const auto whole = measure (s, rate, (int) s.frames());
    for (int block : { 1, 7, 441, 65536 })
    {
        SCOPED_TRACE (block);
        const auto m = measure (s, rate, block);
        EXPECT_EQ (m->momentary(), whole->momentary());
        EXPECT_EQ (m->shortTerm(), whole->shortTerm());
        EXPECT_EQ (m->momentaryMax(), whole->momentaryMax());
        EXPECT_EQ (m->integrated(), whole->integrated());
        EXPECT_EQ (m->range().lu, whole->range().lu);
    }

    // Reset mid-stream: afterwards the meter behaves as a new one.
    Stereo first;
    addSine (first, rate, 2.5, 100.0, -3.0);
    auto m = measure (first, rate);
    m->reset();
    EXPECT_EQ (m->momentary(), none);
    m->process (s.left.data(), s.right.data(), (int) s.frames());
    EXPECT_EQ (m->integrated(), whole->integrated());
    EXPECT_EQ (m->shortTermMax(), whole->shortTermMax());
}

TEST (LoudnessMeter, NonFiniteSamplesCountAsSilence)
{
    const double rate = 48000.0;
    Stereo s;
    addNoise (s, rate, 5.0, -20.0, 9);
    Stereo zeroed = s;
    for (size_t i = 1000; i < 1100; ++i)
    {
        s.left[i] = std::numeric_limits<float>::quiet_NaN();
        s.right[i] = i & 1 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
        zeroed.left[i] = zeroed.right[i] = 0.0f;
    }
    const auto m = measure (s, rate);
    const auto z = measure (zeroed, rate);
    EXPECT_EQ (m->integrated(), z->integrated());
    EXPECT_EQ (m->momentaryMax(), z->momentaryMax());
    for (double v : { m->momentary(), m->shortTerm(), m->momentaryMax(), m->shortTermMax(), m->integrated(), m->range().lu })
        EXPECT_TRUE (isValueOrNone (v));
}

TEST (LoudnessMeter, TenthPeakIsTheHighestMomentaryPowerSinceTaken)
{
    Stereo s;
    addSine (s, 48000.0, 1.0, 997.0, -10.0);
    addSine (s, 48000.0, 1.0, 997.0, -30.0);
    auto m = measure (s, 48000.0);
    EXPECT_NEAR (vandle::loudnessOfPower (m->takeTenthPeak()), -10.0, 0.1);
    EXPECT_EQ (m->takeTenthPeak(), 0.0);
}

TEST (LoudnessHistogram, GatesAndPercentilesOnKnownBlocks)
{
    const auto power = [] (double lufs) { return std::pow (10.0, (lufs + 0.691) / 10.0); };
    vandle::LoudnessHistogram h;
    EXPECT_EQ (h.integrated(), none);
    h.add (power (-75.0)); // below the absolute gate: not counted
    h.add (0.0);
    h.add (std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ (h.count(), 0u);

    h.add (power (-20.0));
    EXPECT_NEAR (h.integrated(), -20.0, 0.01);
    EXPECT_FALSE (h.range().valid); // one value is no range

    // Blocks 11 LU below the rest fall under the relative gate.
    for (int i = 0; i < 9; ++i)
        h.add (power (-20.0));
    h.add (power (-31.0));
    EXPECT_NEAR (h.integrated(), -20.0, 0.01);

    // Anything louder than +10 LUFS lands in the last bin and still counts, even when the
    // relative gate itself lies above that bin's lower edge.
    vandle::LoudnessHistogram loud;
    loud.add (power (30.0));
    EXPECT_EQ (loud.bins().back().count, 1u);
    EXPECT_NEAR (loud.integrated(), 30.0, 1e-9);

    // 100 values evenly from -30 to -20.1 LUFS: the 10th and 95th percentiles by rank.
    vandle::LoudnessHistogram r;
    for (int i = 0; i < 100; ++i)
        r.add (power (-30.0 + 0.1 * i + 0.005));
    EXPECT_TRUE (r.range().valid);
    EXPECT_NEAR (r.range().lu, (-30.0 + 0.1 * 94) - (-30.0 + 0.1 * 10), 0.011);
}

// Clearing and the gates' passes visit only the bins used since the last clear: a histogram
// used from the lowest bin to the last, cleared and used again reads as a fresh one.
TEST (LoudnessHistogram, ClearedHistogramReadsAsNew)
{
    const auto power = [] (double lufs) { return std::pow (10.0, (lufs + 0.691) / 10.0); };
    std::mt19937 random (5);
    std::uniform_real_distribution<double> quiet (-45.0, -25.0);
    vandle::LoudnessHistogram used, fresh;
    for (double lufs : { -69.995, -40.0, 30.0 })
        used.add (power (lufs));
    used.clear();
    EXPECT_EQ (used.count(), 0u);
    EXPECT_EQ (used.integrated(), none);
    for (int i = 0; i < 500; ++i)
    {
        const double p = power (quiet (random));
        used.add (p);
        fresh.add (p);
    }
    for (size_t i = 0; i < used.bins().size(); ++i)
        ASSERT_TRUE (used.bins()[i].count == fresh.bins()[i].count && used.bins()[i].sum == fresh.bins()[i].sum) << i;
    EXPECT_EQ (used.integrated(), fresh.integrated());
    EXPECT_EQ (used.range().lu, fresh.range().lu);
    EXPECT_GT (fresh.firstUsed(), 0u);
    EXPECT_LT (fresh.endUsed(), used.bins().size());
}

TEST (LoudnessHistogram, RangeOfAListBySelectionMatchesAFullSort)
{
    const auto power = [] (double lufs) { return std::pow (10.0, (lufs + 0.691) / 10.0); };
    std::mt19937 random (12);
    std::uniform_real_distribution<double> lufs (-60.0, -5.0);
    for (size_t n : { 0u, 1u, 2u, 7u, 1000u, 36001u })
    {
        SCOPED_TRACE (n);
        std::vector<double> powers;
        for (size_t i = 0; i < n; ++i)
            powers.push_back (power (lufs (random)));
        powers.push_back (0.0);           // silence never counts
        powers.push_back (power (-75.0)); // nor does anything under the absolute gate

        std::vector<double> sorted;
        double mean = 0.0;
        for (double p : powers)
            if (p > 1.1724653045822981e-7)
                sorted.push_back (p), mean += p;
        mean /= std::max<size_t> (1, sorted.size());
        std::erase_if (sorted, [&] (double p) { return p <= 0.01 * mean; });
        std::sort (sorted.begin(), sorted.end());

        const auto r = vandle::loudnessRangeOfPowers (powers);
        EXPECT_EQ (r.valid, sorted.size() > 1);
        if (sorted.size() > 1)
        {
            const auto m = sorted.size() - 1;
            const double expected = 10.0 * std::log10 (sorted[(size_t) std::llround (0.95 * (double) m)]
                                                       / sorted[(size_t) std::llround (0.1 * (double) m)]);
            EXPECT_DOUBLE_EQ (r.lu, expected);
        }
    }
}

TEST (LoudnessMeter, ProcessAllocatesNothing)
{
    Stereo s;
    addNoise (s, 48000.0, 4.0, -20.0, 2);
    vandle::LoudnessMeter m (48000.0);
    testing_support::AllocationCounter counter;
    m.process (s.left.data(), s.right.data(), (int) s.frames());
    m.reset();
    EXPECT_EQ (counter.count(), 0u);
}
