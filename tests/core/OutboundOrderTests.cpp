// What leaves for the synthesizer as a host drives the processor: one
// source's messages in the order it made them, the transport's clock on time
// while a dump crosses the wire, two instances on one synthesizer, what could
// not be sent said and sent again, and a host's calls on the thread that runs
// its blocks.
#include "MidiTestSupport.h"
#include "ProcessorTestSupport.h"
#include "core/AudioThread.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <thread>

namespace outbound_order_tests
{
namespace
{
using vorlix::test::choosePorts;
using vorlix::test::linkTimeoutMs;
using vorlix::test::ManualClock;
using vorlix::test::pumpUntil;
using vorlix::test::SimulatorProcessor;
using vorlix::test::SynthSimulator;
using Bytes = SynthSimulator::Bytes;
using Messages = std::vector<Bytes>;

constexpr int rate = 48000;
constexpr int channels = 2;
constexpr size_t hostMidiRoom = 8192;
constexpr int osc1Level = 23, osc2Level = 24;
constexpr int hostProgram = 1;

// The host's audio thread: runs what it is given there, one job at a time,
// and returns when it is done.
class HostAudioThread
{
public:
    HostAudioThread() : thread ([this] { loop(); }) {}

    ~HostAudioThread()
    {
        {
            std::lock_guard<std::mutex> guard (lock);
            quit = true;
        }
        signal.notify_all();
        thread.join();
    }

    void run (std::function<void()> job)
    {
        std::unique_lock<std::mutex> guard (lock);
        pending = std::move (job);
        signal.notify_all();
        signal.wait (guard, [this] { return !pending; });
    }

private:
    void loop()
    {
        std::unique_lock<std::mutex> guard (lock);
        for (;;)
        {
            signal.wait (guard, [this] { return quit || pending; });
            if (quit)
                return;
            guard.unlock();
            pending();
            guard.lock();
            pending = nullptr;
            signal.notify_all();
        }
    }

    std::mutex lock;
    std::condition_variable signal;
    std::function<void()> pending;
    bool quit = false;
    std::thread thread;
};

// A host's transport, moved by the test between blocks.
class TestPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (120.0);
        info.setPpqPosition (ppq.load());
        info.setIsPlaying (true);
        return info;
    }

    std::atomic<double> ppq{0.0};
};

// The processor's blocks as a host runs them, on its audio thread.
struct HostBlocks
{
    HostBlocks (VorlixAudioProcessor& processor, int samples) : p (processor), numSamples (samples)
    {
        p.setRateAndBufferSizeDetails (rate, numSamples);
        p.prepareToPlay (rate, numSamples);
        midi.ensureSize (hostMidiRoom);
    }

    // One block with these events (message, sample position).
    void block (const std::vector<std::pair<juce::MidiMessage, int>>& events = {})
    {
        audio.run (
            [&]
            {
                juce::AudioBuffer<float> buffer (channels, numSamples);
                buffer.clear();
                midi.clear();
                for (const auto& [m, position] : events)
                    midi.addEvent (m, position);
                p.processBlock (buffer, midi);
            });
    }

    double blockMs() const { return numSamples * 1000.0 / rate; }

    VorlixAudioProcessor& p;
    const int numSamples;
    juce::MidiBuffer midi;
    HostAudioThread audio;
};

// A busy host's block: a controller every 4 samples.
std::vector<std::pair<juce::MidiMessage, int>> busyControllers()
{
    std::vector<std::pair<juce::MidiMessage, int>> busy;
    for (int i = 0; i < 16; ++i)
        busy.push_back ({juce::MidiMessage::controllerEvent (2, 74, i), i * 4});
    return busy;
}

// With the clock standing still, the host's busy blocks pile up on the
// output until it drops some.
void stallUntilADrop (HostBlocks& host, MidiOutScheduler& scheduler,
                      const std::vector<std::pair<juce::MidiMessage, int>>& busy)
{
    for (int k = 0; scheduler.droppedOnAudioThread() == 0; ++k)
    {
        ASSERT_LT (k, 20000);
        host.block (busy);
        scheduler.runOnce();
    }
}

void setTimingOffset (MidiCntrState& link, int ms)
{
    juce::Array<int> offsets;
    for (int code = 0; code < TimingOffsets::maxTimingOffsets; ++code)
        offsets.add (ms);
    link.timing().setTimingOffsets (offsets);
}

juce::MidiMessage noteOn (int note)
{
    return juce::MidiMessage::noteOn (1, note, (juce::uint8)100);
}
juce::MidiMessage noteOff (int note)
{
    return juce::MidiMessage::noteOff (1, note);
}

Messages fullNrpn (int number, int value)
{
    return {{0xb0, 99, (juce::uint8) (number / 128)},
            {0xb0, 98, (juce::uint8) (number % 128)},
            {0xb0, 6, (juce::uint8) (value / 128)},
            {0xb0, 38, (juce::uint8) (value % 128)}};
}

ByteArray storedSlot (SimulatorProcessor& s, int bank, int program)
{
    const auto store = s.link().lockStore();
    return store->bankHolders[bank]->getSlotData (program);
}

//==============================================================================
// The host's MIDI through thru and its recalls, and its automation: what one
// source made leaves in that order, whatever the timing offset, the block's
// start or the clock between blocks.
TEST (OutboundOrder, OneSourcesMessagesReachTheSynthesizerInTheOrderItMadeThem)
{
    const Bytes on{0x90, 60, 100}, off{0x80, 60, 0};
    struct Case
    {
        const char* name;
        int offsetMs;
        std::function<void (SimulatorProcessor&, HostBlocks&, ManualClock&)> play;
        Messages heard;
    };
    const Case cases[] = {
        {"blocks run back to back: the next block's note stays behind the note-off",
         0,
         [] (SimulatorProcessor&, HostBlocks& host, ManualClock&)
         {
             host.block ({{noteOn (60), 0}, {noteOff (60), 63}});
             host.block ({{noteOn (60), 1}});
         },
         {on, off, on}},
        {"the timing offset holds at sample 0 too",
         10,
         [] (SimulatorProcessor&, HostBlocks& host, ManualClock& clock)
         {
             host.block ({{noteOn (60), 0}, {noteOff (60), 40}});
             clock.advance (host.blockMs());
             host.block ({{noteOn (60), 0}});
         },
         {on, off, on}},
        {"a recall at sample 20 leaves after the note at sample 10",
         0,
         [] (SimulatorProcessor&, HostBlocks& host, ManualClock&)
         {
             host.block ({{noteOn (60), 10},
                          {juce::MidiMessage::controllerEvent (1, 32, 5), 20},
                          {juce::MidiMessage::programChange (1, 3), 20}});
         },
         {on, {0xb0, 32, 5}, {0xc0, 0}, {0xb0, 32, 5}, {0xc0, 3}}},
        {"the host stops: the note-offs of what thru holds follow its note-ons",
         10,
         [] (SimulatorProcessor& s, HostBlocks& host, ManualClock&)
         {
             host.block ({{noteOn (60), 10}});
             s.processor->releaseResources(); // on the message thread, within the offset
         },
         {on, off}},
        {"automation: a change delayed by the offset, then a recall", 10,
         [] (SimulatorProcessor& s, HostBlocks&, ManualClock&)
         {
             auto& p = *s.processor;
             s.link().setProgramChangeWithAutomation (true);
             p.setParameter (p.parameterToHost[osc1Level], 5.0f / 127.0f);
             p.setParameter (hostProgram, 3.0f / 15.0f);
         },
         []
         {
             auto heard = fullNrpn (36, 5);
             heard.push_back ({0xb0, 32, 0});
             heard.push_back ({0xc0, 3});
             return heard;
         }()},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ManualClock clock;
        SimulatorProcessor s (PluginKind::instrument, &clock);
        HostBlocks host (*s.processor, 64);
        setTimingOffset (s.link(), c.offsetMs);
        s.sentToSynthesizer();

        c.play (s, host, clock);
        clock.advance (1000.0); // everything is due
        EXPECT_EQ (s.sentToSynthesizer().messages, c.heard);
    }
}

//==============================================================================
// A clock the test moves by hand that, once, runs a hook when one thread
// (the host's audio thread) reads it: a moment inside a block.
class HookedClock : public ManualClock
{
public:
    double nowMs() const override
    {
        if (hookedThread.load() == std::this_thread::get_id())
        {
            hookedThread = std::thread::id();
            hook();
        }
        return ManualClock::nowMs();
    }

    void hookOnce (std::thread::id thread, std::function<void()> h)
    {
        hook = std::move (h);
        hookedThread = thread;
    }

private:
    mutable std::atomic<std::thread::id> hookedThread{};
    std::function<void()> hook;
};

// Everything the instance hands to the port layer, with the clock's time.
struct RecordingRig
{
    RecordingRig()
    {
        bus.addInputDevice ("REC In");
        output = bus.addOutputDevice ("REC Out",
                                      [this] (const juce::uint8* data, int size)
                                      {
                                          std::lock_guard<std::mutex> guard (lock);
                                          heard.emplace_back (clock.nowMs(), Bytes (data, data + size));
                                      });
        choosePorts ("REC In", "REC Out");
        processor = std::make_unique<VorlixAudioProcessor> (PluginKind::instrument, bus.createBackend(), clock);
    }

    std::vector<std::pair<double, Bytes>> take()
    {
        std::lock_guard<std::mutex> guard (lock);
        return std::exchange (heard, {});
    }

    HookedClock clock;
    VirtualMidiBus bus;
    juce::String output;
    std::mutex lock;
    std::vector<std::pair<double, Bytes>> heard;
    std::unique_ptr<VorlixAudioProcessor> processor;
};

// The transport plays at 120 BPM with Clock ON and thru notes in every
// block; the host changes program, so a 4,693-byte edit-buffer dump takes
// the wire for 1.5 s, the block's notes queued behind it. The clock's ticks
// keep their 20.8 ms all through.
TEST (OutboundOrder, TheClockKeepsItsTimeWhileAHostProgramChangeIsOnTheWire)
{
    constexpr double tickMs = 60000.0 / (120.0 * 24.0);
    constexpr double stepMs = 0.25;
    constexpr int blocks = 200, programChangeBlock = 10;
    RecordingRig rig;
    auto& p = *rig.processor;
    auto& link = p.synthLink;
    link.setMidiClockOn (true);
    TestPlayHead transport;
    p.setPlayHead (&transport);
    HostBlocks host (p, 512);
    const double quarterNotesPerBlock = host.blockMs() / 500.0;
    p.setCurrentProgram (0); // the first call after construction only stores the index
    rig.take();

    const double t0 = rig.clock.nowMs();
    double changedAt = 0.0;
    for (int k = 0; k < blocks; ++k)
    {
        const double blockStart = t0 + k * host.blockMs();
        rig.clock.set (blockStart);
        transport.ppq = k * quarterNotesPerBlock;
        host.block ({{noteOn (40 + k % 40), 100}, {noteOff (40 + k % 40), 400}});
        if (k == programChangeBlock)
        {
            p.setCurrentProgram (5); // the host's program change: the edit buffer goes as a dump
            ASSERT_EQ (link.midiPorts->trackedSysExPending(), 1);
            changedAt = blockStart;
        }
        for (double t = 0.0; t < host.blockMs(); t += stepMs)
        {
            rig.clock.set (blockStart + t);
            link.midiPorts->getScheduler().runOnce();
        }
    }
    p.setPlayHead (nullptr);

    std::vector<double> ticks;
    size_t dumpBytes = 0;
    double dumpEnd = 0.0;
    for (const auto& [at, bytes] : rig.take())
    {
        if (bytes == Bytes{0xf8})
            ticks.push_back (at);
        else if (at >= changedAt && (bytes.front() == 0xf0 || (dumpBytes > 0 && dumpBytes < 4693)))
        {
            dumpBytes += bytes.size();
            dumpEnd = at + (double)bytes.size() * MidiOutScheduler::wireMsPerByte;
        }
    }
    ASSERT_EQ (dumpBytes, 4693u);
    int duringDump = 0;
    double worstGap = tickMs;
    for (size_t i = 1; i < ticks.size(); ++i)
    {
        if (ticks[i] < changedAt || ticks[i - 1] > dumpEnd)
            continue;
        ++duringDump;
        if (std::abs (ticks[i] - ticks[i - 1] - tickMs) > std::abs (worstGap - tickMs))
            worstGap = ticks[i] - ticks[i - 1];
    }
    EXPECT_NEAR (worstGap, tickMs, 2.0);
    EXPECT_GE (duringDump, 71);
}

//==============================================================================
// The output is unplugged while a block is in flight (just after its thru
// found it open): what the block made for it never leaves on the output
// chosen next.
TEST (OutboundOrder, ABlockInFlightWhenTheOutputIsLostLeavesNothingOnTheNext)
{
    std::mutex lock; // outlives the instance, which sends to the next output as it closes
    std::vector<Bytes> onNext;
    RecordingRig rig;
    auto& p = *rig.processor;
    auto& ports = *p.synthLink.midiPorts;
    rig.bus.addOutputDevice ("REC Out 2",
                             [&] (const juce::uint8* data, int size)
                             {
                                 std::lock_guard<std::mutex> guard (lock);
                                 onNext.emplace_back (data, data + size);
                             });
    ports.refreshDeviceList (false);

    HostBlocks host (p, 64);
    std::thread::id audioThread;
    host.audio.run ([&] { audioThread = std::this_thread::get_id(); });
    // The block reads the clock for its first message's due time.
    rig.clock.hookOnce (audioThread,
                        [&]
                        {
                            // The message thread's answer to the device going away.
                            std::thread (
                                [&]
                                {
                                    rig.bus.removeDevice (rig.output);
                                    ports.refreshDeviceList (false);
                                })
                                .join();
                        });
    host.block ({{noteOn (60), 0}});
    ASSERT_FALSE (ports.outputOpen().load());

    ports.refreshDeviceList (false);
    ASSERT_EQ (ports.outputEntries()[0]->device.name, "REC Out 2");
    ASSERT_TRUE (ports.openMidiPort (false, 0, nullptr));
    const Bytes marker{0x80, 127, 0};
    std::thread ([&] { p.synthLink.sendNoteOff (1, 127); }).join();
    ASSERT_TRUE (pumpUntil (
        [&]
        {
            ports.getScheduler().runOnce();
            std::lock_guard<std::mutex> guard (lock);
            return std::find (onNext.begin(), onNext.end(), marker) != onNext.end();
        },
        linkTimeoutMs));
    const std::lock_guard<std::mutex> guard (lock);
    EXPECT_EQ (onNext, std::vector<Bytes>{marker});
    onNext.clear();
}

//==============================================================================
// Two instances in one host on one synthesizer, each editing its own
// parameter: the synthesizer ends on what the editors show.
TEST (OutboundOrder, TwoInstancesOnOneSynthesizerLeaveItOnWhatTheirEditorsShow)
{
    VirtualMidiBus bus;
    SynthSimulator sim (bus);
    vorlix::test::chooseSimulatorPorts();
    VorlixAudioProcessor a (PluginKind::instrument, bus.createBackend());
    VorlixAudioProcessor b (PluginKind::instrument, bus.createBackend());

    int marker = 0;
    const auto delivered = [&] (VorlixAudioProcessor& p)
    {
        // A note-off behind the change has reached the synthesizer.
        const int note = 100 + marker++;
        p.synthLink.sendNoteOff (1, note);
        const Bytes off{0x80, (juce::uint8)note, 0};
        ASSERT_TRUE (pumpUntil (
            [&]
            {
                const auto m = sim.channelMessages();
                return std::find (m.begin(), m.end(), off) != m.end();
            },
            linkTimeoutMs));
    };
    const auto set = [&] (VorlixAudioProcessor& p, int id, int value)
    {
        p.setParameter (p.parameterToHost[(size_t)id], (float)value / 127.0f);
        delivered (p);
    };
    delivered (a);
    delivered (b);

    set (a, osc1Level, 5);
    set (b, osc2Level, 7);
    set (a, osc1Level, 6);

    std::map<int, int> synthesizer;
    for (const auto& [number, value] : sim.nrpnLog())
        synthesizer[number] = value;
    EXPECT_EQ (synthesizer[a.synthLink.nrpnOfParameter[osc1Level]], a.synthLink.readParameter (osc1Level));
    EXPECT_EQ (synthesizer[b.synthLink.nrpnOfParameter[osc2Level]], b.synthLink.readParameter (osc2Level));
    EXPECT_EQ (a.synthLink.readParameter (osc1Level), 6);
    EXPECT_EQ (b.synthLink.readParameter (osc2Level), 7);
}

//==============================================================================
// A host rendering faster than the output can follow: past the backlog the
// blocks' messages are dropped. The musician is told how many, and the
// program the last recall chose, whose change was among them, reaches the
// synthesizer once the output keeps up.
TEST (OutboundOrder, WhatTheOutputCouldNotTakeIsSaidAndTheProgramSentAgain)
{
    ManualClock clock; // stands still: with the offset, nothing falls due
    SimulatorProcessor s (PluginKind::instrument, &clock);
    auto& link = s.link();
    auto& scheduler = link.midiPorts->getScheduler();
    HostBlocks host (*s.processor, 64);
    setTimingOffset (link, 10);
    s.sentToSynthesizer();
    link.takeNotices();

    std::vector<std::pair<juce::MidiMessage, int>> busy;
    for (int i = 0; i < 16; ++i)
        busy.push_back ({i % 2 == 0 ? noteOn (40 + i) : noteOff (40 + i - 1), i * 4});
    for (int k = 0; scheduler.droppedOnAudioThread() == 0; ++k)
    {
        ASSERT_LT (k, 20000);
        auto events = busy;
        events.push_back ({juce::MidiMessage::controllerEvent (1, 32, k % 2), 0});
        events.push_back ({juce::MidiMessage::programChange (1, k % 8), 0});
        host.block (events);
        scheduler.runOnce(); // the ring is emptied after each block: only the backlog drops
    }

    // The last recall: both of its messages are dropped.
    const auto before = scheduler.droppedOnAudioThread();
    host.block ({{juce::MidiMessage::controllerEvent (1, 32, 3), 0}, {juce::MidiMessage::programChange (1, 9), 0}});
    scheduler.runOnce();
    ASSERT_EQ (scheduler.droppedOnAudioThread(), before + 4); // two recalls' bank select and program change
    link.runAudioJobs();
    ASSERT_EQ (link.currentBank().load(), 3);
    ASSERT_EQ (link.currentProgram().load(), 9);

    clock.advance (1000.0); // the output catches up
    ASSERT_TRUE (pumpUntil (
        [&]
        {
            const auto m = s.sim.channelMessages();
            const auto lastProgram =
                std::find_if (m.rbegin(), m.rend(), [] (const Bytes& b) { return (b[0] & 0xf0) == 0xc0; });
            const auto lastBank = std::find_if (
                m.rbegin(), m.rend(), [] (const Bytes& b) { return b.size() == 3 && b[0] == 0xb0 && b[1] == 32; });
            return lastProgram != m.rend() && *lastProgram == Bytes{0xc0, 9} && lastBank != m.rend() &&
                   (*lastBank)[2] == 3;
        },
        linkTimeoutMs));
    juce::StringArray notices;
    ASSERT_TRUE (pumpUntil (
        [&]
        {
            notices.addArray (link.takeNotices());
            return !notices.isEmpty();
        },
        linkTimeoutMs));
    const auto text = notices.joinIntoString ("; ");
    EXPECT_TRUE (text.contains ("could not keep up")) << text;
    EXPECT_TRUE (text.contains (juce::String (scheduler.droppedOnAudioThread()))) << text;
}

// The link's worker is held up (the store is busy) while an audio thread
// recalls program after program: the ring of handed-over work fills and the
// last recall's copy into the edit buffer is dropped. Once the worker is
// free, the edit buffer is the program the synthesizer was told, and the
// drop is said.
TEST (OutboundOrder, ARecallWhoseCopyWasDroppedStillReachesTheEditBuffer)
{
    SimulatorProcessor s;
    auto& link = s.link();
    s.sentToSynthesizer();
    link.takeNotices();
    {
        const auto busy = link.lockStore();
        std::thread audio (
            [&]
            {
                const AudioThread::Scope pass;
                for (int i = 0; i < LinkJobQueue::capacity + 100; ++i)
                    link.recallProgram (1, i % 8, false, false);
                link.recallProgram (2, 9, false, false);
            });
        audio.join();
        ASSERT_GT (link.worker().queue().dropped(), 0u);
    }
    juce::StringArray notices;
    ASSERT_TRUE (pumpUntil (
        [&]
        {
            notices.addArray (link.takeNotices());
            return !notices.isEmpty() && s.editBuffer() == storedSlot (s, 2, 9);
        },
        linkTimeoutMs));
    EXPECT_TRUE (notices.joinIntoString ("; ").contains ("could not keep up"));
}

//==============================================================================
// A host that runs its blocks and calls the plug-in's programs on one thread:
// once its block has ended, the thread is an ordinary one again, and the
// program it chooses reaches the synthesizer as a dump.
TEST (OutboundOrder, AProgramChosenOnTheThreadThatRunsTheBlocksReachesTheSynthesizer)
{
    SimulatorProcessor s;
    auto& p = *s.processor;
    HostBlocks host (p, 64);
    s.sentToSynthesizer();
    const auto image = s.hostSlot (5);
    host.audio.run (
        [&]
        {
            juce::AudioBuffer<float> buffer (channels, 64);
            juce::MidiBuffer midi;
            p.processBlock (buffer, midi);
            p.setCurrentProgram (0); // the first call after construction only stores the index
            p.setCurrentProgram (5);
            EXPECT_EQ (s.link().midiPorts->trackedSysExPending(), 1);
        });
    EXPECT_TRUE (pumpUntil ([&] { return s.sim.getEditBuffer() == image; }, linkTimeoutMs));
}

// The synthesizer stops reading while the host holds a note through thru,
// and the note-off is played during the stall: the output cannot take it,
// so it is dropped. Once the output keeps up it reaches the synthesizer,
// once, and nothing after it (a suspend, the host's bypass) sends it again.
// So is a sustain pedal released during the stall.
TEST (OutboundOrder, ANoteOffOrPedalReleaseLostInAStallStillEndsWhatItEnds)
{
    struct Case
    {
        const char* name;
        juce::MidiMessage start, end;
    };
    const Case cases[] = {
        {"note-off", noteOn (60), noteOff (60)},
        {"sustain released", juce::MidiMessage::controllerEvent (1, 64, 127),
         juce::MidiMessage::controllerEvent (1, 64, 0)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ManualClock clock; // stands still through the stall: nothing falls due
        SimulatorProcessor s (PluginKind::instrument, &clock);
        auto& link = s.link();
        auto& scheduler = link.midiPorts->getScheduler();
        link.setThruHostToMidiOut (true);
        HostBlocks host (*s.processor, 64);
        setTimingOffset (link, 10);

        host.block ({{c.start, 0}});
        clock.advance (20.0);
        const auto start = Bytes (c.start.getRawData(), c.start.getRawData() + c.start.getRawDataSize());
        const auto end = Bytes (c.end.getRawData(), c.end.getRawData() + c.end.getRawDataSize());
        const auto count = [&] (const Bytes& m)
        {
            const auto heard = s.sim.channelMessages();
            return std::count (heard.begin(), heard.end(), m);
        };
        ASSERT_TRUE (pumpUntil ([&] { return count (start) == 1; }, linkTimeoutMs));

        // The stall: the host's busy blocks pile up until the output drops them.
        const auto busy = busyControllers();
        ASSERT_NO_FATAL_FAILURE (stallUntilADrop (host, scheduler, busy));
        const auto before = scheduler.droppedOnAudioThread();
        host.block ({{c.end, 0}});
        scheduler.runOnce();
        ASSERT_EQ (scheduler.droppedOnAudioThread(), before + 1) << "the ending was not dropped";

        clock.advance (1000.0); // the synthesizer reads again
        EXPECT_TRUE (pumpUntil ([&] { return count (end) == 1; }, linkTimeoutMs));
        s.sim.clearLogs();
        s.processor->releaseResources();
        host.block(); // a block after the suspend, as a host resumes
        clock.advance (1000.0);
        const auto later = s.sentToSynthesizer().messages;
        EXPECT_EQ (std::count (later.begin(), later.end(), end), 0) << "sent again more than once";
        EXPECT_TRUE (s.sim.soundingNotes().empty());
    }
}

// The host automates the volume and a parameter on its audio thread while
// the output is stalled: those changes are dropped, and once the output
// keeps up the synthesizer ends with the host's last values.
TEST (OutboundOrder, DroppedAutomationReachesTheSynthesizerWithTheHostsLastValue)
{
    ManualClock clock;
    SimulatorProcessor s (PluginKind::instrument, &clock);
    auto& p = *s.processor;
    auto& link = s.link();
    auto& scheduler = link.midiPorts->getScheduler();
    HostBlocks host (p, 64);
    setTimingOffset (link, 10);
    const int hostVolume = 2, hLevel = p.parameterToHost[(size_t)osc1Level];

    const auto busy = busyControllers();
    ASSERT_NO_FATAL_FAILURE (stallUntilADrop (host, scheduler, busy));
    // The automation, between blocks on the audio thread, as hosts send it:
    // every change of it is dropped.
    const auto before = scheduler.droppedOnAudioThread();
    constexpr int lastVolume = 77, lastLevel = 93;
    for (int step = 0; step < 8; ++step)
    {
        host.block (busy);
        host.audio.run (
            [&]
            {
                p.setParameter (hostVolume, (float)(lastVolume - 7 + step) / 127.0f);
                p.setParameter (hLevel, (float)(lastLevel - 7 + step) / 127.0f);
            });
        scheduler.runOnce();
    }
    ASSERT_GE (scheduler.droppedOnAudioThread(), before + 16);

    // Time runs again: what waited leaves, then what is sent again (behind
    // the timing offset).
    const auto heldValues = [&]
    {
        clock.advance (5.0);
        const auto image = s.sim.getEditBuffer();
        return s.sim.getVolume() == lastVolume &&
               ProgramImage::readValue (image.getRawDataPointer(), ProgramImage::size, osc1Level) == lastLevel;
    };
    clock.advance (1000.0);
    EXPECT_TRUE (pumpUntil (heldValues, linkTimeoutMs)) << s.sim.getVolume();
    EXPECT_EQ (link.readParameter (osc1Level), lastLevel);
}
} // namespace
} // namespace outbound_order_tests
