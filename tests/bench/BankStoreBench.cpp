// Start-up and teardown of the program store, against a goal of 50 ms each:
// the settings file, the bank-data file, the 32 bank holders and the host
// program list.
#include "core/BankDataFile.h"
#include "core/SettingsBlock.h"
#include "core/SettingsFile.h"
#include "PrivateHome.h"
#include "Summary.h"

#include <benchmark/benchmark.h>

namespace
{
using namespace vorlix::bench;

constexpr double goalSeconds = 0.050;

void setGoalCounter (benchmark::State& state)
{
    // Time per iteration as a percentage of the goal.
    state.counters["pct_of_goal"] = benchmark::Counter (goalSeconds / 100.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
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
        if (! BankDataFile::loadAllBanks (holders, BankDataFile::loadBankDataFile()))
            state.SkipWithError ("the bank-data file did not load");
        Bank_Program hostPrograms ("Program Bank", 128);
        hostPrograms.initialise (true);
        benchmark::DoNotOptimize (hostPrograms.data.getRawDataPointer());
    }
    setGoalCounter (state);
}
BENCHMARK (BM_StartUpLoad)->Unit (benchmark::kMillisecond)->UseRealTime();
VORLIX_SUMMARY_ROW ({ "BM_StartUpLoad", "Start-up: settings, 32 banks from file, host programs", Figure::time(),
                      Yardstick::memcpyOf (BankDataFile::size), Goal::seconds (goalSeconds) });

void BM_TeardownSave (benchmark::State& state)
{
    PrivateHome home;
    SettingsBlock settings;
    syncSettingsFile (settings, 0);
    juce::OwnedArray<Bank_Program> holders;
    makeBanks (holders);

    for (auto _ : state)
    {
        if (! (syncSettingsFile (settings, 1) && BankDataFile::saveBankDataFile (holders)))
            state.SkipWithError ("a save failed");
    }
    setGoalCounter (state);
}
BENCHMARK (BM_TeardownSave)->Unit (benchmark::kMillisecond)->UseRealTime();
VORLIX_SUMMARY_ROW ({ "BM_TeardownSave", "Teardown: settings and bank-data file saved", Figure::time(),
                      Yardstick::memcpyOf (BankDataFile::size), Goal::seconds (goalSeconds) });
}
