// A day's work with the editor, compressed: each built plug-in, in each kind
// of host, has its editor opened in a real window, resized by the host and
// by its own corner grip (real X pointer events), and closed, fifty times,
// with the synthesizer simulator on its ports. After every step the size
// the plug-in reports (effEditGetRect) is the size of its window and of the
// host's; the editor keeps its width limits and its own height; the
// resident memory after cycle 50 is within 2 MB of that after cycle 5;
// nothing the host keeps of the plug-in changes and nothing goes to the
// synthesizer that the user did not play; no idle call of the host's waits
// for anything but the X server.
#include "core/SettingsFile.h"
#include "gui/HostedEditor.h"
#include "gui/ThreadSanitizedBuild.h"
#include "support/TestHome.h"
#include "support/ThreadWaits.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <vector>

namespace vorlix::test
{
namespace
{
constexpr int cycles = 50;
constexpr int earlyCycle = 5;
constexpr long long allowedGrowthBytes = 2 * 1024 * 1024;
constexpr int settleTimeoutMs = 10000;
// Idle calls after the sizes agree, in which nothing may change any more.
constexpr int quietMs = 30;
// Hosts call effEditIdle from their user interface's thread: a call held up
// by a wait (a lock, a condition, a sleep, a file, another process) freezes
// the host's window for as long, and fails here. What is counted is the
// time the call waited, off the cores and not ready to run, leaving out its
// waits for the X server's answers while it draws (support/ThreadWaits.h,
// gui/DisplayWaits.h) and, of the rest, as much as the busy machine kept
// another thread of the process waiting for a core meanwhile (a lock's
// holder preempted: 120 ms under AddressSanitizer with six tests and a
// build on six cores). A busy machine stretches an honest call's wall time
// without end (2.2 s while the whole test command ran on two cores) and its
// waits for the server (0.4 s, four cycles at once on two busy cores), but
// not this: honest calls wait 0.1 ms at most for anything else, loaded or
// not. A call held up by a real wait waits its length (a lock held across
// another process's write, a writer's file: a second and more); a 300 ms
// sleep, condition wait or lock held by another thread, planted in the
// editor's layout, each failed this check. The times are printed.
constexpr double longestIdleWaitAllowedMs = 100.0;
// Under ThreadSanitizer every lock, thread start and end also takes the
// sanitizer's own process-wide locks, and on an overloaded machine a thread
// preempted while holding one can keep the others waiting: an idle call
// waited 259 ms at a load of 35 on eight cores, while the plain and the
// AddressSanitizer builds, which make the same calls, stayed under the
// limit beside it. The count cannot tell those waits from the editor's, so
// that build prints it and leaves the check to the other two.
constexpr bool idleWaitsCounted = !threadSanitizedBuild;

// The editor's limits: any width in this range, its own height.
constexpr int minWidth = 454, maxWidth = 2760;
// A new user's editor: the default width on a screen narrower than the
// widest window, a full-size page and the strip's status line.
constexpr int newUserWidth = 1000, newUserHeight = 560;

// Where the grip of the window's resize corner is, from its bottom right.
constexpr int gripInset = 6;
constexpr int dragSteps = 4;

struct Sizes
{
    juce::Point<int> rect, plugin, host;
    juce::String describe() const
    {
        return "rect " + rect.toString() + ", plug-in window " + plugin.toString() + ", host window " + host.toString();
    }
};

struct HostCase
{
    HostKind host;
    const char* deliverable;
};

// Per cycle, in turn: the grip's drag (dx, dy; the height never follows),
// the host's resize (within the limits, too narrow, too wide, too low, too
// high), and the size the host leaves the window at before it closes it,
// which the next cycle opens at (the grip stays on the screen).
const juce::Point<int> cornerDrags[] = {{-120, 0}, {90, 40}, {-700, -30}, {160, 0}, {-60, 25}};
const juce::Point<int> hostSizes[] = {{820, 560}, {300, 560}, {1150, 380}, {3000, 800}, {700, 900}, {1210, 120}};
const juce::Point<int> closingSizes[] = {{900, 560}, {1100, 300}, {454, 700}, {640, 560}};

std::vector<uint8_t> bankChunk (AEffect* effect)
{
    void* data = nullptr;
    const auto size = effect->dispatcher (effect, effGetChunk, 0, 0, &data, 0.0f);
    if (data == nullptr || size <= 0)
        return {};
    const auto* bytes = static_cast<const uint8_t*> (data);
    return {bytes, bytes + size};
}

class EditorCyclesOnScreen : public ::testing::TestWithParam<HostCase>
{
protected:
    void SetUp() override
    {
        if (!haveXDisplay())
            GTEST_SKIP() << "needs a display (run under xvfb-run)";
        ASSERT_TRUE (ThreadWaits::available()) << "the kernel gives no run-queue time (/proc/thread-self/schedstat)";
        ASSERT_TRUE (input.isActive()) << "the X server has no XTest extension";
        settingsFilePath().deleteFile();
        synth = std::make_unique<SimulatorOnSocket>();
        editor = loadHostedEditor (GetParam().host, GetParam().deliverable);
        ASSERT_TRUE (editor->isLoaded()) << editor->loadError();
    }

    void TearDown() override
    {
        editor.reset();
        synth.reset();
    }

    Sizes sizes() const
    {
        const auto plugin = windowGeometry (editor->pluginWindow());
        const auto host = windowGeometry (editor->hostWindow());
        return {editor->editRect(), {plugin.width, plugin.height}, {host.width, host.height}};
    }

    static bool agree (const Sizes& s) { return s.rect.x > 0 && s.rect == s.plugin && s.rect == s.host; }

    // Idles until the three sizes agree and stay so; the sizes then.
    Sizes settle()
    {
        editor->idleUntil ([this] { return editor->pluginWindow() != 0 && agree (sizes()); }, settleTimeoutMs);
        editor->idle (quietMs);
        return sizes();
    }

    // The same, waiting for the size that should come: the plug-in handles
    // the pointer on a thread of its own, so on a loaded machine the sizes
    // can agree for a moment on a step before the last one.
    Sizes settleAt (juce::Point<int> expected)
    {
        editor->idleUntil ([this, expected]
                           { return editor->pluginWindow() != 0 && agree (sizes()) && sizes().rect == expected; },
                           settleTimeoutMs);
        return settle();
    }

    // The host sizes its frame and the plug-in's window in it, as a host
    // does when its user drags the frame's edge. The X server carries out
    // the requests of the host's connection and of the plug-in's in turn,
    // not in the order they were made: at times a resize the plug-in sent
    // earlier for its window lands after the host's, and the plug-in, whose
    // window then has the size it already had, never hears of the host's.
    // A user's drag sends the next size at the next motion; this host, once
    // the window stood at the plug-in's former size with the frame at the
    // new one, moves the edge by a pixel and back (counted and printed: a
    // host's resize to the size its frame has already changes nothing). A
    // plug-in that ignores the host's resizes fails both.
    Sizes resizeFromHost (juce::Point<int> size, juce::Point<int> expected)
    {
        const auto before = sizes();
        editor->resizeFromHost (size.x, size.y);
        const auto landed = [this, expected]
        { return editor->pluginWindow() != 0 && agree (sizes()) && sizes().rect == expected; };
        if (!editor->idleUntil (landed, settleTimeoutMs / 2))
        {
            const auto s = sizes();
            if (s.rect == before.rect && s.plugin == before.plugin && s.host == size)
            {
                ++resizesSentAgain;
                std::printf ("the plug-in's window kept its former size after the host's resize to %s (%s): sent "
                             "again\n",
                             size.toString().toRawUTF8(), s.describe().toRawUTF8());
                editor->resizeFromHost (size.x - 1, size.y);
                editor->resizeFromHost (size.x, size.y);
            }
        }
        return settleAt (expected);
    }

    int resizesSentAgain = 0;

    void dragCorner (juce::Point<int> by)
    {
        const auto window = windowGeometry (editor->pluginWindow());
        const juce::Point<int> grip (window.x + window.width - gripInset, window.y + window.height - gripInset);
        input.moveTo (grip.x, grip.y);
        editor->idle (10);
        input.press();
        editor->idle (10);
        for (int step = 1; step <= dragSteps; ++step)
        {
            const auto to = grip + by * step / dragSteps;
            input.moveTo (to.x, to.y);
            editor->idle (10);
        }
        input.release();
    }

    // The plug-in's image cache keeps a skin picture that no editor holds
    // until its check (every 2 s) finds it unused for 5 s: a closed editor's
    // pictures go some 5 to 7 s after the close, sooner or later against the
    // cycles as the machine is fast or slow. Both readings of the memory are
    // taken once they went (the memory held still over a check and more,
    // past the cache's rule), so that they hold the same pictures: none.
    void waitForTheClosedEditorsPictures()
    {
        constexpr double cacheRuleMs = 5000.0 + 2000.0 + 500.0, stillMs = 2500.0, giveUpMs = 30000.0;
        const auto held = [] { return sanitizerHeapBytes() >= 0 ? sanitizerHeapBytes() : residentBytes(); };
        const auto start = juce::Time::getMillisecondCounterHiRes();
        auto last = held();
        auto stillSince = start;
        for (;;)
        {
            editor->idle (250);
            const auto now = juce::Time::getMillisecondCounterHiRes();
            if (const auto h = held(); std::llabs (h - last) > 64 * 1024)
            {
                last = h;
                stillSince = now;
            }
            if ((now - start >= cacheRuleMs && now - stillSince >= stillMs) || now - start >= giveUpMs)
                return;
        }
    }

    XInput input;
    std::unique_ptr<SimulatorOnSocket> synth;
    std::unique_ptr<HostedEditor> editor;
};
} // namespace

TEST_P (EditorCyclesOnScreen, OpenResizeAndCloseFiftyTimes)
{
    juce::Point<int> expected (newUserWidth, newUserHeight);
    long long earlyResident = 0, earlyHeap = 0;
    // The first save puts the edit buffer into the current slot while the
    // host has chosen no program: the second is the plug-in's state.
    bankChunk (editor->effect());
    const auto stateBefore = bankChunk (editor->effect());
    ASSERT_FALSE (stateBefore.empty());

    for (int cycle = 1; cycle <= cycles; ++cycle)
    {
        SCOPED_TRACE ("cycle " + std::to_string (cycle));
        ASSERT_TRUE (editor->open());
        auto s = settle();
        ASSERT_TRUE (agree (s)) << "opened: " << s.describe();
        EXPECT_EQ (s.rect, expected) << "opened: " << s.describe();
        const auto height = s.rect.y;

        const auto drag = cornerDrags[(size_t)cycle % std::size (cornerDrags)];
        dragCorner (drag);
        const juce::Point<int> dragged (juce::jlimit (minWidth, maxWidth, expected.x + drag.x), height);
        s = settleAt (dragged);
        EXPECT_TRUE (agree (s)) << "dragged by " << drag.toString() << ": " << s.describe();
        EXPECT_EQ (s.rect, dragged) << "dragged by " << drag.toString();

        for (const auto size :
             {hostSizes[(size_t)cycle % std::size (hostSizes)], closingSizes[(size_t)cycle % std::size (closingSizes)]})
        {
            const juce::Point<int> resized (juce::jlimit (minWidth, maxWidth, size.x), height);
            s = resizeFromHost (size, resized);
            EXPECT_TRUE (agree (s)) << "host resized to " << size.toString() << ": " << s.describe();
            EXPECT_EQ (s.rect, resized) << "host resized to " << size.toString();
        }
        expected = s.rect;

        editor->close();
        editor->idle (quietMs);
        if (cycle == earlyCycle)
        {
            waitForTheClosedEditorsPictures();
            earlyResident = residentBytes();
            earlyHeap = sanitizerHeapBytes();
        }
    }
    waitForTheClosedEditorsPictures();
    const auto lastResident = residentBytes();
    const auto lastHeap = sanitizerHeapBytes();

    // Nothing the host keeps changed; the synthesizer was asked for its
    // globals at each opening and got nothing else on its channel.
    EXPECT_EQ (bankChunk (editor->effect()), stateBefore);
    EXPECT_GE (synth->globalRequests(), cycles);
    EXPECT_TRUE (synth->sim.channelMessages().empty()) << synth->sim.channelMessages().size() << " messages";

    const auto& p = GetParam();
    const auto megabytes = [] (long long bytes) { return (double)bytes / (1024.0 * 1024.0); };
    std::printf ("%s %s: resident after cycle %d %.2f MB, after cycle %d %.2f MB (%+.3f MB)", hostName (p.host),
                 p.deliverable, earlyCycle, megabytes (earlyResident), cycles, megabytes (lastResident),
                 megabytes (lastResident - earlyResident));
    if (lastHeap >= 0)
        std::printf ("; heap in use %.2f MB, then %.2f MB (%+.3f MB)", megabytes (earlyHeap), megabytes (lastHeap),
                     megabytes (lastHeap - earlyHeap));
    std::printf ("; longest open %.0f ms, idle %.0f ms (waiting for the X server %.0f ms, while another thread stood "
                 "ready %.1f ms, for anything else %.1f ms), close %.0f ms\n",
                 editor->longestOpenMs, editor->longestIdleMs, editor->longestIdleDisplayWaitMs,
                 editor->longestIdleOthersReadyMs, editor->longestIdleWaitMs, editor->longestCloseMs);
    if (resizesSentAgain > 0)
        std::printf ("host resizes sent again: %d\n", resizesSentAgain);
    RecordProperty ("residentAfterEarlyCycle", std::to_string (earlyResident));
    RecordProperty ("residentAfterLastCycle", std::to_string (lastResident));

    // Under a sanitizer the resident set holds what its allocator keeps of
    // freed memory: the heap in use stands for it there.
    if (lastHeap >= 0)
        EXPECT_LE (lastHeap - earlyHeap, allowedGrowthBytes);
    else
        EXPECT_LE (lastResident - earlyResident, allowedGrowthBytes);
    if (idleWaitsCounted)
    {
        EXPECT_LT (editor->longestIdleWaitMs, longestIdleWaitAllowedMs) << "an idle call waited, holding the host up";
    }
}

INSTANTIATE_TEST_SUITE_P (
    Hosts, EditorCyclesOnScreen,
    ::testing::Values (HostCase{HostKind::juce, "VorlixInstrument"}, HostCase{HostKind::juce, "VorlixControl"},
                       HostCase{HostKind::raw, "VorlixInstrument"}, HostCase{HostKind::raw, "VorlixControl"}),
    [] (const auto& info) { return std::string (hostName (info.param.host)) + "_" + info.param.deliverable; });
} // namespace vorlix::test
