// The scheduler's record format: every kind of record, written as a sender
// writes it (on an audio thread or not) and read back as the sending thread
// reads it, keeps its due time, its bytes, its piece size, its parameter
// fields and the mark of the thread that wrote it.
#include "core/AudioThread.h"
#include "core/SchedulerRecord.h"

#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace scheduler_record_tests
{
namespace
{
using Bytes = std::vector<juce::uint8>;

// What decode found, in order, one entry per message.
struct Decoded
{
    // Fields that a kind of message does not carry stay at zero. One comparison of the whole
    // struct therefore also catches a value delivered in the wrong field.
    std::string what; // "message", "parameter" or "sysEx"
    double due = 0.0;
    int chunkSize = 0;
    int parameterId = 0, nrpnNumber = 0, value = 0, channel = 0;
    Bytes bytes;

    // Due times are compared exactly: a record has to bring back the same double, not a rounded
    // one.
    bool operator== (const Decoded& o) const
    {
        return what == o.what && due == o.due && chunkSize == o.chunkSize && parameterId == o.parameterId &&
               nrpnNumber == o.nrpnNumber && value == o.value && channel == o.channel && bytes == o.bytes;
    }
};

// Lets GoogleTest print both sides of a failed comparison in words. It sits in the namespace of
// Decoded so that argument-dependent lookup finds it.
std::ostream& operator<< (std::ostream& out, const Decoded& d)
{
    out << d.what << " due " << d.due << " chunk " << d.chunkSize << " parameter " << d.parameterId << "/"
        << d.nrpnNumber << "=" << d.value << " ch " << d.channel << " bytes";
    for (const auto b : d.bytes)
        out << ' ' << (int)b;
    return out;
}

// Turns the visitor's callbacks into a flat list in the order they arrive. The initializers go by
// position, so they must follow the order in which Decoded declares its fields.
struct Recorder final : SchedulerRecord::Visitor
{
    std::vector<Decoded> found;
    void message (double due, Bytes&& bytes) override
    {
        found.push_back ({"message", due, 0, 0, 0, 0, 0, std::move (bytes)});
    }
    void parameter (double due, int parameterId, int nrpnNumber, int value, int channel) override
    {
        found.push_back ({"parameter", due, 0, parameterId, nrpnNumber, value, channel, {}});
    }
    void sysEx (double due, int chunkSize, Bytes&& bytes) override
    {
        found.push_back ({"sysEx", due, chunkSize, 0, 0, 0, 0, std::move (bytes)});
    }
};

// Builds a SysEx message whose data bytes count upwards, so lost or shifted bytes are noticed. The
// mask keeps them below 0x80: byte 127 is 127 and byte 128 is 0. The size must be at least 2 to
// hold both F0 and F7.
Bytes sysEx (size_t size)
{
    Bytes b (size, 0x11);
    b.front() = 0xf0;
    b.back() = 0xf7;
    for (size_t i = 1; i + 1 < size; ++i)
        b[i] = (juce::uint8) (i & 0x7f);
    return b;
}

struct Case
{
    const char* name;
    // This is the size passed to tryPush, and the write function has to fill exactly that much.
    // The test checks it by looking for unread bytes after decoding.
    size_t recordBytes;
    std::function<void (MidiEventFifo::Writer&)> write; // the test's own: no hot path here
    juce::uint8 kind;
    std::vector<Decoded> expected;
};

// The two longer messages differ in size for a reason: 40 bytes are sent whole inside an events
// record or from the heap, and 300 bytes are sent in pieces.
const Bytes noteOn{0x91, 60, 100}, clock{0xf8}, longMessage = sysEx (40), dump = sysEx (300);

// The table is built anew for each pass of the test. The heap cases allocate inside their write
// function, so each push hands over a vector of its own.
std::vector<Case> cases()
{
    using R = SchedulerRecord;
    // Negative due times and a negative parameter value are included to show that signs survive.
    // For the heap kind, the piece size picks the callback: 32 arrives as sysEx, and 0 arrives as
    // an ordinary message.
    return {
        {"one message, put",
         R::oneMessageBytes (3),
         [] (auto& w) { R::putOneMessage (w, 12.5, noteOn.data(), 3); },
         R::eventsRecord,
         {{"message", 12.5, 0, 0, 0, 0, 0, noteOn}}},
        {"one real-time message, put",
         R::oneMessageBytes (1),
         [] (auto& w) { R::putOneMessage (w, -3.0, clock.data(), 1); },
         R::eventsRecord,
         {{"message", -3.0, 0, 0, 0, 0, 0, clock}}},
        {"one message, written in memory first",
         R::oneMessageBytes (3),
         [] (auto& w)
         {
             // Writing into plain memory and then putting the bytes must give the same record as
             // putOneMessage does directly.
             juce::uint8 record[64];
             R::writeOneMessage (record, 7.0, noteOn.data(), 3);
             w.put (record, R::oneMessageBytes (3));
         },
         R::eventsRecord,
         {{"message", 7.0, 0, 0, 0, 0, 0, noteOn}}},
        {"a run of three, written in memory",
         R::eventsHeaderBytes + R::messageBytes (3) + R::messageBytes (1) + R::messageBytes (40),
         [] (auto& w)
         {
             juce::uint8 record[256];
             // The space for the header is left free and filled last, with the count of messages
             // that followed. Each writeMessage returns its own size, so used ends as the total,
             // which must equal the size stated for the case.
             size_t used = R::eventsHeaderBytes;
             used += R::writeMessage (record + used, 1.0, noteOn.data(), 3);
             used += R::writeMessage (record + used, 2.0, clock.data(), 1);
             used += R::writeMessage (record + used, 3.0, longMessage.data(), 40);
             R::writeEventsHeader (record, 3);
             w.put (record, used);
         },
         R::eventsRecord,
         {{"message", 1.0, 0, 0, 0, 0, 0, noteOn},
          {"message", 2.0, 0, 0, 0, 0, 0, clock},
          {"message", 3.0, 0, 0, 0, 0, 0, longMessage}}},
        {"a buffer's events, put",
         R::eventsHeaderBytes + R::messageBytes (1) + R::messageBytes (3),
         [] (auto& w)
         {
             // Written straight to the queue, the header has to come first, so the number of
             // messages must be known beforehand.
             R::putEventsHeader (w, 2);
             R::putMessage (w, 0.25, clock.data(), 1);
             R::putMessage (w, 0.5, noteOn.data(), 3);
         },
         R::eventsRecord,
         {{"message", 0.25, 0, 0, 0, 0, 0, clock}, {"message", 0.5, 0, 0, 0, 0, 0, noteOn}}},
        {"a parameter change",
         R::parameterBytes,
         [] (auto& w) { R::putParameter (w, 99.0, 4095, 16383, -2, 16); },
         R::parameterRecord,
         {{"parameter", 99.0, 0, 4095, 16383, -2, 16, {}}}},
        {"a SysEx message in pieces",
         R::sysExBytes (300),
         [] (auto& w) { R::putSysEx (w, 5.0, 64, dump.data(), 300); },
         R::sysExRecord,
         {{"sysEx", 5.0, 64, 0, 0, 0, 0, dump}}},
        {"a SysEx message on the heap",
         R::heapBytes,
         [] (auto& w) { R::putHeap (w, 8.0, 32, new Bytes (dump)); },
         R::heapRecord,
         {{"sysEx", 8.0, 32, 0, 0, 0, 0, dump}}},
        {"a long message on the heap, sent whole",
         R::heapBytes,
         [] (auto& w) { R::putHeap (w, 9.0, 0, new Bytes (longMessage)); },
         R::heapRecord,
         {{"message", 9.0, 0, 0, 0, 0, 0, longMessage}}},
    };
}

TEST (SchedulerRecord, EveryKindReadsBackAsWrittenWithTheWritersMark)
{
    for (const bool onAudioThread : {false, true})
    {
        for (const auto& c : cases())
        {
            SCOPED_TRACE (std::string (c.name) + (onAudioThread ? ", on an audio thread" : ""));
            MidiEventFifo fifo (256);
            {
                // The scope can't be a plain local because half the passes must run without it.
                // The surrounding block ends it before the drain, so the mark read back was set
                // while writing and doesn't reflect the reading thread.
                std::optional<AudioThread::Scope> pass;
                if (onAudioThread)
                    pass.emplace();
                ASSERT_TRUE (fifo.tryPush (c.recordBytes, [&] (MidiEventFifo::Writer& w) { c.write (w); }));
            }
            Recorder recorder;
            // Staying empty shows that drain never called the reader, which a default of 0 could
            // not tell apart from a real byte.
            std::optional<juce::uint8> marked;
            size_t unread = 0;
            fifo.drain (
                [&] (MidiEventFifo::Reader& r)
                {
                    // The first byte holds the kind and the writer's mark together. It is taken
                    // off here and passed to decode, which reads on from the byte behind it.
                    marked = r.get<juce::uint8>();
                    SchedulerRecord::decode (r, *marked, recorder);
                    unread = r.remaining();
                });
            ASSERT_TRUE (marked.has_value());
            // The kind has to come out the same with the mark set or not, since the loop runs both
            // ways.
            EXPECT_EQ (SchedulerRecord::kindOf (*marked), c.kind);
            // A heap record is never an audio thread's: it would allocate.
            EXPECT_EQ (SchedulerRecord::isFromAudioThread (*marked),
                       onAudioThread && c.kind != SchedulerRecord::heapRecord);
            EXPECT_EQ (recorder.found, c.expected);
            EXPECT_EQ (unread, 0u) << "the record's size and its contents disagree";
        }
    }
}

// What the scheduler looks into when an audio thread's record is dropped:
// a copy of the record, its messages and a parameter change's id.
TEST (SchedulerRecord, ACopiedRecordShowsItsMessagesAndParameter)
{
    using R = SchedulerRecord;
    MidiEventFifo fifo (256);
    ASSERT_TRUE (fifo.tryPush (R::eventsHeaderBytes + R::messageBytes (3) + R::messageBytes (1),
                               [] (MidiEventFifo::Writer& w)
                               {
                                   R::putEventsHeader (w, 2);
                                   R::putMessage (w, 4.0, noteOn.data(), 3);
                                   R::putMessage (w, 6.0, clock.data(), 1);
                               }));
    ASSERT_TRUE (
        fifo.tryPush (R::parameterBytes, [] (MidiEventFifo::Writer& w) { R::putParameter (w, 1.0, 321, 9, 8, 2); }));
    ASSERT_TRUE (fifo.tryPush (R::sysExBytes (300),
                               [] (MidiEventFifo::Writer& w) { R::putSysEx (w, 1.0, 16, dump.data(), 300); }));

    std::vector<Bytes> copies;
    fifo.drain (
        [&] (MidiEventFifo::Reader& r)
        {
            // The room is large enough for the first two records and far too small for the
            // 300-byte message. A returned size of 0 then makes an empty copy.
            juce::uint8 room[64];
            const auto marked = r.get<juce::uint8>();
            // The kind byte has already been read, so copy needs it as an argument besides the
            // reader.
            const auto size = R::copy (r, marked, room, sizeof (room));
            copies.emplace_back (room, room + size);
        });
    ASSERT_EQ (copies.size(), 3u);

    std::vector<Decoded> messages;
    // The callback gets a pointer and a size, so the bytes are put into a vector of their own for
    // the comparison.
    R::forEachMessage (copies[0].data(), copies[0].size(),
                       [&] (double due, const juce::uint8* data, int size) {
                           messages.push_back ({"message", due, 0, 0, 0, 0, 0, Bytes (data, data + size)});
                       });
    EXPECT_EQ (messages,
               (std::vector<Decoded>{{"message", 4.0, 0, 0, 0, 0, 0, noteOn}, {"message", 6.0, 0, 0, 0, 0, 0, clock}}));

    int parameterId = 0;
    ASSERT_TRUE (R::parameterIdOf (copies[1].data(), copies[1].size(), parameterId));
    EXPECT_EQ (parameterId, 321);
    // One byte and a double end before the id begins. The function must report failure there and
    // not read past the given size.
    EXPECT_FALSE (R::parameterIdOf (copies[1].data(), 1 + sizeof (double), parameterId)) << "too short to hold one";

    EXPECT_TRUE (copies[2].empty()) << "a record longer than the room is not copied";
}
} // namespace
} // namespace scheduler_record_tests
