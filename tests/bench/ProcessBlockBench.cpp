// The processor's whole audio block under a busy MIDI load, as a share of
// the block's duration: host MIDI through the thru filter to the simulator
// with a program recall every block, the synthesizer's MIDI handed to the
// host, and (instrument) a running, looping clock. Blocks run on a thread
// of their own, as a host's audio thread; only processBlock is timed.
#include "BusyMidiLoad.h"
#include "ChoosePorts.h"
#include "PrivateHome.h"
#include "Summary.h"
#include "SynthSimulator.h"
#include "core/VorlixAudioProcessor.h"

#include <atomic>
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
constexpr int channels = 2;
constexpr size_t reservedBytes = 8192;
constexpr double loopEnd = 16.0;
constexpr auto pauseBetweenBlocks = std::chrono::microseconds (100);

class RunningTransport : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (120.0);
        info.setPpqPosition (ppq);
        info.setIsPlaying (true);
        info.setIsLooping (true);
        info.setLoopPoints (LoopPoints{0.0, loopEnd});
        return info;
    }

    double ppq = 0.0;
};

void runBlocks (benchmark::State& state, PluginKind kind)
{
    const auto numSamples = (int)state.range (0);
    const auto rate = (int)state.range (1);

    PrivateHome home;
    VirtualMidiBus bus;
    SynthSimulator sim (bus);
    vorlix::test::chooseSimulatorPorts();
    VorlixAudioProcessor p (kind, bus.createBackend());
    auto& link = p.synthLink;
    link.setThruMidiInToHost (true);
    link.setThruHostToMidiOut (true);
    link.setMidiClockOn (true);
    RunningTransport transport;
    p.setPlayHead (&transport);
    p.setRateAndBufferSizeDetails (rate, numSamples);
    p.prepareToPlay (rate, numSamples);

    // The host's audio thread: one block per request from the bench loop.
    std::atomic<int> requested{0}, done{0};
    std::atomic<bool> quit{false};
    double lastSeconds = 0.0;
    juce::int64 handed = 0;
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (channels, numSamples);
            juce::MidiBuffer midi;
            midi.ensureSize (reservedBytes);
            for (int block = 0;; ++block)
            {
                while (requested.load() == block && !quit.load())
                    std::this_thread::yield();
                if (quit.load())
                    return;
                fillHostBlock (midi, block, numSamples);
                transport.ppq = std::fmod (block * numSamples * 2.0 / rate, loopEnd);

                const auto start = std::chrono::steady_clock::now();
                p.processBlock (buffer, midi);
                const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;

                lastSeconds = elapsed.count();
                handed += midi.getNumEvents();
                done = block + 1;
            }
        });

    double total = 0.0;
    int block = 0;
    for (auto _ : state)
    {
        // The synthesizer's share, as the MIDI input thread would queue it.
        for (int i = 0; i < synthEventsPerBlock; ++i)
            link.queueHostNoteOn (2, (block + i) % 128, 64);
        requested = ++block;
        while (done.load() < block)
            std::this_thread::yield();
        state.SetIterationTime (lastSeconds);
        total += lastSeconds;
        std::this_thread::sleep_for (pauseBetweenBlocks);
    }
    quit = true;
    audio.join();
    p.setPlayHead (nullptr);

    const double blockSeconds = numSamples / (double)rate;
    state.counters["pct_of_block"] = percent * total / ((double)state.iterations() * blockSeconds);
    state.counters["to_host_per_block"] = (double)handed / (double)state.iterations();
    state.counters["dropped_on_audio"] = (double)link.midiPorts->getScheduler().droppedOnAudioThread();
}

void BM_ProcessBlockInstrument (benchmark::State& state)
{
    runBlocks (state, PluginKind::instrument);
}
void BM_ProcessBlockControl (benchmark::State& state)
{
    runBlocks (state, PluginKind::control);
}

BENCHMARK (BM_ProcessBlockInstrument)
    ->Args ({512, 48000})
    ->Args ({32, 96000})
    ->UseManualTime()
    ->Iterations (20000)
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ProcessBlockControl)
    ->Args ({512, 48000})
    ->Args ({32, 96000})
    ->UseManualTime()
    ->Iterations (20000)
    ->Unit (benchmark::kMicrosecond);

using vorlix::bench::Figure;
using vorlix::bench::Goal;
using vorlix::bench::Yardstick;
// At 512 samples / 48 kHz the whole block may take a thousandth of its period.
constexpr double blockShareGoal = 0.001;
// At 32 samples / 96 kHz the fixed cost of a block counts most: half a
// hundredth of its period.
constexpr double smallBlockShareGoal = 0.005;
// Beside the time, the instructions of a block: they show a change of the
// block's work that the time of a shared machine hides.
constexpr const char* processBlock = "VorlixAudioProcessor::processBlock(*";
VORLIX_SUMMARY_ROW ({"BM_ProcessBlockInstrument/512/48000", "processBlock, instrument, busy", Figure::time(),
                     Yardstick::blockPeriod (512, 48000), Goal::ratio (blockShareGoal), processBlock});
VORLIX_SUMMARY_ROW ({"BM_ProcessBlockInstrument/32/96000", "processBlock, instrument, busy", Figure::time(),
                     Yardstick::blockPeriod (32, 96000), Goal::ratio (smallBlockShareGoal), processBlock});
VORLIX_SUMMARY_ROW ({"BM_ProcessBlockControl/512/48000", "processBlock, control, busy", Figure::time(),
                     Yardstick::blockPeriod (512, 48000), Goal::ratio (blockShareGoal), processBlock});
VORLIX_SUMMARY_ROW ({"BM_ProcessBlockControl/32/96000", "processBlock, control, busy", Figure::time(),
                     Yardstick::blockPeriod (32, 96000), Goal::none(), processBlock});
} // namespace
