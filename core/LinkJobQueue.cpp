#include "core/LinkJobQueue.h"

#include "core/AudioThread.h"
#include "core/Prefetch.h"

#include <chrono>
#include <limits>
#include <new>
#include <utility>

namespace
{
constexpr juce::uint64 jobMask = (juce::uint64)LinkJobQueue::capacity - 1;
static_assert ((LinkJobQueue::capacity & (LinkJobQueue::capacity - 1)) == 0, "capacity is a power of two");

// The innermost WakeBatch open on this thread; plain data in the static TLS
// block, as AudioThread's mark.
__attribute__ ((tls_model ("initial-exec"))) thread_local LinkJobQueue::WakeBatch* openBatch = nullptr;
} // namespace

LinkJobQueue::LinkJobQueue (Handler h, Handler d)
    : handler (std::move (h)), onDropped (std::move (d)), cells (new Cell[(size_t)capacity])
{
    // Cell i is free for the push at position i.
    for (juce::uint64 i = 0; i < (juce::uint64)capacity; ++i)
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
    worker = std::thread (
        [this]
        {
            auto lastJob = std::chrono::steady_clock::now() - std::chrono::milliseconds (lingerMs);
            while (!stopping.load())
            {
                const auto now = std::chrono::steady_clock::now();
                if (run() > 0)
                    lastJob = now;
                const bool lingering = now - lastJob < std::chrono::milliseconds (lingerMs);
                const bool blocks = blocksExpected.load();
                wakeOnPush.store (!lingering, std::memory_order_relaxed);
                signal.prepareToSleep();
                // (A change of blocksExpected after the announcement wakes it.)
                if (stopping.load() || !isEmpty() || blocks != blocksExpected.load())
                    signal.cancelSleep();
                else
                    signal.sleep (lingering ? (double)pollMs
                                  : blocks  ? (double)blockPollMs
                                            : std::numeric_limits<double>::infinity());
            }
        });
}

void LinkJobQueue::expectBlocks (bool expected) noexcept
{
    // The worker chooses the length of its sleep anew.
    if (blocksExpected.exchange (expected) != expected)
        signal.wake();
}

void LinkJobQueue::stop()
{
    stopping = true;
    signal.wake();
    if (worker.joinable())
        worker.join();
}

bool LinkJobQueue::reserve (juce::uint64 count, juce::uint64& start) noexcept
{
    auto position = pushPosition.load (std::memory_order_relaxed);
    for (;;)
    {
        // The worker frees cells in order: the farthest being free means
        // all before it are.
        const auto last = position + count - 1;
        const auto sequence = cells[last & jobMask].sequence.load (std::memory_order_acquire);
        const auto diff = (juce::int64) (sequence - last);
        if (diff == 0)
        {
            if (pushPosition.compare_exchange_weak (position, position + count, std::memory_order_relaxed))
            {
                start = position;
                return true;
            }
        }
        else if (diff < 0)
        {
            return false;
        }
        else
        {
            position = pushPosition.load (std::memory_order_relaxed);
        }
    }
}

void LinkJobQueue::put (juce::uint64 position, const Job& job) noexcept
{
    auto& cell = cells[position & jobMask];
    cell.job = job;
    cell.sequence.store (position + 1, std::memory_order_release);
}

LinkJobQueue::WakeBatch* LinkJobQueue::gatheringBatch() const noexcept
{
    // The outermost of this queue's scopes on this thread: the jobs of a
    // pass, nested scopes' included, enter the ring in the order handed.
    WakeBatch* found = nullptr;
    for (auto* b = openBatch; b != nullptr; b = b->outer)
        if (&b->owner == this)
            found = b;
    return found;
}

bool LinkJobQueue::push (const Job& job) noexcept
{
    auto* batch = gatheringBatch();
    if (batch != nullptr)
        publishGathered (*batch); // what was handed before goes first

    juce::uint64 position;
    if (!reserve (1, position))
    {
        drop (job);
        return false;
    }
    put (position, job);
    if (batch != nullptr)
        batch->pushed = true;
    else
        wakeIfNeeded();
    return true;
}

void LinkJobQueue::hand (const Job& job) noexcept
{
    auto* batch = gatheringBatch();
    if (batch == nullptr)
    {
        push (job);
        return;
    }
    if (batch->count == WakeBatch::gatheredJobs)
        publishGathered (*batch);
    new (&batch->gathered[batch->count++].job) Job (job);
}

void LinkJobQueue::publishGathered (WakeBatch& batch) noexcept
{
    const auto count = (juce::uint64)std::exchange (batch.count, 0);
    if (count == 0)
        return;
    batch.pushed = true;
    juce::uint64 start;
    if (reserve (count, start))
    {
        for (juce::uint64 i = 0; i < count; ++i)
            put (start + i, batch.gathered[i].job);
        return;
    }
    // No room for all of them: each as far as there is room.
    for (juce::uint64 i = 0; i < count; ++i)
    {
        juce::uint64 position;
        if (reserve (1, position))
            put (position, batch.gathered[i].job);
        else
            drop (batch.gathered[i].job);
    }
}

void LinkJobQueue::drop (const Job& job) noexcept
{
    if (onDropped)
        onDropped (job);
    drops.fetch_add (1, std::memory_order_release);
}

void LinkJobQueue::prefetchNext (int count) const noexcept
{
    const auto position = pushPosition.load (std::memory_order_relaxed);
    // Cells are smaller than a cache line: every other one reaches each line.
    for (int i = 0; i < count; i += 2)
        Prefetch::forWrite (&cells[(position + (juce::uint64)i) & jobMask]);
    signal.prefetch();
}

void LinkJobQueue::wakeIfNeeded() noexcept
{
    if (signal.isSleeping() && wakeOnPush.load (std::memory_order_relaxed))
        signal.wake();
}

LinkJobQueue::WakeBatch::WakeBatch (LinkJobQueue& q, Wake w) noexcept : owner (q), outer (openBatch), wake (w)
{
    openBatch = this;
}

LinkJobQueue::WakeBatch::~WakeBatch()
{
    openBatch = outer;
    for (auto* b = outer; b != nullptr; b = b->outer)
    {
        if (&b->owner == &owner)
        {
            // (The outer one gathers.)
            b->pushed = b->pushed || pushed;
            return;
        }
    }
    owner.publishGathered (*this);
    if (wake == Wake::byNextPass)
    {
        if (!pushed)
            return;
        // While blocks come the worker sleeps blockPollMs at most: the next
        // pass's end wakes it, or it looks by itself should none follow.
        if (owner.blocksExpected.load())
            owner.wakeOwed.store (true, std::memory_order_relaxed);
        else
            owner.wakeIfNeeded();
        return;
    }
    if (pushed || (owner.wakeOwed.load (std::memory_order_relaxed) && owner.wakeOwed.exchange (false)))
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
    // The ring was emptied: the owner hears of what it lost.
    const auto dropped = drops.load (std::memory_order_acquire);
    if (dropped != dropsReported)
    {
        handler (
            {droppedJobs, (int)juce::jmin<juce::uint64> (dropped - dropsReported, std::numeric_limits<int>::max())});
        dropsReported = dropped;
    }
    return ran;
}
