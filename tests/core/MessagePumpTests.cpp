// The tests' message pump ends by the monotonic clock: a step of the system
// clock back while it runs does not hold it for the step's length.
#include "WallClockStep.h"
#include "support/TestHome.h"

#include <ctime>
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <optional>
#include <sys/syscall.h>
#include <unistd.h>

namespace message_pump_tests
{
namespace
{
// The system clock itself, past the test program's interposed calls.
double realMs()
{
    timespec now{};
    ::syscall (SYS_clock_gettime, CLOCK_REALTIME, &now);
    return (double)now.tv_sec * 1000.0 + (double)now.tv_nsec / 1.0e6;
}
} // namespace

TEST (MessagePump, AStepOfTheWallClockBackDoesNotHoldIt)
{
    // The step comes with the pump's first message, after the pump has
    // taken the time it ends at.
    std::optional<vorlix::test::WallClockStep> step;
    double behindMs = 0.0;
    juce::MessageManager::callAsync (
        [&]
        {
            step.emplace (std::chrono::hours (-1));
            behindMs = realMs() - (double)juce::Time::currentTimeMillis();
        });
    const auto start = juce::Time::getMillisecondCounterHiRes();
    vorlix::test::pumpMessages (50);
    const auto tookMs = juce::Time::getMillisecondCounterHiRes() - start;
    step.reset();

    ASSERT_GT (behindMs, 3500.0 * 1000.0) << "the wall clock was not stepped";
    // Ten minutes: far past what any loaded machine makes of a 50 ms turn,
    // far short of the hour the step would add.
    EXPECT_LT (tookMs, 600000.0);
    std::printf ("the pump of 50 ms took %.0f ms with the clock an hour back\n", tookMs);
}
} // namespace message_pump_tests
