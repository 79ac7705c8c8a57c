#include "core/MidiClockSender.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr double secondsPerMinute = 60.0;

// A position that lies this little after a sample still counts as on it: a
// tick that falls exactly on a sample (every 1000 samples at 48 kHz and
// 120 BPM) must not slip to the next one through the rounding of the
// arithmetic, which stays far below it over hours of song.
constexpr double sampleSlack = 1.0e-4;

// Tick numbers stay exact in a double up to here; a position beyond it has
// no tick to count by.
constexpr double largestTickNumber = 4.0e15;

// a / b rounded up, b above 0, for either sign of a (a count-in lies before 0).
juce::int64 divideRoundingUp (juce::int64 a, juce::int64 b) noexcept
{
    return a >= 0 ? (a + b - 1) / b : -((-a) / b);
}
}

MidiClockSender::MidiClockSender()
    : continueMessage (juce::MidiMessage::midiContinue()),
      stopMessage (juce::MidiMessage::midiStop()),
      clockMessage (juce::MidiMessage::midiClock()),
      songPositionMessage (juce::MidiMessage::songPositionPointer (0))
{
}

MidiClockSender::~MidiClockSender() = default;

void MidiClockSender::restart() noexcept
{
    wasPlaying = false;
    lastSongPosition = -999.0; // a jump from anywhere: the position is sent
    pendingFlags = continuePending;
}

bool MidiClockSender::isJump (double x, double tolerance) const noexcept
{
    return lastSongPosition - tolerance > x || x > tolerance + lastSongPosition;
}

double MidiClockSender::tickLengthFor (double bpm, double sampleRate) noexcept
{
    if (! (bpm > 0.0) || ! (sampleRate > 0.0))
        return 0.0;
    // Ticks closer than a sample cannot each have one, and one beyond 32
    // bits of samples is no tempo at all.
    const double tickLength = (sampleRate * secondsPerMinute) / (bpm * ticksPerQuarterNote);
    if (! (tickLength >= 1.0 && tickLength <= std::numeric_limits<juce::int32>::max()))
        return 0.0;
    return tickLength;
}

size_t MidiClockSender::maxBytesForBlock (const juce::AudioPlayHead::CurrentPositionInfo& position, int n,
                                          double sampleRate) noexcept
{
    const double tickLength = tickLengthFor (position.bpm, sampleRate);
    if (n <= 0 || tickLength == 0.0)
        return 0;

    // What one event costs in a juce::MidiBuffer beside its bytes.
    constexpr size_t perEvent = sizeof (juce::int32) + sizeof (juce::uint16);
    constexpr size_t oneByte = perEvent + 1, songPosition = perEvent + 3;
    // A stop and a song position at the start, a continue and a loop stop later.
    constexpr size_t transportBytes = oneByte + songPosition + oneByte + oneByte;

    // The block's own ticks, and those a host that moved on by less than
    // the jump tolerance skipped: they go out at the block's first sample.
    const double clocks = std::floor ((n + sampleRate * defaultJumpTolerance) / tickLength) + 2.0;
    return (size_t) clocks * oneByte + transportBytes;
}

void MidiClockSender::sendSongPosition (double x, juce::MidiBuffer& buffer)
{
    auto sixteenths = std::ceil (x * sixteenthsPerQuarterNote);
    // A count-in before the song's start, or a song longer than the message
    // can count: the nearest position it can carry, never a wrapped one.
    if (! (sixteenths >= 0.0))
        sixteenths = 0.0;
    if (sixteenths > largestSongPosition)
        sixteenths = largestSongPosition;

    songPositionMessage = juce::MidiMessage::songPositionPointer ((int) sixteenths);
    buffer.addEvent (songPositionMessage, 0);
}

void MidiClockSender::process (const juce::AudioPlayHead::CurrentPositionInfo& position,
                               juce::MidiBuffer* buffer, int n, double sampleRate)
{
    if (buffer == nullptr || n <= 0)
        return;

    const double bpm = position.bpm;
    const double c = position.ppqPosition;
    const double sr = sampleRate;
    if (! (bpm > 0.0) || ! (sr > 0.0) || ! std::isfinite (c))
        return;

    const double tickLength = tickLengthFor (bpm, sr);
    if (tickLength == 0.0 || ! (std::abs (c) * ticksPerQuarterNote <= largestTickNumber))
        return;

    const double b = (bpm / secondsPerMinute) / sr; // quarter notes per sample
    const double samplesPerQuarterNote = (secondsPerMinute / bpm) * sr;
    const double tolerance = (sr * jumpTolerance) * b;

    if (! (position.isPlaying || position.isRecording))
    {
        if (wasPlaying || isJump (c, tolerance))
        {
            buffer->addEvent (stopMessage, 0);
            sendSongPosition (c, *buffer);
        }
        lastSongPosition = c;
        pendingFlags = continuePending;
        wasPlaying = false;
        return;
    }

    // The first tick of the song at or after the block's start, and the
    // first sixteenth that starts on or after it; during a count-in before
    // the song's start, the start (what the song position says then).
    const auto findNextTick = [&]
    {
        nextTick = (juce::int64) std::ceil (c * ticksPerQuarterNote - sampleSlack / tickLength);
        const auto sixteenth = std::max ((juce::int64) 0, divideRoundingUp (nextTick, ticksPerSixteenth));
        nextSixteenth = (double) sixteenth / sixteenthsPerQuarterNote;
    };

    if (! wasPlaying)
    {
        // Just started: the synthesizer continues from the next sixteenth,
        // told where that is only when the host moved while it stood.
        const bool moved = isJump (c, tolerance);
        findNextTick();
        if (moved)
            sendSongPosition (nextSixteenth, *buffer);
    }
    else if (isJump (c, tolerance))
    {
        // Moved or looped while running. After a loop stop the synthesizer
        // stands already; otherwise it is stopped first.
        findNextTick();
        if (pendingFlags == 0)
            buffer->addEvent (stopMessage, 0);
        sendSongPosition (nextSixteenth, *buffer);
        pendingFlags = continuePending;
    }

    // The first sample of this block at or after position p (the first one
    // for a position already passed).
    const auto sampleAtOrAfter = [&] (double p)
    {
        return std::max (0.0, std::ceil ((p - c) * samplesPerQuarterNote - sampleSlack));
    };
    const double end = n;

    // Continue on the sample of the tick that starts its sixteenth, ahead of
    // that tick, so that the synthesizer plays on from the song position
    // with it. (Ticks are added after the other messages of their sample.)
    const double continueAt = sampleAtOrAfter (nextSixteenth);
    if ((pendingFlags & continuePending) != 0 && continueAt < end)
    {
        buffer->addEvent (continueMessage, (int) continueAt);
        pendingFlags &= (juce::uint8) ~continuePending;
    }

    // Stop once, a tick ahead of the loop end (never before the continue),
    // so the synthesizer stands when the host jumps back to the loop start.
    // Only while the end lies ahead: a transport at or past it plays on
    // without looping, and a stop there would leave the synthesizer
    // standing while the host runs.
    const bool hasLoop = position.isLooping && position.ppqLoopStart != position.ppqLoopEnd;
    if (hasLoop && (pendingFlags & loopStopSent) == 0)
    {
        const double stopAt = std::max (continueAt,
                                         sampleAtOrAfter (position.ppqLoopEnd - 1.0 / ticksPerQuarterNote));
        if (stopAt < end && stopAt * b + c < position.ppqLoopEnd)
        {
            buffer->addEvent (stopMessage, (int) stopAt);
            pendingFlags |= loopStopSent;
        }
    }

    // Every tick whose position the block reaches, counted on from the last
    // one sent: none is sent twice or skipped where one block's position
    // continues the previous one's. While clocks are off they are counted
    // all the same, so that switching them on resumes in place.
    for (;; ++nextTick)
    {
        const double at = sampleAtOrAfter ((double) nextTick / ticksPerQuarterNote);
        if (! (at < end))
            break;
        if (enabled)
            buffer->addEvent (clockMessage, (int) at);
    }

    lastSongPosition = n * b + c;
    wasPlaying = true;
}
