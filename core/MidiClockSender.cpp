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

bool hasTickNumber (double position) noexcept
{
    return std::abs (position) * MidiClockSender::ticksPerQuarterNote <= largestTickNumber;
}

// a / b rounded up, b above 0, for either sign of a (a count-in lies before 0).
juce::int64 divideRoundingUp (juce::int64 a, juce::int64 b) noexcept
{
    return a >= 0 ? (a + b - 1) / b : -((-a) / b);
}
} // namespace

struct MidiClockSender::Span
{
    double quarterNotesPerSample = 0.0, samplesPerQuarterNote = 0.0;
    bool hasLoop = false;
    double loopStart = 0.0, loopEnd = 0.0;

    // The first sample at or after position p, in a block whose sample 0
    // lies at origin; from for a position already passed.
    double sampleAtOrAfter (double p, double origin, int from) const noexcept
    {
        return std::max ((double)from, std::ceil ((p - origin) * samplesPerQuarterNote - sampleSlack));
    }

    // Whether that sample (leaving the floor for a position already passed
    // aside) lies before sample end: the same rounding, found without its
    // cost, as a block mostly has nothing to place.
    bool before (double p, double origin, int end) const noexcept
    {
        return (p - origin) * samplesPerQuarterNote - sampleSlack <= end - 1.0;
    }
};

MidiClockSender::MidiClockSender()
    : continueMessage (juce::MidiMessage::midiContinue()), stopMessage (juce::MidiMessage::midiStop()),
      clockMessage (juce::MidiMessage::midiClock()), songPositionMessage (juce::MidiMessage::songPositionPointer (0))
{
}

MidiClockSender::~MidiClockSender() = default;

void MidiClockSender::restart() noexcept
{
    wasPlaying = false;
    tellPosition = true;
    lastPlayedSamples = 0.0;
    pendingFlags = continuePending;
}

bool MidiClockSender::isJump (double x, double tolerance) const noexcept
{
    return lastSongPosition - tolerance > x || x > tolerance + lastSongPosition;
}

double MidiClockSender::tickLengthFor (double bpm, double sampleRate) noexcept
{
    if (!(bpm > 0.0) || !(sampleRate > 0.0))
        return 0.0;
    // Ticks closer than a sample cannot each have one, and one beyond 32
    // bits of samples is no tempo at all.
    const double tickLength = (sampleRate * secondsPerMinute) / (bpm * ticksPerQuarterNote);
    if (!(tickLength >= 1.0 && tickLength <= std::numeric_limits<juce::int32>::max()))
        return 0.0;
    return tickLength;
}

size_t MidiClockSender::maxBytesForBlock (int n, double sampleRate, double tickLength) const noexcept
{
    // What one event costs in a juce::MidiBuffer beside its bytes.
    constexpr size_t perEvent = sizeof (juce::int32) + sizeof (juce::uint16);
    constexpr size_t oneByte = perEvent + 1, songPosition = perEvent + 3;
    // A stop and a song position at the start, a continue and a loop stop
    // later; at a loop's end inside the block the same again.
    constexpr size_t transportBytes = 2 * (oneByte + songPosition + oneByte + oneByte);

    // The block's own ticks (one more where the loop start begins them
    // again), and those the host moved on past by less than the jump
    // tolerance or by a tempo change inside the last block: they go out at
    // the block's first sample.
    double clocks = std::floor ((n + sampleRate * defaultJumpTolerance) / tickLength) + 3.0;
    const double tempoShift = (1.0 / tickLength - lastQuarterNotesPerSample * ticksPerQuarterNote) * lastPlayedSamples;
    if (tempoShift > 0.0)
        clocks += std::ceil (tempoShift);
    return (size_t)clocks * oneByte + transportBytes;
}

void MidiClockSender::sendSongPosition (double x, juce::MidiBuffer& buffer, int sample)
{
    auto sixteenths = std::ceil (x * sixteenthsPerQuarterNote);
    // A count-in before the song's start, or a song longer than the message
    // can count: the nearest position it can carry, never a wrapped one.
    if (!(sixteenths >= 0.0))
        sixteenths = 0.0;
    if (sixteenths > largestSongPosition)
        sixteenths = largestSongPosition;

    songPositionMessage = juce::MidiMessage::songPositionPointer ((int)sixteenths);
    buffer.addEvent (songPositionMessage, sample);
}

void MidiClockSender::findNextTick (double p, double tickLength) noexcept
{
    nextTick = (juce::int64)std::ceil (p * ticksPerQuarterNote - sampleSlack / tickLength);
    const auto sixteenth = std::max ((juce::int64)0, divideRoundingUp (nextTick, ticksPerSixteenth));
    nextSixteenth = (double)sixteenth / sixteenthsPerQuarterNote;
}

void MidiClockSender::process (const Position& position, juce::MidiBuffer* buffer, int n, double sampleRate,
                               size_t room)
{
    if (buffer == nullptr || n <= 0)
        return;

    // Without a tempo the last one holds; without a position the host is
    // where the blocks so far left it.
    const auto hostBpm = position.getBpm();
    const auto hostPosition = position.getPpqPosition();
    const double bpm = hostBpm ? *hostBpm : knownBpm;
    const double c = hostPosition ? *hostPosition : lastSongPosition;
    const double sr = sampleRate;
    if (!(bpm > 0.0) || !(sr > 0.0) || !std::isfinite (c))
        return;

    const double tickLength = tickLengthFor (bpm, sr);
    if (tickLength == 0.0 || !hasTickNumber (c) || maxBytesForBlock (n, sr, tickLength) > room)
        return;
    knownBpm = bpm;

    Span span;
    span.quarterNotesPerSample = (bpm / secondsPerMinute) / sr;
    span.samplesPerQuarterNote = (secondsPerMinute / bpm) * sr;
    const double b = span.quarterNotesPerSample;
    const double tolerance = (sr * jumpTolerance) * b;

    if (!(position.getIsPlaying() || position.getIsRecording()))
    {
        if (wasPlaying || tellPosition || isJump (c, tolerance))
        {
            buffer->addEvent (stopMessage, 0);
            sendSongPosition (c, *buffer);
        }
        lastSongPosition = c;
        lastPlayedSamples = 0.0;
        pendingFlags = continuePending;
        wasPlaying = false;
        tellPosition = false;
        return;
    }

    // A tempo change inside the last block moves this block's start from
    // where the last tempo led, towards where this block's tempo would have
    // led over the whole of it, and no further.
    const double tempoShift = (b - lastQuarterNotesPerSample) * lastPlayedSamples;
    const bool jumped = tellPosition || c < lastSongPosition + std::min (0.0, tempoShift) - tolerance ||
                        c > lastSongPosition + std::max (0.0, tempoShift) + tolerance;
    tellPosition = false;

    if (!wasPlaying)
    {
        // Just started: the synthesizer continues from the next sixteenth,
        // told where that is only when the host moved while it stood.
        findNextTick (c, tickLength);
        if (jumped)
            sendSongPosition (nextSixteenth, *buffer);
    }
    else if (jumped)
    {
        // Moved or looped while running. After a loop stop the synthesizer
        // stands already; otherwise it is stopped first.
        findNextTick (c, tickLength);
        if (pendingFlags == 0)
            buffer->addEvent (stopMessage, 0);
        sendSongPosition (nextSixteenth, *buffer);
        pendingFlags = continuePending;
    }

    // A loop whose end is not after its start, or lies where no tick can be
    // counted, is none: the host plays straight on.
    if (const auto loop = position.getLoopPoints(); loop && position.getIsLooping())
    {
        span.loopStart = loop->ppqStart;
        span.loopEnd = loop->ppqEnd;
        span.hasLoop = span.loopEnd > span.loopStart && hasTickNumber (span.loopStart) && hasTickNumber (span.loopEnd);
    }

    // The loop stop went out for a loop the host no longer plays (switched
    // off, its end moved) or that it played past without jumping back: the
    // host plays on, and so must the synthesizer, which stands already.
    if (wasPlaying && !jumped && (pendingFlags & loopStopSent) != 0 &&
        (!span.hasLoop || span.loopEnd != loopStopEnd || c >= span.loopEnd))
    {
        findNextTick (c, tickLength);
        sendSongPosition (nextSixteenth, *buffer);
        pendingFlags = continuePending;
    }

    // A host that does not split its block at the loop end jumps back to
    // the loop start on the sample where the loop end falls.
    int wrapAt = n;
    if (span.hasLoop && c < span.loopEnd && span.before (span.loopEnd, c, n))
        wrapAt = (int)span.sampleAtOrAfter (span.loopEnd, c, 0);

    double origin = c;
    runSpan (span, origin, 0, wrapAt, *buffer);
    if (wrapAt < n)
    {
        // As after a host that splits its block there: stopped (a tick
        // ahead of the loop end, or here when that stop could not go), told
        // the loop start's own song position and continued from it.
        findNextTick (span.loopStart, tickLength);
        if (pendingFlags == 0)
            buffer->addEvent (stopMessage, wrapAt);
        sendSongPosition (nextSixteenth, *buffer, wrapAt);
        pendingFlags = continuePending;
        // The samples from the wrap on lie a loop's length before where
        // they would have been without it.
        origin = c - (span.loopEnd - span.loopStart);
        runSpan (span, origin, wrapAt, n, *buffer);
    }

    lastSongPosition = n * b + origin;
    lastQuarterNotesPerSample = b;
    lastPlayedSamples = n;
    wasPlaying = true;
}

void MidiClockSender::runSpan (const Span& span, double origin, int from, int to, juce::MidiBuffer& buffer)
{
    if (from >= to)
        return;
    const auto sampleAtOrAfter = [&] (double p) { return span.sampleAtOrAfter (p, origin, from); };
    const double end = to;

    // Continue on the sample of the tick that starts its sixteenth, ahead of
    // that tick, so that the synthesizer plays on from the song position
    // with it. (Ticks are added after the other messages of their sample.)
    // Once it has gone, its sixteenth lies behind.
    const bool continuing = (pendingFlags & continuePending) != 0;
    const double continueAt = continuing ? sampleAtOrAfter (nextSixteenth) : from;
    if (continuing && continueAt < end)
    {
        buffer.addEvent (continueMessage, (int)continueAt);
        pendingFlags &= (juce::uint8)~continuePending;
    }

    // Stop once, a tick ahead of the loop end (never before the continue),
    // so the synthesizer stands when the host jumps back to the loop start.
    // Only while the end lies ahead: a transport at or past it plays on
    // without looping, and a stop there would leave the synthesizer
    // standing while the host runs.
    const double stopBefore = span.loopEnd - 1.0 / ticksPerQuarterNote;
    if (span.hasLoop && (pendingFlags & loopStopSent) == 0 && span.before (stopBefore, origin, to))
    {
        const double stopAt = std::max (continueAt, sampleAtOrAfter (stopBefore));
        if (stopAt < end && stopAt * span.quarterNotesPerSample + origin < span.loopEnd)
        {
            buffer.addEvent (stopMessage, (int)stopAt);
            pendingFlags |= loopStopSent;
            loopStopEnd = span.loopEnd;
        }
    }

    // Every tick whose position the span reaches, counted on from the last
    // one sent: none is sent twice or skipped where one block's position
    // continues the previous one's. While clocks are off they are counted
    // all the same, so that switching them on resumes in place.
    for (;; ++nextTick)
    {
        const double tick = (double)nextTick / ticksPerQuarterNote;
        if (!span.before (tick, origin, to))
            break;
        if (enabled)
            buffer.addEvent (clockMessage, (int)sampleAtOrAfter (tick));
    }
}
