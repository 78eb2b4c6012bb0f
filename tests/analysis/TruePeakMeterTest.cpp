#include "analysis/TruePeakMeter.h"

#include "analysis/Ebur128Peer.h"
#include "dsp/VectorLanes.h"
#include "support/AllocationCounter.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <numbers>
#include <random>

using namespace stereo_signals;

namespace
{
double truePeakDb (const Stereo& s, int blockSize = 4096)
{
    vandle::TruePeakMeter meter;
    for (size_t i = 0; i < s.frames(); i += (size_t) blockSize)
    {
        const int n = (int) std::min ((size_t) blockSize, s.frames() - i);
        meter.process (s.left.data() + i, s.right.data() + i, n);
    }
    return 20.0 * std::log10 (std::max (meter.maximum (0), meter.maximum (1)));
}
} // namespace

TEST (TruePeakMeter, InterpolationFilterIsTheFullPublishedTable)
{
    // Phases 1 and 2, and 0 and 3, mirror each other; together they pass DC at about 4
    // (unity per output sample), as a 4x interpolator must.
    double dc = 0.0;
    for (size_t k = 0; k < 12; ++k)
    {
        EXPECT_EQ (vandle::TruePeakMeter::filter[0][k], vandle::TruePeakMeter::filter[3][11 - k]);
        EXPECT_EQ (vandle::TruePeakMeter::filter[1][k], vandle::TruePeakMeter::filter[2][11 - k]);
        for (const auto& phase : vandle::TruePeakMeter::filter)
            dc += phase[k];
    }
    EXPECT_NEAR (dc, 4.0, 0.06);
    EXPECT_EQ (vandle::TruePeakMeter::filter[0][6], 0.9721679687500);
    EXPECT_EQ (vandle::TruePeakMeter::filter[1][6], 0.7797851562500);
}

TEST (TruePeakMeter, InterSamplePeaksOfSinesReadTheirTruePeak)
{
    // Sines placed so that their samples miss the crest, at -6 dBTP: the meter must read
    // -6 dBTP within +0.2 / -0.4 dB (the tolerance of the EBU true-peak conformance tests).
    struct Case { const char* name; double fraction, phaseDeg; };
    const Case cases[] = {
        { "quarter rate, 45 degrees", 0.25, 45.0 },
        { "sixth of the rate, 60 degrees", 1.0 / 6.0, 60.0 },
        { "eighth of the rate, 67.5 degrees", 0.125, 67.5 },
        { "quarter rate, 0 degrees", 0.25, 0.0 },
    };
    for (double rate : { 44100.0, 48000.0 })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            SCOPED_TRACE (rate);
            Stereo s;
            addSine (s, rate, 1.0, c.fraction * rate, -6.0, c.phaseDeg * std::numbers::pi / 180.0);
            // The abrupt start rings like any band-limited step; read the steady part.
            vandle::TruePeakMeter meter;
            meter.process (s.left.data(), s.right.data(), 100);
            meter.take (0);
            meter.process (s.left.data() + 100, s.right.data() + 100, (int) s.frames() - 100);
            const double tp = 20.0 * std::log10 (meter.take (0));
            EXPECT_LE (tp, -6.0 + 0.2);
            EXPECT_GE (tp, -6.0 - 0.4);
            EXPECT_NEAR (truePeakDb (s), measureWithPeer (s, rate).truePeakDb, 0.3); // onset included
        }
}

TEST (TruePeakMeter, FullScaleQuarterRateSineReadsZeroDbtpWhileSamplesSayMinusThree)
{
    Stereo s;
    addSine (s, 48000.0, 0.5, 12000.0, 0.0, std::numbers::pi / 4.0);
    float samplePeak = 0.0f;
    for (float x : s.left)
        samplePeak = std::max (samplePeak, std::abs (x));
    EXPECT_NEAR (20.0 * std::log10 (samplePeak), -3.01, 0.01);
    EXPECT_NEAR (truePeakDb (s), 0.0, 0.2);
}

TEST (TruePeakMeter, AgreesWithLibebur128OnMusicLikeSignals)
{
    for (double rate : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE (rate);
        Stereo s;
        addNoise (s, rate, 5.0, -12.0, 7);
        addSine (s, rate, 1.0, 9000.0, -1.0, 0.3);
        EXPECT_NEAR (truePeakDb (s), measureWithPeer (s, rate).truePeakDb, 0.3);
    }
}

TEST (TruePeakMeter, SilenceReadsNothing)
{
    std::vector<float> silence (4800, 0.0f);
    vandle::TruePeakMeter meter;
    meter.process (silence.data(), silence.data(), (int) silence.size());
    EXPECT_EQ (meter.maximum (0), 0.0);
    EXPECT_EQ (20.0 * std::log10 (meter.maximum (1)), -std::numeric_limits<double>::infinity());
}

TEST (TruePeakMeter, WarmUpKeepsStaleHistoryFromMakingAnOvershoot)
{
    // A loud passage fills the history; after a jump the song continues at a quiet DC.
    std::vector<float> loud (64, 1.0f), quiet (11, 0.1f);

    for (bool warm : { false, true })
    {
        vandle::TruePeakMeter meter;
        meter.process (loud.data(), loud.data(), (int) loud.size());
        meter.take (0);
        if (warm)
            meter.startWarmUp();
        meter.process (quiet.data(), quiet.data(), (int) quiet.size());
        if (warm)
            EXPECT_EQ (meter.take (0), 0.1f); // exactly the sample peak
        else
            EXPECT_GT (meter.take (0), 0.5); // what the warm-up prevents
    }
}

TEST (TruePeakMeter, BlockSizeResetAndNonFiniteInputDoNotChangeTheResult)
{
    Stereo s;
    addNoise (s, 48000.0, 0.5, -10.0, 3);
    const double whole = truePeakDb (s, (int) s.frames());
    for (int block : { 1, 7, 480, 4096 })
        EXPECT_EQ (truePeakDb (s, block), whole) << block;

    // A NaN or infinity counts as silence and leaves no trace in later outputs.
    Stereo poisoned = s;
    poisoned.left[100] = std::numeric_limits<float>::quiet_NaN();
    poisoned.right[100] = std::numeric_limits<float>::infinity();
    Stereo zeroed = s;
    zeroed.left[100] = zeroed.right[100] = 0.0f;
    EXPECT_EQ (truePeakDb (poisoned), truePeakDb (zeroed));

    vandle::TruePeakMeter meter;
    std::vector<float> spike (10, 0.0f);
    spike[3] = 1.0f;
    meter.process (spike.data(), spike.data(), 10);
    meter.reset();
    meter.process (s.left.data(), s.right.data(), (int) s.frames());
    EXPECT_EQ (20.0 * std::log10 (std::max (meter.maximum (0), meter.maximum (1))), whole);
}

TEST (TruePeakMeter, MatchesThePlainPerFrameFormulaWhateverTheBlocksAndWarmUps)
{
    // Noise with a quarter-rate burst (large inter-sample peaks), a NaN, an infinity and a run
    // of silence, so every path through the meter carries signal.
    Stereo s;
    addNoise (s, 48000.0, 0.03, -6.0, 5);
    addSine (s, 48000.0, 0.005, 12000.0, -1.0, std::numbers::pi / 4.0);
    s.left.insert (s.left.end(), 40, 0.0f);
    s.right.insert (s.right.end(), 40, 0.0f);
    addNoise (s, 48000.0, 0.01, -3.0, 6);
    s.left[500] = std::numeric_limits<float>::quiet_NaN();
    s.right[777] = -std::numeric_limits<float>::infinity();
    const size_t frames = s.frames();

    // Warm-ups asked for before these frames: a short one, the usual 11 frames, and one longer
    // than the meter's internal chunk so it spans several.
    const std::vector<std::pair<size_t, int>> warmUps { { 300, 3 }, { 1000, 11 }, { 1500, 600 } };

    // The formula frame by frame: 12 taps per phase over the newest samples, silence before the
    // start, non-finite samples as silence, and only the sample itself while warming up.
    std::vector<double> expected[2];
    for (size_t c = 0; c < 2; ++c)
    {
        const auto& x = c == 0 ? s.left : s.right;
        auto sample = [&x] (std::ptrdiff_t n) { return n < 0 || ! std::isfinite (x[(size_t) n]) ? 0.0 : (double) x[(size_t) n]; };
        int warm = 0;
        for (size_t n = 0; n < frames; ++n)
        {
            for (const auto& [at, length] : warmUps)
                if (n == at)
                    warm = length;
            double peak = std::abs (sample ((std::ptrdiff_t) n));
            if (warm-- <= 0)
                for (const auto& phase : vandle::TruePeakMeter::filter)
                {
                    double y = 0.0;
                    for (size_t k = 0; k < phase.size(); ++k)
                        y += phase[k] * sample ((std::ptrdiff_t) n - (std::ptrdiff_t) k);
                    peak = std::max (peak, std::abs (y));
                }
            expected[c].push_back (peak);
        }
    }

    // Awkward block sizes, cycled: single frames, ones shorter and longer than the filter, and
    // ones around and well past the internal chunk.
    struct Case { const char* name; std::vector<int> blocks; };
    const Case cases[] = {
        { "one frame at a time", { 1 } },
        { "odd small blocks", { 7, 11, 12, 13, 5 } },
        { "around the chunk", { 255, 256, 257, 1 } },
        { "large and ragged", { 1000, 3, 700 } },
        { "everything in one", { (int) frames } },
    };
    std::vector<float> interleaved;
    for (size_t i = 0; i < frames; ++i)
        interleaved.insert (interleaved.end(), { s.left[i], s.right[i] });
    for (bool fromInterleaved : { false, true })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            SCOPED_TRACE (fromInterleaved ? "interleaved" : "two channels");
            vandle::TruePeakMeter meter;
            size_t start = 0;
            for (size_t b = 0; start < frames; ++b)
            {
                size_t length = std::min ((size_t) c.blocks[b % c.blocks.size()], frames - start);
                // A warm-up can only be asked for between blocks: cut the block where one starts, so
                // that the warm-up then ends part way through a later block.
                for (const auto& [at, warm] : warmUps)
                {
                    if (at == start)
                        meter.startWarmUp (warm);
                    if (at > start && at < start + length)
                        length = at - start;
                }
                if (fromInterleaved)
                    meter.processInterleaved (interleaved.data() + 2 * start, (int) length);
                else
                    meter.process (s.left.data() + start, s.right.data() + start, (int) length);
                for (size_t ch = 0; ch < 2; ++ch)
                {
                    const double want = *std::max_element (expected[ch].begin() + (std::ptrdiff_t) start,
                                                           expected[ch].begin() + (std::ptrdiff_t) (start + length));
                    // The meter folds mirrored phases together, so it rounds differently from the
                    // direct sums: a few units in the last place, far below this slack.
                    ASSERT_NEAR (meter.take ((int) ch), want, 1e-12 * want) << "block at " << start;
                }
                start += length;
            }
            for (size_t ch = 0; ch < 2; ++ch)
                EXPECT_NEAR (meter.maximum ((int) ch), *std::max_element (expected[ch].begin(), expected[ch].end()), 1e-12);
        }
}

TEST (TruePeakMeter, TakeReturnsTheMaximumSinceTheLastTake)
{
    // A DC step overshoots between samples at its start; steady DC then reads its level.
    std::vector<float> dc (100, 0.5f);
    vandle::TruePeakMeter meter;
    meter.process (dc.data(), dc.data(), 100);
    const double first = meter.maximum (0);
    EXPECT_GT (first, 0.5);
    EXPECT_EQ (meter.take (0), first);
    EXPECT_EQ (meter.take (0), 0.0);
    meter.process (dc.data(), dc.data(), 100);
    EXPECT_NEAR (meter.take (0), 0.5, 0.002); // the filter's DC gain is within 0.2 % of 1
    EXPECT_EQ (meter.maximum (0), first);    // the running maximum is never taken
}

TEST (TruePeakMeter, ProcessAllocatesNothing)
{
    Stereo s;
    addNoise (s, 48000.0, 0.1, -10.0, 1);
    vandle::TruePeakMeter meter;
    testing_support::AllocationCounter counter;
    meter.process (s.left.data(), s.right.data(), (int) s.frames());
    EXPECT_EQ (counter.count(), 0u);
}

// The four-lane filter takes two frames at a time, so odd blocks, a warm-up ending part way
// through one and the edges of the meter's internal chunks all leave single frames to the
// two-lane code. Neither width may move a reading by a bit.
TEST (TruePeakMeter, TwoAndFourLanesGiveTheBitsOfThePerFrameFoldedSums)
{
    std::mt19937 random (23);
    const auto signals = testing_support::hardSignals (random, 100);
    constexpr size_t frames = 700; // more than two of the meter's chunks
    constexpr size_t warmAt = 300, warmFrames = 7;

    for (const auto& signal : signals)
    {
        SCOPED_TRACE (signal.name);
        std::vector<float> x[2];
        for (size_t i = 0; i < frames; ++i)
            for (auto& channel : x)
                channel.push_back (signal.next());

        for (int block = 1; block <= 33; ++block)
        {
            SCOPED_TRACE (block);
            // The warm-up starts with the first block at or after warmAt.
            const size_t warmStart = (warmAt + (size_t) block - 1) / (size_t) block * (size_t) block;
            std::vector<double> readings[2];
            for (auto lanes : { vandle::VectorLanes::two, vandle::VectorLanes::four })
            {
                vandle::useVectorLanes (lanes);
                vandle::TruePeakMeter meter;
                auto& out = readings[lanes == vandle::VectorLanes::two ? 0 : 1];
                for (size_t start = 0; start < frames; start += (size_t) block)
                {
                    if (start == warmStart)
                        meter.startWarmUp ((int) warmFrames);
                    meter.process (x[0].data() + start, x[1].data() + start, (int) std::min ((size_t) block, frames - start));
                    out.insert (out.end(), { meter.take (0), meter.take (1) });
                }
            }
            vandle::useVectorLanes (vandle::VectorLanes::four);
            if (vandle::widestVectorLanes() == vandle::VectorLanes::four)
            {
                ASSERT_EQ (readings[0], readings[1]);
            }

#if defined(__x86_64__)
            // The two-lane sums one channel at a time, as they were written before there were four
            // lanes. Only here: a compiler for a CPU with fused multiply-add may fuse these sums.
            const auto& f = vandle::TruePeakMeter::filter;
            std::vector<double> expected;
            for (size_t start = 0; start < frames; start += (size_t) block)
                for (size_t c = 0; c < 2; ++c)
                {
                    const auto sample = [&] (std::ptrdiff_t n) {
                        return n < 0 || ! std::isfinite (x[c][(size_t) n]) ? 0.0 : (double) x[c][(size_t) n];
                    };
                    double highest = 0.0;
                    for (size_t n = start; n < std::min (start + (size_t) block, frames); ++n)
                    {
                        double peak = std::abs (sample ((std::ptrdiff_t) n));
                        if (n < warmStart || n >= warmStart + warmFrames)
                        {
                            double sumA = 0.0, diffA = 0.0, sumB = 0.0, diffB = 0.0;
                            for (size_t k = 0; k < 6; ++k)
                            {
                                const double near = sample ((std::ptrdiff_t) n - (std::ptrdiff_t) k);
                                const double far = sample ((std::ptrdiff_t) n - 11 + (std::ptrdiff_t) k);
                                const double s = near + far, d = near - far;
                                sumA += (f[0][k] + f[0][11 - k]) / 2 * s;
                                diffA += (f[0][k] - f[0][11 - k]) / 2 * d;
                                sumB += (f[1][k] + f[1][11 - k]) / 2 * s;
                                diffB += (f[1][k] - f[1][11 - k]) / 2 * d;
                            }
                            peak = std::max ({ peak, std::abs (sumA) + std::abs (diffA), std::abs (sumB) + std::abs (diffB) });
                        }
                        highest = std::max (highest, peak);
                    }
                    expected.push_back (highest);
                }
            EXPECT_EQ (readings[0], expected);
#endif
        }
    }
}
