/*
 * Holds waiting messages in two vectors kept as heaps by Later, so that the earliest due, then
 * first queued, stands at the front. add stamps the queue order and picks the heap; addRecord
 * feeds it from the ring, and putBack returns a popped message with its old stamp. Only the front
 * of a heap is in a known place, so questions about other messages scan the vector, and removals
 * from the middle rebuild the heap. Tracked SysEx messages are looked for in pending alone.
 */
#include "core/PendingQueue.h"

namespace
{
// The heap must not be empty. The standard heap puts its greatest element in front; with Later as
// the comparison that is the earliest. pop_heap moves it to the back, where it can be moved out
// cheaply.
PendingQueue::Pending popHeap (std::vector<PendingQueue::Pending>& heap)
{
    std::pop_heap (heap.begin(), heap.end(), PendingQueue::Later());
    auto p = std::move (heap.back());
    heap.pop_back();
    return p;
}
} // namespace

// Overwrites any order p came with. Two messages due at 5.0 and stamped 7 and 8 leave in that
// order, which a heap alone would not promise for equal times.
void PendingQueue::add (Pending&& p)
{
    p.order = nextOrder++;
    // Must be worked out before the move below, which takes the bytes along.
    const bool isRealtime =
        p.kind == SchedulerRecord::eventsRecord && MidiBytes::isRealtime (p.bytes.data(), (int)p.bytes.size());
    auto& heap = isRealtime ? realtime : pending;
    heap.push_back (std::move (p));
    std::push_heap (heap.begin(), heap.end(), Later());
}

// Does not go through add, which would stamp it anew and put it behind messages with the same due
// time. Stamped 3, it still leaves before one stamped 9 that is due at the same moment.
void PendingQueue::putBack (Pending&& p)
{
    pending.push_back (std::move (p));
    std::push_heap (pending.begin(), pending.end(), Later());
}

PendingQueue::Pending PendingQueue::popPending()
{
    return popHeap (pending);
}
PendingQueue::Pending PendingQueue::popRealtime()
{
    return popHeap (realtime);
}

void PendingQueue::addRecord (MidiEventFifo::Reader& r, juce::uint8 marked, OwedMessages::Order handedAt)
{
    // Turns each callback of the decoder into one Pending. All messages of a record share
    // handedAt, while add gives each its own order. The ticket stays 0, so what comes this way is
    // untracked.
    struct Queue final : SchedulerRecord::Visitor
    {
        PendingQueue& queue;
        OwedMessages::Order at;
        Queue (PendingQueue& q, OwedMessages::Order a) : queue (q), at (a) {}
        void message (double due, std::vector<juce::uint8>&& bytes) override
        {
            Pending p;
            p.kind = SchedulerRecord::eventsRecord;
            p.handedAt = at;
            p.due = due;
            p.bytes = std::move (bytes);
            queue.add (std::move (p));
        }
        // Kept as numbers, with bytes left empty.
        void parameter (double due, int parameterId, int nrpnNumber, int value, int channel) override
        {
            Pending p;
            p.kind = SchedulerRecord::parameterRecord;
            p.handedAt = at;
            p.due = due;
            p.parameterId = parameterId;
            p.nrpnNumber = nrpnNumber;
            p.value = value;
            p.channel = channel;
            queue.add (std::move (p));
        }
        void sysEx (double due, int chunkSize, std::vector<juce::uint8>&& bytes) override
        {
            Pending p;
            p.kind = SchedulerRecord::sysExRecord;
            p.handedAt = at;
            p.due = due;
            p.chunkSize = chunkSize;
            p.bytes = std::move (bytes);
            queue.add (std::move (p));
        }
    };

    Queue queue (*this, handedAt);
    SchedulerRecord::decode (r, marked, queue);
}

// The realtime heap must not be empty, as its front is read unchecked.
bool PendingQueue::realtimeMayLeave() const
{
    // A start or continue follows the song position its source sent before
    // it, which waits for a SysEx on the wire like any non-real-time message:
    // the synthesizer must not run on from where it stood.
    const auto& head = realtime.front();
    if (head.bytes[0] != MidiBytes::start && head.bytes[0] != MidiBytes::resume)
        return true;
    // Compares queue order, not due time: for a start stamped 5, a song position stamped 4 holds
    // it back even when due later, and one stamped 6 does not. A message that has been popped no
    // longer counts.
    return std::none_of (pending.begin(), pending.end(),
                         [&head] (const Pending& p)
                         {
                             return p.kind == SchedulerRecord::eventsRecord && !p.bytes.empty() &&
                                    p.bytes[0] == MidiBytes::songPosition && p.order < head.order;
                         });
}

// With t = 10 and messages due at 8 and 14 this gives 14; with none waiting, t. A message then
// added at that time gets a higher stamp, so it leaves behind them all.
double PendingQueue::latestDue (double t) const
{
    for (const auto& waiting : pending)
        t = std::max (t, waiting.due);
    return t;
}

bool PendingQueue::anyUntrackedDueBy (double dueMs) const
{
    const auto due = [dueMs] (const Pending& p) { return p.ticket == 0 && p.due <= dueMs; };
    return std::any_of (pending.begin(), pending.end(), due) || std::any_of (realtime.begin(), realtime.end(), due);
}

bool PendingQueue::holdsTicket (Ticket ticket) const
{
    // 0 marks an untracked message; without this test, asking for 0 would find any ordinary one.
    return ticket != 0 &&
           std::any_of (pending.begin(), pending.end(), [ticket] (const Pending& p) { return p.ticket == ticket; });
}

int PendingQueue::trackedCount() const
{
    return (int)std::count_if (pending.begin(), pending.end(), [] (const Pending& p) { return p.ticket != 0; });
}

std::vector<PendingQueue::Ticket> PendingQueue::tickets() const
{
    std::vector<Ticket> found;
    for (const auto& p : pending)
        if (p.ticket != 0)
            found.push_back (p.ticket);
    return found;
}

std::vector<PendingQueue::Ticket> PendingQueue::takeTracked()
{
    std::vector<Ticket> taken;
    // Partitioning moves the untracked messages to the front and breaks the heap order, so the
    // heap is rebuilt below even if nothing was taken.
    const auto untracked =
        std::partition (pending.begin(), pending.end(), [] (const Pending& p) { return p.ticket == 0; });
    // Tickets are read before the erase destroys their messages.
    for (auto it = untracked; it != pending.end(); ++it)
        taken.push_back (it->ticket);
    pending.erase (untracked, pending.end());
    std::make_heap (pending.begin(), pending.end(), Later());
    return taken;
}

bool PendingQueue::withdraw (Ticket ticket)
{
    const auto it =
        std::find_if (pending.begin(), pending.end(), [ticket] (const Pending& p) { return p.ticket == ticket; });
    if (it == pending.end())
        return false;
    pending.erase (it);
    // Erasing shifts everything behind the gap, which changes parents and children in the heap;
    // popping without a rebuild could then give a message that is not the earliest.
    std::make_heap (pending.begin(), pending.end(), Later());
    return true;
}
