/*
 * Collects the rows that benchmarks register, runs the benchmarks, and prints one table that sets
 * each measured figure against its yardstick and goal. Rows arrive through addSummaryRow during
 * static initialisation; runBenchmarksWithSummary then hands a SummaryReporter to Google
 * Benchmark. The reporter stores each run under its plain name as it finishes, and when all are
 * done it joins rows to runs by that name. Only then are the memcpy yardsticks measured and the
 * callgrind runs started, so neither disturbs the timed runs. Failures are kept in a list that
 * outlives the reporter, so failedBenchmarkCount can be asked afterwards.
 */
#include "Summary.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <juce_core/juce_core.h>
#include <map>
#include <memory>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace vorlix::bench
{
namespace
{
constexpr double dinBitsPerByte = 10.0;
constexpr double dinBaud = 31250.0;
// Odd, so that the median is a single element: index 15 of the 31 sorted times.
constexpr int copyRepeats = 31; // the median of these is the memcpy yardstick
// Set in the environment of a run under callgrind, which counts nothing
// itself.
constexpr const char* countingVariable = "VORLIX_BENCH_COUNTING";

// The benchmarks that failed, with what they said, in the order they ran.
std::vector<std::string>& failures()
{
    static std::vector<std::string> list;
    return list;
}

std::vector<SummaryRow>& rows()
{
    // A local static is built on first use. Rows are added by static initialisers in other source
    // files, whose order against this one is not defined, so a plain global might not exist yet.
    static std::vector<SummaryRow> list;
    return list;
}

// A run's name without the suffixes that only say how it was timed.
std::string plainName (const std::string& name)
{
    // These are matched as prefixes, since some carry a value:
    // "BM_X/512/48000/iterations:20000/manual_time" becomes "BM_X/512/48000", the form in which
    // rows name their run.
    static const char* const timing[] = {
        "real_time", "manual_time", "iterations:", "min_time:", "repeats:", "threads:"};
    std::string plain;
    size_t from = 0;
    // The last part ends at name.size(), which sets from to size() + 1 and ends the loop.
    while (from <= name.size())
    {
        auto to = name.find ('/', from);
        if (to == std::string::npos)
            to = name.size();
        const auto part = name.substr (from, to - from);
        const bool isTiming = std::any_of (std::begin (timing), std::end (timing),
                                           [&] (const char* t) { return part.rfind (t, 0) == 0; });
        if (!isTiming)
            plain += (plain.empty() ? "" : "/") + part;
        from = to + 1;
    }
    return plain;
}

// What the table needs of one run: seconds is the time per iteration, and iterations later divides
// the instruction count.
struct Measured
{
    double seconds = 0.0;
    double iterations = 0.0;
    std::map<std::string, double> counters;
    bool failed = false;
};

// Seconds of a plain memcpy of n bytes into memory already touched.
double memcpySeconds (size_t n)
{
    // Measured once per size, so rows with the same size are held against the same figure.
    static std::map<size_t, double> measured;
    if (auto found = measured.find (n); found != measured.end())
        return found->second;

    // Filling both vectors with values touches their memory before the clock starts, so
    // first-touch page faults stay out of the copy time.
    std::vector<char> from (n, 1), to (n, 0);
    std::vector<double> times;
    for (int i = 0; i < copyRepeats; ++i)
    {
        const auto start = std::chrono::steady_clock::now();
        std::memcpy (to.data(), from.data(), n);
        benchmark::DoNotOptimize (to.data());
        benchmark::ClobberMemory();
        times.push_back (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
    }
    // Only the middle element has to be in its sorted place. The median keeps a few interrupted
    // copies from moving the yardstick.
    std::nth_element (times.begin(), times.begin() + copyRepeats / 2, times.end());
    return measured[n] = times[copyRepeats / 2];
}

std::string formatSeconds (double s)
{
    char text[32];
    if (s >= 1.0)
        std::snprintf (text, sizeof text, "%.2f s", s);
    else if (s >= 1e-3)
        std::snprintf (text, sizeof text, "%.2f ms", s * 1e3);
    else if (s >= 1e-6)
        std::snprintf (text, sizeof text, "%.2f us", s * 1e6);
    else
        std::snprintf (text, sizeof text, "%.1f ns", s * 1e9);
    return text;
}

std::string formatBytes (double b)
{
    char text[32];
    // The unit is chosen by magnitude, so a negative amount is scaled too: -2048 gives "-2.0 kB".
    if (std::fabs (b) >= 1024.0 * 1024.0)
        std::snprintf (text, sizeof text, "%.2f MB", b / (1024.0 * 1024.0));
    else if (std::fabs (b) >= 1024.0)
        std::snprintf (text, sizeof text, "%.1f kB", b / 1024.0);
    else
        std::snprintf (text, sizeof text, "%.0f B", b);
    return text;
}

std::string formatRatio (double r)
{
    char text[32];
    // Ratios below ten read as a percentage, larger ones as a multiple: 0.005 gives "0.5 %", 2
    // gives "200 %" and 18 gives "18 x".
    if (r < 10.0)
        std::snprintf (text, sizeof text, "%.3g %%", r * 100.0);
    else
        std::snprintf (text, sizeof text, "%.3g x", r);
    return text;
}

// n with a comma between each group of three digits.
std::string formatCount (long long n)
{
    auto digits = std::to_string (n);
    // Works from the right, so an insertion never shifts a position still to come: 1234567 gets
    // commas at 4 and then 1. For a negative number the loop stops at 1, or -123456 would become
    // "-,123,456".
    for (auto at = (int)digits.size() - 3; at > (n < 0 ? 1 : 0); at -= 3)
        digits.insert ((size_t)at, ",");
    return digits;
}

// A regular expression that matches the run's name and nothing longer but
// its timing suffixes.
std::string filterFor (const std::string& benchmark)
{
    std::string pattern = "^";
    for (const char c : benchmark)
    {
        if (std::strchr ("\\^$.|?*+()[]{}", c) != nullptr)
            pattern += '\\';
        pattern += c;
    }
    // The name must be followed by a slash or the end, so "BM_X/32" selects "BM_X/32/manual_time"
    // but not "BM_X/320".
    return pattern + "(/|$)";
}

// The benchmark run once more under callgrind, counting inside function
// only; its instructions per iteration, or why there is no count.
std::string countInstructions (const std::string& benchmark, const std::string& function, double iterations)
{
    // The count is divided by the iterations at the end, so without any there is nothing to show.
    if (iterations <= 0.0)
        return "-";
    std::printf ("Counting the instructions of %s under callgrind...\n", benchmark.c_str());
    // Shows the message before the wait for the child, which runs far slower under callgrind.
    std::fflush (stdout);
    const auto self =
        juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString();
    const auto out = juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getNonexistentChildFile ("vorlix-callgrind-", ".out", false);
    const std::string outArg = "--callgrind-out-file=" + out.getFullPathName().toStdString();
    const std::string collectArg = "--toggle-collect=" + function;
    const std::string filterArg = "--benchmark_filter=" + filterFor (benchmark);
    std::vector<std::string> args{"valgrind", "--tool=callgrind", outArg, collectArg, self, filterArg};
    std::vector<char*> argv;
    // argv points into the strings of args, so args must not change or go out of scope before the
    // spawn; the list ends with a null pointer, as exec requires.
    for (auto& a : args)
        argv.push_back (a.data());
    argv.push_back (nullptr);

    // The run's own output would bury the table.
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init (&quiet);
    posix_spawn_file_actions_addopen (&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    ::setenv (countingVariable, "1", 1);
    pid_t child = 0;
    // The child inherits environ with countingVariable set, which makes its own lineOf skip the
    // counting; without it each child would start another for the same row, without end.
    // posix_spawnp searches PATH and returns the error number instead of setting errno.
    const int spawned = posix_spawnp (&child, "valgrind", &quiet, nullptr, argv.data(), environ);
    ::unsetenv (countingVariable);
    posix_spawn_file_actions_destroy (&quiet);
    if (spawned != 0)
        return spawned == ENOENT ? "no valgrind" : "not counted";
    int status = 0;
    // A signal can interrupt the wait; it is then taken up again, so that the child is reaped and
    // status is filled in.
    while (::waitpid (child, &status, 0) < 0 && errno == EINTR)
    {
    }

    // The events counted in all: "summary: <instructions>".
    long long total = -1;
    // total stays at -1 if no summary line is found, which is told apart below from a true count
    // of 0.
    juce::StringArray lines;
    out.readLines (lines);
    for (const auto& line : lines)
        if (line.startsWith ("summary:"))
            total = line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();
    // Deleted before the result is judged, so a failed run leaves no file behind either.
    out.deleteFile();
    if (!WIFEXITED (status) || WEXITSTATUS (status) != 0 || total < 0)
        return "not counted";
    // The total is the child's, but the iterations are those of the timed run, so both must make
    // the same number: 40,000,000 instructions over 20000 iterations give "2,000".
    return formatCount (std::llround ((double)total / iterations));
}

std::string yardstickName (const Yardstick& y, double seconds, bool isBytes)
{
    // For a memory figure the value passed as seconds is a number of bytes, so it is formatted as
    // such whatever the kind.
    if (isBytes)
        return y.label + " (" + formatBytes (seconds) + ")";
    char text[96];
    switch (y.kind)
    {
    case Yardstick::Kind::blockPeriod:
        // For 512 samples at 48000 Hz this reads "block 512 @ 48 kHz (10.67 ms)".
        std::snprintf (text, sizeof text, "block %d @ %g kHz (%s)", (int)y.amount, y.sampleRate / 1000.0,
                       formatSeconds (seconds).c_str());
        return text;
    case Yardstick::Kind::dinWire:
        std::snprintf (text, sizeof text, "DIN wire, %.0f B (%s)", y.amount, formatSeconds (seconds).c_str());
        return text;
    case Yardstick::Kind::memcpyOf:
        std::snprintf (text, sizeof text, "memcpy, %.0f B (%s)", y.amount, formatSeconds (seconds).c_str());
        return text;
    case Yardstick::Kind::counter:
    case Yardstick::Kind::period:
        return y.label + " (" + formatSeconds (seconds) + ")";
    case Yardstick::Kind::none:
        break;
    }
    return "-";
}

class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    using benchmark::ConsoleReporter::ConsoleReporter;

    void ReportRuns (const std::vector<Run>& reports) override
    {
        benchmark::ConsoleReporter::ReportRuns (reports);
        for (const auto& run : reports)
        {
            // Repeated benchmarks also report aggregates such as mean and median; only real runs
            // are recorded.
            if (run.run_type != Run::RT_Iteration)
                continue;
            Measured m;
            m.failed = run.error_occurred;
            if (m.failed)
                failures().push_back (plainName (run.benchmark_name()) + ": " + run.error_message);
            // The adjusted time is per iteration in the run's own unit, and the multiplier is the
            // number of those units in a second: 12.5 us is divided by 1e6. With manual time this
            // is the time the benchmark set itself.
            m.seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier (run.time_unit);
            m.iterations = (double)run.iterations;
            for (const auto& [name, counter] : run.counters)
                m.counters[name] = counter.value;
            const auto name = plainName (run.benchmark_name());
            // A name keeps the place of its first run, while a repeated run replaces the stored
            // values, so the table shows the last repetition.
            if (measured.find (name) == measured.end())
                order.push_back (name);
            measured[name] = m;
        }
    }

    void Finalize() override
    {
        benchmark::ConsoleReporter::Finalize();
        printTable();
    }

private:
    struct Line
    {
        std::string what, figure, instructions, ratio, yardstick, goal, verdict;
    };

    void printTable()
    {
        // Rows in the order their runs ran; rows without a run at the end.
        auto list = rows();
        // Stable, so rows that read the same run, and rows without a run, stay in the order in
        // which they were registered.
        std::stable_sort (list.begin(), list.end(),
                          [this] (const SummaryRow& a, const SummaryRow& b)
                          { return position (a.benchmark) < position (b.benchmark); });

        // Every line is finished before the first is printed, since the column widths depend on
        // all of them. The calls to lineOf are also where the memcpy yardsticks and the callgrind
        // runs take place.
        std::vector<Line> lines{{"Measured", "Figure", "Instructions", "Ratio", "Yardstick", "Goal", ""}};
        for (const auto& row : list)
            lines.push_back (lineOf (row));

        // The verdict is the seventh and last cell; nothing follows it, so it needs no width.
        constexpr int columns = 6;
        size_t widths[columns] = {};
        for (const auto& l : lines)
        {
            const std::string* cells[] = {&l.what, &l.figure, &l.instructions, &l.ratio, &l.yardstick, &l.goal};
            for (int i = 0; i < columns; ++i)
                widths[i] = std::max (widths[i], cells[i]->size());
        }

        std::printf ("\nSummary (Instructions: per iteration, counted under callgrind; a block for the block rows)\n");
        for (size_t k = 0; k < lines.size(); ++k)
        {
            const auto& l = lines[k];
            // Text columns are aligned left and the number columns right. The * takes its width as
            // an int, hence the casts.
            std::printf ("%-*s  %*s  %*s  %*s  %-*s  %-*s  %s\n", (int)widths[0], l.what.c_str(), (int)widths[1],
                         l.figure.c_str(), (int)widths[2], l.instructions.c_str(), (int)widths[3], l.ratio.c_str(),
                         (int)widths[4], l.yardstick.c_str(), (int)widths[5], l.goal.c_str(), l.verdict.c_str());
            if (k == 0)
            {
                // Six gaps of two spaces separate the seven columns; the widths are added to these
                // 12.
                size_t rule = 2 * columns;
                for (const auto w : widths)
                    rule += w;
                std::printf ("%s\n", std::string (rule, '-').c_str());
            }
        }
        for (const auto& failure : failures())
            std::printf ("FAILED %s\n", failure.c_str());
        std::fflush (stdout);
    }

    size_t position (const std::string& benchmark) const
    {
        // A name that never ran gives order.size(), which is greater than any real position and
        // sorts the row to the end.
        return (size_t)(std::find (order.begin(), order.end(), benchmark) - order.begin());
    }

    Line lineOf (const SummaryRow& row)
    {
        // Stays like this when the run is missing. A failed run changes only the figure and
        // returns as well, before any yardstick is measured or instructions are counted.
        Line line{row.what, "not run", "", "", "", "", ""};
        const auto found = measured.find (row.benchmark);
        if (found != measured.end() && found->second.failed)
            line.figure = "FAILED";
        if (found == measured.end() || found->second.failed)
            return line;
        const auto& m = found->second;

        const auto counter = [&m] (const std::string& name)
        {
            const auto c = m.counters.find (name);
            // NAN marks a missing counter and passes through the arithmetic, so the checks below
            // can turn it into "no counter", no ratio and no verdict.
            return c != m.counters.end() ? c->second : NAN;
        };

        // The unit brings the counter to seconds, or bytes for a memory figure: 8 in construct_ms
        // times 1.0e-3 is 0.008 s.
        const double figure = row.figure.counter.empty() ? m.seconds : counter (row.figure.counter) * row.figure.unit;
        const auto format = row.figure.isBytes ? formatBytes : formatSeconds;
        line.figure = std::isnan (figure) ? "no counter " + row.figure.counter : format (figure);
        if (!row.instructionsOf.empty() && std::getenv (countingVariable) == nullptr)
            line.instructions = countInstructions (row.benchmark, row.instructionsOf, m.iterations);

        double yardstick = 0.0;
        const auto& y = row.yardstick;
        switch (y.kind)
        {
        case Yardstick::Kind::blockPeriod:
            yardstick = y.amount / y.sampleRate;
            break;
        case Yardstick::Kind::dinWire:
            // Three bytes take 3 * 10 / 31250 s = 0.96 ms.
            yardstick = y.amount * dinBitsPerByte / dinBaud;
            break;
        case Yardstick::Kind::memcpyOf:
            yardstick = memcpySeconds ((size_t)y.amount);
            break;
        case Yardstick::Kind::counter:
            yardstick = counter (y.counter);
            break;
        case Yardstick::Kind::period:
            yardstick = y.amount;
            break;
        case Yardstick::Kind::none:
            break;
        }
        line.yardstick = yardstickName (y, yardstick, row.figure.isBytes);

        // The comparison is false for 0 and for NAN, so the division below never has either as its
        // divisor.
        const bool hasRatio = yardstick > 0.0 && !std::isnan (figure);
        const double ratio = hasRatio ? figure / yardstick : 0.0;
        line.ratio = hasRatio ? formatRatio (ratio) : "-";

        if (row.goal.maxRatio > 0.0)
        {
            line.goal = "<= " + formatRatio (row.goal.maxRatio);
            if (row.goal.slackSeconds > 0.0)
                line.goal += " + " + formatSeconds (row.goal.slackSeconds);
            // The slack counts in the verdict but not in the printed ratio: with a 50 us
            // yardstick, a ratio of 2 and 1 ms of slack, a figure of 0.9 ms shows "18 x" and is
            // still "met".
            line.verdict =
                hasRatio ? (figure <= row.goal.maxRatio * yardstick + row.goal.slackSeconds ? "met" : "MISSED") : "";
        }
        else if (row.goal.maxSeconds > 0.0)
        {
            line.goal = "<= " + format (row.goal.maxSeconds);
            // An absolute goal needs no yardstick, only a figure.
            line.verdict = std::isnan (figure) ? "" : (figure <= row.goal.maxSeconds ? "met" : "MISSED");
        }
        return line;
    }

    std::map<std::string, Measured> measured;
    std::vector<std::string> order;
};
} // namespace

size_t failedBenchmarkCount()
{
    return failures().size();
}

bool addSummaryRow (SummaryRow row)
{
    // The returned true lets VORLIX_SUMMARY_ROW initialise a static constant with the call, which
    // is what registers a row at file scope.
    rows().push_back (std::move (row));
    return true;
}

size_t runBenchmarksWithSummary()
{
    // Colour only on a terminal, so output sent to a file or pipe has no escape codes.
    SummaryReporter reporter (::isatty (STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Defaults
                                                       : benchmark::ConsoleReporter::OO_Tabular);
    return benchmark::RunSpecifiedBenchmarks (&reporter);
}
} // namespace vorlix::bench
