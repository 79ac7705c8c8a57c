/*
 * Turns what was lost on the way out back into messages, with one atomic word for each note and
 * each held controller of a channel. A drop goes through dropped to mark, which writes the slot
 * first and raises channelMessagesOwed last; the sending thread reads slots back through settle
 * (from examine) or takeOwed (from forEachOwed). Compare-exchange loops let a drop land in the
 * middle of a read without being lost. A slot keeps its latest order and value after its message
 * was sent, so that settle can owe it again. Parameter, program and volume drops bypass the slots:
 * they set bits and flags that take empties.
 */
#include "core/OwedMessages.h"

#include <algorithm>

namespace
{
using MidiBytes::bankSelectLsb;
using MidiBytes::channelMask;
using MidiBytes::controllerStatus;
using MidiBytes::noteOffStatus;
using MidiBytes::noteOnStatus;
using MidiBytes::polyPressureStatus;
using MidiBytes::programChangeStatus;
using MidiBytes::resetAllControllers;
using MidiBytes::sevenBits;
using MidiBytes::statusMask;
using MidiBytes::systemStatus;
using MidiBytes::volumeController;
} // namespace

// The index returned is also the column in controllers: sustain gives 0, all notes off 5, and
// volume -1, which callers read as nothing held.
int OwedMessages::controllerPlace (int controller) noexcept
{
    for (size_t i = 0; i < heldControllers.size(); ++i)
        if (heldControllers[i] == controller)
            return (int)i;
    return -1;
}

// Slots only move forward in order, even when drops are noted out of order. With order 10 and
// value 127 held, a drop at 12 with value 0 leaves 12 and 0; one at 11 noted after that changes
// neither, but still sets the owed bit.
void OwedMessages::mark (Slot& slot, Order at, int value) noexcept
{
    // The order shares the word with the value and the owed bit, so it is capped at 56 bits; a
    // larger one would spill into them.
    at = std::min (at, orderMask);
    auto state = slot.load (std::memory_order_relaxed);
    for (;;)
    {
        const auto latest = state & orderMask;
        // The value of the drop handed over last is the one owed.
        const auto owedValue = at >= latest ? (juce::uint64) (value & sevenBits) << valueShift : state & valueMask;
        const auto next = owedBit | owedValue | std::max (latest, at);
        if (slot.compare_exchange_weak (state, next, std::memory_order_acq_rel, std::memory_order_relaxed))
            break;
    }
    // Raised but never lowered: sendBefore skips examine on the strength of this number, so a drop
    // with a smaller order must not hide a newer one.
    auto latest = latestDrop.load (std::memory_order_relaxed);
    while (latest < at &&
           !latestDrop.compare_exchange_weak (latest, at, std::memory_order_release, std::memory_order_relaxed))
    {
    }
    // A read-modify-write: the sending thread that clears the flag sees
    // every slot marked before it, whichever drop it reads the flag from.
    channelMessagesOwed.exchange (true, std::memory_order_acq_rel);
}

void OwedMessages::dropped (const juce::uint8* data, size_t size, Order at) noexcept
{
    // Lets through only messages that start with a channel status byte, 0x80 to 0xEF, and have at
    // least one data byte.
    if (data == nullptr || size < 2 || data[0] < noteOffStatus || data[0] >= systemStatus)
        return;
    const int group = data[0] & statusMask;
    const int channel = data[0] & channelMask;
    if (group == programChangeStatus || (size >= 3 && group == controllerStatus && data[1] == bankSelectLsb))
        programOwed.store (true, std::memory_order_relaxed);
    // A program change has two bytes and is dealt with above; everything below reads data[2].
    if (size < 3)
        return;
    if (group == controllerStatus && data[1] == volumeController)
        volumeOwed.store (true, std::memory_order_relaxed);

    // A note-on with velocity 0 is a note-off in MIDI and marks the same slot. The release
    // velocity is not kept: the note-off goes out again with 0. A lost note-on with a velocity
    // leaves nothing sounding, so it marks nothing.
    if (group == noteOffStatus || (group == noteOnStatus && data[2] == 0))
        mark (noteSlot (channel, data[1] & sevenBits), at, 0);
    else if (const int place = group == controllerStatus ? controllerPlace (data[1]) : -1; place >= 0)
        mark (controllers[(size_t)channel][(size_t)place], at, data[2]);
}

// One bit per id, so repeats cost nothing: id 130 sets bit 2 of word 2. Ids outside 0 to 1023 are
// ignored.
void OwedMessages::droppedParameter (int parameterId) noexcept
{
    if (juce::isPositiveAndBelow (parameterId, numParameters))
        parameters[(size_t)(parameterId / wordBits)].fetch_or ((juce::uint64)1 << (parameterId % wordBits),
                                                               std::memory_order_relaxed);
}

OwedMessages::Repair OwedMessages::take()
{
    Repair taken;
    taken.program = programOwed.exchange (false);
    taken.volume = volumeOwed.exchange (false);
    // Each word is emptied by one exchange, so a drop noted meanwhile falls into this take or the
    // next. bits & (bits - 1) clears the lowest set bit: word 2 holding binary 101 gives ids 128
    // and 130.
    for (size_t word = 0; word < parameters.size(); ++word)
        for (auto bits = parameters[word].exchange (0); bits != 0; bits &= bits - 1)
            taken.parameterIds.push_back ((int)word * wordBits + __builtin_ctzll (bits));
    return taken;
}

// On true, state is the word as it was before the owed bit was cleared, so the caller can still
// read the value from it.
bool OwedMessages::takeOwed (Slot& slot, juce::uint64& state) noexcept
{
    // The drop's order stays: a message handed over before it that leaves
    // later still owes it again.
    state = slot.load (std::memory_order_acquire);
    while ((state & owedBit) != 0)
        if (slot.compare_exchange_weak (state, state & ~owedBit, std::memory_order_acq_rel, std::memory_order_acquire))
            return true;
    return false;
}

// Take a slot whose latest drop is at 20. A note-on at 25 sends the owed note-off first and clears
// the bit. A note-on at 15 sends nothing, but leaves the note-off owed, setting the bit again if
// it was already sent. Another message at 15 that undoes nothing changes nothing.
void OwedMessages::settle (Slot& slot, Order at, bool undoes, const juce::uint8* message, const Emit& emit)
{
    auto state = slot.load (std::memory_order_acquire);
    for (;;)
    {
        // Strictly greater, because a message handed over after a drop may carry the same order;
        // equal orders count as dropped before it. An untouched slot has order 0 and returns at
        // the owed test below.
        if ((state & orderMask) > at)
        {
            // Dropped after it: it stays owed, and if the message undoes it,
            // it is owed again whether or not it has left (it must follow).
            if (!undoes || (state & owedBit) != 0)
                return;
            if (slot.compare_exchange_weak (state, state | owedBit, std::memory_order_acq_rel,
                                            std::memory_order_acquire))
            {
                // Raised after the slot, as in mark, so that forEachOwed finds the bit once it has
                // cleared the flag.
                channelMessagesOwed.exchange (true, std::memory_order_acq_rel);
                return;
            }
            // The failed exchange reloaded state, and a new drop may have changed the order or the
            // bit, so every test runs again.
            continue;
        }
        if ((state & owedBit) == 0)
            return;
        if (slot.compare_exchange_weak (state, state & ~owedBit, std::memory_order_acq_rel, std::memory_order_acquire))
            break;
        // A drop came meanwhile: look again.
    }
    const juce::uint8 bytes[] = {message[0], message[1], (juce::uint8) ((state & valueMask) >> valueShift)};
    emit (bytes, (int)sizeof (bytes));
}

// Emits only what must precede the message; sending the message itself is left to the caller.
// Channel-wide endings are settled first, then the message's own note or pedal. A channel-wide
// ending that is itself about to leave meets its own slot in the loop.
void OwedMessages::examine (Order at, const juce::uint8* data, int size, const Emit& emit)
{
    // Only a channel message (not a piece of a SysEx) has anything owed before it.
    if (data == nullptr || size < 2 || data[0] < noteOffStatus || data[0] >= systemStatus)
        return;
    const int group = data[0] & statusMask;
    const int channel = data[0] & channelMask;
    const bool noteOn = group == noteOnStatus && size >= 3 && data[2] > 0;
    const int place = group == controllerStatus && size >= 3 ? controllerPlace (data[1]) : -1;
    // Works because the three pedals have lower numbers than all sound off (120), the lowest of
    // the endings.
    const bool pedal = place >= 0 && heldControllers[(size_t)place] < firstChannelWideEnding;

    // A channel-wide ending owed goes before anything later on its channel;
    // a note-on undoes all notes off and all sound off, a pedal's value a
    // reset of the controllers.
    for (size_t p = 0; p < heldControllers.size(); ++p)
    {
        const int controller = heldControllers[p];
        if (controller < firstChannelWideEnding)
            continue;
        const bool undoes = controller == resetAllControllers ? pedal : noteOn;
        const juce::uint8 ending[] = {(juce::uint8) (controllerStatus | channel), (juce::uint8)controller};
        settle (controllers[(size_t)channel][p], at, undoes, ending, emit);
    }
    // Poly pressure counts as well, since it acts on the same pitch, but only a sounding note-on
    // undoes a note-off.
    if (group == noteOnStatus || group == noteOffStatus || group == polyPressureStatus)
    {
        const int note = data[1] & sevenBits;
        const juce::uint8 noteOff[] = {(juce::uint8) (noteOffStatus | channel), (juce::uint8)note};
        settle (noteSlot (channel, note), at, noteOn, noteOff, emit);
    }
    else if (pedal)
    {
        const juce::uint8 controller[] = {(juce::uint8) (controllerStatus | channel), heldControllers[(size_t)place]};
        settle (controllers[(size_t)channel][(size_t)place], at, true, controller, emit);
    }
}

// Looks at all 16 * (128 + 6) = 2144 slots, hence the flag as a gate. settle never lowers that
// flag, so a pass may find nothing left to send.
void OwedMessages::forEachOwed (const Emit& emit)
{
    // Cleared first: a drop noted meanwhile is owed again.
    if (!channelMessagesOwed.exchange (false, std::memory_order_acq_rel))
        return;
    juce::uint64 state;
    for (int channel = 0; channel < numChannels; ++channel)
    {
        for (int note = 0; note < numNotes; ++note)
        {
            if (!takeOwed (noteSlot (channel, note), state))
                continue;
            const juce::uint8 off[] = {(juce::uint8) (noteOffStatus | channel), (juce::uint8)note, 0};
            emit (off, (int)sizeof (off));
        }
        for (size_t place = 0; place < heldControllers.size(); ++place)
        {
            if (!takeOwed (controllers[(size_t)channel][place], state))
                continue;
            const juce::uint8 bytes[] = {(juce::uint8) (controllerStatus | channel), heldControllers[place],
                                         (juce::uint8) ((state & valueMask) >> valueShift)};
            emit (bytes, (int)sizeof (bytes));
        }
    }
}
