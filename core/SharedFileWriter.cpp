#include "core/SharedFileWriter.h"

#include <algorithm>

SharedFileWriter::~SharedFileWriter()
{
    stop();
}

int SharedFileWriter::add (Write write)
{
    const std::lock_guard<std::mutex> guard (lock);
    File file;
    file.write = std::move (write);
    files.push_back (std::move (file));
    return (int)files.size() - 1;
}

void SharedFileWriter::start()
{
    const std::lock_guard<std::mutex> guard (lock);
    if (!thread.joinable() && !stopping)
        thread = std::thread ([this] { run(); });
}

void SharedFileWriter::changed (int n)
{
    bool wakeUp = false;
    {
        const std::lock_guard<std::mutex> guard (lock);
        if (n < 0 || n >= (int)files.size() || stopping)
            return;
        // Only the first change of a run wakes the thread; the others join it.
        wakeUp = !files[(size_t)n].asked;
        files[(size_t)n].asked = true;
    }
    if (wakeUp)
        wake.notify_one();
}

void SharedFileWriter::failed (int n)
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        if (n < 0 || n >= (int)files.size() || stopping)
            return;
        files[(size_t)n].failures = std::min (files[(size_t)n].failures + 1, 16);
        files[(size_t)n].asked = true;
    }
    wake.notify_one();
}

void SharedFileWriter::succeeded (int n)
{
    const std::lock_guard<std::mutex> guard (lock);
    if (n >= 0 && n < (int)files.size())
        files[(size_t)n].failures = 0;
}

void SharedFileWriter::stop()
{
    hurrying = true;
    {
        const std::lock_guard<std::mutex> guard (lock);
        stopping = true;
    }
    wake.notify_one();
    writeEnded.notify_all();
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id())
        thread.join();
}

bool SharedFileWriter::busy() const
{
    const std::lock_guard<std::mutex> guard (lock);
    if (running >= 0)
        return true;
    for (const auto& f : files)
        if (f.asked)
            return true;
    return false;
}

void SharedFileWriter::flush()
{
    std::unique_lock<std::mutex> guard (lock);
    if (!thread.joinable() || stopping || thread.get_id() == std::this_thread::get_id())
        return;
    // The count of ended writes each file must reach: its next write for
    // one asked for, after the one running now where it runs. Until then
    // it is due at once; a write that fails and is asked again is not.
    std::vector<unsigned long long> until;
    for (size_t n = 0; n < files.size(); ++n)
    {
        auto& f = files[n];
        until.push_back (f.ended + (f.asked ? 1 : 0) + (running == (int)n ? 1 : 0));
        f.flushTo = std::max (f.flushTo, until.back());
    }
    wake.notify_one();
    writeEnded.wait (guard,
                     [&]
                     {
                         if (stopping)
                             return true;
                         for (size_t n = 0; n < files.size(); ++n)
                             if (files[n].ended < until[n])
                                 return false;
                         return true;
                     });
}

void SharedFileWriter::run()
{
    const auto interval = std::chrono::milliseconds (intervalMs);
    std::unique_lock<std::mutex> guard (lock);
    while (!stopping)
    {
        // One write at a time: a flushHere may be running one.
        if (running >= 0)
        {
            wake.wait (guard);
            continue;
        }
        // The asked-for write that falls due first.
        int next = -1;
        Clock::time_point due;
        for (size_t n = 0; n < files.size(); ++n)
        {
            const auto& f = files[n];
            if (!f.asked)
                continue;
            auto wait = interval;
            for (int k = 1; k < f.failures && wait < std::chrono::milliseconds (longestRetryMs); ++k)
                wait *= 2;
            // A write a flush waits for is due at once.
            const bool owedToAFlush = f.ended < f.flushTo;
            const auto when = f.written && !owedToAFlush
                                  ? f.lastStart + std::min (wait, std::chrono::milliseconds (longestRetryMs))
                                  : Clock::time_point();
            if (next < 0 || when < due)
            {
                next = (int)n;
                due = when;
            }
        }
        if (next < 0)
        {
            wake.wait (guard);
            continue;
        }
        if (Clock::now() < due)
        {
            wake.wait_until (guard, due);
            continue;
        }

        runWrite ((size_t)next, guard);
    }
}

void SharedFileWriter::runWrite (size_t n, std::unique_lock<std::mutex>& guard)
{
    auto& f = files[n];
    f.asked = false;
    f.written = true;
    f.lastStart = Clock::now();
    running = (int)n;
    guard.unlock();
    f.write();
    guard.lock();
    running = -1;
    ++f.ended;
    writeEnded.notify_all();
}

void SharedFileWriter::flushHere()
{
    std::unique_lock<std::mutex> guard (lock);
    if (!thread.joinable() || stopping || thread.get_id() == std::this_thread::get_id())
        return;
    // The thread's write of a file may have begun before the latest change
    // of it was made: that change is asked for again, and runs here.
    writeEnded.wait (guard, [&] { return running < 0 || stopping; });
    for (size_t n = 0; n < files.size() && !stopping; ++n)
        if (files[n].asked)
            runWrite (n, guard);
    guard.unlock();
    wake.notify_one(); // the thread may have waited for these to end
}
