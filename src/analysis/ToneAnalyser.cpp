#include "analysis/ToneAnalyser.h"

#include "dsp/DoubleLanes.h"
#include "dsp/SampleBound.h"
#include "dsp/SharedWhileHeld.h"
#include "dsp/VectorLanes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

namespace vandle
{
AlignedVector<double> hannWindow (size_t n)
{
    AlignedVector<double> w (n);
    for (size_t k = 0; k < n; ++k)
        w[k] = 0.5 - 0.5 * std::cos (2.0 * std::numbers::pi * (double) k / (double) n);
    return w;
}

std::shared_ptr<const AlignedVector<double>> sharedHannWindow (size_t n)
{
    // The song's tone analyser and the live spectrum's long transform window 8192 points each:
    // one copy of the window stays in the cache more often than two.
    static SharedWhileHeld<size_t, AlignedVector<double>> made;
    return made.get (n, [n] { return std::make_shared<const AlignedVector<double>> (hannWindow (n)); });
}

size_t spectrumSize (double samples) noexcept
{
    size_t n = 1;
    while ((double) n < samples && n < ((size_t) 1 << 30))
        n *= 2;
    return n;
}

TAVRIN_AVX2_CLONES void copyFinite (const float* in, float* out, size_t count) noexcept
{
    // Testing the magnitude bits as integers, eight at a time, keeps the copy vectorised
    // without relaxing the floating-point model; NaN and the infinities lie above any finite
    // bound. (Eight integer lanes take AVX2; elsewhere the plain build splits them.)
    typedef int32_t v8i __attribute__ ((vector_size (32)));
    size_t k = 0;
    for (; k + 8 <= count; k += 8)
    {
        v8i bits;
        std::memcpy (&bits, in + k, sizeof bits);
        bits &= (bits & 0x7fffffff) <= loudestSampleBits;
        std::memcpy (out + k, &bits, sizeof bits);
    }
    for (; k < count; ++k)
        out[k] = signalOrZero (in[k]);
}

namespace
{
using lanes::v2d;
using lanes::load;
using lanes::store;
using lanes::low;
using lanes::high;

#if TAVRIN_FOUR_LANES
using lanes::v4d;

// Bins k .. up to last, four at a time, from k on, each power summed exactly as the two-lane
// loop below sums it; returns the next bin. check turns NaN where a power is not finite.
TAVRIN_FOUR_LANE_KERNEL size_t binPowersOnFourLanes (size_t n, const double* d, size_t k, size_t last, double scale, double* out,
                                                     double& check) noexcept
{
    v4d notFinite {};
    for (; k + 3 <= last; k += 4)
    {
        v4d a01, a23, b10, b32; // b: bins n - k - 1, n - k, then n - k - 3, n - k - 2
        std::memcpy (&a01, d + 2 * k, sizeof a01);
        std::memcpy (&a23, d + 2 * k + 4, sizeof a23);
        std::memcpy (&b10, d + 2 * (n - k - 1), sizeof b10);
        std::memcpy (&b32, d + 2 * (n - k - 3), sizeof b32);
        const v4d sa01 = a01 * a01, sa23 = a23 * a23, sb10 = b10 * b10, sb32 = b32 * b32;
        const v4d pa = __builtin_shufflevector (sa01, sa23, 0, 2, 4, 6) + __builtin_shufflevector (sa01, sa23, 1, 3, 5, 7);
        const v4d pb = __builtin_shufflevector (sb10, sb32, 2, 0, 6, 4) + __builtin_shufflevector (sb10, sb32, 3, 1, 7, 5);
        const v4d p = (pa + pb) * scale;
        std::memcpy (out + k, &p, sizeof p);
        notFinite += p - p;
    }
    check += (notFinite[0] + notFinite[1]) + (notFinite[2] + notFinite[3]);
    return k;
}
#endif

// The powers of a transformed frame; see framePowers.
TAVRIN_AVX_CLONES void binPowers (size_t n, const std::complex<double>* z, double* out, size_t numBins) noexcept
{
    const size_t last = std::min (n / 2, std::max<size_t> (numBins, 1) - 1);
    const double scale = 1.0 / (0.375 * (double) n * (double) n);
    const double* d = reinterpret_cast<const double*> (z);

    // Bin k pairs with bin n - k; two bins at a time, each power summed as re^2 + im^2. A power
    // that is not finite turns the running check into NaN.
    out[0] = 2.0 * (d[0] * d[0] + d[1] * d[1]) * scale;
    v2d check = { out[0] - out[0], 0.0 };
    size_t k = 1;
#if TAVRIN_FOUR_LANES
    if (vectorLanes() == VectorLanes::four)
    {
        double wideCheck = 0.0;
        k = binPowersOnFourLanes (n, d, k, last, scale, out, wideCheck);
        check[1] = wideCheck;
    }
#endif
    for (; k + 1 <= last; k += 2)
    {
        const v2d a0 = load (d + 2 * k), a1 = load (d + 2 * k + 2);
        const v2d b0 = load (d + 2 * (n - k)), b1 = load (d + 2 * (n - k - 1));
        const v2d sa0 = a0 * a0, sa1 = a1 * a1, sb0 = b0 * b0, sb1 = b1 * b1;
        const v2d p = ((low (sa0, sa1) + high (sa0, sa1)) + (low (sb0, sb1) + high (sb0, sb1))) * scale;
        store (out + k, p);
        check += p - p;
    }
    for (; k <= last; ++k)
    {
        const double* a = d + 2 * k;
        const double* b = d + 2 * (n - k);
        out[k] = ((a[0] * a[0] + a[1] * a[1]) + (b[0] * b[0] + b[1] * b[1])) * scale;
        check[0] += out[k] - out[k];
    }

    // A power that is not finite needs a second look: an infinite part reads as infinity even
    // when a NaN part beside it made the sum NaN.
    if (check[0] == 0.0 && check[1] == 0.0)
        return;
    for (k = 0; k <= last; ++k)
        if (! std::isfinite (out[k]))
        {
            const auto a = z[k], b = z[(n - k) % n];
            if (std::isinf (a.real()) || std::isinf (a.imag()) || std::isinf (b.real()) || std::isinf (b.imag()))
                out[k] = std::numeric_limits<double>::infinity();
        }
}
} // namespace

void framePowers (const Fft& fft, std::complex<double>* z, double* out, size_t numBins) noexcept
{
    fft.transform (z);
    binPowers (fft.getSize(), z, out, numBins);
}

void windowedFramePowers (const Fft& fft, const double* window, const float* left, const float* right, size_t start,
                          std::complex<double>* work, double* out, size_t numBins) noexcept
{
    fft.transformWindowed (window, left, right, start, work, numBins);
    binPowers (fft.getSize(), work, out, numBins);
}

ToneAnalyser::ToneAnalyser (double fs)
    : sampleRate (fs),
      fft (spectrumSize (fs / 6.0)),
      map (fs, fft.getSize()),
      window (sharedHannWindow (fft.getSize())),
      work (fft.getSize()),
      frame (fft.getSize() / 2 + 1),
      previous (fft.getSize() / 2 + 1),
      sumsSinceTaken (fft.getSize() / 2 + 1),
      left (fft.getSize()),
      right (fft.getSize())
{
}

void ToneAnalyser::push (float l, float r) noexcept
{
    const size_t at = (start + fill) & (left.size() - 1);
    left[at] = std::isfinite (l) ? l : 0.0f;
    right[at] = std::isfinite (r) ? r : 0.0f;
    ++framesIn;
    if (++fill == left.size())
        finishFrame();
}

void ToneAnalyser::process (const float* l, const float* r, int count) noexcept
{
    // Whole runs up to the end of the frame or of the ring, so the copy is one loop per run.
    size_t done = 0;
    const size_t total = count > 0 ? (size_t) count : 0;
    const size_t n = left.size();
    while (done < total)
    {
        const size_t at = (start + fill) & (n - 1);
        const size_t run = std::min ({ total - done, n - fill, n - at });
        copyFinite (l + done, left.data() + at, run);
        copyFinite (r + done, right.data() + at, run);
        fill += run;
        done += run;
        framesIn += (int64_t) run;
        if (fill == left.size())
            finishFrame();
    }
}

void ToneAnalyser::finishFrame() noexcept
{
    const size_t n = left.size();
    frame.swap (previous);
    previousEnd = frameEnd;
    frameEnd = fill == n ? framesIn : -1;
    windowedFramePowers (fft, window->data(), left.data(), right.data(), start, work.data(), frame.data());
    for (size_t k = 0; k < frame.size(); ++k)
        sumsSinceTaken[k] += frame[k];
    ++framesSinceTaken;

    // The newer half starts the next frame where it lies in the ring.
    start = (start + n / 2) & (n - 1);
    fill = n / 2;
}

ToneAnalyser::Taken ToneAnalyser::take()
{
    Taken t { std::vector<double> (sumsSinceTaken.size()), framesSinceTaken };
    t.sums.swap (sumsSinceTaken);
    framesSinceTaken = 0;
    return t;
}
} // namespace vandle
