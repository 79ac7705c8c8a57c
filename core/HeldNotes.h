#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>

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
    // changes nothing.
    void follow (const juce::uint8* data, int size) noexcept;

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
    template <typename End>
    void endAll (End&& end) noexcept
    {
        for (int channel = 0; channel < numChannels; ++channel)
            for (int word = 0; word < wordsPerChannel; ++word)
                for (auto bits = words[(size_t) (channel * wordsPerChannel + word)].exchange (0); bits != 0; bits &= bits - 1)
                    end (channel, word * wordBits + __builtin_ctzll (bits));
    }

private:
    static constexpr int wordBits = 64;
    static constexpr int wordsPerChannel = numNotes / wordBits;

    std::array<std::atomic<juce::uint64>, numChannels * wordsPerChannel> words {};
};
