/*
 * Checks the band meter against signals with known answers: single tones, mid-only and side-only
 * noise, near-silence, low sample rates and bad samples. Signals are streamed in blocks into a new
 * meter, mainly through measure, and the collected sums are read back; levelDb turns a band's sum
 * into a mean level. Other tests compare two runs that must agree, with different block sizes,
 * split takes or vector widths. Where both runs do the same arithmetic the comparison is exact,
 * elsewhere a relative tolerance allows for rounding.
 */
#include "analysis/BandMeter.h"

#include "analysis/StereoSignals.h"
#include "dsp/VectorLanes.h"
#include "support/AllocationCounter.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>

using namespace stereo_signals;

namespace
{
std::unique_ptr<vandle::BandMeter> measure (const Stereo& s, double rate, int blockSize = 4096)
{
    auto meter = std::make_unique<vandle::BandMeter> (rate);
    for (size_t i = 0; i < s.frames(); i += (size_t) blockSize)
    {
        const int n = (int) std::min ((size_t) blockSize, s.frames() - i);
        meter->process (s.left.data() + i, s.right.data() + i, n);
    }
    return meter;
}

// Mean power per counted block in dB: a total of 2 over 4 blocks is about -3 dB. A band without
// counted blocks gives minus infinity, which passes an upper limit but fails a nearness check.
double levelDb (const vandle::BandMeter::Sum::Band& b)
{
    return b.count > 0 ? 10.0 * std::log10 (b.total / (double) b.count) : -std::numeric_limits<double>::infinity();
}
} // namespace

TEST (BandFilter, ButterworthSectionsHaveHalfPowerAtTheCorner)
{
    for (double rate : { 44100.0, 48000.0, 192000.0 })
        for (double corner : vandle::crossovers)
        {
            // This is a single section; a band runs each of its sections twice, which makes the
            // power at the corner a quarter, about -6 dB.
            EXPECT_NEAR (vandle::butterworthLowPass (corner, rate).magnitudeSquared (corner, rate), 0.5, 1e-9);
            EXPECT_NEAR (vandle::butterworthHighPass (corner, rate).magnitudeSquared (corner, rate), 0.5, 1e-9);
            EXPECT_NEAR (vandle::butterworthLowPass (corner, rate).magnitudeSquared (0.0, rate), 1.0, 1e-9);
        }
}

TEST (BandMeter, EachToneLandsInItsOwnBand)
{
    // A 0 dBFS sine in both channels has a block power (L^2 + R^2) of 1: 0 dB in its own band.
    // The 24 dB/octave slopes put every other band at least 20 dB lower.
    struct Case { double hz; int band; };
    const Case cases[] = { { 50.0, 0 }, { 310.0, 1 }, { 2000.0, 2 }, { 12000.0, 3 } };
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.hz);
            SCOPED_TRACE (rate);
            Stereo s;
            addSine (s, rate, 1.0, c.hz, 0.0);
            const auto m = measure (s, rate);
            const auto& sum = m->sum();
            EXPECT_NEAR (levelDb (sum.bands[(size_t) c.band]), 0.0, 1.0); // the slopes take up to 0.5 dB here
            for (int b = 0; b < vandle::numBands; ++b)
                if (b != c.band)
                {
                    EXPECT_LT (levelDb (sum.bands[(size_t) b]), -20.0) << b;
                }
        }
}

TEST (BandMeter, MidAndSideEnergies)
{
    const double rate = 48000.0;
    Stereo same;
    addNoise (same, rate, 0.5, -10.0, 1);
    same.right = same.left;
    Stereo opposite = same;
    for (auto& x : opposite.right)
        x = -x;

    const auto m = measure (same, rate);
    const auto o = measure (opposite, rate);
    for (size_t b = 0; b < (size_t) vandle::numBands; ++b)
    {
        // Equal channels pass through equal arithmetic, so L - R cancels to exactly 0 and no
        // tolerance is needed; the same holds for L + R of the inverted pair.
        EXPECT_EQ (m->sum().bands[b].sideSquares, 0.0) << b;
        EXPECT_GT (m->sum().bands[b].midSquares, 0.0) << b;
        EXPECT_EQ (o->sum().bands[b].midSquares, 0.0) << b;
        EXPECT_NEAR (o->sum().bands[b].sideSquares, m->sum().bands[b].midSquares, 1e-9 * m->sum().bands[b].midSquares);
    }
    EXPECT_EQ (m->sum().sideSquares, 0.0);
    EXPECT_EQ (o->sum().midSquares, 0.0);
}

TEST (BandMeter, BlocksAtOrBelowMinus120DbAreNotCounted)
{
    Stereo s;
    // -130 dB is a block power of about 1e-13, under the 1e-12 of the -120 dB floor, so no band
    // may count a block or fill a histogram bin.
    addSine (s, 48000.0, 0.5, 2000.0, -130.0);
    const auto m = measure (s, 48000.0);
    for (const auto& b : m->sum().bands)
        EXPECT_EQ (b.count, 0);
    for (const auto& h : m->sum().histograms)
        for (auto c : h)
            EXPECT_EQ (c, 0);
}

TEST (BandMeter, BandsAboveNyquistAreLeftOutAtLowRates)
{
    // At 8 kHz the 5 kHz corner lies above Nyquist: "HIGH MID" runs up to Nyquist and "TOP"
    // is empty. Every figure stays finite.
    const vandle::BandMeter low (8000.0);
    EXPECT_TRUE (low.filter (2).hasHighPass);
    EXPECT_FALSE (low.filter (2).hasLowPass);
    EXPECT_TRUE (low.filter (3).empty);

    for (double rate : { 8000.0, 11025.0, 44100.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        Stereo s;
        addNoise (s, rate, 1.0, -10.0, 4);
        addSine (s, rate, 0.5, 0.45 * rate, -6.0);
        const auto m = measure (s, rate);
        for (const auto& b : m->sum().bands)
        {
            EXPECT_TRUE (std::isfinite (b.midSquares));
            EXPECT_TRUE (std::isfinite (b.sideSquares));
            EXPECT_TRUE (std::isfinite (b.total));
            // max avoids 0 / 0 for a band without blocks, such as the top one at 8 kHz.
            EXPECT_LT (b.total / std::max<int64_t> (1, b.count), 4.0); // no filter rings up
        }
        // 11025 Hz is the close case: Nyquist is 5512.5 Hz, just above the 5 kHz corner, so the
        // top band must still count blocks.
        if (rate == 8000.0)
            EXPECT_EQ (m->sum().bands[3].count, 0);
        else
            EXPECT_GT (m->sum().bands[3].count, 0);
    }
}

TEST (BandMeter, TakeAddAndBlockSizes)
{
    const double rate = 44100.0;
    Stereo s;
    addNoise (s, rate, 1.0, -20.0, 8);
    const auto whole = measure (s, rate, (int) s.frames());
    for (int block : { 1, 7, 441, 65536 })
    {
        const auto m = measure (s, rate, block);
        // Exact equality holds only if the meter's own blocks and its order of summing ignore how
        // the calls cut the signal.
        EXPECT_EQ (m->sum().bands[1].total, whole->sum().bands[1].total) << block;
        EXPECT_EQ (m->sum().histograms[2], whole->sum().histograms[2]) << block;
    }

    // Two takes added together hold what one meter collected over both.
    vandle::BandMeter m (rate);
    const int half = (int) s.frames() / 2;
    m.process (s.left.data(), s.right.data(), half);
    vandle::BandMeter::Sum sum, second;
    m.takeInto (sum);
    EXPECT_GT (sum.bands[0].count, 0);
    // The take leaves nothing behind.
    EXPECT_EQ (m.sum().bands[0].count, 0);
    EXPECT_EQ (m.sum().bands[2].total, 0.0);
    // second has not been filled yet, so it serves as the empty histogram; this check must stay
    // ahead of the second takeInto.
    EXPECT_EQ (m.sum().histograms[1], second.histograms[1]);
    EXPECT_EQ (m.sum().midSquares, 0.0);
    m.process (s.left.data() + half, s.right.data() + half, (int) s.frames() - half);
    m.takeInto (second);
    sum.add (second);
    // Two partial sums added together may round differently from one running sum, so the counts
    // must match exactly but the energies only closely.
    EXPECT_EQ (sum.bands[3].count, whole->sum().bands[3].count);
    EXPECT_NEAR (sum.midSquares, whole->sum().midSquares, 1e-9 * whole->sum().midSquares);
}

TEST (BandMeter, NonFiniteInputCountsAsSilenceAndNothingIsAllocated)
{
    const double rate = 48000.0;
    Stereo s;
    addNoise (s, rate, 0.5, -20.0, 3);
    Stereo zeroed = s;
    s.left[50] = std::numeric_limits<float>::quiet_NaN();
    s.right[51] = std::numeric_limits<float>::infinity();
    // Only the bad samples become 0, not their frames: right[50] and left[51] keep their values,
    // so the meter must replace each channel's sample by itself.
    zeroed.left[50] = zeroed.right[51] = 0.0f;

    vandle::BandMeter m (rate);
    // Built after the meter and the signals, so that process is the only work between it and the
    // check.
    testing_support::AllocationCounter counter;
    m.process (s.left.data(), s.right.data(), (int) s.frames());
    EXPECT_EQ (counter.count(), 0u);
    const auto z = measure (zeroed, rate);
    for (size_t b = 0; b < 4; ++b)
        EXPECT_EQ (m.sum().bands[b].total, z->sum().bands[b].total);
}

TEST (BandMeter, FourLanesGiveTheBitsOfTwo)
{
    // Two bands share each four-lane vector for the sums; every sum, block count and histogram
    // must come out as on two lanes (only a NaN's sign may differ).
    if (vandle::widestVectorLanes() != vandle::VectorLanes::four)
        GTEST_SKIP() << "this CPU runs two lanes only";
    std::mt19937 random (37);
    for (const auto& signal : testing_support::hardSignals (random, 100))
    {
        SCOPED_TRACE (signal.name);
        const Stereo s = framesOf (signal.next, 5000);
        for (int blockSize : { 1, 13, 480, 4096 })
        {
            SCOPED_TRACE (blockSize);
            vandle::useVectorLanes (vandle::VectorLanes::two);
            // auto copies the sums out, which is needed because the meter that measure returns is
            // destroyed at the end of the statement.
            const auto two = measure (s, 48000.0, blockSize)->sum();
            // Four lanes are set last, so the widest setting is in force when the test ends.
            vandle::useVectorLanes (vandle::VectorLanes::four);
            const auto four = measure (s, 48000.0, blockSize)->sum();
            for (size_t b = 0; b < 4; ++b)
            {
                EXPECT_TRUE (testing_support::sameBits (two.bands[b].midSquares, four.bands[b].midSquares)) << b;
                EXPECT_TRUE (testing_support::sameBits (two.bands[b].sideSquares, four.bands[b].sideSquares)) << b;
                EXPECT_TRUE (testing_support::sameBits (two.bands[b].total, four.bands[b].total)) << b;
                EXPECT_EQ (two.bands[b].count, four.bands[b].count) << b;
                EXPECT_EQ (two.histograms[b], four.histograms[b]) << b;
            }
        }
    }
}
