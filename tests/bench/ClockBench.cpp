// The MIDI clock's share of an audio block: one process call with a running,
// looping transport, as a percentage of the block's duration.
#include "Summary.h"
#include "core/MidiClockSender.h"

#include <benchmark/benchmark.h>
#include <chrono>

namespace
{
using namespace vorlix::bench;
constexpr double loopStart = 0.0;
constexpr double loopEnd = 16.0; // quarter notes: a loop stop and a jump now and then
constexpr double percent = 100.0;
constexpr size_t reservedBytes = 2048;

void BM_ClockSenderBlock (benchmark::State& state)
{
    const auto n = (int)state.range (0);
    const auto sampleRate = (double)state.range (1);

    MidiClockSender sender;
    juce::MidiBuffer buffer;
    buffer.ensureSize (reservedBytes);

    constexpr double bpm = 120.0;
    juce::AudioPlayHead::PositionInfo position;
    position.setBpm (bpm);
    position.setIsPlaying (true);
    position.setIsLooping (true);
    position.setLoopPoints (juce::AudioPlayHead::LoopPoints{loopStart, loopEnd});
    const double quarterNotesPerBlock = n * bpm / 60.0 / sampleRate;
    double ppq = 0.0;

    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        buffer.clear();
        position.setPpqPosition (ppq);
        sender.process (position, &buffer, n, sampleRate);
        benchmark::DoNotOptimize (buffer);
        ppq += quarterNotesPerBlock;
        if (ppq >= loopEnd)
            ppq -= loopEnd - loopStart;
    }

    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;

    // Time taken over the blocks' own duration, in percent.
    const double blockSeconds = n / sampleRate;
    state.counters["pct_of_block"] = percent * elapsed.count() / ((double)state.iterations() * blockSeconds);
}
BENCHMARK (BM_ClockSenderBlock)->Args ({512, 48000})->Args ({32, 96000})->Unit (benchmark::kMicrosecond);
VORLIX_SUMMARY_ROW ({"BM_ClockSenderBlock/512/48000", "MIDI clock sender, one block", Figure::time(),
                     Yardstick::blockPeriod (512, 48000)});
VORLIX_SUMMARY_ROW ({"BM_ClockSenderBlock/32/96000", "MIDI clock sender, one block", Figure::time(),
                     Yardstick::blockPeriod (32, 96000)});
} // namespace
