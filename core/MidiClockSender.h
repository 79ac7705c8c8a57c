#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <limits>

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
// A host tells its tempo at a block's start only: one that changes it inside
// a block starts the next block off the place the old tempo led to, by no
// more than the change can explain (the block's length times the change of
// quarter notes per sample). That is no jump: the ticks follow the host's
// position from there, those it already passed at the block's first sample.
// A host that leaves the position out is where the blocks so far left it,
// counted by their samples and tempo; one that leaves the tempo out plays at
// the last tempo it gave (120 BPM before any). A host that does not split
// its block at a loop's end jumps back to the loop start inside the block:
// the loop start's song position and continue go out on that sample, as
// they would at the start of the next block. One that switches its loop off
// or moves its end after the loop stop went out, or plays on past the end,
// has the synthesizer continued from the next sixteenth, as after a jump.
//
// Runs on the audio thread only. process allocates nothing as long as the
// buffer has room for the block's messages, and takes no lock; its work
// grows with the ticks of the block, not with its samples.
class MidiClockSender
{
public:
    using Position = juce::AudioPlayHead::PositionInfo;

    static constexpr int ticksPerQuarterNote = 24;
    static constexpr int sixteenthsPerQuarterNote = 4;
    static constexpr int ticksPerSixteenth = ticksPerQuarterNote / sixteenthsPerQuarterNote;
    static constexpr int largestSongPosition = 16383; // 14 bits of sixteenths
    static constexpr double defaultBpm = 120.0;       // until the host gives a tempo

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
    // where it was once the host reports a usable transport again. The same
    // for a block whose messages might need more than room bytes of the
    // buffer (an absurd tempo in a huge block): a caller whose buffer must
    // not grow gives the room it has.
    void process (const Position& position, juce::MidiBuffer* buffer, int n, double sampleRate,
                  size_t room = std::numeric_limits<size_t>::max());

    // Song position x quarter notes, rounded up to a sixteenth and held to
    // what the message can carry, at that sample position.
    void sendSongPosition (double x, juce::MidiBuffer& buffer, int sample = 0);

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

    // A block's tempo, rate and loop as the clock counts by them. Where its
    // samples lie in the song is given beside it, as the position of its
    // sample 0: from a loop's wrap inside the block on, a loop's length
    // before where it would lie without the wrap.
    struct Span;

    // The most bytes that process can add to a juce::MidiBuffer for a
    // block: one timing clock per tick and the few transport messages.
    size_t maxBytesForBlock (int n, double sampleRate, double tickLength) const noexcept;
    bool isJump (double x, double tolerance) const noexcept;
    // Samples per timing clock; 0 when there is none to count by (no tempo
    // or rate, or a tick shorter than one sample or beyond 32 bits).
    static double tickLengthFor (double bpm, double sampleRate) noexcept;
    // The first tick at or after position p and the first sixteenth that
    // starts on or after it (the song's start for a count-in before it).
    void findNextTick (double p, double tickLength) noexcept;
    // The messages of samples from to to (exclusive) of a block: the
    // continue pending, the loop stop, the ticks.
    void runSpan (const Span& span, double origin, int from, int to, juce::MidiBuffer& buffer);

    bool wasPlaying = false;
    // The synthesizer must be told the position by the next block, whatever
    // it is (nothing of this clock heard, or a stop sent from outside).
    bool tellPosition = true;
    // Transport position, in quarter notes, where the blocks processed so
    // far leave the song: the next block's start while the host runs, the
    // position it stands at while stopped (where a host that gives no
    // position is taken to be).
    double lastSongPosition = 0.0;
    // The last tempo the host gave, and the quarter notes per sample and
    // the length of the last block that played (0 after a stopped one):
    // what a tempo change inside that block can have moved the next start.
    double knownBpm = defaultBpm;
    double lastQuarterNotesPerSample = 0.0;
    double lastPlayedSamples = 0.0;
    double jumpTolerance = defaultJumpTolerance;
    double nextSixteenth = 0.0;
    // Continue pending from the start: a synthesizer that has heard nothing
    // of this clock stands, also when the host already plays as the first
    // block runs.
    juce::uint8 pendingFlags = continuePending;
    // The loop end that the loop stop went out ahead of.
    double loopStopEnd = 0.0;
    // The tick of the song (k: at k/24 quarter notes) that goes out next
    // while the host runs on without a jump.
    juce::int64 nextTick = 0;

    const juce::MidiMessage continueMessage;
    const juce::MidiMessage stopMessage;
    const juce::MidiMessage clockMessage;
    juce::MidiMessage songPositionMessage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiClockSender)
};
