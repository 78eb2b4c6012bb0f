#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

namespace vandle
{
/** A request from the interface to the audio thread: (generation << 32) | (value + 1), 0 empty.
    The generation is the audio thread's listening generation when the word was written; the
    audio thread ignores a word from an older generation, so a request made before listening
    returned to the plain mix can never take effect later. */
constexpr uint64_t requestWord (int generation, int value) noexcept
{
    return ((uint64_t) (uint32_t) generation << 32) | (uint64_t) (uint32_t) (value + 1);
}

constexpr int generationOf (uint64_t word) noexcept { return (int) (uint32_t) (word >> 32); }
constexpr int valueOf (uint64_t word) noexcept { return (int) (uint32_t) word - 1; }

/** True for a set word of the given generation. */
constexpr bool isCurrent (uint64_t word, int generation) noexcept
{
    return word != 0 && generationOf (word) == generation;
}

/** Audio thread: takes an exchanged word (source, band, field, device). A word of another
    generation is consumed and gives nothing. */
inline std::optional<int> takeRequest (std::atomic<uint64_t>& word, int generation) noexcept // audio thread
{
    const uint64_t w = word.exchange (0, std::memory_order_acq_rel);
    if (! isCurrent (w, generation))
        return std::nullopt;
    return valueOf (w);
}
} // namespace vandle
