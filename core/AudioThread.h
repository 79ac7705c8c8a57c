#pragma once

// Marks a thread while it runs an audio block's pass. Code that any thread
// may call (parameter sends, link events, the outbound scheduler) asks
// isCurrent() and, inside a pass, takes a road that neither waits, locks,
// allocates nor makes a system call: it hands work to other threads through
// preallocated lock-free queues, or drops it where that is all that is left.
//
// The mark belongs to the pass, not to the thread: a host that calls the
// plug-in between blocks from the thread that runs them (a program change)
// is served as from any other thread, and what it sends is neither dropped
// nor refused for being on that thread. Host automation alone takes the
// pass's road there too (VorlixAudioProcessor::setParameter): hosts deliver
// it on that thread right before a block, which must never wait for a lock
// nor for a system call; what would wake another thread for it is left to
// the block (MidiCntrState::AudioPass).
namespace AudioThread
{
namespace detail
{
// Plain data: reading it takes no lock and calls no constructor. The
// initial-exec model puts it in the static TLS block, so a thread's first
// touch inside a plug-in loaded with dlopen allocates nothing (the default
// model would malloc its storage there, inside the first audio block).
// __thread rather than thread_local: no initialisation to look for, so that
// a read is a single load wherever it is inlined.
extern __thread bool marked __attribute__ ((tls_model ("initial-exec")));
} // namespace detail

// True while the calling thread is marked.
inline bool isCurrent() noexcept
{
    return detail::marked;
}

// Marks the calling thread for its lifetime and restores the previous mark
// when it ends: one block's pass.
class Scope
{
public:
    Scope() noexcept;
    ~Scope();

    Scope (const Scope&) = delete;
    Scope& operator= (const Scope&) = delete;

private:
    bool wasMarked;
};

// Clears the calling thread's mark for its lifetime and restores it when it
// ends. For a marked thread that runs handed-over work itself (a host that
// processes and closes the plug-in on one thread): that work takes locks
// and must not be handed over once more.
class Unmarked
{
public:
    Unmarked() noexcept;
    ~Unmarked();

    Unmarked (const Unmarked&) = delete;
    Unmarked& operator= (const Unmarked&) = delete;

private:
    bool wasMarked;
};
} // namespace AudioThread
