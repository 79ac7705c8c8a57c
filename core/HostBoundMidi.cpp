#include "core/HostBoundMidi.h"

#include "core/MidiBytes.h"
#include "core/Prefetch.h"
#include "core/RoundHalfEven.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr juce::uint64 mask = (juce::uint64)HostBoundMidi::capacity - 1;
static_assert ((HostBoundMidi::capacity & (HostBoundMidi::capacity - 1)) == 0, "capacity is a power of two");

// One event in 64 bits: the stamp in the low half, then the size and the
// three bytes.
constexpr int sizeShift = 32;
constexpr int firstByteShift = 40;
constexpr int bitsPerByte = 8;
constexpr juce::uint64 byteMask = 0xff;
constexpr juce::uint64 stampMask = 0xffffffff;

juce::uint64 packEvent (juce::uint32 stamp, const juce::uint8* data, int size) noexcept
{
    auto event = (juce::uint64)stamp | ((juce::uint64)size << sizeShift);
    for (int i = 0; i < size; ++i)
        event |= (juce::uint64)data[i] << (firstByteShift + bitsPerByte * i);
    return event;
}

juce::uint32 stampOf (juce::uint64 event) noexcept
{
    return (juce::uint32) (event & stampMask);
}
int sizeOf (juce::uint64 event) noexcept
{
    return (int)((event >> sizeShift) & byteMask);
}

// The length a juce::MidiBuffer keeps of a channel message (the status byte
// decides it, the size given only caps it); 0 for anything else, which goes
// through addEvent.
int channelMessageLength (const juce::uint8* data, int size) noexcept
{
    if (!MidiBytes::isChannelMessage (data[0]))
        return 0;
    return juce::jmin (size, juce::MidiMessage::getMessageLengthFromFirstByte (data[0]));
}

// Milliseconds from a to b on a counter that wraps.
int msBetween (juce::uint32 a, juce::uint32 b) noexcept
{
    return (int)(juce::int32) (b - a);
}

// The sequence a slot holds while message index is being written, and once it is.
juce::uint64 writing (juce::uint64 index) noexcept
{
    return 2 * index + 1;
}
juce::uint64 written (juce::uint64 index) noexcept
{
    return 2 * index + 2;
}
} // namespace

HostBoundMidi::HostBoundMidi (MidiOutScheduler::Clock& c)
    : clock (c), slots (new Slot[(size_t)capacity]), taken ((size_t)capacity)
{
    owedPedals.fill (noValue);
}

void HostBoundMidi::oweEnding (juce::uint64 event) noexcept
{
    using MidiBytes::channelMask, MidiBytes::sevenBits, MidiBytes::statusMask;
    using MidiBytes::controllerStatus, MidiBytes::noteOffStatus, MidiBytes::noteOnStatus;
    if (sizeOf (event) < 3)
        return;
    const auto byte = [event] (int i) { return (int)((event >> (firstByteShift + bitsPerByte * i)) & byteMask); };
    const int group = byte (0) & statusMask, channel = byte (0) & channelMask;
    if (group == noteOffStatus || (group == noteOnStatus && byte (2) == 0))
    {
        owedNoteOffs.set (channel, byte (1) & sevenBits, true);
        endingsOwed = true;
        return;
    }
    if (group != controllerStatus)
        return;
    for (size_t p = 0; p < pedals.size(); ++p)
    {
        if (byte (1) == pedals[p])
        {
            owedPedals[(size_t)channel * pedals.size() + p] = (juce::uint8) (byte (2) & sevenBits);
            endingsOwed = true;
        }
    }
}

int HostBoundMidi::handOwedEndings (juce::MidiBuffer& dest, size_t maxBytes, size_t& used, bool& all,
                                    HeldNotes* heard) noexcept
{
    using MidiBytes::controllerStatus, MidiBytes::noteOffStatus;
    constexpr size_t cost = bufferBytesPerEvent + maxMessageBytes;
    int count = 0;
    all = true;
    const auto add = [&] (juce::uint8 status, juce::uint8 first, juce::uint8 second)
    {
        if (used + cost > maxBytes)
            return all = false;
        const juce::uint8 bytes[] = {status, first, second};
        dest.addEvent (bytes, (int)sizeof (bytes), 0);
        if (heard != nullptr)
            heard->follow (bytes, (int)sizeof (bytes));
        used += cost;
        ++count;
        return true;
    };
    owedNoteOffs.endAll (
        [&] (int channel, int note)
        {
            if (!add ((juce::uint8) (noteOffStatus | channel), (juce::uint8)note, 0))
                owedNoteOffs.set (channel, note, true); // the next block's
        });
    for (size_t i = 0; i < owedPedals.size(); ++i)
    {
        const auto channel = (int)(i / pedals.size());
        if (owedPedals[i] != noValue &&
            add ((juce::uint8) (controllerStatus | channel), pedals[i % pedals.size()], owedPedals[i]))
            owedPedals[i] = noValue;
    }
    endingsOwed = !all;
    return count;
}

juce::uint32 HostBoundMidi::stampNow() const
{
    return (juce::uint32) (juce::int64)std::floor (clock.nowMs());
}

void HostBoundMidi::write (juce::uint32 stamp, const juce::uint8* data, int size)
{
    const auto i = writeIndex.load (std::memory_order_relaxed);
    auto& slot = slots[i & mask];
    // A reader that sees the new event (acquire) sees the slot marked as
    // being written too: the event's release store orders the mark before it.
    slot.sequence.store (writing (i), std::memory_order_relaxed);
    slot.event.store (packEvent (stamp, data, size), std::memory_order_release);
    slot.sequence.store (written (i), std::memory_order_release);
    writeIndex.store (i + 1, std::memory_order_release);
}

bool HostBoundMidi::add (const juce::uint8* data, int size)
{
    if (data == nullptr || size < 1 || size > maxMessageBytes)
        return false;
    const std::lock_guard<std::mutex> guard (writeLock);
    write (stampNow(), data, size);
    return true;
}

void HostBoundMidi::addAll (const Message* messages, int count)
{
    const std::lock_guard<std::mutex> guard (writeLock);
    const auto stamp = stampNow();
    for (int i = 0; i < count; ++i)
        if (messages[i].size >= 1 && messages[i].size <= maxMessageBytes)
            write (stamp, messages[i].bytes, messages[i].size);
}

void HostBoundMidi::clear()
{
    const std::lock_guard<std::mutex> guard (writeLock);
    discardBefore.store (writeIndex.load (std::memory_order_relaxed), std::memory_order_release);
}

void HostBoundMidi::prefetch() const noexcept
{
    Prefetch::forRead (&writeIndex);
    constexpr int slotsPerLine = 64 / (int)sizeof (Slot);
    for (int i = 0; i < prefetchMessages; i += slotsPerLine)
        Prefetch::forRead (&slots[(readIndex + (juce::uint64)i) & mask]);
}

int HostBoundMidi::handOver (juce::MidiBuffer& dest, int numSamples, size_t maxBytes, HeldNotes* heard)
{
    if (numSamples <= 0)
        return 0;

    const auto end = writeIndex.load (std::memory_order_acquire);
    auto from = std::max (readIndex, discardBefore.load (std::memory_order_acquire));
    if (end - from > (juce::uint64)capacity)
    {
        lost += end - capacity - from;
        from = end - capacity;
    }

    int count = 0;
    for (auto i = from; i < end; ++i)
    {
        auto& slot = slots[i & mask];
        // A sequence lock read: the event's acquire load keeps the second
        // look at the sequence after it, so a writer that took the slot
        // meanwhile shows there.
        const auto before = slot.sequence.load (std::memory_order_acquire);
        const auto event = slot.event.load (std::memory_order_acquire);
        const auto after = slot.sequence.load (std::memory_order_relaxed);
        if (before != written (i) || after != before)
        {
            ++lost; // a writer a whole ring ahead took the slot meanwhile
            continue;
        }
        taken[(size_t)count++] = {i, event};
    }
    readIndex = end;
    if (count == 0 && !endingsOwed)
        return 0;

    // Only the traffic of the last keepMs before the newest message; what
    // the older messages ended is owed.
    int first = 0;
    if (count > 0)
    {
        const auto newest = stampOf (taken[(size_t)count - 1].event);
        for (; msBetween (stampOf (taken[(size_t)first].event), newest) > keepMs; ++first)
            oweEnding (taken[(size_t)first].event);
    }
    size_t used = 0;
    int owedHanded = 0;
    if (endingsOwed)
    {
        bool all = true;
        owedHanded = handOwedEndings (dest, maxBytes, used, all, heard);
        if (!all)
        {
            if (first < count)
                readIndex = taken[(size_t)first].index; // they wait behind what was owed
            return owedHanded;
        }
    }

    // As much as the host's buffer takes without growing; the rest waits.
    int last = first;
    for (; last < count; ++last)
    {
        const auto cost = (size_t)sizeOf (taken[(size_t)last].event) + bufferBytesPerEvent;
        if (used + cost > maxBytes)
            break;
        used += cost;
    }
    if (last < count)
        readIndex = taken[(size_t)last].index;
    if (last == first)
        return owedHanded;

    const auto firstStamp = stampOf (taken[(size_t)first].event);
    const auto span = msBetween (firstStamp, stampOf (taken[(size_t)last - 1].event));
    const double factor = (double)numSamples / ((double)span + 1.0);
    // The positions never fall (stamps only grow), so into an empty buffer
    // each event goes at its end: addEvent would look through every event
    // before it for its place, and make room by moving and zeroing.
    const bool append = dest.isEmpty();
    for (int k = first; k < last; ++k)
    {
        const auto event = taken[(size_t)k].event;
        const auto position = roundHalfEven (factor * (double)msBetween (firstStamp, stampOf (event)));
        const int sample = juce::jlimit (0, numSamples - 1, (int)position);
        const int size = sizeOf (event);
        juce::uint8 record[bufferBytesPerEvent + maxMessageBytes];
        auto* bytes = record + bufferBytesPerEvent;
        // All three, whatever the size: those beyond it are packed as 0
        // and never read, and a fixed count needs no loop.
        for (int b = 0; b < maxMessageBytes; ++b)
            bytes[b] = (juce::uint8) ((event >> (firstByteShift + bitsPerByte * b)) & byteMask);
        if (heard != nullptr)
            heard->follow (bytes, size);
        const int length = append ? channelMessageLength (bytes, size) : 0;
        if (length == 0)
        {
            dest.addEvent (bytes, size, sample);
            continue;
        }
        // The buffer's own layout: position, size, bytes.
        const auto lengthField = (juce::uint16)length;
        std::memcpy (record, &sample, sizeof (juce::int32));
        std::memcpy (record + sizeof (juce::int32), &lengthField, sizeof (lengthField));
        dest.data.addArray (static_cast<const juce::uint8*> (record), (int)bufferBytesPerEvent + length);
    }
    return owedHanded + last - first;
}
