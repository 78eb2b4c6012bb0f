#include "core/Convolver.h"

#include "dsp/SampleBound.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vandle
{
namespace
{
constexpr size_t window = 2 * Convolver::blockSize;

// GCC and Clang vector extensions: SSE2 on x86-64, NEON on arm64.
typedef float v4sf __attribute__ ((vector_size (16)));
typedef double v2d __attribute__ ((vector_size (16)));

// memcpy keeps the loads and stores free of alignment and aliasing assumptions; each compiles
// to one unaligned vector move.
template <typename V, typename T>
V loadVector (const T* p) noexcept
{
    V v;
    std::memcpy (&v, p, sizeof v);
    return v;
}

template <typename V, typename T>
void storeVector (T* p, V v) noexcept
{
    std::memcpy (p, &v, sizeof v);
}

// The direct head of both channels: 256 taps against the newest 256 inputs. A single running
// sum is a chain the compiler may not reorder without -ffast-math, so it would stay scalar;
// sixteen lanes of partial sums (tap k goes to lane k mod 16) fill four vector registers per
// channel and hide the adds' latency. The lanes are then added pairwise in a fixed order, so
// no lane's rounding outweighs another's and every block size gives the same sum.
inline void headPair (const float* taps, const float* xl, const float* xr, float& yl, float& yr) noexcept
{
    v4sf l0 {}, l1 {}, l2 {}, l3 {}, r0 {}, r1 {}, r2 {}, r3 {};
    for (size_t k = 0; k < Convolver::blockSize; k += 16)
    {
        const auto h0 = loadVector<v4sf> (taps + k), h1 = loadVector<v4sf> (taps + k + 4);
        const auto h2 = loadVector<v4sf> (taps + k + 8), h3 = loadVector<v4sf> (taps + k + 12);
        l0 += h0 * loadVector<v4sf> (xl + k);
        l1 += h1 * loadVector<v4sf> (xl + k + 4);
        l2 += h2 * loadVector<v4sf> (xl + k + 8);
        l3 += h3 * loadVector<v4sf> (xl + k + 12);
        r0 += h0 * loadVector<v4sf> (xr + k);
        r1 += h1 * loadVector<v4sf> (xr + k + 4);
        r2 += h2 * loadVector<v4sf> (xr + k + 8);
        r3 += h3 * loadVector<v4sf> (xr + k + 12);
    }
    const v4sf sl = (l0 + l2) + (l1 + l3), sr = (r0 + r2) + (r1 + r3);
    yl = (sl[0] + sl[2]) + (sl[1] + sl[3]);
    yr = (sr[0] + sr[2]) + (sr[1] + sr[3]);
}

// Transformed window into one row of split spectra.
void split (const std::complex<double>* x, double* re, double* im) noexcept
{
    for (size_t k = 0; k < window; ++k)
    {
        re[k] = x[k].real();
        im[k] = x[k].imag();
    }
}
} // namespace

Convolver::Convolver (double sampleRateHz) : sumRe (window), sumIm (window), scratch (window)
{
    for (auto& c : channels)
    {
        c.input.assign (window, 0.0f);
        c.older.assign (blockSize, 0.0f);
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

    for (auto* s : { &spectra, &history })
    {
        s->re.assign (partitions * window, 0.0);
        s->im.assign (partitions * window, 0.0);
    }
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
        for (size_t k = 0; k < blockSize; ++k)
            scratch[k] = { (double) h[p * blockSize + k], 0.0 };
        std::fill (scratch.begin() + blockSize, scratch.end(), std::complex<double> {});
        fft.transform (scratch.data());
        split (scratch.data(), spectra.re.data() + p * window, spectra.im.data() + p * window);
    }
    tailReady = false;
    return true;
}

void Convolver::computeTail() noexcept
{
    // Partitions outer, bins inner: four rows streamed in order per partition, which the
    // prefetcher follows, and the sums stay in the first-level cache. Each bin adds its
    // partitions' products in partition order.
    std::fill (sumRe.begin(), sumRe.end(), 0.0);
    std::fill (sumIm.begin(), sumIm.end(), 0.0);
    size_t slot = newest; // the window whose second half is the previous block
    for (size_t p = 1; p < partitions; ++p)
    {
        const double* sRe = spectra.re.data() + p * window;
        const double* sIm = spectra.im.data() + p * window;
        const double* xRe = history.re.data() + slot * window;
        const double* xIm = history.im.data() + slot * window;
        for (size_t k = 0; k < window; k += 2)
        {
            const auto a = loadVector<v2d> (sRe + k), b = loadVector<v2d> (sIm + k);
            const auto c = loadVector<v2d> (xRe + k), d = loadVector<v2d> (xIm + k);
            storeVector (sumRe.data() + k, loadVector<v2d> (sumRe.data() + k) + (a * c - b * d));
            storeVector (sumIm.data() + k, loadVector<v2d> (sumIm.data() + k) + (a * d + b * c));
        }
        slot = slot + 1 == partitions ? 0 : slot + 1;
    }

    // The inverse transform: conjugate, forward transform, conjugate, scale.
    for (size_t k = 0; k < window; ++k)
        scratch[k] = { sumRe[k], -sumIm[k] };
    fft.transform (scratch.data());
    constexpr double scale = 1.0 / (double) window;
    for (size_t k = 0; k < blockSize; ++k)
    {
        // Conjugating again only flips the imaginary sign: the right channel.
        const auto v = scratch[blockSize + k];
        channels[0].tail[k] = v.real() * scale;
        channels[1].tail[k] = -v.imag() * scale;
    }
    tailReady = true;
}

void Convolver::store (float left, float right) noexcept
{
    // A non-finite or absurdly large sample would stay in the history and the spectra for a
    // whole impulse length.
    channels[0].input[blockSize + position] = signalOrZero (left);
    channels[1].input[blockSize + position] = signalOrZero (right);
}

bool Convolver::sameWindow (const Convolver& twin) const noexcept
{
    // Bit for bit: the inputs are finite, so equal bits are equal values and give equal spectra.
    constexpr size_t half = blockSize * sizeof (float);
    for (size_t c = 0; c < channels.size(); ++c)
        if (std::memcmp (channels[c].input.data(), twin.channels[c].older.data(), half) != 0
            || std::memcmp (channels[c].input.data() + blockSize, twin.channels[c].input.data(), half) != 0)
            return false;
    return true;
}

void Convolver::advance (const Convolver* twin) noexcept
{
    if (++position < blockSize)
        return;

    newest = (newest + partitions - 1) % partitions;
    double* re = history.re.data() + newest * window;
    double* im = history.im.data() + newest * window;
    if (twin != nullptr && twin != this && twin->transformed && twin->partitions == partitions && sameWindow (*twin))
    {
        std::copy_n (twin->history.re.data() + twin->newest * window, window, re);
        std::copy_n (twin->history.im.data() + twin->newest * window, window, im);
    }
    else
    {
        for (size_t k = 0; k < window; ++k)
            scratch[k] = { (double) channels[0].input[k], (double) channels[1].input[k] };
        fft.transform (scratch.data());
        split (scratch.data(), re, im);
    }

    tailReady = false;
    transformed = true;
    for (auto& c : channels)
    {
        std::copy (c.input.begin(), c.input.begin() + blockSize, c.older.begin());
        std::copy (c.input.begin() + blockSize, c.input.end(), c.input.begin());
    }
    position = 0;
}

std::pair<float, float> Convolver::process (float left, float right) noexcept
{
    std::pair<float, float> y;
    process (&left, &right, &y.first, &y.second, 1);
    return y;
}

void Convolver::process (const float* left, const float* right, float* outLeft, float* outRight, int n,
                         const Convolver* twin) noexcept
{
    while (n > 0)
    {
        if (! tailReady)
            computeTail();

        // Up to the end of the block being filled: take all its inputs first (so outputs may
        // overwrite them), then each output sees the inputs up to its own and no later.
        const int m = std::min (n, roomInBlock());
        float* const inL = channels[0].input.data() + blockSize + position;
        float* const inR = channels[1].input.data() + blockSize + position;
        for (int i = 0; i < m; ++i)
        {
            inL[i] = signalOrZero (left[i]);
            inR[i] = signalOrZero (right[i]);
        }
        const double* tailL = channels[0].tail.data() + position;
        const double* tailR = channels[1].tail.data() + position;
        for (int i = 0; i < m; ++i)
        {
            float yl, yr;
            headPair (head.data(), inL + i + 1 - (int) blockSize, inR + i + 1 - (int) blockSize, yl, yr);
            outLeft[i] = yl + (float) tailL[i];
            outRight[i] = yr + (float) tailR[i];
        }

        position += (size_t) m - 1;
        advance (twin);
        left += m;
        right += m;
        outLeft += m;
        outRight += m;
        n -= m;
    }
}

void Convolver::feed (float left, float right) noexcept
{
    store (left, right);
    advance();
}

void Convolver::feed (const float* left, const float* right, int n, const Convolver* twin) noexcept
{
    while (n > 0)
    {
        const int m = std::min (n, roomInBlock());
        for (int i = 0; i < m; ++i)
        {
            channels[0].input[blockSize + position + (size_t) i] = signalOrZero (left[i]);
            channels[1].input[blockSize + position + (size_t) i] = signalOrZero (right[i]);
        }
        position += (size_t) m - 1;
        advance (twin);
        left += m;
        right += m;
        n -= m;
    }
}

void Convolver::clear() noexcept
{
    for (auto& c : channels)
    {
        std::fill (c.input.begin(), c.input.end(), 0.0f);
        std::fill (c.older.begin(), c.older.end(), 0.0f);
        std::fill (c.tail.begin(), c.tail.end(), 0.0);
    }
    std::fill (history.re.begin(), history.re.end(), 0.0);
    std::fill (history.im.begin(), history.im.end(), 0.0);
    position = 0;
    newest = 0;
    tailReady = false;
    transformed = false;
}
} // namespace vandle
