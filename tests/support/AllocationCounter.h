#pragma once

#include <cstddef>

namespace testing_support
{
/** Counts calls of the global operator new in every form (array, aligned, nothrow) made on the
    calling thread while alive, so a test can show that audio-thread code allocates nothing. */
class AllocationCounter
{
public:
    AllocationCounter() noexcept;
    ~AllocationCounter();
    size_t count() const noexcept;

private:
    size_t start;
};
} // namespace testing_support
