#include "dsp/Fft.h"

#include "dsp/VectorLanes.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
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

// The four-lane passes pair butterflies up differently from the two-lane ones but must give the
// same bits, whatever the values: each lane does the same operations in the same order. Only the
// sign of a NaN may differ, as the compiler may swap the operands of a sum or product and the CPU
// passes on the first operand's NaN.
TEST (Fft, FourLanesGiveTheBitsOfTwo)
{
    if (vandle::widestVectorLanes() != vandle::VectorLanes::four)
        GTEST_SKIP() << "this CPU runs two lanes only";

    std::mt19937 random (17);
    std::normal_distribution<double> normal;
    std::uniform_int_distribution<int> pick (0, 99);
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Signal
    {
        const char* name;
        std::function<double()> next;
    };
    const Signal signals[] = {
        { "noise", [&] { return normal (random); } },
        { "silence", [] { return 0.0; } },
        { "denormals", [&] { return normal (random) * 1e-310; } },
        // Sums of these overflow to infinities and then NaNs part way through.
        { "large", [&] { return normal (random) * 1e307; } },
        { "non-finite now and then",
          [&] {
              const int p = pick (random);
              return p == 0 ? inf : p == 1 ? -inf : p == 2 ? std::numeric_limits<double>::quiet_NaN() : normal (random);
          } },
    };
    for (size_t n = 1; n <= 65536; n *= 2)
        for (const auto& signal : signals)
        {
            SCOPED_TRACE (signal.name);
            SCOPED_TRACE (n);
            const vandle::Fft fft (n);
            std::vector<std::complex<double>> x (n);
            for (auto& v : x)
                v = { signal.next(), signal.next() };
            auto two = x, four = x;
            vandle::useVectorLanes (vandle::VectorLanes::two);
            fft.transform (two.data());
            vandle::useVectorLanes (vandle::VectorLanes::four);
            fft.transform (four.data());
            for (size_t i = 0; i < n; ++i)
                ASSERT_TRUE (testing_support::sameBits (two[i].real(), four[i].real()) && testing_support::sameBits (two[i].imag(), four[i].imag()))
                    << i << ": " << two[i] << " on two lanes, " << four[i] << " on four";
        }
}

// Windowing frames out of rings inside the transform's first pass gives the bits of windowing
// first and transforming after, at every size, ring position and vector width, also where only
// the lowest bins and their mirrors are wanted. The rings hold finite samples, as the spectra
// keep them: one NaN would make every output NaN, and the comparison would show nothing.
TEST (Fft, WindowedTransformHasTheBitsOfWindowingFirst)
{
    std::mt19937 random (29);
    std::normal_distribution<float> normal;
    const auto widest = vandle::widestVectorLanes();
    for (size_t n = 1; n <= 65536; n *= 2)
    {
        std::vector<float> left (n), right (n);
        std::vector<double> window (n);
        for (size_t k = 0; k < n; ++k)
        {
            left[k] = normal (random);
            right[k] = 1e-3f * normal (random);
            window[k] = 0.5 - 0.5 * std::cos (2.0 * std::numbers::pi * (double) k / (double) n);
        }
        const vandle::Fft fft (n);
        for (size_t start : { (size_t) 0, (size_t) 1, n / 2, n - n / 4, (size_t) 3 })
        {
            start %= n;
            SCOPED_TRACE (n);
            SCOPED_TRACE (start);
            std::vector<std::complex<double>> expected (n);
            for (size_t k = 0; k < n; ++k)
                expected[k] = { window[k] * (double) left[(start + k) % n], window[k] * (double) right[(start + k) % n] };
            fft.transform (expected.data());
            for (auto lanes : { vandle::VectorLanes::two, widest })
            {
                vandle::useVectorLanes (lanes);
                std::vector<std::complex<double>> got (n);
                fft.transformWindowed (window.data(), left.data(), right.data(), start, got.data());
                for (size_t i = 0; i < n; ++i)
                    ASSERT_TRUE (testing_support::sameBits (expected[i].real(), got[i].real()) && testing_support::sameBits (expected[i].imag(), got[i].imag()))
                        << i << ": " << expected[i] << " windowed first, " << got[i] << " inside the transform";

                // Asked for the lowest bins only: those and their mirrors keep their bits.
                for (size_t asked : { (size_t) 0, (size_t) 1, (size_t) 2, (size_t) 5, n / 16 + 3, n / 8 - 1, n / 8 + 1, n / 4 })
                {
                    if (asked > n)
                        continue;
                    const size_t wanted = std::max<size_t> (asked, 1); // none asked still gives bin 0
                    SCOPED_TRACE (wanted);
                    std::fill (got.begin(), got.end(), std::complex<double> {});
                    fft.transformWindowed (window.data(), left.data(), right.data(), start, got.data(), asked);
                    for (size_t i = 0; i < n; ++i)
                    {
                        if (i >= wanted && i + wanted <= n)
                            continue; // left out
                        ASSERT_TRUE (testing_support::sameBits (expected[i].real(), got[i].real()) && testing_support::sameBits (expected[i].imag(), got[i].imag()))
                            << i << ": " << expected[i] << " in full, " << got[i] << " with the lowest " << wanted << " wanted";
                    }
                }
            }
            vandle::useVectorLanes (widest);
        }
    }
}
