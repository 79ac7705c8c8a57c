// The processor's audio block as a host runs it, against the synthesizer
// simulator: host MIDI to the synthesizer and into recalls, the
// synthesizer's MIDI to the host spread over the block, the MIDI clock from
// the host's transport, the two builds' differences, and the
// audio thread's promises (no allocation, no lock, no race) under load.
#include "AllocationGuard.h"
#include "LockGuard.h"
#include "MidiTestSupport.h"
#include "ProcessorTestSupport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

namespace process_block_tests
{
namespace
{
using vorlix::test::AllocationGuard;
using vorlix::test::choosePorts;
using vorlix::test::LinkEvents;
using vorlix::test::linkTimeoutMs;
using vorlix::test::LockGuard;
using vorlix::test::ManualClock;
using vorlix::test::pumpMessages;
using vorlix::test::pumpUntil;
using vorlix::test::SimulatorProcessor;
using vorlix::test::SynthSimulator;
using Bytes = SynthSimulator::Bytes;
using Messages = std::vector<Bytes>;

constexpr int rate = 48000;
constexpr int blockSize = 512;
constexpr int channels = 2;
constexpr size_t hostMidiRoom = 8192;

const char* nameOf (PluginKind kind)
{
    return kind == PluginKind::instrument ? "instrument" : "control";
}

// A host's transport that the test moves between blocks.
class TestPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm.load());
        info.setPpqPosition (ppq.load());
        info.setIsPlaying (playing.load());
        return info;
    }

    std::atomic<double> bpm{120.0}, ppq{0.0};
    std::atomic<bool> playing{false};
};

// Runs blocks on a thread of their own, as a host's audio thread (on the
// host's bypass, when asked). before (block, midi) fills the host's MIDI of
// each block.
void runBlocks (VorlixAudioProcessor& p, int count, const std::function<void (int, juce::MidiBuffer&)>& before = {},
                std::function<void (juce::MidiBuffer&)> after = {}, int numSamples = blockSize, bool bypassed = false)
{
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (channels, numSamples);
            juce::MidiBuffer midi;
            midi.ensureSize (hostMidiRoom);
            for (int block = 0; block < count; ++block)
            {
                buffer.clear();
                midi.clear();
                if (before)
                    before (block, midi);
                if (bypassed)
                    p.processBlockBypassed (buffer, midi);
                else
                    p.processBlock (buffer, midi);
                if (after)
                    after (midi);
            }
        });
    audio.join();
}

void runBypassedBlocks (VorlixAudioProcessor& p, int count, const std::function<void (juce::MidiBuffer&)>& before = {},
                        const std::function<void (juce::MidiBuffer&)>& after = {})
{
    runBlocks (
        p, count,
        [&] (int, juce::MidiBuffer& midi)
        {
            if (before)
                before (midi);
        },
        after, blockSize, true);
}

void prepare (VorlixAudioProcessor& p, double sampleRate = rate, int numSamples = blockSize)
{
    p.setRateAndBufferSizeDetails (sampleRate, numSamples);
    p.prepareToPlay (sampleRate, numSamples);
}

Messages contents (const juce::MidiBuffer& buffer)
{
    Messages out;
    for (const auto event : buffer)
        out.emplace_back (event.data, event.data + event.numBytes);
    return out;
}

ByteArray storedSlot (SimulatorProcessor& s, int bank, int program)
{
    const auto store = s.link().lockStore();
    return store->bankHolders[bank]->getSlotData (program);
}

//==============================================================================
TEST (ProcessBlock, HostMidiReachesTheSynthesizerAndRecallsPrograms)
{
    const auto noteOn = juce::MidiMessage::noteOn (1, 60, (juce::uint8)100);
    const auto noteOff = juce::MidiMessage::noteOff (1, 60);
    const auto bank5 = juce::MidiMessage::controllerEvent (1, 32, 5);
    const auto program3 = juce::MidiMessage::programChange (1, 3);
    const auto nrpn = juce::MidiMessage::controllerEvent (1, 99, 1);

    struct Case
    {
        const char* name;
        PluginKind kind;
        bool thru;
        std::vector<juce::MidiMessage> host;
        Messages heard;
        int bank, program;
    };
    const Case cases[] = {
        {"notes with thru", PluginKind::instrument, true, {noteOn, noteOff}, {{0x90, 60, 100}, {0x80, 60, 0}}, 0, 0},
        {"notes without thru", PluginKind::instrument, false, {noteOn, noteOff}, {}, 0, 0},
        {"NRPN controllers stay", PluginKind::instrument, true, {nrpn}, {}, 0, 0},
        {"recall with thru",
         PluginKind::instrument,
         true,
         {bank5, program3},
         {{0xb0, 32, 5}, {0xc0, 0}, {0xb0, 32, 5}, {0xc0, 3}},
         5,
         3},
        {"recall without thru",
         PluginKind::instrument,
         false,
         {bank5, program3},
         {{0xb0, 32, 5}, {0xc0, 0}, {0xb0, 32, 5}, {0xc0, 3}},
         5,
         3},
        {"control build", PluginKind::control, true, {noteOn, bank5, program3, noteOff}, {}, 0, 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SimulatorProcessor s (c.kind);
        auto& p = *s.processor;
        s.link().setThruHostToMidiOut (c.thru);
        prepare (p);

        bool hostGotItsOwnBack = false;
        runBlocks (
            p, 1,
            [&] (int, juce::MidiBuffer& midi)
            {
                for (const auto& m : c.host)
                    midi.addEvent (m, 0);
            },
            [&] (juce::MidiBuffer& midi) { hostGotItsOwnBack = !midi.isEmpty(); });

        EXPECT_FALSE (hostGotItsOwnBack);
        EXPECT_EQ (s.sentToSynthesizer().messages, c.heard);
        s.link().runAudioJobs();
        EXPECT_EQ (s.link().currentBank().load(), c.bank);
        EXPECT_EQ (s.link().currentProgram().load(), c.program);
        if (c.bank != 0)
        {
            EXPECT_EQ (s.editBuffer(), storedSlot (s, c.bank, c.program));
        }
    }
}

// The synthesizer's messages wait with their arrival stamps and reach the
// host in the next block, spread over it by the gaps between the stamps.
TEST (ProcessBlock, TheSynthesizersMidiReachesTheHostSpreadOverTheBlock)
{
    struct Case
    {
        PluginKind kind;
        std::vector<std::pair<Bytes, int>> toHost; // message, sample position
    };
    const Case cases[] = {
        {PluginKind::instrument, {{{0x91, 60, 100}, 0}, {{0x91, 62, 90}, 233}, {{0x81, 60, 0}, 465}}},
        {PluginKind::control, {}}, // no thru in the control build
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (nameOf (c.kind));
        ManualClock clock;
        VirtualMidiBus bus;
        SynthSimulator sim (bus);
        choosePorts (SynthSimulator::inputName, SynthSimulator::outputName);
        VorlixAudioProcessor p (c.kind, bus.createBackend(), clock);
        LinkEvents events (p.synthLink);
        // On line from the answer to the processor's own request first: its
        // LinkOnline must not pass for a fence's.
        ASSERT_TRUE (events.waitForCode (LinkEvent::LinkOnline));
        events.take();
        p.synthLink.setThruMidiInToHost (true);
        prepare (p);

        // A globals dump stays with the link: once it is online, what was
        // sent before has been handled.
        const auto fence = [&]
        {
            sim.sendGlobalsDump();
            ASSERT_TRUE (events.waitForCode (LinkEvent::LinkOnline));
            events.forget (LinkEvent::LinkOnline);
        };
        clock.set (1000.0);
        sim.sendNoteOn (2, 60, 100);
        fence();
        clock.set (1005.0);
        sim.sendNoteOn (2, 62, 90);
        fence();
        clock.set (1010.0);
        sim.sendNoteOff (2, 60);
        fence();

        std::vector<std::pair<Bytes, int>> handed;
        runBlocks (p, 2, {},
                   [&] (juce::MidiBuffer& midi)
                   {
                       for (const auto event : midi)
                           handed.push_back ({Bytes (event.data, event.data + event.numBytes), event.samplePosition});
                   });
        EXPECT_EQ (handed, c.toHost);
    }
}

// The clock runs from the transport each block reads as it starts: the
// synthesizer hears of a start or a stop in the block where the host made it.
TEST (ProcessBlock, TheClockFollowsTheTransport)
{
    constexpr int stoppedBlocks = 2, runningBlocks = 10;
    constexpr int blockMs = 1 + blockSize * 1000 / rate;
    constexpr double quarterNotesPerSample = 2.0 / rate; // 120 beats per minute
    const Bytes stop{0xfc}, clockTick{0xf8}, resume{0xfb};

    // Stop and song position 0 for the first block (the first position
    // counts as a jump), continue and ticks every 1000 samples from the
    // first block that saw the transport running (512 × 10 samples: ticks
    // at 0 to 5000), then stop and song position 1 (5120 samples is 0.21
    // quarter notes, rounded up to a sixteenth).
    Messages running{stop, {0xf2, 0, 0}, resume};
    for (int tick = 0; tick < 6; ++tick)
        running.push_back (clockTick);
    running.insert (running.end(), {stop, {0xf2, 1, 0}});

    struct Case
    {
        const char* name;
        PluginKind kind;
        bool clockOn;
        Messages expected;
    };
    const Case cases[] = {
        {"instrument, clock on", PluginKind::instrument, true, running},
        {"instrument, clock off", PluginKind::instrument, false, {}},
        {"control build", PluginKind::control, true, {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SimulatorProcessor s (c.kind);
        auto& p = *s.processor;
        TestPlayHead head;
        p.setPlayHead (&head);
        s.link().setMidiClockOn (c.clockOn);
        prepare (p);

        // The host reports the transport of the block it is about to run,
        // and runs blocks in real time: a message late in one block must not
        // be overtaken by one early in the next.
        runBlocks (p, stoppedBlocks + runningBlocks + 2,
                   [&] (int block, juce::MidiBuffer&)
                   {
                       std::this_thread::sleep_for (std::chrono::milliseconds (blockMs));
                       const int runningFor = block - stoppedBlocks;
                       head.playing = runningFor >= 0 && runningFor < runningBlocks;
                       head.ppq = juce::jlimit (0, runningBlocks, runningFor) * blockSize * quarterNotesPerSample;
                   });

        if (!c.expected.empty())
        {
            EXPECT_TRUE (
                pumpUntil ([&] { return s.sim.transportMessages().size() >= c.expected.size(); }, linkTimeoutMs));
        }
        s.sentToSynthesizer(); // a fence: everything sent before has arrived
        EXPECT_EQ (s.sim.transportMessages(), c.expected);
        p.setPlayHead (nullptr);
    }
}

// "Clock ON" chosen while the host plays: the synthesizer, which heard
// nothing of the clock so far (or a stop when it was switched off), is told
// where the host stands and continued at the next sixteenth, then ticks.
TEST (ProcessBlock, TheClockSwitchedOnWhileTheHostPlaysStartsTheSynthesizer)
{
    constexpr int blocksBefore = 6, blocksAfter = 10;
    constexpr int blockMs = 1 + blockSize * 1000 / rate;
    constexpr double quarterNotesPerSample = 2.0 / rate; // 120 beats per minute
    const Bytes stop{0xfc}, clockTick{0xf8}, resume{0xfb};

    struct Case
    {
        const char* name;
        bool onAtStart; // on from the start, then switched off before the switch on
    };
    const Case cases[] = {{"off from the start", false}, {"switched off, then on again", true}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SimulatorProcessor s;
        auto& p = *s.processor;
        TestPlayHead head;
        p.setPlayHead (&head);
        s.link().setMidiClockOn (c.onAtStart);
        prepare (p);
        head.playing = true;
        const auto play = [&] (int firstBlock, int blocks)
        {
            runBlocks (p, blocks,
                       [&] (int block, juce::MidiBuffer&)
                       {
                           std::this_thread::sleep_for (std::chrono::milliseconds (blockMs));
                           head.ppq = (firstBlock + block) * blockSize * quarterNotesPerSample;
                       });
        };
        play (0, blocksBefore);
        s.link().setMidiClockOn (false);
        play (blocksBefore, 2);
        s.sentToSynthesizer();
        const auto before = s.sim.transportMessages().size();
        s.link().setMidiClockOn (true);
        play (blocksBefore + 2, blocksAfter);
        ASSERT_TRUE (pumpUntil ([&] { return s.sim.transportMessages().size() >= before + 5; }, linkTimeoutMs));
        s.sentToSynthesizer();

        const auto all = s.sim.transportMessages();
        const Messages heard (all.begin() + (std::ptrdiff_t)before, all.end());
        ASSERT_FALSE (heard.empty());
        // The block after the switch reads the transport at 8 blocks of 512
        // samples: 0.17 quarter notes, so the synthesizer continues from
        // the first sixteenth on (the ticks before it keep the phase, as at
        // any start between two sixteenths).
        EXPECT_EQ (heard[0], (Bytes{0xf2, 1, 0}));
        const auto resumed = std::find (heard.begin(), heard.end(), resume);
        ASSERT_NE (resumed, heard.end()) << "never continued";
        EXPECT_GE (std::count (resumed, heard.end(), clockTick), 3);
        EXPECT_EQ (std::count (heard.begin(), heard.end(), stop), 0);
        p.setPlayHead (nullptr);
    }
}

TEST (ProcessBlock, FollowsTheHostsRateAndLeavesTheAudioAlone)
{
    for (const auto kind : {PluginKind::instrument, PluginKind::control})
    {
        SCOPED_TRACE (nameOf (kind));
        SimulatorProcessor s (kind);
        auto& p = *s.processor;
        prepare (p);

        // The host changes its rate without preparing again.
        constexpr int smallBlock = 32;
        p.setRateAndBufferSizeDetails (96000.7, smallBlock);
        bool audioUnchanged = true;
        std::thread audio (
            [&]
            {
                juce::AudioBuffer<float> buffer (channels, smallBlock);
                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < smallBlock; ++i)
                        buffer.setSample (ch, i, (float)(ch + 1) * 0.01f * (float)i);
                juce::MidiBuffer midi;
                p.processBlock (buffer, midi);
                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < smallBlock; ++i)
                        audioUnchanged =
                            audioUnchanged && buffer.getSample (ch, i) == (float)(ch + 1) * 0.01f * (float)i;
            });
        audio.join();

        EXPECT_TRUE (audioUnchanged);
        const bool follows = kind == PluginKind::instrument;
        EXPECT_EQ (s.link().sampleRate().load(), follows ? 96000.0 : (double)rate);
        EXPECT_EQ (s.link().timing().getSampleRateCode(), follows ? 3 : 1);
        EXPECT_EQ (s.link().blockSize().load(), follows ? smallBlock : blockSize);
    }
}

//==============================================================================
// Busy blocks on an audio thread: host MIDI with recalls, a running clock,
// thru both ways and host automation, while the simulator floods the input
// and the message thread drains what the link queues. The guards count the
// audio thread's allocations and locks; the ThreadSanitizer build runs the
// same test for races.
TEST (ProcessBlock, BusyBlocksNeitherAllocateNorLockAndRaceWithNothing)
{
    for (const auto kind : {PluginKind::instrument, PluginKind::control})
    {
        SCOPED_TRACE (nameOf (kind));
        SimulatorProcessor s (kind);
        auto& p = *s.processor;
        auto& link = s.link();
        TestPlayHead head;
        head.playing = true;
        p.setPlayHead (&head);
        link.setThruMidiInToHost (true);
        link.setThruHostToMidiOut (true);
        link.setMidiClockOn (true);
        link.setProgramChangeWithAutomation (true);
        prepare (p);

        // At least this many blocks, and on until the synthesizer's flood
        // has reached the host in one (the instrument; a loaded machine can
        // start the flood's thread late), within a bound no machine nears.
        constexpr int blocks = 60, mostBlocks = 60000;
        std::atomic<bool> audioDone{false}, stopFlood{false};
        std::atomic<size_t> allocations{0}, locks{0};
        std::atomic<int> handedToHost{0};

        std::thread flood (
            [&]
            {
                // Never waits for room for good: once the blocks are done nobody
                // drains the link's queues on the message thread, and the input
                // may then stop taking the flood. It ends with the blocks: while
                // program changes pour in faster than the message thread reports
                // them to the host, that thread stays inside JUCE's queue, which
                // runs every message posted meanwhile, and never gets back to
                // the test's loop that would end the flood.
                for (int i = 0; !stopFlood.load() && !audioDone.load(); ++i)
                {
                    if (!s.sim.waitForRoom (64, 50))
                        continue;
                    s.sim.sendNoteOn (1 + i % 16, i % 128, 1 + i % 127);
                    s.sim.sendController (1, i % 2 == 0 ? 1 : 123, i % 128);
                    s.sim.sendProgramChange (1, i % 16);
                    s.sim.sendNrpn (1, link.nrpnOfParameter[23], i % 128);
                }
            });

        std::thread audio (
            [&]
            {
                juce::AudioBuffer<float> buffer (channels, blockSize);
                juce::MidiBuffer midi;
                midi.ensureSize (hostMidiRoom);
                const bool waitForTheFlood = kind == PluginKind::instrument;
                for (int block = 0;
                     block < blocks || (waitForTheFlood && handedToHost.load() == 0 && block < mostBlocks); ++block)
                {
                    midi.clear();
                    midi.addEvent (juce::MidiMessage::noteOn (1, 60 + block % 12, (juce::uint8)100), 0);
                    midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, block % 128), 10);
                    midi.addEvent (juce::MidiMessage (0xe0, 0, block % 128), 20);
                    midi.addEvent (juce::MidiMessage::controllerEvent (1, 32, 1 + block % 2), 30);
                    midi.addEvent (juce::MidiMessage::programChange (1, block % 16), 40);
                    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 50);
                    midi.addEvent (juce::MidiMessage::noteOff (1, 60 + block % 12), 500);
                    head.ppq = block * blockSize * 2.0 / rate;

                    {
                        AllocationGuard allocated;
                        LockGuard locked;
                        p.processBlock (buffer, midi);
                        // Host automation on the audio thread, between blocks.
                        p.setParameter (block % VorlixAudioProcessor::numHostParameters, (float)(block % 128) / 127.0f);
                        p.setParameter (2, 0.5f);
                        allocations += allocated.count();
                        locks += locked.count();
                    }
                    handedToHost += midi.getNumEvents();
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));
                }
                audioDone = true;
            });

        while (!audioDone.load())
        {
            s.events->take();
            pumpMessages (1);
        }
        audio.join();
        stopFlood = true;
        flood.join();
        p.setPlayHead (nullptr);

        EXPECT_EQ (allocations.load(), 0u);
        EXPECT_EQ (locks.load(), 0u);
        EXPECT_EQ (link.midiPorts->getScheduler().droppedOnAudioThread(), 0u);
        link.runAudioJobs();
        EXPECT_EQ (link.worker().queue().dropped(), 0u);

        // It all happened: recalls reached the synthesizer, its MIDI the
        // host, and the clock ran (the instrument only).
        const bool instrument = kind == PluginKind::instrument;
        if (instrument)
        {
            EXPECT_TRUE (pumpUntil (
                [&]
                {
                    const auto m = s.sim.channelMessages();
                    return std::count (m.begin(), m.end(), Bytes{0xb0, 32, 2}) > 0;
                },
                linkTimeoutMs));
            EXPECT_GT (handedToHost.load(), 0);
            EXPECT_TRUE (pumpUntil (
                [&]
                {
                    const auto m = s.sim.transportMessages();
                    return std::count (m.begin(), m.end(), Bytes{0xf8}) > 0;
                },
                linkTimeoutMs));
        }
        else
        {
            EXPECT_EQ (handedToHost.load(), 0);
            s.sentToSynthesizer(); // a fence: what the blocks sent has arrived
            EXPECT_TRUE (s.sim.transportMessages().empty());
        }
    }
}
} // namespace

//==============================================================================
// Nothing keeps running on the synthesizer once the plug-in can no longer
// stop it: the clock's stop and the note-offs of notes that thru passed.

TEST (ProcessBlock, TheClockSendsTheStopItOwesWhenItCanNoLongerRun)
{
    constexpr int stoppedBlocks = 2, runningBlocks = 6;
    constexpr int blockMs = 1 + blockSize * 1000 / rate;
    const Bytes stop{0xfc}, resume{0xfb};

    struct Case
    {
        const char* name;
        std::function<void (SimulatorProcessor&)> end;
    };
    const Case cases[] = {
        {"clock switched off while playing",
         [] (SimulatorProcessor& s)
         {
             s.link().setMidiClockOn (false);
             runBlocks (*s.processor, 3);
         }},
        {"host bypass", [] (SimulatorProcessor& s) { runBypassedBlocks (*s.processor, 3); }},
        {"suspended", [] (SimulatorProcessor& s) { s.processor->releaseResources(); }},
        {"removed",
         [] (SimulatorProcessor& s)
         {
             s.events.reset();
             s.processor.reset();
         }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SimulatorProcessor s;
        TestPlayHead head;
        s.processor->setPlayHead (&head);
        s.link().setMidiClockOn (true);
        prepare (*s.processor);
        runBlocks (*s.processor, stoppedBlocks + runningBlocks,
                   [&] (int block, juce::MidiBuffer&)
                   {
                       std::this_thread::sleep_for (std::chrono::milliseconds (blockMs));
                       head.playing = block >= stoppedBlocks;
                       head.ppq = juce::jmax (0, block - stoppedBlocks) * blockSize * 2.0 / rate;
                   });
        ASSERT_TRUE (pumpUntil (
            [&]
            {
                const auto heard = s.sim.transportMessages();
                return std::find (heard.begin(), heard.end(), resume) != heard.end();
            },
            linkTimeoutMs))
            << "the synthesizer never ran";

        c.end (s);
        if (s.processor != nullptr)
            s.processor->setPlayHead (nullptr);
        EXPECT_TRUE (pumpUntil ([&] { return s.sim.transportMessages().back() == stop; }, linkTimeoutMs));
        // Everything due by now has arrived once a marker sent behind it
        // has; a removed plug-in's port layer handed over its last bytes
        // before it went.
        if (s.processor != nullptr)
            s.sentToSynthesizer();
        const auto heard = s.sim.transportMessages();
        const auto lastResume = std::find (heard.rbegin(), heard.rend(), resume);
        EXPECT_EQ (std::count (heard.rbegin(), lastResume, stop), 1) << "one stop, after the synthesizer last ran";
        EXPECT_EQ (heard.back(), stop) << "nothing after the stop";
    }
}

TEST (ProcessBlock, NotesPassedByThruAreReleased)
{
    struct Case
    {
        const char* name;
        std::function<void (SimulatorProcessor&)> end;
    };
    const Case cases[] = {
        {"thru switched off",
         [] (SimulatorProcessor& s)
         {
             s.link().setThruHostToMidiOut (false);
             runBlocks (*s.processor, 1);
         }},
        {"suspended", [] (SimulatorProcessor& s) { s.processor->releaseResources(); }},
        {"host bypass", [] (SimulatorProcessor& s) { runBypassedBlocks (*s.processor, 2); }},
        {"instance closed",
         [] (SimulatorProcessor& s)
         {
             s.events.reset();
             s.processor.reset();
         }},
    };
    const std::vector<std::pair<int, int>> held{{1, 60}, {1, 64}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SimulatorProcessor s;
        s.link().setThruHostToMidiOut (true);
        prepare (*s.processor);
        runBlocks (*s.processor, 1,
                   [] (int, juce::MidiBuffer& midi)
                   {
                       midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8)100), 0);
                       midi.addEvent (juce::MidiMessage::noteOn (1, 62, (juce::uint8)100), 1);
                       midi.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8)100), 2);
                       midi.addEvent (juce::MidiMessage::noteOff (1, 62), 3);
                   });
        ASSERT_TRUE (pumpUntil ([&] { return s.sim.soundingNotes() == held; }, linkTimeoutMs));

        c.end (s);
        EXPECT_TRUE (pumpUntil ([&] { return s.sim.soundingNotes().empty(); }, linkTimeoutMs));
        if (s.processor != nullptr)
        {
            // Released once: a later suspend sends nothing more.
            s.sim.clearLogs();
            s.processor->releaseResources();
            s.sentToSynthesizer();
            EXPECT_TRUE (s.sim.channelMessages().empty());
        }
    }
}

// Whatever thru started, in either direction, ends when the host bypasses
// the plug-in or suspends it: the synthesizer gets the note-offs of the
// host's notes, the host those of the synthesizer's keys it heard, each
// note by its channel and pitch (the same pitch held on two channels is two
// notes), each once.
TEST (ProcessBlock, BypassAndSuspendEndEveryNoteThruStartedOnBothSides)
{
    struct Case
    {
        const char* name;
        std::function<void (SimulatorProcessor&, Messages&)> end;
    };
    const auto collect = [] (Messages& handed)
    {
        return [&handed] (juce::MidiBuffer& midi)
        {
            const auto out = contents (midi);
            handed.insert (handed.end(), out.begin(), out.end());
        };
    };
    const Case cases[] = {
        {"host bypass",
         [&] (SimulatorProcessor& s, Messages& handed) { runBypassedBlocks (*s.processor, 3, {}, collect (handed)); }},
        {"suspended",
         [&] (SimulatorProcessor& s, Messages& handed)
         {
             s.processor->releaseResources();
             prepare (*s.processor);
             runBlocks (*s.processor, 2, {}, collect (handed));
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SimulatorProcessor s;
        s.sim.setGlobal (SynthSimulator::channelGlobal, 0); // it plays every channel
        s.link().setThruHostToMidiOut (true);
        s.link().setThruMidiInToHost (true);
        prepare (*s.processor);
        // The host plays pitch 60 on channels 1 and 2; the synthesizer's keys
        // play 70 on channels 1 and 3, and the host hears them.
        runBlocks (*s.processor, 1,
                   [] (int, juce::MidiBuffer& midi)
                   {
                       midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8)100), 0);
                       midi.addEvent (juce::MidiMessage::noteOn (2, 60, (juce::uint8)100), 1);
                   });
        ASSERT_TRUE (pumpUntil (
            [&] {
                return s.sim.soundingNotes() == std::vector<std::pair<int, int>>{{1, 60}, {2, 60}};
            },
            linkTimeoutMs));
        s.sim.sendNoteOn (1, 70, 100);
        s.sim.sendNoteOn (3, 70, 90);
        Messages heard;
        ASSERT_TRUE (pumpUntil (
            [&]
            {
                runBlocks (*s.processor, 1, {}, collect (heard));
                return heard.size() == 2;
            },
            linkTimeoutMs));
        ASSERT_EQ (heard, (Messages{{0x90, 70, 100}, {0x92, 70, 90}}));

        Messages handed;
        c.end (s, handed);
        EXPECT_TRUE (pumpUntil ([&] { return s.sim.soundingNotes().empty(); }, linkTimeoutMs));
        EXPECT_EQ (handed, (Messages{{0x80, 70, 0}, {0x82, 70, 0}}));

        // Ended once: neither side hears it again.
        s.sim.clearLogs();
        handed.clear();
        runBypassedBlocks (*s.processor, 1, {}, collect (handed));
        s.processor->releaseResources();
        prepare (*s.processor);
        runBlocks (*s.processor, 1, {}, collect (handed));
        s.sentToSynthesizer();
        EXPECT_TRUE (s.sim.channelMessages().empty());
        EXPECT_TRUE (handed.empty());
    }
}

// A host whose pool of audio threads takes turns at the blocks delivers its
// automation on whichever of them runs the next block, right before it,
// while another thread of its own automates too: the block threads never
// take a lock or allocate.
TEST (ProcessBlock, AutomationOnAPoolOfBlockThreadsNeverWaitsOrAllocates)
{
    SimulatorProcessor s;
    auto& p = *s.processor;
    prepare (p);
    constexpr int poolSize = 3, rounds = 40;
    const int hLevel = p.parameterToHost[23], hCutoff = p.parameterToHost[40];
    std::atomic<size_t> allocations{0}, locks{0};
    std::atomic<bool> stop{false};
    std::atomic<int> turn{0};

    std::thread automation (
        [&]
        {
            for (int i = 0; !stop.load(); ++i)
            {
                p.setParameter (hCutoff, (float)(i % 128) / 127.0f);
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            }
        });
    std::vector<std::thread> pool;
    for (int t = 0; t < poolSize; ++t)
    {
        pool.emplace_back (
            [&, t]
            {
                juce::AudioBuffer<float> buffer (channels, blockSize);
                juce::MidiBuffer midi;
                midi.ensureSize (hostMidiRoom);
                for (int block = t; block < poolSize * rounds; block += poolSize)
                {
                    while (turn.load() != block)
                        std::this_thread::yield();
                    {
                        // Counted from each thread's second turn: until its first
                        // block, no host's thread is known to run blocks.
                        std::optional<AllocationGuard> allocated;
                        std::optional<LockGuard> locked;
                        if (block >= poolSize)
                        {
                            allocated.emplace();
                            locked.emplace();
                        }
                        p.setParameter (hLevel, (float)(block % 128) / 127.0f);
                        midi.clear();
                        p.processBlock (buffer, midi);
                        if (allocated)
                            allocations += allocated->count();
                        if (locked)
                            locks += locked->count();
                    }
                    turn = block + 1;
                }
            });
    }
    for (auto& t : pool)
        t.join();
    stop = true;
    automation.join();

    EXPECT_EQ (allocations.load(), 0u);
    if (LockGuard::available())
    {
        EXPECT_EQ (locks.load(), 0u);
    }
    s.link().runAudioJobs();
    EXPECT_EQ (s.link().readParameter (23), (poolSize * rounds - 1) % 128);
}

// While the host bypasses the plug-in no MIDI passes: the host's reaches
// neither the synthesizer nor comes back out, and what the synthesizer
// played for the host is dropped. After the bypass the clock runs the
// synthesizer again from the host's position.
TEST (ProcessBlock, ABypassedBlockPassesNoMidiAndTheClockResumesAfterIt)
{
    constexpr int blockMs = 1 + blockSize * 1000 / rate;
    const Bytes stop{0xfc}, resume{0xfb};
    SimulatorProcessor s;
    auto& p = *s.processor;
    TestPlayHead head;
    p.setPlayHead (&head);
    s.link().setMidiClockOn (true);
    s.link().setThruHostToMidiOut (true);
    s.link().setThruMidiInToHost (true);
    prepare (p);

    // Real time, the transport moving on with every block, bypassed or not.
    int played = 0;
    const auto play = [&] (juce::MidiBuffer&)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (blockMs));
        head.playing = true;
        head.ppq = played++ * blockSize * 2.0 / rate;
    };
    runBlocks (p, 4, [&] (int, juce::MidiBuffer& midi) { play (midi); });
    ASSERT_TRUE (pumpUntil (
        [&]
        {
            const auto heard = s.sim.transportMessages();
            return std::find (heard.begin(), heard.end(), resume) != heard.end();
        },
        linkTimeoutMs))
        << "the synthesizer never ran";

    // The synthesizer plays a note for the host; a bypassed block drops it.
    // (A globals dump stays with the link: once it is on line again, the
    // note waits for the host.)
    s.sim.sendNoteOn (1, 70, 100);
    s.sim.sendGlobalsDump();
    ASSERT_TRUE (s.events->waitForCode (LinkEvent::LinkOnline));
    Messages handed;
    runBypassedBlocks (
        p, 3,
        [&] (juce::MidiBuffer& midi)
        {
            play (midi);
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8)100), 0);
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 74, 5), 1);
        },
        [&] (juce::MidiBuffer& midi)
        {
            const auto out = contents (midi);
            handed.insert (handed.end(), out.begin(), out.end());
        });
    EXPECT_TRUE (handed.empty()) << handed.size() << " messages came out";
    EXPECT_TRUE (pumpUntil ([&] { return s.sim.transportMessages().back() == stop; }, linkTimeoutMs));
    s.sentToSynthesizer();
    EXPECT_TRUE (s.sim.channelMessages().empty()) << "the host's MIDI reached the synthesizer";
    EXPECT_TRUE (s.sim.soundingNotes().empty());

    // Back from the bypass: the synthesizer runs again (within a sixteenth,
    // six blocks), and the note played during the bypass does not arrive late.
    const auto stopped = s.sim.transportMessages().size();
    handed.clear();
    runBlocks (
        p, 10, [&] (int, juce::MidiBuffer& midi) { play (midi); },
        [&] (juce::MidiBuffer& midi)
        {
            const auto out = contents (midi);
            handed.insert (handed.end(), out.begin(), out.end());
        });
    EXPECT_TRUE (pumpUntil (
        [&]
        {
            const auto heard = s.sim.transportMessages();
            return std::find (heard.begin() + (std::ptrdiff_t)stopped, heard.end(), resume) != heard.end();
        },
        linkTimeoutMs))
        << "the synthesizer stayed stopped";
    EXPECT_TRUE (handed.empty()) << "what the synthesizer played during the bypass came late";
    p.setPlayHead (nullptr);
}
} // namespace process_block_tests
