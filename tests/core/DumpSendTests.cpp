// Program and edit-buffer dumps to the synthesizer: the port layer's tracked
// sends as the simulator hears them on a paced wire, the link's dump sends
// and refusals, the write dialog's write and the synth channel choice.
#include "SynthLinkTestSupport.h"
#include "core/MidiCntrState.h"
#include "core/ProgramPacking.h"
#include "core/SettingsFile.h"

#include <gtest/gtest.h>
#include <thread>

namespace dump_send_tests
{
namespace
{
using vorlix::test::choosePorts;
using vorlix::test::LinkEvents;
using vorlix::test::linkTimeoutMs;
using vorlix::test::SynthSimulator;
using vorlix::test::VirtualSimClock;
using Bytes = SynthSimulator::Bytes;
using State = MIDI_PORTS_Control::SysExState;

constexpr double wire = MidiOutScheduler::wireMsPerByte;
constexpr double programDumpMs = ProgramPacking::programDumpSize * wire; // about 1.5 s

Bytes toBytes (const ByteArray& a)
{
    return Bytes (a.begin(), a.end());
}

juce::MemoryBlock blockOf (const ByteArray& a)
{
    return juce::MemoryBlock (a.begin(), (size_t)a.size());
}

// The same seed gives the same image, so a test can rebuild an expected image from its seed
// instead of keeping it.
ByteArray randomImage (int seed)
{
    juce::Random random (seed);
    return SynthSimulator::randomImage (random);
}

//==============================================================================
// The port layer at one end of the cable and the simulator at the other, on
// one virtual clock that only the test moves: every time is exact.
struct PacedCable
{
    static SynthSimulator::Options options (VirtualSimClock& clock)
    {
        SynthSimulator::Options o;
        o.clock = &clock;
        o.paceAtWireSpeed = true;
        return o;
    }

    // The members are built before this body runs, so the simulator is already on the bus when the
    // device list is read.
    PacedCable()
    {
        ports.refreshDeviceList (false);
        EXPECT_TRUE (ports.openMidiPort (false, 0, nullptr));
    }

    // Lets the port layer send at every moment it asks for until start + offset.
    void runUntil (double offset)
    {
        const double until = start + offset;
        for (;;)
        {
            // runOnce returns how many milliseconds may pass before it wants to run again. The
            // floor of 1e-6 moves the clock on even when it asks for no wait, so the loop always
            // ends. For example, with an offset of 7 and answers of 5 and then 4, the clock goes
            // to 5; the next stop would be 9, so the loop breaks.
            const double next = clock.nowMs() + std::max (ports.getScheduler().runOnce(), 1e-6);
            if (next > until)
                break;
            clock.waitUntil (next, 0.0);
        }
        // The clock lands exactly on the requested time, and one more run handles what falls due
        // at that moment. Offsets count from start, not from the last call, so successive calls
        // must not go backwards.
        clock.waitUntil (until, 0.0);
        ports.getScheduler().runOnce();
    }

    // Declaration order matters: the simulator and the port layer use the clock and the bus, so
    // those are built first and destroyed last. Reading start last makes it the time at which the
    // whole cable is ready.
    VirtualSimClock clock{false};
    VirtualMidiBus bus;
    SynthSimulator sim{bus, options (clock)};
    MIDI_PORTS_Control ports{PluginKind::instrument, bus.createBackend(), clock, MidiOutScheduler::Threading::manual};
    const double start = clock.nowMs();
};

TEST (TrackedDumps, ADumpCountsAsSentExactlyWhenTheSynthesizerHasItWhole)
{
    PacedCable cable;
    struct Sent
    {
        int bank, program;
        ByteArray dump;
        MIDI_PORTS_Control::SysExTicket ticket;
    };
    std::vector<Sent> sent;
    // The three dumps are queued before the clock moves, so they compete for the wire from time
    // zero. The seeds are 274, 275 and 15, which gives each slot its own image. A ticket of 0
    // would mean the send was not taken.
    for (const auto& [bank, program] : {std::pair{17, 2}, std::pair{17, 3}, std::pair{0, 15}})
    {
        const auto dump = packProgramDump (randomImage (bank * 16 + program), bank, program);
        sent.push_back ({bank, program, dump, cable.ports.sendTrackedSysEx (blockOf (dump))});
        ASSERT_NE (sent.back().ticket, 0u);
    }

    // Whatever the moment, the layer calls sent exactly the dumps whose F7
    // has crossed the wire into the synthesizer, and no more.
    constexpr double stepMs = 7.0;
    // Three dumps take about 4.5 s of virtual time; the extra 100 ms lets the loop also check the
    // state after the last one. At 7 ms a step, each dump is sampled some 200 times on its way.
    for (double t = 0.0; t < 3 * programDumpMs + 100.0; t += stepMs)
    {
        cable.runUntil (t);
        const auto now = cable.clock.nowMs();
        int completed = 0;
        // Counts only dumps whose completion time has been reached, so a log entry stamped later
        // than now does not count as received.
        for (const auto& d : cable.sim.receivedDumps())
            completed += d.completedMs <= now ? 1 : 0;
        int reportedSent = 0;
        for (const auto& s : sent)
            reportedSent += cable.ports.trackedSysExState (s.ticket) == State::sent ? 1 : 0;
        ASSERT_EQ (reportedSent, completed) << "at " << t << " ms";
        ASSERT_EQ (cable.ports.trackedSysExPending(), 3 - completed) << "at " << t << " ms";
    }

    // Back to back on the wire, in order, whole and stored.
    const auto log = cable.sim.receivedDumps();
    ASSERT_EQ (log.size(), 3u);
    for (size_t i = 0; i < log.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (log[i].message, toBytes (sent[i].dump));
        EXPECT_EQ (log[i].bank, sent[i].bank);
        EXPECT_EQ (log[i].program, sent[i].program);
        EXPECT_TRUE (log[i].stored);
        // With no gap between dumps, dump i ends after i + 1 dump lengths: the first at about 1.5
        // s, the third at about 4.5 s.
        EXPECT_NEAR (log[i].completedMs, cable.start + (double)(i + 1) * programDumpMs, 1e-3);
    }
    EXPECT_EQ (cable.sim.getProgram (17, 3), randomImage (17 * 16 + 3));
}

TEST (TrackedDumps, CancelAfterKDumpsLeavesExactlyKAtTheSynthesizer)
{
    constexpr int numDumps = 5, bank = 4;
    struct Case
    {
        // The number of dumps that are complete when the cancel comes; midDump says whether the
        // next one is already partly on the wire.
        int k;
        bool midDump;
    };
    // Before the first byte, in the middle of dump k + 1, after the last.
    for (const auto c : {Case{0, false}, Case{0, true}, Case{2, true}, Case{numDumps, false}})
    {
        SCOPED_TRACE (c.k);
        SCOPED_TRACE (c.midDump);
        PacedCable cable;
        std::vector<ByteArray> before, images;
        std::vector<MIDI_PORTS_Control::SysExTicket> tickets;
        for (int p = 0; p < numDumps; ++p)
        {
            // The slot's content before any dump arrives, which a cancelled dump must leave as it
            // was.
            before.push_back (cable.sim.getProgram (bank, p));
            images.push_back (randomImage (100 + p));
            tickets.push_back (cable.ports.sendTrackedSysEx (blockOf (packProgramDump (images.back(), bank, p))));
        }

        // The first case cancels without the scheduler having been run by the test at all. Case
        // {2, true} stops at two dump lengths plus 1000 ms, about two thirds into the third dump;
        // {5, false} stops 1 ms after the fifth has ended.
        if (c.k > 0 || c.midDump)
            cable.runUntil (c.k * programDumpMs + (c.midDump ? 1000.0 : 1.0));
        // The result counts the dump being cut as well as those still waiting: with k = 2 of 5 it
        // is 3.
        EXPECT_EQ (cable.ports.cancelTrackedSysEx(), numDumps - c.k);
        // Runs past the time all five dumps would have needed, so a dump that was still going out
        // despite the cancel would show up below.
        cable.runUntil (numDumps * programDumpMs + 5000.0);

        for (int p = 0; p < numDumps; ++p)
        {
            SCOPED_TRACE (p);
            EXPECT_EQ (cable.ports.trackedSysExState (tickets[(size_t)p]), p < c.k ? State::sent : State::cancelled);
            EXPECT_EQ (cable.sim.getProgram (bank, p), p < c.k ? images[(size_t)p] : before[(size_t)p]);
        }
        const auto log = cable.sim.receivedDumps();
        // The simulator logs a cut dump too. For {2, true} the log holds three entries: two stored
        // and the cut one last.
        ASSERT_EQ (log.size(), (size_t)c.k + (c.midDump ? 1 : 0));
        for (int i = 0; i < c.k; ++i)
            EXPECT_TRUE (log[(size_t)i].stored);
        if (c.midDump)
        {
            // The cut dump was closed, so the synthesizer dropped it whole.
            const auto& cut = log.back();
            EXPECT_FALSE (cut.stored);
            EXPECT_LT (cut.message.size(), (size_t)ProgramPacking::programDumpSize);
            EXPECT_EQ (cut.message.back(), ProgramPacking::sysexEnd);
        }
        EXPECT_EQ (cable.ports.trackedSysExPending(), 0);
    }
}

//==============================================================================
// The synth link with the simulator behind it. The link's clock follows real
// time, and a waiting test moves it on, so a paced dump costs little real
// time.
struct DumpLink
{
    // The ports are chosen before the link is built, because the link opens them as it starts;
    // with "NONE" it comes up with its output closed.
    explicit DumpLink (bool withOutput = true)
    {
        choosePorts (SynthSimulator::inputName, withOutput ? SynthSimulator::outputName : "NONE");
        link = std::make_unique<MidiCntrState> (PluginKind::instrument, bus.createBackend(), clock);
        events = std::make_unique<LinkEvents> (*link);
    }

    // The listener is built on the link, so it goes first. Both go while the simulator, the bus
    // and the clock still exist.
    ~DumpLink()
    {
        events.reset();
        link.reset();
    }

    // The deadline is in real time while the steps are in virtual time, so a stuck condition ends
    // after linkTimeoutMs however far the clock has been moved. A timeout returns false and leaves
    // the failure to the caller's assertion. The condition is tested first, so one that already
    // holds costs no wait.
    bool fastForwardUntil (const std::function<bool()>& done)
    {
        constexpr double stepMs = 20.0;
        const auto end = juce::Time::getMillisecondCounterHiRes() + linkTimeoutMs;
        while (!done())
        {
            if (juce::Time::getMillisecondCounterHiRes() > end)
                return false;
            // A dump of about 1.5 s takes some 75 steps of 20 ms. The short real sleep after each
            // step gives the other threads a chance to act on the new time.
            clock.waitUntil (clock.nowMs() + stepMs, stepMs);
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
        return true;
    }

    // Covers the port layer's side only. Tests that look at the simulator's log also wait for its
    // count, rather than assume that the dump is already listed there.
    bool waitUntilSent (const MidiCntrState::DumpSend& send)
    {
        return fastForwardUntil ([&] { return link->midiPorts->trackedSysExState (send.ticket) == State::sent; });
    }

    // The store is locked for the whole write, since the link's other threads may use it; the
    // readers below do the same.
    void setSlot (int bank, int program, const ByteArray& image)
    {
        const auto store = link->lockStore();
        store->bankHolders[bank]->writeSlot (program, image);
    }

    ByteArray slot (int bank, int program)
    {
        const auto store = link->lockStore();
        return store->bankHolders[bank]->getSlotData (program);
    }

    ByteArray editBuffer()
    {
        const auto store = link->lockStore();
        return store->hostPrograms->getEditBufferBytes();
    }

    // Each slot is read under its own lock, so this is one consistent picture only while nothing
    // else writes to the store.
    std::vector<ByteArray> allSlots()
    {
        std::vector<ByteArray> slots;
        for (int b = 0; b < MidiCntrState::numBanks; ++b)
            for (int p = 0; p < MidiCntrState::slotsPerBank; ++p)
                slots.push_back (slot (b, p));
        return slots;
    }

    // A running total that other traffic may already have raised, so tests compare it with a value
    // taken earlier.
    juce::uint64 messagesSent() { return link->midiPorts->getScheduler().messagesSent(); }

    VirtualSimClock clock;
    VirtualMidiBus bus;
    SynthSimulator sim{bus};
    std::unique_ptr<MidiCntrState> link;
    std::unique_ptr<LinkEvents> events;
};

bool contains (const std::vector<int>& codes, int code)
{
    return std::find (codes.begin(), codes.end(), code) != codes.end();
}

using Status = MidiCntrState::DumpSend::Status;

TEST (DumpSends, RefuseWithoutAnOutputAndSendNothing)
{
    // Without an output a send must be refused at once, with no ticket, while a write must still
    // reach the store. The values are read before the sends so that only their effect is measured.
    DumpLink l (false);
    ASSERT_FALSE (l.link->midiPorts->outputOpen().load());
    const auto sentBefore = l.messagesSent();

    const auto program = l.link->sendProgramDump (17, 2);
    const auto editBuffer = l.link->sendEditBufferDump();
    const auto written = l.link->writeProgram (3, 4, "Kept Here", 5);
    for (const auto& send : {program, editBuffer, written.send})
    {
        EXPECT_EQ (send.status, Status::noOutput);
        EXPECT_FALSE (send.wasQueued());
        EXPECT_EQ (send.ticket, 0u);
    }
    EXPECT_STREQ (MidiCntrState::DumpSend::noOutputText, "MIDI OUT not open");
    EXPECT_TRUE (written.stored); // written all the same
    EXPECT_EQ (l.slot (3, 4)[ProgramImage::categoryOffset], 5);

    // Gives anything queued by mistake the chance to leave before the counters are compared.
    l.link->midiPorts->getScheduler().runOnce();
    EXPECT_EQ (l.messagesSent(), sentBefore);
    EXPECT_EQ (l.link->midiPorts->trackedSysExPending(), 0);
    EXPECT_EQ (l.sim.receivedDumpCount(), 0u);
}

TEST (DumpSends, SlotsOutsideTheStoreAreRefusedAndChangeNothing)
{
    DumpLink l;
    const auto slots = l.allSlots();
    const auto sentBefore = l.messagesSent();
    // Bank 7 and program 8 appear in none of the cases below, so a refused call that moved the
    // selection would be seen. Taking the events afterwards drops those raised by this setup.
    l.link->setCurrentBank (7);
    l.link->setCurrentProgram (8);
    l.events->take();

    struct Case
    {
        int bank, program;
    };
    // Valid banks are 0 to 31 and programs 0 to 15, so the first four cases lie just outside one
    // edge with the other number valid; the last is far outside both.
    for (const auto c : {Case{32, 0}, Case{-1, 0}, Case{0, 16}, Case{0, -1}, Case{1 << 20, 1 << 20}})
    {
        SCOPED_TRACE (c.bank);
        SCOPED_TRACE (c.program);
        EXPECT_EQ (l.link->sendProgramDump (c.bank, c.program).status, Status::noSuchSlot);
        const auto written = l.link->writeProgram (c.bank, c.program, "Nowhere", 1);
        EXPECT_FALSE (written.stored);
        EXPECT_EQ (written.send.status, Status::noSuchSlot);
    }
    // Compares every slot of every bank, so a write that landed in some other slot is caught as
    // well.
    EXPECT_TRUE (l.allSlots() == slots);
    EXPECT_EQ (l.link->currentBank().load(), 7);
    EXPECT_EQ (l.link->currentProgram().load(), 8);
    EXPECT_TRUE (l.events->take().empty());
    EXPECT_EQ (l.messagesSent(), sentBefore);
}

TEST (DumpSends, AProgramDumpCarriesTheSlotAsItWasWhenSent)
{
    DumpLink l;
    const auto image = randomImage (1702);
    l.setSlot (17, 2, image);

    const auto send = l.link->sendProgramDump (17, 2);
    ASSERT_EQ (send.status, Status::queued);
    ASSERT_NE (send.ticket, 0u);
    l.setSlot (17, 2, randomImage (9)); // later edits are not part of it

    ASSERT_TRUE (l.waitUntilSent (send));
    ASSERT_TRUE (l.fastForwardUntil ([&] { return l.sim.receivedDumpCount() == 1; }));
    const auto dump = l.sim.receivedDumps()[0];
    ASSERT_EQ (dump.message.size(), (size_t)ProgramPacking::programDumpSize);
    // The fifth and sixth bytes name the slot: 0x11 is bank 17 and 0x02 is program 2.
    EXPECT_EQ (Bytes (dump.message.begin(), dump.message.begin() + 6), (Bytes{0xf0, 0x01, 0x35, 0x02, 0x11, 0x02}));
    EXPECT_EQ (dump.message.back(), 0xf7);
    EXPECT_EQ (dump.message, toBytes (packProgramDump (image, 17, 2)));
    EXPECT_TRUE (dump.stored);
    EXPECT_EQ (l.sim.getProgram (17, 2), image);
    EXPECT_EQ (l.link->midiPorts->trackedSysExPending(), 0);
}

TEST (DumpSends, TheEditBufferDumpMakesTheSynthesizersEditBufferEqual)
{
    DumpLink l;
    const auto image = randomImage (31);
    // With false as its first argument the image goes to the edit buffer, as the next check
    // confirms.
    l.link->storeReceivedProgram (false, 0, 0, blockOf (image));
    ASSERT_EQ (l.editBuffer(), image);
    // The two edit buffers must differ beforehand, or the equality at the end would prove nothing
    // about the dump.
    ASSERT_NE (l.sim.getEditBuffer(), image);

    const auto send = l.link->sendEditBufferDump();
    ASSERT_EQ (send.status, Status::queued);
    ASSERT_TRUE (l.waitUntilSent (send));
    ASSERT_TRUE (l.fastForwardUntil ([&] { return l.sim.receivedDumpCount() == 1; }));
    const auto dump = l.sim.receivedDumps()[0];
    EXPECT_EQ (dump.type, ProgramPacking::editBufferDumpType);
    EXPECT_EQ (dump.message, toBytes (packEditBufferDump (image)));
    EXPECT_EQ (l.sim.getEditBuffer(), l.editBuffer());
}

//==============================================================================
TEST (WriteProgram, StoresMakesCurrentAnnouncesAndSends)
{
    struct Case
    {
        const char* what;
        bool output;
        int bank, program;
        juce::String name;
        juce::uint8 category;
        juce::String storedName; // the 20 name bytes
        int shortenTo = -1;      // slots the holder keeps before the write
    };
    // A name is cut to 16 characters and then padded with spaces to 20 bytes: "Twenty
    // characters!!!" loses its last four, and "Pad" gains 17 spaces. Category 200 checks that the
    // byte is not clamped. The last case writes to slot 9 of a bank cut to two slots.
    const Case cases[] = {
        {"renamed", true, 17, 2, "Pad", 7, "Pad                 "},
        {"long name cut", true, 0, 15, "Twenty characters!!!", 25, "Twenty character    "},
        {"without output", false, 31, 0, "Stored Only", 3, "Stored Only         "},
        {"empty name, category byte kept as given", true, 16, 0, "", 200, "                    "},
        {"slot past a short holder's end", true, 5, 9, "Far Slot", 12, "Far Slot            ", 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case gets a fresh link and simulator, so the single dump awaited at the end can
        // only be this case's.
        DumpLink l (c.output);
        const auto editBuffer = randomImage (77);
        l.link->storeReceivedProgram (false, 0, 0, blockOf (editBuffer));
        if (c.shortenTo >= 0)
        {
            const auto store = l.link->lockStore();
            // Shortens the bank's raw data directly, under the lock: with shortenTo = 2 only slots
            // 0 and 1 remain.
            store->bankHolders[c.bank]->data.resize (c.shortenTo * ProgramImage::size);
        }
        const auto kept = c.shortenTo >= 0 ? l.slot (c.bank, 0) : ByteArray();
        // Events from storing the edit buffer are dropped here, so those checked below come from
        // the write alone.
        l.events->take();

        const auto result = l.link->writeProgram (c.bank, c.program, c.name, c.category);

        // The stored program is the edit buffer with only the name bytes and the category byte
        // replaced; the remaining bytes must match.
        auto expected = editBuffer;
        for (int i = 0; i < ProgramImage::nameLength; ++i)
            expected.set (ProgramImage::nameOffset + i, (juce::uint8)c.storedName[i]);
        expected.set (ProgramImage::categoryOffset, c.category);
        EXPECT_TRUE (result.stored);
        EXPECT_EQ (l.slot (c.bank, c.program), expected);
        EXPECT_EQ (l.editBuffer(), editBuffer); // the edit buffer keeps its own name
        EXPECT_EQ (l.link->currentBank().load(), c.bank);
        EXPECT_EQ (l.link->currentProgram().load(), c.program);
        const auto codes = l.events->take();
        EXPECT_TRUE (contains (codes, LinkEvent::ProgramStored));
        EXPECT_FALSE (contains (codes, LinkEvent::EditBufferReplaced));
        if (c.shortenTo >= 0)
        {
            // The program lands in the slot asked for; the slots between
            // read as zeros, as they did before.
            ByteArray zeros;
            // For a bank cut to 2 slots and a write to slot 9, slots 2 and 8 are checked: the
            // first and last of the gap, which must be zeros and not leftover data.
            zeros.insertMultiple (0, 0, ProgramImage::size);
            EXPECT_EQ (l.slot (c.bank, 0), kept);
            EXPECT_EQ (l.slot (c.bank, c.shortenTo), zeros);
            EXPECT_EQ (l.slot (c.bank, c.program - 1), zeros);
        }

        // The store, the selection and the events have been checked by now, so a closed output
        // ends the case here with nothing sent.
        if (!c.output)
        {
            EXPECT_EQ (result.send.status, Status::noOutput);
            EXPECT_EQ (l.sim.receivedDumpCount(), 0u);
            continue;
        }
        ASSERT_EQ (result.send.status, Status::queued);
        ASSERT_TRUE (l.waitUntilSent (result.send));
        ASSERT_TRUE (l.fastForwardUntil ([&] { return l.sim.receivedDumpCount() == 1; }));
        EXPECT_EQ (l.sim.receivedDumps()[0].message, toBytes (packProgramDump (expected, c.bank, c.program)));
        EXPECT_EQ (l.sim.getProgram (c.bank, c.program), expected);
    }
}

//==============================================================================
TEST (ChooseMidiChannel, SetsTheChannelAndItsSettingsByteAndAnnouncesIt)
{
    // The settings are saved before the link is built, because the link takes its starting channel
    // from them.
    SettingsBlock stored; // channel 1, whatever an earlier test saved
    stored.setSettingsByte (SettingsBlock::midiChannel, 1);
    ASSERT_TRUE (syncSettingsFile (stored, 1));
    DumpLink l (false);
    ASSERT_EQ (l.link->synthChannel().load(), 1);
    // Read after the link has started, so a save during its startup would not count as a change
    // made by the steps.
    const auto fileBefore = readFileToBlock (settingsFilePath());

    struct Step
    {
        int choice;
        bool changes;
        int channel;
    };
    // Each step starts from the channel the previous one left. Choosing 5 twice changes nothing
    // the second time; 16 and 1 are the outermost valid channels; 0, 17 and -1 are refused and
    // leave channel 1 in place.
    const Step steps[] = {
        {5, true, 5},  {5, false, 5},  {16, true, 16}, {1, true, 1},
        {0, false, 1}, {17, false, 1}, {-1, false, 1}, {1, false, 1},
    };
    l.events->take();
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.choice);
        EXPECT_EQ (l.link->chooseMidiChannel (s.choice), s.changes);
        EXPECT_EQ (l.link->synthChannel().load(), s.channel);
        EXPECT_EQ (l.link->lockStore()->settings.getSettingsByte (SettingsBlock::midiChannel), s.channel);
        // Compares the whole list, so a change must raise exactly one event, and a repeated or
        // refused choice none.
        EXPECT_EQ (l.events->take(), s.changes ? std::vector<int>{LinkEvent::ChannelChanged} : std::vector<int>{});
    }
    // Saved with the next save of the settings, not here.
    EXPECT_EQ (readFileToBlock (settingsFilePath()), fileBefore);
}

//==============================================================================
// For the thread sanitizer as much as for the result: dumps leave while the
// synthesizer's dumps land in the same bank, the store is written and
// another thread follows the progress.
TEST (DumpSends, SendsWritesIncomingDumpsAndProgressQueriesTogether)
{
    DumpLink l;
    // The simulator's dumps use slots 0 to 5 and the writes use 6 to 11. As they never share a
    // slot, the written programs can be compared at the end whatever the timing of the incoming
    // dumps.
    constexpr int bank = 3, rounds = 6;
    std::atomic<bool> stop{false};
    std::vector<MidiCntrState::DumpSend> sends;
    std::mutex sendsLock;

    std::thread poller (
        [&]
        {
            while (!stop)
            {
                // Works on a copy so that the lock is held only for copying, and the state queries
                // run freely alongside the sending thread.
                std::vector<MidiCntrState::DumpSend> copy;
                {
                    std::lock_guard<std::mutex> guard (sendsLock);
                    copy = sends;
                }
                for (const auto& s : copy)
                    (void)l.link->midiPorts->trackedSysExState (s.ticket);
                (void)l.link->midiPorts->trackedSysExPending();
                std::this_thread::sleep_for (std::chrono::microseconds (300));
            }
        });
    // Each round queues a slot dump, a written program and an edit buffer dump, in that order,
    // which makes 18 sends in all. Whether the slot dump carries the old or the incoming program
    // depends on timing, so its content is not compared.
    for (int i = 0; i < rounds; ++i)
    {
        l.sim.sendProgramDump (bank, i); // lands in the link on the bus's thread
        const auto a = l.link->sendProgramDump (bank, i);
        const auto b = l.link->writeProgram (bank, rounds + i, "Round " + juce::String (i), (juce::uint8)i).send;
        const auto c = l.link->sendEditBufferDump();
        // Taken only after the three sends, so the poller never holds up the sends themselves.
        std::lock_guard<std::mutex> guard (sendsLock);
        sends.insert (sends.end(), {a, b, c});
    }
    // Reads the list without the lock: this thread is the only one that changes it and has
    // finished doing so, while the poller only copies it.
    const bool allSent = l.fastForwardUntil (
        [&]
        {
            for (const auto& s : sends)
                if (l.link->midiPorts->trackedSysExState (s.ticket) != State::sent)
                    return false;
            return true;
        });
    // The poller is stopped and joined before the assertion, since a failed ASSERT returns from
    // the test and destroying a thread that is still joinable ends the program.
    stop = true;
    poller.join();
    ASSERT_TRUE (allSent);

    // A sent ticket does not by itself prove that the simulator has logged the dump, so its count
    // is awaited too before the log is copied.
    ASSERT_TRUE (l.fastForwardUntil ([&] { return l.sim.receivedDumpCount() == sends.size(); }));
    const auto log = l.sim.receivedDumps();
    for (size_t i = 0; i < log.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_TRUE (log[i].stored);
        // Dumps arrive in the order they were queued, so every third one is an edit buffer dump:
        // entries 2, 5, 8 and so on up to 17.
        EXPECT_EQ (log[i].type, i % 3 == 2 ? ProgramPacking::editBufferDumpType : ProgramPacking::programDumpType);
    }
    // Both sides must agree on the six written slots, which shows that the overlapping traffic did
    // not mix up their contents.
    for (int i = 0; i < rounds; ++i)
        EXPECT_EQ (l.sim.getProgram (bank, rounds + i), l.slot (bank, rounds + i));
}
} // namespace
} // namespace dump_send_tests
