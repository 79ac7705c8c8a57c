// Transmitting a bank from the editor to the synthesizer: from the menu's
// start to the closed progress bar, against the time the bank's 16 program
// dumps (75,120 bytes) need on a DIN cable. The editor sends one dump at a
// time, each once the one before has crossed the wire, so the figure shows
// what that pacing costs on top of the wire.
#include "ChoosePorts.h"
#include "PrivateHome.h"
#include "Summary.h"
#include "SynthSimulator.h"
#include "controls/ProgBar.h"
#include "core/ProgramPacking.h"
#include "core/VorlixAudioProcessor.h"
#include "editor/MainComp.h"
#include "editor/VorlixAudioProcessorEditor.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <thread>

namespace
{
using vorlix::bench::Figure;
using vorlix::bench::Goal;
using vorlix::bench::PrivateHome;
using vorlix::bench::Yardstick;
using vorlix::test::SynthSimulator;
using vorlix::test::VirtualSimClock;

constexpr int bankBytes = 16 * ProgramPacking::programDumpSize;
constexpr double waitLimitMs = 300000.0;
constexpr double stepMs = 1.0;

// The clock stands still except when the bench moves it, one millisecond at
// a time, after the port layer's thread and the editor's timer have had
// their turn at the time before: each piece of a dump leaves at most that
// step after its time, as it would leave within the sending thread's poll
// on a real cable.
void BM_TransmitOneBank (benchmark::State& state)
{
    PrivateHome home;
    VirtualSimClock clock (false);
    SynthSimulator::Options options;
    options.clock = &clock;
    VirtualMidiBus bus;
    SynthSimulator sim (bus, options);
    vorlix::test::chooseSimulatorPorts();
    auto processor = std::make_unique<VorlixAudioProcessor> (PluginKind::instrument, bus.createBackend(), clock);
    auto editor = std::make_unique<VorlixAudioProcessorEditor> (*processor);
    editor->setVisible (true);
    auto& main = editor->getMainComp();
    auto* messages = juce::MessageManager::getInstance();
    const auto step = [&]
    {
        clock.waitUntil (clock.nowMs() + stepMs, stepMs);
        std::this_thread::sleep_for (std::chrono::microseconds (1200)); // the sending thread's poll
        messages->runDispatchLoopUntil (1);
    };
    for (int i = 0; i < 100; ++i)
        step();

    double total = 0.0;
    for (auto _ : state)
    {
        sim.clearLogs();
        const auto start = clock.nowMs();
        main.startBankTransfer (100, 4);
        const auto limit = juce::Time::getMillisecondCounterHiRes() + waitLimitMs;
        while (main.progressBar != nullptr && juce::Time::getMillisecondCounterHiRes() < limit)
            step();
        const auto end = clock.nowMs();
        if (main.progressBar != nullptr || sim.receivedDumpCount() != 16)
        {
            state.SkipWithError ("the transmit did not finish");
            break;
        }
        total += end - start;
    }
    state.counters["total_s"] = benchmark::Counter (total / 1000.0, benchmark::Counter::kAvgIterations);
    editor.reset();
    processor.reset();
}
BENCHMARK (BM_TransmitOneBank)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (1);

VORLIX_SUMMARY_ROW ({"BM_TransmitOneBank", "Bank transmit from the editor, one bank, paced one dump at a time",
                     Figure::secondsIn ("total_s"), Yardstick::dinWire (bankBytes), Goal::ratio (1.01)});
} // namespace
