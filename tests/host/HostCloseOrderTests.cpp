// The orders in which hosts end an instance of both built plug-ins: the
// editor open in a window or never opened, idle calls from the host's
// thread in between, suspend, effEditClose, effClose and the library's
// unload in every order. Each run is a host process of its own, several at
// once on one display, as when hosts close their projects side by side:
// the fault this guards against (the editor still open at effClose) showed
// most then. A run passes when its process ends as it should; a crash, an
// abort or a hang is named with the run.
#include "gui/XHost.h"
#include "host/RawVstHost.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace host_close_order_tests
{
namespace
{
using namespace vorlix::test;

// The run a child process makes, named in its environment.
constexpr const char* runVariable = "VORLIX_CLOSE_ORDER_RUN";
constexpr const char* childTest = "HostCloseOrderChild.DISABLED_ChildEndsAnInstance";

// Host processes at once: the fault showed in a fifth to a quarter of the
// runs with six.
constexpr int processesAtOnce = 6;
// A run that takes longer hangs (a loaded machine under a sanitizer opens
// an editor in a few seconds).
constexpr int runTimeoutMs = 120000;
constexpr int editorShownTimeoutMs = 60000;
// Hosts call effEditIdle 20 to 50 times a second.
constexpr int idleIntervalMs = 20;
// Idle calls once the editor shows, and between two steps: enough for the
// window's timers to run on the plug-in's message thread in between.
constexpr int idleCalls = 5;

const char* const deliverables[] = {"VorlixInstrument", "VorlixControl"};

// One host process's part: which plug-in, whether its editor is opened,
// and the steps that end the instance, in order. The host's idle calls
// come after the editor shows and between steps while the instance lives.
struct HostRun
{
    std::string deliverable;
    bool editorOpen = true;
    std::vector<std::string> steps;

    std::string text() const
    {
        std::string t = deliverable + (editorOpen ? " editor" : " no-editor");
        for (const auto& s : steps)
            t += " " + s;
        return t;
    }

    static HostRun parse (const std::string& text)
    {
        std::istringstream in (text);
        HostRun run;
        std::string editor, step;
        in >> run.deliverable >> editor;
        run.editorOpen = editor == "editor";
        while (in >> step)
            run.steps.push_back (step);
        return run;
    }
};

// The ways a host ends an instance, as the child makes them.
const std::vector<std::string> endingSteps = {"edit-close", "suspend", "close", "unload"};

// The calls a host makes for one order of the ending steps: once the
// instance is closed there is nothing to suspend or close an editor of,
// and an unload closes an instance still open first (no host unloads a
// library under a live instance).
std::vector<std::string> callsFor (const std::vector<std::string>& order)
{
    std::vector<std::string> calls;
    bool closed = false;
    for (const auto& step : order)
    {
        if (step == "unload")
        {
            if (!closed)
                calls.push_back ("close");
            calls.push_back ("unload");
            break;
        }
        if (step == "close")
            closed = true;
        else if (closed)
            continue;
        calls.push_back (step);
    }
    return calls;
}

std::string describeStatus (int status)
{
    if (WIFEXITED (status))
        return "exit " + std::to_string (WEXITSTATUS (status));
    if (WIFSIGNALED (status))
        return std::string ("signal ") + std::to_string (WTERMSIG (status)) + " (" + strsignal (WTERMSIG (status)) +
               ")";
    return "status " + std::to_string (status);
}

// A child process: this test program again, running the child test with
// the run in its environment, on this process's display (never an X server
// of its own) and in a HOME of its own. Its standard output (GoogleTest's
// lines) is dropped; what it says on standard error (a sanitizer's report)
// reaches this test's log.
pid_t startChild (const HostRun& run)
{
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp (*e, "VORLIX_PRIVATE_DISPLAY=", 23) != 0 &&
            std::strncmp (*e, runVariable, std::strlen (runVariable)) != 0)
            environment.emplace_back (*e);
    environment.push_back (std::string (runVariable) + "=" + run.text());
    std::vector<char*> envp;
    for (auto& e : environment)
        envp.push_back (e.data());
    envp.push_back (nullptr);

    std::string self (4096, '\0');
    const auto length = ::readlink ("/proc/self/exe", self.data(), self.size() - 1);
    if (length <= 0)
        return -1;
    self.resize ((size_t)length);
    std::string alsoDisabled = "--gtest_also_run_disabled_tests";
    std::string filter = std::string ("--gtest_filter=") + childTest;
    char* argv[] = {self.data(), alsoDisabled.data(), filter.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // A process group of its own, ended with it (see endRun).
    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup (&attributes, 0);
    pid_t pid = -1;
    const auto failed = posix_spawn (&pid, self.c_str(), &actions, &attributes, argv, envp.data());
    posix_spawnattr_destroy (&attributes);
    posix_spawn_file_actions_destroy (&actions);
    return failed == 0 ? pid : -1;
}

// Whether the run's process has ended; if so, whatever it left running in
// its group is ended too, and the process is reaped with its status. JUCE
// forks a helper as an instance first opens its windows; under
// ThreadSanitizer such a fork, made while another thread holds the
// sanitizer's own allocator lock, never gets to its exec and spins for
// good once its parent has gone. The group is killed before the reaping,
// while the ended process still holds its number.
bool endRun (pid_t pid, int& status)
{
    siginfo_t info{};
    if (::waitid (P_PID, (id_t)pid, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != pid)
        return false;
    ::kill (-pid, SIGKILL);
    return ::waitpid (pid, &status, 0) == pid;
}

// Runs every run, processesAtOnce at a time; each run that did not end
// with its test passed, with how it ended.
std::vector<std::string> failedRuns (const std::vector<HostRun>& runs)
{
    struct Running
    {
        size_t run;
        std::chrono::steady_clock::time_point started;
        bool killed = false;
    };
    std::map<pid_t, Running> running;
    std::vector<std::string> failures;
    size_t next = 0;
    while (next < runs.size() || !running.empty())
    {
        while (next < runs.size() && running.size() < (size_t)processesAtOnce)
        {
            const auto pid = startChild (runs[next]);
            if (pid < 0)
                failures.push_back (runs[next].text() + ": not started");
            else
                running[pid] = {next, std::chrono::steady_clock::now()};
            ++next;
        }
        for (auto it = running.begin(); it != running.end();)
        {
            auto& [pid, r] = *it;
            int status = 0;
            if (endRun (pid, status))
            {
                if (!r.killed && (!WIFEXITED (status) || WEXITSTATUS (status) != 0))
                    failures.push_back (runs[r.run].text() + ": " + describeStatus (status));
                it = running.erase (it);
                continue;
            }
            if (!r.killed && std::chrono::steady_clock::now() - r.started > std::chrono::milliseconds (runTimeoutMs))
            {
                ::kill (-pid, SIGKILL);
                r.killed = true;
                failures.push_back (runs[r.run].text() + ": hung for " + std::to_string (runTimeoutMs) + " ms");
            }
            ++it;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    return failures;
}

std::string joined (const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& l : lines)
        text += "\n  " + l;
    return text;
}
} // namespace

// The editor open, the host's idle calls, suspend, then effClose without
// effEditClose, a hundred times, half of them each plug-in's.
TEST (HostCloseOrder, ClosingWithTheEditorOpenAfterIdleCallsNeverCrashes)
{
    ASSERT_TRUE (haveXDisplay());
    constexpr int runCount = 100;
    std::vector<HostRun> runs;
    for (int i = 0; i < runCount; ++i)
        runs.push_back ({deliverables[i % 2], true, {"suspend", "close"}});
    const auto failures = failedRuns (runs);
    EXPECT_TRUE (failures.empty()) << failures.size() << " of " << runCount << " runs failed:" << joined (failures);
}

// Every order of effEditClose, suspend, effClose and unload, with the
// editor open and never opened, for both plug-ins; each distinct series of
// calls three times.
TEST (HostCloseOrder, EveryOrderOfEndingAnInstanceHolds)
{
    ASSERT_TRUE (haveXDisplay());
    constexpr int repeats = 3;
    auto order = endingSteps;
    std::sort (order.begin(), order.end());
    std::set<std::vector<std::string>> series;
    int permutations = 0;
    do
    {
        series.insert (callsFor (order));
        ++permutations;
    } while (std::next_permutation (order.begin(), order.end()));
    ASSERT_EQ (permutations, 24);
    // The distinct series: edit-close and suspend before the close in
    // either order, one of them, or neither.
    ASSERT_EQ (series.size(), 5u);

    std::vector<HostRun> runs;
    for (int r = 0; r < repeats; ++r)
        for (const auto* deliverable : deliverables)
            for (bool editorOpen : {true, false})
                for (const auto& calls : series)
                    runs.push_back ({deliverable, editorOpen, calls});
    const auto failures = failedRuns (runs);
    EXPECT_TRUE (failures.empty()) << failures.size() << " of " << runs.size() << " runs failed:" << joined (failures);
}

// The child's part: a host of one instance on the display it was given.
TEST (HostCloseOrderChild, DISABLED_ChildEndsAnInstance)
{
    const auto* text = std::getenv (runVariable);
    ASSERT_NE (text, nullptr) << "run only by HostCloseOrder's tests";
    const auto run = HostRun::parse (text);
    ASSERT_TRUE (haveXDisplay());

    RawVstHost host (pluginPath (run.deliverable));
    ASSERT_TRUE (host.isLoaded()) << host.loadError();
    host.dispatch (effSetSampleRate, 0, 0, nullptr, 48000.0f);
    host.dispatch (effSetBlockSize, 0, 512);
    host.dispatch (effMainsChanged, 0, 1);

    const auto idle = [&] (int calls)
    {
        for (int i = 0; i < calls; ++i)
        {
            if (host.isLoaded())
                host.dispatch (effEditIdle);
            std::this_thread::sleep_for (std::chrono::milliseconds (idleIntervalMs));
        }
    };

    std::unique_ptr<XHostWindow> window;
    if (run.editorOpen)
    {
        ERect* rect = nullptr;
        host.dispatch (effEditGetRect, 0, 0, &rect);
        ASSERT_NE (rect, nullptr);
        window = std::make_unique<XHostWindow> (std::max (1, rect->right - rect->left),
                                                std::max (1, rect->bottom - rect->top));
        ASSERT_TRUE (window->isValid());
        ASSERT_NE (host.dispatch (effEditOpen, 0, 0, reinterpret_cast<void*> (window->handle())), 0);
        window->show();
        // The editor shows once the host's idle calls have run its first
        // paints.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds (editorShownTimeoutMs);
        while (!windowIsViewable (topChildWindow (window->handle())))
        {
            ASSERT_LT (std::chrono::steady_clock::now(), giveUp) << "the editor never showed";
            idle (1);
        }
    }
    idle (idleCalls);

    for (const auto& step : run.steps)
    {
        if (step == "edit-close")
            host.dispatch (effEditClose);
        else if (step == "suspend")
            host.dispatch (effMainsChanged, 0, 0);
        else if (step == "close")
            host.close();
        else if (step == "unload")
            host.unload();
        else
            FAIL() << "no such step: " << step;
        idle (idleCalls);
    }
    EXPECT_FALSE (host.isLoaded()) << "every run ends the instance";
}
} // namespace host_close_order_tests
