#pragma once

#include <juce_core/juce_core.h>
#include <mutex>
#include <utility>
#include <vector>

// The tickets of MidiOutScheduler's tracked SysEx messages: which were
// issued, in what order of due time, which one has its last piece crossing
// the wire, and which were withdrawn. The messages themselves wait in the
// scheduler's queue; it asks here what their tickets say. Every function is
// called under the scheduler's lock, which its signature shows.
class TrackedSysEx
{
public:
    using Ticket = juce::uint64; // 0: nothing was queued
    using WorkLock = std::lock_guard<std::mutex>;

    // The next ticket, for a message due no earlier than dueMs: later
    // tickets are never due earlier, so they leave in order. due is set to
    // the message's due time.
    Ticket issue (const WorkLock&, double dueMs, double& due);

    // A ticket this scheduler issued.
    bool isIssued (const WorkLock&, Ticket ticket) const noexcept { return ticket != 0 && ticket <= lastTicket; }

    // The message's last piece went to the device; it crosses the wire until endsAt.
    void lastPieceSent (const WorkLock&, Ticket ticket, double endsAt) noexcept;
    // Whether the ticket's last piece (any ticket's, for 0) is still crossing the wire at nowMs.
    bool crossingWire (const WorkLock&, Ticket ticket, double nowMs) const noexcept;

    // The tickets were withdrawn before they were whole on the wire.
    void cancelled (const WorkLock&, std::vector<Ticket> tickets);
    bool wasCancelled (const WorkLock&, Ticket ticket) const noexcept;

private:
    Ticket lastTicket = 0;
    double lastTrackedDue = 0.0;
    // The one whose last piece is on the wire, and when that piece has crossed it.
    Ticket wireTailTicket = 0;
    double wireTailEndsAt = 0.0;
    // The tickets withdrawn, as runs of consecutive ones.
    std::vector<std::pair<Ticket, Ticket>> cancelledRuns;
};
