#include "IdleUsage.h"

#include <juce_events/juce_events.h>
#include <sys/resource.h>

namespace juce
{
// The message loop's one step (juce_events): dispatches the next message,
// first sleeping until one comes unless told to return at once.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace vorlix::bench
{
Usage Usage::now()
{
    rusage usage{};
    ::getrusage (RUSAGE_SELF, &usage);
    const auto seconds = [] (const timeval& t) { return (double)t.tv_sec + (double)t.tv_usec * 1.0e-6; };
    return {seconds (usage.ru_utime) + seconds (usage.ru_stime), usage.ru_nvcsw};
}

void runMessageLoopFor (int milliseconds)
{
    struct Deadline : juce::Timer
    {
        void timerCallback() override
        {
            passed = true;
            stopTimer();
        }
        bool passed = false;
    } deadline;
    deadline.startTimer (milliseconds);
    while (!deadline.passed)
        juce::dispatchNextMessageOnSystemQueue (false);
}
Usage idleUsageFor (int milliseconds)
{
    constexpr int settleMs = 1000;
    runMessageLoopFor (settleMs);
    const auto before = Usage::now();
    runMessageLoopFor (milliseconds);
    return Usage::now() - before;
}
} // namespace vorlix::bench
