// main() of the benchmark binary: JUCE set up headless, then Google Benchmark,
// then the summary table.
#include "Summary.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    vorlix::bench::runBenchmarksWithSummary();
    benchmark::Shutdown();
    return vorlix::bench::failedBenchmarkCount() == 0 ? 0 : 1;
}
