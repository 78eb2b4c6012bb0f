#include "analysis/ToneAnalyser.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

namespace vandle
{
size_t spectrumSize (double samples) noexcept
{
    size_t n = 1;
    while ((double) n < samples && n < ((size_t) 1 << 30))
        n *= 2;
    return n;
}

void copyFinite (const float* in, float* out, size_t count) noexcept
{
    // A float is finite unless its exponent bits are all ones; testing the bits four at a time
    // keeps the copy vectorised without relaxing the floating-point model.
    typedef int32_t v4i __attribute__ ((vector_size (16)));
    constexpr int32_t exponent = 0x7f800000;
    size_t k = 0;
    for (; k + 4 <= count; k += 4)
    {
        v4i bits;
        std::memcpy (&bits, in + k, sizeof bits);
        bits &= (bits & exponent) != exponent;
        std::memcpy (out + k, &bits, sizeof bits);
    }
    for (; k < count; ++k)
        out[k] = std::isfinite (in[k]) ? in[k] : 0.0f;
}

void framePowers (const Fft& fft, std::complex<double>* z, double* out) noexcept
{
    fft.transform (z);
    const size_t n = fft.getSize();
    const double scale = 1.0 / (0.375 * (double) n * (double) n);
    const double* d = reinterpret_cast<const double*> (z);
    out[0] = 2.0 * (d[0] * d[0] + d[1] * d[1]) * scale;
    for (size_t k = 1; k <= n / 2; ++k)
    {
        const double* a = d + 2 * k;
        const double* b = d + 2 * (n - k);
        out[k] = ((a[0] * a[0] + a[1] * a[1]) + (b[0] * b[0] + b[1] * b[1])) * scale;
    }
    // A sum that is not finite needs a second look: an infinite part reads as infinity even when
    // a NaN part beside it made the sum NaN.
    for (size_t k = 0; k <= n / 2; ++k)
        if (! std::isfinite (out[k]))
        {
            const auto a = z[k], b = z[(n - k) % n];
            if (std::isinf (a.real()) || std::isinf (a.imag()) || std::isinf (b.real()) || std::isinf (b.imag()))
                out[k] = std::numeric_limits<double>::infinity();
        }
}

ToneAnalyser::ToneAnalyser (double fs)
    : sampleRate (fs),
      fft (spectrumSize (fs / 6.0)),
      map (fs, fft.getSize()),
      window (fft.getSize()),
      work (fft.getSize()),
      frame (fft.getSize() / 2 + 1),
      sumsSinceTaken (fft.getSize() / 2 + 1),
      left (fft.getSize()),
      right (fft.getSize())
{
    const size_t n = fft.getSize();
    for (size_t k = 0; k < n; ++k)
        window[k] = 0.5 - 0.5 * std::cos (2.0 * std::numbers::pi * (double) k / (double) n);
}

void ToneAnalyser::push (float l, float r) noexcept
{
    left[fill] = std::isfinite (l) ? l : 0.0f;
    right[fill] = std::isfinite (r) ? r : 0.0f;
    if (++fill == left.size())
        finishFrame();
}

void ToneAnalyser::process (const float* l, const float* r, int count) noexcept
{
    // Whole runs up to the end of the frame buffer, so the copy is one loop per run.
    size_t done = 0;
    const size_t total = count > 0 ? (size_t) count : 0;
    while (done < total)
    {
        const size_t run = std::min (total - done, left.size() - fill);
        copyFinite (l + done, left.data() + fill, run);
        copyFinite (r + done, right.data() + fill, run);
        fill += run;
        done += run;
        if (fill == left.size())
            finishFrame();
    }
}

void ToneAnalyser::finishFrame() noexcept
{
    const size_t n = left.size();
    for (size_t k = 0; k < n; ++k)
        work[k] = { window[k] * left[k], window[k] * right[k] };
    framePowers (fft, work.data(), frame.data());
    for (size_t k = 0; k < frame.size(); ++k)
        sumsSinceTaken[k] += frame[k];
    ++framesSinceTaken;

    std::copy (left.begin() + (ptrdiff_t) (n / 2), left.end(), left.begin());
    std::copy (right.begin() + (ptrdiff_t) (n / 2), right.end(), right.begin());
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
