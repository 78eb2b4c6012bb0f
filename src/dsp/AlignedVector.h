#pragma once

#include <cstddef>
#include <new>
#include <vector>

namespace vandle
{
/** Allocates on 64-byte boundaries. The system allocator promises only 16 bytes (and large
    blocks come 16 bytes past a page), so half of the 32-byte loads of the four-lane kernels
    would straddle two cache lines, each costing about two loads. */
template <typename T>
struct CacheLineAllocator
{
    using value_type = T;
    static constexpr std::align_val_t alignment { 64 };

    CacheLineAllocator() noexcept = default;
    template <typename U>
    CacheLineAllocator (const CacheLineAllocator<U>&) noexcept
    {
    }

    T* allocate (size_t n) { return static_cast<T*> (::operator new (n * sizeof (T), alignment)); }
    void deallocate (T* p, size_t) noexcept { ::operator delete (p, alignment); }

    template <typename U>
    bool operator== (const CacheLineAllocator<U>&) const noexcept
    {
        return true;
    }
};

/** A vector whose elements start on a cache line. */
template <typename T>
using AlignedVector = std::vector<T, CacheLineAllocator<T>>;
} // namespace vandle
