#include "support/AllocationCounter.h"

#include <cstdlib>
#include <new>

// Every replaceable form of the global operator new is counted: plain, array, aligned (what
// AlignedVector uses) and nothrow, so an allocation cannot slip past in a form left out. All of
// them take their memory from malloc or aligned_alloc, so one std::free releases any of them.
namespace
{
thread_local size_t allocations = 0;
thread_local int counting = 0;

void* tryAllocate (size_t size, size_t alignment) noexcept
{
    if (counting > 0)
        ++allocations;
    if (size == 0)
        size = 1;
    if (alignment <= alignof (std::max_align_t))
        return std::malloc (size);
    // aligned_alloc wants a size that is a whole number of alignments.
    const size_t rounded = (size + alignment - 1) / alignment * alignment;
    return rounded < size ? nullptr : std::aligned_alloc (alignment, rounded);
}

void* allocate (size_t size, size_t alignment = 0)
{
    if (void* p = tryAllocate (size, alignment))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new (size_t size) { return allocate (size); }
void* operator new[] (size_t size) { return allocate (size); }
void* operator new (size_t size, std::align_val_t a) { return allocate (size, (size_t) a); }
void* operator new[] (size_t size, std::align_val_t a) { return allocate (size, (size_t) a); }
void* operator new (size_t size, const std::nothrow_t&) noexcept { return tryAllocate (size, 0); }
void* operator new[] (size_t size, const std::nothrow_t&) noexcept { return tryAllocate (size, 0); }
void* operator new (size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return tryAllocate (size, (size_t) a); }
void* operator new[] (size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return tryAllocate (size, (size_t) a); }

void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, size_t) noexcept { std::free (p); }
void operator delete[] (void* p, size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free (p); }

namespace testing_support
{
AllocationCounter::AllocationCounter() noexcept : start (allocations) { ++counting; }
AllocationCounter::~AllocationCounter() { --counting; }
size_t AllocationCounter::count() const noexcept { return allocations - start; }
} // namespace testing_support
