#include "analysis/StereoCorrelation.h"

#include "analysis/LowestCorrelation.h"

#include <cmath>

vandle::StereoCorrelation::StereoCorrelation (double sampleRateHz) noexcept
    : a (std::exp (-1.0 / (0.3 * sampleRateHz)))
{
}

bool vandle::StereoCorrelation::take (const BandFilterBank::Chunk& filtered, int frames, bool measuring, int64_t& warmUp, std::array<double, numStreams>& lowest) noexcept
{
    const double b = 1.0 - a;
    std::array<Pair, numStreams> squares;
    std::array<double, numStreams> lr;
    for (size_t k = 0; k < numStreams; ++k)
    {
        squares[k] = products[k].squares;
        lr[k] = products[k].lr;
    }
    // Every frame's products are written at the end of the run, which grows only by frames
    // that count, so the search for the lowest below sees those alone.
    int counted = 0;
    int64_t wait = warmUp; // in a register for the loop
    for (size_t i = 0; i < (size_t) frames; ++i)
    {
        auto update = [&] (size_t k, Pair x) {
            squares[k] = a * squares[k] + b * x * x;
            lr[k] = a * lr[k] + b * x[0] * x[1];
            runs[k].ll[(size_t) counted] = squares[k][0];
            runs[k].rr[(size_t) counted] = squares[k][1];
            runs[k].lr[(size_t) counted] = lr[k];
        };
        update (0, filtered.in[i]);
        update (1, filtered.bands[0][i]);
        update (2, filtered.bands[1][i]);
        update (3, filtered.bands[2][i]);
        update (4, filtered.bands[3][i]);

        // The lowest values ignore near silence and the first second of sound after a
        // restart, while the filters settle.
        if (measuring && aboveRoot (squares[0][0] * squares[0][1], 1e-6))
        {
            if (wait > 0)
                --wait;
            counted += wait == 0 ? 1 : 0;
        }
    }
    warmUp = wait;
    for (size_t k = 0; k < numStreams; ++k)
    {
        products[k].squares = squares[k];
        products[k].lr = lr[k];
    }
    for (size_t k = 0; k < numStreams && counted > 0; ++k)
        lowest[k] = lowestCorrelation (lowest[k], runs[k].ll.data(), runs[k].rr.data(), runs[k].lr.data(), counted);
    return counted > 0;
}
