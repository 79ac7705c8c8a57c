// The synthesizer simulator on its own, driven through a bare port layer:
// answers to requests, its NRPN registers, the dumps it stores, the faults
// it injects and the pace of its wire.
#include "SynthSimulator.h"
#include "core/MIDI_PORTS_Control.h"
#include "core/ProgramImage.h"
#include "core/ProgramPacking.h"
#include "params/ParameterModel.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <thread>

namespace synth_simulator_tests
{
namespace
{
using vorlix::test::pumpUntil;
using vorlix::test::SimClock;
using vorlix::test::SynthSimulator;
using vorlix::test::VirtualSimClock;
using Bytes = SynthSimulator::Bytes;

// Upper limit in milliseconds for each wait in these tests. It bounds a hang and is not an
// expected duration, so timing claims rest on recorded times instead.
constexpr int timeoutMs = 20000;
// Milliseconds one byte occupies the cable. At 31,250 baud and 10 bits a byte that is 0.32 ms, so
// a three-byte note takes 0.96 ms. It comes from the scheduler's own constant, so the expected
// times below cannot drift from it.
constexpr double wireMs = MidiOutScheduler::wireMsPerByte;

Bytes toBytes (const ByteArray& a)
{
    return Bytes (a.begin(), a.end());
}

// Everything the plug-in side would receive, message by message, with the
// simulator clock's time of each.
struct Received : juce::MidiInputCallback
{
    // Set this before the port opens. When null, times come from JUCE's high-resolution counter,
    // the same source the real-time pacing test reads for its start.
    const SimClock* clock = nullptr;
    // Guards both vectors, because the callback can run on another thread while a test polls. It
    // is mutable so that count() can stay const.
    mutable std::mutex lock;
    std::vector<Bytes> messages;
    std::vector<double> times;

    // Copies the bytes, since the message is only borrowed for the duration of the callback. One
    // message and one time are pushed under the same lock, so messages[i] and times[i] describe
    // the same arrival.
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& m) override
    {
        std::lock_guard<std::mutex> guard (lock);
        messages.emplace_back (m.getRawData(), m.getRawData() + m.getRawDataSize());
        times.push_back (clock != nullptr ? clock->nowMs() : juce::Time::getMillisecondCounterHiRes());
    }
    size_t count() const
    {
        std::lock_guard<std::mutex> guard (lock);
        return messages.size();
    }
    // Empties both vectors together so their indexes keep matching. The times are dropped, so a
    // test that needs them must read them before calling this, or not call it at all.
    std::vector<Bytes> take()
    {
        std::lock_guard<std::mutex> guard (lock);
        times.clear();
        return std::exchange (messages, {});
    }
    // Counts messages since the last take() and leaves them in place. It is satisfied by n or
    // more, so a test that needs an exact number has to check the size itself afterwards.
    bool waitFor (size_t n)
    {
        return pumpUntil ([&] { return count() >= n; }, timeoutMs);
    }
    // Waits for a message that begins with status.
    bool waitForStatus (juce::uint8 status)
    {
        return pumpUntil (
            [&]
            {
                std::lock_guard<std::mutex> guard (lock);
                // Only the first byte is compared. The data bytes of a SysEx are below 0x80, so a
                // continuation piece of a dump cannot be mistaken for a note on.
                return std::any_of (messages.begin(), messages.end(), [&] (const Bytes& m) { return m[0] == status; });
            },
            timeoutMs);
    }
};

// The simulator and, at the other end of its cable, a port layer.
struct Cable
{
    // The simulator plugs its devices into the bus while members are initialized, so both device
    // lists are refreshed in the body, when there is something to find. Index 0 is then the bus's
    // only input or output. The clock is handed to the receiver before the input opens, so the
    // first message already gets the right time.
    explicit Cable (SynthSimulator::Options options = {}) : sim (bus, options)
    {
        received.clock = options.clock;
        ports.refreshDeviceList (true);
        ports.refreshDeviceList (false);
        EXPECT_TRUE (ports.openMidiPort (true, 0, &received));
        EXPECT_TRUE (ports.openMidiPort (false, 0, nullptr));
    }

    void send (const Bytes& bytes) { ports.sendSysEx (juce::MemoryBlock (bytes.data(), bytes.size())); }

    // The events share sample position 0, and a MidiBuffer keeps events of equal time in the order
    // they were added. That is what keeps 99, 98, 6, 38 a valid NRPN sequence.
    void sendControllers (std::initializer_list<std::pair<int, int>> controllers, int channel = 1)
    {
        juce::MidiBuffer buffer;
        for (auto [number, value] : controllers)
            buffer.addEvent (juce::MidiMessage::controllerEvent (channel, number, value), 0);
        ports.sendNow (buffer);
    }

    // Polls for at least n applied NRPNs since the logs were last cleared. Short forms and numbers
    // that set nothing count too, which several tests rely on to know that a message was
    // processed.
    bool waitForNrpnCount (size_t n)
    {
        return pumpUntil ([&] { return sim.nrpnLog().size() >= n; }, timeoutMs);
    }

    // Declaration order matters: the simulator needs the bus, and the ports need the bus, the
    // simulator's devices and the receiver. Destruction runs in reverse, so the ports go first,
    // while the callback and the bus they use still exist.
    VirtualMidiBus bus;
    SynthSimulator sim;
    Received received;
    MIDI_PORTS_Control ports{PluginKind::instrument, bus.createBackend()};
};

TEST (SynthSimulator, AnswersTheThreeRequestsWithRealDumps)
{
    Cable cable;
    // A four-byte block in place of the default 32 shows that the answer's length follows the
    // stored block. Byte 2 is the receive channel, so this also sets it to 5, and the requests
    // must still be answered because SysEx carries no channel.
    cable.sim.setGlobals ({9, 8, 5, 7});

    struct Case
    {
        const char* what;
        Bytes request;
        Bytes answer;
        SynthSimulator::Request logged;
    };
    // The expected answers are packed from the simulator's own memory before any request goes out.
    // Slot 31/15 is the last of the store. Requests that carry no bank or program are logged with
    // -1 for both, and 14 is 0x0e.
    const Case cases[] = {
        {"program",
         {0xf0, 0x01, 0x35, 0x05, 3, 7, 0xf7},
         toBytes (packProgramDump (cable.sim.getProgram (3, 7), 3, 7)),
         {5, 3, 7}},
        {"factory program",
         {0xf0, 0x01, 0x35, 0x05, 31, 15, 0xf7},
         toBytes (packProgramDump (cable.sim.getProgram (31, 15), 31, 15)),
         {5, 31, 15}},
        {"edit buffer",
         {0xf0, 0x01, 0x35, 0x06, 0xf7},
         toBytes (packEditBufferDump (cable.sim.getEditBuffer())),
         {6, -1, -1}},
        {"globals", {0xf0, 0x01, 0x35, 0x0e, 0xf7}, {0xf0, 0x01, 0x35, 0x0f, 9, 8, 5, 7, 0xf7}, {14, -1, -1}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        cable.sim.clearLogs();
        cable.send (c.request);
        ASSERT_TRUE (cable.received.waitFor (1));
        EXPECT_EQ (cable.received.take(), std::vector<Bytes>{c.answer});
        // Logs were cleared for this case, so a count of 1 belongs to this request. The count is
        // polled because the answer's arrival alone does not promise that the log entry is
        // visible.
        ASSERT_TRUE (pumpUntil ([&] { return cable.sim.requestCount() == 1; }, timeoutMs));
        EXPECT_EQ (cable.sim.requests()[0], c.logged);
    }

    // Nothing answers a program it does not have, another device or another maker.
    for (const Bytes& request : {Bytes{0xf0, 0x01, 0x35, 0x05, 32, 0, 0xf7}, Bytes{0xf0, 0x01, 0x35, 0x05, 0, 16, 0xf7},
                                 Bytes{0xf0, 0x01, 0x36, 0x06, 0xf7}, Bytes{0xf0, 0x02, 0x35, 0x06, 0xf7}})
        cable.send (request);
    cable.sim.sendNoteOn (1, 1, 1); // behind whatever an answer would be
    ASSERT_TRUE (cable.received.waitFor (1));
    EXPECT_EQ (cable.received.take(), (std::vector<Bytes>{Bytes{0x90, 1, 1}}));
}

TEST (SynthSimulator, ProgramsAreDistinctAndNamed)
{
    VirtualMidiBus bus;
    SynthSimulator sim (bus);
    EXPECT_NE (sim.getProgram (0, 0), sim.getProgram (0, 1));
    // The same program number 16 banks apart, so contents that merely repeat every 16 banks would
    // be caught.
    EXPECT_NE (sim.getProgram (0, 0), sim.getProgram (16, 0));
    const auto image = sim.getProgram (20, 5);
    ASSERT_EQ (image.size(), ProgramImage::size);
    EXPECT_EQ (ProgramImage::readNameSlotRule (image.begin(), image.size()), "SIM 20-05");
    EXPECT_EQ (sim.getEditBuffer(), ProgramImage::defaultProgramBytes());
}

TEST (SynthSimulator, NrpnRegistersPersistSoAShortFormLandsWhereTheRegistersPoint)
{
    Cable cable;
    ParameterModel::NrpnOfParameter nrpnOf{};
    ParameterModel::ParameterOfNrpn parameterOf{};
    ParameterModel::initNrpnMap (nrpnOf, parameterOf);
    const int a = 10, b = 11;
    // An NRPN number travels as two seven-bit halves: number / 128 in controller 99 and number %
    // 128 in controller 98. The value is split the same way over 6 and 38.
    const int numberA = nrpnOf[a], numberB = nrpnOf[b];
    ASSERT_GT (numberA, 0);
    ASSERT_GT (numberB, 0);

    // The full form for a, then 38 alone: a again.
    cable.sendControllers ({{99, numberA / 128}, {98, numberA % 128}, {6, 0}, {38, 40}});
    // Only 38 is sent, so the number and the upper half of the value come from the registers: 0 *
    // 128 + 41 must land on a again.
    cable.sendControllers ({{38, 41}});
    ASSERT_TRUE (cable.waitForNrpnCount (2));
    EXPECT_EQ (cable.sim.getEditBuffer()[a], 41);

    // Someone selects b; a short form meant for a now changes b.
    cable.sendControllers ({{99, numberB / 128}, {98, numberB % 128}, {6, 0}, {38, 50}});
    cable.sendControllers ({{38, 42}});
    ASSERT_TRUE (cable.waitForNrpnCount (4));
    EXPECT_EQ (cable.sim.getEditBuffer()[a], 41);
    EXPECT_EQ (cable.sim.getEditBuffer()[b], 42);
    // The log names the parameter the registers pointed at, not the one the sender had in mind, so
    // 42 is recorded under b.
    const std::vector<std::pair<int, int>> log{{numberA, 40}, {numberA, 41}, {numberB, 50}, {numberB, 42}};
    EXPECT_EQ (cable.sim.nrpnLog(), log);
}

TEST (SynthSimulator, NrpnReachesSixteenBitIdsGlobalsAndTheSequencer)
{
    Cable cable;
    ParameterModel::NrpnOfParameter nrpnOf{};
    ParameterModel::ParameterOfNrpn parameterOf{};
    ParameterModel::initNrpnMap (nrpnOf, parameterOf);
    const int number2 = nrpnOf[2];

    // 1400 splits into 10 and 120, since 10 * 128 + 120 = 1400. It does not fit in one byte, so
    // this parameter has to be stored in two.
    cable.sendControllers ({{99, number2 / 128}, {98, number2 % 128}, {6, 1400 / 128}, {38, 1400 % 128}});
    cable.sendControllers ({{99, 1027 / 128}, {98, 1027 % 128}, {6, 0}, {38, 9}});
    cable.sendControllers ({{99, 4198 / 128}, {98, 4198 % 128}, {6, 0}, {38, 1}});
    cable.sendControllers ({{7, 90}});
    // A value before any number, and NRPN on another channel, change nothing.
    cable.sendControllers ({{99, number2 / 128}, {98, number2 % 128}, {6, 0}, {38, 5}}, 2);
    // Also the marker for the channel 2 messages before it: once this fourth NRPN is applied they
    // have been passed over, so the checks below cannot run too early. It overwrites the 9 sent to
    // the same global with 10.
    cable.sendControllers ({{99, 1027 / 128}, {98, 1027 % 128}, {6, 0}, {38, 10}});
    ASSERT_TRUE (cable.waitForNrpnCount (4));

    const auto image = cable.sim.getEditBuffer();
    EXPECT_EQ (ProgramImage::readValue (image.begin(), image.size(), 2), 1400);
    // 1400 is 5 * 256 + 120, so the upper byte, held at offset 4 for parameter 2, must be 5.
    EXPECT_EQ (image[4], 1400 / 256);
    EXPECT_EQ (cable.sim.getGlobals()[3], 10);
    EXPECT_TRUE (cable.sim.isSequencerPlaying());
    EXPECT_EQ (cable.sim.getVolume(), 90);
    // The wait above accepts four or more. This exact count shows that neither the channel 2
    // sequence nor the volume controller was applied as an NRPN.
    EXPECT_EQ (cable.sim.nrpnLog().size(), 4u);
}

// The random run turns the synthesizer's knobs from two threads at once
// (its events and its flood). Each change must still arrive as its four
// controllers in a row: a number's first half followed by another's second
// half would reach a parameter nobody turned.
TEST (SynthSimulator, NrpnsSentFromTwoThreadsEachArriveWhole)
{
    Cable cable;
    constexpr int perThread = 500;
    // 388 is 3 * 128 + 4 and 5 is 0 * 128 + 5. Mixed halves would give 389 or 4, neither of which
    // is in the list, so interleaving cannot pass unnoticed.
    const int numbers[] = {388, 5}; // neither half in common
    const auto turn = [&] (int number)
    {
        for (int value = 0; value < perThread; ++value)
            cable.sim.sendNrpn (1, number, value);
    };
    std::thread first (turn, numbers[0]), second (turn, numbers[1]);
    first.join();
    second.join();
    // Each NRPN arrives as four separate controller messages, so two threads of 500 changes give
    // 4000.
    ASSERT_TRUE (cable.received.waitFor (8 * perThread));
    const auto got = cable.received.take();
    ASSERT_EQ (got.size(), 8u * perThread);

    // The next value due for each number, starting at 0. The two threads may alternate freely, but
    // each one's values must arrive in the order it sent them.
    std::map<int, int> nextValue;
    int broken = 0;
    for (size_t i = 0; i < got.size(); i += 4)
    {
        const bool inOrder = got[i][1] == 99 && got[i + 1][1] == 98 && got[i + 2][1] == 6 && got[i + 3][1] == 38;
        const int number = got[i][2] * 128 + got[i + 1][2];
        const int value = got[i + 2][2] * 128 + got[i + 3][2];
        // The counter advances only for a group in the right order with a known number. Failures
        // are tallied rather than reported one by one, because one slipped message would misalign
        // every group after it.
        if (!inOrder || (number != numbers[0] && number != numbers[1]) || value != nextValue[number]++)
            ++broken;
    }
    EXPECT_EQ (broken, 0);
}

// With no 99 or 98 received yet, data entry has no target and must be ignored. The volume change
// travels behind it in the same buffer, so seeing volume 1 proves that 6 and 38 have already been
// handled.
TEST (SynthSimulator, NrpnWaitsForANumberAfterStart)
{
    Cable cable;
    cable.sendControllers ({{6, 0}, {38, 5}, {7, 1}});
    ASSERT_TRUE (pumpUntil ([&] { return cable.sim.getVolume() == 1; }, timeoutMs));
    EXPECT_TRUE (cable.sim.nrpnLog().empty());
}

TEST (SynthSimulator, KnowsWhichNotesSound)
{
    Cable cable;
    using Notes = std::vector<std::pair<int, int>>;
    const auto send = [&] (std::initializer_list<Bytes> messages)
    {
        juce::MidiBuffer buffer;
        for (const auto& m : messages)
            buffer.addEvent (m.data(), (int)m.size(), 0);
        cable.ports.sendNow (buffer);
    };
    const auto soundingAfter = [&] (std::initializer_list<Bytes> messages)
    {
        // A volume change behind the notes tells when they have all arrived.
        static int marker = 0;
        // The marker has to differ from the previous call's, or the wait would succeed on the old
        // volume before the notes arrive. It wraps at 128 to stay a valid controller value.
        marker = (marker + 1) % 128;
        send (messages);
        cable.sendControllers ({{7, marker}});
        EXPECT_TRUE (pumpUntil ([&] { return cable.sim.getVolume() == marker; }, timeoutMs));
        return cable.sim.soundingNotes();
    };

    EXPECT_EQ (soundingAfter ({{0x90, 60, 100}, {0x90, 64, 1}}), (Notes{{1, 60}, {1, 64}}));
    EXPECT_EQ (soundingAfter ({{0x80, 60, 0}}), (Notes{{1, 64}}));
    EXPECT_EQ (soundingAfter ({{0x90, 64, 0}}), Notes{}) << "velocity 0 stops a note";
    EXPECT_EQ (soundingAfter ({{0x91, 50, 100}}), Notes{}) << "channel 2 is not its receive channel";

    cable.sim.setGlobal (SynthSimulator::channelGlobal, 0); // all channels
    // Channel 2 is sent first yet listed second: the result is ordered by channel and then note,
    // not by arrival.
    EXPECT_EQ (soundingAfter ({{0x91, 50, 100}, {0x90, 50, 100}}), (Notes{{1, 50}, {2, 50}}));
    EXPECT_EQ (soundingAfter ({{0x80, 50, 0}}), (Notes{{2, 50}})) << "a note off ends its own channel's note";
    cable.sim.clearLogs();
    EXPECT_EQ (cable.sim.soundingNotes(), (Notes{{2, 50}})) << "clearing the logs silences nothing";
}

TEST (SynthSimulator, StoresTheDumpsItReceivesAndRecallsThem)
{
    Cable cable;
    // A fixed seed keeps the images the same from run to run. The two must differ, or the waits on
    // the edit buffer below would prove nothing.
    juce::Random random (7);
    const auto image = SynthSimulator::randomImage (random);
    const auto other = SynthSimulator::randomImage (random);

    cable.send (toBytes (packProgramDump (image, 12, 3))); // leaves in 256-byte pieces
    cable.ports.setSysExBufferOption (1);
    cable.send (toBytes (packEditBufferDump (other))); // in one piece
    // The edit-buffer dump was sent last, so once it is stored the program dump before it has been
    // handled as well, and the store can be checked without a second wait.
    ASSERT_TRUE (pumpUntil ([&] { return cable.sim.getEditBuffer() == other; }, timeoutMs));
    EXPECT_EQ (cable.sim.getProgram (12, 3), image);

    // Bank select and program change recall a stored program.
    cable.sendControllers ({{32, 12}});
    cable.ports.sendProgramChange (1, 3);
    // The edit buffer held the other image until now, so this can only succeed through the recall
    // of slot 12/3.
    ASSERT_TRUE (pumpUntil ([&] { return cable.sim.getEditBuffer() == image; }, timeoutMs));
}

TEST (SynthSimulator, FaultsShapeItsAnswers)
{
    const Bytes request{0xf0, 0x01, 0x35, 0x05, 2, 9, 0xf7};

    struct Case
    {
        const char* what;
        SynthSimulator::Faults faults;
        int pieceSize;
        // An ASSERT inside a check leaves only that lambda, before it can index a missing message.
        // The remaining cases still run.
        std::function<void (const ByteArray&, const std::vector<Bytes>&)> check;
    };
    const Case cases[] = {
        {"one byte short",
         []
         {
             SynthSimulator::Faults f;
             f.dumpLengthChange = -1;
             return f;
         }(),
         0,
         [] (const ByteArray& dump, const std::vector<Bytes>& got)
         {
             ASSERT_EQ (got.size(), 1u);
             // A program dump is 4695 bytes from F0 to F7. The cut is taken from the data before
             // F7, so the message is shorter but still properly closed.
             EXPECT_EQ (got[0].size(), 4694u);
             EXPECT_EQ (got[0].back(), 0xf7);
             EXPECT_TRUE (std::equal (got[0].begin(), got[0].end() - 1, dump.begin()));
         }},
        {"two bytes long",
         []
         {
             SynthSimulator::Faults f;
             f.dumpLengthChange = 2;
             return f;
         }(),
         0,
         [] (const ByteArray& dump, const std::vector<Bytes>& got)
         {
             ASSERT_EQ (got.size(), 1u);
             EXPECT_EQ (got[0].size(), 4697u);
             EXPECT_TRUE (std::equal (dump.begin(), dump.end() - 1, got[0].begin()));
             EXPECT_EQ (got[0].back(), 0xf7);
         }},
        {"bank and program bytes",
         []
         {
             SynthSimulator::Faults f;
             f.bankByte = 40;
             f.programByte = 16;
             return f;
         }(),
         0,
         [] (const ByteArray& dump, const std::vector<Bytes>& got)
         {
             ASSERT_EQ (got.size(), 1u);
             // Bytes 4 and 5 follow F0 and three header bytes. 40 and 16 lie outside the 32 x 16
             // store, and everything from byte 6 on must be untouched.
             EXPECT_EQ (got[0][4], 40);
             EXPECT_EQ (got[0][5], 16);
             EXPECT_TRUE (std::equal (got[0].begin() + 6, got[0].end(), dump.begin() + 6));
         }},
        {"stray real-time bytes",
         []
         {
             SynthSimulator::Faults f;
             f.strayBytes = {0xf8, 0xfe};
             f.strayOffset = 1000;
             return f;
         }(),
         0,
         [] (const ByteArray& dump, const std::vector<Bytes>& got)
         {
             ASSERT_EQ (got.size(), 3u);
             EXPECT_EQ (got[0], Bytes (dump.begin(), dump.begin() + 1000));
             EXPECT_EQ (got[1], (Bytes{0xf8, 0xfe}));
             EXPECT_EQ (got[2], Bytes (dump.begin() + 1000, dump.end()));
         }},
        {"in driver pieces",
         {},
         1000,
         [] (const ByteArray& dump, const std::vector<Bytes>& got)
         {
             // 4695 bytes in pieces of 1000 make four full pieces and one of 695.
             ASSERT_EQ (got.size(), 5u);
             Bytes joined;
             for (const auto& piece : got)
                 joined.insert (joined.end(), piece.begin(), piece.end());
             EXPECT_EQ (got[0].size(), 1000u);
             EXPECT_EQ (got[0][0], 0xf0);
             EXPECT_EQ (joined, toBytes (dump));
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SynthSimulator::Options options;
        options.sysExPieceSize = c.pieceSize;
        // The piece size is given to the simulator at construction, so each case needs its own
        // cable. That also keeps one case's faults out of the next.
        Cable cable (options);
        cable.sim.setFaults (c.faults);
        const auto dump = packProgramDump (cable.sim.getProgram (2, 9), 2, 9);
        cable.send (request);
        ASSERT_TRUE (pumpUntil ([&] { return cable.sim.requestCount() == 1; }, timeoutMs));
        // The note marks the end of the answer, so the wait works however many messages a fault
        // turns the dump into.
        cable.sim.sendNoteOn (1, 1, 1);
        ASSERT_TRUE (cable.received.waitForStatus (0x90));
        auto got = cable.received.take();
        // Drops the marker note, leaving the check with the answer's messages alone.
        got.pop_back();
        c.check (dump, got);
    }

    // No answer at all.
    Cable cable;
    SynthSimulator::Faults silent;
    silent.answerRequests = false;
    cable.sim.setFaults (silent);
    cable.send (request);
    // A request is logged even when answers are switched off, which makes the log usable as the
    // sign that it was received.
    ASSERT_TRUE (pumpUntil ([&] { return cable.sim.requestCount() == 1; }, timeoutMs));
    cable.sim.sendNoteOn (1, 1, 1);
    ASSERT_TRUE (cable.received.waitFor (1));
    EXPECT_EQ (cable.received.take(), (std::vector<Bytes>{Bytes{0x90, 1, 1}}));
}

TEST (SynthSimulator, AnUnterminatedSysExNeverEnds)
{
    Cable cable;
    cable.sim.sendUnterminatedSysEx (2500, 1000);
    ASSERT_TRUE (cable.received.waitFor (4));
    const auto got = cable.received.take();
    ASSERT_EQ (got.size(), 4u);
    EXPECT_EQ (got[0], (Bytes{0xf0, 0x01, 0x35, 0x0f}));
    // The header is a message of its own and the 2500 data bytes follow in three. Only their sum
    // is checked, not how they are divided.
    EXPECT_EQ (got[1].size() + got[2].size() + got[3].size(), 2500u);
    for (const auto& piece : got)
        EXPECT_EQ (std::count (piece.begin(), piece.end(), (juce::uint8)0xf7), 0);
}

TEST (SynthSimulator, PacesItsWireAtDinSpeedOnAVirtualClock)
{
    // Declared before the cable so that it outlives the simulator and the receiver, which both
    // keep a pointer to it.
    VirtualSimClock clock (false);
    SynthSimulator::Options options;
    options.clock = &clock;
    options.paceAtWireSpeed = true;
    Cable cable (options);
    const auto start = clock.nowMs();

    // One at a time, so that the clock stands still until each is looked at.
    const auto arrival = [&] (std::function<void()> send)
    {
        // Messages are not taken in this test, so the wait is for one more than are already there.
        const auto before = cable.received.count();
        send();
        EXPECT_TRUE (cable.received.waitFor (before + 1));
        EXPECT_TRUE (cable.sim.waitUntilSent (timeoutMs));
        std::lock_guard<std::mutex> guard (cable.received.lock);
        return cable.received.times.back();
    };

    // Each message is handed over once its last byte has crossed the wire.
    const double dumpEnd = start + 4695 * wireMs;
    const double noteEnd = dumpEnd + 3 * wireMs;
    const double globalsEnd = noteEnd + (4 + SynthSimulator::defaultGlobalsSize + 1) * wireMs;
    EXPECT_NEAR (arrival ([&] { cable.sim.sendProgramDump (1, 1); }), dumpEnd, 1e-6);
    EXPECT_NEAR (arrival ([&] { cable.sim.sendNoteOn (1, 60, 100); }), noteEnd, 1e-6);
    EXPECT_NEAR (arrival ([&] { cable.sim.sendGlobalsDump(); }), globalsEnd, 1e-6);
    EXPECT_NEAR (cable.sim.wireTimeMs(), globalsEnd - start, 1e-6);
    EXPECT_EQ (cable.sim.bytesSent(), 4695 + 3 + 4 + SynthSimulator::defaultGlobalsSize + 1);
}

TEST (SynthSimulator, AnswersWaitForTheRequestToCrossTheWire)
{
    VirtualSimClock clock (false);
    SynthSimulator::Options options;
    options.clock = &clock;
    options.paceAtWireSpeed = true;
    Cable cable (options);
    const auto start = clock.nowMs();

    cable.send ({0xf0, 0x01, 0x35, 0x0e, 0xf7});
    ASSERT_TRUE (cable.received.waitFor (1));
    std::lock_guard<std::mutex> guard (cable.received.lock);
    // The 5 request bytes are part of the sum because the answer may start only after the
    // request's F7 has crossed: 42 bytes, or 13.44 ms. Counting the answer alone would give 11.84
    // ms.
    EXPECT_NEAR (cable.received.times[0], start + (5 + 4 + SynthSimulator::defaultGlobalsSize + 1) * wireMs, 1e-6);
}

TEST (SynthSimulator, PacesItsWireAtDinSpeedInRealTime)
{
    SynthSimulator::Options options;
    options.paceAtWireSpeed = true;
    Cable cable (options);
    constexpr int notes = 40;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    for (int i = 0; i < notes; ++i)
        cable.sim.sendNoteOn (1, i, 100);
    ASSERT_TRUE (cable.received.waitFor (notes));

    // Handed over no earlier than the wire allows (later, when the test
    // machine is busy).
    std::lock_guard<std::mutex> guard (cable.received.lock);
    // 40 notes of 3 bytes need 38.4 ms. Only a lower bound is tested, with half a millisecond of
    // tolerance for the clock.
    EXPECT_GE (cable.received.times.back() - start, notes * 3 * wireMs - 0.5);
    // The twentieth note may not come before 19.2 ms. This catches a wire that releases messages
    // early and makes up the delay only at the end.
    EXPECT_GE (cable.received.times[notes / 2 - 1] - start, notes / 2 * 3 * wireMs - 0.5);
}
} // namespace

namespace
{
TEST (SynthSimulator, LogsTheDumpsItReceivesWithTheTimeEachCrossedTheWire)
{
    VirtualSimClock clock (false);
    SynthSimulator::Options options;
    options.clock = &clock;
    options.paceAtWireSpeed = true;
    Cable cable (options);
    const auto start = clock.nowMs();

    juce::Random random (11);
    const auto program = SynthSimulator::randomImage (random);
    const auto edit = SynthSimulator::randomImage (random);
    const auto programDump = toBytes (packProgramDump (program, 20, 7));
    const auto editDump = toBytes (packEditBufferDump (edit));
    // Keeps the header and slot of the full dump, so the shortened one is still recognized as a
    // program dump for 20/7. With F7 added it is 101 bytes long.
    const Bytes shortDump (programDump.begin(), programDump.begin() + 100);
    Bytes closedShort = shortDump;
    closedShort.push_back (0xf7);

    cable.send (programDump);
    cable.send (closedShort); // a dump cut short: logged, not stored
    cable.send (editDump);
    ASSERT_TRUE (pumpUntil ([&] { return cable.sim.receivedDumpCount() == 3; }, timeoutMs));

    // However the pieces arrived, the times follow from the bytes on the wire.
    const auto log = cable.sim.receivedDumps();
    EXPECT_EQ (log[0].type, 0x02);
    EXPECT_EQ (log[0].bank, 20);
    EXPECT_EQ (log[0].program, 7);
    EXPECT_EQ (log[0].message, programDump);
    EXPECT_TRUE (log[0].stored);
    // The dumps go out back to back, so each time builds on the one before: 1502.4 ms, then 32.32
    // ms for the short dump, then 1501.76 ms for the edit buffer. That last dump is two bytes
    // shorter than a program dump because it has no bank and program bytes.
    EXPECT_NEAR (log[0].completedMs, start + 4695 * wireMs, 1e-6);

    EXPECT_EQ (log[1].message, closedShort);
    EXPECT_FALSE (log[1].stored);
    EXPECT_NEAR (log[1].completedMs, log[0].completedMs + 101 * wireMs, 1e-6);

    EXPECT_EQ (log[2].type, 0x03);
    EXPECT_EQ (log[2].bank, -1);
    EXPECT_EQ (log[2].message, editDump);
    EXPECT_TRUE (log[2].stored);
    EXPECT_NEAR (log[2].completedMs, log[1].completedMs + 4693 * wireMs, 1e-6);

    // The short dump named the same slot after the full one, so an intact program here confirms
    // that it wrote nothing.
    EXPECT_EQ (cable.sim.getProgram (20, 7), program);
    EXPECT_EQ (cable.sim.getEditBuffer(), edit);
    cable.sim.clearLogs();
    EXPECT_EQ (cable.sim.receivedDumpCount(), 0u);
}

TEST (SynthSimulator, GlobalNrpnsLandOnTheirOwnBytes)
{
    // Item byte by NRPN number; -1: the number sets no byte.
    struct Case
    {
        int number;
        int index;
    };
    const Case cases[] = {
        {1025, 0},  {1024, 1},  {1026, 2},  {1027, 3},  {1033, 9},  {1034, -1}, {1035, 10}, {1036, -1},
        {1037, 12}, {1038, -1}, {1039, 11}, {1040, 13}, {1043, 16}, {1044, 17}, {1045, -1}, {1023, -1},
    };
    Cable cable;
    size_t applied = 0;
    // Raised before each use, so the values sent are 41, 42 and so on. As each is new, a write to
    // the wrong byte shows up in the comparison.
    int value = 40;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.number);
        EXPECT_EQ (SynthSimulator::globalIndexOfNrpn (c.number), c.index);
        // Read before the change so that the whole block can be compared afterwards. This proves
        // that the right byte changed and that no other did, and for an index of -1 that nothing
        // changed.
        auto expected = cable.sim.getGlobals();
        // Channel byte 0 still hears every channel.
        const int v = c.index == SynthSimulator::channelGlobal ? 0 : ++value;
        if (c.index >= 0)
            expected[(size_t)c.index] = (juce::uint8)v;
        cable.sendControllers ({{99, c.number / 128}, {98, c.number % 128}, {6, 0}, {38, v}});
        // Numbers that set no byte are logged too, so the count rises for each case and the
        // comparison below never runs before the message was handled.
        ASSERT_TRUE (cable.waitForNrpnCount (++applied));
        EXPECT_EQ (cable.sim.getGlobals(), expected);
    }
}
} // namespace
} // namespace synth_simulator_tests
