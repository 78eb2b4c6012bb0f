#include "dsp/BiquadCoefficients.h"

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>

namespace vandle
{
double BiquadCoefficients::magnitudeSquared (double frequencyHz, double sampleRateHz) const noexcept
{
    const double w = 2.0 * std::numbers::pi * frequencyHz / sampleRateHz;
    const std::complex<double> z (std::cos (w), -std::sin (w));
    const auto num = b0 + z * (b1 + z * b2);
    const auto den = 1.0 + z * (a1 + z * a2);

    // Complex division by zero gives NaN parts on some paths: a pole on the unit circle is an
    // infinite gain, so say so instead of passing NaN on.
    if (den == 0.0)
        return std::numeric_limits<double>::infinity();

    const auto h = num / den;
    if (std::isinf (h.real()) || std::isinf (h.imag()))
        return std::numeric_limits<double>::infinity();
    return h.real() * h.real() + h.imag() * h.imag();
}
} // namespace vandle
