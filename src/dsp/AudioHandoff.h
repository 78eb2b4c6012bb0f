#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

/** Hands an immutable shared object from the message thread to the audio thread without a
    lock. The audio thread bumps the epoch and reads a raw pointer for one part; a replaced
    object is kept until the epoch has moved on by two, so no part can still be reading it,
    and is then released on the message thread. The audio thread never owns a reference. */
template <typename T>
class AudioHandoff
{
public:
    struct Retired
    {
        std::shared_ptr<T> object;
        int epoch = 0;
    };

    AudioHandoff() = default;
    AudioHandoff (const AudioHandoff&) = delete;
    AudioHandoff& operator= (const AudioHandoff&) = delete;

    /** Message thread. Publishing the object already current changes nothing. */
    void publish (std::shared_ptr<T> p)
    {
        if (p == current)
            return;
        live.store (p.get(), std::memory_order_release);
        if (current != nullptr)
            retired.push_back ({ std::move (current), epoch.load (std::memory_order_acquire) });
        current = std::move (p);
    }

    /** Audio thread, once at the start of a part; the pointer is valid until the part ends. */
    T* acquire() noexcept // audio thread
    {
        epoch.fetch_add (1, std::memory_order_acq_rel);
        return live.load (std::memory_order_acquire);
    }

    /** Message thread: releases every object retired at least two epochs ago. */
    void reclaim()
    {
        const auto now = (uint32_t) epoch.load (std::memory_order_acquire);
        std::erase_if (retired, [now] (const Retired& r) { return now - (uint32_t) r.epoch > 1u; });
    }

    const std::shared_ptr<T>& published() const noexcept { return current; }
    size_t retiredCount() const noexcept { return retired.size(); }

private:
    std::shared_ptr<T> current;    // message thread
    std::vector<Retired> retired;  // message thread, oldest first
    std::atomic<T*> live { nullptr };
    std::atomic<int> epoch { 0 };  // incremented by the audio thread
};
