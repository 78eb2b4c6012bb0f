/*
 * Checks a stereo convolver against references that reach the same answer by a simpler route: a
 * shifted copy of the input, a plain double-precision sum, or a second convolver given the same
 * signal in another way. Comparisons with the sum allow for rounding, while those between two
 * convolvers mostly demand equal bits, so a change in the order of arithmetic on one path can fail
 * them. A convolver is built for a sample rate, loaded with an impulse of exactly the length it
 * reports, then given input through process or feed, both of which advance its history. Tests that
 * reuse an instance call clear between rounds, so that earlier input does not ring into the next
 * one.
 */
#include "core/Convolver.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <tuple>

namespace
{
// The fixed seed makes a failure repeatable, and a different seed per signal keeps signals
// unrelated. The distribution's exact values may differ between standard libraries, so no
// expectation should rest on a particular sample.
std::vector<float> randomSignal (size_t n, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    std::vector<float> x (n);
    for (auto& v : x)
        v = u (random);
    return x;
}

// The reference sum, cut to the length of x, so the tail after the last input is dropped. The test
// k <= n treats input before the start as silence and also keeps the unsigned n - k from wrapping.
// Widening h[k] makes the product double, which keeps the reference's own rounding far below the
// tolerances used here.
std::vector<double> directConvolution (const std::vector<float>& x, const std::vector<float>& h)
{
    std::vector<double> y (x.size());
    for (size_t n = 0; n < x.size(); ++n)
        for (size_t k = 0; k < h.size() && k <= n; ++k)
            y[n] += (double) h[k] * x[n - k];
    return y;
}

// Convolving with this delays the input by `at` samples. The index is not checked, so `at` must be
// below length.
std::vector<float> pulse (size_t length, size_t at)
{
    std::vector<float> h (length);
    h[at] = 1.0f;
    return h;
}
} // namespace

// Each expected length is the first power of two that covers 4096 / 48000 s, about 85 ms. At 8000
// Hz that is 682.7 samples, hence 1024; at 44100 Hz it is 3763.2, hence 4096.
TEST (Convolver, LengthFollowsTheRate)
{
    EXPECT_EQ (vandle::Convolver (48000.0).impulseLength(), 4096u);
    EXPECT_EQ (vandle::Convolver (44100.0).impulseLength(), 4096u);
    EXPECT_EQ (vandle::Convolver (96000.0).impulseLength(), 8192u);
    EXPECT_EQ (vandle::Convolver (8000.0).impulseLength(), 1024u);
    EXPECT_EQ (vandle::Convolver (4000.0).impulseLength(), 512u);
}

TEST (Convolver, PulsesDelayExactlyWithNoLatency)
{
    // Taps 255 and 256 sit on either side of the direct head and the first transformed partition.
    vandle::Convolver conv (48000.0);
    const auto x = randomSignal (3000, 1);
    // For tap 4095 the 3000-sample signal ends before the delay does, so that round expects
    // silence throughout: nothing may come out early.
    for (size_t at : { 0u, 1u, 255u, 256u, 300u, 511u, 512u, 4095u })
    {
        SCOPED_TRACE (at);
        // The pulse is a temporary that is gone after this statement, so load must not hold on to
        // the pointer.
        ASSERT_TRUE (conv.load (pulse (conv.impulseLength(), at).data(), conv.impulseLength()));
        // The same convolver serves every tap. Without this, the end of the previous round's
        // signal would come out in the first samples of the next.
        conv.clear();
        for (size_t n = 0; n < x.size(); ++n)
        {
            // The right channel is the negated left, so swapped or mixed channels show as a wrong
            // sign or size.
            const auto [l, r] = conv.process (x[n], -x[n]);
            const float expected = n >= at ? x[n - at] : 0.0f;
            ASSERT_NEAR (l, expected, 1e-6) << n;
            ASSERT_NEAR (r, -expected, 1e-6) << n;
        }
    }
}

TEST (Convolver, MatchesDirectConvolutionAtEveryRate)
{
    for (double rate : { 8000.0, 44100.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        vandle::Convolver conv (rate);
        auto h = randomSignal (conv.impulseLength(), 2);
        for (size_t k = 0; k < h.size(); ++k)
            h[k] *= std::exp (-4.0f * (float) k / (float) h.size()); // a decaying response
        ASSERT_TRUE (conv.load (h.data(), h.size()));
        // Two impulse lengths give every tap real input for a long stretch. The extra 700 samples
        // are not a multiple of 256, so the signal ends inside a transform block.
        const auto xl = randomSignal (2 * h.size() + 700, 3);
        const auto xr = randomSignal (xl.size(), 4);
        const auto yl = directConvolution (xl, h);
        const auto yr = directConvolution (xr, h);
        double worst = 0.0;
        for (size_t n = 0; n < xl.size(); ++n)
        {
            const auto [l, r] = conv.process (xl[n], xr[n]);
            worst = std::max ({ worst, std::abs (l - yl[n]), std::abs (r - yr[n]) });
        }
        EXPECT_LT (worst, 2e-4); // single-precision head and output
    }
}

// Two separate promises: input on one side does not leak into the other, and feed leaves the same
// state behind as process does. The second is checked with exact equality, since both paths should
// do the same arithmetic.
TEST (Convolver, ChannelsStayApartAndFeedKeepsHistory)
{
    vandle::Convolver conv (48000.0);
    auto h = randomSignal (conv.impulseLength(), 5);
    conv.load (h.data(), h.size());
    // Longer than the 4096 taps, so by the end the whole impulse is in play.
    const auto x = randomSignal (5000, 6);

    // The shared transforms leave only rounding noise (about -300 dB) in the silent channel.
    for (size_t n = 0; n < x.size(); ++n)
        ASSERT_LT (std::abs (conv.process (x[n], 0.0f).second), 1e-12f) << n;

    // Feeding most of the signal and processing the rest gives what processing all gives.
    vandle::Convolver a (48000.0), b (48000.0);
    a.load (h.data(), h.size());
    b.load (h.data(), h.size());
    for (size_t n = 0; n < x.size(); ++n)
    {
        const auto ya = a.process (x[n], x[n]);
        // The change from feed to process comes at 3333 = 13 * 256 + 5, a few samples into a
        // transform block, so a partly filled block must carry over too.
        if (n < 3333)
            b.feed (x[n], x[n]);
        else
            ASSERT_EQ (b.process (x[n], x[n]), ya) << n;
    }
}

TEST (Convolver, SilentUntilLoadedAndWrongLengthsRefused)
{
    vandle::Convolver conv (48000.0);
    const auto x = randomSignal (1000, 7);
    for (float v : x)
        ASSERT_EQ (conv.process (v, v).first, 0.0f);

    // 1000 taps is not the 4096 this rate asks for. The refused load must leave the convolver as
    // silent as before.
    const auto shortImpulse = pulse (1000, 0);
    EXPECT_FALSE (conv.load (shortImpulse.data(), shortImpulse.size()));
    EXPECT_EQ (conv.process (1.0f, 1.0f).first, 0.0f);

    // prepare forgets the impulse; clear keeps it but forgets the input.
    const auto unit = pulse (conv.impulseLength(), 10);
    // With the pulse at tap 10, a sample comes out on the tenth call after its own. The 1.0 sent
    // in before clear would therefore show on the last of the ten zero calls below, and the 0.5 is
    // expected after nine zeros and one more call.
    conv.load (unit.data(), unit.size());
    conv.process (1.0f, 1.0f);
    conv.clear();
    for (int n = 0; n < 10; ++n)
        EXPECT_EQ (conv.process (0.0f, 0.0f).first, 0.0f);
    conv.process (0.5f, 0.5f);
    for (int n = 0; n < 9; ++n)
        conv.process (0.0f, 0.0f);
    EXPECT_EQ (conv.process (0.0f, 0.0f).first, 0.5f);
    conv.prepare (48000.0);
    conv.process (1.0f, 1.0f);
    // Twenty calls reach past tap 10, so an impulse that survived prepare would show here as 1.0.
    for (int n = 0; n < 20; ++n)
        EXPECT_EQ (conv.process (0.0f, 0.0f).first, 0.0f);
}

TEST (Convolver, ProcessLoadAndNonFiniteInputAreSafeOnTheAudioThread)
{
    vandle::Convolver conv (48000.0);
    const auto h = randomSignal (conv.impulseLength(), 8);
    const auto x = randomSignal (2000, 9);
    // Created after the convolver and the signals, whose own allocations must not count. Keep
    // anything that allocates out of the stretch up to the check of the count.
    testing_support::AllocationCounter counter;
    conv.load (h.data(), h.size());
    for (float v : x)
        conv.process (v, v);
    conv.process (std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity());
    conv.feed (std::numeric_limits<float>::quiet_NaN(), 0.0f);
    conv.clear();
    EXPECT_EQ (counter.count(), 0u);

    // 6000 samples outlast the 4096 taps, so a NaN kept anywhere in the history would have time to
    // reach the output.
    for (size_t n = 0; n < 6000; ++n)
    {
        const auto [l, r] = conv.process (n == 0 ? std::numeric_limits<float>::quiet_NaN() : 0.1f, 0.1f);
        ASSERT_TRUE (std::isfinite (l) && std::isfinite (r)) << n;
    }
}

TEST (Convolver, FaultValuesLeaveNothingInTheHistory)
{
    // A huge finite sample would sit in the history and the spectra for a whole impulse length,
    // as NaN would: each counts as 0, in one-sample, block and fed input alike.
    const float bad[] = { 1.0e30f, -1.0e20f, std::numeric_limits<float>::max(), 2.0e6f,
                          std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity() };
    auto xl = randomSignal (6000, 20);
    auto xr = randomSignal (xl.size(), 21);
    auto zl = xl, zr = xr;
    for (size_t k = 0; k < std::size (bad); ++k)
    {
        // The right channel's fault comes one sample after the left's, so each is met beside an
        // ordinary sample. The last pair sits at 4550 and 4551, which leaves over 1400 samples for
        // an after-effect to show.
        xl[50 + 900 * k] = xr[51 + 900 * k] = bad[k];
        zl[50 + 900 * k] = zr[51 + 900 * k] = 0.0f;
    }
    const auto h = randomSignal (vandle::Convolver (48000.0).impulseLength(), 22);
    vandle::Convolver faulty (48000.0), clean (48000.0);
    faulty.load (h.data(), h.size());
    clean.load (h.data(), h.size());
    for (size_t at = 0; at < xl.size(); at += 100)
    {
        SCOPED_TRACE (at);
        const int n = (int) std::min<size_t> (100, xl.size() - at);
        std::vector<float> fl (100), fr (100), cl (100), cr (100);
        switch ((at / 100) % 3)
        {
            case 0:
                faulty.process (xl.data() + at, xr.data() + at, fl.data(), fr.data(), n);
                clean.process (zl.data() + at, zr.data() + at, cl.data(), cr.data(), n);
                break;
            case 1:
                for (int i = 0; i < n; ++i)
                {
                    std::tie (fl[(size_t) i], fr[(size_t) i]) = faulty.process (xl[at + (size_t) i], xr[at + (size_t) i]);
                    std::tie (cl[(size_t) i], cr[(size_t) i]) = clean.process (zl[at + (size_t) i], zr[at + (size_t) i]);
                }
                break;
            default:
                // Nothing is written to the four outputs here, so they stay zero and compare
                // equal. A difference in the history shows only in later chunks that process.
                faulty.feed (xl.data() + at, xr.data() + at, n);
                clean.feed (zl.data() + at, zr.data() + at, n);
                break;
        }
        ASSERT_EQ (fl, cl);
        ASSERT_EQ (fr, cr);
    }
}

TEST (Convolver, BlocksGiveExactlyWhatSingleSamplesGive)
{
    // The reference runs one sample per call; the other takes blocks that straddle the 256-frame
    // transform blocks in every way, swaps the impulse between blocks, feeds some spans, and
    // works in place for some blocks.
    vandle::Convolver single (48000.0), blocks (48000.0);
    auto h = randomSignal (single.impulseLength(), 10);
    for (size_t k = 0; k < h.size(); ++k)
        h[k] *= std::exp (-3.0f * (float) k / (float) h.size());
    const auto swapped = randomSignal (single.impulseLength(), 11);
    auto xl = randomSignal (12000, 12);
    const auto xr = randomSignal (xl.size(), 13);
    // The block size decides how this NaN arrives: in a fed block at 256 (call 3), in place at
    // 1000 (call 0), and through separate buffers at 1, 37 and 512.
    xl[777] = std::numeric_limits<float>::quiet_NaN();

    for (int blockSize : { 1, 37, 256, 512, 1000 })
    {
        SCOPED_TRACE (blockSize);
        single.load (h.data(), h.size());
        blocks.load (h.data(), h.size());
        // Clearing both makes every block size start from silence, so a failure belongs to that
        // size alone.
        single.clear();
        blocks.clear();
        std::vector<float> yl (xl.size()), yr (xl.size());
        int calls = 0;
        for (size_t start = 0; start < xl.size(); start += (size_t) blockSize, ++calls)
        {
            const int n = (int) std::min<size_t> ((size_t) blockSize, xl.size() - start);
            // Call 5 starts at sample 185 for blocks of 37 and at 5000 = 19 * 256 + 136 for blocks
            // of 1000, both inside a transform block; for 256 and 512 it falls on a boundary.
            if (calls == 5)
            {
                // A new impulse takes effect mid-block: the tail of the current block is redone.
                single.load (swapped.data(), swapped.size());
                blocks.load (swapped.data(), swapped.size());
            }
            // Calls run in a cycle of four: in place, separate buffers, in place, fed. Fed spans
            // have no output to compare, but a mistake in them would upset the blocks that follow.
            if (calls % 4 == 3)
            {
                for (int i = 0; i < n; ++i)
                    single.feed (xl[start + (size_t) i], xr[start + (size_t) i]);
                blocks.feed (xl.data() + start, xr.data() + start, n);
                continue;
            }
            for (int i = 0; i < n; ++i)
                std::tie (yl[start + (size_t) i], yr[start + (size_t) i]) = single.process (xl[start + (size_t) i], xr[start + (size_t) i]);
            // Copies, because the in-place calls overwrite their input and xl and xr are needed
            // again for the next block size.
            std::vector<float> bl (xl.begin() + (long) start, xl.begin() + (long) start + n);
            std::vector<float> br (xr.begin() + (long) start, xr.begin() + (long) start + n);
            std::vector<float> ol (bl.size()), orr (br.size());
            if (calls % 2 == 0)
                blocks.process (bl.data(), br.data(), bl.data(), br.data(), n); // in place
            else
                blocks.process (bl.data(), br.data(), ol.data(), orr.data(), n);
            for (int i = 0; i < n; ++i)
            {
                ASSERT_EQ (calls % 2 == 0 ? bl[(size_t) i] : ol[(size_t) i], yl[start + (size_t) i]) << start + (size_t) i;
                ASSERT_EQ (calls % 2 == 0 ? br[(size_t) i] : orr[(size_t) i], yr[start + (size_t) i]) << start + (size_t) i;
            }
        }
    }
}

// The sum checks the block path on its own, since an error shared by both paths would pass a
// comparison of blocks with single samples. Both references and the output buffers are made before
// the counter starts.
TEST (Convolver, BlockProcessingMatchesDirectConvolutionAndAllocatesNothing)
{
    vandle::Convolver conv (44100.0);
    auto h = randomSignal (conv.impulseLength(), 14);
    ASSERT_TRUE (conv.load (h.data(), h.size()));
    const auto xl = randomSignal (3 * h.size() + 123, 15);
    const auto xr = randomSignal (xl.size(), 16);
    const auto el = directConvolution (xl, h);
    const auto er = directConvolution (xr, h);
    std::vector<float> yl (xl.size()), yr (xl.size());

    testing_support::AllocationCounter counter;
    // Calls of 333 frames drift against the 256-frame blocks, and the last one is short: 12411 =
    // 37 * 333 + 90.
    for (size_t start = 0; start < xl.size(); start += 333)
    {
        const int n = (int) std::min<size_t> (333, xl.size() - start);
        conv.process (xl.data() + start, xr.data() + start, yl.data() + start, yr.data() + start, n);
    }
    EXPECT_EQ (counter.count(), 0u);

    double worst = 0.0;
    for (size_t n = 0; n < xl.size(); ++n)
        worst = std::max ({ worst, std::abs (yl[n] - el[n]), std::abs (yr[n] - er[n]) });
    EXPECT_LT (worst, 2e-4); // single-precision head and output, as for single samples
}

TEST (Convolver, BorrowedTransformsGiveTheSameOutput)
{
    // Convolvers fed the same signal may take each other's block transforms. One whose twin was
    // cleared, or fed something else, must notice and transform its own window.
    vandle::Convolver alone (48000.0), first (48000.0), second (48000.0), stranger (48000.0), other (48000.0);
    const auto h = randomSignal (alone.impulseLength(), 17);
    for (auto* c : { &alone, &first, &second, &stranger, &other })
        c->load (h.data(), h.size());
    const auto xl = randomSignal (6000, 18), xr = randomSignal (6000, 19), y = randomSignal (6000, 20);
    std::vector<float> expectedL (100), expectedR (100), l (100), r (100), unused (100);
    for (size_t start = 0; start + 100 <= xl.size(); start += 100)
    {
        SCOPED_TRACE (start);
        if (start == 3000)
            first.clear();
        alone.process (xl.data() + start, xr.data() + start, expectedL.data(), expectedR.data(), 100);
        // The twin takes each chunk before second does. From 3000 on its left input differs while
        // its right stays the same, and having been cleared it also lacks the earlier history, yet
        // second must still match alone.
        first.feed (start >= 3000 ? y.data() + start : xl.data() + start, xr.data() + start, 100);
        second.process (xl.data() + start, xr.data() + start, l.data(), r.data(), 100, &first);
        ASSERT_EQ (l, expectedL);
        ASSERT_EQ (r, expectedR);
        other.feed (y.data() + start, xr.data() + start, 100);
        // Here the two differ from the very first sample, and only on the left, so a match on the
        // right must not be taken for a match of both. The left output is the one compared.
        stranger.process (xl.data() + start, xr.data() + start, l.data(), unused.data(), 100, &other);
        ASSERT_EQ (l, expectedL);
    }
}
