// The hand-over from audio threads to the link's worker: jobs run in the
// order pushed, a full ring drops and counts, and many pushers lose nothing
// that fits.
#include "core/AudioThread.h"
#include "core/LinkJobQueue.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace link_job_queue_tests
{
namespace
{
// A dropped job is never dropped unsaid: the pusher's thread is told what it
// was, and the run that empties the ring ends with one droppedJobs job that
// counts the drops since the last.
TEST (LinkJobQueue, RunsJobsInOrderAndDropsWhatFindsTheRingFull)
{
    std::vector<int> ran, droppedOnes, reports;
    LinkJobQueue queue (
        [&] (const LinkJobQueue::Job& job)
        {
            if (job.kind == LinkJobQueue::droppedJobs)
                reports.push_back (job.a);
            else
                ran.push_back (job.a);
        },
        [&] (const LinkJobQueue::Job& job) { droppedOnes.push_back (job.a); });
    for (int i = 0; i < LinkJobQueue::capacity + 3; ++i)
        queue.push ({1, i});
    EXPECT_EQ (queue.dropped(), 3u);
    const auto last = LinkJobQueue::capacity;
    EXPECT_EQ (droppedOnes, (std::vector<int>{last, last + 1, last + 2}));
    EXPECT_TRUE (reports.empty());
    EXPECT_EQ (queue.run(), LinkJobQueue::capacity);
    ASSERT_EQ ((int)ran.size(), LinkJobQueue::capacity);
    for (int i = 0; i < LinkJobQueue::capacity; ++i)
        ASSERT_EQ (ran[(size_t)i], i);
    EXPECT_EQ (reports, std::vector<int>{3});

    // Room again once the worker has taken them; the drops were told once.
    EXPECT_TRUE (queue.push ({1, -1}));
    EXPECT_EQ (queue.run(), 1);
    EXPECT_EQ (queue.run(), 0);
    EXPECT_EQ (reports, std::vector<int>{3});
}

// Jobs handed inside a pass enter the ring when it ends, or before a push
// of the pass (which they precede), or when they fill the pass's room: in
// the order handed and pushed, none lost. A ring without room for them all
// takes what fits and drops and counts the rest.
TEST (LinkJobQueue, JobsHandedInAPassEnterInOrderWhenItEnds)
{
    std::vector<int> ran;
    LinkJobQueue queue (
        [&] (const LinkJobQueue::Job& job)
        {
            if (job.kind != LinkJobQueue::droppedJobs)
                ran.push_back (job.a);
        });
    constexpr int many = LinkJobQueue::WakeBatch::gatheredJobs + 6;
    {
        const LinkJobQueue::WakeBatch pass (queue);
        queue.hand ({1, 1});
        queue.hand ({1, 2});
        EXPECT_EQ (queue.run(), 0);
        EXPECT_TRUE (queue.push ({1, 3}));
        EXPECT_EQ (queue.run(), 3);
        {
            const LinkJobQueue::WakeBatch inner (queue);
            for (int i = 4; i <= many; ++i)
                queue.hand ({1, i});
        }
        EXPECT_EQ (queue.run(), LinkJobQueue::WakeBatch::gatheredJobs); // the room filled once
    }
    EXPECT_EQ (queue.run(), many - 3 - LinkJobQueue::WakeBatch::gatheredJobs);
    std::vector<int> expected;
    for (int i = 1; i <= many; ++i)
        expected.push_back (i);
    EXPECT_EQ (ran, expected);

    ran.clear();
    for (int i = 0; i < LinkJobQueue::capacity - 2; ++i)
        ASSERT_TRUE (queue.push ({1, i}));
    {
        const LinkJobQueue::WakeBatch pass (queue);
        for (int i = 0; i < 5; ++i)
            queue.hand ({1, -1 - i});
    }
    EXPECT_EQ (queue.dropped(), 3u);
    EXPECT_EQ (queue.run(), LinkJobQueue::capacity);
    EXPECT_EQ (ran.back(), -2);
    EXPECT_EQ (queue.dropped(), 3u);
}

TEST (LinkJobQueue, TheWorkerTakesWhatManyThreadsPush)
{
    constexpr int pushers = 4, perPusher = 20000;
    std::vector<std::vector<int>> seen (pushers);
    std::atomic<int> total{0};
    LinkJobQueue queue (
        [&] (const LinkJobQueue::Job& job)
        {
            if (job.kind == LinkJobQueue::droppedJobs)
                return; // the refused pushes, which were retried
            seen[(size_t)job.a].push_back (job.b);
            ++total;
        });
    queue.start();

    std::vector<std::thread> threads;
    for (int p = 0; p < pushers; ++p)
        threads.emplace_back (
            [&, p]
            {
                for (int i = 0; i < perPusher; ++i)
                    while (!queue.push ({1, p, i}))
                        std::this_thread::yield();
            });
    for (auto& t : threads)
        t.join();
    while (total.load() < pushers * perPusher)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    queue.stop();

    // Each pusher's jobs arrive in its own order; a refused push was retried.
    for (int p = 0; p < pushers; ++p)
    {
        ASSERT_EQ ((int)seen[(size_t)p].size(), perPusher);
        for (int i = 0; i < perPusher; ++i)
            ASSERT_EQ (seen[(size_t)p][(size_t)i], i);
    }
}
} // namespace

// A host may process audio on a thread and close the plug-in on the same
// one: draining the queue there runs the jobs as on any other thread, and a
// job that would hand work over again (it asks whether it runs on an audio
// thread) does it itself instead of filling the queue for ever.
TEST (LinkJobQueue, RunOnAMarkedThreadRunsJobsUnmarked)
{
    std::vector<bool> ranMarked;
    LinkJobQueue* self = nullptr;
    LinkJobQueue queue (
        [&] (const LinkJobQueue::Job& job)
        {
            ranMarked.push_back (AudioThread::isCurrent());
            if (AudioThread::isCurrent() && job.a < 3)
                self->push ({1, job.a + 1}); // would come back again and again
        });
    self = &queue;

    // The test's thread runs the other tests after this one: its mark ends
    // with the test.
    const bool markedBefore = AudioThread::isCurrent();
    {
        const AudioThread::Scope marked;
        ASSERT_TRUE (queue.push ({1, 0}));
        EXPECT_EQ (queue.run(), 1);
        EXPECT_EQ (ranMarked, std::vector<bool>{false});
        EXPECT_TRUE (AudioThread::isCurrent()); // the mark is back afterwards
    }
    EXPECT_EQ (AudioThread::isCurrent(), markedBefore);
}
} // namespace link_job_queue_tests
