/*
 * Counts the calls a thread makes to lock, wait, sleep or yield functions while a guard lives on
 * it. The extern "C" functions at the end take the place of the C library's own: each passes
 * through noteWait and then forwards its arguments and result unchanged. A guard remembers the
 * thread's running total when it is made, and count() is the growth since then. The state is per
 * thread, so a guard must be made, read and destroyed on the thread it measures. Under the thread
 * sanitizer the replacements are left out and available() says so.
 */
#include "LockGuard.h"

#if defined(__SANITIZE_THREAD__)
// GCC announces the thread sanitizer by a macro, Clang by __has_feature. Where neither does, the
// name stays undefined and counts as 0 in the #if lines below.
#define VORLIX_SANITIZER_OWNS_LOCKS 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VORLIX_SANITIZER_OWNS_LOCKS 1
#endif
#endif

namespace
{
// Plain thread-locals of the executable: reading them takes no lock.
thread_local int armedGuards = 0;
// Grows only, and is never reset, so nested guards do not disturb each other: if an outer guard
// starts at 0 and an inner one at 2, one more lock makes their counts 3 and 1.
thread_local size_t waitsWhileArmed = 0;

[[maybe_unused]] void noteWait() noexcept
{
    // A number and not a flag: when an inner guard ends, the outer one goes on counting.
    if (armedGuards > 0)
        ++waitsWhileArmed;
}
} // namespace

namespace vorlix::test
{
LockGuard::LockGuard() noexcept : countAtStart (waitsWhileArmed)
{
    ++armedGuards;
}

LockGuard::~LockGuard()
{
    --armedGuards;
}

size_t LockGuard::count() const noexcept
{
    return waitsWhileArmed - countAtStart;
}

#if VORLIX_SANITIZER_OWNS_LOCKS
bool LockGuard::available() noexcept
{
    // Nothing calls noteWait in this build, so count() stays 0 whatever the code does; a test asks
    // here before it relies on a zero.
    return false;
}
#else
bool LockGuard::available() noexcept
{
    return true;
}
#endif
} // namespace vorlix::test

#if !VORLIX_SANITIZER_OWNS_LOCKS

#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <time.h>
#include <unistd.h>

// Each function counts, then forwards to the next definition in the lookup
// order (the C library's, or a sanitizer runtime's). The next definitions
// are looked up once before main; a call that comes earlier looks up its own.
namespace
{
template <typename Function> Function next (Function& cached, const char* name) noexcept
{
    if (cached == nullptr)
        cached = reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
    return cached;
}

int (*nextMutexLock) (pthread_mutex_t*) = nullptr;
int (*nextMutexTryLock) (pthread_mutex_t*) = nullptr;
int (*nextMutexTimedLock) (pthread_mutex_t*, const struct timespec*) = nullptr;
int (*nextReadLock) (pthread_rwlock_t*) = nullptr;
int (*nextWriteLock) (pthread_rwlock_t*) = nullptr;
int (*nextSpinLock) (pthread_spinlock_t*) = nullptr;
int (*nextSemWait) (sem_t*) = nullptr;
int (*nextNanosleep) (const struct timespec*, struct timespec*) = nullptr;
int (*nextClockNanosleep) (clockid_t, int, const struct timespec*, struct timespec*) = nullptr;
int (*nextUsleep) (useconds_t) = nullptr;
int (*nextYield)() = nullptr;

// 101 is the first priority open to programs, so this runs ahead of ordinary static constructors.
// Later calls find their pointer set and do no dlsym inside a measured stretch.
__attribute__ ((constructor (101))) void lookUpNextDefinitions()
{
    next (nextMutexLock, "pthread_mutex_lock");
    next (nextMutexTryLock, "pthread_mutex_trylock");
    next (nextMutexTimedLock, "pthread_mutex_timedlock");
    next (nextReadLock, "pthread_rwlock_rdlock");
    next (nextWriteLock, "pthread_rwlock_wrlock");
    next (nextSpinLock, "pthread_spin_lock");
    next (nextSemWait, "sem_wait");
    next (nextNanosleep, "nanosleep");
    next (nextClockNanosleep, "clock_nanosleep");
    next (nextUsleep, "usleep");
    next (nextYield, "sched_yield");
}
} // namespace

extern "C"
{
// Exported even if the build hides symbols by default, so that calls from shared libraries can
// bind to these functions too.
#define VORLIX_EXPORT __attribute__ ((visibility ("default")))

    VORLIX_EXPORT int pthread_mutex_lock (pthread_mutex_t* m)
    {
        noteWait();
        return next (nextMutexLock, "pthread_mutex_lock") (m);
    }

    VORLIX_EXPORT int pthread_mutex_trylock (pthread_mutex_t* m)
    {
        // Counted before the outcome is known: a try that fails at once counts like one that
        // succeeds.
        noteWait();
        return next (nextMutexTryLock, "pthread_mutex_trylock") (m);
    }

    VORLIX_EXPORT int pthread_mutex_timedlock (pthread_mutex_t* m, const struct timespec* t)
    {
        noteWait();
        return next (nextMutexTimedLock, "pthread_mutex_timedlock") (m, t);
    }

    VORLIX_EXPORT int pthread_rwlock_rdlock (pthread_rwlock_t* l)
    {
        noteWait();
        return next (nextReadLock, "pthread_rwlock_rdlock") (l);
    }

    VORLIX_EXPORT int pthread_rwlock_wrlock (pthread_rwlock_t* l)
    {
        noteWait();
        return next (nextWriteLock, "pthread_rwlock_wrlock") (l);
    }

    VORLIX_EXPORT int pthread_spin_lock (pthread_spinlock_t* l)
    {
        noteWait();
        return next (nextSpinLock, "pthread_spin_lock") (l);
    }

    VORLIX_EXPORT int sem_wait (sem_t* s)
    {
        noteWait();
        return next (nextSemWait, "sem_wait") (s);
    }

    VORLIX_EXPORT int nanosleep (const struct timespec* t, struct timespec* rest)
    {
        noteWait();
        return next (nextNanosleep, "nanosleep") (t, rest);
    }

    VORLIX_EXPORT int clock_nanosleep (clockid_t clock, int flags, const struct timespec* t, struct timespec* rest)
    {
        noteWait();
        return next (nextClockNanosleep, "clock_nanosleep") (clock, flags, t, rest);
    }

    VORLIX_EXPORT int usleep (useconds_t us)
    {
        noteWait();
        return next (nextUsleep, "usleep") (us);
    }

    VORLIX_EXPORT int sched_yield()
    {
        noteWait();
        return next (nextYield, "sched_yield")();
    }
}

#endif
