#include "core/MidiClockSender.h"

#include "core/RoundHalfEven.h"

#include <cmath>
#include <limits>

namespace
{
constexpr double secondsPerMinute = 60.0;
constexpr double quarterNotesPerSixteenth = 1.0 / MidiClockSender::sixteenthsPerQuarterNote;
constexpr double half = 0.5;

// Below this many samples from position 0, l + i cannot overflow 64 bits.
constexpr double largestSampleCount = 4.0e18;

// The nearest integer, a tie going up.
double roundHalfUp (double x) noexcept
{
    const auto down = std::floor (x);
    return x - down >= half ? std::ceil (x) : down;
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
    // A tick that rounds to no sample at all leaves nothing to count clocks
    // by, and one beyond 32 bits nothing sensible either.
    const double tickLength = roundHalfEven ((sampleRate * secondsPerMinute) / (bpm * ticksPerQuarterNote));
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

    const double clocks = std::floor (n / tickLength) + 1.0;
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
    if (tickLength == 0.0)
        return;

    const double samplesFromZero = roundHalfUp (((secondsPerMinute / bpm) * c) * sr);
    if (! (std::abs (samplesFromZero) <= largestSampleCount))
        return;

    const double b = (bpm / secondsPerMinute) / sr; // quarter notes per sample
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

    if (! wasPlaying)
    {
        // Just started: the synthesizer continues from the next sixteenth,
        // told where that is only when the host moved while it stood.
        nextSixteenth = std::ceil (c * sixteenthsPerQuarterNote) * quarterNotesPerSixteenth;
        if (isJump (c, tolerance))
            sendSongPosition (nextSixteenth, *buffer);
    }
    else if (isJump (c, tolerance))
    {
        // Moved or looped while running. After a loop stop the synthesizer
        // stands already; otherwise it is stopped first.
        nextSixteenth = std::ceil (c * sixteenthsPerQuarterNote) * quarterNotesPerSixteenth;
        if (pendingFlags == 0)
            buffer->addEvent (stopMessage, 0);
        sendSongPosition (c, *buffer);
        pendingFlags = continuePending;
    }

    const auto m = (juce::int64) (juce::int32) tickLength;
    const auto l = (juce::int64) samplesFromZero;
    const bool hasLoop = position.isLooping && position.ppqLoopStart != position.ppqLoopEnd;
    // Samples until the next clock (at i where (i + l) % m == 0), counted
    // down rather than divided for at every sample.
    const auto phase = ((l % m) + m) % m;
    auto untilClock = phase == 0 ? (juce::int64) 0 : m - phase;

    // The loop's stop falls due where the rounded distance to the loop end
    // first reaches a tick; that distance only shrinks through the block,
    // so where it is still longer at the block's last sample (short of the
    // end) no sample of the block needs to look.
    bool stopMayFallDue = hasLoop && (pendingFlags & loopStopSent) == 0;
    if (stopMayFallDue)
    {
        const double last = (n - 1) * b + c;
        stopMayFallDue = ! (last < position.ppqLoopEnd)
                         || roundHalfUp (((position.ppqLoopEnd - last) * (secondsPerMinute / bpm)) * sr) <= tickLength;
    }

    // Nothing owed and no loop stop ahead: only clocks can fall due, at
    // samples counted from the first.
    if ((pendingFlags & continuePending) == 0 && ! stopMayFallDue)
    {
        if (enabled)
            for (auto i = untilClock; i < n; i += m)
                buffer->addEvent (clockMessage, (int) i);
        lastSongPosition = (n - 1) * b + c;
        wasPlaying = true;
        return;
    }

    for (int i = 0; i < n; ++i, --untilClock)
    {
        const double f = i * b + c;
        lastSongPosition = f;

        if (f >= nextSixteenth)
        {
            if ((pendingFlags & continuePending) != 0)
            {
                buffer->addEvent (continueMessage, i);
                pendingFlags &= (juce::uint8) ~continuePending;
            }

            // Stop once, a tick ahead of the loop end, so the synthesizer
            // stands when the host jumps back to the loop start. Only while
            // the end lies ahead: a transport at or past it plays on
            // without looping, and a stop there would leave the synthesizer
            // standing while the host runs.
            if (stopMayFallDue && (pendingFlags & loopStopSent) == 0 && f < position.ppqLoopEnd)
            {
                const double d = roundHalfUp (((position.ppqLoopEnd - f) * (secondsPerMinute / bpm)) * sr);
                if (d <= tickLength)
                {
                    buffer->addEvent (stopMessage, i);
                    pendingFlags |= loopStopSent;
                }
            }
        }

        // Clocks keep their phase to position 0, across blocks and jumps.
        if (untilClock == 0)
        {
            if (enabled)
                buffer->addEvent (clockMessage, i);
            untilClock = m;
        }
    }

    wasPlaying = true;
}
