#pragma once

#include "analysis/EarlierMix.h"

#include <cstdint>
#include <memory>

/** A stretch of a recorded or encoded mix to play: a problem place, looped, or a release
    preview, played at the host's song position. Immutable once shared with the audio thread. */
struct PlaceToHear
{
    std::shared_ptr<EarlierMix const> mix;
    int64_t start = 0;       // first frame of the stretch
    int64_t end = 0;         // frame after the stretch
    bool followHost = false; // true: read at the host position; false: looped from start to end
    float gain = 1.0f;       // linear
};
