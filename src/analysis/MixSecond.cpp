#include "analysis/MixSecond.h"

#include <algorithm>
#include <cmath>
#include <limits>

std::shared_ptr<MixSecond const> MixSecond::of (const float* frames, int samplesPerSecond, int first, int end)
{
    auto second = std::make_shared<MixSecond>();
    const int n = std::max (0, samplesPerSecond);
    second->samples.assign ((size_t) n * 2, 0);
    second->end = std::clamp (end, 0, n);
    second->first = std::clamp (first, 0, second->end);

    const auto from = (size_t) second->first * 2, to = (size_t) second->end * 2;
    float peak = 0.0f;
    for (size_t i = from; i < to; ++i)
        if (std::isfinite (frames[i]))
            peak = std::max (peak, std::abs (frames[i]));

    // A scale below the smallest normal float is flushed to 0 on the analysis thread (or has
    // too few bits to bring the peak back to 32767 without overflowing 16 bits); such a second
    // is more than 600 dB down, so it is stored as silence.
    const float scale = peak / 32767.0f;
    if (! (scale >= std::numeric_limits<float>::min()))
        return second;

    second->scale = scale;
    for (size_t i = from; i < to; ++i)
        if (std::isfinite (frames[i]))
            second->samples[i] = (int16_t) std::nearbyint ((double) (frames[i] / scale)); // ties to even
    return second;
}
