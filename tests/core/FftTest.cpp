#include "core/Fft.h"

#include <gtest/gtest.h>

#include <cmath>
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
