#pragma once

#include <cstddef>

namespace vorlix::test
{
// Counts, on the calling thread while a guard lives on it, every attempt to
// take a lock (pthread mutexes, juce::CriticalSection and std::mutex among
// them, read-write locks, spin locks, semaphores) and every sleep or yield:
// the ways a thread can end up waiting for another. Other threads are not
// counted.
//
// The test binary interposes those functions. ThreadSanitizer intercepts
// them itself and must see every one, so under it the guard counts nothing
// and available() is false.
class LockGuard
{
public:
    LockGuard() noexcept;
    ~LockGuard();

    static bool available() noexcept;

    // Locks taken and waits begun on this thread since the guard was made.
    size_t count() const noexcept;

    LockGuard (const LockGuard&) = delete;
    LockGuard& operator= (const LockGuard&) = delete;

private:
    size_t countAtStart;
};
} // namespace vorlix::test
