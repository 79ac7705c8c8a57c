// The instrument build's MIDI clock: timing clocks in phase with the song
// position whatever the block size, stop, song position and continue around
// starts, stops, jumps and loops, and nothing from a transport that gives
// no tick to count by.
#include "AllocationGuard.h"
#include "core/MidiClockSender.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <ostream>
#include <vector>

namespace midi_clock_sender_tests
{
namespace
{
using Bytes = std::vector<juce::uint8>;
using Position = juce::AudioPlayHead::PositionInfo;
using LoopPoints = juce::AudioPlayHead::LoopPoints;

const Bytes stopBytes{0xfc};
const Bytes continueBytes{0xfb};
const Bytes clockBytes{0xf8};

Bytes songPosition (int sixteenths)
{
    return {0xf2, (juce::uint8) (sixteenths & 0x7f), (juce::uint8) ((sixteenths >> 7) & 0x7f)};
}

struct Event
{
    juce::int64 sample; // from the first block's start
    Bytes bytes;

    bool operator== (const Event& other) const { return sample == other.sample && bytes == other.bytes; }
};

void PrintTo (const Event& e, std::ostream* os)
{
    *os << "{" << e.sample << ":";
    for (auto b : e.bytes)
        *os << " " << juce::String::toHexString ((int)b);
    *os << "}";
}

Event stopAt (juce::int64 sample)
{
    return {sample, stopBytes};
}
Event continueAt (juce::int64 sample)
{
    return {sample, continueBytes};
}
Event songPositionAt (juce::int64 sample, int sixteenths)
{
    return {sample, songPosition (sixteenths)};
}

// Samples first, first + step, ... below end.
std::vector<juce::int64> every (juce::int64 first, juce::int64 step, juce::int64 end)
{
    std::vector<juce::int64> samples;
    for (auto s = first; s < end; s += step)
        samples.push_back (s);
    return samples;
}

std::vector<juce::int64> join (std::initializer_list<std::vector<juce::int64>> parts)
{
    std::vector<juce::int64> all;
    for (const auto& p : parts)
        all.insert (all.end(), p.begin(), p.end());
    return all;
}

constexpr int reservedBytes = 2048; // what the processor reserves for one block's clock messages

//==============================================================================
// A host's transport and the blocks it runs the sender with. The position at
// a block's start is counted in whole samples from the last relocation, and
// a block never runs past the loop end: the next one starts back at the loop
// start, unless the block started at or past the loop end: a host plays on
// from there. A host that does not split its blocks there jumps back to the
// loop start inside the block, on the loop end's sample. Every message is
// collected with its sample from the first block.
class Host
{
public:
    Host (double rate, int block, int reserve = reservedBytes) : sampleRate (rate), blockSize (block)
    {
        buffer.ensureSize ((size_t)reserve);
    }

    void locate (double ppq)
    {
        anchor = ppq;
        since = 0;
    }
    void setTempo (double newBpm)
    {
        locate (ppq());
        bpm = newBpm;
    }
    void play() { playing = true; }
    void stop() { playing = false; }
    void loop (double start, double end)
    {
        looping = true;
        loopStart = start;
        loopEnd = end;
    }
    void noLoop() { looping = false; }
    // The host's position drifts ahead by a few samples.
    void nudge (int samples) { since += samples; }

    void run (juce::int64 samples)
    {
        while (samples > 0)
        {
            auto n = std::min ((juce::int64)blockSize, samples);
            if (splitsAtLoopEnd && playing && looping && samplesToLoopEnd() > 0)
                n = std::min (n, samplesToLoopEnd());
            block ((int)n);
            samples -= n;
        }
    }

    std::vector<Event> messagesOtherThanClock() const
    {
        std::vector<Event> others;
        for (const auto& e : events)
            if (e.bytes != clockBytes)
                others.push_back (e);
        return others;
    }

    std::vector<juce::int64> clockSamples() const
    {
        std::vector<juce::int64> clocks;
        for (const auto& e : events)
            if (e.bytes == clockBytes)
                clocks.push_back (e.sample);
        return clocks;
    }

    std::vector<Bytes> messagesAt (juce::int64 sample) const
    {
        std::vector<Bytes> found;
        for (const auto& e : events)
            if (e.sample == sample)
                found.push_back (e.bytes);
        return found;
    }

    MidiClockSender sender;
    std::vector<Event> events;
    size_t allocationsInProcess = 0;
    bool splitsAtLoopEnd = true;
    // Tells its loop and plays on past the end all the same.
    bool ignoresItsLoop = false;

private:
    double samplesPerQuarter() const { return sampleRate * 60.0 / bpm; }
    double ppq() const { return anchor + (double)since / samplesPerQuarter(); }
    juce::int64 samplesToLoopEnd() const
    {
        return (juce::int64)std::ceil ((loopEnd - anchor) * samplesPerQuarter()) - since;
    }

    void block (int n)
    {
        const double start = ppq();
        Position position;
        position.setBpm (bpm);
        position.setPpqPosition (start);
        position.setIsPlaying (playing);
        position.setIsLooping (looping);
        position.setLoopPoints (LoopPoints{loopStart, loopEnd});

        buffer.clear();
        {
            vorlix::test::AllocationGuard guard;
            sender.process (position, &buffer, n, sampleRate);
            allocationsInProcess += guard.count();
        }
        for (const auto meta : buffer)
        {
            EXPECT_TRUE (meta.samplePosition >= 0 && meta.samplePosition < n) << meta.samplePosition;
            events.push_back ({now + meta.samplePosition, Bytes (meta.data, meta.data + meta.numBytes)});
        }

        now += n;
        if (playing)
        {
            const bool insideLoop = start < loopEnd;
            since += n;
            if (looping && insideLoop && ppq() >= loopEnd && !ignoresItsLoop)
                locate (loopStart + (ppq() - loopEnd));
        }
    }

    const double sampleRate;
    const int blockSize;
    juce::MidiBuffer buffer;
    juce::int64 now = 0;

    double bpm = 120.0;
    double anchor = 0.0;
    juce::int64 since = 0;
    bool playing = false;
    bool looping = false;
    double loopStart = 0.0, loopEnd = 0.0;
};

// Hosts' usual sizes, one that leaves a short last block everywhere, and
// blocks longer than a tick.
const int blockSizes[] = {64, 441, 512, 1000, 4096};

//==============================================================================
struct Scenario
{
    const char* name;
    std::function<void (Host&)> script;
    std::vector<Event> messages; // everything but the timing clocks
    std::vector<juce::int64> clocks;
};

// 120 beats per minute at 48 kHz: a quarter note is 24000 samples, a tick 1000.
const std::vector<Scenario>& scenarios()
{
    static const std::vector<Scenario> table = {
        {"running from the first block at 0: song position and continue at once",
         [] (Host& h)
         {
             h.play();
             h.run (48000);
         },
         {songPositionAt (0, 0), continueAt (0)},
         every (0, 1000, 48000)},

        {"running from the first block at 2.3: song position 10, continue at 2.5, clocks in phase with 0",
         [] (Host& h)
         {
             h.locate (2.3);
             h.play();
             h.run (48000);
         },
         {songPositionAt (0, 10), continueAt (4800)},
         every (800, 1000, 48000)},

        {"stopped at 1.3 and started there: no song position, continue at 1.5",
         [] (Host& h)
         {
             h.locate (1.3);
             h.run (10000);
             h.play();
             h.run (48000);
         },
         {stopAt (0), songPositionAt (0, 6), continueAt (10000 + 4800)},
         every (10800, 1000, 58000)},

        {"stopping at 7.9: stop and song position 32 once",
         [] (Host& h)
         {
             h.locate (7.0);
             h.run (1000);
             h.play();
             h.run (21600);
             h.stop();
             h.run (20000);
         },
         {stopAt (0), songPositionAt (0, 28), continueAt (1000), stopAt (22600), songPositionAt (22600, 32)},
         every (1000, 1000, 22600)},

        {"moved while stopped from 4.0 to 2.0: stop and song position 8",
         [] (Host& h)
         {
             h.locate (4.0);
             h.run (10000);
             h.locate (2.0);
             h.run (10000);
         },
         {stopAt (0), songPositionAt (0, 16), stopAt (10000), songPositionAt (10000, 8)},
         {}},

        {"loop 4.0 to 8.0: one stop a tick before the end, song position 16 and continue after the jump",
         [] (Host& h)
         {
             h.locate (4.0);
             h.loop (4.0, 8.0);
             h.run (1000);
             h.play();
             h.run (3 * 96000);
         },
         {stopAt (0), songPositionAt (0, 16), continueAt (1000), stopAt (96000), songPositionAt (97000, 16),
          continueAt (97000), stopAt (192000), songPositionAt (193000, 16), continueAt (193000), stopAt (288000)},
         every (1000, 1000, 289000)},

        {"started at the loop end: the host plays on, and so does the synthesizer",
         [] (Host& h)
         {
             h.locate (8.0);
             h.loop (4.0, 8.0);
             h.run (1000);
             h.play();
             h.run (48000);
         },
         {stopAt (0), songPositionAt (0, 32), continueAt (1000)},
         every (1000, 1000, 49000)},

        // The loop stop has gone at 7.96 (sample 96000); the host then plays
        // on from 7.98 (sample 96500) without jumping back at 8.0.
        {"loop switched off after its stop: song position 32 and continue at 8.0",
         [] (Host& h)
         {
             h.locate (4.0);
             h.loop (4.0, 8.0);
             h.run (1000);
             h.play();
             h.run (95500);
             h.noLoop();
             h.run (48000);
         },
         {stopAt (0), songPositionAt (0, 16), continueAt (1000), stopAt (96000), songPositionAt (96500, 32),
          continueAt (97000)},
         every (1000, 1000, 144500)},

        {"loop end moved to 12.0 after its stop: continue at 8.0, the next stop a tick before 12.0",
         [] (Host& h)
         {
             h.locate (4.0);
             h.loop (4.0, 8.0);
             h.run (1000);
             h.play();
             h.run (95500);
             h.loop (4.0, 12.0);
             h.run (97500);
         },
         {stopAt (0), songPositionAt (0, 16), continueAt (1000), stopAt (96000), songPositionAt (96500, 32),
          continueAt (97000), stopAt (192000), songPositionAt (193000, 16), continueAt (193000)},
         every (1000, 1000, 194000)},

        {"moved while running to 10.3: stop, song position 42, continue at 10.5",
         [] (Host& h)
         {
             h.run (1000);
             h.play();
             h.run (48000);
             h.locate (10.3);
             h.run (48000);
         },
         {stopAt (0), songPositionAt (0, 0), continueAt (1000), stopAt (49000), songPositionAt (49000, 42),
          continueAt (49000 + 4800)},
         join ({every (1000, 1000, 49000), every (49800, 1000, 97000)})},

        // 48 samples of tolerance at 48 kHz: 30 is drift, 60 a jump. The
        // tick that the drift moved the host past goes out at once.
        {"drift within the tolerance is no jump; beyond it is one",
         [] (Host& h)
         {
             h.run (1000);
             h.play();
             h.run (48000);
             h.nudge (30);
             h.run (24000);
             h.nudge (60);
             h.run (24000);
         },
         {stopAt (0), songPositionAt (0, 0), continueAt (1000), stopAt (73000), songPositionAt (73000, 13),
          continueAt (73000 + 78000 - 72090)},
         join ({every (1000, 1000, 49001), every (49970, 1000, 73000), every (73910, 1000, 97000)})},
    };
    return table;
}

TEST (MidiClockSender, TransportScenariosGiveTheSameMessagesForEveryBlockSize)
{
    for (const auto& scenario : scenarios())
    {
        for (int blockSize : blockSizes)
        {
            SCOPED_TRACE (juce::String (scenario.name) + ", blocks of " + juce::String (blockSize));
            Host host (48000.0, blockSize);
            scenario.script (host);
            EXPECT_EQ (host.messagesOtherThanClock(), scenario.messages);
            EXPECT_EQ (host.clockSamples(), scenario.clocks);
            EXPECT_EQ (host.allocationsInProcess, 0u);
        }
    }
}

// A host that jumps back to the loop start inside its block, on the loop
// end's sample, gets what one that splits its block there gets: a loop's
// messages and ticks on the same samples, whatever the block size.
TEST (MidiClockSender, AHostWrappingInsideItsBlocksGetsTheMessagesOfOneThatSplitsThem)
{
    for (const auto& scenario : scenarios())
    {
        for (int blockSize : blockSizes)
        {
            SCOPED_TRACE (juce::String (scenario.name) + ", blocks of " + juce::String (blockSize));
            Host host (48000.0, blockSize);
            host.splitsAtLoopEnd = false;
            scenario.script (host);
            EXPECT_EQ (host.messagesOtherThanClock(), scenario.messages);
            EXPECT_EQ (host.clockSamples(), scenario.clocks);
            EXPECT_EQ (host.allocationsInProcess, 0u);
        }
    }
}

// A host that tells its loop, ends a block at the loop end and plays on from
// there all the same: the synthesizer, stopped a tick before the end, is
// continued at 8.0 with the host.
TEST (MidiClockSender, AHostPlayingOnPastItsLoopEndHasTheSynthesizerPlayOn)
{
    for (int blockSize : blockSizes)
    {
        SCOPED_TRACE ("blocks of " + juce::String (blockSize));
        Host host (48000.0, blockSize);
        host.ignoresItsLoop = true;
        host.locate (4.0);
        host.loop (4.0, 8.0);
        host.run (1000);
        host.play();
        host.run (144000);
        const std::vector<Event> expected{stopAt (0),     songPositionAt (0, 16),     continueAt (1000),
                                          stopAt (96000), songPositionAt (97000, 32), continueAt (97000)};
        EXPECT_EQ (host.messagesOtherThanClock(), expected);
        EXPECT_EQ (host.clockSamples(), every (1000, 1000, 145000));
    }
}

TEST (MidiClockSender, WithoutTimingClocksEveryOtherMessageStays)
{
    for (const auto& scenario : scenarios())
    {
        SCOPED_TRACE (scenario.name);
        Host host (48000.0, 512);
        host.sender.enabled = false;
        scenario.script (host);
        EXPECT_EQ (host.messagesOtherThanClock(), scenario.messages);
        EXPECT_TRUE (host.clockSamples().empty());
    }
}

TEST (MidiClockSender, MessagesOfOneSampleLeaveInOrder)
{
    for (const bool splits : {true, false})
    {
        SCOPED_TRACE (splits ? "blocks split at the loop end" : "the loop wrapped inside a block");
        Host host (48000.0, 512);
        host.splitsAtLoopEnd = splits;
        host.locate (4.0);
        host.loop (4.0, 8.0);
        host.run (1000);
        host.play();
        host.run (96000 + 2000);
        EXPECT_EQ (host.messagesAt (0), (std::vector<Bytes>{stopBytes, songPosition (16)}));
        EXPECT_EQ (host.messagesAt (1000), (std::vector<Bytes>{continueBytes, clockBytes}));
        EXPECT_EQ (host.messagesAt (96000), (std::vector<Bytes>{stopBytes, clockBytes}));
        EXPECT_EQ (host.messagesAt (97000), (std::vector<Bytes>{songPosition (16), continueBytes, clockBytes}));
    }
}

//==============================================================================
// Tick k on the first sample at or after k/24 quarter notes, where a tick
// is no whole number of samples: the ticks never drift from the song.
TEST (MidiClockSender, TicksFallOnTheFirstSampleAtOrAfterTheirPosition)
{
    struct Case
    {
        double bpm, sampleRate;
        double tick; // samples
    };
    const Case cases[] = {
        {120.0, 48000.0, 1000.0},
        {120.0, 44100.0, 918.75},
        {100.0, 44100.0, 1102.5},
        {140.0, 44100.0, 787.5},
        {133.33, 96000.0, 96000.0 * 60.0 / (133.33 * 24.0)},
    };
    constexpr int ticks = 400;
    for (const auto& c : cases)
    {
        std::vector<juce::int64> expected;
        for (int k = 0; k < ticks; ++k)
            expected.push_back ((juce::int64)std::ceil (k * c.tick - 1.0e-6));
        for (int blockSize : blockSizes)
        {
            SCOPED_TRACE (juce::String (c.bpm) + " bpm at " + juce::String (c.sampleRate) + " Hz, blocks of " +
                          juce::String (blockSize));
            Host host (c.sampleRate, blockSize);
            host.setTempo (c.bpm);
            host.play();
            host.run (expected.back() + 1);
            EXPECT_EQ (host.clockSamples(), expected);
        }
    }
}

TEST (MidiClockSender, TickOfOneSampleClocksEverySample)
{
    // 120000 bpm at 48 kHz: one sample a tick.
    Host host (48000.0, 64);
    host.setTempo (120000.0);
    host.play();
    host.run (64);
    EXPECT_EQ (host.clockSamples(), every (0, 1, 64));
}

//==============================================================================
TEST (MidiClockSender, WithoutPlayHeadTheDefaultPositionStopsOnceAtZero)
{
    MidiClockSender sender;
    juce::MidiBuffer buffer;
    const Position none; // stopped, nothing else known: at 0 and 120 bpm
    sender.process (none, &buffer, 512, 48000.0);
    std::vector<Bytes> first;
    for (const auto meta : buffer)
    {
        EXPECT_EQ (meta.samplePosition, 0);
        first.emplace_back (meta.data, meta.data + meta.numBytes);
    }
    EXPECT_EQ (first, (std::vector<Bytes>{stopBytes, songPosition (0)}));

    for (int block = 0; block < 20; ++block)
    {
        buffer.clear();
        sender.process (none, &buffer, 512, 48000.0);
        EXPECT_TRUE (buffer.isEmpty()) << block;
    }
}

TEST (MidiClockSender, NoBufferDoesNothing)
{
    MidiClockSender sender;
    Position running;
    running.setBpm (120.0);
    running.setPpqPosition (0.0);
    running.setIsPlaying (true);
    sender.process (running, nullptr, 512, 48000.0);

    // Still the first block: song position, continue and the first tick.
    juce::MidiBuffer buffer;
    sender.process (running, &buffer, 512, 48000.0);
    std::vector<Bytes> messages;
    for (const auto meta : buffer)
        messages.emplace_back (meta.data, meta.data + meta.numBytes);
    EXPECT_EQ (messages, (std::vector<Bytes>{songPosition (0), continueBytes, clockBytes}));
}

// A transport the sender cannot count by (the literal tick arithmetic would
// divide by zero or overflow), or a block whose messages might outgrow the
// room the caller has, gives nothing and leaves the sender as it was:
// stopped at 2.0 with continue pending.
TEST (MidiClockSender, UnusableTransportGivesNothingAndKeepsTheState)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double infinity = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* name;
        double bpm, ppq, sampleRate;
        int n;
        size_t room = std::numeric_limits<size_t>::max(); // of the buffer, in bytes
    };
    const Case cases[] = {
        {"tempo 0", 0.0, 5.0, 48000.0, 512},
        {"negative tempo", -120.0, 5.0, 48000.0, 512},
        {"tempo not a number", nan, 5.0, 48000.0, 512},
        {"tempo infinite", infinity, 5.0, 48000.0, 512},
        {"tick of half a sample", 240000.0, 5.0, 48000.0, 512},
        {"tick of 0.6 samples", 200000.0, 5.0, 48000.0, 512},
        {"tick beyond 32 bits", 1.0e-6, 5.0, 48000.0, 512},
        {"sample rate 0", 120.0, 5.0, 0.0, 512},
        {"negative sample rate", 120.0, 5.0, -48000.0, 512},
        {"sample rate infinite", 120.0, 5.0, infinity, 512},
        {"position not a number", 120.0, nan, 48000.0, 512},
        {"position infinite", 120.0, infinity, 48000.0, 512},
        {"position too far for a sample count", 120.0, 1.0e15, 48000.0, 512},
        {"empty block", 120.0, 5.0, 48000.0, 0},
        {"negative block", 120.0, 5.0, 48000.0, -512},
        {"a block the buffer's room may not hold", 1200.0, 5.0, 48000.0, 4096, 256},
    };

    const auto messagesOf = [] (MidiClockSender& sender, const Position& p, int n, double rate,
                                size_t room = std::numeric_limits<size_t>::max())
    {
        juce::MidiBuffer buffer;
        buffer.ensureSize (reservedBytes);
        sender.process (p, &buffer, n, rate, room);
        std::vector<Event> out;
        for (const auto meta : buffer)
            out.push_back ({meta.samplePosition, Bytes (meta.data, meta.data + meta.numBytes)});
        return out;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MidiClockSender sender;
        Position stoppedAt2;
        stoppedAt2.setBpm (120.0);
        stoppedAt2.setPpqPosition (2.0);
        ASSERT_EQ (messagesOf (sender, stoppedAt2, 512, 48000.0),
                   (std::vector<Event>{stopAt (0), songPositionAt (0, 8)}));

        Position bad;
        bad.setBpm (c.bpm);
        bad.setPpqPosition (c.ppq);
        bad.setIsPlaying (true);
        bad.setIsLooping (true);
        bad.setLoopPoints (LoopPoints{0.0, 5.0});
        for (int block = 0; block < 3; ++block)
            EXPECT_TRUE (messagesOf (sender, bad, c.n, c.sampleRate, c.room).empty());

        // Not moved, so no second stop; started, so continue at once.
        EXPECT_TRUE (messagesOf (sender, stoppedAt2, 512, 48000.0).empty());
        Position runningAt2 = stoppedAt2;
        runningAt2.setIsPlaying (true);
        EXPECT_EQ (messagesOf (sender, runningAt2, 512, 48000.0),
                   (std::vector<Event>{continueAt (0), {0, clockBytes}}));
    }
}

//==============================================================================
TEST (MidiClockSender, SongPositionIsRoundedUpToASixteenthAndHeldInRange)
{
    struct Case
    {
        double quarterNotes;
        int sixteenths;
    };
    const Case cases[] = {
        {0.0, 0},         {1.3, 6},
        {7.9, 32},        {2.0, 8},
        {32.0, 128},                 // the first value with a most significant byte
        {200.0, 800},                // 0x20, 0x06
        {4095.75, 16383},            // the largest the message carries
        {4096.0, 16383},             // beyond it: held, not wrapped to 0
        {1.0e12, 16383},  {-0.3, 0}, // a count-in before the song's start
        {-100.0, 0},      {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.quarterNotes);
        MidiClockSender sender;
        juce::MidiBuffer buffer;
        sender.sendSongPosition (c.quarterNotes, buffer);
        ASSERT_EQ (buffer.getNumEvents(), 1);
        const auto meta = *buffer.begin();
        EXPECT_EQ (meta.samplePosition, 0);
        EXPECT_EQ (Bytes (meta.data, meta.data + meta.numBytes), songPosition (c.sixteenths));
    }
}

// A count-in: the synthesizer is continued as the song reaches its start,
// the position the song position message told it.
TEST (MidiClockSender, CountInBeforeTheSongStartSendsPositionZeroAndContinuesAtZero)
{
    struct Case
    {
        const char* name;
        std::function<void (Host&)> script;
        std::vector<Event> messages;
    };
    const Case cases[] = {
        {"started two quarter notes before 0",
         [] (Host& h)
         {
             h.locate (-2.0);
             h.play();
             h.run (96000);
         },
         {songPositionAt (0, 0), continueAt (48000)}},
        {"stopped there first",
         [] (Host& h)
         {
             h.locate (-2.0);
             h.run (1000);
             h.play();
             h.run (96000);
         },
         {stopAt (0), songPositionAt (0, 0), continueAt (49000)}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Host host (48000.0, 512);
        c.script (host);
        EXPECT_EQ (host.messagesOtherThanClock(), c.messages);
        const auto first = host.clockSamples().front();
        EXPECT_EQ (host.clockSamples(), every (first, 1000, first + 96000));
    }
}

//==============================================================================
// The allocation guard must see what it is meant to catch: a buffer without
// room grows on the heap. With the room the processor reserves, the same
// busy transport allocates nothing.
TEST (MidiClockSender, ProcessAllocatesNothingWhileTheBufferHasRoom)
{
    const auto busyTransport = [] (Host& h)
    {
        h.locate (3.7);
        h.run (2000);
        h.play();
        h.run (30000);
        h.locate (12.1);
        h.run (30000);
        h.stop();
        h.run (5000);
        h.loop (1.0, 2.0);
        h.locate (1.0);
        h.play();
        h.run (100000);
    };

    Host reserved (48000.0, 4096);
    busyTransport (reserved);
    EXPECT_GT (reserved.events.size(), 100u);
    EXPECT_EQ (reserved.allocationsInProcess, 0u);

    Host withoutRoom (48000.0, 4096, 0);
    busyTransport (withoutRoom);
    EXPECT_EQ (withoutRoom.events, reserved.events);
    EXPECT_GT (withoutRoom.allocationsInProcess, 0u);
}
} // namespace
} // namespace midi_clock_sender_tests
