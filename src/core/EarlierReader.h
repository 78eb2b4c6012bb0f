#pragma once

#include "analysis/EarlierMix.h"

#include <cstdint>

/** Reads a remembered mix at a song position, or looping over the whole mix when no position
    is given. A start or a jump fades in over 5 ms; a stop or a missing second leaves the last
    value decaying with a 5 ms time constant, so neither clicks. */
struct EarlierReader
{
    /** Sets the fade step (1 / (0.005 x rate)) and forgets any sound in progress. */
    void prepare (float fadeStep) noexcept;

    /** Writes n frames read from position (a negative one loops the mix) into left and right.
        Returns the position used. */
    int64_t render (const EarlierMix& mix, int64_t position, float* left, float* right, int n) noexcept; // audio thread

    float step = 1.0f;
    float level = 0.0f;    // fade-in level of the sound being read
    float tail[2] {};      // decaying leftover of a sound that stopped
    float last[2] {};      // last frame written
    int64_t loopOffset = 0; // read offset from the mix's first frame while no position is given
    int64_t expected = -1;  // position expected for the next call
};
