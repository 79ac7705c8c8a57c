/*
 * Reads senders' records back, either straight from the ring or, for a parameter id, from a record
 * held whole in memory. The kind byte is already off the ring when decode or copy runs, so both
 * take it as an argument and read only what follows it. The ring carries no field markers: the
 * reads must keep the order and the types of the header's put functions.
 */
#include "core/SchedulerRecord.h"

#include <memory>

bool SchedulerRecord::parameterIdOf (const juce::uint8* record, size_t size, int& parameterId) noexcept
{
    juce::int32 id;
    if (size < 1 + sizeof (double) + sizeof (id))
        return false;
    // The id lies at offset 9, after the kind byte and an 8-byte due time, where an int32 may be
    // misaligned, so it is copied out.
    std::memcpy (&id, record + 1 + sizeof (double), sizeof (id));
    parameterId = id;
    return true;
}

void SchedulerRecord::decode (MidiEventFifo::Reader& r, juce::uint8 marked, Visitor& visitor)
{
    switch (kindOf (marked))
    {
    case eventsRecord:
        for (auto count = r.get<juce::uint32>(); count > 0; --count)
        {
            const auto due = r.get<double>();
            std::vector<juce::uint8> bytes (r.get<juce::uint32>());
            r.get (bytes.data(), bytes.size());
            visitor.message (due, std::move (bytes));
        }
        break;
    case parameterRecord:
    {
        const auto due = r.get<double>();
        const int parameterId = r.get<juce::int32>();
        const int nrpnNumber = r.get<juce::int32>();
        const int value = r.get<juce::int32>();
        const int channel = r.get<juce::int32>();
        visitor.parameter (due, parameterId, nrpnNumber, value, channel);
        break;
    }
    case sysExRecord:
    {
        const auto due = r.get<double>();
        const auto chunkSize = (int)r.get<juce::uint32>();
        std::vector<juce::uint8> bytes (r.get<juce::uint32>());
        r.get (bytes.data(), bytes.size());
        visitor.sysEx (due, chunkSize, std::move (bytes));
        break;
    }
    case heapRecord:
    {
        const auto due = r.get<double>();
        const auto chunkSize = (int)r.get<juce::uint32>();
        // Owns the vector from here on, so it is freed even if the visitor throws.
        const std::unique_ptr<std::vector<juce::uint8>> bytes (r.get<std::vector<juce::uint8>*>());
        if (chunkSize > 0)
            visitor.sysEx (due, chunkSize, std::move (*bytes));
        else
            visitor.message (due, std::move (*bytes));
        break;
    }
    default:
        break;
    }
}

size_t SchedulerRecord::copy (MidiEventFifo::Reader& r, juce::uint8 marked, juce::uint8* into, size_t room) noexcept
{
    // Adds the kind byte, which the reader has already passed. The room is checked before any
    // read, so after a 0 the record can still be decoded.
    const auto size = r.remaining() + 1;
    if (size > room)
        return 0;
    into[0] = marked;
    r.get (into + 1, size - 1);
    return size;
}
