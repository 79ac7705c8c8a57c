// Loading and saving a library of 1,000 programs, against a goal of 50 ms
// each: a load reads the file, stages its records (the duplicate test),
// commits them and rebuilds the rows and the category counts; a save builds
// the file and replaces the old one on disk. Records alike in name and
// category are the duplicate test's hardest case.
#include "PrivateHome.h"
#include "Summary.h"
#include "library/DefaultLibrary.h"
#include "library/StsFile.h"

#include <benchmark/benchmark.h>

namespace
{
using namespace vorlix::bench;

constexpr double goalSeconds = 0.050;
constexpr int numPrograms = 1000;
constexpr double fileBytes = 2.0 * StsFile::markerLength + (double)numPrograms * StsFile::recordSize; // 4,096,026

// 1,000 different programs; alike: one name and category, the records
// differing only in their last two bytes.
juce::MemoryBlock makeRecords (bool alike)
{
    juce::Random random (5);
    juce::MemoryBlock records ((size_t)numPrograms * StsFile::recordSize);
    auto* bytes = static_cast<juce::uint8*> (records.getData());
    for (int r = 0; r < numPrograms; ++r)
    {
        auto* record = bytes + (size_t)r * StsFile::recordSize;
        for (int i = 0; i < StsFile::recordSize; ++i)
            record[i] = alike ? (juce::uint8) (i * 3) : (juce::uint8)random.nextInt (256);
        record[ProgramImage::categoryOffset] = (juce::uint8) (alike ? 4 : r % 26);
        record[StsFile::recordSize - 1] = (juce::uint8)r;
        record[StsFile::recordSize - 2] = (juce::uint8) (r >> 8);
    }
    return records;
}

juce::File writeLibrary (bool alike)
{
    StsFile store;
    store.libraryBlock = makeRecords (alike);
    const auto file = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("bench.vire5_lib");
    store.writeLibraryFile (file.getFullPathName());
    return file;
}

void setGoalCounter (benchmark::State& state)
{
    // Time per iteration as a percentage of the goal.
    state.counters["pct_of_goal"] = benchmark::Counter (
        goalSeconds / 100.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_LibraryLoad (benchmark::State& state)
{
    PrivateHome home;
    const auto file = writeLibrary (state.range (0) != 0);
    for (auto _ : state)
    {
        StsFile store;
        const auto staged = store.loadLibraryFile (file.getFullPathName());
        store.commitStaged (false);
        if (!staged.wasDone() || store.recordCount() != numPrograms || store.rowCount != numPrograms)
            state.SkipWithError ("the library did not load whole");
        benchmark::DoNotOptimize (store.categoryCounters.data());
    }
    setGoalCounter (state);
}
BENCHMARK (BM_LibraryLoad)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->UseRealTime();
VORLIX_SUMMARY_ROW ({"BM_LibraryLoad/0", "Library of 1,000 programs: read, stage, commit, rows, counts", Figure::time(),
                     Yardstick::memcpyOf (fileBytes), Goal::seconds (goalSeconds)});
VORLIX_SUMMARY_ROW ({"BM_LibraryLoad/1", "The same, 1,000 programs alike in name and category", Figure::time(),
                     Yardstick::memcpyOf (fileBytes), Goal::seconds (goalSeconds)});

void BM_LibrarySave (benchmark::State& state)
{
    PrivateHome home;
    StsFile store;
    store.libraryBlock = makeRecords (false);
    const auto file = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("saved.vire5_lib");
    for (auto _ : state)
        if (!store.writeLibraryFile (file.getFullPathName()))
            state.SkipWithError ("the library was not written");
    setGoalCounter (state);
}
BENCHMARK (BM_LibrarySave)->Unit (benchmark::kMillisecond)->UseRealTime();
VORLIX_SUMMARY_ROW ({"BM_LibrarySave", "Library of 1,000 programs saved (file replaced on disk)", Figure::time(),
                     Yardstick::memcpyOf (fileBytes), Goal::seconds (goalSeconds)});

// The default library's coalesced write after a change, as the LIBRARY tab
// makes it: on the message thread only the file bytes are built and handed
// to the writer thread (against a 60 Hz frame); the writer then compares
// them with what it last wrote and replaces the file atomically (against
// the goal of a library save), or, for a recount that changed no record,
// only compares.
void BM_DefaultLibraryHandOver (benchmark::State& state)
{
    PrivateHome home;
    StsFile store;
    store.libraryBlock = makeRecords (false);
    DefaultLibraryFile file (
        juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (DefaultLibraryFile::fileName));
    {
        DefaultLibraryWriter writer (file);
        for (auto _ : state)
            writer.submit (store.buildLibraryFile(), {});
    }
}
BENCHMARK (BM_DefaultLibraryHandOver)->Unit (benchmark::kMillisecond)->UseRealTime();
VORLIX_SUMMARY_ROW ({"BM_DefaultLibraryHandOver",
                     "Default library of 1,000 programs, a change: message thread's part (bytes built, handed over)",
                     Figure::time(), Yardstick::period (1.0 / 60.0, "60 Hz frame"), Goal::ratio (1.0)});

void BM_DefaultLibraryWrite (benchmark::State& state)
{
    PrivateHome home;
    const auto changed = state.range (0) != 0;
    StsFile store;
    store.libraryBlock = makeRecords (false);
    DefaultLibraryFile file (
        juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (DefaultLibraryFile::fileName));
    if (file.save (store.buildLibraryFile()) != DefaultLibraryFile::Saved::written)
        state.SkipWithError ("the first write failed");
    auto bytes = store.buildLibraryFile();
    // The last record's last byte, before the tail marker.
    auto* lastFileByte = static_cast<juce::uint8*> (bytes.getData()) + bytes.getSize() - StsFile::markerLength - 1;
    for (auto _ : state)
    {
        if (changed)
            ++*lastFileByte; // a rename, say: the bytes differ from the file's
        if (file.save (bytes) != (changed ? DefaultLibraryFile::Saved::written : DefaultLibraryFile::Saved::unchanged))
            state.SkipWithError ("the write did not come out as expected");
    }
    setGoalCounter (state);
}
BENCHMARK (BM_DefaultLibraryWrite)->Arg (1)->Arg (0)->Unit (benchmark::kMillisecond)->UseRealTime();
VORLIX_SUMMARY_ROW ({"BM_DefaultLibraryWrite/1",
                     "The same change written by the writer thread (compared, file replaced)", Figure::time(),
                     Yardstick::memcpyOf (fileBytes), Goal::seconds (goalSeconds)});
VORLIX_SUMMARY_ROW ({"BM_DefaultLibraryWrite/0", "The same library recounted unchanged: compared, nothing written",
                     Figure::time(), Yardstick::period (1.0 / 60.0, "60 Hz frame"), Goal::ratio (1.0)});
} // namespace
