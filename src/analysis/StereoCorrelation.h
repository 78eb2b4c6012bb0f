#pragma once

#include "analysis/BandFilterBank.h"

#include <array>
#include <cstdint>

namespace vandle
{
/** The stereo correlation of a stream and of its four bands from products smoothed over
    0.3 s, fed the band filter bank's chunks, with the lowest correlations of the frames that
    count: those above near silence, once a warm-up of them has passed. */
class StereoCorrelation
{
public:
    using Pair = BandFilterBank::Pair;
    struct Products
    {
        Pair squares {}; // { ll, rr }
        double lr = 0.0;
    };
    static constexpr int numStreams = numBands + 1; // the full band, then the four bands

    /** widest: four-lane vectors where the processor has them (AVX2); the tests also run
        the two-lane path. */
    explicit StereoCorrelation (double sampleRateHz, bool widest = true) noexcept;

    /** Smooths the products of the first frames of a chunk. While measuring, each frame whose
        full band is above near silence first counts down warmUp, then lowers lowest (per
        stream) to its correlation if that is lower. Returns whether any frame counted. */
    bool take (const BandFilterBank::Chunk& filtered, int frames, bool measuring, int64_t& warmUp, std::array<double, numStreams>& lowest) noexcept; // audio thread

    std::array<Products, numStreams> products;

private:
    double a;
    bool wide;
};
} // namespace vandle
