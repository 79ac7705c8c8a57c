/*
 * Keeps held notes as one bit per channel and pitch, two 64-bit atomic words to a channel. Single
 * notes are set and ended by atomic or/and, so threads changing different notes of one word lose
 * nothing. Passes over several words are no snapshot: notes may change between two loads.
 */
#include "core/HeldNotes.h"

#include "core/MidiBytes.h"

void HeldNotes::followWithEndings (const juce::uint8* data, int size) noexcept
{
    using MidiBytes::allNotesOff, MidiBytes::allSoundOff, MidiBytes::channelMask, MidiBytes::controllerStatus,
        MidiBytes::statusMask;
    follow (data, size);
    if (data == nullptr || size < 3 || (data[0] & statusMask) != controllerStatus ||
        (data[1] != allSoundOff && data[1] != allNotesOff))
        return;
    // Pitches 0-63, then 64-127: status 0xb2 (channel 2) clears words 4 and 5.
    for (int word = 0; word < wordsPerChannel; ++word)
        words[(size_t)((data[0] & channelMask) * wordsPerChannel + word)].store (0);
}

void HeldNotes::set (int channel, int note, bool held) noexcept
{
    if (!juce::isPositiveAndBelow (channel, numChannels) || !juce::isPositiveAndBelow (note, numNotes))
        return;
    // Channel 2, note 70: word 2 * 2 + 1 = 5, bit 6.
    auto& word = words[(size_t)(channel * wordsPerChannel + note / wordBits)];
    const auto bit = (juce::uint64)1 << (note % wordBits);
    if (held)
        word.fetch_or (bit);
    else
        word.fetch_and (~bit);
}

bool HeldNotes::isHeld (int channel, int note) const noexcept
{
    if (!juce::isPositiveAndBelow (channel, numChannels) || !juce::isPositiveAndBelow (note, numNotes))
        return false;
    return (words[(size_t)(channel * wordsPerChannel + note / wordBits)].load() >> (note % wordBits) & 1) != 0;
}

bool HeldNotes::any() const noexcept
{
    for (const auto& word : words)
        if (word.load (std::memory_order_relaxed) != 0)
            return true;
    return false;
}

void HeldNotes::addAll (const HeldNotes& other) noexcept
{
    // Only adds bits, so notes held here stay; an empty word costs no atomic write.
    for (size_t i = 0; i < words.size(); ++i)
        if (const auto bits = other.words[i].load (std::memory_order_relaxed); bits != 0)
            words[i].fetch_or (bits);
}
