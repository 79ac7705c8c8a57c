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
} // namespace vorlix::test
