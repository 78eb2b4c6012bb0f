#include "dsp/BiquadCoefficients.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>

TEST (BiquadCoefficients, MagnitudeSquaredMatchesTheTransferFunction)
{
    const vandle::BiquadCoefficients identity;
    for (double hz : { 0.0, 100.0, 12000.0, 24000.0 })
        EXPECT_DOUBLE_EQ (identity.magnitudeSquared (hz, 48000.0), 1.0);

    // A pure delay keeps magnitude 1; a two-tap average nulls Nyquist and doubles DC.
    EXPECT_NEAR ((vandle::BiquadCoefficients { 0, 0, 1, 0, 0 }.magnitudeSquared (3000.0, 48000.0)), 1.0, 1e-12);
    const vandle::BiquadCoefficients average { 1, 1, 0, 0, 0 };
    EXPECT_NEAR (average.magnitudeSquared (0.0, 48000.0), 4.0, 1e-12);
    EXPECT_NEAR (average.magnitudeSquared (24000.0, 48000.0), 0.0, 1e-12);

    // Against H(z) written out directly for an arbitrary section.
    const vandle::BiquadCoefficients c { 0.3, -0.2, 0.1, -0.5, 0.25 };
    for (double hz : { 50.0, 1000.0, 7000.0 })
    {
        const auto z = std::exp (std::complex<double> (0.0, -2.0 * std::numbers::pi * hz / 44100.0));
        const auto h = (c.b0 + c.b1 * z + c.b2 * z * z) / (1.0 + c.a1 * z + c.a2 * z * z);
        EXPECT_NEAR (c.magnitudeSquared (hz, 44100.0), std::norm (h), 1e-12) << hz;
    }
}

TEST (BiquadCoefficients, PoleOnTheUnitCircleIsInfinite)
{
    // Denominator 1 - 2z^-1 + z^-2 vanishes at DC.
    const vandle::BiquadCoefficients c { 1, 0, 0, -2, 1 };
    EXPECT_EQ (c.magnitudeSquared (0.0, 48000.0), std::numeric_limits<double>::infinity());
}

TEST (BiquadCoefficients, RunIsTransposedDirectFormTwo)
{
    // Impulse response of y = x + 0.5 y[n-1]: 1, 0.5, 0.25 ...
    const vandle::BiquadCoefficients c { 1, 0, 0, -0.5, 0 };
    double s1 = 0.0, s2 = 0.0;
    EXPECT_EQ (c.run (1.0, s1, s2), 1.0);
    EXPECT_EQ (c.run (0.0, s1, s2), 0.5);
    EXPECT_EQ (c.run (0.0, s1, s2), 0.25);
}
