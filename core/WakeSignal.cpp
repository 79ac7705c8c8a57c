#include "core/WakeSignal.h"

#include <algorithm>
#include <cmath>

#if defined(__linux__)
#include <climits>
#include <ctime>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>
#else
#include <chrono>
#include <thread>
#endif

static_assert (sizeof (std::atomic<int>) == sizeof (int), "the futex word is the atomic's own int");

namespace
{
constexpr int awake = 0, sleeping = 1;

#if defined(__linux__)
int* futexWord (std::atomic<int>& a) noexcept
{
    return reinterpret_cast<int*> (&a);
}
#endif
} // namespace

// Every change of the word and every waker's look at it is a
// read-modify-write, so they all fall into one order in which each reads
// the one before it. A waker's look either reads the sleeper's announcement
// (the thread sleeps or is about to: the waker wakes it, if it will) or
// comes before the sleeper's next announcement, which then reads what the
// look left through read-modify-writes only: the work the waker published
// before its look is visible to the sleeper's look for work after that
// announcement. The ordering is on the word itself, where the thread
// sanitizer sees it; no fence is needed.
void WakeSignal::prepareToSleep() noexcept
{
    state.exchange (sleeping, std::memory_order_seq_cst);
}

void WakeSignal::cancelSleep() noexcept
{
    state.exchange (awake, std::memory_order_acq_rel);
}

void WakeSignal::sleep (double timeoutMs) noexcept
{
#if defined(__linux__)
    timespec timeout{};
    const timespec* limit = nullptr;
    if (std::isfinite (timeoutMs))
    {
        const auto ns = (long long)(std::max (0.0, timeoutMs) * 1.0e6);
        timeout.tv_sec = (time_t)(ns / 1000000000LL);
        timeout.tv_nsec = (long)(ns % 1000000000LL);
        limit = &timeout;
    }
    // Returns at once when a waker has already cleared the word.
    ::syscall (SYS_futex, futexWord (state), FUTEX_WAIT_PRIVATE, sleeping, limit, nullptr, 0);
#else
    // Without a futex: a short nap, so that a wake is seen within a millisecond.
    std::this_thread::sleep_for (std::chrono::microseconds (
        std::isfinite (timeoutMs) ? (long long)(std::max (0.0, std::min (timeoutMs, 1.0)) * 1000.0) : 1000));
#endif
    state.exchange (awake, std::memory_order_acq_rel);
    returns.fetch_add (1, std::memory_order_relaxed);
}

bool WakeSignal::isSleeping() const noexcept
{
    // Adds nothing: a read that takes its place in the word's order.
    return state.fetch_add (0, std::memory_order_seq_cst) == sleeping;
}

bool WakeSignal::wake() noexcept
{
    if (state.exchange (awake, std::memory_order_seq_cst) != sleeping)
        return false;
#if defined(__linux__)
    ::syscall (SYS_futex, futexWord (state), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
#endif
    return true;
}
