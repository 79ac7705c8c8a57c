#pragma once

#include "core/MidiBytes.h"
#include "core/MidiEventFifo.h"
#include "core/OwedMessages.h"
#include "core/SchedulerRecord.h"
#include "core/TrackedSysEx.h"

#include <algorithm>
#include <utility>
#include <vector>

// MidiOutScheduler's messages taken from the ring and waiting for their
// time, in the order they leave: earliest due time first, equal times in the
// order they were queued. Real-time messages (clock, start, stop, continue)
// wait in a heap of their own, so that once due they can go ahead of
// whatever else waits. The sending thread's state: every call is made under
// the scheduler's lock. What leaves when (pacing, the wire) is the
// scheduler's to decide; here is only what waits and in which order.
class PendingQueue
{
public:
    using Ticket = TrackedSysEx::Ticket;

    struct Pending
    {
        double due = 0.0;
        juce::uint64 order = 0;
        OwedMessages::Order handedAt = 0; // its place in the order of hand-over (the ring's)
        SchedulerRecord::Kind kind = SchedulerRecord::eventsRecord;
        int chunkSize = 0; // sysEx: piece size; 0 sends whole
        int parameterId = 0, nrpnNumber = 0, value = 0, channel = 0;
        std::vector<juce::uint8> bytes;
        Ticket ticket = 0; // tracked SysEx only
        bool cut = false;  // tracked, cancelled between two pieces: only its F7 is left
    };

    // The heaps' order: a is later than b.
    struct Later
    {
        bool operator() (const Pending& a, const Pending& b) const noexcept
        {
            return a.due > b.due || (a.due == b.due && a.order > b.order);
        }
    };

    void reserve (size_t entries) { pending.reserve (entries); }

    // Queued behind everything queued before it at the same due time.
    void add (Pending&& p);

    // The messages of a record read from the ring (its kind byte, marked,
    // read already), each queued at handedAt in the order of hand-over.
    void addRecord (MidiEventFifo::Reader& r, juce::uint8 marked, OwedMessages::Order handedAt);

    // A message taken out and put back in its old place (its order kept): a
    // SysEx caught between two pieces, to be sent whole again.
    void putBack (Pending&& p);

    // The next to leave of each heap; nullptr when it is empty.
    const Pending* nextPending() const noexcept { return pending.empty() ? nullptr : &pending.front(); }
    const Pending* nextRealtime() const noexcept { return realtime.empty() ? nullptr : &realtime.front(); }
    Pending popPending();
    Pending popRealtime();

    // Whether the next real-time message may leave once due: a start or
    // continue waits for a song position queued before it.
    bool realtimeMayLeave() const;

    size_t size() const noexcept { return pending.size() + realtime.size(); }

    // The latest due time among the messages that are not real-time, and
    // no earlier than t: for what must leave behind all of them.
    double latestDue (double t) const;

    // Whether an untracked message due by dueMs waits.
    bool anyUntrackedDueBy (double dueMs) const;

    // Calls fn (const Pending&) for every message waiting.
    template <typename Fn> void forEach (Fn&& fn) const
    {
        std::for_each (pending.begin(), pending.end(), fn);
        std::for_each (realtime.begin(), realtime.end(), fn);
    }

    void clear() noexcept
    {
        pending.clear();
        realtime.clear();
    }

    //==========================================================================
    // Tracked SysEx messages that wait whole (none of their bytes has left).

    bool holdsTicket (Ticket ticket) const;
    int trackedCount() const;
    // Their tickets, in no particular order.
    std::vector<Ticket> tickets() const;
    // Takes them all out; their tickets.
    std::vector<Ticket> takeTracked();
    // Takes one out; false when it does not wait here.
    bool withdraw (Ticket ticket);

private:
    std::vector<Pending> pending;  // a heap, earliest first
    std::vector<Pending> realtime; // real-time messages: a heap of their own
    juce::uint64 nextOrder = 0;
};
