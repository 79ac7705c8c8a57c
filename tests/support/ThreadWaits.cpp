#include "support/ThreadWaits.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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

// The second figure of a thread's schedstat (/proc/thread-self/schedstat
// for the calling thread): the nanoseconds the thread stood ready in a run
// queue; -1 when it cannot be read (a thread that has ended). Read with the
// system's calls themselves (no allocation, no lock, none of the calls a
// test binary may interpose and time with this).
double readyNanosecondsAt (const char* path) noexcept
{
    const auto fd = (int)::syscall (SYS_openat, AT_FDCWD, path, O_RDONLY | O_CLOEXEC);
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

double readyNanoseconds() noexcept
{
    return readyNanosecondsAt ("/proc/thread-self/schedstat");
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

namespace
{
// The ready nanoseconds of the thread of the process with this id.
double readyNanosecondsOf (long tid) noexcept
{
    char path[64];
    std::snprintf (path, sizeof (path), "/proc/self/task/%ld/schedstat", tid);
    return readyNanosecondsAt (path);
}

struct DirEntry
{
    unsigned long long ino;
    long long off;
    unsigned short reclen;
    unsigned char type;
    char name[1];
};
} // namespace

OtherThreadsReady::OtherThreadsReady() noexcept : count (take (start)) {}

int OtherThreadsReady::take (Figure* into) noexcept
{
    const auto self = (long)::syscall (SYS_gettid);
    const auto fd = (int)::syscall (SYS_openat, AT_FDCWD, "/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    int found = 0;
    alignas (8) char buffer[8192];
    for (long n; (n = ::syscall (SYS_getdents64, fd, buffer, sizeof (buffer))) > 0;)
    {
        for (long at = 0; at < n;)
        {
            const auto* entry = reinterpret_cast<const DirEntry*> (buffer + at);
            at += entry->reclen;
            const auto tid = std::strtol (entry->name, nullptr, 10);
            if (tid <= 0 || tid == self || found >= maxThreads)
                continue;
            const auto ready = readyNanosecondsOf (tid);
            if (ready >= 0.0)
                into[found++] = {tid, ready};
        }
    }
    ::syscall (SYS_close, fd);
    return found;
}

double OtherThreadsReady::longestReadyMs() const noexcept
{
    Figure now[maxThreads];
    const int n = take (now);
    double longest = 0.0;
    for (int i = 0; i < n; ++i)
    {
        double before = 0.0;
        for (int j = 0; j < count; ++j)
            if (start[j].tid == now[i].tid)
                before = start[j].readyNs;
        longest = std::max (longest, (now[i].readyNs - before) / 1.0e6);
    }
    return longest;
}
} // namespace vorlix::test
