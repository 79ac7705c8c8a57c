/*
 * Does each operation in one hold of the queue's lock, so a pair pushed while take() swaps the
 * list out waits and goes to the next drain.
 */
#include "core/HostParameterQueue.h"

void HostParameterQueue::push (int id, int value)
{
    queued.with ([id, value] (Pairs& q) { q.emplace_back (id, value); });
}

HostParameterQueue::Pairs HostParameterQueue::take()
{
    return queued.with (
        [] (Pairs& q)
        {
            Pairs taken;
            taken.swap (q);
            return taken;
        });
}

HostParameterQueue::Pairs HostParameterQueue::pairs() const
{
    return queued.with ([] (Pairs& q) { return q; });
}

int HostParameterQueue::size() const
{
    return queued.with ([] (Pairs& q) { return (int)q.size(); });
}
