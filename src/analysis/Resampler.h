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

/** Converts `frames` stereo frames from fromRate to toRate with a polyphase Kaiser-windowed sinc
    built for the exact ratio of the rates; the input is pulled through `read` one block window at a
    time and `cancelled` is polled once per 8192 output frames. Gives ceil(frames * toRate / fromRate)
    interleaved frames, or nothing when cancelled or when either rate is below 1. */
std::vector<float> resample (std::uint64_t frames, const FrameReader& read, int fromRate, int toRate,
                             const CancelTest& cancelled);

/** The same over an interleaved stereo vector. */
std::vector<float> resample (const std::vector<float>& input, int fromRate, int toRate, const CancelTest& cancelled);
} // namespace vandle
