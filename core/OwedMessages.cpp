#include "core/OwedMessages.h"

OwedMessages::OwedMessages() noexcept
{
    for (auto& channel : controllers)
        for (auto& value : channel)
            value.store (noValue, std::memory_order_relaxed);
    for (auto& due : noteOffDue)
        due.store (noDue, std::memory_order_relaxed);
    for (auto& due : controllerDue)
        due.store (noDue, std::memory_order_relaxed);
}

void OwedMessages::keepEarliest (std::atomic<double>& due, double candidate) noexcept
{
    auto current = due.load (std::memory_order_relaxed);
    while (candidate < current && ! due.compare_exchange_weak (current, candidate, std::memory_order_relaxed))
    {
    }
}

int OwedMessages::controllerPlace (int controller) noexcept
{
    for (size_t i = 0; i < heldControllers.size(); ++i)
        if (heldControllers[i] == controller)
            return (int) i;
    return -1;
}

void OwedMessages::dropped (const juce::uint8* data, size_t size, double due) noexcept
{
    if (data == nullptr || size < 2 || data[0] >= systemStatus)
        return;
    const int group = data[0] & statusMask;
    const int channel = data[0] & channelMask;
    if (group == programChangeStatus || (size >= 3 && group == controllerStatus && data[1] == bankSelectLsb))
        programOwed.store (true, std::memory_order_relaxed);
    if (size < 3)
        return;
    if (group == controllerStatus && data[1] == volumeController)
        volumeOwed.store (true, std::memory_order_relaxed);

    const bool noteOff = group == noteOffStatus || (group == noteOnStatus && data[2] == 0);
    if (noteOff)
    {
        const int note = data[1] & sevenBits;
        keepEarliest (noteOffDue[(size_t) (channel * numNotes + note)], due);
        noteOffs[(size_t) (channel * wordsPerChannel + note / wordBits)].fetch_or ((juce::uint64) 1 << (note % wordBits),
                                                                                  std::memory_order_relaxed);
    }
    else if (group == controllerStatus && controllerPlace (data[1]) >= 0)
    {
        keepEarliest (controllerDue[(size_t) channel], due);
        controllers[(size_t) channel][(size_t) controllerPlace (data[1])].store ((juce::uint8) (data[2] & sevenBits),
                                                                               std::memory_order_relaxed);
    }
    else
    {
        return;
    }
    channelMessagesOwed.store (true, std::memory_order_release);
}

void OwedMessages::droppedParameter (int parameterId) noexcept
{
    if (juce::isPositiveAndBelow (parameterId, numParameters))
        parameters[(size_t) (parameterId / wordBits)].fetch_or ((juce::uint64) 1 << (parameterId % wordBits),
                                                                 std::memory_order_relaxed);
}

OwedMessages::Repair OwedMessages::take()
{
    Repair taken;
    taken.program = programOwed.exchange (false);
    taken.volume = volumeOwed.exchange (false);
    for (size_t word = 0; word < parameters.size(); ++word)
        for (auto bits = parameters[word].exchange (0); bits != 0; bits &= bits - 1)
            taken.parameterIds.push_back ((int) word * wordBits + __builtin_ctzll (bits));
    return taken;
}

void OwedMessages::emitNoteOffs (int channel, int word, juce::uint64 bits, const Emit& emit)
{
    for (; bits != 0; bits &= bits - 1)
    {
        const int note = word * wordBits + __builtin_ctzll (bits);
        noteOffDue[(size_t) (channel * numNotes + note)].store (noDue, std::memory_order_relaxed);
        const juce::uint8 off[] = { (juce::uint8) (noteOffStatus | channel), (juce::uint8) note, 0 };
        emit (off, (int) sizeof (off));
    }
}

void OwedMessages::emitController (int channel, int place, const Emit& emit, double before)
{
    if (controllerDue[(size_t) channel].load (std::memory_order_relaxed) >= before)
        return; // nothing owed from before the message
    const auto value = controllers[(size_t) channel][(size_t) place].exchange (noValue, std::memory_order_relaxed);
    if (value == noValue)
        return;
    const juce::uint8 bytes[] = { (juce::uint8) (controllerStatus | channel), heldControllers[(size_t) place], value };
    emit (bytes, (int) sizeof (bytes));
}

void OwedMessages::forEachOwedBefore (double due, const juce::uint8* data, int size, const Emit& emit)
{
    // Only a channel message (not a piece of a SysEx) has anything owed before it.
    if (data == nullptr || size < 2 || data[0] < noteOffStatus || data[0] >= systemStatus)
        return;
    const int group = data[0] & statusMask;
    const int channel = data[0] & channelMask;
    // A channel-wide ending owed goes before anything later on its channel.
    for (size_t place = 0; place < heldControllers.size(); ++place)
        if (heldControllers[place] >= firstChannelWideEnding)
            emitController (channel, (int) place, emit, due);
    if (group == noteOnStatus || group == noteOffStatus || group == polyPressureStatus)
    {
        const int note = data[1] & sevenBits;
        const auto bit = (juce::uint64) 1 << (note % wordBits);
        auto& word = noteOffs[(size_t) (channel * wordsPerChannel + note / wordBits)];
        if ((word.load (std::memory_order_relaxed) & bit) != 0 && noteOffDue[(size_t) (channel * numNotes + note)].load() < due
            && (word.fetch_and (~bit, std::memory_order_relaxed) & bit) != 0)
            emitNoteOffs (channel, note / wordBits, bit, emit);
    }
    else if (group == controllerStatus && size >= 3)
    {
        if (const int place = controllerPlace (data[1]); place >= 0)
            emitController (channel, place, emit, due);
    }
}

void OwedMessages::forEachOwed (const Emit& emit)
{
    // Cleared first: a drop noted meanwhile is owed again.
    channelMessagesOwed.store (false, std::memory_order_relaxed);
    for (int channel = 0; channel < numChannels; ++channel)
    {
        for (int word = 0; word < wordsPerChannel; ++word)
            emitNoteOffs (channel, word, noteOffs[(size_t) (channel * wordsPerChannel + word)].exchange (0, std::memory_order_acq_rel), emit);
        for (size_t place = 0; place < heldControllers.size(); ++place)
            emitController (channel, (int) place, emit);
        controllerDue[(size_t) channel].store (noDue, std::memory_order_relaxed);
    }
}
