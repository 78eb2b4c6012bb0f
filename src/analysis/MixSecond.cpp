#include "analysis/MixSecond.h"

#include "dsp/SampleBound.h"
#include "dsp/VectorLanes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

TAVRIN_AVX2_CLONES std::shared_ptr<MixSecond const> MixSecond::of (const float* frames, int samplesPerSecond, int first, int end)
{
    auto second = std::make_shared<MixSecond>();
    const int n = std::max (0, samplesPerSecond);
    second->samples.assign ((size_t) n * 2, 0);
    second->end = std::clamp (end, 0, n);
    second->first = std::clamp (first, 0, second->end);

    const auto from = (size_t) second->first * 2, to = (size_t) second->end * 2;

    // Eight samples at a time (eight integer lanes take AVX2; elsewhere the plain build splits
    // them); a sample that is not signal (non-finite, or beyond loudestSample, whose magnitude
    // bits compare above the bound's) counts as 0, so it can neither set the scale nor, by
    // setting it, quantise the rest of the second to silence.
    using Floats = float __attribute__ ((vector_size (32)));
    using Ints = int32_t __attribute__ ((vector_size (32)));
    using Shorts = int16_t __attribute__ ((vector_size (16)));
    size_t i = from;
    Floats peaks {};
    for (; i + 8 <= to; i += 8)
    {
        Floats x;
        std::memcpy (&x, frames + i, sizeof (x));
        const auto isSignal = (Ints) (((Ints) x & 0x7fffffff) <= vandle::loudestSampleBits);
        const auto magnitude = (Floats) ((Ints) x & 0x7fffffff & isSignal);
        const auto greater = (Ints) (magnitude > peaks);
        peaks = (Floats) (((Ints) magnitude & greater) | ((Ints) peaks & ~greater));
    }
    float peak = 0.0f;
    for (int k = 0; k < 8; ++k)
        peak = std::max (peak, peaks[k]);
    for (; i < to; ++i)
        if (std::abs (frames[i]) <= vandle::loudestSample)
            peak = std::max (peak, std::abs (frames[i]));

    // A scale below the smallest normal float is flushed to 0 on the analysis thread (or has
    // too few bits to bring the peak back to 32767 without overflowing 16 bits); such a second
    // is more than 600 dB down, so it is stored as silence.
    const float scale = peak / 32767.0f;
    if (! (scale >= std::numeric_limits<float>::min()))
        return second;

    // Rounded to the nearest integer, ties to even, by adding and taking away 1.5 x 2^23: the
    // quotients stay within 32768 of 0, where that is exact in the default rounding mode.
    second->scale = scale;
    const Floats magic = Floats {} + 12582912.0f;
    auto* out = second->samples.data();
    for (i = from; i + 8 <= to; i += 8)
    {
        Floats x;
        std::memcpy (&x, frames + i, sizeof (x));
        const auto isSignal = (Ints) (((Ints) x & 0x7fffffff) <= vandle::loudestSampleBits);
        const auto q = (Floats) ((Ints) (x / scale) & isSignal);
        const Shorts rounded = __builtin_convertvector (__builtin_convertvector ((q + magic) - magic, Ints), Shorts);
        std::memcpy (out + i, &rounded, sizeof rounded);
    }
    for (; i < to; ++i)
        if (std::abs (frames[i]) <= vandle::loudestSample)
            out[i] = (int16_t) std::nearbyint ((double) (frames[i] / scale)); // ties to even
    return second;
}
