#include "analysis/TruePeakMeter.h"

#include <algorithm>
#include <cmath>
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
// meter's plain double storage be read through it.
typedef double v2d __attribute__ ((vector_size (16), may_alias));
typedef long long v2i __attribute__ ((vector_size (16), may_alias));

// Each coefficient twice, so one multiply applies it to both channels of a frame.
struct PairedTaps
{
    alignas (16) v2d c[TruePeakMeter::taps][TruePeakMeter::phases];
};

const PairedTaps paired = [] {
    PairedTaps t {};
    for (size_t k = 0; k < (size_t) TruePeakMeter::taps; ++k)
        for (size_t p = 0; p < (size_t) TruePeakMeter::phases; ++p)
            t.c[k][p] = v2d { TruePeakMeter::filter[p][k], TruePeakMeter::filter[p][k] };
    return t;
}();

inline v2d absolute (v2d x) noexcept
{
    const v2i magnitude = { 0x7fffffffffffffffLL, 0x7fffffffffffffffLL };
    return (v2d) ((v2i) x & magnitude);
}

// Only ever given magnitudes, never NaN, so the order of the comparison does not matter.
inline v2d larger (v2d a, v2d b) noexcept { return a > b ? a : b; }

inline double finiteOrZero (float x) noexcept
{
    // A NaN in the line would poison the next 12 outputs; infinities count as silence too.
    return std::isfinite (x) ? (double) x : 0.0;
}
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

void TruePeakMeter::run (const float* left, const float* right, std::ptrdiff_t stride, int count) noexcept
{
    auto* frames = reinterpret_cast<v2d*> (line.data()); // frames[i] = (left, right)
    for (int done = 0; done < count;)
    {
        const int n = std::min (chunkFrames, count - done);
        v2d* chunk = frames + historyFrames;
        for (int i = 0; i < n; ++i)
        {
            const std::ptrdiff_t at = stride * (done + i);
            chunk[i] = v2d { finiteOrZero (left[at]), finiteOrZero (right[at]) };
        }

        // The sample peak counts for every frame, warm-up or not.
        v2d peak {};
        for (int i = 0; i < n; ++i)
            peak = larger (peak, absolute (chunk[i]));

        // Frames still warming up are measured by their samples alone.
        const int plain = std::clamp (warmUp, 0, n);
        warmUp = std::max (warmUp - n, 0);

        for (int i = plain; i < n; ++i)
        {
            // All four phases of both channels; each sum adds its taps newest first, as the
            // per-frame formula does, so the result does not depend on where a chunk starts.
            const v2d* newest = chunk + i; // newest[-k] is x[n - k]
            v2d y0 = paired.c[0][0] * newest[0], y1 = paired.c[0][1] * newest[0];
            v2d y2 = paired.c[0][2] * newest[0], y3 = paired.c[0][3] * newest[0];
            for (int k = 1; k < taps; ++k)
            {
                const v2d x = newest[-k];
                y0 += paired.c[k][0] * x;
                y1 += paired.c[k][1] * x;
                y2 += paired.c[k][2] * x;
                y3 += paired.c[k][3] * x;
            }
            peak = larger (peak, larger (larger (absolute (y0), absolute (y1)), larger (absolute (y2), absolute (y3))));
        }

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
