#pragma once

// Told that the synth link queued a LinkEvent. Runs on the posting thread
// with the event queue's lock held (LinkEventQueue) and gets no code: an
// implementation only schedules work (the editor triggers an asynchronous
// drain of the queue).
class stateListener
{
public:
    virtual ~stateListener() = default;
    virtual void linkEventQueued() = 0;
};
