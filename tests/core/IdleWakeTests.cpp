// The threads of an instance sleep while there is nothing to do, and wake
// at once when a sender (the audio thread above all) hands them work.
#include "AllocationGuard.h"
#include "LockGuard.h"
#include "MidiTestSupport.h"
#include "ProcessorTestSupport.h"
#include "SystemCallGuard.h"
#include "core/AudioThread.h"
#include "core/LinkJobQueue.h"
#include "core/MidiOutScheduler.h"
#include "support/TestHome.h"

#include <chrono>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

namespace idle_wake_tests
{
namespace
{
using vorlix::test::RecordingOutput;

// Each thread given has stopped looking for work on its own: it sleeps
// until woken.
template <typename... Threads>::testing::AssertionResult asleep (const Threads&... threads)
{
    if (vorlix::test::pumpUntil ([&] { return (threads.sleepsUntilWoken() && ...); }, 10000))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "a thread never went to sleep";
}

constexpr int countMs = 2000;
// "A few times a second" at most, over the whole count.
constexpr juce::uint64 mostWakeUps = 4;
// How late a woken scheduler's message may leave. A scheduler that the
// hand-over does not wake sends it at its own next look: a minute later
// (the time it sleeps for with nothing due sooner), or never. A loaded
// machine delays a woken thread by its scheduler's period, some tens of
// ms, and a frozen one (tools/freeze-run.sh) by 120 ms at a time: half the
// minute is past any load and short of the fault.
constexpr double lateOnALoadedMachineMs = 30000.0;

// Each thread idles its own way at once, and all are counted over the same
// two seconds: a scheduler without an output, one with an output and
// nothing queued, one with a message due only in a minute, a job queue,
// and a whole instance with the synthesizer's ports open.
TEST (IdleWake, ThreadsWithNothingDueSleepThrough)
{
    auto& clock = MidiOutScheduler::systemClock();
    RecordingOutput output;
    MidiOutScheduler noOutput, nothingQueued, dueLater;
    nothingQueued.setOutput (&output);
    dueLater.setOutput (&output);
    const juce::uint8 note[] = {0x90, 60, 100};
    dueLater.sendMessage (clock.nowMs() + 60000.0, note, 3);
    LinkJobQueue jobs ([] (const LinkJobQueue::Job&) {});
    jobs.start();
    vorlix::test::SimulatorProcessor instance;
    ASSERT_TRUE (instance.link().midiPorts->outputOpen().load());

    // Start-up traffic settles, and the threads stop looking for more.
    ASSERT_TRUE (asleep (noOutput, nothingQueued, dueLater, jobs, instance.link().midiPorts->getScheduler(),
                         instance.link().worker().queue()));
    struct Counted
    {
        const char* name;
        std::function<juce::uint64()> wakeUps;
        juce::uint64 before = 0;
    };
    std::vector<Counted> threads{
        {"scheduler without output", [&] { return noOutput.wakeUps(); }},
        {"scheduler, nothing queued", [&] { return nothingQueued.wakeUps(); }},
        {"scheduler, message due in a minute", [&] { return dueLater.wakeUps(); }},
        {"job queue", [&] { return jobs.wakeUps(); }},
        {"instance's scheduler", [&] { return instance.link().midiPorts->getScheduler().wakeUps(); }},
        {"instance's job queue", [&] { return instance.link().worker().queue().wakeUps(); }},
    };
    for (auto& t : threads)
        t.before = t.wakeUps();
    std::this_thread::sleep_for (std::chrono::milliseconds (countMs));
    for (auto& t : threads)
        EXPECT_LE (t.wakeUps() - t.before, mostWakeUps) << t.name;
    EXPECT_EQ (output.count(), 0u);
}

// A message handed over from an audio thread wakes the sleeping scheduler
// when it is due before the scheduler's own wake time, and leaves at its
// time when later: also while the scheduler sleeps towards a later message.
TEST (IdleWake, AMessageFromTheAudioThreadWakesTheSchedulerWhenDueFirst)
{
    struct Case
    {
        const char* name;
        double alreadyQueuedInMs; // < 0: nothing queued
        double dueInMs;
    };
    const Case cases[] = {
        {"nothing queued, due now", -1.0, 0.0},
        {"a message due in a minute, due now", 60000.0, 0.0},
        {"nothing queued, due in 150 ms", -1.0, 150.0},
        {"a message due in a minute, due in 150 ms", 60000.0, 150.0},
    };
    auto& clock = MidiOutScheduler::systemClock();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        RecordingOutput output (&clock);
        MidiOutScheduler scheduler;
        scheduler.setOutput (&output);
        const juce::uint8 later[] = {0x90, 1, 1}, note[] = {0x90, 60, 100};
        if (c.alreadyQueuedInMs >= 0.0)
            scheduler.sendMessage (clock.nowMs() + c.alreadyQueuedInMs, later, 3);
        // It has stopped looking for more after the set-up: it sleeps.
        ASSERT_TRUE (asleep (scheduler));

        double handedAt = 0.0;
        size_t allocations = 0;
        std::thread audio (
            [&]
            {
                const AudioThread::Scope marked;
                vorlix::test::AllocationGuard guard;
                handedAt = clock.nowMs();
                EXPECT_TRUE (scheduler.sendMessage (handedAt + c.dueInMs, note, 3));
                allocations = guard.count();
            });
        audio.join();
        EXPECT_EQ (allocations, 0u);
        ASSERT_TRUE (
            vorlix::test::pumpUntil ([&] { return output.count() == 1; }, (int)(c.dueInMs + lateOnALoadedMachineMs)));
        const auto leftAfter = output.timesSoFar()[0] - handedAt;
        EXPECT_GE (leftAfter, c.dueInMs);
        // On its time (a loaded machine may be late), not at the next queued
        // one's a minute later.
        EXPECT_LT (leftAfter, c.dueInMs + lateOnALoadedMachineMs);
        EXPECT_EQ (output.take()[0], (vorlix::test::Bytes{0x90, 60, 100}));
    }
}

// Messages due far ahead, from the audio thread, one at a time: each finds
// the scheduler asleep until a later message's time, yet the ring never
// fills, since a sender that finds it half full wakes the scheduler.
TEST (IdleWake, AFillingRingWakesTheSchedulerBeforeItDrops)
{
    RecordingOutput output;
    constexpr int cells = 16;
    MidiOutScheduler scheduler (MidiOutScheduler::systemClock(), MidiOutScheduler::Threading::ownThread, cells);
    scheduler.setOutput (&output);
    const juce::uint8 note[] = {0x90, 60, 100};
    scheduler.sendMessage (scheduler.now() + 60000.0, note, 3);
    ASSERT_TRUE (asleep (scheduler));

    const AudioThread::Scope marked;
    for (int i = 0; i < 4 * cells; ++i)
    {
        scheduler.sendMessage (scheduler.now() + 61000.0, note, 3);
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    EXPECT_EQ (scheduler.droppedOnAudioThread(), 0u);
    EXPECT_EQ (output.count(), 0u);
    EXPECT_EQ (scheduler.clearPending(), 4 * cells + 1);
}

// A job pushed from an audio thread wakes the sleeping worker, without an
// allocation on the pusher's side.
TEST (IdleWake, AJobFromTheAudioThreadWakesTheWorker)
{
    std::atomic<int> ran{0};
    LinkJobQueue queue ([&] (const LinkJobQueue::Job& job) { ran += job.a; });
    queue.start();
    for (int round = 1; round <= 3; ++round)
    {
        // It has stopped looking for more: it sleeps.
        ASSERT_TRUE (asleep (queue));
        size_t allocations = 0;
        std::thread audio (
            [&]
            {
                const AudioThread::Scope marked;
                vorlix::test::AllocationGuard guard;
                EXPECT_TRUE (queue.push ({0, 1, 0, 0}));
                allocations = guard.count();
            });
        audio.join();
        EXPECT_EQ (allocations, 0u);
        EXPECT_TRUE (vorlix::test::pumpUntil ([&] { return ran.load() == round; }, 10000)) << "round " << round;
    }
}
// Within a block's pass the audio thread leaves the sleeping threads be and
// wakes each once when the pass ends (the outermost of nested passes), with
// no allocation; what it handed over then leaves at once.
TEST (IdleWake, ABlocksWorkWakesTheSleepingThreadsWhenItsPassEnds)
{
    auto& clock = MidiOutScheduler::systemClock();
    for (const bool nested : {false, true})
    {
        SCOPED_TRACE (nested ? "nested passes" : "one pass");
        RecordingOutput output (&clock);
        MidiOutScheduler scheduler;
        scheduler.setOutput (&output);
        std::atomic<int> ran{0};
        LinkJobQueue jobs ([&] (const LinkJobQueue::Job& job) { ran += job.a; });
        jobs.start();
        // Both have stopped looking for more: they sleep.
        ASSERT_TRUE (asleep (scheduler, jobs));
        const auto sendsBefore = scheduler.wakeUps();
        const auto jobsBefore = jobs.wakeUps();

        constexpr int count = 8;
        const juce::uint8 note[] = {0x90, 60, 100};
        juce::uint64 sendWakesInPass = 0, jobWakesInPass = 0;
        size_t allocations = 0;
        double endedAt = 0.0;
        std::thread audio (
            [&]
            {
                const AudioThread::Scope marked;
                vorlix::test::AllocationGuard guard;
                std::optional<MidiOutScheduler::WakeBatch> outerSends;
                std::optional<LinkJobQueue::WakeBatch> outerJobs;
                if (nested)
                {
                    outerSends.emplace (scheduler);
                    outerJobs.emplace (jobs);
                }
                {
                    const MidiOutScheduler::WakeBatch sends (scheduler);
                    const LinkJobQueue::WakeBatch pushes (jobs);
                    for (int i = 0; i < count; ++i)
                    {
                        EXPECT_TRUE (scheduler.sendMessage (clock.nowMs(), note, 3));
                        EXPECT_TRUE (jobs.push ({0, 1, 0, 0}));
                    }
                    allocations = guard.count();
                    std::this_thread::sleep_for (std::chrono::milliseconds (50));
                    sendWakesInPass = scheduler.wakeUps() - sendsBefore;
                    jobWakesInPass = jobs.wakeUps() - jobsBefore;
                }
                if (nested)
                {
                    std::this_thread::sleep_for (std::chrono::milliseconds (50));
                    sendWakesInPass += scheduler.wakeUps() - sendsBefore;
                    jobWakesInPass += jobs.wakeUps() - jobsBefore;
                }
                outerSends.reset();
                outerJobs.reset();
                endedAt = clock.nowMs();
            });
        audio.join();
        EXPECT_EQ (allocations, 0u);
        EXPECT_EQ (sendWakesInPass, 0u);
        EXPECT_EQ (jobWakesInPass, 0u);
        ASSERT_TRUE (vorlix::test::pumpUntil ([&] { return output.count() == (size_t)count && ran.load() == count; },
                                              (int)lateOnALoadedMachineMs));
        EXPECT_LT (output.timesSoFar().front() - endedAt, lateOnALoadedMachineMs);
    }
}

// A host that processes blocks on a thread automates between them on the
// same thread. Its automation makes no system call there, the wake of the
// sleeping threads included: while the host processes, the wake is the next
// block's (which makes its own anyway), and should no block follow, the
// threads look by themselves. Once the host has suspended the instance,
// automation on that thread wakes them at once. Either way the values reach
// the synthesizer.
TEST (IdleWake, AutomationBetweenBlocksMakesNoSystemCallAndStillArrives)
{
    vorlix::test::SimulatorProcessor s;
    auto& p = *s.processor;
    auto& link = s.link();
    auto& scheduler = link.midiPorts->getScheduler();
    constexpr int rate = 48000, blockSize = 256, osc1Level = 23;
    const int hLevel = p.parameterToHost[(size_t)osc1Level];
    p.setRateAndBufferSizeDetails (rate, blockSize);
    p.prepareToPlay (rate, blockSize);
    const auto levelAtSynthesizer = [&]
    {
        const auto image = s.sim.getEditBuffer();
        return ProgramImage::readValue (image.getRawDataPointer(), ProgramImage::size, osc1Level);
    };
    const auto automate = [&] (int value) { p.setParameter (hLevel, (float)value / 127.0f); };

    std::atomic<int> stage{0};
    size_t calls = 0, locks = 0;
    bool slept = false;
    std::thread host (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            const auto block = [&]
            {
                buffer.clear();
                midi.clear();
                p.processBlock (buffer, midi);
                std::this_thread::sleep_for (std::chrono::milliseconds (1)); // the host's pace
            };
            // Blocks that hand nothing over: both threads stop looking for work.
            block();
            for (int k = 0; k < 10000 && !slept; ++k)
            {
                block();
                slept = scheduler.sleepsUntilWoken() && link.worker().queue().sleepsUntilWoken();
            }
            for (int round = 0; round < 20; ++round)
            {
                {
                    vorlix::test::SystemCallGuard guardCalls;
                    vorlix::test::LockGuard guardLocks;
                    for (int k = 0; k < 8; ++k)
                        automate (10 + round + k);
                    calls += guardCalls.count();
                    locks += guardLocks.count();
                }
                block();
            }
            // The last automation, and no block after it.
            {
                vorlix::test::SystemCallGuard guardCalls;
                automate (100);
                calls += guardCalls.count();
            }
            stage = 1;
            while (stage.load() == 1)
                std::this_thread::yield();
            // Suspended: the same thread's automation is served at once.
            automate (110);
            stage = 3;
        });
    EXPECT_TRUE (vorlix::test::pumpUntil ([&] { return stage.load() == 1; }, 60000));
    EXPECT_TRUE (slept);
    EXPECT_EQ (calls, 0u);
    if (vorlix::test::LockGuard::available())
    {
        EXPECT_EQ (locks, 0u);
    }
    EXPECT_TRUE (vorlix::test::pumpUntil ([&] { return levelAtSynthesizer() == 100; }, vorlix::test::linkTimeoutMs));

    p.releaseResources();
    EXPECT_TRUE (asleep (scheduler, link.worker().queue()));
    stage = 2;
    host.join();
    EXPECT_TRUE (vorlix::test::pumpUntil ([&] { return levelAtSynthesizer() == 110; }, vorlix::test::linkTimeoutMs));
}
} // namespace
} // namespace idle_wake_tests
