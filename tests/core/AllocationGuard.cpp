#include "AllocationGuard.h"

#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VORLIX_SANITIZER_OWNS_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VORLIX_SANITIZER_OWNS_HEAP 1
#endif
#endif

namespace
{
// Plain thread-locals of the executable: reading them allocates nothing, so
// the allocator itself may touch them.
thread_local int armedGuards = 0;
thread_local size_t allocationsWhileArmed = 0;

void noteAllocation() noexcept
{
    if (armedGuards > 0)
        ++allocationsWhileArmed;
}
} // namespace

namespace vorlix::test
{
AllocationGuard::AllocationGuard() noexcept : countAtStart (allocationsWhileArmed)
{
    ++armedGuards;
}

AllocationGuard::~AllocationGuard()
{
    --armedGuards;
}

size_t AllocationGuard::count() const noexcept
{
    return allocationsWhileArmed - countAtStart;
}
} // namespace vorlix::test

#if VORLIX_SANITIZER_OWNS_HEAP

extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*mallocHook) (const volatile void*, size_t),
                                                          void (*freeHook) (const volatile void*));

namespace
{
void onMalloc (const volatile void*, size_t)
{
    noteAllocation();
}
void onFree (const volatile void*) {}

[[maybe_unused]] const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (onMalloc, onFree);
} // namespace

#else

// Forwarded to the C library's own allocator, so memory from either side may
// be freed by the other. Exported, so the C++ runtime's operator new (in a
// shared library) comes here too.
extern "C"
{
    void* __libc_malloc (size_t size) noexcept;
    void* __libc_calloc (size_t count, size_t size) noexcept;
    void* __libc_realloc (void* p, size_t size) noexcept;

    __attribute__ ((visibility ("default"))) void* malloc (size_t size) noexcept
    {
        noteAllocation();
        return __libc_malloc (size);
    }

    __attribute__ ((visibility ("default"))) void* calloc (size_t count, size_t size) noexcept
    {
        noteAllocation();
        return __libc_calloc (count, size);
    }

    __attribute__ ((visibility ("default"))) void* realloc (void* p, size_t size) noexcept
    {
        noteAllocation();
        return __libc_realloc (p, size);
    }
}

#endif
