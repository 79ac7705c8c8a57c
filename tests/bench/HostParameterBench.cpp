// Host automation: setParameter up to the bytes handed to the outbound
// scheduler, per call, on the audio thread (where it must neither lock nor
// allocate) and on a host thread of another kind. Between batches the
// link's worker takes what the audio thread handed over and the sending
// thread empties its ring, as they would between blocks.
#include "ChoosePorts.h"
#include "PrivateHome.h"
#include "Summary.h"
#include "SynthSimulator.h"
#include "core/AllocationGuard.h"
#include "core/AudioThread.h"
#include "core/VorlixAudioProcessor.h"

#include <benchmark/benchmark.h>
#include <thread>

namespace
{
using vorlix::bench::PrivateHome;
using vorlix::test::AllocationGuard;
using vorlix::test::SynthSimulator;

constexpr int batch = 256;                                  // calls between two drains
constexpr int osc1LevelHost = 9;                            // 0-127
constexpr int otherPanelHost = 14;                          // id 31, another panel parameter
constexpr auto drainPause = std::chrono::milliseconds (20); // the virtual wire takes a batch in a few ms

// Arg 1: on the audio thread; 0: on another host thread.
void BM_SetParameterToScheduler (benchmark::State& state)
{
    const bool onAudioThread = state.range (0) != 0;
    PrivateHome home;
    VirtualMidiBus bus;
    SynthSimulator sim (bus);
    vorlix::test::chooseSimulatorPorts();
    VorlixAudioProcessor processor (PluginKind::instrument, bus.createBackend());
    auto& link = processor.synthLink;

    constexpr auto settle = std::chrono::milliseconds (100);
    std::this_thread::sleep_for (settle); // ports open, threads running

    size_t allocated = 0;
    int step = 0;
    for (auto _ : state)
    {
        {
            std::optional<AudioThread::Scope> scope;
            if (onAudioThread)
                scope.emplace();
            AllocationGuard guard;
            // Two parameters in turn, each a new value: every call is applied
            // and the scheduler gets a record to form.
            for (int i = 0; i < batch; ++i, ++step)
                processor.setParameter ((i & 1) != 0 ? osc1LevelHost : otherPanelHost, (float)(step % 128) / 127.0f);
            allocated += guard.count();
        }
        state.PauseTiming();
        link.runAudioJobs();
        link.takeLinkEvents();
        std::this_thread::sleep_for (drainPause);
        state.ResumeTiming();
    }
    state.counters["per_call"] = benchmark::Counter ((double)state.iterations() * batch,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs"] = (double)allocated;
    state.counters["sends_dropped"] = (double)link.midiPorts->getScheduler().droppedOnAudioThread();
    state.counters["jobs_dropped"] = (double)link.worker().queue().dropped();
}
BENCHMARK (BM_SetParameterToScheduler)->Arg (1)->Arg (0)->Unit (benchmark::kMicrosecond)->Iterations (300);

using vorlix::bench::Figure;
using vorlix::bench::Yardstick;
// Against the shortest change on the wire: one 3-byte controller.
constexpr double shortFormBytes = 3;
VORLIX_SUMMARY_ROW ({"BM_SetParameterToScheduler/1", "setParameter to the scheduler, audio thread",
                     Figure::secondsIn ("per_call"), Yardstick::dinWire (shortFormBytes)});
VORLIX_SUMMARY_ROW ({"BM_SetParameterToScheduler/0", "setParameter to the scheduler, host thread",
                     Figure::secondsIn ("per_call"), Yardstick::dinWire (shortFormBytes)});
} // namespace
