// The host's state calls against a plain copy of the same bytes (the goal:
// a bank chunk saved or restored within twice the copy plus 1 ms), and the
// cost of creating and destroying an instance.
#include "PrivateHome.h"
#include "Summary.h"
#include "core/BankDataFile.h"
#include "core/VirtualMidiBus.h"
#include "core/VorlixAudioProcessor.h"

#include <benchmark/benchmark.h>
#include <cstring>

namespace
{
using vorlix::bench::PrivateHome;

constexpr size_t bankChunkSize = StateChunk::bankChunkSize;

// Fresh memory each time, as the host's wrapper hands over a new block.
void BM_CopyOfABankChunk (benchmark::State& state)
{
    // Allocated and zeroed once, outside the timed loop, so that only the destination is new in
    // each pass.
    juce::MemoryBlock source (bankChunkSize, true);
    for (auto _ : state)
    {
        // The block is left uninitialised and is freed at the end of the pass, so the figure holds
        // an allocation, the copy and a release.
        juce::MemoryBlock copy (bankChunkSize, false);
        std::memcpy (copy.getData(), source.getData(), bankChunkSize);
        // Nothing reads the copy, so without this the compiler could drop the memcpy and time an
        // empty loop.
        benchmark::DoNotOptimize (copy.getData());
    }
    state.SetBytesProcessed (state.iterations() * (juce::int64)bankChunkSize);
}
BENCHMARK (BM_CopyOfABankChunk)->Unit (benchmark::kMicrosecond);

// Into an allocated block: the copy the restore has to make.
void BM_CopyIntoABankChunk (benchmark::State& state)
{
    // Both blocks exist before the loop starts, which keeps allocation out of this figure.
    juce::MemoryBlock source (bankChunkSize, true), copy (bankChunkSize, true);
    for (auto _ : state)
    {
        std::memcpy (copy.getData(), source.getData(), bankChunkSize);
        benchmark::DoNotOptimize (copy.getData());
    }
    state.SetBytesProcessed (state.iterations() * (juce::int64)bankChunkSize);
}
BENCHMARK (BM_CopyIntoABankChunk)->Unit (benchmark::kMicrosecond);

// The order of the members matters: processor takes its backend from bus, and as the last member
// it is destroyed first, while bus and home still exist.
struct Instance
{
    PrivateHome home;
    VirtualMidiBus bus;
    VorlixAudioProcessor processor{PluginKind::instrument, bus.createBackend()};
};

void BM_GetBankChunk (benchmark::State& state)
{
    Instance instance;
    // Done before the loop, so the program change is not part of the time.
    instance.processor.setCurrentProgram (3);
    for (auto _ : state)
    {
        // A new, empty block in each pass: memory that the call allocates for the chunk counts in
        // the figure, as the allocation does in BM_CopyOfABankChunk.
        juce::MemoryBlock chunk;
        instance.processor.getStateInformation (chunk);
        benchmark::DoNotOptimize (chunk.getData());
    }
    state.SetBytesProcessed (state.iterations() * (juce::int64)bankChunkSize);
}
BENCHMARK (BM_GetBankChunk)->Unit (benchmark::kMicrosecond);

void BM_SetBankChunk (benchmark::State& state)
{
    Instance instance;
    juce::MemoryBlock chunk;
    // The chunk comes from the same processor and is fetched once, untimed; the loop then restores
    // these same bytes again and again.
    instance.processor.getStateInformation (chunk);
    for (auto _ : state)
        instance.processor.setStateInformation (chunk.getData(), (int)chunk.getSize());
    state.SetBytesProcessed (state.iterations() * (juce::int64)bankChunkSize);
}
BENCHMARK (BM_SetBankChunk)->Unit (benchmark::kMicrosecond);

void BM_GetAndSetProgramChunk (benchmark::State& state)
{
    Instance instance;
    for (auto _ : state)
    {
        juce::MemoryBlock chunk;
        instance.processor.getCurrentProgramStateInformation (chunk);
        instance.processor.setCurrentProgramStateInformation (chunk.getData(), (int)chunk.getSize());
        // Takes the link's events in every pass, so that they are not left over for the next one;
        // the call is inside the timed loop and counts in the figure.
        instance.processor.synthLink.takeLinkEvents();
    }
}
BENCHMARK (BM_GetAndSetProgramChunk)->Unit (benchmark::kMicrosecond);

// Construction reads the settings and bank files and builds the tables;
// destruction writes both files (the bank file flushed to disk). The
// counters split the time between the two.
void BM_ConstructAndDestroyProcessor (benchmark::State& state)
{
    // One home for all passes, so a construction can read the files that the destruction before it
    // wrote.
    PrivateHome home;
    double constructMs = 0.0, destroyMs = 0.0;
    for (auto _ : state)
    {
        VirtualMidiBus bus;
        // The clock starts after the bus is made, so construct_ms leaves the bus out, while the
        // benchmark's own time per iteration includes it.
        const auto start = juce::Time::getMillisecondCounterHiRes();
        auto processor = std::make_unique<VorlixAudioProcessor> (PluginKind::instrument, bus.createBackend());
        const auto built = juce::Time::getMillisecondCounterHiRes();
        benchmark::DoNotOptimize (processor.get());
        // Destroys the processor here rather than at the end of the scope, where it would fall
        // after the last clock reading.
        processor.reset();
        constructMs += built - start;
        destroyMs += juce::Time::getMillisecondCounterHiRes() - built;
    }
    // kAvgIterations divides the sum by the number of iterations: 400 ms over 50 passes is
    // reported as 8.
    state.counters["construct_ms"] = benchmark::Counter (constructMs, benchmark::Counter::kAvgIterations);
    state.counters["destroy_ms"] = benchmark::Counter (destroyMs, benchmark::Counter::kAvgIterations);
}
// Real time, because waiting for a disk flush uses hardly any CPU time and would otherwise be
// missed.
BENCHMARK (BM_ConstructAndDestroyProcessor)->Unit (benchmark::kMillisecond)->UseRealTime();

using namespace vorlix::bench;
// The limit is restoreCopies times the yardstick plus this slack: with a memcpy of 50 us it is 2 *
// 50 us + 1 ms = 1.1 ms.
constexpr double restoreSlackSeconds = 0.001;
constexpr double restoreCopies = 2.0;
VORLIX_SUMMARY_ROW ({"BM_CopyOfABankChunk", "memcpy of a bank chunk into fresh memory", Figure::time(),
                     Yardstick::memcpyOf (bankChunkSize)});
VORLIX_SUMMARY_ROW ({"BM_CopyIntoABankChunk", "memcpy of a bank chunk into a block", Figure::time(),
                     Yardstick::memcpyOf (bankChunkSize)});
VORLIX_SUMMARY_ROW ({"BM_GetBankChunk", "Bank chunk saved (getStateInformation)", Figure::time(),
                     Yardstick::memcpyOf (bankChunkSize), Goal::ratio (restoreCopies, restoreSlackSeconds)});
VORLIX_SUMMARY_ROW ({"BM_SetBankChunk", "Bank chunk restored (setStateInformation)", Figure::time(),
                     Yardstick::memcpyOf (bankChunkSize), Goal::ratio (restoreCopies, restoreSlackSeconds)});
// The figure covers a save and a restore together, but the yardstick is a single copy of the
// chunk. The row has no goal.
VORLIX_SUMMARY_ROW ({"BM_GetAndSetProgramChunk", "Program chunk saved and restored", Figure::time(),
                     Yardstick::memcpyOf (StateChunk::programChunkSize)});
// This row and the next read the same run through different counters, and millisecondsIn turns
// each into seconds to match the yardstick.
VORLIX_SUMMARY_ROW ({"BM_ConstructAndDestroyProcessor", "Processor constructed (files read)",
                     Figure::millisecondsIn ("construct_ms"), Yardstick::memcpyOf (BankDataFile::size)});
VORLIX_SUMMARY_ROW ({"BM_ConstructAndDestroyProcessor", "Processor destroyed (files written)",
                     Figure::millisecondsIn ("destroy_ms"), Yardstick::memcpyOf (BankDataFile::size)});
} // namespace
