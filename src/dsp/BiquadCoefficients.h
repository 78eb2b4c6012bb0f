#pragma once

namespace vandle
{
/** One second-order section, H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2).
    The states belong to the filter that runs the section, so one record can serve both
    channels. */
struct BiquadCoefficients
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;

    /** |H|^2 at a frequency; +infinity where the denominator vanishes. */
    double magnitudeSquared (double frequencyHz, double sampleRateHz) const noexcept;

    /** One sample through the section in transposed direct form II with states s1 and s2. */
    double run (double x, double& s1, double& s2) const noexcept // audio thread
    {
        const double y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }
};
} // namespace vandle
