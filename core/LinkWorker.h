#pragma once

#include "core/LinkEventQueue.h"
#include "core/LinkJobQueue.h"

#include <atomic>
#include <juce_core/juce_core.h>

class MidiCntrState;

// The link's worker: what an audio thread hands over that needs a lock (a
// recall's program copy and its announcement to the host, an edit-buffer
// store, a link event, a pair for the host) runs on a thread of its own, in
// order (LinkJobQueue). Nothing a drop takes is lost unsaid: a dropped
// recall leaves its copy owed, a dropped event a refresh of the editor, and
// once the ring is empty again both are done with the latest values and
// the drop is said on the status line. The same for the output: once it
// keeps up again after drops, the program and the parameters it dropped go
// again with their latest values.
class LinkWorker
{
public:
    enum Job
    {
        postEvent = 1,
        recall,    // a: bank, b: program, c: announce to the host
        store,     // a: id, b: value
        hostQueue, // a: id, b: value
        repair     // the output keeps up again after drops
    };

    LinkWorker (MidiCntrState& link, LinkEventQueue& events);

    void start() { jobs.start(); }
    // Stops the thread, then runs what it left on this one.
    void stopAndRunTheRest();

    // Any thread; no lock, no allocation (LinkJobQueue::hand and push).
    // Here, so that an audio thread's call costs no more than the queue's.
    void hand (Job kind, int a, int b = 0, int c = 0) noexcept { jobs.hand ({kind, a, b, c}); }
    bool push (Job kind, int a = 0, int b = 0, int c = 0) noexcept { return jobs.push ({kind, a, b, c}); }
    // A recall's copy handed over: pending until it has run.
    void handRecall (int bank, int program, bool announce) noexcept
    {
        recallCopiesHanded.fetch_add (1, std::memory_order_relaxed);
        hand (recall, bank, program, announce ? 1 : 0);
    }

    // Runs what was handed over, now, on this thread (not an audio thread).
    int runNow() { return jobs.run(); }

    // True while a recall's copy handed over has not run (or a dropped
    // one's is owed). Any thread, lock-free.
    bool recallCopyPending() const noexcept
    {
        return recallCopiesHanded.load (std::memory_order_acquire) > 0 ||
               recallCopyOwed.load (std::memory_order_acquire);
    }

    LinkJobQueue& queue() noexcept { return jobs; }
    const LinkJobQueue& queue() const noexcept { return jobs; }

    // The status line's texts; the count adds up until an editor takes the
    // notice.
    static juce::String outputFellBehindNotice (juce::uint64 messages);
    static juce::String workFellBehindNotice (juce::uint64 jobs);

private:
    void run (const LinkJobQueue::Job& job);
    // On the pushing thread: what a dropped job leaves owed.
    void dropped (const LinkJobQueue::Job& job) noexcept;
    void repairDroppedJobs (int count);
    void repairDroppedSends();

    MidiCntrState& link;
    LinkEventQueue& events;
    // Owed by dropped jobs: the copy of the program the last recall chose,
    // and a refresh of the editor.
    std::atomic<bool> recallCopyOwed{false}, refreshOwed{false};
    // Recalls handed over whose copy has not yet run.
    std::atomic<int> recallCopiesHanded{0};
    LinkJobQueue jobs;
};
