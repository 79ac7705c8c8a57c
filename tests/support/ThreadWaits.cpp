#include "support/ThreadWaits.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vorlix::test
{
namespace
{
double msOf (const timespec& t) noexcept
{
    return (double)t.tv_sec * 1000.0 + (double)t.tv_nsec / 1.0e6;
}

// The second figure of /proc/thread-self/schedstat: the nanoseconds the
// thread stood ready in a run queue; -1 when it cannot be read. Read with
// the system's calls themselves (no allocation, no lock, none of the calls
// a test binary may interpose and time with this).
double readyNanoseconds() noexcept
{
    const auto fd = (int)::syscall (SYS_openat, AT_FDCWD, "/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1.0;
    char text[128];
    const auto n = ::syscall (SYS_read, fd, text, sizeof (text) - 1);
    ::syscall (SYS_close, fd);
    if (n <= 0)
        return -1.0;
    text[n] = 0;
    unsigned long long ran = 0, ready = 0;
    if (std::sscanf (text, "%llu %llu", &ran, &ready) != 2)
        return -1.0;
    return (double)ready;
}
} // namespace

ThreadWaits::ThreadWaits() noexcept : start (now()) {}

bool ThreadWaits::available() noexcept
{
    return readyNanoseconds() >= 0.0;
}

ThreadWaits::Times ThreadWaits::now() noexcept
{
    // The CPU time from the clock (exact to now; the schedstat's own CPU
    // figure is brought up to date only at the scheduler's ticks). The
    // ready time grows only as the thread gets a core again: read before
    // and after the clocks, the same figure both times says the thread
    // kept its core in between, and the three belong together. A thread
    // taken off its core in between reads them again.
    Times r;
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const auto before = readyNanoseconds();
        timespec t{};
        ::clock_gettime (CLOCK_MONOTONIC, &t);
        r.wallMs = msOf (t);
        ::clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        r.ranMs = msOf (t);
        const auto after = readyNanoseconds();
        r.readyMs = std::max (0.0, after / 1.0e6);
        if (before == after)
            break;
    }
    return r;
}

ThreadWaits::Times ThreadWaits::since() const noexcept
{
    const auto n = now();
    return {n.wallMs - start.wallMs, n.ranMs - start.ranMs, n.readyMs - start.readyMs};
}

double ThreadWaits::Times::waitedMs() const noexcept
{
    return std::max (0.0, wallMs - ranMs - readyMs);
}
} // namespace vorlix::test
