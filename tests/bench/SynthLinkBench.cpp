// Receiving from the synthesizer: a bank, and all 32, with the simulator's
// wire paced at DIN speed on a virtual clock (total time against the time
// the bytes need on the cable), and the processor time of one received dump.
#include "ChoosePorts.h"
#include "PrivateHome.h"
#include "Summary.h"
#include "SynthSimulator.h"
#include "core/MidiCntrState.h"
#include "core/ProgramPacking.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

namespace
{
using vorlix::bench::PrivateHome;
using vorlix::test::SynthSimulator;
using vorlix::test::VirtualSimClock;

// A receive that posts nothing for this long (real time) has stopped: each
// dump it takes posts its progress, a few milliseconds apart on the virtual
// wire.
constexpr auto stalledAfter = std::chrono::seconds (20);

// Notes the clock's time when a bank receive finishes. Drains the queue
// itself, as the editor would.
struct DoneWatcher : stateListener
{
    DoneWatcher (MidiCntrState& l, VirtualSimClock& c) : link (l), clock (c) { link.addLinkListener (this); }
    ~DoneWatcher() override { link.removeLinkListener (this); }

    void linkEventQueued() override
    {
        // Called with the event queue's lock held, which takeLinkEvents takes again.
        const bool done = link.takeLinkEvents().contains (LinkEvent::BulkReceiveDone);
        {
            std::lock_guard<std::mutex> guard (lock);
            lastEvent = std::chrono::steady_clock::now();
            if (done)
                doneAt = clock.nowMs();
        }
        signal.notify_all();
    }

    // The clock's time at the end of the receive, or 0 once it has stalled.
    double waitForDone()
    {
        std::unique_lock<std::mutex> guard (lock);
        lastEvent = std::chrono::steady_clock::now();
        while (doneAt <= 0.0 && std::chrono::steady_clock::now() - lastEvent < stalledAfter)
            signal.wait_for (guard, std::chrono::milliseconds (100));
        return std::exchange (doneAt, 0.0);
    }

    MidiCntrState& link;
    VirtualSimClock& clock;
    std::mutex lock;
    std::condition_variable signal;
    double doneAt = 0.0;
    std::chrono::steady_clock::time_point lastEvent;
};

void receiveAtDinSpeed (benchmark::State& state, int mode)
{
    PrivateHome home;
    VirtualSimClock clock (true);
    SynthSimulator::Options options;
    options.clock = &clock;
    options.paceAtWireSpeed = true;
    VirtualMidiBus bus;
    SynthSimulator sim (bus, options);
    vorlix::test::chooseSimulatorPorts();
    MidiCntrState link (PluginKind::instrument, bus.createBackend());
    DoneWatcher watcher (link, clock);

    double total = 0.0, wire = 0.0;
    for (auto _ : state)
    {
        const auto bytesBefore = sim.bytesSent();
        const auto start = clock.nowMs();
        // As the banks panel starts one: the step the receive starts from
        // first, then the flag.
        link.setTransferRunning (true);
        link.setTransferMode (mode);
        link.setTransferBank (0);
        link.setTransferProgram (0);
        link.setBulkReceive (true);
        link.sendRequest (MidiCntrState::programDumpRequest, 0, 0);
        const auto doneAt = watcher.waitForDone();
        if (doneAt <= 0.0)
        {
            const auto where = "the receive stalled at bank " + std::to_string (link.transferBank().load()) +
                               ", program " + std::to_string (link.transferProgram().load());
            state.SkipWithError (where.c_str());
            break;
        }
        total += doneAt - start;
        wire += (double)(sim.bytesSent() - bytesBefore) * MidiOutScheduler::wireMsPerByte;
    }
    state.counters["total_s"] = benchmark::Counter (total / 1000.0, benchmark::Counter::kAvgIterations);
    state.counters["wire_s"] = benchmark::Counter (wire / 1000.0, benchmark::Counter::kAvgIterations);
    state.counters["total_per_wire"] = wire > 0.0 ? total / wire : 0.0;
}

void BM_ReceiveOneBankAtDinSpeed (benchmark::State& state)
{
    receiveAtDinSpeed (state, MidiCntrState::receiveOneBank);
}
BENCHMARK (BM_ReceiveOneBankAtDinSpeed)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (5);

void BM_ReceiveAllBanksAtDinSpeed (benchmark::State& state)
{
    receiveAtDinSpeed (state, MidiCntrState::receiveAllBanks);
}
BENCHMARK (BM_ReceiveAllBanksAtDinSpeed)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (1);

using namespace vorlix::bench;
VORLIX_SUMMARY_ROW ({"BM_ReceiveOneBankAtDinSpeed", "Bank receive, one bank, simulated DIN wire",
                     Figure::secondsIn ("total_s"), Yardstick::secondsIn ("wire_s", "DIN wire of the bytes sent")});
VORLIX_SUMMARY_ROW ({"BM_ReceiveAllBanksAtDinSpeed", "Bank receive, all 32 banks, simulated DIN wire",
                     Figure::secondsIn ("total_s"), Yardstick::secondsIn ("wire_s", "DIN wire of the bytes sent")});

// Drains the queue as it fills, as the editor would.
struct Drain : stateListener
{
    explicit Drain (MidiCntrState& l) : link (l) { link.addLinkListener (this); }
    ~Drain() override { link.removeLinkListener (this); }
    void linkEventQueued() override { link.takeLinkEvents(); }
    MidiCntrState& link;
};

// One program dump through the input callback: collect, unpack, store and
// post. Arg 0: a single program (its slot and the edit buffer); 1: a step
// of a bank receive (the slot, progress and the next request).
void BM_ReceivedDumpCpu (benchmark::State& state)
{
    PrivateHome home;
    VirtualMidiBus bus;
    MidiCntrState link (PluginKind::instrument, bus.createBackend());
    Drain drain (link);
    if (state.range (0) == 1)
    {
        link.setBulkReceive (true);
        link.setTransferRunning (true);
        link.setTransferMode (MidiCntrState::receiveOneBank);
    }

    juce::Random random (1);
    ByteArray image;
    for (int i = 0; i < ProgramImage::size; ++i)
        image.add ((juce::uint8)random.nextInt (256));
    const auto dump = packProgramDump (image, 3, 7);
    const juce::MidiMessage message (dump.begin(), dump.size(), 0.0);

    for (auto _ : state)
        link.handleIncomingMidiMessage (nullptr, message);

    state.SetBytesProcessed (state.iterations() * dump.size());
    state.counters["per_dump"] =
        benchmark::Counter ((double)state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_ReceivedDumpCpu)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
VORLIX_SUMMARY_ROW ({"BM_ReceivedDumpCpu/0", "Program dump received, single program", Figure::time(),
                     Yardstick::dinWire (ProgramPacking::programDumpSize)});
VORLIX_SUMMARY_ROW ({"BM_ReceivedDumpCpu/1", "Program dump received, step of a bank receive", Figure::time(),
                     Yardstick::dinWire (ProgramPacking::programDumpSize)});
} // namespace
