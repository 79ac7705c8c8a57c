// Seeded random sessions over the whole editor (see RandomInteraction.h).
// Each build runs 20,000 events per plug-in kind, in four runs of its own
// (processes of their own under ctest, so that two cores share them), and
// a shorter session with the synthesizer flooding the link.
// VORLIX_RANDOM_EVENTS and VORLIX_RANDOM_SEED make a run as long, or start
// it from the seed, as wanted.
#include "RandomInteraction.h"

#include <gtest/gtest.h>
#include <iostream>
#include <juce_gui_basics/juce_gui_basics.h>

namespace random_interaction_tests
{
namespace
{
using vorlix::test::RandomRunOptions;

constexpr juce::int64 defaultSeed = 20240611;
constexpr int runsPerKind = 4;
constexpr int eventsPerRun = 5000;
constexpr int floodEvents = 1500;
constexpr int floodSegmentEvents = 25;

struct RunCase
{
    PluginKind kind;
    int run;
};

std::string nameOf (const RunCase& c)
{
    return std::string (c.kind == PluginKind::instrument ? "Instrument" : "Control") + std::to_string (c.run);
}

juce::int64 seedOf (const RunCase& c, juce::int64 offset)
{
    // Distinct seeds for every run and kind, all following from one.
    return vorlix::test::randomSeedFromEnvironment (defaultSeed) + offset + c.run * 2 +
           (c.kind == PluginKind::control ? 1 : 0);
}

// The base the seeds follow from, and this run alone: a run's own seed
// given back as the base would start another run.
juce::String reproduceThisRun()
{
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    return "VORLIX_RANDOM_SEED=" + juce::String (vorlix::test::randomSeedFromEnvironment (defaultSeed)) +
           " --gtest_filter='" + test->test_suite_name() + "." + test->name() + "'";
}

// The runs press, type and open windows as a person would; JUCE needs a
// display for some of it, as the on-screen suites do.
bool haveDisplay()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

void runAndReport (const RandomRunOptions& options)
{
    std::cout << "[ random   ] seed " << options.seed << ", " << options.events << " events" << std::endl;
    const auto summary = vorlix::test::runRandomInteraction (options);
    std::cout << "[ random   ] " << summary.describe() << std::endl;
    EXPECT_EQ (summary.failures, 0) << "seed " << options.seed;
    EXPECT_EQ (summary.events, options.events) << "seed " << options.seed;
    // A run long enough to mean anything compared the two sides, opened
    // menus and dialogs and started transfers.
    if (options.events >= 1000)
    {
        EXPECT_GT (summary.segmentsCompared, 0) << "seed " << options.seed;
        // A flooding synthesizer's shorter run opens a score of menus,
        // whether one of them reaches a file item depending on what the
        // flood has done by then.
        if (!options.flood)
        {
            EXPECT_GT (summary.fileDialogs, 0);
            EXPECT_GT (summary.globalsPanelsOpened, 0);
        }
        EXPECT_GT (summary.menus, 0);
    }
}

class RandomInteraction : public ::testing::TestWithParam<RunCase>
{
};

class RandomInteractionFlood : public ::testing::TestWithParam<RunCase>
{
};

std::vector<RunCase> cases (int runs)
{
    std::vector<RunCase> all;
    for (const auto kind : {PluginKind::instrument, PluginKind::control})
        for (int run = 0; run < runs; ++run)
            all.push_back ({kind, run});
    return all;
}

TEST_P (RandomInteraction, TheEditorTheSynthesizerAndTheHostStayInStep)
{
    if (!haveDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";
    RandomRunOptions options;
    options.kind = GetParam().kind;
    options.seed = seedOf (GetParam(), 0);
    options.reproduce = reproduceThisRun();
    options.events = vorlix::test::randomEventsFromEnvironment (eventsPerRun);
    runAndReport (options);
}

INSTANTIATE_TEST_SUITE_P (Runs, RandomInteraction, ::testing::ValuesIn (cases (runsPerKind)),
                          [] (const auto& info) { return nameOf (info.param); });

// The synthesizer sends without pause from a thread of its own while the
// host automates from another.
TEST_P (RandomInteractionFlood, TheEditorKeepsUpWithAFloodingSynthesizer)
{
    if (!haveDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";
    RandomRunOptions options;
    options.kind = GetParam().kind;
    options.seed = seedOf (GetParam(), 1000);
    options.reproduce = reproduceThisRun();
    options.events = vorlix::test::randomEventsFromEnvironment (floodEvents);
    options.flood = true;
    // The flood's traffic and the editor's recalls replace the edit buffer
    // often: short segments leave most of them compared.
    options.segmentEvents = floodSegmentEvents;
    runAndReport (options);
}

INSTANTIATE_TEST_SUITE_P (Runs, RandomInteractionFlood, ::testing::ValuesIn (cases (1)),
                          [] (const auto& info) { return nameOf (info.param); });
} // namespace
} // namespace random_interaction_tests
