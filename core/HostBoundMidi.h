#pragma once

#include "core/MidiOutScheduler.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

// MIDI waiting for the host: what the synthesizer sends in thru-to-host
// mode, recalls announced to the host, and the keyboard strip's wheels.
// Each message of up to three bytes is stamped with the millisecond clock
// when it is added; the audio thread hands them to the host once per block,
// spread over the block by their stamps.
//
// Writers (the MIDI input and message threads) are serialised among
// themselves by a lock of their own; the one reader, the audio thread,
// takes no lock, allocates nothing and makes no system call. Each slot is
// a pair of atomics read as a sequence lock, so the reader never sees half
// a message.
//
// Bounds:
// - Only the traffic of the last keepMs before the newest message reaches
//   the host: older messages are dropped when the block takes them.
// - capacity messages wait at most. When more arrive before a block takes
//   them, the oldest are overwritten: the newest traffic matters most, as
//   with the keepMs rule, and the writers never wait for the audio thread.
//   A controller 123 fanned out to 128 note offs goes in as one run, so a
//   full ring loses the oldest note offs, never a run's own.
// - A block hands over at most the bytes a host's buffer can take without
//   growing (handOver's maxBytes); the rest waits for the next block.
class HostBoundMidi
{
public:
    static constexpr int capacity = 4096;     // messages; a power of two
    static constexpr int keepMs = 500;
    static constexpr int maxMessageBytes = 3;
    // What one event costs in a juce::MidiBuffer beside its bytes: its
    // sample position and its size.
    static constexpr size_t bufferBytesPerEvent = sizeof (juce::int32) + sizeof (juce::uint16);

    struct Message
    {
        juce::uint8 size = 0;
        juce::uint8 bytes[maxMessageBytes] {};
    };

    explicit HostBoundMidi (MidiOutScheduler::Clock& clock);

    //==========================================================================
    // Writers (any thread but the audio thread).

    // Adds one message stamped now; false (and nothing added) for a message
    // of no bytes or more than three.
    bool add (const juce::uint8* data, int size);
    // Adds a run of messages under one stamp, in order.
    void addAll (const Message* messages, int count);
    // Everything added so far is gone.
    void clear();

    //==========================================================================
    // The reader (the audio thread, one at a time).

    // Empties what waits into dest for a block of numSamples samples: the
    // messages of the last keepMs before the newest, each at the position
    // numSamples / (last - first + 1) * (stamp - first), rounded half to
    // even and kept inside the block. At most maxBytes of dest's storage are
    // used; what does not fit waits. A block of 0 samples takes nothing.
    // Returns the number of messages handed over.
    int handOver (juce::MidiBuffer& dest, int numSamples, size_t maxBytes);

    // The reader early in its block: starts fetching what handOver reads
    // first, the write position and the slots of the next prefetchMessages
    // messages, which other threads wrote last (see Prefetch).
    void prefetch() const noexcept;
    static constexpr int prefetchMessages = 16;

    // Messages that the writers overwrote before a block took them.
    juce::uint64 overwritten() const noexcept { return lost.load(); }

private:
    struct Slot
    {
        std::atomic<juce::uint64> sequence { 0 };
        std::atomic<juce::uint64> event { 0 };
    };

    struct Taken
    {
        juce::uint64 index;
        juce::uint64 event;
    };

    juce::uint32 stampNow() const;
    void write (juce::uint32 stamp, const juce::uint8* data, int size);

    MidiOutScheduler::Clock& clock;
    std::unique_ptr<Slot[]> slots;

    std::mutex writeLock;
    std::atomic<juce::uint64> writeIndex { 0 };
    std::atomic<juce::uint64> discardBefore { 0 };
    std::atomic<juce::uint64> lost { 0 };

    juce::uint64 readIndex = 0;  // the reader's own
    std::vector<Taken> taken;    // the reader's scratch, allocated once

    JUCE_DECLARE_NON_COPYABLE (HostBoundMidi)
};
