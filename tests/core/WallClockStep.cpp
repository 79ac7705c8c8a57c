/*
 * Shifts the wall clock for one thread by defining clock_gettime and gettimeofday and adding a
 * thread-local offset to what the next definition reports. A WallClockStep sets that offset and
 * its destructor sets it to zero, so a nested one replaces the outer step instead of adding to it.
 * Clocks such as CLOCK_MONOTONIC pass through unshifted.
 */
#include "WallClockStep.h"

#include "NextCall.h"

#include <ctime>
#include <sys/time.h>

namespace wall_clock_step
{
namespace
{
thread_local long long stepSeconds = 0;

int (*nextClockGettime) (clockid_t, timespec*) = nullptr;
int (*nextGettimeofday) (timeval*, void*) = nullptr;

// Priority 101 runs this ahead of the program's ordinary static constructors.
__attribute__ ((constructor (101))) void lookUpNextClockCall()
{
    vorlix::test::nextCall (nextClockGettime, "clock_gettime");
    vorlix::test::nextCall (nextGettimeofday, "gettimeofday");
}
} // namespace
} // namespace wall_clock_step
namespace wcs = wall_clock_step;

namespace vorlix::test
{
WallClockStep::WallClockStep (std::chrono::seconds by)
{
    wcs::stepSeconds = by.count();
}
WallClockStep::~WallClockStep()
{
    wcs::stepSeconds = 0;
}
} // namespace vorlix::test

extern "C"
{
    __attribute__ ((visibility ("default"))) int clock_gettime (clockid_t clock, timespec* time) noexcept
    {
        const int result = vorlix::test::nextCall (wcs::nextClockGettime, "clock_gettime") (clock, time);
        // A failed call has no time to adjust.
        if (result == 0 && wcs::stepSeconds != 0 && (clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE))
            time->tv_sec += (time_t)wcs::stepSeconds;
        return result;
    }

    // JUCE reads the wall clock here (juce::Time::currentTimeMillis).
    __attribute__ ((visibility ("default"))) int gettimeofday (timeval* time, void* zone) noexcept
    {
        const int result = vorlix::test::nextCall (wcs::nextGettimeofday, "gettimeofday") (time, zone);
        if (result == 0 && wcs::stepSeconds != 0)
            time->tv_sec += (time_t)wcs::stepSeconds;
        return result;
    }
}
