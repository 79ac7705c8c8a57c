#pragma once

#include "core/AudioThread.h"
#include "core/MidiEventFifo.h"

#include <cstring>
#include <vector>

// The records senders hand over to MidiOutScheduler's sending thread through
// its ring: how each kind is laid out, written on the sender's thread (an
// audio thread's included: inline, without allocating) and read back on the
// sending thread. Both sides live here so that they cannot drift apart.
//
// Each record starts with its kind, marked when an audio thread handed it
// over (fromAudioThread). Then:
//   events     a count, then per message its due time, its size and its bytes
//   parameter  the due time, then parameter id, NRPN number, value, channel
//   sysEx      the due time, the piece size, the size and the bytes
//   heap       the due time, the piece size (0: a message sent whole) and a
//              pointer to its bytes on the heap, which the reader frees (never
//              from an audio thread)
// repairRecord never travels in the ring: it marks the sending thread's own
// queue entry for the messages it owes.
class SchedulerRecord
{
public:
    enum Kind : juce::uint8
    {
        eventsRecord = 1,
        parameterRecord,
        sysExRecord,
        heapRecord,
        repairRecord
    };

    static constexpr juce::uint8 fromAudioThread = 0x80;

    // The kind byte as the calling thread hands a record over.
    static juce::uint8 mark (Kind kind) noexcept
    {
        return (juce::uint8) (kind | (AudioThread::isCurrent() ? fromAudioThread : 0));
    }
    static juce::uint8 kindOf (juce::uint8 marked) noexcept { return (juce::uint8) (marked & ~fromAudioThread); }
    static bool isFromAudioThread (juce::uint8 marked) noexcept { return (marked & fromAudioThread) != 0; }

    //==========================================================================
    // Writing.

    static constexpr size_t eventsHeaderBytes = 1 + sizeof (juce::uint32);
    static constexpr size_t perEventBytes = sizeof (double) + sizeof (juce::uint32);
    // One message's part of an events record.
    static constexpr size_t messageBytes (int size) noexcept { return perEventBytes + (size_t)size; }
    // An events record of one message.
    static constexpr size_t oneMessageBytes (int size) noexcept { return eventsHeaderBytes + messageBytes (size); }
    static constexpr size_t sysExBytes (int size) noexcept
    {
        return 1 + sizeof (double) + 2 * sizeof (juce::uint32) + (size_t)size;
    }
    static constexpr size_t heapBytes =
        1 + sizeof (double) + sizeof (juce::uint32) + sizeof (std::vector<juce::uint8>*);
    static constexpr size_t parameterBytes = 1 + sizeof (double) + 4 * sizeof (juce::int32);

    // An events record put together in memory of the caller's (to be copied
    // into the ring in one piece): its kind and count at the start...
    static void writeEventsHeader (juce::uint8* record, juce::uint32 count) noexcept
    {
        record[0] = mark (eventsRecord);
        std::memcpy (record + 1, &count, sizeof (count));
    }
    // ... and one message at `at`; returns the bytes written.
    static size_t writeMessage (juce::uint8* at, double due, const juce::uint8* data, int size) noexcept
    {
        const auto length = (juce::uint32)size;
        std::memcpy (at, &due, sizeof (due));
        std::memcpy (at + sizeof (due), &length, sizeof (length));
        std::memcpy (at + perEventBytes, data, (size_t)size);
        return messageBytes (size);
    }
    // An events record of one message, oneMessageBytes (size) long.
    static void writeOneMessage (juce::uint8* record, double due, const juce::uint8* data, int size) noexcept
    {
        writeEventsHeader (record, 1);
        writeMessage (record + eventsHeaderBytes, due, data, size);
    }

    // The same, written straight into the ring.
    static void putEventsHeader (MidiEventFifo::Writer& w, juce::uint32 count) noexcept
    {
        w.put (mark (eventsRecord));
        w.put (count);
    }
    static void putMessage (MidiEventFifo::Writer& w, double due, const juce::uint8* data, int size) noexcept
    {
        w.put (due);
        w.put ((juce::uint32)size);
        w.put (data, (size_t)size);
    }
    static void putOneMessage (MidiEventFifo::Writer& w, double due, const juce::uint8* data, int size) noexcept
    {
        putEventsHeader (w, 1);
        putMessage (w, due, data, size);
    }

    static void putSysEx (MidiEventFifo::Writer& w, double due, int chunkSize, const juce::uint8* data,
                          int size) noexcept
    {
        w.put (mark (sysExRecord));
        w.put (due);
        w.put ((juce::uint32)chunkSize);
        w.put ((juce::uint32)size);
        w.put (data, (size_t)size);
    }

    static void putHeap (MidiEventFifo::Writer& w, double due, int chunkSize, std::vector<juce::uint8>* bytes) noexcept
    {
        w.put ((juce::uint8)heapRecord); // never from an audio thread
        w.put (due);
        w.put ((juce::uint32)chunkSize);
        w.put (bytes);
    }

    static void putParameter (MidiEventFifo::Writer& w, double due, int parameterId, int nrpnNumber, int value,
                              int channel) noexcept
    {
        w.put (mark (parameterRecord));
        w.put (due);
        w.put ((juce::int32)parameterId);
        w.put ((juce::int32)nrpnNumber);
        w.put ((juce::int32)value);
        w.put ((juce::int32)channel);
    }

    //==========================================================================
    // Reading a record held whole in memory (gathered, or copied out of the
    // ring), its kind byte first.

    // Calls handle (due, bytes, size) for each message of an events record.
    template <typename Handle> static void forEachMessage (const juce::uint8* record, size_t bytes, Handle&& handle)
    {
        for (size_t at = eventsHeaderBytes; at + perEventBytes <= bytes;)
        {
            double due;
            juce::uint32 length;
            std::memcpy (&due, record + at, sizeof (due));
            std::memcpy (&length, record + at + sizeof (due), sizeof (length));
            at += perEventBytes;
            handle (due, record + at, (int)length);
            at += length;
        }
    }

    // A parameter record's parameter id; false when the record is too short.
    static bool parameterIdOf (const juce::uint8* record, size_t size, int& parameterId) noexcept;

    //==========================================================================
    // Reading the ring, on the sending thread, once the kind byte (marked)
    // is read.

    // What decode finds in a record, each as it comes.
    class Visitor
    {
    public:
        // A message sent whole: one of an events record's, or one on the heap.
        virtual void message (double due, std::vector<juce::uint8>&& bytes) = 0;
        virtual void parameter (double due, int parameterId, int nrpnNumber, int value, int channel) = 0;
        virtual void sysEx (double due, int chunkSize, std::vector<juce::uint8>&& bytes) = 0;

    protected:
        ~Visitor() = default;
    };

    // Reads the rest of the record; bytes on the heap are taken (and freed).
    static void decode (MidiEventFifo::Reader& r, juce::uint8 marked, Visitor& visitor);

    // Copies the whole record, its kind byte first, into `into`: its size,
    // or 0 (nothing read) when it needs more than `room`.
    static size_t copy (MidiEventFifo::Reader& r, juce::uint8 marked, juce::uint8* into, size_t room) noexcept;

    SchedulerRecord() = delete;
};
