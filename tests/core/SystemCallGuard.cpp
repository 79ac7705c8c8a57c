#include "SystemCallGuard.h"

#include "NextCall.h"

#include <cstdarg>
#include <unistd.h>

namespace
{
// Plain thread-locals of the executable: reading them makes no call.
thread_local int armedGuards = 0;
thread_local size_t callsWhileArmed = 0;

using SyscallFunction = long (*) (long, ...);
SyscallFunction nextSyscall = nullptr;

__attribute__ ((constructor (101))) void lookUpNextSyscall()
{
    vorlix::test::nextCall (nextSyscall, "syscall");
}
} // namespace

namespace vorlix::test
{
SystemCallGuard::SystemCallGuard() noexcept : countAtStart (callsWhileArmed)
{
    ++armedGuards;
}

SystemCallGuard::~SystemCallGuard()
{
    --armedGuards;
}

size_t SystemCallGuard::count() const noexcept
{
    return callsWhileArmed - countAtStart;
}
} // namespace vorlix::test

// Counts, then passes the call on with the six arguments a system call
// takes at most (those it does not take are read and ignored). The sixth
// comes from the caller's stack, where a call with fewer arguments has
// whatever its frame holds there: read past what AddressSanitizer sees as
// the caller's, so it is not checked here.
extern "C" __attribute__ ((visibility ("default"), no_sanitize ("address"))) long syscall (long number, ...) noexcept
{
    if (armedGuards > 0)
        ++callsWhileArmed;
    va_list arguments;
    va_start (arguments, number);
    long a[6];
    for (auto& argument : a)
        argument = va_arg (arguments, long);
    va_end (arguments);
    return vorlix::test::nextCall (nextSyscall, "syscall") (number, a[0], a[1], a[2], a[3], a[4], a[5]);
}
