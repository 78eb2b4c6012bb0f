#pragma once

#include <cstdint>

/** A span of song frames: from up to, not including, to. */
struct Stretch
{
    int64_t from = 0;
    int64_t to = 0;

    int64_t length() const noexcept { return to - from; }
    bool operator== (const Stretch&) const = default;
};
