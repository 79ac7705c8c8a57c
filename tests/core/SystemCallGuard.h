#pragma once

#include <cstddef>

namespace vorlix::test
{
// Counts, on the calling thread while a guard lives on it, every system
// call made through syscall(): the road by which code goes to the kernel
// without a function of the C library of its own (a futex wake or wait, as
// WakeSignal makes). Other threads are not counted; locks, sleeps and
// yields are LockGuard's.
//
// The test binary interposes syscall (no sanitizer intercepts it) and
// passes each call on.
class SystemCallGuard
{
public:
    SystemCallGuard() noexcept;
    ~SystemCallGuard();

    // System calls made on this thread since the guard was made.
    size_t count() const noexcept;

    SystemCallGuard (const SystemCallGuard&) = delete;
    SystemCallGuard& operator= (const SystemCallGuard&) = delete;

private:
    size_t countAtStart;
};
} // namespace vorlix::test
