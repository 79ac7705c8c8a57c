// The audio-thread MIDI pass under a busy MIDI load, as a share of the
// block's duration: host MIDI through the thru filter to the simulator,
// a program recall from the host every block, and the synthesizer's MIDI
// handed to the host. Only passHostMidi itself is timed; between blocks the
// bench thread queues the synthesizer's share as the MIDI input thread would
// and gives the sending thread time to keep up, as real blocks would.
#include "BusyMidiLoad.h"
#include "ChoosePorts.h"
#include "PrivateHome.h"
#include "Summary.h"
#include "SynthSimulator.h"
#include "core/MidiCntrState.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <thread>

namespace
{
using vorlix::bench::fillHostBlock;
using vorlix::bench::PrivateHome;
using vorlix::bench::synthEventsPerBlock;
using vorlix::test::SynthSimulator;

constexpr double percent = 100.0;
constexpr size_t reservedBytes = 8192;
constexpr auto pauseBetweenBlocks = std::chrono::microseconds (100);

void queueSynthTraffic (MidiCntrState& link, int block)
{
    for (int i = 0; i < synthEventsPerBlock; ++i)
    {
        if (i % 2 == 0)
            link.queueHostNoteOn (2, (block + i) % 128, 64);
        else
            link.queueHostController (2, 74, (block + i) % 128);
    }
}

void passBlocks (benchmark::State& state, PluginKind kind)
{
    const auto numSamples = (int)state.range (0);
    const auto rate = (int)state.range (1);

    PrivateHome home;
    VirtualMidiBus bus;
    SynthSimulator sim (bus);
    vorlix::test::chooseSimulatorPorts();
    MidiCntrState link (kind, bus.createBackend());
    link.setThruMidiInToHost (true);
    link.setThruHostToMidiOut (true);

    juce::MidiBuffer midi;
    midi.ensureSize (reservedBytes);
    double total = 0.0;
    int block = 0;
    juce::int64 handed = 0;
    for (auto _ : state)
    {
        fillHostBlock (midi, block, numSamples);
        queueSynthTraffic (link, block);

        const auto start = std::chrono::steady_clock::now();
        link.passHostMidi (midi, numSamples, rate);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;

        state.SetIterationTime (elapsed.count());
        total += elapsed.count();
        handed += midi.getNumEvents();
        ++block;
        std::this_thread::sleep_for (pauseBetweenBlocks);
    }

    const double blockSeconds = numSamples / (double)rate;
    state.counters["pct_of_block"] = percent * total / ((double)state.iterations() * blockSeconds);
    state.counters["to_host_per_block"] = (double)handed / (double)state.iterations();
    state.counters["dropped_on_audio"] = (double)link.midiPorts->getScheduler().droppedOnAudioThread();
}

void BM_PassHostMidiInstrument (benchmark::State& state)
{
    passBlocks (state, PluginKind::instrument);
}
void BM_PassHostMidiControl (benchmark::State& state)
{
    passBlocks (state, PluginKind::control);
}

BENCHMARK (BM_PassHostMidiInstrument)
    ->Args ({512, 48000})
    ->Args ({32, 96000})
    ->UseManualTime()
    ->Iterations (20000)
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_PassHostMidiControl)
    ->Args ({512, 48000})
    ->Args ({32, 96000})
    ->UseManualTime()
    ->Iterations (20000)
    ->Unit (benchmark::kMicrosecond);

using vorlix::bench::Figure;
using vorlix::bench::Yardstick;
VORLIX_SUMMARY_ROW ({"BM_PassHostMidiInstrument/512/48000", "Audio-thread MIDI pass, instrument, busy", Figure::time(),
                     Yardstick::blockPeriod (512, 48000)});
VORLIX_SUMMARY_ROW ({"BM_PassHostMidiInstrument/32/96000", "Audio-thread MIDI pass, instrument, busy", Figure::time(),
                     Yardstick::blockPeriod (32, 96000)});
VORLIX_SUMMARY_ROW ({"BM_PassHostMidiControl/512/48000", "Audio-thread MIDI pass, control, busy", Figure::time(),
                     Yardstick::blockPeriod (512, 48000)});
VORLIX_SUMMARY_ROW ({"BM_PassHostMidiControl/32/96000", "Audio-thread MIDI pass, control, busy", Figure::time(),
                     Yardstick::blockPeriod (32, 96000)});
} // namespace
