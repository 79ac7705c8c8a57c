/*
 * Gives queued messages rising ticket numbers and due times that never run backwards, and keeps
 * just enough to tell later whether a ticket is crossing the wire or was withdrawn.
 */
#include "core/TrackedSysEx.h"

#include <algorithm>

TrackedSysEx::Ticket TrackedSysEx::issue (const WorkLock&, double dueMs, double& due)
{
    // After a message due at 500, one asked for at 300 is also due at 500.
    due = std::max (dueMs, lastTrackedDue);
    lastTrackedDue = due;
    return ++lastTicket;
}

void TrackedSysEx::lastPieceSent (const WorkLock&, Ticket ticket, double endsAt) noexcept
{
    wireTailTicket = ticket;
    wireTailEndsAt = endsAt;
}

bool TrackedSysEx::crossingWire (const WorkLock&, Ticket ticket, double nowMs) const noexcept
{
    return wireTailTicket != 0 && (ticket == 0 || ticket == wireTailTicket) && nowMs < wireTailEndsAt;
}

void TrackedSysEx::cancelled (const WorkLock&, std::vector<Ticket> tickets)
{
    // Kept as runs of consecutive tickets: a cancel withdraws a tail of the
    // tickets issued, so each one adds a single run.
    std::sort (tickets.begin(), tickets.end());
    for (const auto t : tickets)
    {
        // With a last run of 3-5, ticket 6 stretches it to 3-6 and ticket 8 opens 8-8.
        if (!cancelledRuns.empty() && cancelledRuns.back().second + 1 == t)
            cancelledRuns.back().second = t;
        else
            cancelledRuns.emplace_back (t, t);
    }
}

bool TrackedSysEx::wasCancelled (const WorkLock&, Ticket ticket) const noexcept
{
    for (const auto& [first, last] : cancelledRuns)
        if (ticket >= first && ticket <= last)
            return true;
    return false;
}
