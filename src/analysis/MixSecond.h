#pragma once

#include <cstdint>
#include <memory>
#include <vector>

/** One recorded second of the stereo mix: 16-bit samples with one scale, so a second costs
    4 bytes per frame. Immutable once made and shared by pointer between the recording and
    every remembered mix; the audio thread reads it through the earlier-mix hand-off. */
struct MixSecond
{
    /** Quantises frames first..end of an interleaved stereo buffer of samplesPerSecond frames.
        Frames outside first..end are stored as silence. A range outside the buffer is cut to
        it. Values that are not signal (non-finite, or beyond vandle::loudestSample) are stored as 0, and a second too quiet for a normal float scale
        is stored as silent. Allocates: never call it on the audio thread. */
    static std::shared_ptr<MixSecond const> of (const float* frames, int samplesPerSecond, int first, int end);

    /** Whether frame index (within the second) was recorded. */
    bool holds (int64_t index) const noexcept { return index >= first && index < end; } // audio thread

    /** Sample of a frame and channel (0 left, 1 right), in full scale. */
    float sample (int64_t index, int channel) const noexcept // audio thread
    {
        return (float) samples[(size_t) (2 * index + channel)] * scale;
    }

    int frames() const noexcept { return (int) (samples.size() / 2); }

    std::vector<int16_t> samples; // interleaved stereo; 0 outside first..end
    float scale = 0.0f;           // a stored value times scale is the sample; 0 when silent
    int first = 0;                // first recorded frame within the second
    int end = 0;                  // end of the recorded frames (exclusive)
};
