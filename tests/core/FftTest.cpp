#include "core/Fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>

namespace
{
std::vector<std::complex<double>> directDft (const std::vector<std::complex<double>>& x)
{
    const size_t n = x.size();
    std::vector<std::complex<double>> out (n);
    for (size_t k = 0; k < n; ++k)
        for (size_t t = 0; t < n; ++t)
            out[k] += x[t] * std::polar (1.0, -2.0 * std::numbers::pi * (double) ((k * t) % n) / (double) n);
    return out;
}
} // namespace

TEST (Fft, MatchesTheDirectDftAtEverySize)
{
    std::mt19937 random (11);
    std::uniform_real_distribution<double> u (-1.0, 1.0);
    for (size_t n : { 1u, 2u, 4u, 8u, 64u, 512u, 2048u })
    {
        SCOPED_TRACE (n);
        std::vector<std::complex<double>> x (n);
        for (auto& v : x)
            v = { u (random), u (random) };
        const auto expected = directDft (x);
        const vandle::Fft fft (n);
        ASSERT_EQ (fft.getSize(), n);
        auto y = x;
        fft.transform (y.data());
        double worst = 0.0;
        for (size_t k = 0; k < n; ++k)
            worst = std::max (worst, std::abs (y[k] - expected[k]));
        EXPECT_LT (worst, 1e-12 * (double) n + 1e-14);

        // The inverse by conjugation returns the input.
        for (auto& v : y)
            v = std::conj (v);
        fft.transform (y.data());
        for (size_t k = 0; k < n; ++k)
            EXPECT_NEAR (std::abs (std::conj (y[k]) / (double) n - x[k]), 0.0, 1e-12);
    }
}

TEST (Fft, SizeThatIsNotAPowerOfTwoIsRaised)
{
    EXPECT_EQ (vandle::Fft (1000).getSize(), 1024u);
    EXPECT_EQ (vandle::Fft (0).getSize(), 1u);
}

// Every size from 1 to 8192 takes one of the transform's paths: the small sizes swap single
// points, the larger ones permute in blocks with the first pass fused in, and odd and even
// numbers of stages start differently. Each is checked against the plain DFT sum, on an input
// with a distinct value in every point so a misplaced one shows.
TEST (Fft, EveryPowerOfTwoUpTo8192MatchesTheDirectSum)
{
    std::mt19937 random (5);
    std::uniform_real_distribution<double> u (-1.0, 1.0);
    for (size_t n = 1; n <= 8192; n *= 2)
    {
        SCOPED_TRACE (n);
        std::vector<std::complex<double>> x (n), roots (n);
        for (auto& v : x)
            v = { u (random), u (random) };
        for (size_t k = 0; k < n; ++k)
            roots[k] = std::polar (1.0, -2.0 * std::numbers::pi * (double) k / (double) n);

        auto y = x;
        vandle::Fft (n).transform (y.data());
        double worst = 0.0;
        for (size_t k = 0; k < n; ++k)
        {
            std::complex<double> sum;
            for (size_t t = 0; t < n; ++t)
                sum += x[t] * roots[(k * t) % n];
            worst = std::max (worst, std::abs (y[k] - sum));
        }
        // The direct sum itself carries rounding that grows with n.
        EXPECT_LT (worst, 1e-12 * (double) n + 1e-14);
    }
}

// Infinities must still come out as non-finite values, so that callers that test for them
// (spectral powers, filter design) keep seeing them.
TEST (Fft, NonFiniteInputGivesNonFiniteOutput)
{
    for (size_t n : { 2u, 8u, 16u, 512u })
    {
        SCOPED_TRACE (n);
        std::vector<std::complex<double>> x (n, { 0.5, -0.25 });
        x[n / 2 + 1 < n ? n / 2 + 1 : 0] = { std::numeric_limits<double>::infinity(), 0.0 };
        vandle::Fft (n).transform (x.data());
        for (const auto& v : x)
            EXPECT_FALSE (std::isfinite (v.real()) && std::isfinite (v.imag()));
    }
}
