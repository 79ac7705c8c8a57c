// Handing MIDI to the outbound scheduler from the audio thread, and how fast
// the scheduler sends compared with a DIN cable.
#include "Summary.h"
#include "core/AudioThread.h"
#include "core/MIDI_PORTS_Control.h"
#include "core/VirtualMidiBus.h"

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <new>
#include <thread>
#include <vector>

// Counts every allocation in this binary, to show the audio thread's
// hand-over makes none.
namespace
{
std::atomic<size_t> allocations{0};
}

// Out of line: inlined, the compiler sees malloc's memory released by
// operator delete, or free release what operator new returned, and takes
// either for a mismatch.
[[gnu::noinline]] void* operator new (std::size_t size)
{
    ++allocations;
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete (void* p) noexcept
{
    std::free (p);
}
[[gnu::noinline]] void operator delete (void* p, std::size_t) noexcept
{
    std::free (p);
}

namespace
{
constexpr int batch = 1000; // messages handed over between two drains

struct CountingOutput : MidiOutputPort
{
    size_t messages = 0;
    void sendMessageNow (const juce::uint8*, int) override { ++messages; }
};

void BM_HandOverOneMessage (benchmark::State& state)
{
    MidiOutScheduler scheduler (MidiOutScheduler::systemClock(), MidiOutScheduler::Threading::manual);
    const juce::uint8 message[] = {0x90, 60, 100};
    size_t allocated = 0;
    for (auto _ : state)
    {
        const auto before = allocations.load();
        for (int i = 0; i < batch; ++i)
            scheduler.sendMessage (scheduler.now(), message, 3);
        allocated += allocations.load() - before;
        state.PauseTiming();
        scheduler.clearPending();
        state.ResumeTiming();
    }
    state.SetItemsProcessed (state.iterations() * batch);
    state.counters["ns_per_msg"] = benchmark::Counter ((double)state.iterations() * batch,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs"] = (double)allocated;
}
BENCHMARK (BM_HandOverOneMessage)->Unit (benchmark::kMicrosecond);

using namespace vorlix::bench;
constexpr double threeBytes = 3.0;
VORLIX_SUMMARY_ROW ({"BM_HandOverOneMessage", "Scheduler hand-over, one 3-byte message",
                     Figure::secondsIn ("ns_per_msg"), Yardstick::dinWire (threeBytes)});

// The same through the port layer, as the audio thread's host thru does.
void BM_SendMessageAtFromTheAudioThread (benchmark::State& state)
{
    VirtualMidiBus bus;
    bus.addOutputDevice ("SIM Out", {});
    MIDI_PORTS_Control ports (PluginKind::instrument, bus.createBackend(), MidiOutScheduler::systemClock(),
                              MidiOutScheduler::Threading::manual);
    ports.refreshDeviceList (false);
    ports.openMidiPort (false, 0, nullptr);
    const juce::MidiMessage message (0x90, 60, 100);
    size_t allocated = 0;
    for (auto _ : state)
    {
        const auto before = allocations.load();
        for (int i = 0; i < batch; ++i)
            ports.sendMessageAt (message, i & 1, 30, 48000.0);
        allocated += allocations.load() - before;
        state.PauseTiming();
        ports.getScheduler().clearPending();
        state.ResumeTiming();
    }
    state.counters["ns_per_msg"] = benchmark::Counter ((double)state.iterations() * batch,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs"] = (double)allocated;
}
BENCHMARK (BM_SendMessageAtFromTheAudioThread)->Unit (benchmark::kMicrosecond);
VORLIX_SUMMARY_ROW ({"BM_SendMessageAtFromTheAudioThread", "Port layer send from the audio thread, one message",
                     Figure::secondsIn ("ns_per_msg"), Yardstick::dinWire (threeBytes)});

// Hand-over, ordering and sending of 3-byte messages (and of NRPN parameter
// records), against a DIN cable's 1041.7 three-byte messages a second.
void throughput (benchmark::State& state, bool parameters)
{
    CountingOutput output;
    MidiOutScheduler scheduler (MidiOutScheduler::systemClock(), MidiOutScheduler::Threading::manual);
    scheduler.setOutput (&output);
    const juce::uint8 message[] = {0xb0, 7, 100};
    for (auto _ : state)
    {
        for (int i = 0; i < batch; ++i)
        {
            if (parameters)
                scheduler.sendParameter (scheduler.now(), 40, 300, i, 1);
            else
                scheduler.sendMessage (scheduler.now(), message, 3);
        }
        const auto target = output.messages + (size_t)batch;
        while (output.messages < target)
            scheduler.runOnce();
    }
    constexpr double dinMessagesPerSecond = 31250.0 / 10.0 / 3.0;
    state.counters["msgs_per_s"] = benchmark::Counter ((double)state.iterations() * batch, benchmark::Counter::kIsRate);
    state.counters["x_DIN"] =
        benchmark::Counter ((double)state.iterations() * batch / dinMessagesPerSecond, benchmark::Counter::kIsRate);
}
void BM_SchedulerThroughput (benchmark::State& state)
{
    throughput (state, false);
}
void BM_SchedulerThroughputNrpnShortForm (benchmark::State& state)
{
    throughput (state, true);
}
BENCHMARK (BM_SchedulerThroughput)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_SchedulerThroughputNrpnShortForm)->Unit (benchmark::kMicrosecond);
VORLIX_SUMMARY_ROW ({"BM_SchedulerThroughput", "Scheduler, 1000 3-byte messages sent", Figure::time(),
                     Yardstick::dinWire (batch* threeBytes)});
VORLIX_SUMMARY_ROW ({"BM_SchedulerThroughputNrpnShortForm", "Scheduler, 1000 parameter changes sent (short form)",
                     Figure::time(), Yardstick::dinWire (batch* threeBytes)});

// A message due now, handed over from the audio thread while the sending
// thread sleeps (it has stopped looking for more): from the hand-over to
// the device, and what the hand-over itself cost the audio thread, which
// then wakes the sending thread.
struct TimedOutput : MidiOutputPort
{
    std::atomic<double> sentAt{0.0};
    void sendMessageNow (const juce::uint8*, int) override { sentAt = juce::Time::getMillisecondCounterHiRes(); }
};

double percentile (std::vector<double> v, double p)
{
    std::sort (v.begin(), v.end());
    return v[std::min (v.size() - 1, (size_t)(p * (double)v.size()))];
}

void BM_WakeToSend (benchmark::State& state)
{
    // Enough for a 99th percentile that is not simply the longest: one
    // late wake of the machine's in 60 would make it so.
    constexpr int samples = 200;
    TimedOutput output;
    MidiOutScheduler scheduler;
    scheduler.setOutput (&output);
    const juce::uint8 message[] = {0x90, 60, 100};
    std::vector<double> latencies, handOvers;
    juce::uint64 wakeUps = 0;
    for (auto _ : state)
    {
        const AudioThread::Scope audio;
        for (int i = 0; i < samples; ++i)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds ((int)MidiOutScheduler::lingerMs + 20));
            output.sentAt = 0.0;
            const auto wokenBefore = scheduler.wakeUps();
            const double handedAt = juce::Time::getMillisecondCounterHiRes();
            scheduler.sendMessage (handedAt, message, 3);
            const double returnedAt = juce::Time::getMillisecondCounterHiRes();
            while (output.sentAt.load() == 0.0)
                std::this_thread::yield();
            latencies.push_back (output.sentAt.load() - handedAt);
            handOvers.push_back (returnedAt - handedAt);
            wakeUps += scheduler.wakeUps() - wokenBefore;
        }
    }
    state.counters["medianSeconds"] = percentile (latencies, 0.5) * 1.0e-3;
    state.counters["p99Seconds"] = percentile (latencies, 0.99) * 1.0e-3;
    state.counters["maxSeconds"] = percentile (latencies, 1.0) * 1.0e-3;
    state.counters["handOverMedianSeconds"] = percentile (handOvers, 0.5) * 1.0e-3;
    state.counters["handOverMaxSeconds"] = percentile (handOvers, 1.0) * 1.0e-3;
    state.counters["wakeUpsPerMessage"] = (double)wakeUps / (double)latencies.size();
}
BENCHMARK (BM_WakeToSend)->Iterations (1)->Unit (benchmark::kMillisecond);
const auto todaysPoll = Yardstick::period (MidiOutScheduler::busyPollMs * 1.0e-3, "a 1 ms poll");
VORLIX_SUMMARY_ROW ({"BM_WakeToSend", "Scheduler asleep, message due now from the audio thread: to the device, median",
                     Figure::secondsIn ("medianSeconds"), todaysPoll, Goal::ratio (0.2)});
VORLIX_SUMMARY_ROW ({"BM_WakeToSend", "The same, 99th percentile (of 200)", Figure::secondsIn ("p99Seconds"),
                     todaysPoll, Goal::ratio (1.0)});
VORLIX_SUMMARY_ROW ({"BM_WakeToSend", "The same, longest", Figure::secondsIn ("maxSeconds"), todaysPoll});
VORLIX_SUMMARY_ROW ({"BM_WakeToSend", "The same: the audio thread's hand-over that wakes it, median",
                     Figure::secondsIn ("handOverMedianSeconds"), Yardstick::blockPeriod (32, 96000)});
VORLIX_SUMMARY_ROW ({"BM_WakeToSend", "The same: the audio thread's hand-over that wakes it, longest",
                     Figure::secondsIn ("handOverMaxSeconds"), Yardstick::blockPeriod (32, 96000)});
} // namespace
