// JUCE's plug-in message thread in the built .so files, as a host loads them:
// it sleeps while an instance idles, wakes for each message (a timer's
// among them), and stops at once when the host drives the loop itself or
// unloads the instance, also in the middle of a burst of messages.
//
// The thread is told from the process's others by what the client does on
// each effEditIdle: it stops it, dispatches on the host's thread, and starts
// a new one. Its wake-ups are its voluntary context switches, each a time it
// went to sleep and was woken (/proc/self/task/<id>/status).
#include "host/MessageThreadProbe.h"
#include "host/RawVstHost.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace message_thread_tests
{
namespace
{
using vorlix::test::RawVstHost;

constexpr int countMs = 2000;
// "At most a few" over the whole count: the thread's own wait times out
// once in two seconds.
constexpr long mostIdleWakeUps = 4;
// How long the probe's ticks of the count may take to come on a loaded
// machine: ten times the count.
constexpr int ticksTimeoutMs = 10 * countMs;

std::string probePath()
{
    return std::string (VORLIX_TEST_PLUGIN_DIR) + "/VorlixMessageThreadProbe.so";
}

std::set<std::string> entriesOf (const char* folder)
{
    std::set<std::string> names;
    if (auto* dir = ::opendir (folder))
    {
        while (auto* entry = ::readdir (dir))
            if (entry->d_name[0] != '.')
                names.insert (entry->d_name);
        ::closedir (dir);
    }
    return names;
}

std::set<std::string> threadIds()
{
    return entriesOf ("/proc/self/task");
}

// -1 when the thread has gone.
long wakeUpsOf (const std::string& threadId)
{
    std::ifstream status ("/proc/self/task/" + threadId + "/status");
    for (std::string line; std::getline (status, line);)
        if (line.rfind ("voluntary_ctxt_switches:", 0) == 0)
            return std::stol (line.substr (line.find (':') + 1));
    return -1;
}

// The instance's message thread: the one thread that an effEditIdle starts
// anew while the one before ends. A call may also start a thread that the
// instance's start-up left to the message thread (JUCE's timer thread, say),
// so the host calls again until one starts and one ends; empty if none did.
std::string messageThreadOf (RawVstHost& host)
{
    for (int call = 0; call < 5; ++call)
    {
        const auto before = threadIds();
        host.dispatch (effEditIdle);
        const auto after = threadIds();
        std::vector<std::string> started, ended;
        std::set_difference (after.begin(), after.end(), before.begin(), before.end(), std::back_inserter (started));
        std::set_difference (before.begin(), before.end(), after.begin(), after.end(), std::back_inserter (ended));
        if (started.size() == 1 && ended.size() == 1)
            return started.front();
    }
    return {};
}

void resume (RawVstHost& host)
{
    host.dispatch (effSetSampleRate, 0, 0, nullptr, 48000.0f);
    host.dispatch (effSetBlockSize, 0, 512);
    host.dispatch (effMainsChanged, 0, 1);
}

intptr_t askProbe (RawVstHost& probe, int index)
{
    return probe.dispatch (effVendorSpecific, index);
}

bool waitFor (const std::function<bool()>& done, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return true;
}

// Ends the process, naming the step, when a step does not end in time: a
// hung unload would otherwise hold the test until ctest's timeout, silent.
class Watchdog
{
public:
    explicit Watchdog (int stepTimeoutMs) : timeout (stepTimeoutMs)
    {
        watcher = std::thread (
            [this]
            {
                std::unique_lock<std::mutex> l (lock);
                while (!finished)
                    if (!changed.wait_until (l, deadline, [this] { return finished || stepped; }))
                    {
                        std::fprintf (stderr, "Hung for %d ms in: %s\n", timeout, step.c_str());
                        std::abort();
                    }
                    else
                        stepped = false;
            });
    }

    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> l (lock);
            finished = true;
        }
        changed.notify_all();
        watcher.join();
    }

    void startStep (std::string what)
    {
        {
            std::lock_guard<std::mutex> l (lock);
            step = std::move (what);
            deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeout);
            stepped = true;
        }
        changed.notify_all();
    }

private:
    const int timeout;
    std::mutex lock;
    std::condition_variable changed;
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() + std::chrono::hours (1);
    std::string step = "setting up";
    bool finished = false, stepped = false;
    std::thread watcher;
};
} // namespace

// Both deliverables idle beside the probe, whose 50 ms timer ticks on its
// message thread, all counted over the same two seconds: the idle threads
// sleep through, the probe's wakes once for each tick, and the ticks keep
// their time.
TEST (PluginMessageThread, SleepsWhileIdleAndWakesForEachTimerCallback)
{
    struct Loaded
    {
        const char* name;
        std::unique_ptr<RawVstHost> host;
        std::string thread;
        long before = 0;
    };
    Loaded loaded[] = {
        {"VorlixInstrument", std::make_unique<RawVstHost> (vorlix::test::pluginPath ("VorlixInstrument")), {}, 0},
        {"VorlixControl", std::make_unique<RawVstHost> (vorlix::test::pluginPath ("VorlixControl")), {}, 0},
        {"probe", std::make_unique<RawVstHost> (probePath()), {}, 0},
    };
    for (auto& l : loaded)
    {
        ASSERT_TRUE (l.host->isLoaded()) << l.name << ": " << l.host->loadError();
        resume (*l.host);
        l.thread = messageThreadOf (*l.host);
        ASSERT_FALSE (l.thread.empty()) << l.name;
    }
    auto& probe = *loaded[2].host;

    const auto ticksBefore = askProbe (probe, vorlix::test::probeTicksIndex);
    for (auto& l : loaded)
        l.before = wakeUpsOf (l.thread);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for (std::chrono::milliseconds (countMs));
    const auto ticks = askProbe (probe, vorlix::test::probeTicksIndex) - ticksBefore;
    const auto countedMs =
        std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - start);
    std::vector<long> wakeUps;
    for (auto& l : loaded)
        wakeUps.push_back (wakeUpsOf (l.thread) - l.before);

    EXPECT_LE (wakeUps[0], mostIdleWakeUps) << loaded[0].name;
    EXPECT_LE (wakeUps[1], mostIdleWakeUps) << loaded[1].name;
    // Never more than one tick each 50 ms of the count (a loaded machine
    // only makes them fewer), and they keep coming: three quarters of the
    // count's ticks arrive, waited for as long as a loaded machine takes.
    // A thread that sleeps through its timers ticks only when something
    // else wakes it, or never.
    const auto onTime = (long)countedMs.count() / vorlix::test::probeTimerMs;
    EXPECT_LE (ticks, onTime + 1) << "in " << countedMs.count() << " ms";
    EXPECT_LE (wakeUps[2], ticks + mostIdleWakeUps) << "the probe's thread, for " << ticks << " ticks";
    EXPECT_TRUE (waitFor ([&]
                          { return askProbe (probe, vorlix::test::probeTicksIndex) - ticksBefore >= onTime * 3 / 4; },
                          ticksTimeoutMs))
        << "ticks stopped";
}

// A hundred times in one process: the instrument loaded, its loop driven
// once by the host (which stops and starts the message thread), the probe
// loaded with a burst of messages running, and both unloaded, the probe in
// the middle of its burst. Each step ends in time, and the process is left
// with the threads and descriptors it had after the first round.
TEST (PluginMessageThread, LoadingAndUnloadingAHundredTimesNeitherHangsNorLeaks)
{
    constexpr int rounds = 100;
    Watchdog watchdog (30000);
    size_t threadsAfterFirst = 0, descriptorsAfterFirst = 0;
    for (int round = 1; round <= rounds; ++round)
    {
        const auto at = " (round " + std::to_string (round) + ")";
        {
            watchdog.startStep ("loading the instrument" + at);
            auto instrument = std::make_unique<RawVstHost> (vorlix::test::pluginPath ("VorlixInstrument"));
            ASSERT_TRUE (instrument->isLoaded()) << instrument->loadError();
            resume (*instrument);
            watchdog.startStep ("the instrument's effEditIdle" + at);
            instrument->dispatch (effEditIdle);

            watchdog.startStep ("loading the probe" + at);
            auto probe = std::make_unique<RawVstHost> (probePath());
            ASSERT_TRUE (probe->isLoaded()) << probe->loadError();
            ASSERT_EQ (askProbe (*probe, vorlix::test::probeBurstIndex), 1);
            ASSERT_TRUE (waitFor ([&] { return askProbe (*probe, vorlix::test::probeBurstRunIndex) >= 100; }, 10000))
                << "the burst's messages run" << at;

            watchdog.startStep ("unloading the probe in a burst" + at);
            probe.reset();
            watchdog.startStep ("unloading the instrument" + at);
            instrument.reset();
        }
        if (round == 1)
        {
            threadsAfterFirst = threadIds().size();
            descriptorsAfterFirst = entriesOf ("/proc/self/fd").size();
        }
    }
    EXPECT_EQ (threadIds().size(), threadsAfterFirst);
    EXPECT_EQ (entriesOf ("/proc/self/fd").size(), descriptorsAfterFirst);
}
} // namespace message_thread_tests
