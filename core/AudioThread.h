#pragma once

// Marks a thread while it runs an audio block's pass. Code that any thread
// may call (parameter sends, link events, the outbound scheduler) asks
// isCurrent() and, inside a pass, takes a road that neither waits, locks,
// allocates nor makes a system call: it hands work to other threads through
// preallocated lock-free queues, or drops it where that is all that is left.
//
// The mark belongs to the pass, not to the thread: a host that calls the
// plug-in between blocks from the thread that runs them (a program change,
// automation) is served as from any other thread, and what it sends is
// neither dropped nor refused for being on that thread.
namespace AudioThread
{
// True while the calling thread is marked.
bool isCurrent() noexcept;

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
}
