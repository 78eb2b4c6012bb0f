#include "core/Convolver.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
std::vector<float> randomSignal (size_t n, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    std::vector<float> x (n);
    for (auto& v : x)
        v = u (random);
    return x;
}

std::vector<double> directConvolution (const std::vector<float>& x, const std::vector<float>& h)
{
    std::vector<double> y (x.size());
    for (size_t n = 0; n < x.size(); ++n)
        for (size_t k = 0; k < h.size() && k <= n; ++k)
            y[n] += (double) h[k] * x[n - k];
    return y;
}

std::vector<float> pulse (size_t length, size_t at)
{
    std::vector<float> h (length);
    h[at] = 1.0f;
    return h;
}
} // namespace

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
    for (size_t at : { 0u, 1u, 255u, 256u, 300u, 511u, 512u, 4095u })
    {
        SCOPED_TRACE (at);
        ASSERT_TRUE (conv.load (pulse (conv.impulseLength(), at).data(), conv.impulseLength()));
        conv.clear();
        for (size_t n = 0; n < x.size(); ++n)
        {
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

TEST (Convolver, ChannelsStayApartAndFeedKeepsHistory)
{
    vandle::Convolver conv (48000.0);
    auto h = randomSignal (conv.impulseLength(), 5);
    conv.load (h.data(), h.size());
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

    const auto shortImpulse = pulse (1000, 0);
    EXPECT_FALSE (conv.load (shortImpulse.data(), shortImpulse.size()));
    EXPECT_EQ (conv.process (1.0f, 1.0f).first, 0.0f);

    // prepare forgets the impulse; clear keeps it but forgets the input.
    const auto unit = pulse (conv.impulseLength(), 10);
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
    for (int n = 0; n < 20; ++n)
        EXPECT_EQ (conv.process (0.0f, 0.0f).first, 0.0f);
}

TEST (Convolver, ProcessLoadAndNonFiniteInputAreSafeOnTheAudioThread)
{
    vandle::Convolver conv (48000.0);
    const auto h = randomSignal (conv.impulseLength(), 8);
    const auto x = randomSignal (2000, 9);
    testing_support::AllocationCounter counter;
    conv.load (h.data(), h.size());
    for (float v : x)
        conv.process (v, v);
    conv.process (std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity());
    conv.feed (std::numeric_limits<float>::quiet_NaN(), 0.0f);
    conv.clear();
    EXPECT_EQ (counter.count(), 0u);

    for (size_t n = 0; n < 6000; ++n)
    {
        const auto [l, r] = conv.process (n == 0 ? std::numeric_limits<float>::quiet_NaN() : 0.1f, 0.1f);
        ASSERT_TRUE (std::isfinite (l) && std::isfinite (r)) << n;
    }
}
