#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The instrument build's MIDI clock: timing clock (24 per quarter note),
// song position, stop and continue for the synthesizer, derived block by
// block from the host's transport. It never sends start: a synthesizer told
// to continue from the song position follows the host wherever it starts.
//
// Runs on the audio thread only. process allocates nothing as long as the
// buffer has room for the block's messages, and takes no lock.
class MidiClockSender
{
public:
    static constexpr int ticksPerQuarterNote = 24;
    static constexpr int sixteenthsPerQuarterNote = 4;
    static constexpr int largestSongPosition = 16383; // 14 bits of sixteenths

    MidiClockSender();
    ~MidiClockSender();

    // Adds the block's clock messages to the buffer, each at its sample
    // position within the block of n samples. The position is the host's
    // transport at the block's start.
    //
    // A tempo or sample rate that is not above 0, a tick that rounds below
    // one sample, a position that is not a finite number, an empty block or
    // no buffer: nothing is added and nothing changes, so the clock picks up
    // where it was once the host reports a usable transport again.
    void process (const juce::AudioPlayHead::CurrentPositionInfo& position, juce::MidiBuffer* buffer,
                  int n, double sampleRate);

    // The most bytes that process can add to a juce::MidiBuffer for this
    // block: one timing clock per tick and the few transport messages. A
    // caller whose buffer must not grow compares it with the room it has.
    static size_t maxBytesForBlock (const juce::AudioPlayHead::CurrentPositionInfo& position, int n,
                                    double sampleRate) noexcept;

    // Song position x quarter notes, rounded up to a sixteenth and held to
    // what the message can carry, at sample position 0.
    void sendSongPosition (double x, juce::MidiBuffer& buffer);

    // The synthesizer has heard nothing of this clock so far (the messages
    // went nowhere while "Clock ON/OFF" was off): the next block tells it
    // where the host stands and, while the host plays, continues it at the
    // next sixteenth, as after a stop.
    void restart() noexcept;

    // Timing clocks are produced. The processor copies "Clock ON/OFF" into
    // it at every block.
    bool enabled = true;

private:
    static constexpr juce::uint8 continuePending = 2;
    static constexpr juce::uint8 loopStopSent = 1;

    bool isJump (double x, double tolerance) const noexcept;
    // Samples per timing clock, rounded half to even; 0 when there is none
    // to count by (no tempo or rate, or a tick below one sample).
    static double tickLengthFor (double bpm, double sampleRate) noexcept;

    bool wasPlaying = false;
    double lastSongPosition = -999.0; // anything a host reports counts as a jump from here
    double jumpTolerance = 0.001;     // seconds of music
    double nextSixteenth = 0.0;
    juce::uint8 pendingFlags = 0;

    const juce::MidiMessage continueMessage;
    const juce::MidiMessage stopMessage;
    const juce::MidiMessage clockMessage;
    juce::MidiMessage songPositionMessage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiClockSender)
};
