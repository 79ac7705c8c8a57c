#pragma once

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
    using Write = std::function<void()>;

    SharedFileWriter() = default;
    // Stops the thread (see stop).
    ~SharedFileWriter();

    // Before start: the write of one file; returns its number.
    int add (Write write);
    void start();

    // File n changed: its write is due.
    void changed (int n);

    // Waits for a write in progress and ends the thread. Writes asked for
    // and not begun are dropped: the owner writes the last state itself.
    void stop();

    // Whether a write is asked for or running.
    bool busy() const;

private:
    using Clock = std::chrono::steady_clock;

    struct File
    {
        Write write;
        bool asked = false;
        bool written = false; // once: lastStart holds when
        Clock::time_point lastStart;
    };

    void run();

    mutable std::mutex lock;
    std::condition_variable wake;
    std::vector<File> files;
    bool stopping = false;
    int running = -1;
    std::thread thread;
};
