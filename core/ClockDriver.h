#pragma once

#include "core/MidiClockSender.h"
#include "core/MidiCntrState.h"

#include <atomic>
#include <juce_audio_basics/juce_audio_basics.h>
#include <optional>

// The instrument's MIDI clock as the blocks drive it: the host's transport
// read at each block's start, the sender run over it towards the
// synthesizer, and the stop the synthesizer is owed when the host's
// transport, the option "Clock ON/OFF", a bypass, a suspend or the
// instance's end leave it running. The effect has no clock: every call then
// does nothing.
class ClockDriver
{
public:
    // The sender and its buffer exist in the instrument only.
    ClockDriver (MidiCntrState& link, bool instrument);

    // The host's transport as read at the start of the block being
    // processed: the clock places that block's messages by it. Empty when
    // the host gave no answer for the block (a null one, or one without a
    // sample rate).
    const juce::Optional<juce::AudioPlayHead::PositionInfo>& lastPosition() const noexcept { return position; }
    // The clock sender (nullptr in the effect). Audio thread, or under the
    // claim of a block that holds it.
    MidiClockSender* sender() noexcept { return clockSender ? &*clockSender : nullptr; }
    // What the running block's clock added, handed over and cleared before
    // the block ends.
    const juce::MidiBuffer& buffer() const noexcept { return clockBuffer; }

    // Inside the block: lastPosition := head's answer for this block. What
    // the host leaves out stays unknown (the clock counts on without it);
    // no answer at all leaves nothing to count by. Without a play head the
    // transport stands.
    void readTransport (juce::AudioPlayHead* head);
    // The block's clock step over its numSamples samples, sent behind the
    // timing offset. Skipped while prepare or release hold the claim.
    void run (int numSamples);
    // A bypassed block: the stop owed, if no one holds the claim.
    void sendOwedStopInBlock();
    // Prepare and release (suspended or prepared anew during playback:
    // nothing plays on): "Clock ON/OFF" copied into the sender, the stop
    // owed sent. Waits for a block that holds the claim; not on the audio
    // thread.
    void reset();
    // The instance's end: takes the claim (waiting for a block that holds
    // it), sends the stop owed, lets go and waits until the stop has left.
    // Not on the audio thread.
    void stopNow();

private:
    // The stop owed, behind the ticks handed over and the timing offset;
    // true when one was sent. The caller holds the clockInUse claim.
    bool sendOwedClockStop();

    static constexpr int clockBufferBytes = 2048;

    MidiCntrState& link;
    juce::Optional<juce::AudioPlayHead::PositionInfo> position{juce::AudioPlayHead::PositionInfo()};
    std::optional<MidiClockSender> clockSender; // the instrument only
    juce::MidiBuffer clockBuffer;
    juce::CriticalSection processorLock;
    // The block that runs the clock holds this claim on clockSender and
    // clockBuffer. A block never waits for it: when prepareToPlay or
    // releaseResources hold it (a host that prepares while it processes), the
    // block skips its clock step as if no output were open. They wait for
    // it under processorLock, on their own thread. An atomic rather than a
    // try-lock of processorLock: releasing a mutex that another thread waits
    // for is a system call.
    std::atomic<bool> clockInUse{false};
    // The clock has run the synthesizer (sent while the transport played)
    // and no stop has followed. Under the clockInUse claim.
    bool clockStopOwed = false;

    JUCE_DECLARE_NON_COPYABLE (ClockDriver)
};
