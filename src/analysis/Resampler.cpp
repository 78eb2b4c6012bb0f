#include "analysis/Resampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

namespace vandle
{
namespace
{
constexpr std::uint64_t blockFrames = 8192;
constexpr double kaiserBeta = 9.0;

// Modified Bessel function of order 0 by its power series; the terms shrink fast enough for the
// arguments a Kaiser window of beta 9 needs.
double besselI0 (double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k <= 63; ++k)
    {
        const double ratio = x / (2.0 * k);
        term *= ratio * ratio;
        sum += term;
        if (term <= 1e-12 * sum)
            break;
    }
    return sum;
}

// One row of 2 * tapsPerSide taps per phase. Each row is scaled to sum to 1 so that every phase
// passes DC at unity: without that, the phases differ slightly and a constant would come out
// with a faint pattern at the output rate.
std::vector<float> designTaps (int up, int tapsPerSide, double cutoff)
{
    const int width = 2 * tapsPerSide;
    const double i0Beta = besselI0 (kaiserBeta);
    std::vector<float> taps ((size_t) up * (size_t) width);
    std::vector<double> row ((size_t) width);

    for (int p = 0; p < up; ++p)
    {
        const double offset = (double) p / up;
        double sum = 0.0;
        for (int i = 0; i < width; ++i)
        {
            const double x = i - tapsPerSide + 1 - offset;
            const double r = x / (tapsPerSide + 1);
            const double w = std::abs (r) < 1.0 ? besselI0 (kaiserBeta * std::sqrt (1.0 - r * r)) / i0Beta : 0.0;
            const double a = M_PI * cutoff * x;
            const double s = x == 0.0 ? 1.0 : std::sin (a) / a;
            row[(size_t) i] = w * s * cutoff;
            sum += row[(size_t) i];
        }
        for (int i = 0; i < width; ++i)
            taps[(size_t) p * (size_t) width + (size_t) i] = (float) (row[(size_t) i] / sum);
    }
    return taps;
}
} // namespace

std::vector<float> resample (std::uint64_t frames, const FrameReader& read, int fromRate, int toRate,
                             const CancelTest& cancelled)
{
    if (fromRate < 1 || toRate < 1 || frames == 0)
        return {};

    if (fromRate == toRate)
    {
        std::vector<float> out ((size_t) frames * 2);
        read (0, frames, out.data());
        return out;
    }

    const int g = std::gcd (fromRate, toRate);
    const std::uint64_t up = (std::uint64_t) (toRate / g);
    const std::uint64_t down = (std::uint64_t) (fromRate / g);
    const std::uint64_t outFrames = (frames * up + down - 1) / down;

    const double over = std::max ((double) down / (double) up, 1.0);
    const int tapsPerSide = (int) std::ceil (32.0 * over);
    const int width = 2 * tapsPerSide;
    const auto taps = designTaps ((int) up, tapsPerSide, 0.97 / over);

    std::vector<float> out ((size_t) outFrames * 2);
    std::vector<float> window;

    for (std::uint64_t j0 = 0; j0 < outFrames; j0 += blockFrames)
    {
        if (cancelled && cancelled())
            return {};

        const std::uint64_t j1 = std::min (outFrames, j0 + blockFrames);
        const auto firstIn = (std::int64_t) (j0 * down / up);
        const auto lastIn = (std::int64_t) ((j1 - 1) * down / up);

        // Input frames firstIn - tapsPerSide + 1 .. lastIn + tapsPerSide; those outside the
        // input are silence.
        const std::int64_t windowStart = firstIn - tapsPerSide + 1;
        const std::int64_t windowFrames = lastIn - firstIn + width;
        window.assign ((size_t) windowFrames * 2, 0.0f);

        const std::int64_t readFrom = std::max<std::int64_t> (windowStart, 0);
        const std::int64_t readTo = std::min<std::int64_t> (windowStart + windowFrames, (std::int64_t) frames);
        if (readTo > readFrom)
            read ((std::uint64_t) readFrom, (std::uint64_t) (readTo - readFrom),
                  window.data() + 2 * (readFrom - windowStart));

        for (std::uint64_t j = j0; j < j1; ++j)
        {
            const std::uint64_t position = j * down;
            const auto k = (std::int64_t) (position / up);
            const float* tap = taps.data() + (position % up) * (std::uint64_t) width;
            const float* in = window.data() + 2 * (k - firstIn);

            // Two partial sums per channel keep four independent chains in flight; the width is
            // always even.
            double l0 = 0.0, l1 = 0.0, r0 = 0.0, r1 = 0.0;
            for (int i = 0; i < width; i += 2)
            {
                l0 += (double) tap[i] * in[2 * i];
                r0 += (double) tap[i] * in[2 * i + 1];
                l1 += (double) tap[i + 1] * in[2 * i + 2];
                r1 += (double) tap[i + 1] * in[2 * i + 3];
            }
            out[2 * j] = (float) (l0 + l1);
            out[2 * j + 1] = (float) (r0 + r1);
        }
    }
    return out;
}

std::vector<float> resample (const std::vector<float>& input, int fromRate, int toRate, const CancelTest& cancelled)
{
    const auto frames = (std::uint64_t) (input.size() / 2);
    return resample (
        frames,
        [&input] (std::uint64_t start, std::uint64_t count, float* out)
        { std::memcpy (out, input.data() + 2 * start, (size_t) count * 2 * sizeof (float)); },
        fromRate, toRate, cancelled);
}
} // namespace vandle
