/*
 * A real clock that sleeps, and a virtual one whose reading is its start value plus optional real
 * elapsed time plus the total its waits have jumped.
 */
#include "SimClock.h"

#include <chrono>
#include <thread>

namespace vorlix::test
{
double RealSimClock::nowMs() const
{
    return juce::Time::getMillisecondCounterHiRes();
}

void RealSimClock::waitUntil (double ms, double maxWaitMs)
{
    const auto wait = std::min (ms - nowMs(), maxWaitMs);
    if (wait > 0.0)
        std::this_thread::sleep_for (std::chrono::microseconds ((long long)(wait * 1000.0)));
}

VirtualSimClock::VirtualSimClock (bool followRealTime, double startMs)
    : followsRealTime (followRealTime), realStart (juce::Time::getMillisecondCounterHiRes()), start (startMs)
{
}

double VirtualSimClock::nowMs() const
{
    const auto real = followsRealTime ? juce::Time::getMillisecondCounterHiRes() - realStart : 0.0;
    return start + real + skipped.load();
}

void VirtualSimClock::waitUntil (double ms, double)
{
    auto jumped = skipped.load();
    for (;;)
    {
        const auto gap = ms - nowMs();
        // When two threads wait for the same time, the clock jumps once: the exchange fails if
        // skipped has moved, and the gap is measured again.
        if (gap <= 0.0 || skipped.compare_exchange_weak (jumped, jumped + gap))
            return;
    }
}
} // namespace vorlix::test
