#pragma once

#include <array>
#include <atomic>
#include <juce_core/juce_core.h>

// The notes one direction of thru has started and not yet ended, by channel
// and pitch: the same pitch held on two channels is two notes, each ended on
// its own. Any thread; no lock, no allocation.
class HeldNotes
{
public:
    static constexpr int numChannels = 16;
    static constexpr int numNotes = 128;

    // A message that passed thru: a note-on (velocity above 0) holds its
    // note, a note-off or a note-on of velocity 0 ends it; anything else
    // changes nothing. Inline: a block follows every message it passes on
    // or hands over.
    void follow (const juce::uint8* data, int size) noexcept
    {
        // Note-off and note-on (0x80-0x9f) share their top three bits.
        constexpr juce::uint8 noteStatusMask = 0xe0, noteStatus = 0x80, noteOnBit = 0x10, channelMask = 0x0f,
                              sevenBits = 0x7f;
        if (data == nullptr || size < 3 || (data[0] & noteStatusMask) != noteStatus)
            return;
        const int note = data[1] & sevenBits;
        auto& word = words[(size_t)((data[0] & channelMask) * wordsPerChannel + note / wordBits)];
        const auto bit = (juce::uint64)1 << (note % wordBits);
        if ((data[0] & noteOnBit) != 0 && data[2] != 0)
            word.fetch_or (bit);
        else
            word.fetch_and (~bit);
    }

    // channel 0-15.
    void set (int channel, int note, bool held) noexcept;
    bool isHeld (int channel, int note) const noexcept;
    bool any() const noexcept;
    // Every note other holds is held here too.
    void addAll (const HeldNotes& other) noexcept;
    // A message that passed: as follow, and all notes off (123) or all sound
    // off (120) ends every note of its channel.
    void followWithEndings (const juce::uint8* data, int size) noexcept;

    // Every held note, each handed to end (channel 0-15, note) once, and
    // forgotten.
    template <typename End> void endAll (End&& end) noexcept
    {
        for (int channel = 0; channel < numChannels; ++channel)
            for (int word = 0; word < wordsPerChannel; ++word)
                for (auto bits = words[(size_t)(channel * wordsPerChannel + word)].exchange (0); bits != 0;
                     bits &= bits - 1)
                    end (channel, word * wordBits + __builtin_ctzll (bits));
    }

private:
    static constexpr int wordBits = 64;
    static constexpr int wordsPerChannel = numNotes / wordBits;

    std::array<std::atomic<juce::uint64>, numChannels * wordsPerChannel> words{};
};
