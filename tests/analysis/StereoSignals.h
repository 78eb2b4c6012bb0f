#pragma once

#include <cmath>
#include <functional>
#include <numbers>
#include <random>
#include <vector>

// Test signals built piece by piece, and the libebur128 peer that measures them.
namespace stereo_signals
{
struct Stereo
{
    std::vector<float> left, right;
    size_t frames() const { return left.size(); }
};

/** frames frames from a sample source, the left then the right sample of each frame. */
inline Stereo framesOf (const std::function<float()>& next, size_t frames)
{
    Stereo s;
    for (size_t i = 0; i < frames; ++i)
    {
        s.left.push_back (next());
        s.right.push_back (next());
    }
    return s;
}

inline double fromDb (double db) { return std::pow (10.0, db / 20.0); }

/** Appends a sine of the given peak level to both channels (phase in radians). */
inline void addSine (Stereo& s, double rate, double seconds, double hz, double peakDb, double phase = 0.0)
{
    const auto n = (size_t) std::llround (seconds * rate);
    const double a = fromDb (peakDb);
    for (size_t i = 0; i < n; ++i)
    {
        const auto v = (float) (a * std::sin (2.0 * std::numbers::pi * hz * (double) i / rate + phase));
        s.left.push_back (v);
        s.right.push_back (v);
    }
}

/** Appends independent Gaussian noise of the given RMS level to each channel, shaped by a
    one-pole low-pass so it resembles music more than white noise does. */
inline void addNoise (Stereo& s, double rate, double seconds, double rmsDb, unsigned seed)
{
    std::mt19937 random (seed);
    std::normal_distribution<double> normal (0.0, 1.0);
    const auto n = (size_t) std::llround (seconds * rate);
    const double a = std::exp (-2.0 * std::numbers::pi * 2000.0 / rate);
    double yl = 0.0, yr = 0.0;
    const double gain = fromDb (rmsDb) * std::sqrt ((1.0 + a) / (1.0 - a));
    for (size_t i = 0; i < n; ++i)
    {
        yl = a * yl + (1.0 - a) * normal (random);
        yr = a * yr + (1.0 - a) * normal (random);
        s.left.push_back ((float) (gain * yl));
        s.right.push_back ((float) (gain * yr));
    }
}
} // namespace stereo_signals
