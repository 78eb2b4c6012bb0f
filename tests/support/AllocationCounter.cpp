#include "support/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
thread_local size_t allocations = 0;
thread_local int counting = 0;

void* allocate (size_t size)
{
    if (counting > 0)
        ++allocations;
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new (size_t size) { return allocate (size); }
void* operator new[] (size_t size) { return allocate (size); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, size_t) noexcept { std::free (p); }
void operator delete[] (void* p, size_t) noexcept { std::free (p); }

namespace testing_support
{
AllocationCounter::AllocationCounter() noexcept : start (allocations) { ++counting; }
AllocationCounter::~AllocationCounter() { --counting; }
size_t AllocationCounter::count() const noexcept { return allocations - start; }
} // namespace testing_support
