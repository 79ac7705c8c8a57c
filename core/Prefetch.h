#pragma once

// Asks for a cache line ahead of its use, without waiting for it: an audio
// thread starts fetching, early in its block, the lines that another core
// wrote last (what it reads from the other threads, and the ring cells it
// will write for them), and finds them in its own cache when it gets to them
// a microsecond later, instead of waiting for each in turn.
namespace Prefetch
{
inline void forRead (const void* line) noexcept
{
    __builtin_prefetch (line, 0, 3);
}

// For a line about to be written: fetched for ownership, so that the write
// does not have to ask the other core for it once more. (Older x86-64
// processors without the instruction run it as a no-op.)
inline void forWrite (const void* line) noexcept
{
#if defined(__x86_64__)
    asm volatile("prefetchw %0" : : "m"(*static_cast<const char*> (line)));
#else
    __builtin_prefetch (line, 1, 3);
#endif
}
} // namespace Prefetch
