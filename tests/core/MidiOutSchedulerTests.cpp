// The outbound scheduler: wire order, NRPN forms decided where the bytes
// leave, paced SysEx pieces, and many senders at once.
#include "core/AudioThread.h"
#include "core/MidiOutScheduler.h"
#include "AllocationGuard.h"
#include "MidiTestSupport.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <set>
#include <thread>

namespace midi_out_scheduler_tests
{
namespace
{
using vorlix::test::Bytes;
using vorlix::test::ManualClock;
using vorlix::test::NrpnRegisters;
using vorlix::test::RecordingOutput;

struct ManualScheduler : ::testing::Test
{
    ManualClock clock;
    RecordingOutput output { &clock };
    MidiOutScheduler scheduler { clock, MidiOutScheduler::Threading::manual };

    ManualScheduler() { scheduler.setOutput (&output); }

    void send (Bytes bytes, double delay = 0.0)
    {
        scheduler.sendMessage (clock.nowMs() + delay, bytes.data(), (int) bytes.size());
    }

    std::vector<Bytes> runAt (double offsetFromStart)
    {
        clock.set (start + offsetFromStart);
        scheduler.runOnce();
        return output.take();
    }

    const double start = clock.nowMs();
};

Bytes cc (int controller, int value, int channelNibble = 0)
{
    return { (juce::uint8) (0xb0 | channelNibble), (juce::uint8) controller, (juce::uint8) value };
}

//==============================================================================
// Each step hands one thing to the scheduler, lets it send what is due, and
// compares the bytes that left.
struct NrpnStep
{
    enum Action { parameter, raw, otherOutput, clear, forget } action;
    int id = 0, number = 0, value = 0, channel = 1;
    Bytes rawBytes;
    std::vector<Bytes> expected;
};

NrpnStep param (int id, int number, int value, std::vector<Bytes> expected, int channel = 1)
{
    return { NrpnStep::parameter, id, number, value, channel, {}, std::move (expected) };
}

NrpnStep raw (Bytes bytes) { return { NrpnStep::raw, 0, 0, 0, 1, bytes, { bytes } }; }
NrpnStep switchOutput() { return { NrpnStep::otherOutput, 0, 0, 0, 1, {}, {} }; }
NrpnStep clearQueue() { return { NrpnStep::clear, 0, 0, 0, 1, {}, {} }; }
NrpnStep forgetRequest() { return { NrpnStep::forget, 0, 0, 0, 1, {}, {} }; }

std::vector<Bytes> full (int number, int value, int nibble = 0)
{
    return { cc (99, number / 128, nibble), cc (98, number % 128, nibble), cc (6, value / 128, nibble), cc (38, value % 128, nibble) };
}

TEST_F (ManualScheduler, NrpnFormIsChosenFromWhatLeftLast)
{
    // Parameter 40 has NRPN 300 (msb 2, lsb 44); parameter 12 has NRPN 17.
    const std::vector<std::pair<const char*, std::vector<NrpnStep>>> scenarios = {
        { "dragging after another parameter",
          { param (12, 17, 64, full (17, 64)),
            param (40, 300, 5, full (300, 5)),
            param (40, 300, 6, { cc (38, 6) }),
            param (40, 300, 7, { cc (38, 7) }),
            param (40, 300, 7, {}) } },
        { "16-bit value whose msb changes",
          { param (2, 2, 100, full (2, 100)),
            param (2, 2, 1400, { cc (6, 10), cc (38, 120) }),
            param (2, 2, 1401, { cc (38, 121) }) } },
        { "a global NRPN in between forces the full form",
          { param (40, 300, 5, full (300, 5)),
            raw (cc (99, 8)), raw (cc (98, 4)), raw (cc (6, 0)), raw (cc (38, 1)),
            param (40, 300, 6, full (300, 6)) } },
        { "volume in between keeps the short form",
          { param (40, 300, 5, full (300, 5)),
            raw (cc (7, 100)),
            param (40, 300, 6, { cc (38, 6) }) } },
        { "RPN select passed through forces the full form",
          { param (40, 300, 5, full (300, 5)),
            raw (cc (101, 0)), raw (cc (100, 0)),
            param (40, 300, 6, full (300, 6)) } },
        { "a data entry from elsewhere makes the stored value unknown",
          { param (40, 300, 5, full (300, 5)),
            raw (cc (6, 3)),
            param (40, 300, 5, full (300, 5)) } },
        { "another channel is another parameter",
          { param (40, 300, 5, full (300, 5)),
            param (40, 300, 6, full (300, 6, 1), 2) } },
        { "channel 17 goes out on channel 16",
          { param (40, 300, 5, full (300, 5, 15), 17) } },
        { "an output change forgets",
          { param (40, 300, 5, full (300, 5)),
            switchOutput(),
            param (40, 300, 6, full (300, 6)) } },
        { "a queue clear forgets",
          { param (40, 300, 5, full (300, 5)),
            clearQueue(),
            param (40, 300, 5, full (300, 5)) } },
        { "a program change makes a repeat go out again",
          { param (40, 300, 5, full (300, 5)),
            raw ({ 0xc0, 3 }),
            param (40, 300, 5, full (300, 5)) } },
        { "a SysEx message makes a repeat go out again",
          { param (40, 300, 5, full (300, 5)),
            raw ({ 0xf0, 0x01, 0x35, 0x03, 0x00, 0xf7 }),
            param (40, 300, 5, full (300, 5)) } },
        { "a forget request sends the next repeat whole, and only that one",
          { param (40, 300, 5, full (300, 5)),
            forgetRequest(),
            param (40, 300, 5, full (300, 5)),
            param (40, 300, 5, {}),
            param (40, 300, 6, { cc (38, 6) }) } },
        { "no NRPN number sends nothing and forgets nothing",
          { param (40, 300, 5, full (300, 5)),
            param (19, -1, 3, {}),
            param (40, 300, 6, { cc (38, 6) }) } },
        { "sequencer play",
          { param (1002, 4198, 1, { cc (99, 32), cc (98, 102), cc (6, 0), cc (38, 1) }) } },
    };

    RecordingOutput second { &clock };
    for (const auto& [name, steps] : scenarios)
    {
        SCOPED_TRACE (name);
        scheduler.setOutput (&output);
        scheduler.clearPending();
        for (size_t i = 0; i < steps.size(); ++i)
        {
            const auto& s = steps[i];
            switch (s.action)
            {
                case NrpnStep::parameter: scheduler.sendParameter (clock.nowMs(), s.id, s.number, s.value, s.channel); break;
                case NrpnStep::raw: send (s.rawBytes); break;
                case NrpnStep::otherOutput: scheduler.setOutput (&second); break;
                case NrpnStep::clear: scheduler.clearPending(); break;
                case NrpnStep::forget: scheduler.forgetSentParameter(); break;
            }
            scheduler.runOnce();
            auto sent = output.take();
            for (auto& b : second.take())
                sent.push_back (b);
            EXPECT_EQ (sent, s.expected) << "step " << i;
        }
    }
}

TEST_F (ManualScheduler, DelayedParameterTakesItsFormWhenItLeaves)
{
    // The delayed change was handed over first but leaves second, so it is
    // the one that gets the short form.
    scheduler.sendParameter (clock.nowMs() + 30.0, 40, 300, 5, 1);
    scheduler.sendParameter (clock.nowMs(), 40, 300, 6, 1);
    EXPECT_EQ (runAt (0.0), full (300, 6));
    EXPECT_EQ (runAt (29.9), std::vector<Bytes> {});
    EXPECT_EQ (runAt (30.0), std::vector<Bytes> { cc (38, 5) });
}

//==============================================================================
TEST_F (ManualScheduler, OrderIsDueTimeThenArrival)
{
    send ({ 0x90, 1, 1 }, 10.0);
    send ({ 0x90, 2, 1 }, 5.0);
    send ({ 0x90, 3, 1 }, 10.0);
    send ({ 0x90, 4, 1 }, 5.0);
    send ({ 0x90, 5, 1 }, 0.0);
    EXPECT_EQ (runAt (0.0), (std::vector<Bytes> { { 0x90, 5, 1 } }));
    EXPECT_EQ (runAt (4.9), std::vector<Bytes> {});
    EXPECT_EQ (runAt (10.0), (std::vector<Bytes> { { 0x90, 2, 1 }, { 0x90, 4, 1 }, { 0x90, 1, 1 }, { 0x90, 3, 1 } }));
}

TEST_F (ManualScheduler, BufferEventsAreDueByTheirSamplePositions)
{
    juce::MidiBuffer buffer;
    buffer.addEvent (juce::MidiMessage (0xf8), 0);
    buffer.addEvent (juce::MidiMessage (0xf8), 480);
    buffer.addEvent (juce::MidiMessage (0xfc), 960);
    scheduler.sendBuffer (buffer, clock.nowMs() + 30.0, 48.0); // 48 kHz, 30 ms offset

    EXPECT_TRUE (runAt (29.9).empty());
    EXPECT_EQ (runAt (30.0), std::vector<Bytes> { { 0xf8 } });
    EXPECT_EQ (runAt (39.9), std::vector<Bytes> {});
    EXPECT_EQ (runAt (40.0), std::vector<Bytes> { { 0xf8 } });
    EXPECT_EQ (runAt (50.0), std::vector<Bytes> { { 0xfc } });
}

TEST_F (ManualScheduler, MessagesWaitWhileNoOutputIsSet)
{
    scheduler.setOutput (nullptr);
    send ({ 0x90, 60, 100 });
    EXPECT_TRUE (runAt (5.0).empty());
    scheduler.setOutput (&output);
    EXPECT_EQ (runAt (6.0), (std::vector<Bytes> { { 0x90, 60, 100 } }));
}

//==============================================================================
Bytes sysEx (int size)
{
    Bytes b ((size_t) size);
    for (int i = 0; i < size; ++i)
        b[(size_t) i] = (juce::uint8) (i % 100);
    b.front() = 0xf0;
    b.back() = 0xf7;
    return b;
}

TEST_F (ManualScheduler, LongSysExLeavesInPiecesPacedByTheWire)
{
    const auto message = sysEx (600);
    const double pieceMs = 256 * MidiOutScheduler::wireMsPerByte; // 81.92 ms

    send ({ 0xb0, 7, 90 });                         // before it: leaves first
    scheduler.sendSysEx (clock.nowMs(), message.data(), (int) message.size(), 256);
    send ({ 0xf8 }, 1.0);                           // real-time: may go between pieces
    send ({ 0xb0, 7, 91 }, 2.0);                    // due during the SysEx: waits for its end
    send ({ 0xf8 }, 3.0);                           // behind that one: waits too

    auto first = runAt (0.0);
    ASSERT_EQ (first.size(), 2u);
    EXPECT_EQ (first[0], (Bytes { 0xb0, 7, 90 }));
    EXPECT_EQ (first[1], Bytes (message.begin(), message.begin() + 256));

    EXPECT_EQ (runAt (1.0), std::vector<Bytes> { { 0xf8 } });
    EXPECT_TRUE (runAt (pieceMs - 0.01).empty());
    EXPECT_EQ (runAt (pieceMs + 0.001), std::vector<Bytes> { Bytes (message.begin() + 256, message.begin() + 512) });

    auto last = runAt (2 * pieceMs + 0.01);
    ASSERT_EQ (last.size(), 3u);
    EXPECT_EQ (last[0], Bytes (message.begin() + 512, message.end())); // 88 bytes, ends with F7
    EXPECT_EQ (last[1], (Bytes { 0xb0, 7, 91 }));
    EXPECT_EQ (last[2], (Bytes { 0xf8 }));
}

TEST_F (ManualScheduler, PieceTable)
{
    struct Case { int size; int chunk; std::vector<size_t> pieces; };
    const Case cases[] = {
        { 256, 256, { 256 } }, { 257, 256, { 256, 1 } }, { 512, 256, { 256, 256 } },
        { 600, 256, { 256, 256, 88 } }, { 6000, 6000, { 6000 } }, { 6001, 6000, { 6000, 1 } },
    };
    for (const auto& c : cases)
    {
        const auto message = sysEx (c.size);
        scheduler.sendSysEx (clock.nowMs(), message.data(), c.size, c.chunk);
        Bytes joined;
        std::vector<size_t> sizes;
        for (int i = 0; i < 10; ++i)
        {
            scheduler.runOnce();
            for (auto& piece : output.take())
            {
                sizes.push_back (piece.size());
                joined.insert (joined.end(), piece.begin(), piece.end());
            }
            clock.advance (c.chunk * MidiOutScheduler::wireMsPerByte);
        }
        EXPECT_EQ (sizes, c.pieces) << c.size;
        EXPECT_EQ (joined, message) << c.size;
    }
}

TEST_F (ManualScheduler, SecondLongSysExWaitsForTheWire)
{
    const auto a = sysEx (300), b = sysEx (300);
    scheduler.sendSysEx (clock.nowMs(), a.data(), 300, 256);
    scheduler.sendSysEx (clock.nowMs(), b.data(), 300, 256);
    const double piece = 256 * MidiOutScheduler::wireMsPerByte, rest = 44 * MidiOutScheduler::wireMsPerByte;
    EXPECT_EQ (runAt (0.0).size(), 1u);
    EXPECT_EQ (runAt (piece).size(), 1u);               // a's last piece
    EXPECT_TRUE (runAt (piece + rest - 0.01).empty());  // still on the wire
    EXPECT_EQ (runAt (piece + rest).size(), 1u);        // b starts
}

TEST_F (ManualScheduler, SysExCaughtBetweenPiecesStartsAgainOnANewOutput)
{
    RecordingOutput second { &clock };
    const auto message = sysEx (300);
    scheduler.sendSysEx (clock.nowMs(), message.data(), 300, 256);
    EXPECT_EQ (runAt (0.0).size(), 1u);
    scheduler.setOutput (&second);
    runAt (0.0);
    runAt (100.0);
    auto pieces = second.take();
    ASSERT_EQ (pieces.size(), 2u);
    EXPECT_EQ (pieces[0].front(), 0xf0);
    EXPECT_EQ (pieces[0].size() + pieces[1].size(), 300u);
}

TEST_F (ManualScheduler, ClearDropsWhatWaitsIncludingTheRing)
{
    send ({ 0x90, 1, 1 }, 50.0);
    runAt (0.0);
    send ({ 0x90, 2, 1 }); // still in the ring
    EXPECT_EQ (scheduler.clearPending(), 2);
    EXPECT_EQ (scheduler.messagesDropped(), 2u);
    EXPECT_TRUE (runAt (100.0).empty());
}

//==============================================================================
// A run of messages handed over as one record leaves exactly as the same
// messages sent one by one: by due time, equal times in the order added,
// behind what was sent before the run and ahead of what follows it.
struct RunStep
{
    enum Action { add, send, flush } action;
    double delay = 0.0;
    Bytes bytes {};
};

// Two schedulers on one clock, each with its output: the same messages go
// to one in the way tested and to the other plainly, one by one.
struct SchedulerPair
{
    explicit SchedulerPair (size_t fifoCells)
        : tried (clock, MidiOutScheduler::Threading::manual, fifoCells),
          plain (clock, MidiOutScheduler::Threading::manual, fifoCells)
    {
        tried.setOutput (&triedOutput);
        plain.setOutput (&plainOutput);
    }

    ManualClock clock;
    RecordingOutput triedOutput, plainOutput;
    MidiOutScheduler tried, plain;
};

// The same steps into two schedulers: through a MessageRun, and each with
// sendMessage; what leaves at each time is compared. Returns the messages
// dropped.
juce::uint64 expectRunLeavesAsOneByOne (const std::vector<RunStep>& steps, size_t fifoCells = MidiOutScheduler::defaultFifoCells)
{
    SchedulerPair pair (fifoCells);
    auto& runScheduler = pair.tried;
    auto& plainScheduler = pair.plain;
    const double start = pair.clock.nowMs();
    {
        const AudioThread::Scope audio;
        MidiOutScheduler::MessageRun run (runScheduler);
        for (const auto& step : steps)
        {
            const auto due = start + step.delay;
            const auto* data = step.bytes.data();
            const auto size = (int) step.bytes.size();
            if (step.action == RunStep::add)
                run.add (due, data, size);
            else if (step.action == RunStep::send)
                runScheduler.sendMessage (due, data, size);
            else
                run.flush();
            if (step.action != RunStep::flush)
                plainScheduler.sendMessage (due, data, size);
        }
    }
    EXPECT_EQ (runScheduler.droppedOnAudioThread(), plainScheduler.droppedOnAudioThread());
    size_t left = 0;
    for (const double at : { 0.0, 5.0, 10.0, 1000.0 })
    {
        pair.clock.set (start + at);
        runScheduler.runOnce();
        plainScheduler.runOnce();
        const auto expected = pair.plainOutput.take();
        EXPECT_EQ (pair.triedOutput.take(), expected) << "at " << at << " ms";
        left += expected.size();
    }
    EXPECT_GT (left, 0u);
    return plainScheduler.droppedOnAudioThread();
}

TEST (MidiOutScheduler, ARunOfMessagesLeavesAsTheyWouldOneByOne)
{
    const auto note = [] (int n) { return Bytes { 0x90, (juce::uint8) n, 100 }; };
    std::vector<RunStep> overflowing; // more than one run holds
    for (int i = 0; i < 100; ++i)
        overflowing.push_back ({ RunStep::add, (double) (i % 3) * 5.0, note (i) });
    Bytes longSysEx (MidiOutScheduler::MessageRun::capacityBytes + 1, 0x11);
    longSysEx.front() = 0xf0;
    longSysEx.back() = 0xf7;

    const std::vector<std::pair<const char*, std::vector<RunStep>>> cases = {
        { "equal and earlier dues among sends before, between and after",
          { { RunStep::send, 5.0, note (1) },
            { RunStep::add, 5.0, note (2) },
            { RunStep::add, 0.0, note (3) },
            { RunStep::flush },
            { RunStep::send, 5.0, note (4) },
            { RunStep::add, 5.0, note (5) },
            { RunStep::add, 10.0, note (6) },
            { RunStep::flush },
            { RunStep::send, 5.0, note (7) } } },
        { "more messages than one run holds", overflowing },
        { "a message too long for a run keeps its place",
          { { RunStep::add, 0.0, note (1) }, { RunStep::add, 0.0, longSysEx }, { RunStep::add, 0.0, note (2) } } },
        { "realtime and two-byte messages", { { RunStep::add, 0.0, { 0xf8 } }, { RunStep::add, 0.0, { 0xc0, 5 } } } },
    };
    for (const auto& [name, steps] : cases)
    {
        SCOPED_TRACE (name);
        EXPECT_EQ (expectRunLeavesAsOneByOne (steps), 0u);
    }
}

// A ring too full for the whole run takes what fits of it message by
// message, and the audio thread drops and counts the rest, as it would
// have dropped them one by one.
TEST (MidiOutScheduler, ARunThatFindsTheRingFullDropsWhatSendsOneByOneWould)
{
    constexpr size_t cells = 16;
    std::vector<RunStep> steps;
    for (int i = 0; i < 14; ++i)
        steps.push_back ({ RunStep::send, 0.0, { 0x90, (juce::uint8) i, 1 } });
    for (int i = 0; i < 10; ++i)
        steps.push_back ({ RunStep::add, 0.0, { 0x80, (juce::uint8) i, 0 } });
    EXPECT_EQ (expectRunLeavesAsOneByOne (steps, cells), 8u); // two of the ten fit
    EXPECT_EQ (expectRunLeavesAsOneByOne (std::vector<RunStep> (steps.begin(), steps.begin() + 15), cells), 0u);
}

//==============================================================================
// An audio thread's pass hands what it sends over when the outermost pass
// ends, in the order sent: nothing of it is in the ring before.
TEST_F (ManualScheduler, AnAudioThreadsPassHandsItsMessagesOverWhenItEnds)
{
    for (const bool nested : { false, true })
    {
        SCOPED_TRACE (nested ? "nested passes" : "one pass");
        const AudioThread::Scope audio;
        std::optional<MidiOutScheduler::WakeBatch> outer;
        if (nested)
            outer.emplace (scheduler);
        {
            const MidiOutScheduler::WakeBatch pass (scheduler);
            send (cc (1, 1));
            MidiOutScheduler::MessageRun run (scheduler);
            for (const int value : { 2, 3 })
            {
                const auto message = cc (1, value);
                run.add (clock.nowMs(), message.data(), (int) message.size());
            }
            run.flush();
            send (cc (1, 4));
            EXPECT_TRUE (runAt (0.0).empty());
        }
        if (nested)
        {
            EXPECT_TRUE (runAt (0.0).empty());
            outer.reset();
        }
        EXPECT_EQ (runAt (0.0), (std::vector<Bytes> { cc (1, 1), cc (1, 2), cc (1, 3), cc (1, 4) }));
        EXPECT_EQ (scheduler.droppedOnAudioThread(), 0u);
    }
}

// A pass whose messages the ring cannot take together when it ends: each
// goes in as it would have on its own when it was sent, and what then finds
// the ring full is dropped and counted alike (a run's messages one by one).
TEST (MidiOutScheduler, APassTheRingCannotTakeWholeGoesInAsEachWouldHaveAlone)
{
    SchedulerPair pair (8); // cells in the ring
    auto& passScheduler = pair.tried;
    auto& plainScheduler = pair.plain;
    auto& clock = pair.clock;
    const auto note = [] (int n) { return Bytes { 0x90, (juce::uint8) n, 100 }; };
    const auto sendTo = [&] (MidiOutScheduler& s, const Bytes& message)
    {
        s.sendMessage (clock.nowMs(), message.data(), (int) message.size());
    };
    {
        const AudioThread::Scope audio;
        for (auto* s : { &passScheduler, &plainScheduler })
        {
            for (int i = 0; i < 6; ++i) // a cell each: two are left
                sendTo (*s, note (i));
            std::optional<MidiOutScheduler::WakeBatch> pass;
            if (s == &passScheduler)
                pass.emplace (*s);
            for (int i = 6; i < 10; ++i)
                sendTo (*s, note (i));
            MidiOutScheduler::MessageRun run (*s);
            for (int i = 10; i < 13; ++i)
            {
                const auto message = note (i);
                run.add (clock.nowMs(), message.data(), (int) message.size());
            }
            run.flush();
        }
    }
    EXPECT_EQ (plainScheduler.droppedOnAudioThread(), 5u);
    EXPECT_EQ (passScheduler.droppedOnAudioThread(), plainScheduler.droppedOnAudioThread());
    passScheduler.runOnce();
    plainScheduler.runOnce();
    const auto expected = pair.plainOutput.take();
    EXPECT_EQ (expected.size(), 8u);
    EXPECT_EQ (pair.triedOutput.take(), expected);
}

//==============================================================================
// A device that feeds what it gets to the synthesizer's NRPN registers.
struct SynthOutput : MidiOutputPort
{
    std::mutex lock;
    NrpnRegisters registers;
    std::set<std::pair<int, int>>* allowed = nullptr;
    size_t messages = 0;

    void sendMessageNow (const juce::uint8* data, int size) override
    {
        std::lock_guard<std::mutex> guard (lock);
        registers.feed (Bytes (data, data + size));
        ++messages;
    }
};

TEST (MidiOutScheduler, ConcurrentSendersNeverLandOnAnotherParameter)
{
    // Editor-like and automation-like senders (one of them with a 30 ms
    // timing offset) and a global-parameter sender share the output.
    // Parameter values never have lsb 127 and global values always do, so a
    // short form that lands on the wrong number shows as a pair never sent.
    constexpr int parametersPerSender = 8, changesPerSender = 3000, senders = 3, globals = 4;
    SynthOutput synth;
    MidiOutScheduler scheduler;
    scheduler.setOutput (&synth);

    std::mutex sentLock;
    std::set<std::pair<int, int>> sentPairs;
    std::map<int, int> lastValue; // NRPN number -> last value its (only) sender sent

    std::vector<std::thread> threads;
    for (int s = 0; s < senders; ++s)
    {
        threads.emplace_back ([&, s]
        {
            std::mt19937 random ((unsigned) s + 1);
            const double delay = s == 1 ? 30.0 : 0.0;
            for (int i = 0; i < changesPerSender; ++i)
            {
                const int id = s * parametersPerSender + (int) (random() % parametersPerSender);
                const int number = 100 + id;
                int value = id * 300 + (int) (random() % 300);
                if (value % 128 == 127)
                    --value;
                {
                    std::lock_guard<std::mutex> guard (sentLock);
                    sentPairs.insert ({ number, value });
                    lastValue[number] = value;
                }
                scheduler.sendParameter (scheduler.now() + delay, id, number, value, 1);
                if (random() % 64 == 0)
                    std::this_thread::sleep_for (std::chrono::microseconds (200));
            }
        });
    }
    threads.emplace_back ([&]
    {
        std::mt19937 random (99);
        for (int i = 0; i < changesPerSender / 4; ++i)
        {
            const int number = 1024 + (int) (random() % globals);
            const int value = (100 + (int) (random() % 28)) * 128 + 127;
            {
                std::lock_guard<std::mutex> guard (sentLock);
                sentPairs.insert ({ number, value });
                lastValue[number] = value;
            }
            juce::MidiBuffer nrpn;
            nrpn.addEvent (juce::MidiMessage::controllerEvent (1, 99, number / 128), 0);
            nrpn.addEvent (juce::MidiMessage::controllerEvent (1, 98, number % 128), 0);
            nrpn.addEvent (juce::MidiMessage::controllerEvent (1, 6, value / 128), 0);
            nrpn.addEvent (juce::MidiMessage::controllerEvent (1, 38, value % 128), 0);
            scheduler.sendBuffer (nrpn, scheduler.now(), 1.0);
        }
    });
    for (auto& t : threads)
        t.join();

    // Until the last change of every number has arrived (the delayed ones
    // included), or long enough to show which did not.
    vorlix::test::pumpUntil ([&]
    {
        std::lock_guard<std::mutex> guard (synth.lock);
        for (const auto& [number, value] : lastValue)
            if (synth.registers.values[number] != value)
                return false;
        return true;
    }, 20000);
    std::lock_guard<std::mutex> guard (synth.lock);
    size_t received = 0;
    for (const auto& [number, values] : synth.registers.log)
        for (int v : values)
        {
            ++received;
            EXPECT_TRUE (sentPairs.count ({ number, v }) == 1) << "NRPN " << number << " got " << v;
        }
    EXPECT_GT (received, 0u);
    for (const auto& [number, value] : lastValue)
        EXPECT_EQ (synth.registers.values[number], value) << "NRPN " << number;
}

TEST (MidiOutScheduler, ManySendersThroughASmallRingLoseNothingAndKeepTheirOrder)
{
    constexpr int senders = 4, perSender = 4000;
    RecordingOutput output;
    MidiOutScheduler scheduler (MidiOutScheduler::systemClock(), MidiOutScheduler::Threading::ownThread, 16);
    scheduler.setOutput (&output);

    std::vector<std::thread> threads;
    for (int s = 0; s < senders; ++s)
        threads.emplace_back ([&, s]
        {
            for (int i = 0; i < perSender; ++i)
            {
                const juce::uint8 m[] = { (juce::uint8) (0x90 | s), (juce::uint8) (i & 0x7f), (juce::uint8) (i >> 7) };
                if (s == 0)
                {
                    // A block of the audio thread: one buffer, one record.
                    juce::MidiBuffer block;
                    block.addEvent (m, 3, 0);
                    scheduler.sendBuffer (block, scheduler.now(), 48.0);
                }
                else
                {
                    scheduler.sendMessage (scheduler.now(), m, 3);
                }
            }
        });
    for (auto& t : threads)
        t.join();

    ASSERT_TRUE (vorlix::test::pumpUntil ([&] { return output.count() == (size_t) senders * perSender; }, 10000))
        << output.count();
    std::vector<int> next (senders, 0);
    for (const auto& m : output.take())
    {
        const int s = m[0] & 0x0f;
        EXPECT_EQ (m[1] | (m[2] << 7), next[(size_t) s]) << "sender " << s;
        next[(size_t) s] = (m[1] | (m[2] << 7)) + 1;
    }
    EXPECT_GT (scheduler.sendersThatWaited(), 0u); // the ring did fill up
}

TEST (MidiOutScheduler, AnAudioThreadDropsWhatFindsNoRoomInsteadOfWaiting)
{
    // No output: the sending thread empties the ring only now and then, so
    // a small ring stays full.
    RecordingOutput output;
    MidiOutScheduler scheduler (MidiOutScheduler::systemClock(), MidiOutScheduler::Threading::ownThread, 16);
    const juce::uint8 note[] = { 0x90, 60, 100 };
    const std::vector<juce::uint8> huge (64 * 1024, 0);

    int refused = 0;
    size_t allocations = 0;
    {
        const AudioThread::Scope audio;
        vorlix::test::AllocationGuard guard;
        for (int i = 0; i < 100; ++i)
            refused += scheduler.sendMessage (scheduler.now(), note, 3) ? 0 : 1;
        refused += scheduler.sendMessage (scheduler.now(), huge.data(), (int) huge.size()) ? 0 : 1;
        allocations = guard.count();
    }
    EXPECT_GT (refused, 1);
    EXPECT_EQ (scheduler.droppedOnAudioThread(), (juce::uint64) refused);
    EXPECT_EQ (scheduler.sendersThatWaited(), 0u);
    EXPECT_EQ (allocations, 0u);

    // Off the audio thread the same sender waits for room, and nothing is lost.
    scheduler.setOutput (&output);
    for (int i = 0; i < 100; ++i)
        EXPECT_TRUE (scheduler.sendMessage (scheduler.now(), note, 3));
    EXPECT_TRUE (vorlix::test::pumpUntil ([&] { return output.count() >= 100; }, 10000));
    EXPECT_EQ (scheduler.droppedOnAudioThread(), (juce::uint64) refused);
}

// Another thread's burst (a host parameter flush, say) while the sending
// thread is slow to run: the burst waits before the last quarter of the
// ring, which the audio thread's messages still find free, and all leave in
// the order handed over.
TEST (MidiOutScheduler, ABurstFromAnotherThreadLeavesTheAudioThreadItsQuarterOfTheRing)
{
    ManualClock clock;
    RecordingOutput output { &clock };
    constexpr size_t cells = 16; // a note takes one
    MidiOutScheduler scheduler (clock, MidiOutScheduler::Threading::manual, cells);
    scheduler.setOutput (&output);

    int fromBurst = 0;
    for (;; ++fromBurst)
    {
        const juce::uint8 note[] = { 0x91, (juce::uint8) fromBurst, 100 };
        if (! scheduler.sendMessage (clock.nowMs(), note, 3)) // without its thread it cannot wait
            break;
    }
    EXPECT_EQ (fromBurst, (int) (cells - cells / 4));

    int fromAudio = 0;
    {
        const AudioThread::Scope audio;
        for (int i = 0; i < (int) cells; ++i)
        {
            const juce::uint8 note[] = { 0x90, (juce::uint8) i, 100 };
            fromAudio += scheduler.sendMessage (clock.nowMs(), note, 3) ? 1 : 0;
        }
    }
    EXPECT_EQ (fromAudio, (int) (cells / 4));
    EXPECT_EQ (scheduler.droppedOnAudioThread(), cells - cells / 4);

    scheduler.runOnce();
    const auto sent = output.take();
    ASSERT_EQ (sent.size(), cells);
    for (int i = 0; i < (int) cells; ++i)
        EXPECT_EQ (sent[(size_t) i], (i < fromBurst ? Bytes { 0x91, (juce::uint8) i, 100 }
                                                    : Bytes { 0x90, (juce::uint8) (i - fromBurst), 100 }));
}

// A host rendering faster than real time hands over more than the output
// can take. Past the backlog's limit the audio thread's messages are
// dropped and counted, as if the ring had been full, instead of held for as
// long as it sends; another thread's are never dropped for it, and what was
// kept leaves whole and in order.
TEST (MidiOutScheduler, AnAudioThreadFarAheadOfTheOutputIsDroppedPastTheBacklog)
{
    ManualClock clock;
    RecordingOutput output { &clock };
    constexpr size_t cells = 16; // a note takes one
    constexpr size_t backlog = MidiOutScheduler::backlogRings * cells;
    MidiOutScheduler scheduler (clock, MidiOutScheduler::Threading::manual, cells);
    scheduler.setOutput (&output);
    const double later = clock.nowMs() + 1000.0; // nothing is due before

    size_t handedOver = 0;
    {
        const AudioThread::Scope audio;
        while (handedOver < backlog + 4 * cells)
        {
            for (size_t i = 0; i < cells / 2; ++i, ++handedOver)
            {
                const juce::uint8 note[] = { 0x90, (juce::uint8) (handedOver % 128), 100 };
                ASSERT_TRUE (scheduler.sendMessage (later, note, 3));
            }
            scheduler.runOnce(); // takes them from the ring
        }
    }
    EXPECT_EQ (scheduler.droppedOnAudioThread(), handedOver - backlog);

    const juce::uint8 change[] = { 0xc0, 5 };
    ASSERT_TRUE (scheduler.sendMessage (later, change, 2));
    clock.set (later);
    std::vector<Bytes> sent;
    for (int pass = 0; pass < 100 && sent.size() < backlog + 1; ++pass)
    {
        scheduler.runOnce();
        for (auto& m : output.take())
            sent.push_back (std::move (m));
    }
    ASSERT_EQ (sent.size(), backlog + 1);
    for (size_t i = 0; i < backlog; ++i)
        ASSERT_EQ (sent[i], (Bytes { 0x90, (juce::uint8) (i % 128), 100 })) << i;
    EXPECT_EQ (sent.back(), (Bytes { 0xc0, 5 }));
}

// The same host with a slow output: its audio thread keeps the ring full,
// winning every race for the room the sending thread makes. Another
// thread's sender (the message thread, a host's automation) must still get
// its messages in, not wait for as long as the audio thread sends.
TEST (MidiOutScheduler, AnAudioThreadKeepingTheRingFullNeverHoldsOffAnotherSender)
{
    struct SlowOutput : MidiOutputPort
    {
        std::atomic<size_t> programChanges { 0 };
        void sendMessageNow (const juce::uint8* data, int size) override
        {
            std::this_thread::sleep_for (std::chrono::microseconds (10));
            if (size == 2 && data[0] == 0xc0)
                ++programChanges;
        }
    };
    SlowOutput output;
    MidiOutScheduler scheduler (MidiOutScheduler::systemClock(), MidiOutScheduler::Threading::ownThread, 64);
    scheduler.setOutput (&output);

    std::atomic<bool> stop { false };
    std::thread audio ([&]
    {
        const AudioThread::Scope mark;
        const juce::uint8 note[] = { 0x90, 60, 100 };
        while (! stop)
            scheduler.sendMessage (scheduler.now(), note, 3);
    });
    EXPECT_TRUE (vorlix::test::pumpUntil ([&] { return scheduler.droppedOnAudioThread() > 0; }, 10000)); // full

    constexpr int changes = 20;
    std::atomic<bool> allIn { false };
    std::thread sender ([&]
    {
        for (int i = 0; i < changes; ++i)
        {
            const juce::uint8 change[] = { 0xc0, (juce::uint8) i };
            scheduler.sendMessage (scheduler.now(), change, 2);
        }
        allIn = true;
    });
    const bool inTime = vorlix::test::pumpUntil ([&] { return allIn.load(); }, 5000);
    stop = true;
    audio.join();
    sender.join();
    EXPECT_TRUE (inTime) << "the sender waited while the audio thread kept the ring full";
    EXPECT_TRUE (vorlix::test::pumpUntil ([&] { return output.programChanges.load() == (size_t) changes; }, 10000));
}

TEST (MidiOutScheduler, DestroyedWhileSendersFloodIt)
{
    for (int round = 0; round < 5; ++round)
    {
        RecordingOutput output;
        std::atomic<bool> stop { false };
        auto scheduler = std::make_unique<MidiOutScheduler> (MidiOutScheduler::systemClock(),
                                                             MidiOutScheduler::Threading::ownThread, 64);
        scheduler->setOutput (&output);
        std::vector<std::thread> threads;
        for (int s = 0; s < 3; ++s)
            threads.emplace_back ([&, s]
            {
                const juce::uint8 m[] = { 0x90, 60, 100 };
                while (! stop)
                    scheduler->sendMessage (scheduler->now() + (s == 2 ? 5.0 : 0.0), m, 3);
            });
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
        vorlix::test::pumpUntil ([&] { return output.count() > 0; }, 10000);
        stop = true;
        for (auto& t : threads)
            t.join();
        scheduler.reset();
        EXPECT_GT (output.count(), 0u);
    }
}

//==============================================================================
// Tracked SysEx: dumps followed by the bytes that actually crossed the wire.
using State = MidiOutScheduler::TicketState;

struct TrackedScheduler : ManualScheduler
{
    double origin = start; // times below count from here
    MidiOutScheduler::Ticket track (const Bytes& message, int chunk, double dueOffset = 0.0)
    {
        return scheduler.sendTrackedSysEx (clock.nowMs() + dueOffset, message.data(), (int) message.size(), chunk);
    }

    // Lets the scheduler run at every moment it asks for, up to origin + offset,
    // and returns the pieces sent with their times (from origin).
    std::vector<std::pair<double, Bytes>> runThrough (double offset)
    {
        const double until = origin + offset;
        for (;;)
        {
            const double next = clock.nowMs() + std::max (scheduler.runOnce(), 1e-6);
            if (next > until)
                break;
            clock.set (next);
        }
        clock.set (until);
        scheduler.runOnce();
        const auto times = output.timesSoFar();
        const auto pieces = output.take();
        std::vector<std::pair<double, Bytes>> sent;
        for (size_t i = 0; i < pieces.size(); ++i)
            sent.emplace_back (times[i] - origin, pieces[i]);
        return sent;
    }

    static Bytes joined (const std::vector<std::pair<double, Bytes>>& pieces)
    {
        Bytes all;
        for (const auto& p : pieces)
            all.insert (all.end(), p.second.begin(), p.second.end());
        return all;
    }
};

constexpr double wire = MidiOutScheduler::wireMsPerByte;

TEST_F (TrackedScheduler, CountsAsSentOnlyOnceItsLastByteCrossedTheWire)
{
    struct Case { int size; int chunk; size_t pieces; };
    // A program dump in small and large chunks, and a short message, which
    // is paced all the same.
    for (const auto c : { Case { 4695, 256, 19 }, Case { 4695, 6000, 1 }, Case { 5, 256, 1 } })
    {
        SCOPED_TRACE (c.size);
        SCOPED_TRACE (c.chunk);
        clock.set (origin);
        const auto message = sysEx (c.size);
        const auto ticket = track (message, c.chunk);
        ASSERT_NE (ticket, 0u);
        EXPECT_EQ (scheduler.ticketState (ticket), State::waiting);
        EXPECT_EQ (scheduler.trackedPending(), 1);

        const double end = c.size * wire;
        auto pieces = runThrough (0.0);
        EXPECT_EQ (scheduler.ticketState (ticket), State::sending);
        const auto rest = runThrough (end - 0.01);
        pieces.insert (pieces.end(), rest.begin(), rest.end());
        EXPECT_EQ (pieces.size(), c.pieces);
        EXPECT_EQ (joined (pieces), message);   // every byte handed over...
        EXPECT_EQ (scheduler.ticketState (ticket), State::sending); // ...but not yet across
        EXPECT_EQ (scheduler.trackedPending(), 1);

        runThrough (end + 1e-6); // the pieces' times add up with rounding
        EXPECT_EQ (scheduler.ticketState (ticket), State::sent);
        EXPECT_EQ (scheduler.trackedPending(), 0);
        origin = clock.nowMs() + 1000.0; // the next case on a free wire
        clock.set (origin);
    }
}

TEST_F (TrackedScheduler, LeaveBackToBackInTheOrderHandedOver)
{
    const auto a = sysEx (600), b = sysEx (300), c = sysEx (5);
    const auto ta = track (a, 256);
    const auto tb = track (b, 256);
    const auto tc = track (c, 256, -100.0); // an earlier due time does not let it overtake
    send ({ 0x90, 60, 100 });
    EXPECT_EQ (scheduler.trackedPending(), 3);

    const auto pieces = runThrough (2000.0);
    ASSERT_EQ (pieces.size(), 3u + 2u + 1u + 1u);
    EXPECT_EQ (pieces[0].second, Bytes (a.begin(), a.begin() + 256));
    const double aEnd = 600 * wire, bEnd = aEnd + 300 * wire;
    EXPECT_NEAR (pieces[3].first, aEnd, 1e-6); // b's first piece the moment a has crossed
    EXPECT_EQ (pieces[3].second, Bytes (b.begin(), b.begin() + 256));
    EXPECT_NEAR (pieces[5].first, bEnd, 1e-6); // then c
    EXPECT_EQ (pieces[5].second, c);
    EXPECT_EQ (pieces[6].second, (Bytes { 0x90, 60, 100 })); // due after them: waits its turn

    for (const auto t : { ta, tb, tc })
        EXPECT_EQ (scheduler.ticketState (t), State::sent);
    EXPECT_EQ (scheduler.ticketState (0), State::unknown);
    EXPECT_EQ (scheduler.ticketState (tc + 1), State::unknown);
}

TEST_F (TrackedScheduler, CancelCutsTheOneOnTheWireAndWithdrawsTheRest)
{
    const auto a = sysEx (600), b = sysEx (600), c = sysEx (300);
    const auto ta = track (a, 256), tb = track (b, 256), tc = track (c, 256);
    const double aEnd = 600 * wire, piece = 256 * wire;

    // a has crossed; b has two pieces out.
    auto before = runThrough (aEnd + piece + 1.0);
    ASSERT_EQ (before.size(), 5u);
    EXPECT_EQ (scheduler.ticketState (ta), State::sent);
    EXPECT_EQ (scheduler.ticketState (tb), State::sending);

    send ({ 0xb0, 7, 90 }); // waits behind b's pieces, still leaves
    EXPECT_EQ (scheduler.cancelTracked(), 2);
    EXPECT_EQ (scheduler.ticketState (ta), State::sent);
    EXPECT_EQ (scheduler.ticketState (tb), State::cancelled);
    EXPECT_EQ (scheduler.ticketState (tc), State::cancelled);
    EXPECT_EQ (scheduler.trackedPending(), 0);

    // b is closed with F7 once its last piece has had its wire time;
    // nothing more of b or c leaves.
    const auto after = runThrough (5000.0);
    ASSERT_EQ (after.size(), 2u);
    EXPECT_EQ (after[0].second, Bytes { 0xf7 });
    EXPECT_NEAR (after[0].first, aEnd + 2 * piece, 1e-6);
    EXPECT_EQ (after[1].second, (Bytes { 0xb0, 7, 90 }));

    // Later dumps are tracked as before.
    const auto td = track (sysEx (300), 256);
    runThrough (10000.0);
    EXPECT_EQ (scheduler.ticketState (td), State::sent);
    EXPECT_EQ (scheduler.ticketState (tb), State::cancelled);
    EXPECT_EQ (scheduler.cancelTracked(), 0);
}

TEST_F (TrackedScheduler, CancelCannotWithdrawWhatTheDeviceHasWhole)
{
    // Large chunks hand a dump over in one piece; with small ones the last
    // piece of a 300-byte message is out at 256 bytes' time.
    struct Case { int chunk; int size; double cancelAt; };
    for (const auto c : { Case { 6000, 4695, 1.0 }, Case { 256, 300, 256 * wire + 1.0 } })
    {
        SCOPED_TRACE (c.chunk);
        clock.set (origin);
        const auto message = sysEx (c.size);
        const auto first = track (message, c.chunk);
        const auto second = track (message, c.chunk);
        runThrough (c.cancelAt);
        EXPECT_EQ (scheduler.cancelTracked(), 1); // only the second
        EXPECT_EQ (scheduler.ticketState (first), State::sending);
        EXPECT_EQ (scheduler.ticketState (second), State::cancelled);
        EXPECT_EQ (scheduler.trackedPending(), 1);
        runThrough (c.size * wire + 1e-6);
        EXPECT_EQ (scheduler.ticketState (first), State::sent);
        EXPECT_TRUE (runThrough (3 * c.size * wire).empty());
        origin = clock.nowMs() + 1000.0;
        clock.set (origin);
    }
}

TEST_F (TrackedScheduler, DroppedRestartedAndRefusedDumps)
{
    // Dropped with everything else when the output is gone.
    const auto dropped = track (sysEx (600), 256);
    EXPECT_EQ (scheduler.clearPending(), 1);
    EXPECT_EQ (scheduler.ticketState (dropped), State::cancelled);

    // Caught between pieces by an output change: starts again, whole, on the
    // new output and is tracked to its end there.
    RecordingOutput second { &clock };
    const auto message = sysEx (600);
    const auto moved = track (message, 256);
    runThrough (1.0);
    scheduler.setOutput (&second);
    EXPECT_EQ (scheduler.ticketState (moved), State::waiting);
    runThrough (2000.0);
    Bytes all;
    for (const auto& p : second.take())
        all.insert (all.end(), p.begin(), p.end());
    EXPECT_EQ (all, message);
    EXPECT_EQ (scheduler.ticketState (moved), State::sent);

    // Not from an audio thread, and nothing for an empty message.
    {
        const AudioThread::Scope audio;
        EXPECT_EQ (track (message, 256), 0u);
    }
    EXPECT_EQ (scheduler.sendTrackedSysEx (clock.nowMs(), message.data(), 0, 256), 0u);
    EXPECT_EQ (scheduler.trackedPending(), 0);
}
} // namespace
} // namespace midi_out_scheduler_tests
