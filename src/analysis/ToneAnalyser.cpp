#include "analysis/ToneAnalyser.h"

#include <algorithm>
#include <cmath>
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

void framePowers (const Fft& fft, std::complex<double>* z, double* out) noexcept
{
    fft.transform (z);
    const size_t n = fft.getSize();
    const double scale = 1.0 / (0.375 * (double) n * (double) n);
    for (size_t k = 0; k <= n / 2; ++k)
    {
        const auto a = z[k], b = z[(n - k) % n];
        if (std::isinf (a.real()) || std::isinf (a.imag()) || std::isinf (b.real()) || std::isinf (b.imag()))
            out[k] = std::numeric_limits<double>::infinity();
        else
            out[k] = (std::norm (a) + std::norm (b)) * scale;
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
    for (int i = 0; i < count; ++i)
        push (l[i], r[i]);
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
