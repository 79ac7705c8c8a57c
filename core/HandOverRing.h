#pragma once

#include "core/AudioThread.h"
#include "core/MidiEventFifo.h"
#include "core/WakeSignal.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <thread>
#include <utility>

class MidiOutScheduler;

// How senders hand records over to MidiOutScheduler's sending thread: the
// lock-free ring, the room kept in it for the audio thread, the gathering of
// a block's records (WakeBatch) and the decision whether the sending thread
// must wake. See MidiOutScheduler for what its senders may rely on.
//
// The scheduler's own parts are reached through a plain reference: a sender
// off the audio thread that finds the ring full empties it into the
// scheduler's queue itself, under the scheduler's lock; what an audio thread
// finds no room for is the scheduler's to count and repair.
class HandOverRing
{
public:
    // Cells fetched ahead by prefetchForSends: a busy block's sends, gathered.
    static constexpr size_t prefetchCells = 8;

    // sendersMayWait: false when nothing runs the sending thread (the owner
    // calls runOnce): a sender that finds the ring full gives up at once.
    HandOverRing (MidiOutScheduler& scheduler, size_t cells, bool sendersMayWait);

    // See MidiOutScheduler::WakeBatch.
    class WakeBatch
    {
    public:
        enum class Wake
        {
            atEnd,
            byNextPass
        };

        explicit WakeBatch (HandOverRing& ring, Wake wake = Wake::atEnd) noexcept;
        ~WakeBatch();

        WakeBatch (const WakeBatch&) = delete;
        WakeBatch& operator= (const WakeBatch&) = delete;

    private:
        friend class HandOverRing;
        HandOverRing& owner;
        WakeBatch* const outer;
        const Wake wake;
        double earliestDue = std::numeric_limits<double>::infinity();
        bool handed = false;
        bool publishing = false; // what the ring refuses goes on its own, not back here
        MidiEventFifo::Batch gathered;
    };

    //==========================================================================
    // Senders.

    // Hands a record of recordBytes over, written by fill (MidiEventFifo::
    // Writer&); dueMs decides on the wake. countDrop false: a MessageRun's,
    // which goes message by message should the ring have no room for it.
    template <typename Fill> bool push (size_t recordBytes, double dueMs, Fill&& fill, bool countDrop = true);

    // The largest record the ring takes; bigger ones go on the heap.
    size_t largestRecord() const noexcept { return largest; }

    // See MidiOutScheduler::prefetchForSends.
    void prefetchForSends() const noexcept;

    //==========================================================================
    // Any thread.

    void expectBlocks (bool expected) noexcept;
    bool blocksAreExpected() const noexcept { return blocksExpected.load(); }
    // The scheduler is being destroyed: no sender waits from now on.
    void close() noexcept;
    bool isClosing() const noexcept { return closing.load(); }
    // Wakes the sending thread at once.
    void wake() noexcept { signal.wake(); }
    size_t capacity() const noexcept { return fifo.capacity(); }
    // See MidiEventFifo::orderOfNext.
    juce::uint64 orderOfNext() const noexcept { return fifo.orderOfNext(); }
    juce::uint64 wakeUps() const noexcept { return signal.wakeUps(); }
    juce::uint64 sendersThatWaited() const noexcept { return waits.load(); }
    // The sending thread sleeps until its next due time or a sender wakes
    // it, no longer lingering.
    bool sleepsUntilWoken() const noexcept
    {
        return signal.isSleeping() &&
               !(wakeForRoom.load (std::memory_order_relaxed) &&
                 wakeForDueBefore.load (std::memory_order_relaxed) == -std::numeric_limits<double>::infinity());
    }

    //==========================================================================
    // The sending thread (or a sender emptying the ring, under the
    // scheduler's lock).

    // Takes each record (MidiEventFifo::Reader&), at most `most` of them.
    template <typename Take> int drain (Take&& take, int most) { return fifo.drain (std::forward<Take> (take), most); }
    bool isEmptyForReader() const noexcept { return fifo.isEmptyForReader(); }

    // Before a sleep: a sender wakes it for a record due before dueBefore,
    // or, forRoom, once the ring is half full.
    void announceSleep (double dueBefore, bool forRoom) noexcept
    {
        wakeForDueBefore.store (dueBefore, std::memory_order_relaxed);
        wakeForRoom.store (forRoom, std::memory_order_relaxed);
    }
    void prepareToSleep() noexcept { signal.prepareToSleep(); }
    void cancelSleep() noexcept { signal.cancelSleep(); }
    void sleep (double timeoutMs) noexcept { signal.sleep (timeoutMs); }

private:
    template <typename Fill> bool pushFromAudioThread (size_t recordBytes, double dueMs, Fill&& fill, bool countDrop);
    template <typename Fill> void noteDroppedRecord (size_t recordBytes, Fill&& fill) noexcept;
    void noteDropped (const juce::uint8* record, size_t size, juce::uint64 at) noexcept;
    WakeBatch* gatheringBatch() const noexcept;
    void publishGathered (WakeBatch& batch) noexcept;
    void handedOver (double dueMs) noexcept;
    void wakeIfNeeded (double dueMs) noexcept;
    int drainForSender();

    // Of the ring, left to senders on an audio thread: the others wait before
    // they would take it, so a burst of theirs cannot make a block drop its
    // messages while the sending thread is slow to empty the ring.
    static constexpr int audioReserveFraction = 4;
    static constexpr auto senderPause = std::chrono::microseconds (200);
    // What a gathered record is, should the ring have no room for it when
    // the gathered records enter it.
    static constexpr juce::uint8 gatheredRecord = 0; // dropped and counted
    static constexpr juce::uint8 gatheredRun = 1;    // a MessageRun's: its messages go on their own

    MidiOutScheduler& scheduler;
    const bool sendersMayWait;
    MidiEventFifo fifo;
    const size_t largest;
    std::atomic<bool> closing{false};
    std::atomic<juce::uint64> waits{0};

    // The sending thread sleeps until its next due time or a sender wakes
    // it: a sender whose record is due before wakeForDueBefore, or (while
    // an output is set) one that finds the ring half full, or one that must
    // wait for room.
    WakeSignal signal;
    std::atomic<double> wakeForDueBefore{-std::numeric_limits<double>::infinity()};
    std::atomic<bool> wakeForRoom{false};
    std::atomic<bool> blocksExpected{false};
    // The earliest due time a scope of Wake::byNextPass left its wake for
    // (infinity: none).
    std::atomic<double> owedWakeDue{std::numeric_limits<double>::infinity()};
};

template <typename Fill>
__attribute__ ((noinline, cold)) void HandOverRing::noteDroppedRecord (size_t recordBytes, Fill&& fill) noexcept
{
    // The record as the ring would have held it, to look into (a rare road:
    // the room on the stack costs nothing otherwise).
    // Whatever is handed over from now on comes after it.
    const auto at = fifo.orderOfNext();
    MidiEventFifo::Batch copy;
    if (copy.add (recordBytes, fill))
        copy.forEach ([this, at] (const juce::uint8* record, size_t size, juce::uint8)
                      { noteDropped (record, size, at); });
    else
        noteDropped (nullptr, 0, at);
}

template <typename Fill>
bool HandOverRing::pushFromAudioThread (size_t recordBytes, double dueMs, Fill&& fill, bool countDrop)
{
    if (fifo.tryPush (recordBytes, fill))
    {
        handedOver (dueMs);
        return true;
    }
    if (countDrop)
        noteDroppedRecord (recordBytes, fill);
    return false;
}

template <typename Fill> bool HandOverRing::push (size_t recordBytes, double dueMs, Fill&& fill, bool countDrop)
{
    if (AudioThread::isCurrent())
    {
        if (auto* batch = gatheringBatch())
        {
            const auto tag = countDrop ? gatheredRecord : gatheredRun;
            if (batch->gathered.add (recordBytes, fill, tag) ||
                (publishGathered (*batch), batch->gathered.add (recordBytes, fill, tag)))
            {
                batch->earliestDue = std::min (batch->earliestDue, dueMs);
                batch->handed = true;
                return true;
            }
            // Too big to gather: at once, behind what was gathered.
        }
        return pushFromAudioThread (recordBytes, dueMs, fill, countDrop);
    }
    const size_t keepFree = fifo.capacity() / audioReserveFraction;
    for (bool waited = false;; waited = true)
    {
        if (fifo.tryPush (recordBytes, fill, keepFree))
        {
            handedOver (dueMs);
            return true;
        }
        if (closing.load() || !sendersMayWait)
            return false;
        if (!waited)
            ++waits;
        if (drainForSender() > 0)
            continue;
        signal.wake(); // it may sleep until a later due time: the room is needed now
        std::this_thread::sleep_for (senderPause);
    }
}
