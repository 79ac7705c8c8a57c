#pragma once

namespace vorlix::test
{
// The calling thread's time since the mark was made, split by what the
// thread did: ran, stood ready while other threads had the cores (a busy
// machine), or waited of its own accord for something (a lock another
// thread held, a condition, a sleep, the disk, another process). Only the
// last grows with a wait rather than with the machine's load: a test that
// asks whether a call waited reads `waited`, which load adds to only
// through what the thread waits for, where the wall time a busy machine
// stretches without end.
//
// From the kernel's figures for the thread: its CPU time, and the time it
// stood in a run queue (/proc/thread-self/schedstat). Read only on the
// thread that made the mark.
class ThreadWaits
{
public:
    struct Times
    {
        double wallMs = 0.0, ranMs = 0.0, readyMs = 0.0;
        // The rest of the wall time: off the cores and not ready to run.
        double waitedMs() const noexcept;
    };

    ThreadWaits() noexcept;

    // Since the mark.
    Times since() const noexcept;

    // Whether the kernel gives the run-queue figure this needs.
    static bool available() noexcept;

private:
    static Times now() noexcept;

    Times start;
};

// How long the machine kept the process's other threads off the cores
// since the mark: the largest growth of any one's run-queue time. A thread
// that waits for a lock while the lock's holder stands ready in a run queue
// (a busy machine preempted it) waits for the machine, not for its own
// work: that much of a wait is the machine's. A holder that sleeps, waits
// for the disk or for another process stands in no run queue, so such a
// wait stays whole. Threads started since the mark count from zero.
class OtherThreadsReady
{
public:
    OtherThreadsReady() noexcept;

    double longestReadyMs() const noexcept;

private:
    static constexpr int maxThreads = 256;
    struct Figure
    {
        long tid = 0;
        double readyNs = 0.0;
    };
    // Every thread of the process but the caller: at most maxThreads.
    static int take (Figure* into) noexcept;

    Figure start[maxThreads];
    int count = 0;
};
} // namespace vorlix::test
