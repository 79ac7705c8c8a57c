#pragma once

#include "core/MidiBytes.h"

#include <array>
#include <atomic>
#include <juce_core/juce_core.h>
#include <type_traits>
#include <vector>

// What messages dropped on their way to the synthesizer leave owed, and the
// repair of it. Two kinds:
//
// - Messages whose loss leaves a note sounding or a controller held: a
//   note-off, a hold pedal (sustain 64, sostenuto 66, hold 69) and the
//   channel-wide endings (all sound off 120, reset all controllers 121, all
//   notes off 123). The sending thread sends them again itself: all of them
//   once the output keeps up (sendAll), and one of them sooner, right
//   before anything handed over after it on the same note (channel and
//   pitch) or the same controller (channel and number), or anything at all
//   on its channel for a channel-wide ending (sendBefore): so the note-off
//   sent again never ends a note played after it, and a pedal's later value
//   is the one that stays.
//   What was handed over before such a drop and leaves only after it would
//   undo it: a note-on whose note-off, or whose channel's all notes off or
//   all sound off, was dropped after it; a pedal's value whose later value,
//   or whose channel's reset, was dropped after it. Its owed message leaves
//   after it, sent again should it have left already (a note-on let go
//   after its own note-off was sent again would sound for ever).
// - Parameter changes, program changes (or bank selects) and volume changes:
//   the owner sends their latest values again once told (take).
//
// Which came first is told by the order in which messages were handed over
// (MidiEventFifo::Reader::order), not by when they are due: two messages of
// one sender may be due at the same moment.
//
// Noting a drop takes no lock and allocates nothing (an audio thread drops);
// the rest runs on the sending thread (sendBefore, sendAll) or any thread
// but an audio thread (take).
class OwedMessages
{
public:
    static constexpr int numParameters = 1024;

    // A place in the order of hand-over: what was handed over before a drop
    // has a smaller one than the drop, what was handed over after it one no
    // smaller.
    using Order = juce::uint64;

    OwedMessages() noexcept = default;

    OwedMessages (const OwedMessages&) = delete;
    OwedMessages& operator= (const OwedMessages&) = delete;

    // One dropped message of one to three bytes, and its place in the order.
    void dropped (const juce::uint8* data, size_t size, Order at) noexcept;
    void droppedParameter (int parameterId) noexcept;

    // What the owner repairs: the parameter changes (each id once), whether
    // a program change or bank select, or a volume change, was among the
    // drops. Forgotten here.
    struct Repair
    {
        std::vector<int> parameterIds;
        bool program = false;
        bool volume = false;
    };
    Repair take();

    // Whether a message of the first kind is owed (one load).
    bool anyToSend() const noexcept { return channelMessagesOwed.load (std::memory_order_acquire); }

    // Sending thread, for the message data handed over at `at`, right before
    // it leaves: hands write (bytes, size) each owed message dropped before
    // it on its note, its controller or its channel, once; and what was
    // dropped after it and it would undo is owed again, to leave after it
    // (see above).
    template <typename Write> void sendBefore (Order at, const juce::uint8* data, int size, Write&& write)
    {
        if (at >= latestDrop.load (std::memory_order_acquire) && !anyToSend())
            return; // nothing dropped after it, nothing owed
        examine (at, data, size, {&write, &call<Write>});
    }

    // Sending thread: every owed message of the first kind, each once.
    template <typename Write> void sendAll (Write&& write)
    {
        if (anyToSend())
            forEachOwed ({&write, &call<Write>});
    }

private:
    static constexpr int numChannels = 16;
    static constexpr int numNotes = 128;
    static constexpr int wordBits = 64;

    // The controllers whose loss leaves something held, and their places:
    // the hold pedals, then the channel-wide endings.
    static constexpr std::array<juce::uint8, 6> heldControllers{
        MidiBytes::sustainPedal, MidiBytes::sostenutoPedal,      MidiBytes::holdPedal,
        MidiBytes::allSoundOff,  MidiBytes::resetAllControllers, MidiBytes::allNotesOff};
    static constexpr int firstChannelWideEnding = MidiBytes::allSoundOff;
    static int controllerPlace (int controller) noexcept;

    // What one note or controller owes, in one word so that the sending
    // thread decides on it in one step while drops go on: whether it is
    // owed, the value owed (a controller's), and the order of its latest
    // drop (0: none).
    static constexpr juce::uint64 owedBit = (juce::uint64)1 << 63;
    static constexpr int valueShift = 56;
    static constexpr juce::uint64 valueMask = (juce::uint64)MidiBytes::sevenBits << valueShift;
    static constexpr juce::uint64 orderMask = ((juce::uint64)1 << valueShift) - 1;
    using Slot = std::atomic<juce::uint64>;

    struct Emit
    {
        void* context;
        void (*function) (void*, const juce::uint8*, int);
        void operator() (const juce::uint8* bytes, int size) const { function (context, bytes, size); }
    };
    template <typename Write> static void call (void* write, const juce::uint8* bytes, int size)
    {
        (*static_cast<std::remove_reference_t<Write>*> (write)) (bytes, size);
    }

    void mark (Slot& slot, Order at, int value) noexcept;
    // For a message handed over at `at`: sends what the slot owes from
    // drops before it (message: the owed message's first two bytes). A drop
    // after it stays owed, and is owed again when the message undoes it.
    void settle (Slot& slot, Order at, bool undoes, const juce::uint8* message, const Emit& emit);
    static bool takeOwed (Slot& slot, juce::uint64& state) noexcept;
    void examine (Order at, const juce::uint8* data, int size, const Emit& emit);
    void forEachOwed (const Emit& emit);

    Slot& noteSlot (int channel, int note) noexcept { return notes[(size_t)(channel * numNotes + note)]; }

    std::array<Slot, numChannels * numNotes> notes{};
    std::array<std::array<Slot, heldControllers.size()>, numChannels> controllers{};
    // The latest order of any drop of the first kind: what was handed over
    // at or after it has nothing to fear (one load on the sending thread).
    std::atomic<Order> latestDrop{0};
    std::atomic<bool> channelMessagesOwed{false};

    std::array<std::atomic<juce::uint64>, numParameters / wordBits> parameters{};
    std::atomic<bool> programOwed{false};
    std::atomic<bool> volumeOwed{false};
};
