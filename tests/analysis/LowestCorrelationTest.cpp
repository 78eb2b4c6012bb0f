#include "analysis/LowestCorrelation.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace
{
struct Products
{
    double ll, rr, lr;
};

uint64_t bits (double x)
{
    return std::bit_cast<uint64_t> (x); // tells 0 from -0
}

// The plain computation: every correlation worked out, the lowest kept.
double plainLowest (const std::vector<Products>& run, double start)
{
    double lowest = start;
    for (const auto& p : run)
        lowest = std::min (lowest, vandle::correlationOf (p.ll, p.rr, p.lr));
    return lowest;
}

// Smoothed products of a stereo pair drifting between agreement and opposition, as the
// analyser makes them: long stretches where every value is a new lowest, and turns.
std::vector<Products> drifting (unsigned seed, double level, double sameness = 0.0)
{
    std::mt19937 random (seed);
    std::normal_distribution<double> normal;
    std::vector<Products> run;
    double ll = 0.0, rr = 0.0, lr = 0.0, lean = 0.0;
    for (int i = 0; i < 20000; ++i)
    {
        lean = 0.999 * lean + 0.002 * normal (random);
        const double l = level * normal (random);
        const double r = sameness != 0.0 ? sameness * l : level * (std::tanh (lean) * l / level + normal (random));
        ll = 0.99 * ll + 0.01 * l * l;
        rr = 0.99 * rr + 0.01 * r * r;
        lr = 0.99 * lr + 0.01 * l * r;
        run.push_back ({ ll, rr, lr });
    }
    return run;
}
} // namespace

TEST (LowestCorrelation, GivesThePlainLowestBitForBit)
{
    std::vector<Products> ties;
    for (double c : { -0.25, 0.5, -0.7, -0.7 })
        for (int ulps = -2; ulps <= 2; ++ulps)
        {
            // Correlations one or two units in the last place apart, and exact repeats.
            double lr = c;
            for (int u = 0; u < std::abs (ulps); ++u)
                lr = std::nextafter (lr, ulps < 0 ? -2.0 : 2.0);
            ties.push_back ({ 1.0, 1.0, lr });
            ties.push_back ({ 4.0, 0.25, lr });
            ties.push_back ({ 3.0, 3.0, 3.0 * lr });
        }

    // The same correlation at many scales: each worked out differs from the others only by
    // rounding, so only the exact values can tell which is lowest.
    std::vector<Products> scaled;
    std::mt19937 random (4);
    std::uniform_real_distribution<double> exponent (-5.0, 5.0);
    for (int i = 0; i < 5000; ++i)
    {
        const double ll = std::exp (exponent (random)), rr = std::exp (exponent (random));
        scaled.push_back ({ ll, rr, -0.6 * std::sqrt (ll) * std::sqrt (rr) });
    }

    constexpr double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<Products> awkward = {
        { 1e-30, 1e-30, -1e-30 },  // next to nothing: 0
        { 1e-12, 1e-12, -1e-12 },  // a root of exactly 1e-12 is still next to nothing
        { 1.0, 1.0, -1.5 },        // beyond -1: clamped
        { 1e150, 1e150, -0.9e150 }, // products overflow in the comparison
        { 1e150, 1e150, -0.95e150 },
        { 2.0, 8.0, -4.0 },
        { 0.0, 5.0, 0.0 },
        { 1e200, 1e200, -1e200 }, // a root of infinity: -0
        { inf, inf, inf },        // NaN: never the lowest
        { nan, 1.0, -1.0 },       // no root: 0
        { 1e-310, 1e-310, -1e-310 },
        { 1e200, 1e200, 1e200 },  // one signal in both channels, but the product overflows: 0
        { -2.0, -2.0, -2.0 },     // not products of a signal: -1
    };
    // Zeros of both signs: the first of equal lowest values stays.
    const std::vector<Products> zeros = { { 1.0, 1.0, -0.0 }, { 0.0, 5.0, 0.0 }, { 1.0, 1.0, 1e-320 }, { 4.0, 1.0, 0.0 }, { 1.0, 1.0, 0.5 } };
    const std::vector<Products> zerosReversed (zeros.rbegin(), zeros.rend());

    struct Case { const char* name; std::vector<Products> run; double start; };
    const Case cases[] = {
        { "drifting", drifting (1, 0.3), 1.0 },
        { "drifting quietly", drifting (2, 1e-7), 1.0 },
        { "drifting, started low", drifting (3, 0.3), -0.2 },
        { "one signal in both channels", drifting (5, 0.3, 1.0), 1.0 },
        { "one signal, inverted in one channel", drifting (6, 0.3, -1.0), 1.0 },
        { "one signal, a little louder in one channel", drifting (7, 0.3, 1.001), 1.0 },
        { "near ties", ties, 1.0 },
        { "one correlation at many scales", scaled, 1.0 },
        { "awkward values", awkward, 1.0 },
        { "awkward values, started at 0", awkward, 0.0 },
        { "awkward values, started at -1", awkward, -1.0 },
        { "zeros of both signs", zeros, 0.75 },
        { "zeros of both signs, reversed", zerosReversed, 0.75 },
        { "zeros of both signs, started at -0", zeros, -0.0 },
        { "nothing", {}, 0.4 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        double lowest = c.start;
        for (const auto& p : c.run)
            vandle::lowerToCorrelation (lowest, p.ll, p.rr, p.lr);
        EXPECT_EQ (bits (lowest), bits (plainLowest (c.run, c.start)));
    }
}
