#include "core/HandOverRing.h"

#include "core/MidiOutScheduler.h"
#include "core/Prefetch.h"
#include "core/SchedulerRecord.h"

namespace
{
constexpr int largestInlineFraction = 4; // of the ring

// The innermost WakeBatch open on this thread. Plain data in the static TLS
// block, as AudioThread's mark: reading it allocates nothing.
__attribute__ ((tls_model ("initial-exec"))) thread_local HandOverRing::WakeBatch* openSendBatch = nullptr;
} // namespace

HandOverRing::HandOverRing (MidiOutScheduler& s, size_t cells, bool mayWait)
    : scheduler (s), sendersMayWait (mayWait), fifo (cells),
      largest ((fifo.capacity() / largestInlineFraction) * MidiEventFifo::cellBytes - sizeof (juce::uint32))
{
}

void HandOverRing::close() noexcept
{
    closing = true;
    signal.wake();
}

void HandOverRing::expectBlocks (bool expected) noexcept
{
    // The sending thread chooses the length of its sleep anew.
    if (blocksExpected.exchange (expected) != expected)
        signal.wake();
}

int HandOverRing::drainForSender()
{
    return scheduler.drainForSender();
}

void HandOverRing::noteDropped (const juce::uint8* record, size_t size, juce::uint64 at) noexcept
{
    scheduler.drops.noteDropped (record, size, at);
}

HandOverRing::WakeBatch::WakeBatch (HandOverRing& r, Wake w) noexcept : owner (r), outer (openSendBatch), wake (w)
{
    openSendBatch = this;
}

HandOverRing::WakeBatch::~WakeBatch()
{
    for (auto* b = outer; b != nullptr; b = b->outer)
    {
        if (&b->owner == &owner)
        {
            // (The outer one gathers.)
            b->earliestDue = std::min (b->earliestDue, earliestDue);
            b->handed = b->handed || handed;
            openSendBatch = outer;
            return;
        }
    }
    // Still open while its records go in: what the ring then takes one by
    // one counts as handed over here, and waits for this decision.
    owner.publishGathered (*this);
    openSendBatch = outer;
    if (wake == Wake::byNextPass)
    {
        if (!handed)
            return;
        // While blocks come the sending thread sleeps blockPollMs at most:
        // the next pass's end decides, or it looks by itself should none follow.
        if (owner.blocksExpected.load())
        {
            auto owedDue = owner.owedWakeDue.load (std::memory_order_relaxed);
            while (earliestDue < owedDue &&
                   !owner.owedWakeDue.compare_exchange_weak (owedDue, earliestDue, std::memory_order_relaxed))
            {
            }
        }
        else
        {
            owner.wakeIfNeeded (earliestDue);
        }
        return;
    }
    constexpr auto none = std::numeric_limits<double>::infinity();
    auto due = handed ? earliestDue : none;
    if (owner.owedWakeDue.load (std::memory_order_relaxed) != none)
        due = std::min (due, owner.owedWakeDue.exchange (none, std::memory_order_relaxed));
    if (handed || due != none)
        owner.wakeIfNeeded (due);
}

HandOverRing::WakeBatch* HandOverRing::gatheringBatch() const noexcept
{
    // The outermost of this ring's scopes on this thread: the records of a
    // pass, nested scopes' included, enter the ring in the order sent.
    WakeBatch* found = nullptr;
    for (auto* b = openSendBatch; b != nullptr; b = b->outer)
        if (&b->owner == this)
            found = b;
    return found != nullptr && !found->publishing ? found : nullptr;
}

void HandOverRing::prefetchForSends() const noexcept
{
    fifo.prefetchNext (prefetchCells);
    signal.prefetch();
    Prefetch::forRead (&wakeForDueBefore);
}

void HandOverRing::handedOver (double dueMs) noexcept
{
    for (auto* b = openSendBatch; b != nullptr; b = b->outer)
    {
        if (&b->owner == this)
        {
            b->earliestDue = std::min (b->earliestDue, dueMs);
            b->handed = true;
            return;
        }
    }
    wakeIfNeeded (dueMs);
}

void HandOverRing::wakeIfNeeded (double dueMs) noexcept
{
    // Lock-free and, unless the thread must wake, free of system calls: a
    // sender on the audio thread comes here after each record, or once a
    // block (WakeBatch).
    if (!signal.isSleeping())
        return;
    if (dueMs < wakeForDueBefore.load (std::memory_order_relaxed) ||
        (wakeForRoom.load (std::memory_order_relaxed) && fifo.usedCells() * 2 >= fifo.capacity()))
        signal.wake();
}

void HandOverRing::publishGathered (WakeBatch& batch) noexcept
{
    if (batch.gathered.isEmpty())
        return;
    if (!fifo.tryPushAll (batch.gathered))
    {
        // No room for all of them: each on its own, as it would have gone
        // when it was sent, so that a full ring drops and counts the same.
        batch.publishing = true;
        batch.gathered.forEach (
            [this] (const juce::uint8* record, size_t size, juce::uint8 tag)
            {
                const auto put = [&] (MidiEventFifo::Writer& w) { w.put (record, size); };
                const auto anyDue = std::numeric_limits<double>::infinity(); // the scope's own wake decides
                if (pushFromAudioThread (size, anyDue, put, tag == gatheredRecord) || tag != gatheredRun)
                    return;
                SchedulerRecord::forEachMessage (record, size,
                                                 [this] (double due, const juce::uint8* data, int length)
                                                 { scheduler.sendOrdered (due, data, length); });
            });
        batch.publishing = false;
    }
    batch.gathered.clear();
}
