// The outbound scheduler: wire order, NRPN forms decided where the bytes
// leave, paced SysEx pieces, and many senders at once.
#include "AllocationGuard.h"
#include "MidiTestSupport.h"
#include "core/AudioThread.h"
#include "core/MidiOutScheduler.h"
#include "support/TestHome.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <thread>
#include <unistd.h>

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
    RecordingOutput output{&clock};
    MidiOutScheduler scheduler{clock, MidiOutScheduler::Threading::manual};

    ManualScheduler() { scheduler.setOutput (&output); }

    void send (Bytes bytes, double delay = 0.0)
    {
        scheduler.sendMessage (clock.nowMs() + delay, bytes.data(), (int)bytes.size());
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
    return {(juce::uint8) (0xb0 | channelNibble), (juce::uint8)controller, (juce::uint8)value};
}

//==============================================================================
// Each step hands one thing to the scheduler, lets it send what is due, and
// compares the bytes that left.
struct NrpnStep
{
    enum Action
    {
        parameter,
        raw,
        otherOutput,
        clear,
        forget
    } action;
    int id = 0, number = 0, value = 0, channel = 1;
    Bytes rawBytes;
    std::vector<Bytes> expected;
};

NrpnStep param (int id, int number, int value, std::vector<Bytes> expected, int channel = 1)
{
    return {NrpnStep::parameter, id, number, value, channel, {}, std::move (expected)};
}

NrpnStep raw (Bytes bytes)
{
    return {NrpnStep::raw, 0, 0, 0, 1, bytes, {bytes}};
}
NrpnStep switchOutput()
{
    return {NrpnStep::otherOutput, 0, 0, 0, 1, {}, {}};
}
NrpnStep clearQueue()
{
    return {NrpnStep::clear, 0, 0, 0, 1, {}, {}};
}
NrpnStep forgetRequest()
{
    return {NrpnStep::forget, 0, 0, 0, 1, {}, {}};
}

std::vector<Bytes> full (int number, int value, int nibble = 0)
{
    return {cc (99, number / 128, nibble), cc (98, number % 128, nibble), cc (6, value / 128, nibble),
            cc (38, value % 128, nibble)};
}

TEST_F (ManualScheduler, NrpnFormIsChosenFromWhatLeftLast)
{
    // Parameter 40 has NRPN 300 (msb 2, lsb 44); parameter 12 has NRPN 17.
    const std::vector<std::pair<const char*, std::vector<NrpnStep>>> scenarios = {
        {"dragging after another parameter",
         {param (12, 17, 64, full (17, 64)), param (40, 300, 5, full (300, 5)), param (40, 300, 6, {cc (38, 6)}),
          param (40, 300, 7, {cc (38, 7)}), param (40, 300, 7, {})}},
        {"16-bit value whose msb changes",
         {param (2, 2, 100, full (2, 100)), param (2, 2, 1400, {cc (6, 10), cc (38, 120)}),
          param (2, 2, 1401, {cc (38, 121)})}},
        {"a global NRPN in between forces the full form",
         {param (40, 300, 5, full (300, 5)), raw (cc (99, 8)), raw (cc (98, 4)), raw (cc (6, 0)), raw (cc (38, 1)),
          param (40, 300, 6, full (300, 6))}},
        {"volume in between keeps the short form",
         {param (40, 300, 5, full (300, 5)), raw (cc (7, 100)), param (40, 300, 6, {cc (38, 6)})}},
        {"RPN select passed through forces the full form",
         {param (40, 300, 5, full (300, 5)), raw (cc (101, 0)), raw (cc (100, 0)), param (40, 300, 6, full (300, 6))}},
        {"a data entry from elsewhere makes the stored value unknown",
         {param (40, 300, 5, full (300, 5)), raw (cc (6, 3)), param (40, 300, 5, full (300, 5))}},
        {"another channel is another parameter",
         {param (40, 300, 5, full (300, 5)), param (40, 300, 6, full (300, 6, 1), 2)}},
        {"channel 17 goes out on channel 16", {param (40, 300, 5, full (300, 5, 15), 17)}},
        {"an output change forgets",
         {param (40, 300, 5, full (300, 5)), switchOutput(), param (40, 300, 6, full (300, 6))}},
        {"a queue clear forgets", {param (40, 300, 5, full (300, 5)), clearQueue(), param (40, 300, 5, full (300, 5))}},
        {"a program change makes a repeat go out again",
         {param (40, 300, 5, full (300, 5)), raw ({0xc0, 3}), param (40, 300, 5, full (300, 5))}},
        {"a SysEx message makes a repeat go out again",
         {param (40, 300, 5, full (300, 5)), raw ({0xf0, 0x01, 0x35, 0x03, 0x00, 0xf7}),
          param (40, 300, 5, full (300, 5))}},
        {"a forget request sends the next repeat whole, and only that one",
         {param (40, 300, 5, full (300, 5)), forgetRequest(), param (40, 300, 5, full (300, 5)), param (40, 300, 5, {}),
          param (40, 300, 6, {cc (38, 6)})}},
        {"no NRPN number sends nothing and forgets nothing",
         {param (40, 300, 5, full (300, 5)), param (19, -1, 3, {}), param (40, 300, 6, {cc (38, 6)})}},
        {"sequencer play", {param (1002, 4198, 1, {cc (99, 32), cc (98, 102), cc (6, 0), cc (38, 1)})}},
    };

    RecordingOutput second{&clock};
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
            case NrpnStep::parameter:
                scheduler.sendParameter (clock.nowMs(), s.id, s.number, s.value, s.channel);
                break;
            case NrpnStep::raw:
                send (s.rawBytes);
                break;
            case NrpnStep::otherOutput:
                scheduler.setOutput (&second);
                break;
            case NrpnStep::clear:
                scheduler.clearPending();
                break;
            case NrpnStep::forget:
                scheduler.forgetSentParameter();
                break;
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
    // The delayed change (a host's automation thread's, behind the timing
    // offset) was handed over first but leaves second, so it is the one that
    // gets the short form.
    std::thread ([&] { scheduler.sendParameter (clock.nowMs() + 30.0, 40, 300, 5, 1); }).join();
    scheduler.sendParameter (clock.nowMs(), 40, 300, 6, 1);
    EXPECT_EQ (runAt (0.0), full (300, 6));
    EXPECT_EQ (runAt (29.9), std::vector<Bytes>{});
    EXPECT_EQ (runAt (30.0), std::vector<Bytes>{cc (38, 5)});
}

//==============================================================================
TEST_F (ManualScheduler, OrderIsDueTimeThenArrival)
{
    // Each from a source of its own (a thread): the sources' messages
    // interleave by due time.
    const auto sendFromAnotherThread = [this] (Bytes bytes, double delay)
    { std::thread ([&] { send (bytes, delay); }).join(); };
    sendFromAnotherThread ({0x90, 1, 1}, 10.0);
    sendFromAnotherThread ({0x90, 2, 1}, 5.0);
    sendFromAnotherThread ({0x90, 3, 1}, 10.0);
    sendFromAnotherThread ({0x90, 4, 1}, 5.0);
    sendFromAnotherThread ({0x90, 5, 1}, 0.0);
    EXPECT_EQ (runAt (0.0), (std::vector<Bytes>{{0x90, 5, 1}}));
    EXPECT_EQ (runAt (4.9), std::vector<Bytes>{});
    EXPECT_EQ (runAt (10.0), (std::vector<Bytes>{{0x90, 2, 1}, {0x90, 4, 1}, {0x90, 1, 1}, {0x90, 3, 1}}));
}

TEST_F (ManualScheduler, BufferEventsAreDueByTheirSamplePositions)
{
    juce::MidiBuffer buffer;
    buffer.addEvent (juce::MidiMessage (0xf8), 0);
    buffer.addEvent (juce::MidiMessage (0xf8), 480);
    buffer.addEvent (juce::MidiMessage (0xfc), 960);
    scheduler.sendBuffer (buffer, clock.nowMs() + 30.0, 48.0); // 48 kHz, 30 ms offset

    EXPECT_TRUE (runAt (29.9).empty());
    EXPECT_EQ (runAt (30.0), std::vector<Bytes>{{0xf8}});
    EXPECT_EQ (runAt (39.9), std::vector<Bytes>{});
    EXPECT_EQ (runAt (40.0), std::vector<Bytes>{{0xf8}});
    EXPECT_EQ (runAt (50.0), std::vector<Bytes>{{0xfc}});
}

TEST_F (ManualScheduler, MessagesWaitWhileNoOutputIsSet)
{
    scheduler.setOutput (nullptr);
    send ({0x90, 60, 100});
    EXPECT_TRUE (runAt (5.0).empty());
    scheduler.setOutput (&output);
    EXPECT_EQ (runAt (6.0), (std::vector<Bytes>{{0x90, 60, 100}}));
}

//==============================================================================
Bytes sysEx (int size)
{
    Bytes b ((size_t)size);
    for (int i = 0; i < size; ++i)
        b[(size_t)i] = (juce::uint8) (i % 100);
    b.front() = 0xf0;
    b.back() = 0xf7;
    return b;
}

TEST_F (ManualScheduler, LongSysExLeavesInPiecesPacedByTheWire)
{
    const auto message = sysEx (600);
    const double pieceMs = 256 * MidiOutScheduler::wireMsPerByte; // 81.92 ms

    send ({0xb0, 7, 90}); // before it: leaves first
    scheduler.sendSysEx (clock.nowMs(), message.data(), (int)message.size(), 256);
    send ({0xf8}, 1.0);        // real-time: may go between pieces
    send ({0xb0, 7, 91}, 2.0); // due during the SysEx: waits for its end
    send ({0xf8}, 3.0);        // real-time: waits for nothing queued

    auto first = runAt (0.0);
    ASSERT_EQ (first.size(), 2u);
    EXPECT_EQ (first[0], (Bytes{0xb0, 7, 90}));
    EXPECT_EQ (first[1], Bytes (message.begin(), message.begin() + 256));

    EXPECT_EQ (runAt (1.0), std::vector<Bytes>{{0xf8}});
    EXPECT_EQ (runAt (3.0), std::vector<Bytes>{{0xf8}});
    EXPECT_TRUE (runAt (pieceMs - 0.01).empty());
    EXPECT_EQ (runAt (pieceMs + 0.001), std::vector<Bytes>{Bytes (message.begin() + 256, message.begin() + 512)});

    auto last = runAt (2 * pieceMs + 0.01);
    ASSERT_EQ (last.size(), 2u);
    EXPECT_EQ (last[0], Bytes (message.begin() + 512, message.end())); // 88 bytes, ends with F7
    EXPECT_EQ (last[1], (Bytes{0xb0, 7, 91}));
}

TEST_F (ManualScheduler, PieceTable)
{
    struct Case
    {
        int size;
        int chunk;
        std::vector<size_t> pieces;
    };
    const Case cases[] = {
        {256, 256, {256}},          {257, 256, {256, 1}}, {512, 256, {256, 256}},
        {600, 256, {256, 256, 88}}, {6000, 6000, {6000}}, {6001, 6000, {6000, 1}},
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
    EXPECT_EQ (runAt (piece).size(), 1u);              // a's last piece
    EXPECT_TRUE (runAt (piece + rest - 0.01).empty()); // still on the wire
    EXPECT_EQ (runAt (piece + rest).size(), 1u);       // b starts
}

TEST_F (ManualScheduler, SysExCaughtBetweenPiecesStartsAgainOnANewOutput)
{
    RecordingOutput second{&clock};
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
    send ({0x90, 1, 1}, 50.0);
    runAt (0.0);
    send ({0x90, 2, 1}); // still in the ring
    EXPECT_EQ (scheduler.clearPending(), 2);
    EXPECT_EQ (scheduler.messagesDropped(), 2u);
    EXPECT_TRUE (runAt (100.0).empty());
}

//==============================================================================
// One source's messages leave in the order it made them: what a source hands
// over is never due before what it handed over earlier. An audio block's
// pass is one source (blocks of one instance never overlap), any other thread
// another. A real-time message follows what its source sent before it, its
// real-time messages included, but holds back nothing the source sends
// after it but real-time messages.
TEST_F (ManualScheduler, OneSourcesMessagesLeaveInTheOrderItMadeThem)
{
    const Bytes on{0x90, 60, 100}, off{0x80, 60, 0}, tick{0xf8}, volume{0xb0, 7, 90}, program{0xc0, 3};
    struct Send
    {
        bool pass; // from an audio block's pass, else from this (the message) thread
        double delay;
        Bytes bytes; // empty: a parameter change (NRPN 300 to 5); a long one: a SysEx in 256-byte pieces
        bool followingThePass = false; // this thread follows the pass first
    };
    const auto dump = sysEx (600);
    const std::vector<Bytes> dumpPieces{Bytes (dump.begin(), dump.begin() + 256),
                                        Bytes (dump.begin() + 256, dump.begin() + 512),
                                        Bytes (dump.begin() + 512, dump.end())};
    struct Case
    {
        const char* name;
        std::vector<Send> sends;
        std::vector<Bytes> heard;
    };
    auto withParameter = [&] (std::vector<Bytes> after)
    {
        auto all = full (300, 5);
        all.insert (all.end(), after.begin(), after.end());
        return all;
    };
    const Case cases[] = {
        {"blocks run back to back: the next block's note stays behind the note-off",
         {{true, 0.0, on}, {true, 10.6, off}, {true, 0.02, on}},
         {on, off, on}},
        {"a change delayed by the offset, then a program change due now",
         {{false, 10.0, {}}, {false, 0.0, program}},
         withParameter ({program})},
        {"another source is not held back", {{true, 10.0, on}, {false, 0.0, volume}}, {volume, on}},
        {"a real-time message follows what its source sent before and holds back nothing after",
         {{true, 10.0, on}, {true, 0.0, tick}, {true, 5.0, off}, {true, 30.0, tick}, {true, 20.0, on}},
         {on, tick, off, on, tick}},
        {"a stop follows the ticks its source handed over, due later than itself",
         {{true, 0.0, tick}, {true, 20.0, tick}, {true, 5.0, {0xfc}}, {true, 6.0, on}},
         {tick, on, tick, {0xfc}}},
        {"off the pass, a stop that follows the pass waits for its ticks; one that does not, not",
         {{true, 20.0, tick}, {false, 5.0, {0xfc}, true}, {true, 40.0, tick}, {false, 30.0, {0xfc}}},
         {tick, {0xfc}, {0xfc}, tick}},
        {"a continue follows its song position, both held by the block before",
         {{true, 10.0, off}, {true, 0.0, {0xf2, 0, 0}}, {true, 0.1, {0xfb}}, {true, 0.2, tick}},
         {off, {0xf2, 0, 0}, {0xfb}, tick}},
        {"behind a dump on the wire a song position waits, and its continue with it",
         {{false, 0.0, dump}, {true, 1.0, tick}, {true, 3.0, {0xf2, 0, 0}}, {true, 4.0, {0xfb}}, {true, 5.0, tick}},
         {dumpPieces[0], tick, dumpPieces[1], dumpPieces[2], {0xf2, 0, 0}, {0xfb}, tick}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        clock.advance (1000.0); // past every due time and the wire time of the case before
        const double t0 = clock.nowMs();
        for (const auto& s : c.sends)
        {
            std::optional<AudioThread::Scope> pass;
            if (s.pass)
                pass.emplace();
            else if (s.followingThePass)
                scheduler.followPass();
            if (s.bytes.empty())
                scheduler.sendParameter (t0 + s.delay, 40, 300, 5, 1);
            else if (s.bytes.size() > 3)
                scheduler.sendSysEx (t0 + s.delay, s.bytes.data(), (int)s.bytes.size(), 256);
            else
                scheduler.sendMessage (t0 + s.delay, s.bytes.data(), (int)s.bytes.size());
        }
        std::vector<Bytes> heard;
        for (double t = 0.0; t <= 300.0; t += 0.5)
        {
            clock.set (t0 + t);
            scheduler.runOnce();
            for (auto& m : output.take())
                heard.push_back (m);
        }
        EXPECT_EQ (heard, c.heard);
    }
}

// Real-time messages wait for nothing but the wire: the transport's clock at
// 120 BPM keeps its spacing while a 4,693-byte edit-buffer dump crosses the
// wire in 256-byte pieces, with the block's notes and a parameter change
// queued behind the dump and a second SysEx waiting for the wire.
TEST_F (ManualScheduler, TheClockKeepsItsTimeWhileADumpIsOnTheWire)
{
    constexpr double tickMs = 60000.0 / (120.0 * 24.0); // 20.83 ms
    constexpr double blockMs = 512.0 / 48.0;            // how far ahead a block hands over
    constexpr double stepMs = 0.25;
    const auto dump = sysEx (4693);
    const auto other = sysEx (300);
    const double dumpMs = 4693 * MidiOutScheduler::wireMsPerByte;

    ASSERT_NE (scheduler.sendTrackedSysEx (start, dump.data(), (int)dump.size(), 256), 0u);
    scheduler.sendSysEx (start, other.data(), (int)other.size(), 256);
    scheduler.sendParameter (start + 1.0, 40, 300, 5, 1);

    std::vector<double> ticks;
    Bytes dumpHeard;
    double lastDumpPieceAt = 0.0, firstNoteAt = -1.0;
    double nextTick = start;
    int notes = 0;
    for (double t = 0.0; t <= dumpMs + 200.0; t += stepMs)
    {
        clock.set (start + t);
        // A block's pass hands over its ticks and notes a block ahead.
        while (nextTick <= start + t + blockMs)
        {
            const AudioThread::Scope pass;
            const Bytes note{0x90, (juce::uint8) (notes++ % 128), 100};
            scheduler.sendMessage (nextTick, note.data(), 3);
            const juce::uint8 clockTick = 0xf8;
            scheduler.sendMessage (nextTick, &clockTick, 1);
            nextTick += tickMs;
        }
        scheduler.runOnce();
        const auto times = output.timesSoFar();
        const auto pieces = output.take();
        for (size_t i = 0; i < pieces.size(); ++i)
        {
            if (pieces[i] == Bytes{0xf8})
                ticks.push_back (times[i] - start);
            else if (dumpHeard.size() < dump.size() && (pieces[i].front() == 0xf0 || !dumpHeard.empty()))
            {
                dumpHeard.insert (dumpHeard.end(), pieces[i].begin(), pieces[i].end());
                lastDumpPieceAt = times[i] - start;
            }
            else if (pieces[i][0] == 0x90 && firstNoteAt < 0.0)
                firstNoteAt = times[i] - start;
        }
    }

    EXPECT_EQ (dumpHeard, dump);
    EXPECT_GE (firstNoteAt, lastDumpPieceAt); // the notes waited for the dump's end
    int duringDump = 0;
    double worstGap = tickMs;
    for (size_t i = 0; i < ticks.size(); ++i)
    {
        duringDump += ticks[i] < dumpMs ? 1 : 0;
        if (i > 0 && std::abs (ticks[i] - ticks[i - 1] - tickMs) > std::abs (worstGap - tickMs))
            worstGap = ticks[i] - ticks[i - 1];
    }
    EXPECT_NEAR (worstGap, tickMs, 2.0);
    EXPECT_GE (duringDump, 71);
}

// A sender whose work enters the sending thread's queue by another road than
// its own wake decision (a close's wait for its last messages takes them
// from the ring itself) still gets them sent: the sleeping thread is woken.
TEST (MidiOutScheduler, WaitingForTheLastMessagesWakesTheSendingThread)
{
    // A clock that never moves by itself and counts the sending thread's
    // sleeps: each is for good, as nothing waits.
    struct SleepCountingClock : ManualClock
    {
        double longestSleepMs() const override
        {
            ++sleeps;
            return std::numeric_limits<double>::infinity();
        }
        mutable std::atomic<int> sleeps{0};
    };
    SleepCountingClock clock;
    RecordingOutput output{&clock};
    MidiOutScheduler scheduler (clock);
    const int sleptBefore = clock.sleeps.load();
    scheduler.setOutput (&output);
    ASSERT_TRUE (vorlix::test::pumpUntil ([&] { return clock.sleeps.load() > sleptBefore; }, 10000));

    const juce::uint8 noteOff[] = {0x80, 60, 0};
    {
        // Inside the scope the hand-over's own wake decision waits for its end.
        MidiOutScheduler::WakeBatch held (scheduler);
        scheduler.sendMessage (clock.nowMs(), noteOff, 3);
        EXPECT_TRUE (scheduler.waitUntilSent (clock.nowMs(), 2000));
    }
    ASSERT_EQ (output.count(), 1u);
}

// A block's pass gathers its messages and hands them over when it ends. When
// the output is lost meanwhile (the port layer drops what waits for it), what
// the pass made for it, and what any sender hands over before another output
// is chosen, never leaves on that next output.
TEST_F (ManualScheduler, WhatWasMadeForALostOutputNeverLeavesOnTheNext)
{
    RecordingOutput next{&clock};
    const auto loseOutput = [this]
    {
        // As the port layer does, on the message thread.
        std::thread (
            [this]
            {
                scheduler.setOutput (nullptr);
                scheduler.clearPending();
            })
            .join();
    };
    {
        const AudioThread::Scope pass;
        MidiOutScheduler::WakeBatch gathering (scheduler);
        send ({0x90, 60, 100});
        loseOutput();
    }
    send ({0x90, 61, 100}); // a sender that found the output open just before
    scheduler.setOutput (&next);
    EXPECT_TRUE (runAt (10.0).empty());
    EXPECT_TRUE (next.take().empty());

    // What is sent once the next output is in use leaves on it.
    send ({0x90, 62, 100});
    runAt (20.0);
    EXPECT_EQ (next.take(), (std::vector<Bytes>{{0x90, 62, 100}}));
}

//==============================================================================
// A run of messages handed over as one record leaves exactly as the same
// messages sent one by one: by due time, equal times in the order added,
// behind what was sent before the run and ahead of what follows it.
struct RunStep
{
    enum Action
    {
        add,
        send,
        flush
    } action;
    double delay = 0.0;
    Bytes bytes{};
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
juce::uint64 expectRunLeavesAsOneByOne (const std::vector<RunStep>& steps,
                                        size_t fifoCells = MidiOutScheduler::defaultFifoCells)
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
            const auto size = (int)step.bytes.size();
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
    for (const double at : {0.0, 5.0, 10.0, 1000.0})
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
    const auto note = [] (int n) { return Bytes{0x90, (juce::uint8)n, 100}; };
    std::vector<RunStep> overflowing; // more than one run holds
    for (int i = 0; i < 100; ++i)
        overflowing.push_back ({RunStep::add, (double)(i % 3) * 5.0, note (i)});
    Bytes longSysEx (MidiOutScheduler::MessageRun::capacityBytes + 1, 0x11);
    longSysEx.front() = 0xf0;
    longSysEx.back() = 0xf7;

    const std::vector<std::pair<const char*, std::vector<RunStep>>> cases = {
        {"equal and earlier dues among sends before, between and after",
         {{RunStep::send, 5.0, note (1)},
          {RunStep::add, 5.0, note (2)},
          {RunStep::add, 0.0, note (3)},
          {RunStep::flush},
          {RunStep::send, 5.0, note (4)},
          {RunStep::add, 5.0, note (5)},
          {RunStep::add, 10.0, note (6)},
          {RunStep::flush},
          {RunStep::send, 5.0, note (7)}}},
        {"more messages than one run holds", overflowing},
        {"a message too long for a run keeps its place",
         {{RunStep::add, 0.0, note (1)}, {RunStep::add, 0.0, longSysEx}, {RunStep::add, 0.0, note (2)}}},
        {"realtime and two-byte messages", {{RunStep::add, 0.0, {0xf8}}, {RunStep::add, 0.0, {0xc0, 5}}}},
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
        steps.push_back ({RunStep::send, 0.0, {0x90, (juce::uint8)i, 1}});
    for (int i = 0; i < 10; ++i)
        steps.push_back ({RunStep::add, 0.0, {0x80, (juce::uint8)i, 0}});
    EXPECT_EQ (expectRunLeavesAsOneByOne (steps, cells), 8u); // two of the ten fit
    EXPECT_EQ (expectRunLeavesAsOneByOne (std::vector<RunStep> (steps.begin(), steps.begin() + 15), cells), 0u);
}

//==============================================================================
// An audio thread's pass hands what it sends over when the outermost pass
// ends, in the order sent: nothing of it is in the ring before.
TEST_F (ManualScheduler, AnAudioThreadsPassHandsItsMessagesOverWhenItEnds)
{
    for (const bool nested : {false, true})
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
            for (const int value : {2, 3})
            {
                const auto message = cc (1, value);
                run.add (clock.nowMs(), message.data(), (int)message.size());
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
        EXPECT_EQ (runAt (0.0), (std::vector<Bytes>{cc (1, 1), cc (1, 2), cc (1, 3), cc (1, 4)}));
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
    const auto note = [] (int n) { return Bytes{0x90, (juce::uint8)n, 100}; };
    const auto sendTo = [&] (MidiOutScheduler& s, const Bytes& message)
    { s.sendMessage (clock.nowMs(), message.data(), (int)message.size()); };
    {
        const AudioThread::Scope audio;
        for (auto* s : {&passScheduler, &plainScheduler})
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
                run.add (clock.nowMs(), message.data(), (int)message.size());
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

// Two schedulers writing to devices (two instances of one process): on one
// device the form of each change is chosen from what the device was sent
// last by either, so the synthesizer ends on what each sent; on two devices
// each keeps the short form of its own.
TEST (MidiOutScheduler, SchedulersOnOneDeviceChooseTheFormFromWhatItWasSentLast)
{
    struct Step
    {
        int sender; // 0: A, 1: B
        int number, value;
        size_t controllers; // what leaves: 4 the full form, 1 the data entry LSB
    };
    struct Case
    {
        const char* name;
        juce::String deviceA, deviceB;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"one device: the other's change in between makes the next whole",
         "synth",
         "synth",
         {{0, 10, 5, 4}, {1, 20, 7, 4}, {0, 10, 6, 4}, {0, 10, 7, 1}, {1, 10, 8, 1}}},
        {"two devices: each its own memory", "synth", "other", {{0, 10, 5, 4}, {1, 20, 7, 4}, {0, 10, 6, 1}}},
        {"unnamed devices: each its own memory", "", "", {{0, 10, 5, 4}, {1, 20, 7, 4}, {0, 10, 6, 1}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ManualClock clock;
        SynthOutput one, two;
        const bool shared = c.deviceA.isNotEmpty() && c.deviceA == c.deviceB;
        MidiOutScheduler a (clock, MidiOutScheduler::Threading::manual), b (clock, MidiOutScheduler::Threading::manual);
        // Named for this process: test programs running at once share the
        // user's memory of the devices.
        const auto named = [] (const juce::String& device)
        { return device.isEmpty() ? device : device + "-" + juce::String ((int)::getpid()); };
        a.setOutput (&one, named (c.deviceA));
        b.setOutput (shared ? &one : &two, named (c.deviceB));
        std::map<int, int> lastValues;
        for (const auto& step : c.steps)
        {
            auto& sender = step.sender == 0 ? a : b;
            auto& device = step.sender == 0 || shared ? one : two;
            const auto before = device.messages;
            sender.sendParameter (clock.nowMs(), step.number, step.number, step.value, 1);
            sender.runOnce();
            EXPECT_EQ (device.messages - before, step.controllers) << step.number << " = " << step.value;
            lastValues[step.number] = step.value;
        }
        if (shared)
        {
            EXPECT_EQ (one.registers.values, lastValues);
        }
    }
}

// A buffer's NRPN change leaves whole even where a pass's budget ends inside
// it and another thread hands over a change due earlier before the next pass:
// that change going between the four controllers would land the buffer's
// value on the other change's number.
TEST (MidiOutScheduler, ABuffersControllersLeaveTogetherWhenAPassEndsAmongThem)
{
    ManualClock clock;
    SynthOutput synth;
    MidiOutScheduler scheduler (clock, MidiOutScheduler::Threading::manual);
    scheduler.setOutput (&synth);
    clock.set (1000.0);

    // Enough single messages before it that the pass's budget ends after
    // the buffer's first two controllers (the budget is not known here:
    // every split point is tried).
    for (int fillers = 200; fillers <= 300; ++fillers)
    {
        SCOPED_TRACE (fillers);
        const int parameterValue = 5760 + fillers % 100; // never lsb 127, as the buffer's is
        for (int i = 0; i < fillers; ++i)
        {
            const juce::uint8 modWheel[] = {0xb0, 1, (juce::uint8) (i & 0x7f)};
            scheduler.sendMessage (clock.nowMs(), modWheel, 3);
        }
        juce::MidiBuffer global;
        global.addEvent (juce::MidiMessage::controllerEvent (1, 99, 8), 0);
        global.addEvent (juce::MidiMessage::controllerEvent (1, 98, 0), 0);
        global.addEvent (juce::MidiMessage::controllerEvent (1, 6, 100), 0);
        global.addEvent (juce::MidiMessage::controllerEvent (1, 38, 127), 0);
        scheduler.sendBuffer (global, clock.nowMs(), 1.0);
        scheduler.runOnce();
        // Another source's change, due before the buffer.
        std::thread ([&] { scheduler.sendParameter (clock.nowMs() - 1.0, 19, 119, parameterValue, 1); }).join();
        for (int pass = 0; pass < 10 && scheduler.runOnce() < std::numeric_limits<double>::infinity(); ++pass)
        {
        }
        std::lock_guard<std::mutex> guard (synth.lock);
        const std::map<int, int> expected{{1024, 100 * 128 + 127}, {119, parameterValue}};
        EXPECT_EQ (synth.registers.values, expected);
        EXPECT_EQ (synth.registers.log[119].back(), parameterValue);
        clock.set (clock.nowMs() + 10.0);
    }
}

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
        threads.emplace_back (
            [&, s]
            {
                std::mt19937 random ((unsigned)s + 1);
                const double delay = s == 1 ? 30.0 : 0.0;
                for (int i = 0; i < changesPerSender; ++i)
                {
                    const int id = s * parametersPerSender + (int)(random() % parametersPerSender);
                    const int number = 100 + id;
                    int value = id * 300 + (int)(random() % 300);
                    if (value % 128 == 127)
                        --value;
                    {
                        std::lock_guard<std::mutex> guard (sentLock);
                        sentPairs.insert ({number, value});
                        lastValue[number] = value;
                    }
                    scheduler.sendParameter (scheduler.now() + delay, id, number, value, 1);
                    if (random() % 64 == 0)
                        std::this_thread::sleep_for (std::chrono::microseconds (200));
                }
            });
    }
    threads.emplace_back (
        [&]
        {
            std::mt19937 random (99);
            for (int i = 0; i < changesPerSender / 4; ++i)
            {
                const int number = 1024 + (int)(random() % globals);
                const int value = (100 + (int)(random() % 28)) * 128 + 127;
                {
                    std::lock_guard<std::mutex> guard (sentLock);
                    sentPairs.insert ({number, value});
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
    vorlix::test::pumpUntil (
        [&]
        {
            std::lock_guard<std::mutex> guard (synth.lock);
            for (const auto& [number, value] : lastValue)
                if (synth.registers.values[number] != value)
                    return false;
            return true;
        },
        20000);
    std::lock_guard<std::mutex> guard (synth.lock);
    size_t received = 0;
    for (const auto& [number, values] : synth.registers.log)
        for (int v : values)
        {
            ++received;
            EXPECT_TRUE (sentPairs.count ({number, v}) == 1) << "NRPN " << number << " got " << v;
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
        threads.emplace_back (
            [&, s]
            {
                for (int i = 0; i < perSender; ++i)
                {
                    const juce::uint8 m[] = {(juce::uint8) (0x90 | s), (juce::uint8) (i & 0x7f),
                                             (juce::uint8) (i >> 7)};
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

    ASSERT_TRUE (vorlix::test::pumpUntil ([&] { return output.count() == (size_t)senders * perSender; }, 10000))
        << output.count();
    std::vector<int> next (senders, 0);
    for (const auto& m : output.take())
    {
        const int s = m[0] & 0x0f;
        EXPECT_EQ (m[1] | (m[2] << 7), next[(size_t)s]) << "sender " << s;
        next[(size_t)s] = (m[1] | (m[2] << 7)) + 1;
    }
    EXPECT_GT (scheduler.sendersThatWaited(), 0u); // the ring did fill up
}

TEST (MidiOutScheduler, AnAudioThreadDropsWhatFindsNoRoomInsteadOfWaiting)
{
    // No output: the sending thread empties the ring only now and then, so
    // a small ring stays full.
    RecordingOutput output;
    MidiOutScheduler scheduler (MidiOutScheduler::systemClock(), MidiOutScheduler::Threading::ownThread, 16);
    const juce::uint8 note[] = {0x90, 60, 100};
    const std::vector<juce::uint8> huge (64 * 1024, 0);

    int refused = 0;
    size_t allocations = 0;
    {
        const AudioThread::Scope audio;
        vorlix::test::AllocationGuard guard;
        for (int i = 0; i < 100; ++i)
            refused += scheduler.sendMessage (scheduler.now(), note, 3) ? 0 : 1;
        refused += scheduler.sendMessage (scheduler.now(), huge.data(), (int)huge.size()) ? 0 : 1;
        allocations = guard.count();
    }
    EXPECT_GT (refused, 1);
    EXPECT_EQ (scheduler.droppedOnAudioThread(), (juce::uint64)refused);
    EXPECT_EQ (scheduler.sendersThatWaited(), 0u);
    EXPECT_EQ (allocations, 0u);

    // Off the audio thread the same sender waits for room, and nothing is lost.
    scheduler.setOutput (&output);
    for (int i = 0; i < 100; ++i)
        EXPECT_TRUE (scheduler.sendMessage (scheduler.now(), note, 3));
    EXPECT_TRUE (vorlix::test::pumpUntil ([&] { return output.count() >= 100; }, 10000));
    EXPECT_EQ (scheduler.droppedOnAudioThread(), (juce::uint64)refused);
}

// What an audio thread's drops took is kept to be said and sent again: how
// many messages, which parameters (each once) and whether a program message
// or a volume change was among them. The owner hears once the output keeps up again, not
// before, and once.
TEST (MidiOutScheduler, DropsAreCountedAndWhatTheyTookIsToldOnceTheOutputKeepsUp)
{
    ManualClock clock;
    RecordingOutput output{&clock};
    MidiOutScheduler scheduler (clock, MidiOutScheduler::Threading::manual, 16);
    scheduler.setOutput (&output);
    int told = 0;
    scheduler.setKeptUpHandler ([&] { ++told; });

    const juce::uint8 note[] = {0x90, 60, 100}, program[] = {0xc0, 3}, bank[] = {0xb0, 32, 1}, volume[] = {0xb0, 7, 90};
    struct Send
    {
        const juce::uint8* bytes;
        int size;
        int parameterId; // 0 or more: a parameter change
    };
    const Send sends[] = {{note, 3, -1}, {nullptr, 0, 40},   {program, 2, -1}, {nullptr, 0, 40},
                          {bank, 3, -1}, {nullptr, 0, 1002}, {volume, 3, -1}};
    // More than a ring's worth waits for its time: the output is behind.
    for (int i = 0; i < 40; ++i)
    {
        ASSERT_TRUE (scheduler.sendMessage (clock.nowMs() + 50.0, note, 3));
        scheduler.runOnce();
    }
    juce::uint64 refused = 0;
    {
        const AudioThread::Scope pass;
        // Fill the ring (its last quarter is the audio thread's own), then each kind.
        while (scheduler.sendMessage (clock.nowMs() + 100.0, note, 3))
        {
        }
        ++refused;
        for (const auto& send : sends)
        {
            const bool handed = send.parameterId >= 0
                                    ? scheduler.sendParameter (clock.nowMs() + 100.0, send.parameterId, 300, 5, 1)
                                    : scheduler.sendMessage (clock.nowMs() + 100.0, send.bytes, send.size);
            ASSERT_FALSE (handed);
            ++refused;
        }
    }
    EXPECT_EQ (scheduler.droppedOnAudioThread(), refused);
    scheduler.runOnce();
    EXPECT_EQ (told, 0); // still behind

    clock.advance (60.0); // what waited leaves
    scheduler.runOnce();
    EXPECT_EQ (told, 1);
    scheduler.runOnce();
    EXPECT_EQ (told, 1); // once

    const auto dropped = scheduler.takeDropped();
    EXPECT_EQ (dropped.messages, refused);
    EXPECT_EQ (dropped.parameterIds, (std::vector<int>{40, 1002}));
    EXPECT_TRUE (dropped.program);
    EXPECT_TRUE (dropped.volume);
    const auto again = scheduler.takeDropped();
    EXPECT_EQ (again.messages, 0u);
    EXPECT_TRUE (again.parameterIds.empty());
    EXPECT_FALSE (again.program);
    EXPECT_FALSE (again.volume);
}

// Another thread's burst (a host parameter flush, say) while the sending
// thread is slow to run: the burst waits before the last quarter of the
// ring, which the audio thread's messages still find free, and all leave in
// the order handed over.
TEST (MidiOutScheduler, ABurstFromAnotherThreadLeavesTheAudioThreadItsQuarterOfTheRing)
{
    ManualClock clock;
    RecordingOutput output{&clock};
    constexpr size_t cells = 16; // a note takes one
    MidiOutScheduler scheduler (clock, MidiOutScheduler::Threading::manual, cells);
    scheduler.setOutput (&output);

    int fromBurst = 0;
    for (;; ++fromBurst)
    {
        const juce::uint8 note[] = {0x91, (juce::uint8)fromBurst, 100};
        if (!scheduler.sendMessage (clock.nowMs(), note, 3)) // without its thread it cannot wait
            break;
    }
    EXPECT_EQ (fromBurst, (int)(cells - cells / 4));

    int fromAudio = 0;
    {
        const AudioThread::Scope audio;
        for (int i = 0; i < (int)cells; ++i)
        {
            const juce::uint8 note[] = {0x90, (juce::uint8)i, 100};
            fromAudio += scheduler.sendMessage (clock.nowMs(), note, 3) ? 1 : 0;
        }
    }
    EXPECT_EQ (fromAudio, (int)(cells / 4));
    EXPECT_EQ (scheduler.droppedOnAudioThread(), cells - cells / 4);

    scheduler.runOnce();
    const auto sent = output.take();
    ASSERT_EQ (sent.size(), cells);
    for (int i = 0; i < (int)cells; ++i)
        EXPECT_EQ (sent[(size_t)i], (i < fromBurst ? Bytes{0x91, (juce::uint8)i, 100}
                                                   : Bytes{0x90, (juce::uint8) (i - fromBurst), 100}));
}

// A host rendering faster than real time hands over more than the output
// can take. Past the backlog's limit the audio thread's messages are
// dropped and counted, as if the ring had been full, instead of held for as
// long as it sends; another thread's are never dropped for it, and what was
// kept leaves whole and in order.
TEST (MidiOutScheduler, AnAudioThreadFarAheadOfTheOutputIsDroppedPastTheBacklog)
{
    ManualClock clock;
    RecordingOutput output{&clock};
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
                const juce::uint8 note[] = {0x90, (juce::uint8) (handedOver % 128), 100};
                ASSERT_TRUE (scheduler.sendMessage (later, note, 3));
            }
            scheduler.runOnce(); // takes them from the ring
        }
    }
    EXPECT_EQ (scheduler.droppedOnAudioThread(), handedOver - backlog);

    const juce::uint8 change[] = {0xc0, 5};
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
        ASSERT_EQ (sent[i], (Bytes{0x90, (juce::uint8) (i % 128), 100})) << i;
    EXPECT_EQ (sent.back(), (Bytes{0xc0, 5}));
}

// The same host with a slow output: its audio thread keeps the ring full,
// winning every race for the room the sending thread makes. Another
// thread's sender (the message thread, a host's automation) must still get
// its messages in, not wait for as long as the audio thread sends.
TEST (MidiOutScheduler, AnAudioThreadKeepingTheRingFullNeverHoldsOffAnotherSender)
{
    struct SlowOutput : MidiOutputPort
    {
        std::atomic<size_t> programChanges{0};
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

    std::atomic<bool> stop{false};
    std::thread audio (
        [&]
        {
            const AudioThread::Scope mark;
            const juce::uint8 note[] = {0x90, 60, 100};
            while (!stop)
                scheduler.sendMessage (scheduler.now(), note, 3);
        });
    EXPECT_TRUE (vorlix::test::pumpUntil ([&] { return scheduler.droppedOnAudioThread() > 0; }, 10000)); // full

    constexpr int changes = 20;
    std::atomic<bool> allIn{false};
    std::thread sender (
        [&]
        {
            for (int i = 0; i < changes; ++i)
            {
                const juce::uint8 change[] = {0xc0, (juce::uint8)i};
                scheduler.sendMessage (scheduler.now(), change, 2);
            }
            allIn = true;
        });
    const bool inTime = vorlix::test::pumpUntil ([&] { return allIn.load(); }, 5000);
    stop = true;
    audio.join();
    sender.join();
    EXPECT_TRUE (inTime) << "the sender waited while the audio thread kept the ring full";
    EXPECT_TRUE (vorlix::test::pumpUntil ([&] { return output.programChanges.load() == (size_t)changes; }, 10000));
}

// Torn down right after a flood from three senders (one of them a little
// ahead of time, so that messages still wait): the destructor returns, and
// what reached the output are whole messages that senders handed over.
TEST (MidiOutScheduler, DestroyedWhileSendersFloodIt)
{
    const Bytes note{0x90, 60, 100};
    constexpr size_t ringCells = 64;
    for (int round = 0; round < 5; ++round)
    {
        SCOPED_TRACE (round);
        RecordingOutput output;
        std::atomic<bool> stop{false};
        std::atomic<size_t> accepted{0};
        auto scheduler = std::make_unique<MidiOutScheduler> (MidiOutScheduler::systemClock(),
                                                             MidiOutScheduler::Threading::ownThread, ringCells);
        scheduler->setOutput (&output);
        std::vector<std::thread> threads;
        for (int s = 0; s < 3; ++s)
            threads.emplace_back (
                [&, s]
                {
                    while (!stop)
                        if (scheduler->sendMessage (scheduler->now() + (s == 2 ? 5.0 : 0.0), note.data(),
                                                    (int)note.size()))
                            ++accepted;
                });
        // Flooding: more handed over than the ring holds, and some of it sent.
        EXPECT_TRUE (
            vorlix::test::pumpUntil ([&] { return output.count() > 0 && accepted.load() > 4 * ringCells; }, 10000));
        stop = true;
        for (auto& t : threads)
            t.join();
        const auto handedOver = accepted.load();
        scheduler.reset();
        const auto sent = output.take();
        EXPECT_GT (sent.size(), 0u);
        EXPECT_LE (sent.size(), handedOver);
        EXPECT_EQ (std::count (sent.begin(), sent.end(), note), (std::ptrdiff_t)sent.size());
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
        return scheduler.sendTrackedSysEx (clock.nowMs() + dueOffset, message.data(), (int)message.size(), chunk);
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
    struct Case
    {
        int size;
        int chunk;
        size_t pieces;
    };
    // A program dump in small and large chunks, and a short message, which
    // is paced all the same.
    for (const auto c : {Case{4695, 256, 19}, Case{4695, 6000, 1}, Case{5, 256, 1}})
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
        EXPECT_EQ (joined (pieces), message);                       // every byte handed over...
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
    send ({0x90, 60, 100});
    EXPECT_EQ (scheduler.trackedPending(), 3);

    const auto pieces = runThrough (2000.0);
    ASSERT_EQ (pieces.size(), 3u + 2u + 1u + 1u);
    EXPECT_EQ (pieces[0].second, Bytes (a.begin(), a.begin() + 256));
    const double aEnd = 600 * wire, bEnd = aEnd + 300 * wire;
    EXPECT_NEAR (pieces[3].first, aEnd, 1e-6); // b's first piece the moment a has crossed
    EXPECT_EQ (pieces[3].second, Bytes (b.begin(), b.begin() + 256));
    EXPECT_NEAR (pieces[5].first, bEnd, 1e-6); // then c
    EXPECT_EQ (pieces[5].second, c);
    EXPECT_EQ (pieces[6].second, (Bytes{0x90, 60, 100})); // due after them: waits its turn

    for (const auto t : {ta, tb, tc})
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

    send ({0xb0, 7, 90}); // waits behind b's pieces, still leaves
    EXPECT_EQ (scheduler.cancelTracked(), 2);
    EXPECT_EQ (scheduler.ticketState (ta), State::sent);
    EXPECT_EQ (scheduler.ticketState (tb), State::cancelled);
    EXPECT_EQ (scheduler.ticketState (tc), State::cancelled);
    EXPECT_EQ (scheduler.trackedPending(), 0);

    // b is closed with F7 once its last piece has had its wire time;
    // nothing more of b or c leaves.
    const auto after = runThrough (5000.0);
    ASSERT_EQ (after.size(), 2u);
    EXPECT_EQ (after[0].second, Bytes{0xf7});
    EXPECT_NEAR (after[0].first, aEnd + 2 * piece, 1e-6);
    EXPECT_EQ (after[1].second, (Bytes{0xb0, 7, 90}));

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
    struct Case
    {
        int chunk;
        int size;
        double cancelAt;
    };
    for (const auto c : {Case{6000, 4695, 1.0}, Case{256, 300, 256 * wire + 1.0}})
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

// One ticket withdrawn (a bank transmit's CANCEL): the others stay queued
// and leave whole.
TEST_F (TrackedScheduler, CancelOfOneWithdrawsItAlone)
{
    const auto a = sysEx (600), b = sysEx (600), c = sysEx (300);
    const auto ta = track (a, 256), tb = track (b, 256), tc = track (c, 256);
    const double piece = 256 * wire;

    EXPECT_TRUE (scheduler.cancelTracked (tb)); // waiting
    runThrough (piece + 1.0);                   // a has two pieces out
    EXPECT_TRUE (scheduler.cancelTracked (ta)); // cut: only its F7 is left
    EXPECT_FALSE (scheduler.cancelTracked (ta));
    EXPECT_FALSE (scheduler.cancelTracked (0));
    EXPECT_FALSE (scheduler.cancelTracked (tc + 1));
    EXPECT_EQ (scheduler.ticketState (ta), State::cancelled);
    EXPECT_EQ (scheduler.ticketState (tb), State::cancelled);
    EXPECT_EQ (scheduler.ticketState (tc), State::waiting);

    const auto after = runThrough (5000.0);
    ASSERT_EQ (after.size(), 3u);
    EXPECT_EQ (after[0].second, Bytes{0xf7});
    EXPECT_EQ (joined ({after[1], after[2]}), c);
    EXPECT_EQ (scheduler.ticketState (tc), State::sent);
    EXPECT_FALSE (scheduler.cancelTracked (tc)); // sent
}

TEST_F (TrackedScheduler, DroppedRestartedAndRefusedDumps)
{
    // Dropped with everything else when the output is gone.
    const auto dropped = track (sysEx (600), 256);
    EXPECT_EQ (scheduler.clearPending(), 1);
    EXPECT_EQ (scheduler.ticketState (dropped), State::cancelled);

    // Caught between pieces by an output change: starts again, whole, on the
    // new output and is tracked to its end there.
    RecordingOutput second{&clock};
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

// A dropped message that would leave a note sounding or a pedal held is sent
// again by the scheduler itself, once, at its own pitch, controller and
// channel: after what was waiting before it (its note's note-on among them),
// and before anything handed over later on the same note, the same
// controller or, for a channel-wide ending, the same channel, also when that
// is due at the same moment (a later block of the same host).
TEST (MidiOutScheduler, ADroppedNoteOffOrPedalReleaseLeavesOnceInItsPlace)
{
    const Bytes filler{0xb2, 74, 1}; // another channel, another controller
    struct Case
    {
        const char* name;
        Bytes before, dropped;
        std::optional<Bytes> later; // handed over once the ring has room again
        std::vector<Bytes> expectedTail;
        // The later message: another sender's, due after the dropped one, or
        // the blocks' own, due at the same moment (the clock stood still).
        bool laterFromTheBlocks = false;
    };
    const Case cases[] = {
        {"note-off", {0x90, 60, 100}, {0x80, 60, 0}, {}, {{0x80, 60, 0}}},
        {"note-on of velocity 0", {0x90, 60, 100}, {0x90, 60, 0}, {}, {{0x80, 60, 0}}},
        {"note-off, then the same note again",
         {0x90, 60, 100},
         {0x80, 60, 0},
         Bytes{0x90, 60, 90},
         {{0x80, 60, 0}, {0x90, 60, 90}}},
        {"the same pitch on another channel is another note",
         {0x90, 60, 100},
         {0x80, 60, 0},
         Bytes{0x91, 60, 90},
         {{0x91, 60, 90}, {0x80, 60, 0}}},
        {"sustain released", {0xb0, 64, 127}, {0xb0, 64, 0}, {}, {{0xb0, 64, 0}}},
        {"sustain released, then pressed again",
         {0xb0, 64, 127},
         {0xb0, 64, 0},
         Bytes{0xb0, 64, 100},
         {{0xb0, 64, 0}, {0xb0, 64, 100}}},
        {"all notes off before the channel's next note",
         {0x91, 60, 100},
         {0xb1, 123, 0},
         Bytes{0x91, 62, 100},
         {{0xb1, 123, 0}, {0x91, 62, 100}}},
        {"note-off above note 63", {0x90, 100, 100}, {0x80, 100, 0}, {}, {{0x80, 100, 0}}},
        {"note-off of the highest note on the last channel", {0x9f, 127, 100}, {0x8f, 127, 0}, {}, {{0x8f, 127, 0}}},
        {"note-off of note 64, then the same note at the same moment",
         {0x90, 64, 100},
         {0x80, 64, 0},
         Bytes{0x90, 64, 90},
         {{0x80, 64, 0}, {0x90, 64, 90}},
         true},
        {"note-off, then the same pitch on another channel at the same moment",
         {0x90, 60, 100},
         {0x80, 60, 0},
         Bytes{0x91, 60, 90},
         {{0x91, 60, 90}, {0x80, 60, 0}},
         true},
        {"sustain released, then pressed again at the same moment",
         {0xb0, 64, 127},
         {0xb0, 64, 0},
         Bytes{0xb0, 64, 100},
         {{0xb0, 64, 0}, {0xb0, 64, 100}},
         true},
        {"sostenuto released", {0xb0, 66, 127}, {0xb0, 66, 0}, {}, {{0xb0, 66, 0}}},
        {"sostenuto released, then pressed again at the same moment",
         {0xb0, 66, 127},
         {0xb0, 66, 0},
         Bytes{0xb0, 66, 100},
         {{0xb0, 66, 0}, {0xb0, 66, 100}},
         true},
        {"hold released", {0xb3, 69, 127}, {0xb3, 69, 0}, {}, {{0xb3, 69, 0}}},
        {"hold released, then pressed again at the same moment",
         {0xb3, 69, 127},
         {0xb3, 69, 0},
         Bytes{0xb3, 69, 100},
         {{0xb3, 69, 0}, {0xb3, 69, 100}},
         true},
        {"all sound off before the channel's next controller",
         {0x91, 60, 100},
         {0xb1, 120, 0},
         Bytes{0xb1, 74, 5},
         {{0xb1, 120, 0}, {0xb1, 74, 5}},
         true},
        {"reset all controllers before the channel's next pitch bend",
         {0xb1, 64, 127},
         {0xb1, 121, 0},
         Bytes{0xe1, 0, 64},
         {{0xb1, 121, 0}, {0xe1, 0, 64}},
         true},
        {"all notes off before the channel's next note at the same moment",
         {0x91, 60, 100},
         {0xb1, 123, 0},
         Bytes{0x91, 62, 100},
         {{0xb1, 123, 0}, {0x91, 62, 100}},
         true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ManualClock clock;
        RecordingOutput output{&clock};
        MidiOutScheduler scheduler (clock, MidiOutScheduler::Threading::manual, 16);
        scheduler.setOutput (&output);
        ASSERT_TRUE (scheduler.sendMessage (clock.nowMs() + 1.0, c.before.data(), (int)c.before.size()));
        // More than a ring's worth waits for its time: the output is behind.
        for (int i = 0; i < 40; ++i)
        {
            ASSERT_TRUE (scheduler.sendMessage (clock.nowMs() + 50.0, filler.data(), 3));
            scheduler.runOnce();
        }
        {
            const AudioThread::Scope pass;
            while (scheduler.sendMessage (clock.nowMs() + 100.0, filler.data(), 3))
            {
            }
            ASSERT_FALSE (scheduler.sendMessage (clock.nowMs() + 100.0, c.dropped.data(), (int)c.dropped.size()));
        }
        scheduler.runOnce(); // the ring has room again
        if (c.later && c.laterFromTheBlocks)
        {
            const AudioThread::Scope pass;
            ASSERT_TRUE (scheduler.sendMessage (clock.nowMs() + 100.0, c.later->data(), (int)c.later->size()));
        }
        else if (c.later)
        {
            ASSERT_TRUE (scheduler.sendMessage (clock.nowMs() + 150.0, c.later->data(), (int)c.later->size()));
        }
        std::vector<Bytes> heard;
        for (int step = 0; step < 4; ++step)
        {
            clock.advance (100.0);
            scheduler.runOnce();
            const auto more = output.take();
            heard.insert (heard.end(), more.begin(), more.end());
        }
        heard.erase (std::remove (heard.begin(), heard.end(), filler), heard.end());
        ASSERT_GE (heard.size(), c.expectedTail.size() + 1);
        EXPECT_EQ (heard.front(), c.before);
        EXPECT_EQ (std::vector<Bytes> (heard.begin() + 1, heard.end()), c.expectedTail);
        scheduler.runOnce();
        EXPECT_EQ (output.take(), std::vector<Bytes>{}) << "sent again once only";
    }
}

// An output that stalls on a write until it is opened again, as a device
// whose input is full makes its driver wait: the sending thread waits with it.
class StallingOutput : public MidiOutputPort
{
public:
    void sendMessageNow (const juce::uint8* data, int size) override
    {
        std::unique_lock<std::mutex> guard (lock);
        stalled = !open;
        changed.notify_all();
        changed.wait (guard, [this] { return open; });
        stalled = false;
        heard.emplace_back (data, data + size);
    }

    void setOpen (bool isOpen)
    {
        {
            std::lock_guard<std::mutex> guard (lock);
            open = isOpen;
        }
        changed.notify_all();
    }

    // Returns once a write waits (false after 10 s).
    bool waitUntilStalled()
    {
        std::unique_lock<std::mutex> guard (lock);
        return changed.wait_for (guard, std::chrono::seconds (10), [this] { return stalled; });
    }

    std::vector<Bytes> take()
    {
        std::lock_guard<std::mutex> guard (lock);
        return std::exchange (heard, {});
    }

private:
    std::mutex lock;
    std::condition_variable changed;
    bool open = true, stalled = false;
    std::vector<Bytes> heard;
};

// The output stalls in the middle of a send while the blocks hand over a
// note-on (or a pedal's press), fill the ring and lose the message that ends
// it. Once the output takes messages again the owed ending is sent before
// the ring's records have reached the queue: the note-on, which was handed
// over before its ending, leaves after it, and the ending goes once more
// behind it. Whatever the order, the last word is the ending.
TEST (MidiOutScheduler, AStartLeavingAfterItsOwedEndingHasTheEndingSentAgainBehindIt)
{
    struct Case
    {
        const char* name;
        Bytes start, end;
        // Whether a message touches what the case starts and ends.
        std::function<bool (const Bytes&)> touches;
    };
    const auto note = [] (int channel, int pitch)
    {
        return [channel, pitch] (const Bytes& m)
        {
            const int group = m[0] & 0xf0;
            return (m[0] & 0x0f) == channel && (((group == 0x80 || group == 0x90) && m[1] == pitch) ||
                                                (group == 0xb0 && (m[1] == 120 || m[1] == 123)));
        };
    };
    const auto pedal = [] (int channel, int controller)
    {
        return [channel, controller] (const Bytes& m)
        { return m[0] == (0xb0 | channel) && (m[1] == controller || m[1] == 121); };
    };
    const Case cases[] = {
        {"note-off", {0x90, 72, 100}, {0x80, 72, 0}, note (0, 72)},
        {"all notes off", {0x91, 40, 100}, {0xb1, 123, 0}, note (1, 40)},
        {"all sound off", {0x91, 40, 100}, {0xb1, 120, 0}, note (1, 40)},
        {"sustain", {0xb0, 64, 127}, {0xb0, 64, 0}, pedal (0, 64)},
        {"sostenuto", {0xb0, 66, 127}, {0xb0, 66, 0}, pedal (0, 66)},
        {"hold", {0xb4, 69, 127}, {0xb4, 69, 0}, pedal (4, 69)},
        {"a pedal, then reset all controllers", {0xb0, 64, 127}, {0xb0, 121, 0}, pedal (0, 64)},
    };
    const Bytes filler{0xb2, 74, 1};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ManualClock clock;
        StallingOutput output;
        MidiOutScheduler scheduler (clock, MidiOutScheduler::Threading::manual, 16);
        scheduler.setOutput (&output);
        ASSERT_TRUE (scheduler.sendMessage (clock.nowMs(), filler.data(), 3));
        output.setOpen (false);
        std::thread sending ([&] { scheduler.runOnce(); });
        ASSERT_TRUE (output.waitUntilStalled());
        {
            const AudioThread::Scope pass;
            EXPECT_TRUE (scheduler.sendMessage (clock.nowMs(), c.start.data(), (int)c.start.size()));
            while (scheduler.sendMessage (clock.nowMs(), filler.data(), 3))
            {
            }
            EXPECT_FALSE (scheduler.sendMessage (clock.nowMs(), c.end.data(), (int)c.end.size()));
        }
        output.setOpen (true);
        sending.join();
        for (int step = 0; step < 8; ++step)
        {
            clock.advance (1.0);
            scheduler.runOnce();
        }
        auto heard = output.take();
        heard.erase (std::remove_if (heard.begin(), heard.end(), [&] (const Bytes& m) { return !c.touches (m); }),
                     heard.end());
        ASSERT_FALSE (heard.empty());
        EXPECT_EQ (heard.back(), c.end);
    }
}

// The output is lost while a note sounds and its note-off waits: the next
// output gets the note-off (a note-off the synthesizer never needed is
// harmless; a note that never ends is not).
TEST (MidiOutScheduler, ANoteOffDroppedWithALostOutputGoesToTheNextOne)
{
    ManualClock clock;
    RecordingOutput first{&clock}, second{&clock};
    MidiOutScheduler scheduler (clock, MidiOutScheduler::Threading::manual);
    scheduler.setOutput (&first);
    const Bytes on{0x90, 60, 100}, off{0x80, 60, 0}, other{0xb0, 74, 5};
    scheduler.sendMessage (clock.nowMs(), on.data(), 3);
    scheduler.sendMessage (clock.nowMs() + 50.0, off.data(), 3);
    scheduler.sendMessage (clock.nowMs() + 50.0, other.data(), 3);
    scheduler.runOnce();
    EXPECT_EQ (first.take(), std::vector<Bytes>{on});

    scheduler.setOutput (nullptr);
    EXPECT_EQ (scheduler.clearPending(), 2);
    scheduler.setOutput (&second);
    clock.advance (1.0);
    scheduler.runOnce();
    scheduler.runOnce();
    EXPECT_EQ (second.take(), std::vector<Bytes>{off});
}
} // namespace
} // namespace midi_out_scheduler_tests
