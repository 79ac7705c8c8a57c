#pragma once

#include <cstddef>

namespace vorlix::test
{
// Counts the heap allocations that the calling thread makes while a guard
// lives on it: malloc, calloc and realloc, and so operator new and JUCE's
// containers, which are built on them. Other threads are not counted, so a
// test may arm it around audio-thread work while helpers allocate freely.
//
// Without a sanitizer the test binary replaces those three functions; under
// AddressSanitizer or ThreadSanitizer, which own the heap, the sanitizer's
// allocation hook counts instead.
class AllocationGuard
{
public:
    AllocationGuard() noexcept;
    ~AllocationGuard();

    // Allocations on this thread since the guard was made.
    size_t count() const noexcept;

    AllocationGuard (const AllocationGuard&) = delete;
    AllocationGuard& operator= (const AllocationGuard&) = delete;

private:
    size_t countAtStart;
};
} // namespace vorlix::test
