// The MIDI waiting for the host: stamps spread over the block, the 500 ms
// window, a block of no samples, overflow, and the room a block may use.
#include "MidiTestSupport.h"
#include "core/HostBoundMidi.h"

#include <atomic>
#include <gtest/gtest.h>
#include <iterator>
#include <thread>

namespace host_bound_midi_tests
{
namespace
{
using vorlix::test::Bytes;
using vorlix::test::ManualClock;

// One event as the host would see it. The comparison covers bytes and position, so a whole block
// can be checked with a single EXPECT_EQ.
struct Handed
{
    Bytes bytes;
    int position;
    bool operator== (const Handed& other) const { return bytes == other.bytes && position == other.position; }
};

std::vector<Handed> handed (const juce::MidiBuffer& buffer)
{
    std::vector<Handed> out;
    // Copies the bytes, because event.data points into the buffer, which is often a temporary that
    // is gone once the caller's statement ends.
    for (const auto event : buffer)
        out.push_back ({Bytes (event.data, event.data + event.numBytes), event.samplePosition});
    return out;
}

std::vector<int> positions (const juce::MidiBuffer& buffer)
{
    std::vector<int> out;
    for (const auto event : buffer)
        out.push_back (event.samplePosition);
    return out;
}

// A HostBoundMidi on a clock set by hand. The clock is declared first because midi is constructed
// from it.
struct Ring
{
    ManualClock clock;
    HostBoundMidi midi{clock};

    // A note on whose note number tells messages apart.
    void addAt (double ms, int note)
    {
        // The clock is set before the add, since a message is stamped with the time at which it is
        // added.
        clock.set (ms);
        const juce::uint8 bytes[] = {0x90, (juce::uint8) (note & 0x7f), 100};
        ASSERT_TRUE (midi.add (bytes, 3));
    }

    // The default room of 1 MiB is far more than these tests fill, so the byte limit plays no part
    // unless a test sets it.
    juce::MidiBuffer block (int numSamples, size_t maxBytes = 1 << 20)
    {
        juce::MidiBuffer buffer;
        midi.handOver (buffer, numSamples, maxBytes);
        return buffer;
    }
};

TEST (HostBoundMidi, SpreadsStampsOverTheBlockRoundingHalfToEven)
{
    struct Case
    {
        const char* what;
        std::vector<double> stamps;
        int numSamples;
        std::vector<int> expected;
    };
    // A message lands at (stamp - first) * numSamples / (last - first + 1). Stamps 1000, 1005 and
    // 1010 over 512 samples give 0, 232.7 and 465.5, so 0, 233 and 465. Two stamps 1 ms apart
    // halve the block: 2.5 goes to 2 and 3.5 to 4. With 400 ms over 32 samples, 31.9 would round
    // to 32, one past the end, hence the clamp to 31.
    const Case cases[] = {
        {"three stamps, factor 512 / 11", {1000, 1005, 1010}, 512, {0, 233, 465}},
        {"one message", {1000}, 512, {0}},
        {"one stamp for all", {1000, 1000, 1000}, 512, {0, 0, 0}},
        {"2.5 rounds down to even", {1000, 1001}, 5, {0, 2}},
        {"3.5 rounds up to even", {1000, 1001}, 7, {0, 4}},
        {"kept inside a one-sample block", {1000, 1001}, 1, {0, 0}},
        {"31.9 clamped to the last sample", {1000, 1400}, 32, {0, 31}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Ring ring;
        for (size_t i = 0; i < c.stamps.size(); ++i)
            ring.addAt (c.stamps[i], (int)i);
        const auto buffer = ring.block (c.numSamples);
        EXPECT_EQ (positions (buffer), c.expected);
        EXPECT_TRUE (ring.block (c.numSamples).isEmpty()); // emptied by the hand-over
    }
}

TEST (HostBoundMidi, OnlyTheLast500MsBeforeTheNewestReachTheHost)
{
    struct Case
    {
        double gap;
        bool kept;
    };
    // The limit is inclusive: a message exactly 500 ms older than the newest is kept, one of 501
    // ms is not. The old message is a note-on, so nothing is sent in its place.
    for (const auto c : {Case{600, false}, Case{501, false}, Case{500, true}, Case{10, true}})
    {
        SCOPED_TRACE (c.gap);
        Ring ring;
        ring.addAt (1000, 1);
        ring.addAt (1000 + c.gap, 2);
        const auto buffer = ring.block (512);
        ASSERT_EQ (buffer.getNumEvents(), c.kept ? 2 : 1);
        EXPECT_EQ (handed (buffer).back().bytes, (Bytes{0x90, 2, 100}));
    }

    // The window counts from the newest message of all, not of each block.
    Ring ring;
    // Measured from 1650, the first message is 650 ms old and goes, though it is just 200 ms older
    // than the second; the second, at 450 ms, stays.
    ring.addAt (1000, 1);
    ring.addAt (1200, 2);
    ring.addAt (1650, 3);
    const auto all = handed (ring.block (100));
    ASSERT_EQ (all.size(), 2u);
    EXPECT_EQ (all[0].bytes[1], 2);
    EXPECT_EQ (all[1].bytes[1], 3);
}

// Messages too old for the host still end there what they ended: the
// note-offs among them, at their own pitch and channel, and each hold
// pedal's last value go first, at the block's start, ahead of what is kept
// (here one message, 600 ms later). A note-on too old ends nothing.
TEST (HostBoundMidi, WhatMessagesTooOldForTheHostEndedStillEndsThere)
{
    struct Case
    {
        const char* name;
        std::vector<Bytes> tooOld;
        Bytes kept;
        std::vector<Bytes> expected;
    };
    const Bytes other{0x91, 30, 100};
    // A note-off comes out as status 0x80 to 0x8f with velocity 0, whatever form it had: a note-on
    // of velocity 0 becomes 0x80, and release velocity 64 becomes 0. Of several values for one
    // pedal the last alone is sent. Controllers 64, 66 and 69 count as pedals; 74 does not and is
    // dropped.
    const Case cases[] = {
        {"a note-off", {{0x90, 60, 100}, {0x80, 60, 0}}, other, {{0x80, 60, 0}, other}},
        {"a note-on of velocity 0", {{0x90, 60, 0}}, other, {{0x80, 60, 0}, other}},
        {"a note-off above note 63 on the last channel", {{0x8f, 100, 64}}, other, {{0x8f, 100, 0}, other}},
        {"a note-off, then the same note kept", {{0x80, 72, 0}}, {0x90, 72, 90}, {{0x80, 72, 0}, {0x90, 72, 90}}},
        {"a note-on alone", {{0x90, 60, 100}}, other, {other}},
        {"the sustain pedal's last value", {{0xb0, 64, 127}, {0xb0, 64, 0}}, other, {{0xb0, 64, 0}, other}},
        {"sostenuto and hold",
         {{0xb2, 66, 0}, {0xb3, 69, 10}, {0xb3, 74, 5}},
         other,
         {{0xb2, 66, 0}, {0xb3, 69, 10}, other}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Ring ring;
        ring.clock.set (1000);
        for (const auto& m : c.tooOld)
            ASSERT_TRUE (ring.midi.add (m.data(), (int)m.size()));
        // 600 ms after the others, so the kept message pushes them all out of the 500 ms window.
        ring.clock.set (1600);
        ASSERT_TRUE (ring.midi.add (c.kept.data(), (int)c.kept.size()));
        std::vector<Handed> expected;
        // The kept message is the first stamp in the window and so also sits at sample 0; the
        // order within the list is what shows that the endings go ahead of it.
        for (const auto& m : c.expected)
            expected.push_back ({m, 0});
        EXPECT_EQ (handed (ring.block (512)), expected);
        EXPECT_TRUE (ring.block (512).isEmpty()) << "handed once";
    }
}

TEST (HostBoundMidi, ABlockOfNoSamplesTakesNothingAndTheNextGetsAll)
{
    Ring ring;
    ring.addAt (1000, 1);
    ring.addAt (1005, 2);
    // With no samples there is no valid position, so zero and negative lengths must leave the
    // messages waiting for the next block.
    EXPECT_TRUE (ring.block (0).isEmpty());
    EXPECT_TRUE (ring.block (-1).isEmpty());
    EXPECT_EQ (ring.block (512).getNumEvents(), 2);
}

TEST (HostBoundMidi, AFullRingLosesItsOldestMessages)
{
    Ring ring;
    constexpr int extra = 10;
    for (int i = 0; i < HostBoundMidi::capacity + extra; ++i)
    {
        // The index is split over the two data bytes, low seven bits first, so messages stay
        // distinct beyond 128. The clock stands still, so none is lost to the time window.
        const juce::uint8 bytes[] = {0x90, (juce::uint8) (i & 0x7f), (juce::uint8) ((i >> 7) & 0x7f)};
        ring.midi.add (bytes, 3);
    }
    const auto all = handed (ring.block (512));
    ASSERT_EQ ((int)all.size(), HostBoundMidi::capacity);
    // Messages 0 to 9 were overwritten, which leaves number 10 as the oldest.
    EXPECT_EQ (all.front().bytes, (Bytes{0x90, extra, 0}));
    const int newest = HostBoundMidi::capacity + extra - 1;
    EXPECT_EQ (all.back().bytes, (Bytes{0x90, (juce::uint8) (newest & 0x7f), (juce::uint8) (newest >> 7)}));
    EXPECT_EQ (ring.midi.overwritten(), (juce::uint64)extra);
}

TEST (HostBoundMidi, ABlockUsesNoMoreRoomThanGivenAndTheRestWaits)
{
    Ring ring;
    constexpr int count = 300;
    for (int i = 0; i < count; ++i)
        ring.addAt (1000 + i / 100, i); // three stamps
    constexpr size_t room = 2048;
    // A message costs its three bytes plus what the buffer stores with each event. Rounding down
    // leaves out a message that would fit only in part.
    const int perBlock = (int)(room / (3 + HostBoundMidi::bufferBytesPerEvent));

    std::vector<int> notes;
    for (int block = 0; block < 2; ++block)
    {
        juce::MidiBuffer buffer;
        EXPECT_EQ (ring.midi.handOver (buffer, 512, room), block == 0 ? perBlock : count - perBlock);
        EXPECT_LE ((size_t)buffer.data.size(), room);
        for (const auto& h : handed (buffer))
            notes.push_back (h.bytes[1]);
    }
    ASSERT_EQ ((int)notes.size(), count);
    // The notes of both blocks run on in the order added, so the cut between them neither loses
    // nor repeats one; message 299, for example, has note 43.
    for (int i = 0; i < count; ++i)
        EXPECT_EQ (notes[(size_t)i], i & 0x7f);
}

TEST (HostBoundMidi, ClearDropsWhatWaitsAndTakesOnlyMessagesOfOneToThreeBytes)
{
    Ring ring;
    ring.addAt (1000, 1);
    ring.midi.clear();
    ring.addAt (1001, 2);
    // The note added before clear() must not come back, and the one after it, being alone, sits at
    // sample 0.
    EXPECT_EQ (handed (ring.block (64)), (std::vector<Handed>{{{0x90, 2, 100}, 0}}));

    const juce::uint8 sysEx[] = {0xf0, 0x01, 0x35, 0xf7};
    // A refused message must also leave nothing behind: the hand-over below yields the program
    // change alone.
    EXPECT_FALSE (ring.midi.add (sysEx, 4));
    EXPECT_FALSE (ring.midi.add (sysEx, 0));
    const juce::uint8 programChange[] = {0xc0, 5};
    EXPECT_TRUE (ring.midi.add (programChange, 2));
    EXPECT_EQ (handed (ring.block (64)), (std::vector<Handed>{{{0xc0, 5}, 0}}));
}

// Whatever the writers added, the host gets the bytes a MIDI buffer keeps
// of it (a channel message cut to its status's length, a stray data byte
// nothing), in order and at its place, also behind events the buffer held.
TEST (HostBoundMidi, TheHostGetsWhatItsBufferKeepsOfEachMessage)
{
    const Bytes messages[] = {
        {0x90, 60, 100},    {0xc0, 5, 0x7f}, {0xd0, 0x40, 0x41}, {0xb0, 1},     {0xf8},
        {0xf8, 0xfa, 0xfc}, {0x40},          {0xf2, 1, 2},       {0xe0, 0, 64}, {0x80, 60},
    };
    // The held event is at sample 3, so new messages have to go before it, after it and, for
    // message 3, behind it at the same sample.
    for (const bool heldEvents : {false, true})
    {
        SCOPED_TRACE (heldEvents ? "buffer held events" : "empty buffer");
        Ring ring;
        juce::MidiBuffer expected, buffer;
        const juce::uint8 first[] = {0xb0, 7, 100};
        if (heldEvents)
        {
            expected.addEvent (first, 3, 3);
            buffer.addEvent (first, 3, 3);
        }
        for (size_t i = 0; i < std::size (messages); ++i)
        {
            ring.clock.set (1000.0 + (double)i);
            ASSERT_TRUE (ring.midi.add (messages[i].data(), (int)messages[i].size()));
            // 10 stamps over 10 samples: message i at sample i.
            expected.addEvent (messages[i].data(), (int)messages[i].size(), (int)i);
        }
        // The result counts messages taken from the ring, not events stored: the stray data byte
        // {0x40} is among the ten although the buffer keeps nothing of it.
        EXPECT_EQ (ring.midi.handOver (buffer, (int)std::size (messages), 1 << 20), (int)std::size (messages));
        EXPECT_EQ (handed (buffer), handed (expected));
        EXPECT_EQ (buffer.data.size(), expected.data.size());
    }
}

TEST (HostBoundMidi, WritersOnManyThreadsAndOneReaderLoseAndTearNothing)
{
    // Each writer adds note ons on a channel of its own; every message the
    // reader gets is whole, and every one is either handed over or counted
    // as overwritten.
    ManualClock clock;
    // The clock never moves here, so no message grows too old and overwriting is the one way to
    // lose any.
    HostBoundMidi midi (clock);
    constexpr int writers = 3, perWriter = 20000;
    std::atomic<int> running{writers};
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w)
        threads.emplace_back (
            [&, w]
            {
                for (int i = 0; i < perWriter; ++i)
                {
                    // The channel names the writer and the third byte is fixed, so the reader can
                    // tell a mixed-up message by its status or its last byte.
                    const juce::uint8 bytes[] = {(juce::uint8) (0x90 | w), (juce::uint8) (i & 0x7f), 1};
                    midi.add (bytes, 3);
                }
                --running;
            });

    juce::uint64 received = 0;
    juce::MidiBuffer buffer;
    // Nine bytes hold one event: JUCE's four-byte position and two-byte length, then the three
    // message bytes. The buffer thus has room for a full ring.
    buffer.ensureSize (HostBoundMidi::capacity * 9);
    for (bool more = true; more;)
    {
        // Read before the hand-over, not after it. Once this sees 0, every add has finished, so
        // the pass that follows collects the rest; read afterwards, it could miss messages added
        // between the hand-over and the check.
        more = running.load() > 0;
        buffer.clear();
        midi.handOver (buffer, 1 << 20, (size_t)HostBoundMidi::capacity * 9);
        for (const auto event : buffer)
        {
            ASSERT_EQ (event.numBytes, 3);
            const int w = event.data[0] & 0x0f;
            ASSERT_LT (w, writers);
            ASSERT_EQ (event.data[0] & 0xf0, 0x90);
            ASSERT_EQ (event.data[2], 1);
            ++received;
        }
    }
    for (auto& t : threads)
        t.join();
    // The 60000 messages added must all be accounted for: a lost one makes the sum too small, one
    // handed over twice makes it too large.
    EXPECT_EQ (received + midi.overwritten(), (juce::uint64)writers * perWriter);
}
} // namespace
} // namespace host_bound_midi_tests
