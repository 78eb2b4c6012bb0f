#pragma once

#include "analysis/MixSecond.h"
#include "analysis/Stretch.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

/** A remembered mix: the recording's seconds at one moment (shared, not copied) with an
    overview for drawing. Handed around as std::shared_ptr<EarlierMix const> to the audio
    thread, the reference tab and the release encoder. A song frame f lies in second
    f / samplesPerSecond at index f % samplesPerSecond; seconds that were never recorded,
    and frames of a held second outside its first..end, read as silence. */
struct EarlierMix
{
    static constexpr int overviewColumns = 2048;

    /** The recorded second holding song frame f, or null when f is not recorded. */
    const MixSecond* secondOf (int64_t frame) const noexcept; // audio thread

    /** Reads one song frame; false (and zeros) when it is not recorded. Never allocates. */
    bool frameAt (int64_t frame, float& left, float& right) const noexcept; // audio thread

    /** Reads numFrames song frames from frame `from` into left and right, each advancing by
        `step` values (1 for separate channels; out, out + 1 and 2 for interleaved). Frames
        that are not recorded read 0. Returns whether every frame was recorded. Never
        allocates. */
    bool read (int64_t from, int numFrames, float* left, float* right, int step = 1) const noexcept; // audio thread

    /** The maximal runs of contiguous recorded frames, in song order. */
    std::vector<Stretch> stretches() const;

    /** Rewrites the recorded frames from..to with new interleaved stereo samples (samples[0]
        is frame `from`), quantising each touched second again with a new scale. Frames that
        are not recorded are left out. Only for a privately held copy: the replaced seconds
        are new objects, so other mixes sharing the old ones are unchanged. */
    void replace (int64_t from, int64_t to, const float* samples);

    std::vector<std::shared_ptr<MixSecond const>> seconds; // index = song second; null = not recorded
    std::vector<float> overview;                           // overviewColumns columns across first..end, 0..1
    int64_t first = 0;                                     // first recorded song frame
    int64_t end = 0;                                       // end of the recorded song frames
    int64_t held = 0;                                      // recorded frames in all seconds
    int samplesPerSecond = 48000;
    double loudness = -std::numeric_limits<double>::infinity(); // LUFS, set by the REMEMBER action
    double truePeak = -std::numeric_limits<double>::infinity(); // dBTP, set with loudness
    int64_t rememberedAt = 0;                              // ms since 1970
    uint64_t generation = 0;                               // the recording's stamp when remembered
};
