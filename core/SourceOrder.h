#pragma once

#include "core/AudioThread.h"

#include <atomic>
#include <juce_core/juce_core.h>
#include <limits>

// The scheduler's ordering rule, per source: no message a source hands over
// is due earlier than what the same source handed over before it. A source
// is an audio block's pass (an instance's blocks never overlap, whichever
// thread runs them: one line of its own, written by the pass alone) or any
// other thread (a table of its own, per scheduler it sends to). Real-time
// messages keep the rule towards everything their source sent before, but
// hold back only the source's later real-time messages.
class SourceOrder
{
public:
    SourceOrder() noexcept;

    // dueMs, or the due time of what the calling source handed over last
    // when that is later; which becomes the last (not for a real-time
    // message, which holds nothing back).
    double due (double dueMs, bool becomesLast = true) noexcept
    {
        if (!AudioThread::isCurrent())
            return threadDue (dueMs, becomesLast);
        // The pass's own line: a plain load and store, no locked step.
        const auto last = passDue.load (std::memory_order_relaxed);
        if (dueMs <= last)
            return last;
        if (becomesLast)
            passDue.store (dueMs, std::memory_order_relaxed);
        return dueMs;
    }

    // The source's order for a real-time message: no earlier than anything
    // it handed over before, real-time messages included; it becomes the
    // last of the source's real-time messages.
    double realtimeDue (double dueMs) noexcept;

    // Not on an audio thread: the calling thread's next messages follow what
    // an audio block's pass handed over last (see MidiOutScheduler::followPass).
    void followPass() noexcept
    {
        due (passDue.load (std::memory_order_relaxed));
        realtimeDue (passRealtimeDue.load (std::memory_order_relaxed));
    }

private:
    double threadDue (double dueMs, bool becomesLast) noexcept;
    double& threadSourceDue() noexcept;

    // Tells the schedulers apart in the threads' tables of due times.
    const juce::uint64 serial;
    // The due time an audio block's pass handed over last: a line of its
    // own, written by the pass alone.
    alignas (64) std::atomic<double> passDue{-std::numeric_limits<double>::infinity()};
    // The same for the pass's real-time messages.
    std::atomic<double> passRealtimeDue{-std::numeric_limits<double>::infinity()};
};
