// What an idle instance of the built plug-in costs the host's process as a
// host's CPU meter sees it: the instrument's .so loaded through the raw VST2
// ABI, opened and resumed, transport stopped, no editor, no MIDI ports, and
// the whole process's CPU time (getrusage, every thread: the plug-in's
// message, timer and worker threads among them) over 10 s of the host's
// message loop sleeping between events, beside the same host over 10 s with
// nothing loaded. The counters give the threads woken per second.
#include "IdleUsage.h"
#include "PrivateHome.h"
#include "Summary.h"
#include "host/RawVstHost.h"

#include <benchmark/benchmark.h>

namespace
{
using vorlix::bench::Figure;
using vorlix::bench::Goal;
using vorlix::bench::idleUsageFor;
using vorlix::bench::PrivateHome;
using vorlix::bench::Usage;
using vorlix::bench::Yardstick;

constexpr int idleMs = 10000;

void BM_LoadedPluginIdle (benchmark::State& state)
{
    PrivateHome home;
    for (auto _ : state)
    {
        const auto empty = idleUsageFor (idleMs);
        vorlix::test::RawVstHost instance (vorlix::test::pluginPath ("VorlixInstrument"));
        if (!instance.isLoaded())
        {
            state.SkipWithError (instance.loadError().c_str());
            return;
        }
        instance.dispatch (effSetSampleRate, 0, 0, nullptr, 48000.0f);
        instance.dispatch (effSetBlockSize, 0, 512);
        instance.dispatch (effMainsChanged, 0, 1);
        const auto loaded = idleUsageFor (idleMs);

        state.counters["loadedCpuSeconds"] = loaded.cpuSeconds;
        state.counters["emptyCpuSeconds"] = empty.cpuSeconds;
        state.counters["wakeupsPerSecond"] = (double)loaded.switches * 1000.0 / idleMs;
        state.counters["emptyWakeupsPerSecond"] = (double)empty.switches * 1000.0 / idleMs;
    }
}
BENCHMARK (BM_LoadedPluginIdle)->Iterations (1)->Unit (benchmark::kMillisecond);

const auto tenSecondsOfACore = Yardstick::period (idleMs / 1000.0, "10 s of one core");
} // namespace

VORLIX_SUMMARY_ROW ({"BM_LoadedPluginIdle",
                     "Built .so, one idle instance 10 s in a raw host, no editor: CPU of the whole process",
                     Figure::secondsIn ("loadedCpuSeconds"), tenSecondsOfACore, Goal::ratio (0.001)});
VORLIX_SUMMARY_ROW ({"BM_LoadedPluginIdle", "The same host 10 s with nothing loaded",
                     Figure::secondsIn ("emptyCpuSeconds"), tenSecondsOfACore, Goal::none()});
