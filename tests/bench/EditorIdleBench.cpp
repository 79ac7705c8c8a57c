// What the open editor costs while nothing happens, as a share of one core
// over 10 s of the message loop running with no input: the CPU time it adds
// on the threads it works on (the message thread and JUCE's timer thread)
// to the same instance idling without it; and the process's CPU time
// (getrusage, every thread) for the whole picture. In a real window when a
// display is there (under xvfb-run), so that repaints reach a peer;
// headless otherwise.
//
// The loop sleeps until its next event, as a host's event loop does.
// JUCE's own loops in a test (runDispatchLoopUntil) and its stand-alone
// message thread look for messages every millisecond, which alone costs a
// few per cent of a core; in a host the editor's events are dispatched
// from the host's idle calls.
//
// Arg 0: no MIDI ports; Arg 1: the output open on a silent device, as with
// a synthesizer connected. The same instance is measured without an editor
// too, and (Arg 0) beside a bare JUCE editor in a window alike: what the
// framework's own window costs. The label names the busiest threads and the
// timers running with the editor open; the counters give the voluntary
// context switches per second (threads woken) of each stretch and the
// window's repaints.
#include "BareEditor.h"
#include "ChoosePorts.h"
#include "IdleUsage.h"
#include "PrivateHome.h"
#include "Summary.h"
#include "core/VirtualMidiBus.h"
#include "core/VorlixAudioProcessor.h"
#include "editor/MainComp.h"
#include "editor/VorlixAudioProcessorEditor.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdlib>
#include <cxxabi.h>
#include <dlfcn.h>
#include <map>
#include <typeinfo>
#include <unistd.h>

namespace
{
using vorlix::bench::Figure;
using vorlix::bench::Goal;
using vorlix::bench::PrivateHome;
using vorlix::bench::runMessageLoopFor;
using vorlix::bench::Usage;
using vorlix::bench::Yardstick;

constexpr int idleMs = 10000, settleMs = 2000;

// CPU seconds of each thread of the process, by name (threads of one name
// added up; the message thread, this one, by that name), from the
// scheduler's nanosecond count.
const std::string messageThread = "message thread", timerThread = "JUCE Timer";

std::map<std::string, double> threadCpuSeconds()
{
    std::map<std::string, double> byName;
    const auto self = juce::String ((int)::getpid());
    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
    {
        const auto comm = task.getChildFile ("comm").loadFileAsString().trim().toStdString();
        const auto name = task.getFileName() == self ? messageThread : comm;
        byName[name] += task.getChildFile ("schedstat").loadFileAsString().getLargeIntValue() * 1.0e-9;
    }
    return byName;
}

// What the threads an editor works on (the message thread and JUCE's timer
// thread) used between two counts; the instance's own threads poll alike
// with or without an editor.
double editorThreadsSeconds (const std::map<std::string, double>& before, const std::map<std::string, double>& after)
{
    double spent = 0.0;
    for (const auto& name : {messageThread, timerThread})
    {
        const auto was = before.find (name), is = after.find (name);
        if (is != after.end())
            spent += is->second - (was != before.end() ? was->second : 0.0);
    }
    return spent;
}

// The threads that used most of the time, with their share of it.
std::string busiestThreads (const std::map<std::string, double>& before, const std::map<std::string, double>& after)
{
    std::vector<std::pair<double, std::string>> used;
    for (const auto& [name, seconds] : after)
    {
        const auto it = before.find (name);
        const auto spent = seconds - (it != before.end() ? it->second : 0.0);
        if (spent > 0.0)
            used.emplace_back (spent, name);
    }
    std::sort (used.rbegin(), used.rend());
    std::string text;
    for (size_t i = 0; i < std::min<size_t> (used.size(), 3); ++i)
        text += (i > 0 ? ", " : "") + used[i].second + " " + std::to_string ((int)(used[i].first * 1000.0)) + " ms";
    return text.empty() ? "no thread measurable" : text;
}

// As a host does: a non-fatal X error (an atom that only a window manager
// would define) must not end the process.
void ignoreXErrors()
{
    if (auto* x11 = ::dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL))
    {
        using ErrorHandler = int (*) (void*, void*);
        using SetErrorHandler = ErrorHandler (*) (ErrorHandler);
        if (auto setHandler = reinterpret_cast<SetErrorHandler> (::dlsym (x11, "XSetErrorHandler")))
            setHandler ([] (void*, void*) { return 0; });
    }
}

bool haveDisplay()
{
    const char* display = std::getenv ("DISPLAY");
    if (display == nullptr || *display == 0 ||
        juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        return false;
    ignoreXErrors();
    return true;
}

juce::String plainTypeName (const std::type_info& type)
{
    int status = 0;
    char* name = abi::__cxa_demangle (type.name(), nullptr, nullptr, &status);
    juce::String text (status == 0 && name != nullptr ? name : type.name());
    std::free (name);
    return text.fromLastOccurrenceOf ("::", false, false);
}

void addIfRunning (std::map<juce::String, int>& running, const juce::String& name, const juce::Timer& timer)
{
    if (timer.isTimerRunning())
        running[name + " " + juce::String (timer.getTimerInterval()) + " ms"]++;
}

// JUCE's desktop and tooltip window derive from Timer privately; a C cast
// reaches the base all the same.
template <typename T> const juce::Timer& timerOf (const T& object)
{
    return *(const juce::Timer*)&object;
}

void collectTimers (juce::Component& c, std::map<juce::String, int>& running)
{
    if (const auto* timer = dynamic_cast<const juce::Timer*> (&c))
        addIfRunning (running, plainTypeName (typeid (c)), *timer);
    for (auto* child : c.getChildren())
        collectTimers (*child, running);
}

// The timers running now: those of the editor's components, the tooltip
// windows', the processor's and the desktop's mouse poll (which JUCE starts
// for every global mouse listener; a tooltip window is one).
juce::String runningTimers (VorlixAudioProcessor& processor, VorlixAudioProcessorEditor* editor)
{
    std::map<juce::String, int> running;
    if (editor != nullptr)
    {
        collectTimers (*editor, running);
        addIfRunning (running, "TooltipWindow", timerOf (editor->getMainComp().tooltipWindow));
        if (const auto pending = editor->getMainComp().pendingTimerCount(); pending > 0)
            running["MainComp one-shot"] += pending;
    }
    addIfRunning (running, "VorlixAudioProcessor", processor);
    addIfRunning (running, "Desktop mouse poll", timerOf (juce::Desktop::getInstance()));

    juce::StringArray names;
    for (const auto& [name, count] : running)
        names.add (count > 1 ? juce::String (count) + " x " + name : name);
    return names.isEmpty() ? juce::String ("none") : names.joinIntoString (", ");
}

// One stretch of idling: the loop left to settle, then measured.
struct Idle
{
    double cpuSeconds = 0.0, wakeupsPerSecond = 0.0, editorThreadsSeconds = 0.0;
    std::string threads;
};

Idle idleFor (int milliseconds)
{
    runMessageLoopFor (settleMs);
    const auto threadsBefore = threadCpuSeconds();
    const auto before = Usage::now();
    runMessageLoopFor (milliseconds);
    const auto after = Usage::now();
    const auto threadsAfter = threadCpuSeconds();
    return {after.cpuSeconds - before.cpuSeconds, (double)(after.switches - before.switches) * 1000.0 / milliseconds,
            editorThreadsSeconds (threadsBefore, threadsAfter), busiestThreads (threadsBefore, threadsAfter)};
}

// Lies over the whole window and draws nothing: any repaint of any part of
// the window paints it too, so it counts the window's repaints.
struct RepaintCounter : juce::Component
{
    explicit RepaintCounter (juce::Component& window)
    {
        setInterceptsMouseClicks (false, false);
        setAlwaysOnTop (true);
        window.addAndMakeVisible (this);
        setBounds (window.getLocalBounds());
    }

    void paint (juce::Graphics&) override { ++paints; }

    int paints = 0;
};

// Each JUCE window on X runs a timer at the display's refresh rate, or at
// 100 Hz where the display gives none (as Xvfb does), for as long as it is
// open: the most part of what a bare editor's window costs while idle.
std::string windowTimerRate()
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    const auto hz = display != nullptr ? display->verticalFrequencyHz.value_or (0.0) : 0.0;
    return hz > 0.0 ? "window timer " + std::to_string ((int)std::lround (hz)) + " Hz"
                    : "window timer 100 Hz (no refresh rate given)";
}

template <typename Editor> void show (Editor& editor, bool inWindow)
{
    if (inWindow)
        editor.addToDesktop (0);
    editor.setVisible (true);
}

// One instance idling three ways in turn: alone, beside a bare JUCE editor
// (Arg 0 only) and with its own editor open.
void BM_EditorIdle (benchmark::State& state)
{
    const bool portsOpen = state.range (0) != 0;
    PrivateHome home;
    VirtualMidiBus bus;
    bus.addOutputDevice ("Idle Out", {});
    if (portsOpen)
        vorlix::test::choosePorts ("NONE", "Idle Out");
    VorlixAudioProcessor processor (PluginKind::instrument, bus.createBackend());
    const bool inWindow = haveDisplay();

    std::string label;
    for (auto _ : state)
    {
        const auto alone = idleFor (idleMs);
        state.counters["aloneCpuSeconds"] = alone.cpuSeconds;
        state.counters["aloneWakeups"] = alone.wakeupsPerSecond;

        double bareEditorThreadsSeconds = 0.0;
        if (!portsOpen)
        {
            vorlix::bench::BareProcessor bareProcessor;
            vorlix::bench::BareEditor bare (bareProcessor);
            show (bare, inWindow);
            const auto bareIdle = idleFor (idleMs);
            bareEditorThreadsSeconds = bareIdle.editorThreadsSeconds;
            state.counters["bareCpuSeconds"] = bareIdle.cpuSeconds;
            state.counters["bareWakeups"] = bareIdle.wakeupsPerSecond;
        }

        VorlixAudioProcessorEditor editor (processor);
        show (editor, inWindow);
        RepaintCounter repaints (editor);
        runMessageLoopFor (settleMs);
        repaints.paints = 0;
        const auto withEditor = idleFor (idleMs);
        state.counters["cpuSeconds"] = withEditor.cpuSeconds;
        state.counters["wakeups"] = withEditor.wakeupsPerSecond;
        state.counters["repaints"] = repaints.paints;
        // What the editor adds to the instance idling alone, on the threads
        // it works on: the instance's own threads (the link queue's and the
        // scheduler's polls) cost what they cost without it, more or less
        // as the machine is busy.
        state.counters["editorCpuSeconds"] =
            std::max (0.0, withEditor.editorThreadsSeconds - alone.editorThreadsSeconds);
        if (!portsOpen)
        {
            state.counters["bareWindowCpuSeconds"] =
                std::max (0.0, bareEditorThreadsSeconds - alone.editorThreadsSeconds);
            state.counters["ownCpuSeconds"] =
                std::max (0.0, withEditor.editorThreadsSeconds - bareEditorThreadsSeconds);
        }
        label = (inWindow ? "window, " + windowTimerRate() + "; " : "headless; ") + withEditor.threads +
                "; timers: " + runningTimers (processor, &editor).toStdString();
        editor.removeChildComponent (&repaints);
    }
    state.SetLabel (label);
}
BENCHMARK (BM_EditorIdle)->Arg (0)->Arg (1)->Iterations (1)->Unit (benchmark::kMillisecond);

const auto tenSecondsOfACore = Yardstick::period (idleMs / 1000.0, "10 s of one core");
} // namespace

VORLIX_SUMMARY_ROW ({"BM_EditorIdle/0", "Editor idle 10 s, no MIDI ports: CPU time it adds (message and timer threads)",
                     Figure::secondsIn ("editorCpuSeconds"), tenSecondsOfACore, Goal::ratio (0.005)});
VORLIX_SUMMARY_ROW ({"BM_EditorIdle/0", "The same added by a bare JUCE editor in a window of its own",
                     Figure::secondsIn ("bareWindowCpuSeconds"), tenSecondsOfACore, Goal::none()});
VORLIX_SUMMARY_ROW ({"BM_EditorIdle/0", "The editor's own share: what it adds beyond the bare editor",
                     Figure::secondsIn ("ownCpuSeconds"), tenSecondsOfACore, Goal::none()});
VORLIX_SUMMARY_ROW ({"BM_EditorIdle/0", "Editor open and idle 10 s, no MIDI ports: process CPU time",
                     Figure::secondsIn ("cpuSeconds"), tenSecondsOfACore, Goal::none()});
VORLIX_SUMMARY_ROW ({"BM_EditorIdle/0", "The same against a bare JUCE editor in its place",
                     Figure::secondsIn ("cpuSeconds"), Yardstick::secondsIn ("bareCpuSeconds", "bare editor"),
                     Goal::none()});
VORLIX_SUMMARY_ROW ({"BM_EditorIdle/0", "The same instance idle 10 s without an editor",
                     Figure::secondsIn ("aloneCpuSeconds"), tenSecondsOfACore, Goal::none()});
VORLIX_SUMMARY_ROW ({"BM_EditorIdle/1",
                     "Editor idle 10 s, MIDI output open: CPU time it adds (message and timer threads)",
                     Figure::secondsIn ("editorCpuSeconds"), tenSecondsOfACore, Goal::none()});
VORLIX_SUMMARY_ROW ({"BM_EditorIdle/1", "Editor open and idle 10 s, MIDI output open: process CPU time",
                     Figure::secondsIn ("cpuSeconds"), tenSecondsOfACore, Goal::none()});
VORLIX_SUMMARY_ROW ({"BM_EditorIdle/1", "The same instance idle 10 s without an editor, MIDI output open",
                     Figure::secondsIn ("aloneCpuSeconds"), tenSecondsOfACore, Goal::none()});
