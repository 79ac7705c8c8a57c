#pragma once

#include "core/Guarded.h"

#include <utility>
#include <vector>

// The (id, value) pairs the synth link queues for the processor (incoming
// parameter changes, a recall's bank and program), which takes them all on
// the message thread when the link's change message arrives. Its lock is
// its own and nothing else is taken under it. Any thread but an audio
// thread: the link hands an audio thread's pairs to its worker first.
class HostParameterQueue
{
public:
    using Pairs = std::vector<std::pair<int, int>>;

    void push (int id, int value);
    // Takes every pair queued, oldest first (the processor's drain).
    Pairs take();

    // What waits, left in place.
    Pairs pairs() const;
    int size() const;

private:
    mutable Guarded<Pairs> queued;
};
