#include "core/LinkJobQueue.h"

#include "core/AudioThread.h"

#include <chrono>
#include <limits>

namespace
{
constexpr juce::uint64 jobMask = (juce::uint64) LinkJobQueue::capacity - 1;
static_assert ((LinkJobQueue::capacity & (LinkJobQueue::capacity - 1)) == 0, "capacity is a power of two");

// The innermost WakeBatch open on this thread; plain data in the static TLS
// block, as AudioThread's mark.
__attribute__ ((tls_model ("initial-exec"))) thread_local LinkJobQueue::WakeBatch* openBatch = nullptr;
}

LinkJobQueue::LinkJobQueue (Handler h) : handler (std::move (h)), cells (new Cell[(size_t) capacity])
{
    // Cell i is free for the push at position i.
    for (juce::uint64 i = 0; i < (juce::uint64) capacity; ++i)
        cells[i].sequence.store (i, std::memory_order_relaxed);
}

LinkJobQueue::~LinkJobQueue()
{
    stop();
}

void LinkJobQueue::start()
{
    if (worker.joinable())
        return;
    stopping = false;
    worker = std::thread ([this]
    {
        auto lastJob = std::chrono::steady_clock::now() - std::chrono::milliseconds (lingerMs);
        while (! stopping.load())
        {
            const auto now = std::chrono::steady_clock::now();
            if (run() > 0)
                lastJob = now;
            const bool lingering = now - lastJob < std::chrono::milliseconds (lingerMs);
            wakeOnPush.store (! lingering, std::memory_order_relaxed);
            signal.prepareToSleep();
            if (stopping.load() || ! isEmpty())
                signal.cancelSleep();
            else
                signal.sleep (lingering ? (double) pollMs : std::numeric_limits<double>::infinity());
        }
    });
}

void LinkJobQueue::stop()
{
    stopping = true;
    signal.wake();
    if (worker.joinable())
        worker.join();
}

bool LinkJobQueue::push (const Job& job) noexcept
{
    auto position = pushPosition.load (std::memory_order_relaxed);
    for (;;)
    {
        auto& cell = cells[position & jobMask];
        const auto sequence = cell.sequence.load (std::memory_order_acquire);
        const auto diff = (juce::int64) (sequence - position);
        if (diff == 0)
        {
            if (pushPosition.compare_exchange_weak (position, position + 1, std::memory_order_relaxed))
            {
                cell.job = job;
                cell.sequence.store (position + 1, std::memory_order_release);
                for (auto* b = openBatch; b != nullptr; b = b->outer)
                {
                    if (&b->owner == this)
                    {
                        b->pushed = true;
                        return true;
                    }
                }
                wakeIfNeeded();
                return true;
            }
        }
        else if (diff < 0)
        {
            ++drops;
            return false;
        }
        else
        {
            position = pushPosition.load (std::memory_order_relaxed);
        }
    }
}

void LinkJobQueue::wakeIfNeeded() noexcept
{
    if (signal.isSleeping() && wakeOnPush.load (std::memory_order_relaxed))
        signal.wake();
}

LinkJobQueue::WakeBatch::WakeBatch (LinkJobQueue& q) noexcept : owner (q), outer (openBatch)
{
    openBatch = this;
}

LinkJobQueue::WakeBatch::~WakeBatch()
{
    openBatch = outer;
    if (! pushed)
        return;
    for (auto* b = outer; b != nullptr; b = b->outer)
    {
        if (&b->owner == &owner)
        {
            b->pushed = true;
            return;
        }
    }
    owner.wakeIfNeeded();
}

bool LinkJobQueue::pop (Job& job) noexcept
{
    auto& cell = cells[popPosition & jobMask];
    if (cell.sequence.load (std::memory_order_acquire) != popPosition + 1)
        return false;
    job = cell.job;
    cell.sequence.store (popPosition + capacity, std::memory_order_release);
    ++popPosition;
    return true;
}

bool LinkJobQueue::isEmpty() noexcept
{
    const std::lock_guard<std::mutex> guard (runLock);
    return cells[popPosition & jobMask].sequence.load (std::memory_order_acquire) != popPosition + 1;
}

int LinkJobQueue::run()
{
    // A host that processed audio on this thread may drain the queue on it
    // (closing the plug-in): the jobs must run here, not be queued again.
    const AudioThread::Unmarked unmarked;
    const std::lock_guard<std::mutex> guard (runLock);
    int ran = 0;
    for (Job job; pop (job); ++ran)
        handler (job);
    return ran;
}
