#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The instrument build's MIDI clock: timing clock (24 per quarter note),
// song position, stop and continue for the synthesizer, derived block by
// block from the host's transport. It never sends start: a synthesizer told
// to continue from the song position follows the host wherever it starts.
//
// Tick k of the song lies at k/24 quarter notes and goes out on the first
// sample at or after that position, worked out from each block's own
// position and tempo: nothing is rounded from one block into the next, so
// the synthesizer counts as many ticks as the host plays quarter notes × 24
// over any span, at any rate, tempo or block length, and a tempo change
// moves the spacing from the block where it starts. A continue goes out on
// the sample of the tick that starts its sixteenth, just before that tick.
//
// Runs on the audio thread only. process allocates nothing as long as the
// buffer has room for the block's messages, and takes no lock; its work
// grows with the ticks of the block, not with its samples.
class MidiClockSender
{
public:
    static constexpr int ticksPerQuarterNote = 24;
    static constexpr int sixteenthsPerQuarterNote = 4;
    static constexpr int ticksPerSixteenth = ticksPerQuarterNote / sixteenthsPerQuarterNote;
    static constexpr int largestSongPosition = 16383; // 14 bits of sixteenths

    MidiClockSender();
    ~MidiClockSender();

    // Adds the block's clock messages to the buffer, each at its sample
    // position within the block of n samples. The position is the host's
    // transport at the start of this same block: the samples it covers are
    // the ones the messages are placed on.
    //
    // A tempo or sample rate that is not above 0, a tick shorter than one
    // sample, a position that is not a finite number, an empty block or no
    // buffer: nothing is added and nothing changes, so the clock picks up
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
    // went nowhere while "Clock ON/OFF" was off), or it was sent a stop
    // outside the clock's blocks (bypass, suspend): the next block tells it
    // where the host stands and, while the host plays, continues it at the
    // next sixteenth, as after a stop.
    void restart() noexcept;

    // Timing clocks are produced. The processor copies "Clock ON/OFF" into
    // it at every block.
    bool enabled = true;

private:
    static constexpr juce::uint8 continuePending = 2;
    static constexpr juce::uint8 loopStopSent = 1;
    static constexpr double defaultJumpTolerance = 0.001; // seconds of music

    bool isJump (double x, double tolerance) const noexcept;
    // Samples per timing clock; 0 when there is none to count by (no tempo
    // or rate, or a tick shorter than one sample or beyond 32 bits).
    static double tickLengthFor (double bpm, double sampleRate) noexcept;

    bool wasPlaying = false;
    // Transport position, in quarter notes, where the blocks processed so
    // far leave the song: the next block's start while the host runs, the
    // position it stands at while stopped.
    double lastSongPosition = -999.0; // anything a host reports counts as a jump from here
    double jumpTolerance = defaultJumpTolerance;
    double nextSixteenth = 0.0;
    // Continue pending from the start: a synthesizer that has heard nothing
    // of this clock stands, also when the host already plays as the first
    // block runs.
    juce::uint8 pendingFlags = continuePending;
    // The tick of the song (k: at k/24 quarter notes) that goes out next
    // while the host runs on without a jump.
    juce::int64 nextTick = 0;

    const juce::MidiMessage continueMessage;
    const juce::MidiMessage stopMessage;
    const juce::MidiMessage clockMessage;
    juce::MidiMessage songPositionMessage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiClockSender)
};
