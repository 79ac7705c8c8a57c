#pragma once

#include "library/BankComp.h"
#include "library/WriteSnd.h"

// The editor's bank, program, SEND, EDIT and FILE menus and its bank
// transfers: an editor on the synthesizer simulator with a virtual clock
// that the test moves on, what the simulator received, files for the file
// dialogs, and a look at the link events as they are posted.
#include "ChoosePorts.h"
#include "LinkQuiet.h"
#include "MainCompTestSupport.h"
#include "SynthSimulator.h"
#include "controls/KeyBrd.h"
#include "controls/MenuRunner.h"
#include "controls/ProgBar.h"
#include "core/ProgramPacking.h"
#include "library/FileChooserHook.h"
#include "support/TestHome.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace vorlix::test
{
// Opens the write dialog as its toggle does, for the menus that serve it.
template <typename Dialog> void openWriteDialog (MainComp& main, std::unique_ptr<Dialog>& dialog)
{
    if constexpr (std::is_constructible_v<Dialog, VorlixAudioProcessor*, int, int, juce::String, int>)
        dialog = std::make_unique<Dialog> (&main.processor, 0, 0, juce::String ("Written"), 0);
    else
        dialog = std::make_unique<Dialog> (&main.processor);
    main.addAndMakeVisible (*dialog);
    main.writeOpen = true;
}

// Every code the link posts, read as it is queued (the editor drains the
// queue itself).
class PostedEventLog : public stateListener
{
public:
    explicit PostedEventLog (MidiCntrState& l) : link (l) { link.addLinkListener (this); }
    ~PostedEventLog() override { link.removeLinkListener (this); }

    void linkEventQueued() override
    {
        // Called under the event queue's lock, right after the code was appended.
        if (const auto code = link.events().last())
        {
            const juce::ScopedLock sl (lock);
            codes.push_back (*code);
        }
    }

    bool contains (int code) const
    {
        const juce::ScopedLock sl (lock);
        return std::find (codes.begin(), codes.end(), code) != codes.end();
    }

    std::vector<int> take()
    {
        const juce::ScopedLock sl (lock);
        return std::exchange (codes, {});
    }

private:
    MidiCntrState& link;
    juce::CriticalSection lock;
    std::vector<int> codes;
};

// A virtual clock that only the test moves, and that knows when the port
// layer's sending thread has looked at it: a test that moves it on only
// after that sees every piece of a dump leave within one step of its time,
// however busy the machine.
//
// The sending thread asks its clock how long it may sleep right before each
// sleep. This clock holds it there until the clock moves (at most a
// millisecond, so that a message handed over meanwhile still leaves at
// once), unless it has not yet read the time of the last step: each step,
// and each of the simulator's wire waits, wakes it, instead of it reading
// the clock again every millisecond.
class SteppedClock : public VirtualSimClock
{
public:
    SteppedClock() : VirtualSimClock (false) {}

    double nowMs() const override
    {
        // The step first: the time read after it is at least that step's.
        seenHere = {this, steps.load()};
        return VirtualSimClock::nowMs();
    }

    double longestSleepMs() const override
    {
        std::unique_lock<std::mutex> lock (mutex);
        const auto seen = seenHere.first == this ? seenHere.second : 0;
        if (seen != steps.load())
            return 0.0; // it has not looked since the last step
        lookedAfter = seen;
        looked.notify_all();
        const auto movesNow = moves;
        moved.wait_for (lock, std::chrono::milliseconds (1), [&] { return moves != movesNow; });
        return 0.0;
    }

    // The simulator's wire waits move it too.
    void waitUntil (double ms, double maxWaitMs) override
    {
        VirtualSimClock::waitUntil (ms, maxWaitMs);
        const std::lock_guard<std::mutex> lock (mutex);
        ++moves;
        moved.notify_all();
    }

    // Moves the clock on, then returns once a sending thread has read the
    // new time and has nothing more to do before it (it waits for the next
    // move), or after maxWaitMs: a step that a sending thread kept from a
    // core (a busy machine) did not look at is counted (unseenSteps).
    void step (double ms, int maxWaitMs = 200)
    {
        VirtualSimClock::waitUntil (VirtualSimClock::nowMs() + ms, ms);
        std::unique_lock<std::mutex> lock (mutex);
        const auto step = ++steps;
        ++moves;
        moved.notify_all();
        if (lookedAfter >= 0 &&
            !looked.wait_for (lock, std::chrono::milliseconds (maxWaitMs), [&] { return lookedAfter >= step; }))
            unseen.push_back (VirtualSimClock::nowMs());
    }

    // The steps that no sending thread looked at before the next (their
    // times), from..to: each may leave what was due then a step later.
    int unseenSteps (double fromMs, double toMs) const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return (int)std::count_if (unseen.begin(), unseen.end(), [&] (double t) { return t >= fromMs && t <= toMs; });
    }

private:
    mutable std::mutex mutex;
    mutable std::condition_variable moved, looked;
    std::atomic<juce::int64> steps{0};
    juce::int64 moves = 0;                // steps and wire waits; guarded by mutex
    mutable juce::int64 lookedAfter = -1; // the last step a sending thread waited after; guarded by mutex
    std::vector<double> unseen;           // guarded by mutex
    // The clock a thread read last and the step it read then.
    static inline thread_local std::pair<const SteppedClock*, juce::int64> seenHere{nullptr, 0};
};

// A processor on the synthesizer simulator whose port layer runs on a
// virtual clock; the simulator logs on the same clock. The test moves the
// clock on while the message loop runs, so a bank of dumps costs little
// real time.
struct SynthRig
{
    static SynthSimulator::Options options (VirtualSimClock& clock)
    {
        SynthSimulator::Options o;
        o.clock = &clock;
        return o;
    }

    explicit SynthRig (bool withOutput = true, PluginKind kind = PluginKind::instrument)
    {
        choosePorts (SynthSimulator::inputName, withOutput ? SynthSimulator::outputName : "NONE");
        processor = std::make_unique<VorlixAudioProcessor> (kind, bus.createBackend(), clock);
        storeSizes (link(), {});
        open = std::make_unique<OpenEditor> (*processor);
        open->settle();
        // The start-up exchange is over before the test starts watching
        // events: the processor and the editor each ask for the globals, and
        // the second answer's LinkOnline may come long after the first put
        // the link on line.
        if (withOutput)
        {
            EXPECT_TRUE (runUntil ([this] { return main().keyboardStrip->getLinkState() == KeyBrd::onlineText; }));
        }
        EXPECT_TRUE (runUntilQuiet());
        posted = std::make_unique<PostedEventLog> (link());
    }

    ~SynthRig()
    {
        posted.reset();
        open.reset();
        processor.reset();
    }

    MidiCntrState& link() const { return processor->synthLink; }
    MainComp& main() const { return open->main(); }

    // Delivers the messages queued so far, without waiting for more: a
    // marker posted behind them has run.
    static void deliverQueuedMessages()
    {
        auto delivered = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([delivered] { *delivered = true; });
        while (!*delivered)
            vorlix::test::pumpMessages (0);
    }

    // Runs the message loop while the clock jumps stepMs at each turn, and
    // gives the editor's timer its tick, until done (false after timeoutMs
    // of real time).
    bool runUntil (const std::function<bool()>& done, double stepMs = 20.0, int timeoutMs = 120000)
    {
        const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
        while (!done())
        {
            if (juce::Time::getMillisecondCounterHiRes() > end)
                return false;
            // What the simulator sends crosses its wire (its pacing moves
            // the clock itself) and reaches the link first: steps taken
            // while a slow machine still sends or reads would pass on the
            // link's clock as silence.
            sim.waitUntilSent (wireWaitMs);
            bus.waitUntilDelivered (wireWaitMs);
            clock.step (stepMs);
            deliverQueuedMessages();
            if (open != nullptr && main().isTimerRunning())
                main().timerCallback();
        }
        return true;
    }

    // Nothing is on its way between the link and the simulator, and the
    // editor has taken every link event: what a check that nothing happened
    // waits for, never a time.
    bool quiet() { return linkAndSimulatorQuiet (link(), sim, bus) && noLinkEventQueued (link()); }

    // Runs the clock and the message loop until quiet.
    bool runUntilQuiet()
    {
        return runUntil (
            [this]
            {
                deliverQueuedMessages();
                return quiet();
            });
    }

    // The clock and the message loop run on for a while.
    void runFor (double virtualMs, double stepMs = 20.0)
    {
        const auto end = clock.nowMs() + virtualMs;
        runUntil ([&] { return clock.nowMs() >= end; }, stepMs);
    }

    ByteArray slot (int bank, int program) const
    {
        const auto store = link().lockStore();
        return store->bankHolders[bank]->getSlotData (program);
    }

    ByteArray editBuffer() const
    {
        const auto store = link().lockStore();
        return store->hostPrograms->getEditBufferBytes();
    }

    size_t storedDumps() const
    {
        size_t n = 0;
        for (const auto& d : sim.receivedDumps())
            n += d.stored ? 1 : 0;
        return n;
    }

    SteppedClock clock;
    VirtualMidiBus bus;
    SynthSimulator sim{bus, options (clock)};
    // The longest a turn of runUntil waits for the simulator's wire.
    static constexpr int wireWaitMs = 2000;
    // The longest a test waits for the link and the simulator to fall quiet.
    static constexpr int quietTimeoutMs = 20000;
    std::unique_ptr<VorlixAudioProcessor> processor;
    std::unique_ptr<OpenEditor> open;
    std::unique_ptr<PostedEventLog> posted;
};

inline ByteArray randomProgram (int seed)
{
    juce::Random random (seed);
    return SynthSimulator::randomImage (random);
}

inline SynthSimulator::Bytes toBytes (const ByteArray& a)
{
    return SynthSimulator::Bytes (a.begin(), a.end());
}

// A file in the test's home holding these bytes.
inline juce::File fileWith (const juce::String& name, const ByteArray& bytes)
{
    const auto file = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (name);
    file.replaceWithData (bytes.begin(), (size_t)bytes.size());
    return file;
}

inline ByteArray bytesOfFile (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return ByteArray (static_cast<const juce::uint8*> (block.getData()), (int)block.getSize());
}

// A 4096-byte program that is also a SysEx message from its first byte to
// its last, as a raw program file holds it.
inline ByteArray rawProgramFile (int seed)
{
    auto image = randomProgram (seed);
    for (auto& b : image)
        b &= 0x7f;
    image.set (0, ProgramPacking::sysexStart);
    image.set (ProgramImage::size - 1, ProgramPacking::sysexEnd);
    return image;
}

// n program dumps of distinct random programs, back to back.
inline ByteArray bankFileOf (int n, int seed)
{
    ByteArray file;
    for (int i = 0; i < n; ++i)
        file.addArray (packProgramDump (randomProgram (seed + i), 0, i % 16));
    return file;
}
} // namespace vorlix::test
