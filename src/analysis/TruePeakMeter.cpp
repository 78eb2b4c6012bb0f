#include "analysis/TruePeakMeter.h"

#include "dsp/DoubleLanes.h"
#include "dsp/VectorLanes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace vandle
{
// The published 4x interpolation filter; phases 1/2 and 0/3 are mirror images.
const std::array<std::array<double, TruePeakMeter::taps>, TruePeakMeter::phases> TruePeakMeter::filter { {
    { 0.0017089843750, 0.0109863281250, -0.0196533203125, 0.0332031250000, -0.0594482421875, 0.1373291015625,
      0.9721679687500, -0.1022949218750, 0.0476074218750, -0.0266113281250, 0.0148925781250, -0.0083007812500 },
    { -0.0291748046875, 0.0292968750000, -0.0517578125000, 0.0891113281250, -0.1665039062500, 0.4650878906250,
      0.7797851562500, -0.2003173828125, 0.1015625000000, -0.0582275390625, 0.0330810546875, -0.0189208984375 },
    { -0.0189208984375, 0.0330810546875, -0.0582275390625, 0.1015625000000, -0.2003173828125, 0.7797851562500,
      0.4650878906250, -0.1665039062500, 0.0891113281250, -0.0517578125000, 0.0292968750000, -0.0291748046875 },
    { -0.0083007812500, 0.0148925781250, -0.0266113281250, 0.0476074218750, -0.1022949218750, 0.9721679687500,
      0.1373291015625, -0.0594482421875, 0.0332031250000, -0.0196533203125, 0.0109863281250, 0.0017089843750 },
} };

namespace
{
// Two doubles in one SSE2 / NEON register: a frame's left and right samples. may_alias lets the
// meter's plain double storage be read through it, so this one stays apart from lanes::v2d: the
// shared type without may_alias would make those reads undefined.
typedef double v2d __attribute__ ((vector_size (16), may_alias));
typedef long long v2i __attribute__ ((vector_size (16), may_alias));

// Phases 0 and 1 folded onto their mirror images (phases 3 and 2): for tap k < 6, half the sum and
// half the difference of taps k and 11 - k, each twice so that one multiply serves both channels.
// The taps are short binary fractions, so these are exact.
struct FoldedTaps
{
    alignas (16) v2d c[TruePeakMeter::taps / 2][4];
};

const FoldedTaps folded = [] {
    FoldedTaps t {};
    const auto& f = TruePeakMeter::filter;
    for (size_t k = 0; k < (size_t) TruePeakMeter::taps / 2; ++k)
    {
        const size_t mirror = (size_t) TruePeakMeter::taps - 1 - k;
        const double half[4] = { (f[0][k] + f[0][mirror]) / 2, (f[0][k] - f[0][mirror]) / 2,
                                 (f[1][k] + f[1][mirror]) / 2, (f[1][k] - f[1][mirror]) / 2 };
        for (size_t j = 0; j < 4; ++j)
            t.c[k][j] = v2d { half[j], half[j] };
    }
    return t;
}();

// Magnitudes of two lanes (one frame) or four (two frames).
template <typename V>
inline V absolute (const V& x) noexcept
{
    typedef long long I __attribute__ ((vector_size (sizeof (V))));
    return (V) ((I) x & 0x7fffffffffffffffLL);
}

// Only ever given magnitudes, never NaN, so the order of the comparison does not matter.
template <typename V>
inline V larger (const V& a, const V& b) noexcept
{
    return a > b ? a : b;
}

// A NaN in the line would poison the next 12 outputs; infinities count as silence too. x - x is
// 0 exactly for every finite x and NaN otherwise, so the test needs no branch.
inline v2d finiteOrZero (v2d x) noexcept
{
    return (v2d) ((v2i) x & (v2i) (x - x == 0.0));
}

// The larger magnitude of the four phases at the frame whose samples lie at newest (newest[-2k]
// and newest[1 - 2k] are x[n - k] of left and right). On four lanes the next frame rides along in
// the upper two, doing the same operations. Phases 0 and 3 mirror each other, as do 1 and 2, so
// each pair comes from half the multiplies: with s = x[n - k] + x[n - 11 + k] and
// d = x[n - k] - x[n - 11 + k] (k < 6), the pair is S + D and S - D for S and D the sums of s and
// d over the halved folded taps, and the larger magnitude of the two is |S| + |D|. Only the
// rounding differs from summing all twelve taps of each phase.
template <typename V>
[[gnu::always_inline]] inline V interpolatedPeak (const double* newest) noexcept
{
    V sumA {}, diffA {}, sumB {}, diffB {};
    for (int k = 0; k < TruePeakMeter::taps / 2; ++k)
    {
        V near, far;
        std::memcpy (&near, newest - 2 * k, sizeof (V));
        std::memcpy (&far, newest + 2 * (k - (TruePeakMeter::taps - 1)), sizeof (V));
        const V s = near + far, d = near - far;
        const auto& c = folded.c[k];
        if constexpr (sizeof (V) == sizeof (v2d))
        {
            sumA += c[0] * s;
            diffA += c[1] * d;
            sumB += c[2] * s;
            diffB += c[3] * d;
        }
        else
        {
            // The taps are the same in every lane.
            sumA += c[0][0] * s;
            diffA += c[1][0] * d;
            sumB += c[2][0] * s;
            diffB += c[3][0] * d;
        }
    }
    return larger (absolute (sumA) + absolute (diffA), absolute (sumB) + absolute (diffB));
}

// The highest interpolated magnitudes of frames from .. to - 1 of the line and peak, per channel.
v2d interpolatedPeaks (const double* line, int from, int to, v2d peak) noexcept
{
    for (int i = from; i < to; ++i)
        peak = larger (peak, interpolatedPeak<v2d> (line + 2 * i));
    return peak;
}

#if TAVRIN_FOUR_LANES
using lanes::v4d;

// The same, two frames at a time. No FMA here: a contracted a * b + c rounds once, not twice, and
// the lanes would no longer give the bits the two-lane code gives. The largest of a set of
// magnitudes does not depend on the order they are taken in.
TAVRIN_FOUR_LANE_KERNEL v2d interpolatedPeaksOnFourLanes (const double* line, int from, int to, v2d peak) noexcept
{
    v4d pairPeak {};
    int i = from;
    for (; i + 2 <= to; i += 2)
        pairPeak = larger (pairPeak, interpolatedPeak<v4d> (line + 2 * i));
    peak = larger (peak, larger (__builtin_shufflevector (pairPeak, pairPeak, 0, 1),
                                 __builtin_shufflevector (pairPeak, pairPeak, 2, 3)));
    if (i < to)
        peak = larger (peak, interpolatedPeak<v2d> (line + 2 * i));
    return peak;
}
#endif
} // namespace

void TruePeakMeter::process (const float* const* channels, int count) noexcept
{
    process (channels[0], channels[1], count);
}

void TruePeakMeter::process (const float* left, const float* right, int count) noexcept
{
    run (left, right, 1, count);
}

void TruePeakMeter::processInterleaved (const float* frames, int count) noexcept
{
    run (frames, frames + 1, 2, count);
}

TAVRIN_AVX_CLONES void TruePeakMeter::run (const float* left, const float* right, std::ptrdiff_t stride, int count) noexcept
{
    auto* frames = reinterpret_cast<v2d*> (line.data()); // frames[i] = (left, right)
    for (int done = 0; done < count;)
    {
        const int n = std::min (chunkFrames, count - done);
        v2d* chunk = frames + historyFrames;
        // The sample peak counts for every frame, warm-up or not.
        v2d peak {};
        for (int i = 0; i < n; ++i)
        {
            const std::ptrdiff_t at = stride * (done + i);
            const v2d x = finiteOrZero (v2d { (double) left[at], (double) right[at] });
            chunk[i] = x;
            peak = larger (peak, absolute (x));
        }

        // Frames still warming up are measured by their samples alone.
        const int plain = std::clamp (warmUp, 0, n);
        warmUp = std::max (warmUp - n, 0);

        const double* chunkStart = line.data() + 2 * historyFrames;
#if TAVRIN_FOUR_LANES
        if (vectorLanes() == VectorLanes::four)
            peak = interpolatedPeaksOnFourLanes (chunkStart, plain, n, peak);
        else
#endif
            peak = interpolatedPeaks (chunkStart, plain, n, peak);

        for (size_t c = 0; c < 2; ++c)
        {
            running[c] = std::max (running[c], peak[c]);
            sinceTaken[c] = std::max (sinceTaken[c], peak[c]);
        }
        std::copy (frames + n, frames + n + historyFrames, frames);
        done += n;
    }
}

double TruePeakMeter::take (int channel) noexcept
{
    return std::exchange (sinceTaken[(size_t) channel], 0.0);
}

void TruePeakMeter::reset() noexcept
{
    // Only the history part of the line carries over between chunks.
    std::fill (line.begin(), line.begin() + 2 * historyFrames, 0.0);
    running = {};
    sinceTaken = {};
    warmUp = 0;
}
} // namespace vandle
