#pragma once

#include <chrono>

namespace vorlix::test
{
// The wall clock as the calling thread reads it (clock_gettime of
// CLOCK_REALTIME and gettimeofday, which the test program interposes) stands this far off
// while the object lives: a step of the system clock seen by the code under
// test, without touching the machine's own clock.
class WallClockStep
{
public:
    explicit WallClockStep (std::chrono::seconds by);
    ~WallClockStep();

    WallClockStep (const WallClockStep&) = delete;
    WallClockStep& operator= (const WallClockStep&) = delete;
};
} // namespace vorlix::test
