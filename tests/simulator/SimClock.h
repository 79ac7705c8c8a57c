#pragma once

#include "core/MidiOutScheduler.h"

#include <atomic>

namespace vorlix::test
{
// The clock the simulator paces its wire on. It is a scheduler clock too, so
// a test may hand the same one to the port layer of the code under test.
class SimClock : public MidiOutScheduler::Clock
{
public:
    // Returns once the clock reads at least ms (or, for a real clock, after
    // at most maxWaitMs of sleep, so that a waiter can look for a stop).
    virtual void waitUntil (double ms, double maxWaitMs) = 0;
};

// The system's millisecond counter; waiting sleeps.
class RealSimClock : public SimClock
{
public:
    double nowMs() const override;
    void waitUntil (double ms, double maxWaitMs) override;
};

// A clock on which waiting costs no real time: a wait moves the clock on to
// its end at once. With followRealTime the clock also runs with the real
// one, so that the time spent between two waits (by the code under test,
// its threads and hand-overs) counts as it would on a real cable; without,
// only waits move it, which makes paced times exact.
class VirtualSimClock : public SimClock
{
public:
    explicit VirtualSimClock (bool followRealTime = true, double startMs = defaultStartMs);

    double nowMs() const override;
    void waitUntil (double ms, double maxWaitMs) override;
    // Waits jump it ahead: a sending thread sleeping towards a due time
    // reads it again each millisecond.
    double longestSleepMs() const override { return 1.0; }

    // Time the waits have jumped over so far.
    double skippedMs() const { return skipped.load(); }

    static constexpr double defaultStartMs = 1000.0;

private:
    const bool followsRealTime;
    const double realStart;
    const double start;
    std::atomic<double> skipped{0.0};
};
} // namespace vorlix::test
