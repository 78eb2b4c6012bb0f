/*
 * Isolates one frequency band by running each sample through a high-pass at the band's lower
 * corner and then a low-pass at its upper one. The constructor decides from the band and the
 * sample rate which of the two exist, and process follows those flags. Filter state is kept per
 * channel, so each channel's samples must arrive in order, with reset before an unrelated stream.
 */
#include "analysis/BandFilter.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace vandle
{
namespace
{
// The bilinear transform's prewarping, which puts the digital corner exactly at cornerHz: 12000 Hz
// at 48000 gives tan (pi / 4) = 1.
double cornerTan (double cornerHz, double fs) noexcept
{
    return std::tan (std::numbers::pi * cornerHz / fs);
}

bool designable (double cornerHz, double fs) noexcept
{
    return fs > 0.0 && cornerHz > 0.0 && cornerHz < 0.5 * fs;
}

void guard (double& s) noexcept
{
    const double a = std::abs (s);
    // The negated test also catches NaN, which would otherwise circulate in the recursion for
    // good. Tiny values become zero before they turn into slow denormals.
    if (! (a >= 1.0e-30 && a < std::numeric_limits<double>::infinity()))
        s = 0.0;
}
} // namespace

BiquadCoefficients butterworthLowPass (double cornerHz, double fs) noexcept
{
    const double k = cornerTan (cornerHz, fs), a0 = 1.0 + std::numbers::sqrt2 * k + k * k;
    return { k * k / a0, 2.0 * k * k / a0, k * k / a0, 2.0 * (k * k - 1.0) / a0,
             (1.0 - std::numbers::sqrt2 * k + k * k) / a0 };
}

BiquadCoefficients butterworthHighPass (double cornerHz, double fs) noexcept
{
    const double k = cornerTan (cornerHz, fs), a0 = 1.0 + std::numbers::sqrt2 * k + k * k;
    return { 1.0 / a0, -2.0 / a0, 1.0 / a0, 2.0 * (k * k - 1.0) / a0,
             (1.0 - std::numbers::sqrt2 * k + k * k) / a0 };
}

BandFilter::BandFilter (int band, double fs) noexcept
{
    if (band > 0)
    {
        const double corner = crossovers[(size_t) band - 1];
        if (designable (corner, fs))
        {
            hasHighPass = true;
            highPass.c = butterworthHighPass (corner, fs);
        }
        else
        {
            empty = true;
        }
    }
    if (band < numBands - 1 && ! empty)
    {
        const double corner = crossovers[(size_t) band];
        // At 8000 Hz, band 2 loses its 5000 Hz low-pass and runs up to 4000 Hz, while band 3 is
        // empty.
        if (designable (corner, fs))
        {
            hasLowPass = true;
            lowPass.c = butterworthLowPass (corner, fs);
        }
    }
}

double BandFilter::Stage::run (int ch, double x) noexcept
{
    // Both sections share coefficients but each has its own state.
    for (int s = 0; s < 2; ++s)
    {
        x = c.run (x, s1[ch][s], s2[ch][s]);
        guard (s1[ch][s]);
        guard (s2[ch][s]);
    }
    return x;
}

double BandFilter::process (int channel, double x) noexcept
{
    if (empty)
        return 0.0;
    if (hasHighPass)
        x = highPass.run (channel, x);
    if (hasLowPass)
        x = lowPass.run (channel, x);
    return x;
}

void BandFilter::reset() noexcept
{
    for (auto* st : { &highPass, &lowPass })
        for (auto& ch : st->s1)
            ch[0] = ch[1] = 0.0;
    for (auto* st : { &highPass, &lowPass })
        for (auto& ch : st->s2)
            ch[0] = ch[1] = 0.0;
}
} // namespace vandle
