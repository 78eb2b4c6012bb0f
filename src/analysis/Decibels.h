#pragma once

#include <cmath>
#include <limits>

namespace vandle
{
/** What a level without a value reads: minus infinity, which every display puts at its floor. */
inline constexpr double noLevel = -std::numeric_limits<double>::infinity();

/** dB of an amplitude; minus infinity for zero or less (and NaN), never a NaN from a log. */
inline double decibels (double amplitude) noexcept { return amplitude > 0.0 ? 20.0 * std::log10 (amplitude) : noLevel; }

/** dB of a power; minus infinity for zero or less (and NaN). */
inline double powerDecibels (double power) noexcept { return power > 0.0 ? 10.0 * std::log10 (power) : noLevel; }
} // namespace vandle
