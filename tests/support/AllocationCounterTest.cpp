/*
 * Checks AllocationCounter against direct calls of the global operator new and against a container
 * that grows. The first test walks a table that pairs each way of allocating with its matching
 * release, and reads the count while the counter is still alive. The second expects one resize of
 * an empty aligned vector to register as a single call.
 */
#include "support/AllocationCounter.h"

#include "dsp/AlignedVector.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <new>

namespace
{
// Each form of operator new, called directly (a call of the operator, unlike a new-expression,
// may not be left out by the compiler), allocated and released once.
TEST (AllocationCounter, CountsEveryFormOfNew)
{
    constexpr std::align_val_t line { 64 };
    struct Case
    {
        const char* name;
        std::function<void*()> allocate;
        std::function<void (void*)> release;
        // 1 for the forms that ask for no particular alignment, so the remainder check holds for
        // whatever address they return.
        size_t alignment;
    };
    const Case cases[] = {
        { "plain", [] { return ::operator new (24); }, [] (void* p) { ::operator delete (p); }, 1 },
        { "array", [] { return ::operator new[] (24); }, [] (void* p) { ::operator delete[] (p); }, 1 },
        { "aligned", [=] { return ::operator new (24, line); }, [=] (void* p) { ::operator delete (p, line); }, 64 },
        { "aligned array", [=] { return ::operator new[] (100, line); }, [=] (void* p) { ::operator delete[] (p, line); }, 64 },
        { "nothrow", [] { return ::operator new (24, std::nothrow); }, [] (void* p) { ::operator delete (p, std::nothrow); }, 1 },
        { "nothrow array", [] { return ::operator new[] (24, std::nothrow); }, [] (void* p) { ::operator delete[] (p, std::nothrow); }, 1 },
        { "aligned nothrow", [=] { return ::operator new (24, line, std::nothrow); },
          [=] (void* p) { ::operator delete (p, line, std::nothrow); }, 64 },
        { "aligned nothrow array", [=] { return ::operator new[] (24, line, std::nothrow); },
          [=] (void* p) { ::operator delete[] (p, line, std::nothrow); }, 64 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        void* p = nullptr;
        size_t counted = 0;
        {
            // The count is read straight after the one allocation, before the assertions below can
            // allocate anything of their own.
            testing_support::AllocationCounter counter;
            p = c.allocate();
            counted = counter.count();
        }
        // Null would pass the alignment check, as 0 % 64 is 0, so a failed nothrow form has to be
        // caught first.
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (counted, 1u);
        EXPECT_EQ (reinterpret_cast<std::uintptr_t> (p) % c.alignment, 0u);
        c.release (p);
    }
}

// What the kernels' storage does: a vector on cache lines grows through aligned new.
TEST (AllocationCounter, CountsTheGrowthOfAnAlignedVector)
{
    vandle::AlignedVector<float> v;
    testing_support::AllocationCounter counter;
    // The vector exists before the counter, so only this growth is counted.
    v.resize (1000);
    EXPECT_EQ (counter.count(), 1u);
    EXPECT_EQ (reinterpret_cast<std::uintptr_t> (v.data()) % 64, 0u);
}
} // namespace
