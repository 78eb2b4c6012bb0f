#include "analysis/LevelBallistics.h"

#include "analysis/Decibels.h"
#include "dsp/VectorLanes.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#if defined(__SSE2__)
    #include <emmintrin.h>
#endif

namespace vandle
{
namespace
{
// Two lanes, left and right, and the all-ones or all-zeros lanes that comparing them gives.
using Pair = double __attribute__ ((vector_size (16)));
using Mask = long long __attribute__ ((vector_size (16)));

Pair splat (double v) noexcept { return Pair { v, v }; }
Pair absOf (Pair x) noexcept { return (Pair) ((Mask) x & Mask { 0x7fffffffffffffffLL, 0x7fffffffffffffffLL }); }
// std::max lane by lane: b where a < b, else a. maxpd (x, y) gives x > y ? x : y, which with
// the operands swapped is the same choice, NaN and signed zeros included, in one instruction.
Pair maxOf (Pair a, Pair b) noexcept
{
#if defined(__SSE2__)
    return _mm_max_pd (b, a);
#else
    const auto less = (Mask) (a < b);
    return (Pair) (((Mask) b & less) | ((Mask) a & ~less));
#endif
}

// Whether any lane of a comparison is set.
bool anySet (Mask m) noexcept
{
#if defined(__SSE2__)
    return _mm_movemask_pd ((__m128d) m) != 0;
#else
    return (m[0] | m[1]) != 0;
#endif
}
} // namespace

void LevelBallistics::reset (double rateHz) noexcept
{
    rate = rateHz;
    onset = {};
    onset.rate = rateHz;
    onset.coefficient = std::exp (-1.0 / (0.003 * rateHz));

    // The VU ballistics: a critically damped low-pass near 2.15 Hz on the rectified signal,
    // scaled so that a sine peaking at -18 dBFS reads 0 dB.
    const double g = std::tan (6.756181487315903 / rateHz);
    const double k = 1.625433972857355;
    vuA1 = 1.0 / (1.0 + g * (g + k));
    vuA2 = g * vuA1;
    vuA3 = g * vuA2;
    vuGain = 12.477278733743757;
    vu = {};
    meanSquare = {};
    peakHold = {};
}

TAVRIN_AVX_CLONES LevelBallistics::Piece LevelBallistics::process (const float* left, const float* right, int count,
                                                                   std::array<double, 2> tenthSquares, std::array<double, 2> tenthSum,
                                                                   bool withOnsetNow) noexcept
{
    // One pass over the piece, both channels side by side: the VU (whether or not the host
    // plays), peaks, clips and sums, the RMS follower, and a bounce's onset. Each figure gets the
    // same arithmetic in the same order as one channel at a time would; the independent
    // recursions overlap instead of each waiting out its own.
    const Pair a1 = splat (vuA1), a2 = splat (vuA2), a3 = splat (vuA3), gain = splat (vuGain);
    const Pair zero {}, one = splat (1.0), two = splat (2.0), tiny = splat (1e-20);
    const double msA = std::exp (-1.0 / (0.3 * rate));
    const Pair msNew = splat (1.0 - msA), msOld = splat (msA);
    Pair s1 { vu[0].s1, vu[1].s1 }, s2 { vu[0].s2, vu[1].s2 }, low { vu[0].low, vu[1].low };
    Pair vuPiece {}, peak {};
    Pair squares { tenthSquares[0], tenthSquares[1] }, sum { tenthSum[0], tenthSum[1] };
    Pair ms { meanSquare[0], meanSquare[1] };
    Mask clips {};
    auto* o = &onset; // used only in a bounce

    auto pass = [&] (auto withOnset) {
        // The onset's figures in locals, so its recursion stays in a register.
        double firstSound = o->firstSound, power = o->power;
        for (int i = 0; i < count; ++i)
        {
            const Pair x { (double) left[i], (double) right[i] };
            const Pair magnitude = absOf (x);

            const Pair d = magnitude - s2;
            const Pair band = a1 * s1 + a2 * d;
            low = s2 + a2 * s1 + a3 * d;
            s1 = two * band - s1;
            s2 = two * low - s2;
            // Tiny states are flushed to zero. The test only decides a branch, so the VU's
            // recursion does not wait for it.
            const Mask small1 = (Mask) (absOf (s1) < tiny), small2 = (Mask) (absOf (s2) < tiny);
            const Mask small = small1 | small2;
            if (anySet (small))
            {
                s1 = (Pair) ((Mask) s1 & ~small1);
                s2 = (Pair) ((Mask) s2 & ~small2);
            }
            vuPiece = maxOf (vuPiece, maxOf (zero, gain * low));

            peak = maxOf (peak, magnitude);
            clips -= (Mask) (magnitude >= one);
            squares += x * x;
            sum += x;
            ms = msNew * x * x + msOld * ms;

            if constexpr (decltype (withOnset)::value)
            {
                const double l = x[0], r = x[1];
                if (firstSound < 0.0 && std::max (std::abs (l), std::abs (r)) >= 0.001)
                    firstSound = (double) (o->frames + i) / o->rate;
                power = (1.0 - o->coefficient) * 0.5 * (l * l + r * r) + o->coefficient * power;
            }
        }
        if constexpr (decltype (withOnset)::value)
        {
            o->firstSound = firstSound;
            o->power = power;
        }
    };
    if (withOnsetNow)
        pass (std::true_type {});
    else
        pass (std::false_type {});

    Piece piece;
    for (size_t c = 0; c < 2; ++c)
    {
        vu[c] = { s1[c], s2[c], low[c] };
        meanSquare[c] = ms[c];
        peakHold[c] = std::max (peakHold[c], peak[c]);
        piece.vuMax[c] = vuPiece[c];
        piece.peak[c] = peak[c];
        piece.squares[c] = squares[c];
        piece.sum[c] = sum[c];
    }
    piece.clips = (int) (clips[0] + clips[1]);
    return piece;
}

void LevelBallistics::publish (Reading& reading, int count) noexcept
{
    const double holdDecay = std::exp (-(double) count / (0.3 * rate));
    for (size_t c = 0; c < 2; ++c)
    {
        reading.vu[c] = 20.0 * std::log10 (std::max (1e-10, std::max (0.0, vuGain * vu[c].low)));
        reading.rms[c] = powerDecibels (2.0 * meanSquare[c]);
        reading.peak[c] = decibels (peakHold[c]);
        peakHold[c] *= holdDecay;
    }
}

Reading::Bounce LevelBallistics::bounce (int count) noexcept
{
    onset.frames += count;
    return { true, (double) onset.frames / onset.rate, onset.firstSound, powerDecibels (onset.power) };
}
} // namespace vandle
