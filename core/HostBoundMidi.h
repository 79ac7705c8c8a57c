#pragma once

#include "core/HeldNotes.h"
#include "core/MidiBytes.h"
#include "core/MidiOutScheduler.h"

#include <array>
#include <atomic>
#include <juce_audio_basics/juce_audio_basics.h>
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
//   the host: older messages are dropped when the block takes them. What
//   they ended still ends in the host: the note-offs among them, and the
//   last value of each hold pedal (64, 66, 69), go first, ahead of the
//   messages kept (a note-off to a note the host no longer holds is
//   harmless, a note it never hears end is not).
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
    static constexpr int capacity = 4096; // messages; a power of two
    static constexpr int keepMs = 500;
    static constexpr int maxMessageBytes = 3;
    // What one event costs in a juce::MidiBuffer beside its bytes: its
    // sample position and its size.
    static constexpr size_t bufferBytesPerEvent = sizeof (juce::int32) + sizeof (juce::uint16);

    struct Message
    {
        juce::uint8 size = 0;
        juce::uint8 bytes[maxMessageBytes]{};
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
    // even and kept inside the block, behind what the older ones ended (at
    // position 0). At most maxBytes of dest's storage are used; what does
    // not fit waits (the messages kept wait while anything the older ones
    // ended does). A block of 0 samples takes nothing. Returns the number of
    // messages handed over. heard, when given, follows each of them
    // (HeldNotes::follow) as it goes into dest: the notes the host heard
    // start and end.
    int handOver (juce::MidiBuffer& dest, int numSamples, size_t maxBytes, HeldNotes* heard = nullptr);

    // The reader early in its block: starts fetching what handOver reads
    // first, the write position and the slots of the next prefetchMessages
    // messages, which other threads wrote last (see Prefetch).
    void prefetch() const noexcept;
    static constexpr int prefetchMessages = 16;

    // Messages that the writers overwrote before a block took them.
    juce::uint64 overwritten() const noexcept { return lost.load(); }
    // The reader: more waits than the ring holds, so that the oldest
    // messages are lost unread (whatever they ended included).
    bool overflowing() const noexcept
    {
        const auto from = std::max (readIndex, discardBefore.load (std::memory_order_acquire));
        return writeIndex.load (std::memory_order_acquire) - from > (juce::uint64)capacity;
    }

private:
    struct Slot
    {
        std::atomic<juce::uint64> sequence{0};
        std::atomic<juce::uint64> event{0};
    };

    struct Taken
    {
        juce::uint64 index;
        juce::uint64 event;
    };

    juce::uint32 stampNow() const;
    void write (juce::uint32 stamp, const juce::uint8* data, int size);
    // A message too old for the host: what it ends is owed.
    void oweEnding (juce::uint64 event) noexcept;
    // What is owed into dest at position 0, within maxBytes (used counts
    // them); returns how many, and whether all went.
    int handOwedEndings (juce::MidiBuffer& dest, size_t maxBytes, size_t& used, bool& all, HeldNotes* heard) noexcept;

    MidiOutScheduler::Clock& clock;
    std::unique_ptr<Slot[]> slots;

    std::mutex writeLock;
    std::atomic<juce::uint64> writeIndex{0};
    std::atomic<juce::uint64> discardBefore{0};
    std::atomic<juce::uint64> lost{0};

    juce::uint64 readIndex = 0; // the reader's own
    std::vector<Taken> taken;   // the reader's scratch, allocated once

    // The reader's own: what messages too old for the host ended there and
    // is still to be handed over. The pedals' values by channel and pedal
    // (noValue: none).
    static constexpr int numChannels = 16;
    static constexpr std::array<juce::uint8, 3> pedals{MidiBytes::sustainPedal, MidiBytes::sostenutoPedal,
                                                       MidiBytes::holdPedal};
    static constexpr juce::uint8 noValue = 0xff;
    HeldNotes owedNoteOffs;
    std::array<juce::uint8, numChannels * pedals.size()> owedPedals;
    bool endingsOwed = false;

    JUCE_DECLARE_NON_COPYABLE (HostBoundMidi)
};
