#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace vandle
{
/** The largest magnitude a sample may have and still count as signal: +120 dBFS. No mix bus
    gets near it; a value beyond it is a fault, like NaN. Taken as signal, one such sample
    would hold a limiter or a loudness reading down for seconds after it has passed. */
inline constexpr float loudestSample = 1.0e6f;

/** loudestSample's bits: a float's magnitude bits compare as integers in the order of the
    magnitudes, and NaN and the infinities lie above, so one integer test keeps vector loops
    free of floating-point compares. */
inline constexpr std::int32_t loudestSampleBits = std::bit_cast<std::int32_t> (loudestSample);

/** x when it is a signal value; 0 for NaN, the infinities and magnitudes beyond loudestSample. */
inline float signalOrZero (float x) noexcept // audio thread
{
    return std::abs (x) <= loudestSample ? x : 0.0f;
}
} // namespace vandle
