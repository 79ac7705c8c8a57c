#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Writes an instance's shared files off the threads that change them. A
// change asks for its file's write (cheap: from any thread but an audio
// thread, under any lock); the write runs on this writer's own thread at
// once when that file's last write began a second ago or more, else when
// the second is up. Changes made meanwhile go with it: a run of changes
// costs one write a second, and its last state is always written. The
// thread sleeps while nothing is asked for.
class SharedFileWriter
{
public:
    static constexpr int intervalMs = 1000;
    // A write that keeps failing is tried again less and less often, up to
    // this far apart.
    static constexpr int longestRetryMs = 32000;
    using Write = std::function<void()>;

    SharedFileWriter() = default;
    // Stops the thread (see stop).
    ~SharedFileWriter();

    // Before start: the write of one file; returns its number.
    int add (Write write);
    void start();

    // File n changed: its write is due. Asked before start, it runs at
    // the start.
    void changed (int n);
    // File n's write failed: tried again a second later, then each time
    // twice as late (up to longestRetryMs) while it keeps failing. A write
    // that succeeds ends the run (succeeded).
    void failed (int n);
    void succeeded (int n);

    // Cuts short a write in progress (its lock wait gives up: see hurry),
    // waits for it and ends the thread. Writes asked for and not begun are
    // dropped: the owner writes the last state itself.
    void stop();
    // Set once stop is called: what a write's lock wait watches.
    const std::atomic<bool>& hurry() const noexcept { return hurrying; }

    // Whether a write is asked for or running.
    bool busy() const;

    // Every write asked for by now runs at once, its interval not waited
    // out, and this returns once each has ended (one that fails is asked
    // again for later, as always). Nothing to wait for before start or
    // after stop. For a caller that must read what the writes leave (a
    // test that writes the files itself next): any thread but the
    // writer's, holding no lock that a write takes.
    void flush();
    // The same, with each write run on the caller's thread (a write the
    // thread is running is waited for first): no hand-over to the thread
    // and back. For a caller that does little else than read what the
    // writes leave (a fuzz target, once per input); the same conditions as
    // flush.
    void flushHere();

private:
    using Clock = std::chrono::steady_clock;

    struct File
    {
        Write write;
        bool asked = false;
        bool written = false; // once: lastStart holds when
        Clock::time_point lastStart;
        int failures = 0;
        unsigned long long ended = 0;   // writes ended so far
        unsigned long long flushTo = 0; // a flush waits until ended reaches it: due at once until then
    };

    void run();
    // Runs file n's write on this thread; the lock is held on entry and on
    // return, and let go while the write runs.
    void runWrite (size_t n, std::unique_lock<std::mutex>& guard);

    mutable std::mutex lock;
    std::condition_variable wake, writeEnded;
    std::vector<File> files;
    bool stopping = false;
    std::atomic<bool> hurrying{false};
    int running = -1;
    std::thread thread;
};
