#include "analysis/Resampler.h"

#include "dsp/VectorLanes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

#if TAVRIN_FOUR_LANES
    #include <immintrin.h>
#endif

namespace vandle
{
namespace
{
constexpr std::uint64_t blockFrames = 8192;
constexpr double kaiserBeta = 9.0;

// Two doubles in one SSE2 / NEON register: two neighbouring taps of one channel. Read from plain
// double storage at any even or odd index, hence may_alias and 8-byte alignment.
typedef double v2d __attribute__ ((vector_size (16), aligned (8), may_alias));

inline v2d load (const double* p) noexcept { return *reinterpret_cast<const v2d*> (p); }

// One output frame: lane 0 of each sum gathers the even taps and lane 1 the odd ones, and the two
// lanes are added last.
inline void store (v2d l, v2d r, float* out) noexcept
{
    out[0] = (float) (l[0] + l[1]);
    out[1] = (float) (r[0] + r[1]);
}

inline void filterOne (const double* taps, const double* left, const double* right, int width, float* out) noexcept
{
    v2d l {}, r {};
    for (int i = 0; i < width; i += 2)
    {
        const v2d t = load (taps + i);
        l += t * load (left + i);
        r += t * load (right + i);
    }
    store (l, r, out);
}

// Two neighbouring output frames at once, each summed exactly as filterOne sums it: four
// independent chains keep the adder busy where one frame's two would wait on each other.
inline void filterTwo (const double* tapsA, const double* tapsB, std::int64_t offsetB, const double* left,
                       const double* right, int width, float* out) noexcept
{
    v2d la {}, ra {}, lb {}, rb {};
    for (int i = 0; i < width; i += 2)
    {
        const v2d ta = load (tapsA + i), tb = load (tapsB + i);
        const v2d l0 = load (left + i), r0 = load (right + i);
        const v2d l1 = load (left + offsetB + i), r1 = load (right + offsetB + i);
        la += ta * l0;
        ra += ta * r0;
        lb += tb * l1;
        rb += tb * r1;
    }
    store (la, ra, out);
    store (lb, rb, out + 2);
}

#if TAVRIN_FOUR_LANES
typedef double v4d __attribute__ ((vector_size (32), aligned (8), may_alias));

// Two neighbouring taps in both halves: one broadcasting load with AVX.
[[gnu::always_inline]] inline v4d twice (const double* p) noexcept
{
    typedef double v2 __attribute__ ((vector_size (16), aligned (8), may_alias));
    const v2 x = *reinterpret_cast<const v2*> (p);
    return __builtin_shufflevector (x, x, 0, 1, 0, 1);
}

// Four neighbouring output frames at once on four lanes, each frame's sums in a vector of their
// own: filterOne's two side by side (left even, left odd, right even, right odd taps), so every
// lane sums what the matching lane of filterOne sums, in the same order. Input frame i is read from
// `quads` as (left i, left i + 1, right i, right i + 1). No FMA here: a contracted a * b + c
// rounds once, not twice, and the result would no longer match the two-lane code.
TAVRIN_FOUR_LANE_KERNEL void filterFourOnFourLanes (const double* const* tapRows, const std::int64_t* at,
                                                    const double* quads, int width, float* out) noexcept
{
    const double *taps0 = tapRows[0], *taps1 = tapRows[1], *taps2 = tapRows[2], *taps3 = tapRows[3];
    const double *frames0 = quads + 4 * at[0], *frames1 = quads + 4 * at[1], *frames2 = quads + 4 * at[2],
                 *frames3 = quads + 4 * at[3];
    v4d a {}, b {}, c {}, d {};
    for (int i = 0; i < width; i += 2)
    {
        a += twice (taps0 + i) * *reinterpret_cast<const v4d*> (frames0 + 4 * i);
        b += twice (taps1 + i) * *reinterpret_cast<const v4d*> (frames1 + 4 * i);
        c += twice (taps2 + i) * *reinterpret_cast<const v4d*> (frames2 + 4 * i);
        d += twice (taps3 + i) * *reinterpret_cast<const v4d*> (frames3 + 4 * i);
    }
    const v4d sums[4] = { a, b, c, d };
    for (size_t m = 0; m < 4; ++m)
    {
        out[2 * m] = (float) (sums[m][0] + sums[m][1]);
        out[2 * m + 1] = (float) (sums[m][2] + sums[m][3]);
    }
}
#endif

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

std::uint64_t resampledLength (std::uint64_t frames, int fromRate, int toRate) noexcept
{
    if (fromRate < 1 || toRate < 1)
        return 0;
    const int g = std::gcd (fromRate, toRate);
    const auto up = (std::uint64_t) (toRate / g), down = (std::uint64_t) (fromRate / g);
    return (frames * up + down - 1) / down;
}

bool resampleInBlocks (std::uint64_t frames, const FrameReader& read, int fromRate, int toRate,
                       const CancelTest& cancelled, const FrameWriter& write)
{
    if (fromRate < 1 || toRate < 1 || frames == 0 || fromRate == toRate)
        return false;

    const int g = std::gcd (fromRate, toRate);
    const std::uint64_t up = (std::uint64_t) (toRate / g);
    const std::uint64_t down = (std::uint64_t) (fromRate / g);
    const std::uint64_t outFrames = (frames * up + down - 1) / down;

    const double over = std::max ((double) down / (double) up, 1.0);
    const int tapsPerSide = (int) std::ceil (32.0 * over);
    const int width = 2 * tapsPerSide;
    const auto taps = designTaps ((int) up, tapsPerSide, 0.97 / over);

    // The taps are designed in float; held as doubles (exactly) so the inner loop converts nothing.
    const std::vector<double> tapsWide (taps.begin(), taps.end());

    std::vector<float> block ((size_t) blockFrames * 2);
    std::vector<float> window;
    std::vector<double> left, right; // the window split by channel, each input frame converted once
    std::vector<double> quads;       // the same for four lanes: see filterFourOnFourLanes
#if TAVRIN_FOUR_LANES
    const bool fourLanes = vectorLanes() == VectorLanes::four;
#endif

    for (std::uint64_t j0 = 0; j0 < outFrames; j0 += blockFrames)
    {
        if (cancelled && cancelled())
            return false;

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

        left.resize ((size_t) windowFrames);
        right.resize ((size_t) windowFrames);
        for (size_t i = 0; i < (size_t) windowFrames; ++i)
        {
            left[i] = window[2 * i];
            right[i] = window[2 * i + 1];
        }
#if TAVRIN_FOUR_LANES
        if (fourLanes)
        {
            // A dot product starts a quad at every other frame of its span, never at the last.
            quads.resize (4 * (size_t) (windowFrames - 1));
            for (size_t i = 0; i + 1 < (size_t) windowFrames; ++i)
            {
                quads[4 * i] = left[i];
                quads[4 * i + 1] = left[i + 1];
                quads[4 * i + 2] = right[i];
                quads[4 * i + 3] = right[i + 1];
            }
        }
#endif

        const double* tapRow[4];
        std::int64_t at[4];
        auto place = [&] (std::uint64_t j, size_t m)
        {
            const std::uint64_t position = j * down;
            tapRow[m] = tapsWide.data() + (position % up) * (std::uint64_t) width;
            at[m] = (std::int64_t) (position / up) - firstIn;
        };
        // Each block is computed into `block`, whose frame 0 is output frame j0.
        float* const out = block.data() - 2 * (std::ptrdiff_t) j0;
        std::uint64_t j = j0;
#if TAVRIN_FOUR_LANES
        if (fourLanes)
            for (; j + 4 <= j1; j += 4)
            {
                for (size_t m = 0; m < 4; ++m)
                    place (j + m, m);
                filterFourOnFourLanes (tapRow, at, quads.data(), width, out + 2 * j);
            }
#endif
        for (; j + 2 <= j1; j += 2)
        {
            place (j, 0);
            place (j + 1, 1);
            filterTwo (tapRow[0], tapRow[1], at[1] - at[0], left.data() + at[0], right.data() + at[0], width,
                       out + 2 * j);
        }
        if (j < j1)
        {
            place (j, 0);
            filterOne (tapRow[0], left.data() + at[0], right.data() + at[0], width, out + 2 * j);
        }
        if (! write (j0, j1 - j0, block.data()))
            return false;
    }
    return true;
}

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

    std::vector<float> out ((size_t) resampledLength (frames, fromRate, toRate) * 2);
    const bool done = resampleInBlocks (frames, read, fromRate, toRate, cancelled,
                                        [&out] (std::uint64_t start, std::uint64_t count, const float* block) {
                                            std::memcpy (out.data() + 2 * start, block, (size_t) count * 2 * sizeof (float));
                                            return true;
                                        });
    return done ? out : std::vector<float> {};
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
