#pragma once

#include "core/Prefetch.h"

#include <atomic>

// Lets one thread sleep until another has work for it, where the waker may
// be an audio thread: waking takes no lock and allocates nothing, and makes
// a system call (a futex wake, which never blocks) only when the thread is
// actually asleep.
//
// The sleeper announces itself with prepareToSleep, then looks once more
// for work (so that nothing published before the announcement is missed)
// and either calls cancelSleep or sleep. A waker publishes its work first,
// then calls wake (or asks isSleeping to decide whether the work is worth
// waking for).
class WakeSignal
{
public:
    // The sleeping thread only.
    void prepareToSleep() noexcept;
    void cancelSleep() noexcept;
    // Returns when woken, after timeoutMs (never, when not finite), or
    // spuriously now and then. Clears the announcement.
    void sleep (double timeoutMs) noexcept;

    // Any thread, after publishing its work.
    bool isSleeping() const noexcept;
    // Wakes the thread if it sleeps or is about to; true when it did.
    bool wake() noexcept;

    // A waker early in its work: starts fetching what isSleeping reads (and
    // writes back unchanged).
    void prefetch() const noexcept { Prefetch::forWrite (&state); }

    // Times sleep has returned (tests count them).
    unsigned long long wakeUps() const noexcept { return returns.load (std::memory_order_relaxed); }

private:
    // 1 while the thread sleeps or is about to; the futex word. Mutable:
    // isSleeping reads it with a read-modify-write (see WakeSignal.cpp).
    mutable std::atomic<int> state{0};
    std::atomic<unsigned long long> returns{0};
};
