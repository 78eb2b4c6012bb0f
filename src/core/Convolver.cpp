#include "core/Convolver.h"

#include <algorithm>
#include <cmath>

namespace vandle
{
namespace
{
constexpr size_t window = 2 * Convolver::blockSize;
constexpr size_t lanes = 16;
static_assert (Convolver::blockSize % lanes == 0);

// Pairwise, so the order is fixed and no lane's rounding outweighs another's.
float sumLanes (const float (&acc)[lanes]) noexcept
{
    float s[lanes / 2];
    for (size_t j = 0; j < lanes / 2; ++j)
        s[j] = acc[j] + acc[j + lanes / 2];
    for (size_t width = lanes / 4; width > 0; width /= 2)
        for (size_t j = 0; j < width; ++j)
            s[j] += s[j + width];
    return s[0];
}
}

Convolver::Convolver (double sampleRateHz) : sum (window)
{
    for (auto& c : channels)
    {
        c.input.assign (window, 0.0f);
        c.tail.assign (blockSize, 0.0);
    }
    prepare (sampleRateHz);
}

void Convolver::prepare (double fs)
{
    size_t a = 1;
    const double wanted = 0.08533333333333333 * fs; // 4096 taps at 48 kHz
    while ((double) a < wanted)
        a *= 2;
    partitions = a <= window ? 2 : a / blockSize;

    spectra.assign (partitions * window, {});
    history.assign (partitions * window, {});
    head.fill (0.0f);
    clear();
}

bool Convolver::load (const float* h, size_t length) noexcept
{
    if (h == nullptr || length != impulseLength())
        return false;

    for (size_t k = 0; k < blockSize; ++k)
        head[k] = h[blockSize - 1 - k];

    for (size_t p = 1; p < partitions; ++p)
    {
        auto* slot = spectra.data() + p * window;
        for (size_t k = 0; k < blockSize; ++k)
            slot[k] = { (double) h[p * blockSize + k], 0.0 };
        std::fill (slot + blockSize, slot + window, std::complex<double> {});
        fft.transform (slot);
    }
    tailReady = false;
    return true;
}

void Convolver::computeTail() noexcept
{
    std::fill (sum.begin(), sum.end(), std::complex<double> {});
    for (size_t p = 1; p < partitions; ++p)
    {
        const auto* s = spectra.data() + p * window;
        const auto* x = history.data() + ((p + newest - 1) % partitions) * window;
        for (size_t k = 0; k < window; ++k)
        {
            const double re = s[k].real() * x[k].real() - s[k].imag() * x[k].imag();
            const double im = s[k].real() * x[k].imag() + s[k].imag() * x[k].real();
            sum[k] += std::complex<double> (re, im);
        }
    }

    for (auto& v : sum)
        v = std::conj (v);
    fft.transform (sum.data());
    constexpr double scale = 1.0 / (double) window;
    for (size_t k = 0; k < blockSize; ++k)
    {
        // Conjugating again only flips the imaginary sign: the right channel.
        const auto v = sum[blockSize + k];
        channels[0].tail[k] = v.real() * scale;
        channels[1].tail[k] = -v.imag() * scale;
    }
    tailReady = true;
}

void Convolver::store (float left, float right) noexcept
{
    // A non-finite sample would stay in the history and the spectra for a whole impulse length.
    channels[0].input[blockSize + position] = std::isfinite (left) ? left : 0.0f;
    channels[1].input[blockSize + position] = std::isfinite (right) ? right : 0.0f;
}

void Convolver::advance() noexcept
{
    if (++position < blockSize)
        return;

    newest = (newest + partitions - 1) % partitions;
    auto* slot = history.data() + newest * window;
    for (size_t k = 0; k < window; ++k)
        slot[k] = { (double) channels[0].input[k], (double) channels[1].input[k] };
    fft.transform (slot);

    tailReady = false;
    for (auto& c : channels)
        std::copy (c.input.begin() + blockSize, c.input.end(), c.input.begin());
    position = 0;
}

std::pair<float, float> Convolver::process (float left, float right) noexcept
{
    if (! tailReady)
        computeTail();

    store (left, right);

    // The direct head, both channels in one pass over the taps. A single running sum is a
    // chain the compiler may not reorder without -ffast-math, so it would stay scalar; lanes
    // of independent partial sums map onto vector registers and hide the adds' latency.
    const float* xl = channels[0].input.data() + position + 1;
    const float* xr = channels[1].input.data() + position + 1;
    float accL[lanes] {}, accR[lanes] {};
    for (size_t k = 0; k < blockSize; k += lanes)
        for (size_t j = 0; j < lanes; ++j)
        {
            accL[j] += head[k + j] * xl[k + j];
            accR[j] += head[k + j] * xr[k + j];
        }
    const float y[2] = { sumLanes (accL) + (float) channels[0].tail[position],
                         sumLanes (accR) + (float) channels[1].tail[position] };

    advance();
    return { y[0], y[1] };
}

void Convolver::feed (float left, float right) noexcept
{
    store (left, right);
    advance();
}

void Convolver::clear() noexcept
{
    for (auto& c : channels)
    {
        std::fill (c.input.begin(), c.input.end(), 0.0f);
        std::fill (c.tail.begin(), c.tail.end(), 0.0);
    }
    std::fill (history.begin(), history.end(), std::complex<double> {});
    position = 0;
    newest = 0;
    tailReady = false;
}
} // namespace vandle
