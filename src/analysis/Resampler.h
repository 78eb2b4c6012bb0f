#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace vandle
{
/** Writes `count` interleaved stereo frames of the input, starting at input frame `start`, to `out`. */
using FrameReader = std::function<void (std::uint64_t start, std::uint64_t count, float* out)>;

/** Answers true when the work should be given up. */
using CancelTest = std::function<bool()>;

/** Takes `count` interleaved stereo output frames starting at output frame `start`; false stops
    the conversion. */
using FrameWriter = std::function<bool (std::uint64_t start, std::uint64_t count, const float* frames)>;

/** ceil(frames * toRate / fromRate): what resample gives; 0 when either rate is below 1. */
std::uint64_t resampledLength (std::uint64_t frames, int fromRate, int toRate) noexcept;

/** resample's conversion for differing rates, handing each block of at most 8192 output frames to
    `write` as it is done, so no more than a block of output is held here. The input windows asked
    of `read` never start before an earlier one started. False when cancelled, stopped by `write`,
    or when the rates are equal or below 1 (nothing to convert). */
bool resampleInBlocks (std::uint64_t frames, const FrameReader& read, int fromRate, int toRate,
                       const CancelTest& cancelled, const FrameWriter& write);

/** Converts `frames` stereo frames from fromRate to toRate with a polyphase Kaiser-windowed sinc
    built for the exact ratio of the rates; the input is pulled through `read` one block window at a
    time and `cancelled` is polled once per 8192 output frames. Gives ceil(frames * toRate / fromRate)
    interleaved frames, or nothing when cancelled or when either rate is below 1. */
std::vector<float> resample (std::uint64_t frames, const FrameReader& read, int fromRate, int toRate,
                             const CancelTest& cancelled);

/** The same over an interleaved stereo vector. */
std::vector<float> resample (const std::vector<float>& input, int fromRate, int toRate, const CancelTest& cancelled);
} // namespace vandle
