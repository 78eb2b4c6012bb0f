#pragma once

#include <cstdint>

namespace vandle
{
/** A move of the reference playback, made on the message thread and applied by the audio
    thread once the reference it was made for plays with the same section. */
struct CursorRequest
{
    uint64_t sequence = 0; // increasing; only a request newer than the last applied one is taken
    uint64_t song = 0;     // serial of the song it was made for
    int64_t cursor = 0;    // frames
    int64_t from = 0;      // start of the active section in the song
    int64_t to = 0;        // end of the active section (the song length for the whole song)
};
} // namespace vandle
