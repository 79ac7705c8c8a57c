// The audio-thread MIDI pass: host MIDI through the thru filter to the
// simulator and into program recalls, the synthesizer's MIDI through its
// filter to the host, the control build, and the promises of the audio
// thread: no allocation, no lock, no wait, and no race.
#include "AllocationGuard.h"
#include "LockGuard.h"
#include "MidiTestSupport.h"
#include "SynthLinkTestSupport.h"
#include "core/AudioThread.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace host_midi_pass_tests
{
namespace
{
using vorlix::test::AllocationGuard;
using vorlix::test::linkTimeoutMs;
using vorlix::test::LockGuard;
using vorlix::test::ManualClock;
using vorlix::test::pumpUntil;
using vorlix::test::SimulatorLink;
using vorlix::test::SynthSimulator;
using Bytes = SynthSimulator::Bytes;
using Messages = std::vector<Bytes>;
using Codes = std::vector<int>;

// At 48 kHz a block of 512 samples lasts about 10.7 ms and 48 samples are 1 ms, which is the step
// the delay test counts in.
constexpr int blockSize = 512;
constexpr int rate = 48000;

// Copies the bytes of each event and leaves its sample position out, so comparisons check content
// and order but not timing.
Messages contents (const juce::MidiBuffer& buffer)
{
    Messages out;
    for (const auto event : buffer)
        out.emplace_back (event.data, event.data + event.numBytes);
    return out;
}

// Puts every message at position 0. The buffer adds an event behind those already at the same
// position, so the list's order is the order the pass sees.
juce::MidiBuffer hostBlock (std::initializer_list<juce::MidiMessage> messages)
{
    juce::MidiBuffer buffer;
    for (const auto& m : messages)
        buffer.addEvent (m, 0);
    return buffer;
}

// Everything the synthesizer sent before has been handled: a globals dump
// always stays with the link and answers with LinkOnline.
void fenceFromSynth (SimulatorLink& s)
{
    // The dump is queued behind whatever the simulator sent earlier, so its answer can only come
    // once the earlier messages are through.
    s.sim.sendGlobalsDump();
    ASSERT_TRUE (s.events->waitForCode (LinkEvent::LinkOnline));
    // Without this the code would turn up in a later take() and spoil an exact comparison, or
    // satisfy the next fence too early.
    s.events->forget (LinkEvent::LinkOnline);
}

TEST (HostMidiPass, HostMidiPassesTheThruFilterAndRecallsPrograms)
{
    SimulatorLink s;
    auto& link = *s.link;
    ASSERT_TRUE (link.thruHostToMidiOut().load());

    // One block with messages of each treatment: notes, controllers 7, 100 and 1, and the wheel go
    // through; 6, 38, 98 and 99 do not. Controller 32 and the program change turn into recalls,
    // and the SysEx at the end has no counterpart in what the simulator hears.
    auto midi =
        hostBlock ({juce::MidiMessage::noteOn (1, 60, (juce::uint8)100), juce::MidiMessage::controllerEvent (1, 7, 100),
                    juce::MidiMessage::controllerEvent (1, 6, 1), juce::MidiMessage::controllerEvent (1, 38, 2),
                    juce::MidiMessage::controllerEvent (1, 98, 3), juce::MidiMessage::controllerEvent (1, 99, 4),
                    juce::MidiMessage::controllerEvent (1, 100, 0), juce::MidiMessage::controllerEvent (1, 0, 3),
                    juce::MidiMessage::controllerEvent (1, 32, 5), juce::MidiMessage::programChange (1, 3),
                    juce::MidiMessage::controllerEvent (1, 1, 64), juce::MidiMessage (0xe0, 0, 64),
                    juce::MidiMessage::noteOff (1, 60), juce::MidiMessage::createSysExMessage ("\x7e\x7f\x06\x01", 4)});
    // The buffer is both input and output: the pass reads the host's events from it and leaves in
    // it only what is meant for the host.
    link.passHostMidi (midi, blockSize, rate);
    EXPECT_TRUE (midi.isEmpty()); // the host's own MIDI never comes back

    // NRPN controllers, bank select and program change stay behind; the
    // recalls send controller 32 and the program change themselves.
    EXPECT_EQ (s.heard(), (Messages{{0x90, 60, 100},
                                    {0xb0, 7, 100},
                                    {0xb0, 100, 0},
                                    {0xb0, 0, 3},
                                    {0xb0, 32, 5},
                                    {0xc0, 0},
                                    {0xb0, 32, 5},
                                    {0xc0, 3},
                                    {0xb0, 1, 64},
                                    {0xe0, 0, 64},
                                    {0x80, 60, 0}}));
    // Had controllers 99, 98, 6 and 38 gone through, the simulator could have taken them for an
    // NRPN change.
    EXPECT_TRUE (s.sim.nrpnLog().empty());

    // The copies and the display codes follow from the link's worker, in order.
    ASSERT_TRUE (s.events->waitForCode (LinkEvent::NoteOff (1, 60)));
    // Two recalls, two EditBufferReplaced codes: controller 32 with 5 recalls bank 5 with the
    // current program 0, then program change 3 recalls program 3 of bank 5. Controllers 7, 100 and
    // 0 show no code. The 0x40 in the wheel's code is its second data byte, 64.
    EXPECT_EQ (s.events->take(),
               (Codes{LinkEvent::NoteOn (1, 60, 100), LinkEvent::EditBufferReplaced, LinkEvent::EditBufferReplaced,
                      LinkEvent::ModWheel (1, 64), (0xe1 << 20) + 0x40, LinkEvent::NoteOff (1, 60)}));
    // The bank is 5, from controller 32; the 3 sent with controller 0 only passed through and
    // selects nothing here.
    EXPECT_EQ (link.currentBank().load(), 5);
    EXPECT_EQ (link.currentProgram().load(), 3);
    EXPECT_EQ (s.editBuffer(), s.slot (5, 3));
    // The note-off that went through cleared the mark its note-on had set, so no note counts as
    // sounding on the synthesizer.
    EXPECT_FALSE (link.thru().notesOnSynth().any());

    // The current bank and program again: nothing. Bank and program outside
    // the store: nothing either.
    midi = hostBlock ({juce::MidiMessage::controllerEvent (1, 32, 5), juce::MidiMessage::programChange (1, 3),
                       juce::MidiMessage::controllerEvent (1, 32, 40), juce::MidiMessage::programChange (1, 16)});
    link.passHostMidi (midi, blockSize, rate);
    EXPECT_TRUE (s.heard().empty());
    // Zero jobs means that the pass did not even hand a recall to the worker, rather than one that
    // happened to change nothing.
    EXPECT_EQ (link.runAudioJobs(), 0);
    EXPECT_TRUE (s.events->take().empty());
    EXPECT_EQ (link.currentBank().load(), 5);
    EXPECT_EQ (link.currentProgram().load(), 3);

    // Thru off: notes stay here but still show; recalls still reach the synthesizer.
    link.setThruHostToMidiOut (false);
    midi =
        hostBlock ({juce::MidiMessage::noteOn (1, 61, (juce::uint8)90), juce::MidiMessage::controllerEvent (1, 32, 6)});
    link.passHostMidi (midi, blockSize, rate);
    // Controller 32 keeps the current program, 3, so the recall sends bank 6 together with program
    // 3.
    EXPECT_EQ (s.heard(), (Messages{{0xb0, 32, 6}, {0xc0, 3}}));
    // Finishes here what the pass left for the worker, so the codes and the edit buffer can be
    // compared without waiting.
    link.runAudioJobs();
    EXPECT_EQ (s.events->take(), (Codes{LinkEvent::NoteOn (1, 61, 90), LinkEvent::EditBufferReplaced}));
    // A note counts as held on the synthesizer only if it was sent there; this one stayed behind,
    // so it needs no note-off.
    EXPECT_FALSE (link.thru().notesOnSynth().any());
    EXPECT_EQ (s.editBuffer(), s.slot (6, 3));
}

TEST (HostMidiPass, ThruLeavesAtItsPositionDelayedByTheTimingOffset)
{
    // Time moves only through advance(), which makes the due times below exact.
    ManualClock clock;
    SimulatorLink s ({}, PluginKind::instrument, &clock);
    // Only entry 1 holds a delay, and sample rate code 1 picks it; with another entry the notes
    // would leave without the 30 ms.
    s.link->timing().setTimingOffsets ({0, 30, 0, 0, 0, 0, 0});
    s.link->timing().setSampleRateCode (1);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8)100), 0);
    midi.addEvent (juce::MidiMessage::noteOn (1, 62, (juce::uint8)100), 48); // 1 ms into the block
    s.link->passHostMidi (midi, blockSize, rate);

    // Position 0 included: the block's start must not overtake the end of
    // the block before.
    EXPECT_TRUE (s.heard().empty());
    clock.advance (30.0);
    EXPECT_EQ (s.heard(), (Messages{{0x90, 60, 100}}));
    // The second note is due at 30 ms plus 48 / 48000 s, so at 31.0 ms. At 30.9 ms it still waits,
    // and the last 0.1 ms releases it.
    clock.advance (0.9);
    EXPECT_TRUE (s.heard().empty());
    clock.advance (0.1);
    EXPECT_EQ (s.heard(), (Messages{{0x90, 62, 100}}));
}

TEST (HostMidiPass, TheSynthesizersMidiReachesTheHostThroughItsFilter)
{
    SimulatorLink s;
    auto& link = *s.link;
    link.setThruMidiInToHost (true);
    // The simulator speaks in NRPN numbers while the host queue speaks in parameter ids, so the
    // change sent under this number is expected back as id 2.
    const int pitchNumber = link.nrpnOfParameter[2];

    s.sim.sendNoteOn (2, 60, 100);
    s.sim.sendController (2, 123, 0);
    s.sim.sendController (1, 7, 90);
    s.sim.sendNrpn (1, pitchNumber, 300);
    s.sim.sendRaw ({0xf8});
    s.sim.sendPitchBend (1, 8192);
    s.sim.sendController (1, 32, 5);
    s.sim.sendProgramChange (1, 7);
    // All of the input has to be handled before the single pass below, or the host's buffer could
    // lack its last messages.
    fenceFromSynth (s);

    // Controller 123 on channel 2 is not passed on as such: it becomes a note-off for each of the
    // 128 notes. The host gets 1 + 128 + 4 = 133 messages, without the 0xf8 byte. Wheel value 8192
    // splits into the data bytes 0 and 64.
    Messages expected{{0x91, 60, 100}};
    for (int note = 0; note < 128; ++note)
        expected.push_back ({0x81, (juce::uint8)note, 0});
    expected.insert (expected.end(), {{0xb0, 7, 90}, {0xe0, 0, 64}, {0xb0, 32, 5}, {0xc0, 7}});
    juce::MidiBuffer host;
    // Reserves the space up front, so that the pass can add its events without growing the buffer.
    host.ensureSize (MidiCntrState::maxHandOverBytes);
    link.passHostMidi (host, blockSize, rate);
    EXPECT_EQ (contents (host), expected);
    // Controller 123 ended the note in the host: nothing is left to end.
    EXPECT_FALSE (link.thru().notesInHost().any());

    // The NRPN stayed with the link; bank select and program change recalled
    // without a word to the synthesizer.
    EXPECT_EQ (link.hostQueue().pairs(), (HostParameterQueue::Pairs{{2, 300}}));
    EXPECT_EQ (link.currentBank().load(), 5);
    EXPECT_EQ (link.currentProgram().load(), 7);
    EXPECT_EQ (s.editBuffer(), s.slot (5, 7));
    // Controller 32 recalls program 0 of bank 5 and the program change then recalls program 7,
    // hence two codes.
    EXPECT_EQ (s.events->take(), (Codes{LinkEvent::EditBufferReplaced, LinkEvent::EditBufferReplaced}));
    // The synthesizer made these choices itself; sending them back would only repeat its own
    // selection to it.
    EXPECT_TRUE (s.heard().empty());
}

TEST (HostMidiPass, ABlockWithoutSamplesKeepsTheHostsMidiForTheNext)
{
    SimulatorLink s;
    // Two values of the same controller: both must arrive, in order, and not be merged into the
    // later one.
    s.link->queueHostController (1, 1, 10);
    s.link->queueHostController (1, 1, 11);
    juce::MidiBuffer midi = hostBlock ({juce::MidiMessage::noteOn (1, 60, (juce::uint8)1)});
    // With no samples there is no position to place an event at, so the two waiting controllers
    // stay queued. The host's note is still taken out of the buffer and does not reappear in the
    // next block.
    s.link->passHostMidi (midi, 0, rate);
    EXPECT_TRUE (midi.isEmpty());
    s.link->passHostMidi (midi, blockSize, rate);
    EXPECT_EQ (contents (midi), (Messages{{0xb0, 1, 10}, {0xb0, 1, 11}}));
}

TEST (HostMidiPass, TheControlBuildDropsHostMidiAndHandsOverWhatWaits)
{
    SimulatorLink s ({}, PluginKind::control);
    // Waits for the host before the block comes, and is the only thing the pass may leave in the
    // buffer; 8192 reads as the bytes 0 and 64.
    s.link->queueHostPitchBend (1, 8192);
    auto midi = hostBlock ({juce::MidiMessage::noteOn (1, 60, (juce::uint8)100),
                            juce::MidiMessage::controllerEvent (1, 32, 5), juce::MidiMessage::programChange (1, 3)});
    s.link->passHostMidi (midi, blockSize, rate);
    EXPECT_EQ (contents (midi), (Messages{{0xe0, 0, 64}}));
    EXPECT_TRUE (s.heard().empty());
    EXPECT_EQ (s.link->runAudioJobs(), 0);
    EXPECT_TRUE (s.events->take().empty());
    // Controller 32 with 5 had no effect: this build takes no recalls from host MIDI.
    EXPECT_EQ (s.link->currentBank().load(), 0);
}

//==============================================================================
// One busy block after another on an "audio" thread of the test's own, with
// host automation between them, as a host would run it.
struct AudioThreadRun
{
    // Sums over all blocks. Plain integers are enough, since only the audio thread writes them and
    // they are read after it has been joined.
    size_t allocations = 0, locks = 0;
    int handedToHost = 0;
};

// Fills a block, runs it through the pass, then makes the link calls a host's automation would
// cause, counting allocations and locks over both. The thread is joined before the totals are
// returned, so the caller can read the link's state without the audio thread still running.
AudioThreadRun runBusyBlocks (MidiCntrState& link, int blocks)
{
    AudioThreadRun run;
    std::thread audio (
        [&]
        {
            const AudioThread::Scope audioThread; // host automation between blocks too
            juce::MidiBuffer midi;
            midi.ensureSize (8192);
            for (int block = 0; block < blocks; ++block)
            {
                // Clearing keeps the storage reserved above, so refilling the buffer block after
                // block does not have to allocate it again.
                midi.clear();
                midi.addEvent (juce::MidiMessage::noteOn (1, 60 + block % 12, (juce::uint8)100), 0);
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, block % 128), 10);
                midi.addEvent (juce::MidiMessage (0xe0, 0, block % 128), 20);
                // The bank alternates between 1 and 2 while each block ends on bank 3, so this is
                // a real bank change in every block and never a repeat that would be ignored.
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 32, 1 + block % 2), 30);
                midi.addEvent (juce::MidiMessage::programChange (1, block % 16), 40);
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 50);
                midi.addEvent (juce::MidiMessage::createSysExMessage ("\x7e\x7f\x06\x01", 4), 60);
                midi.addEvent (juce::MidiMessage::noteOff (1, 60 + block % 12), 500);

                // The guards start after the block is filled, so only the link's work is counted.
                // They are new in each block, which is why their counts are added up.
                AllocationGuard allocations;
                LockGuard locks;
                link.passHostMidi (midi, blockSize, rate);
                run.handedToHost += midi.getNumEvents();
                // Host automation on the audio thread between blocks.
                link.sendParameterChange (23, block % 128);
                link.sendParameterChange (ParameterId::volume, 90);
                link.storeParameter (23, block % 128);
                link.storeParameter (ParameterId::volume, 90);
                link.postLinkEvent (LinkEvent::parameterChanged (23));
                link.queueParameterForHost (23, block % 128);
                // The last call of a block, so the final block's recall decides what the edit
                // buffer holds at the end.
                link.recallProgram (3, block % 16, true, false);
                run.allocations += allocations.count();
                run.locks += locks.count();
            }
        });
    audio.join();
    return run;
}

TEST (HostMidiPass, TheAudioThreadNeitherAllocatesNorLocksNorWaits)
{
    // The guards see what they are meant to see.
    {
        // Zero counts prove something only if the guards can count, so they are first shown a lock
        // and a heap block. Entering and leaving the section gives at least 2.
        AllocationGuard allocations;
        LockGuard locks;
        juce::CriticalSection section;
        section.enter();
        section.exit();
        std::this_thread::sleep_for (std::chrono::microseconds (1));
        juce::MemoryBlock block (64);
        EXPECT_GT (allocations.count(), 0u);
        if (LockGuard::available())
        {
            EXPECT_GE (locks.count(), 2u);
        }
    }

    for (const auto kind : {PluginKind::instrument, PluginKind::control})
    {
        SCOPED_TRACE (kind == PluginKind::instrument ? "instrument" : "control");
        SimulatorLink s ({}, kind);
        auto& link = *s.link;
        link.setThruMidiInToHost (true);
        // In the instrument this becomes 128 note-offs in one hand-over, a large load for the
        // first audio block.
        s.sim.sendController (1, 123, 0);
        s.sim.sendNoteOn (1, 64, 1);
        fenceFromSynth (s);
        link.queueHostController (1, 1, 5);

        constexpr int blocks = 50;
        const auto run = runBusyBlocks (link, blocks);
        EXPECT_EQ (run.allocations, 0u);
        EXPECT_EQ (run.locks, 0u);
        // Dropping work would also avoid allocating and locking, so the zero counts above mean
        // little unless nothing was dropped.
        EXPECT_EQ (link.midiPorts->getScheduler().droppedOnAudioThread(), 0u);

        // It all happened: the host got the synthesizer's MIDI, the
        // synthesizer the thru and the changes, the store the recalls.
        link.runAudioJobs();
        EXPECT_EQ (link.worker().queue().dropped(), 0u);
        // The instrument hands over 128 note-offs, the note-on and the queued controller, 130 in
        // all; the control build only the queued controller.
        const int fromSynth = kind == PluginKind::instrument ? 128 + 1 + 1 : 1;
        EXPECT_EQ (run.handedToHost, fromSynth);
        // The last block is number 49, and 49 % 16 = 1, so program 1 of bank 3 is expected. The
        // values stored for parameter 23 earlier in that block are gone, because the recall
        // replaces the whole edit buffer.
        EXPECT_EQ (s.editBuffer(), s.slot (3, (blocks - 1) % 16));
        vorlix::test::pumpMessages (50); // the last block's later positions
        const auto messages = s.heard();
        // The value 90 comes from the volume change; the controller 7 in the host's own MIDI
        // carries 100, so thru cannot satisfy this.
        EXPECT_TRUE (std::find (messages.begin(), messages.end(), Bytes{0xb0, 7, 90}) != messages.end());
        EXPECT_TRUE (std::find (messages.begin(), messages.end(), Bytes{0xc0, (blocks - 1) % 16}) != messages.end());
    }
}

TEST (HostMidiPass, RunsCleanWhileTheSynthesizerFloodsAndTheMessageThreadDrains)
{
    SimulatorLink s;
    auto& link = *s.link;
    link.setThruMidiInToHost (true);
    link.setProgramChangeWithAutomation (true);

    // Shared by the test's threads, hence atomic: one flag ends both loops, and the audio thread
    // counts its blocks and events.
    std::atomic<bool> stop{false};
    std::atomic<int> handedToHost{0}, blocks{0};
    std::thread audio (
        [&]
        {
            const AudioThread::Scope audioThread;
            juce::MidiBuffer midi;
            midi.ensureSize (8192);
            for (int block = 0; !stop.load(); ++block)
            {
                midi.clear();
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8)100), 0);
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 32, block % 4), 1);
                midi.addEvent (juce::MidiMessage::programChange (1, block % 16), 2);
                midi.addEvent (juce::MidiMessage::noteOff (1, 60), 60);
                link.passHostMidi (midi, 64, rate);
                handedToHost += midi.getNumEvents();
                link.sendParameterChange (23, block % 128);
                ++blocks;
                // Far shorter than the 1.3 ms that 64 samples last, so the pass runs more often
                // than in a real host and meets the other threads more often.
                std::this_thread::sleep_for (std::chrono::microseconds (300));
            }
        });
    std::thread input (
        [&]
        {
            for (int i = 0; !stop.load(); ++i)
            {
                s.sim.waitForRoom (64);
                // The velocity runs from 1 to 127 and never reaches 0, which would make the
                // message a note-off.
                s.sim.sendNoteOn (1 + i % 16, i % 128, 1 + i % 127);
                // Every second round sends controller 123, which the filter turns into 128
                // note-offs, so the hand-over to the host is kept under load.
                s.sim.sendController (1, i % 2 == 0 ? 1 : 123, i % 128);
                s.sim.sendProgramChange (1, i % 16);
                // The same parameter the audio thread sends, so both directions work on one value
                // at once.
                s.sim.sendNrpn (1, link.nrpnOfParameter[23], i % 128);
            }
        });

    const auto end = juce::Time::getMillisecondCounter() + 600;
    for (int i = 0; juce::Time::getMillisecondCounter() < end; ++i)
    {
        // Empties the event queue as an editor would, while the other threads keep adding to it.
        s.events->take();
        link.recallProgram (i % 32, i % 16, true, true);
        link.sendPitchBend (1, i % 16384);
        link.sendControllerToHostAndSynth (1, i % 128);
        link.sendParameterChange (24, i % 128);
        // Clears the held notes now and then while the audio and input threads are marking and
        // ending notes of their own.
        if (i % 50 == 0)
            link.resetHeldNotes();
        vorlix::test::pumpMessages (1);
    }
    // Must come before the joins: both threads loop until they see it.
    stop = true;
    audio.join();
    input.join();

    // How many blocks and events fit into 600 ms depends on the machine, so only that there were
    // some is checked.
    EXPECT_GT (blocks.load(), 0);
    EXPECT_GT (handedToHost.load(), 0);
    EXPECT_EQ (link.worker().queue().dropped(), 0u);
}
} // namespace
} // namespace host_midi_pass_tests
