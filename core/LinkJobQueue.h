#pragma once

#include "core/WakeSignal.h"

#include <atomic>
#include <functional>
#include <juce_core/juce_core.h>
#include <memory>
#include <mutex>
#include <thread>

// Work that an audio thread hands to a thread of the link's own: the program
// copy of a recall, edit-buffer stores and link events, all of which take
// locks. Any number of threads may push without a lock or an allocation (a
// bounded ring with a sequence per cell); the worker takes the jobs in the
// order they were pushed (so does run()). While jobs come it looks for new
// ones every pollMs; lingerMs after the last it sleeps until a push wakes
// it, which costs that one push a system call: an idle instance's worker
// never wakes, and a busy audio thread makes none. While the host processes
// blocks (expectBlocks) it sleeps no longer than blockPollMs instead, so that
// a pusher between two blocks may leave its wake to the next block's end
// (WakeBatch's Wake::byNextPass) and still be served should no block follow.
// A full ring drops the job
// and counts it: the audio thread must not wait, and a ring of `capacity`
// jobs that the worker has not emptied for that long means the worker is
// held up. Nothing is dropped unsaid: the pusher's thread tells the owner
// what each dropped job was (onDropped), and once the worker has emptied
// the ring it runs one droppedJobs job telling how many were lost, so that
// the owner can say so and repair what they carried.
class LinkJobQueue
{
public:
    struct Job
    {
        int kind = 0;
        int a = 0, b = 0, c = 0;
    };

    using Handler = std::function<void (const Job&)>;

    // The job the handler gets after jobs were dropped: a, how many since
    // the last such job.
    static constexpr int droppedJobs = -1;

    static constexpr int capacity = 4096; // jobs; a power of two
    static constexpr int pollMs = 5;
    static constexpr int lingerMs = 250;
    static constexpr int blockPollMs = 50;

    // Handler runs on the worker thread (or whoever calls run); the thread
    // starts with start(). onDropped gets each dropped job on the thread that
    // pushed it (an audio thread, say): it must neither lock nor allocate.
    explicit LinkJobQueue (Handler handler, Handler onDropped = {});
    // Stops the worker; jobs still queued are not run.
    ~LinkJobQueue();

    void start();
    // Stops the worker and returns once it has left.
    void stop();

    // Any thread; false when the ring is full (the job is dropped).
    bool push (const Job& job) noexcept;

    // Any thread but an audio thread: whether the host runs blocks from now
    // on (prepared), or has stopped (suspended).
    void expectBlocks (bool expected) noexcept;

    // As push, for a caller that does not need to know whether the job
    // found room: inside a WakeBatch of this queue on this thread the job is
    // gathered, and enters the ring with the others when the scope ends (a
    // full ring then drops and counts it).
    void hand (const Job& job) noexcept;

    // For the length of a block's pass on the pusher's thread: whether the
    // worker must wake is decided once, when the scope ends, for every job
    // pushed meanwhile, not after each; and the jobs handed meanwhile enter
    // the ring together, with one reservation (see MidiOutScheduler::
    // WakeBatch). A push inside the scope lets what was handed before it go
    // first. Scopes nest; an inner one of the same queue leaves both to the
    // outer.
    //
    // Wake::byNextPass, for a thread that runs blocks, between two of them
    // (host automation): the jobs enter the ring when the scope ends, but
    // the wake, a system call, is left to the end of the next block's pass
    // (a scope of Wake::atEnd), which makes its own anyway. While the host
    // has stopped processing (see expectBlocks) no block may follow: the
    // scope wakes the worker itself.
    class WakeBatch
    {
    public:
        static constexpr int gatheredJobs = 64;

        enum class Wake
        {
            atEnd,
            byNextPass
        };

        explicit WakeBatch (LinkJobQueue& queue, Wake wake = Wake::atEnd) noexcept;
        ~WakeBatch();

        WakeBatch (const WakeBatch&) = delete;
        WakeBatch& operator= (const WakeBatch&) = delete;

    private:
        friend class LinkJobQueue;
        // Room left unset: a scope that gathers nothing costs nothing for it.
        union Gathered
        {
            Gathered() noexcept {}
            Job job;
        };

        LinkJobQueue& owner;
        WakeBatch* const outer;
        const Wake wake;
        bool pushed = false;
        int count = 0;
        Gathered gathered[gatheredJobs];
    };

    // Runs every queued job now, on the calling thread, which counts as no
    // audio thread meanwhile (never call it inside a block), then the
    // droppedJobs job when jobs were dropped since; returns how many queued
    // jobs ran.
    // The worker uses it, and so may a caller that needs the jobs done
    // before it goes on.
    int run();

    juce::uint64 dropped() const noexcept { return drops.load(); }

    // An audio thread early in its block: starts fetching the cells of the
    // next count jobs and what deciding on a wake reads (see Prefetch).
    void prefetchNext (int count) const noexcept;
    // Times the worker has woken from a sleep.
    juce::uint64 wakeUps() const noexcept { return signal.wakeUps(); }
    // The worker sleeps until a push wakes it, or blockPollMs while blocks
    // are expected: no longer lingering (tests wait for it).
    bool sleepsUntilWoken() const noexcept
    {
        return signal.isSleeping() && wakeOnPush.load (std::memory_order_relaxed);
    }

private:
    struct Cell
    {
        std::atomic<juce::uint64> sequence{0};
        Job job;
    };

    bool pop (Job& job) noexcept;
    void drop (const Job& job) noexcept;
    void wakeIfNeeded() noexcept;
    bool reserve (juce::uint64 count, juce::uint64& start) noexcept;
    void put (juce::uint64 position, const Job& job) noexcept;
    WakeBatch* gatheringBatch() const noexcept;
    void publishGathered (WakeBatch& batch) noexcept;

    const Handler handler;
    const Handler onDropped;
    std::unique_ptr<Cell[]> cells;
    std::atomic<juce::uint64> pushPosition{0};
    juce::uint64 popPosition = 0; // guarded by runLock
    std::atomic<juce::uint64> drops{0};
    juce::uint64 dropsReported = 0; // guarded by runLock

    bool isEmpty() noexcept;

    std::mutex runLock;
    WakeSignal signal;
    std::atomic<bool> wakeOnPush{false}; // the worker sleeps for good (or blockPollMs), not for pollMs
    std::atomic<bool> blocksExpected{false};
    std::atomic<bool> wakeOwed{false}; // a scope of Wake::byNextPass left its wake to the next pass
    std::atomic<bool> stopping{false};
    std::thread worker;

    JUCE_DECLARE_NON_COPYABLE (LinkJobQueue)
};
