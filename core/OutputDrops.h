#pragma once

#include "core/MidiEventFifo.h"
#include "core/OwedMessages.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

// What MidiOutScheduler drops of an audio thread's messages, and the repair
// of it: the counts, what the drops took (OwedMessages: note-offs, pedals
// and channel-wide endings the sending thread sends again itself; parameter
// changes and program messages its owner is told of), and the telling once
// the output keeps up again. Drops are noted on any thread without a lock;
// the sending thread's parts run under the scheduler's lock, which their
// signatures show.
class OutputDrops
{
public:
    using WorkLock = std::lock_guard<std::mutex>;
    using Order = OwedMessages::Order;
    using KeptUpHandler = std::function<void()>;

    struct Dropped
    {
        juce::uint64 messages = 0;     // dropped since the last take
        std::vector<int> parameterIds; // parameter changes among them, each once
        bool program = false;          // a program change or bank select among them
        bool volume = false;           // a volume controller (7) among them
    };

    // Any thread, no lock, no allocation: a record (as the ring would hold
    // it, its kind byte first) an audio thread handed over was dropped at
    // `at`; nullptr for one too long to look into (one message, owing nothing).
    void noteDropped (const juce::uint8* record, size_t size, Order at) noexcept;
    // A channel message that will not leave (no output took it, or it was
    // waiting when the output was lost): owed, should it end something.
    void owe (const juce::uint8* data, size_t size, Order at) noexcept { owed.dropped (data, size, at); }
    // The same for each message of a record in the ring, once its kind byte
    // (marked) is read; the record is taken (and what it holds on the heap freed).
    void oweRecord (MidiEventFifo::Reader& r, juce::uint8 marked, Order at);

    juce::uint64 droppedOnAudioThread() const noexcept { return audioDrops.load(); }

    // Any thread but an audio thread: see MidiOutScheduler::takeDropped.
    Dropped take();

    //==========================================================================
    // Under the scheduler's lock.

    void setKeptUpHandler (const WorkLock&, KeptUpHandler handler);
    // The sending thread: tells the owner once, when drops were noted and
    // the output keeps up again.
    void tellIfKeptUp (const WorkLock&, bool keepingUp);

    //==========================================================================
    // The sending thread.

    // Owed messages wait to be sent (see OwedMessages::anyToSend).
    bool anyToSend() const noexcept { return owed.anyToSend(); }
    // Before a message handed over at `at` leaves: what is owed before it.
    template <typename Write> void sendBefore (Order at, const juce::uint8* data, int size, Write&& write)
    {
        owed.sendBefore (at, data, size, std::forward<Write> (write));
    }
    // Every owed message, once.
    template <typename Write> void sendAll (Write&& write) { owed.sendAll (std::forward<Write> (write)); }

private:
    OwedMessages owed;
    std::atomic<juce::uint64> audioDrops{0};
    std::atomic<juce::uint64> unsaidDrops{0};
    std::atomic<bool> dropsToTell{false};
    KeptUpHandler keptUpHandler; // guarded by the scheduler's lock
};
