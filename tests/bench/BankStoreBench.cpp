// Start-up and teardown of the program store, against a goal of 50 ms each:
// the settings file, the bank-data file, the 32 bank holders and the host
// program list. And a program stored into a bank while the plug-in runs:
// what the change costs the thread that makes it, and how long until the
// bank-data file holds it.
#include "PrivateHome.h"
#include "Summary.h"
#include "core/BankDataFile.h"
#include "core/MidiCntrState.h"
#include "core/SettingsBlock.h"
#include "core/SettingsFile.h"
#include "core/VirtualMidiBus.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <thread>

namespace
{
using namespace vorlix::bench;

constexpr double goalSeconds = 0.050;

void setGoalCounter (benchmark::State& state)
{
    // Time per iteration as a percentage of the goal.
    state.counters["pct_of_goal"] = benchmark::Counter (
        goalSeconds / 100.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void makeBanks (juce::OwnedArray<Bank_Program>& holders)
{
    BankDataFile::createBankHolders (holders);
    BankDataFile::loadAllBanks (holders, {});
}

void BM_StartUpLoad (benchmark::State& state)
{
    PrivateHome home;
    {
        // The files as the previous teardown left them.
        SettingsBlock settings;
        syncSettingsFile (settings, 0);
        juce::OwnedArray<Bank_Program> holders;
        makeBanks (holders);
        BankDataFile::saveBankDataFile (holders);
    }

    for (auto _ : state)
    {
        SettingsBlock settings;
        syncSettingsFile (settings, 0);
        juce::OwnedArray<Bank_Program> holders;
        BankDataFile::createBankHolders (holders);
        if (!BankDataFile::loadAllBanks (holders, BankDataFile::loadBankDataFile()))
            state.SkipWithError ("the bank-data file did not load");
        Bank_Program hostPrograms ("Program Bank", 128);
        hostPrograms.initialise (true);
        benchmark::DoNotOptimize (hostPrograms.data.getRawDataPointer());
    }
    setGoalCounter (state);
}
BENCHMARK (BM_StartUpLoad)->Unit (benchmark::kMillisecond)->UseRealTime();
VORLIX_SUMMARY_ROW ({"BM_StartUpLoad", "Start-up: settings, 32 banks from file, host programs", Figure::time(),
                     Yardstick::memcpyOf (BankDataFile::size), Goal::seconds (goalSeconds)});

void BM_TeardownSave (benchmark::State& state)
{
    PrivateHome home;
    SettingsBlock settings;
    syncSettingsFile (settings, 0);
    juce::OwnedArray<Bank_Program> holders;
    makeBanks (holders);

    for (auto _ : state)
    {
        if (!(syncSettingsFile (settings, 1) && BankDataFile::saveBankDataFile (holders)))
            state.SkipWithError ("a save failed");
    }
    setGoalCounter (state);
}
BENCHMARK (BM_TeardownSave)->Unit (benchmark::kMillisecond)->UseRealTime();
VORLIX_SUMMARY_ROW ({"BM_TeardownSave", "Teardown: settings and bank-data file saved", Figure::time(),
                     Yardstick::memcpyOf (BankDataFile::size), Goal::seconds (goalSeconds)});

// Whether the bank-data file holds the program's first bytes at its slot.
bool fileHolds (int bank, int slot, const juce::MemoryBlock& program)
{
    const auto file = BankDataFile::loadBankDataFile();
    const auto at = (size_t)FactoryBankImage::markerLength +
                    ((size_t)bank * BankDataFile::slotsPerBank + (size_t)slot) * ProgramImage::size;
    return file.getSize() >= at + program.getSize() &&
           std::memcmp (static_cast<const char*> (file.getData()) + at, program.getData(), program.getSize()) == 0;
}

// Each iteration: a program stored (as a paste or a loaded program file
// does, on the message thread) into the slot whose write has just begun
// for the one before, so that this one waits out the writer's second: the
// longest a change waits for the file. Then a bank's worth of programs in a
// burst, each change timed on its own.
void BM_CoalescedBankWrite (benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    PrivateHome home;
    VirtualMidiBus bus;
    MidiCntrState link (PluginKind::instrument, bus.createBackend());
    juce::Random random (52);
    const auto program = [&random]
    {
        juce::MemoryBlock image ((size_t)ProgramImage::size);
        random.fillBitsRandomly (image.getData(), image.getSize());
        return image;
    };
    const auto waitForFile = [] (int bank, int slot, const juce::MemoryBlock& p)
    {
        const auto giveUp = Clock::now() + std::chrono::seconds (10);
        while (!fileHolds (bank, slot, p) && Clock::now() < giveUp)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        return Clock::now();
    };

    double changeSeconds = 0.0, longestToFile = 0.0;
    int changes = 0;
    for (auto _ : state)
    {
        const auto first = program();
        link.storeReceivedProgram (true, 2, 0, first);
        waitForFile (2, 0, first);

        const auto second = program();
        const auto changed = Clock::now();
        link.storeReceivedProgram (true, 2, 1, second);
        changeSeconds += std::chrono::duration<double> (Clock::now() - changed).count();
        ++changes;
        longestToFile =
            std::max (longestToFile, std::chrono::duration<double> (waitForFile (2, 1, second) - changed).count());

        for (int slot = 0; slot < BankDataFile::slotsPerBank; ++slot)
        {
            const auto burst = program();
            const auto start = Clock::now();
            link.storeReceivedProgram (true, 5, slot, burst);
            changeSeconds += std::chrono::duration<double> (Clock::now() - start).count();
            ++changes;
        }
        while (link.fileWritePending())
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        // The link's events would pile up with no editor to take them.
        link.takeLinkEvents();
    }
    state.counters["changeSeconds"] = changeSeconds / std::max (1, changes);
    state.counters["toFileSeconds"] = longestToFile;
}
BENCHMARK (BM_CoalescedBankWrite)->Iterations (5)->Unit (benchmark::kMillisecond)->UseRealTime();
VORLIX_SUMMARY_ROW ({"BM_CoalescedBankWrite", "A program stored into a bank: the storing thread's cost per change",
                     Figure::secondsIn ("changeSeconds"), Yardstick::none(), Goal::seconds (0.001)});
VORLIX_SUMMARY_ROW ({"BM_CoalescedBankWrite", "A program stored into a bank: longest from change to bank-data file",
                     Figure::secondsIn ("toFileSeconds"), Yardstick::none(), Goal::seconds (1.5)});
} // namespace
