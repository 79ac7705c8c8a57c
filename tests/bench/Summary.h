#pragma once

// The one table a reviewer reads at the end of a benchmark run: each row a
// measured thing, its figure, its ratio to a yardstick (the audio block
// period, the DIN wire time of the same bytes, or a plain memcpy of the same
// size measured in the same run) and its goal where one exists.
//
// A benchmark adds its row with one statement at file scope, naming the
// benchmark run it reads (the name Google Benchmark prints), e.g.
//
//   VORLIX_SUMMARY_ROW ({ "BM_Example/512/48000", "Example, 512 samples at 48 kHz",
//                         Figure::time(), Yardstick::blockPeriod (512, 48000), Goal::ratio (0.01) });
//
// The figure is the run's time per iteration unless it names a counter that
// holds seconds. A run filtered out or failed shows its row as not run.
//
// A row may also name a function whose instructions per iteration it shows
// beside the figure (instructionsOf): the benchmark then runs once more,
// after all the others, under valgrind's callgrind, which counts exactly the
// instructions executed inside that function and whatever it calls. Unlike
// the time, the count does not move with the machine's load, so a change of
// the function's work shows in it however noisy the timing is. The rows of
// the audio block count processBlock: instructions per block.
#include <string>

namespace vorlix::bench
{
struct Figure
{
    std::string counter;  // empty: the time per iteration (real time, or manual time)
    double unit = 1.0;    // seconds (or bytes) per unit of the counter
    bool isBytes = false; // a memory figure: the counter and the yardstick are bytes

    static Figure time() { return {}; }
    static Figure secondsIn (std::string name) { return {std::move (name), 1.0}; }
    static Figure millisecondsIn (std::string name) { return {std::move (name), 1.0e-3}; }
    static Figure bytesIn (std::string name) { return {std::move (name), 1.0, true}; }
};

struct Yardstick
{
    enum class Kind
    {
        none,
        blockPeriod, // numSamples / sampleRate
        dinWire,     // bytes * 10 bits / 31250 baud
        memcpyOf,    // a plain memcpy of bytes, measured when the table is printed
        counter,     // seconds in another counter of the same run (a wire time the run measured)
        period       // a fixed time (or, for a memory figure, a number of bytes), named by the label
    };

    Kind kind = Kind::none;
    double amount = 0.0; // samples, bytes, or seconds
    double sampleRate = 0.0;
    std::string counter, label;

    static Yardstick none() { return {}; }
    static Yardstick blockPeriod (int numSamples, double rate)
    {
        return {Kind::blockPeriod, (double)numSamples, rate, {}, {}};
    }
    static Yardstick dinWire (double bytes) { return {Kind::dinWire, bytes, 0.0, {}, {}}; }
    static Yardstick memcpyOf (double bytes) { return {Kind::memcpyOf, bytes, 0.0, {}, {}}; }
    static Yardstick secondsIn (std::string name, std::string label)
    {
        return {Kind::counter, 0.0, 0.0, std::move (name), std::move (label)};
    }
    static Yardstick period (double seconds, std::string label)
    {
        return {Kind::period, seconds, 0.0, {}, std::move (label)};
    }
    static Yardstick bytes (double amount, std::string label)
    {
        return {Kind::period, amount, 0.0, {}, std::move (label)};
    }
};

// At most maxRatio of the yardstick plus slackSeconds, or at most
// maxSeconds; all 0: no goal.
struct Goal
{
    double maxRatio = 0.0;
    double maxSeconds = 0.0;
    double slackSeconds = 0.0;

    static Goal none() { return {}; }
    static Goal ratio (double r, double slack = 0.0) { return {r, 0.0, slack}; }
    static Goal seconds (double s) { return {0.0, s, 0.0}; }
};

struct SummaryRow
{
    std::string benchmark; // the run's name as printed
    std::string what;
    Figure figure;
    Yardstick yardstick;
    Goal goal{};
    // The function counted, as callgrind's --toggle-collect names it (e.g.
    // "VorlixAudioProcessor::processBlock(*"); empty: no count. The run must
    // make the same number of iterations each time (a fixed count).
    std::string instructionsOf{};
};

// Registers a row; rows print in the order of the runs they read.
bool addSummaryRow (SummaryRow row);

// Runs the benchmarks the command line selects with the usual console
// output, then prints the table. Returns the number of benchmarks run.
size_t runBenchmarksWithSummary();
// Benchmarks of that run that failed (said so in the table, each named
// after it with its error): the binary then exits with a failure.
size_t failedBenchmarkCount();
} // namespace vorlix::bench

#define VORLIX_SUMMARY_JOIN2(a, b) a##b
#define VORLIX_SUMMARY_JOIN(a, b) VORLIX_SUMMARY_JOIN2 (a, b)
#define VORLIX_SUMMARY_ROW(...)                                                                                        \
    [[maybe_unused]] static const bool VORLIX_SUMMARY_JOIN (summaryRow, __LINE__) =                                    \
        ::vorlix::bench::addSummaryRow (__VA_ARGS__)
