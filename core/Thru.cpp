#include "core/Thru.h"

#include "core/AudioThread.h"
#include "core/MidiBytes.h"
#include "core/MidiCntrState.h"

#include <array>
#include <utility>

namespace
{
using MidiBytes::channelMask;
using MidiBytes::sevenBitRange;
using MidiBytes::sevenBits;
using MidiBytes::statusMask;
using MidiBytes::sysExStart;
using MidiBytes::timingClock;

using MidiBytes::controllerStatus;
using MidiBytes::noteOffStatus;
using MidiBytes::noteOnStatus;
using MidiBytes::pitchBendStatus;
using MidiBytes::programChangeStatus;

using MidiBytes::allNotesOff;
using MidiBytes::bankSelectLsb;
using MidiBytes::dataEntryLsb;
using MidiBytes::dataEntryMsb;
using MidiBytes::nrpnLsb;
using MidiBytes::nrpnMsb;

using MidiBytes::statusFor;

constexpr int notesPerChannel = MidiCntrState::numNotes;

using MidiBytes::channelAccepted;
} // namespace

Thru::Thru (MidiCntrState& owner, MidiOutScheduler::Clock& clock) : link (owner), hostBoundMidi (clock) {}

//==============================================================================
// Host -> MIDI Out.

bool Thru::passesHostToMidiOut (const juce::uint8* data, int size) noexcept
{
    if (data == nullptr || size < 1)
        return false;
    const int group = data[0] & statusMask;
    const bool channelMessage = data[0] < sysExStart;

    if (channelMessage && (group == noteOnStatus || group == noteOffStatus) && size >= 3)
    {
        heldOnSynth.follow (data, size);
        return true;
    }
    if (channelMessage && group == controllerStatus && size >= 2)
    {
        const int controller = data[1];
        return controller != dataEntryMsb && controller != dataEntryLsb && controller != nrpnLsb &&
               controller != nrpnMsb && controller != bankSelectLsb;
    }
    return !(channelMessage && group == programChangeStatus);
}

void Thru::releaseHeldNotes (bool onTheirWay)
{
    auto* ports = link.midiPorts.get();
    // Off the audio thread the note-offs go behind what the blocks handed
    // over: a note-on still waiting out the timing offset must not follow
    // its own note-off.
    if (ports != nullptr && !AudioThread::isCurrent())
        ports->getScheduler().followPass();
    // What thru started, and whatever else may sound at the synthesizer
    // (a note-on of another sender, one still on its way, one the output
    // was sent last): what the output dropped or sent need not be what thru
    // passed on.
    HeldNotes ending;
    heldOnSynth.endAll ([&ending] (int channel, int note) { ending.set (channel, note, true); });
    if (ports != nullptr)
    {
        ending.addAll (ports->getScheduler().notesThatMaySound());
        if (onTheirWay)
            ending.addAll (ports->getScheduler().notesSentToSound());
    }
    ending.endAll (
        [ports] (int channel, int note)
        {
            if (ports == nullptr)
                return;
            const juce::uint8 noteOff[] = {(juce::uint8) (noteOffStatus | channel), (juce::uint8)note, 0};
            if (ports->outputOpen().load())
                ports->sendMessageAt (noteOff, (int)sizeof (noteOff), 0, 0, 0.0);
            else
                ports->getScheduler().oweUnsent (noteOff, (int)sizeof (noteOff)); // for the next output
        });
}

//==============================================================================
// MIDI In -> host.

bool Thru::routeMidiInToHost (const juce::MidiMessage& message)
{
    if (!passesMidiInToHost (message))
        return false;
    queueHostMessage (message);
    return true;
}

bool Thru::passesMidiInToHost (const juce::MidiMessage& message)
{
    const auto* data = message.getRawData();
    const int size = message.getRawDataSize();
    if (data == nullptr || size < 1)
        return false;
    if (data[0] == sysExStart || data[0] == timingClock)
        return false;
    if (data[0] > sysExStart || size < 2)
        return true;

    const int group = data[0] & statusMask;
    const int channel = (data[0] & channelMask) + 1;
    const int first = data[1] & sevenBits;
    const int second = size >= 3 ? data[2] & sevenBits : 0;

    switch (group)
    {
    case noteOnStatus:
    case noteOffStatus:
        return true;

    case controllerStatus:
        switch (first)
        {
        case dataEntryMsb:
        case dataEntryLsb:
        case nrpnLsb:
        case nrpnMsb:
            return false;
        case bankSelectLsb:
            if (second != link.shared.currentBank.load())
                link.selectProgramFromMidi (second, link.shared.currentProgram.load());
            return true;
        case allNotesOff:
        {
            // The host gets every note off, which it understands
            // whatever it makes of controller 123.
            std::array<HostBoundMidi::Message, notesPerChannel> offs;
            for (int note = 0; note < notesPerChannel; ++note)
                offs[(size_t)note] = {3, {(juce::uint8) (noteOffStatus | (channel - 1)), (juce::uint8)note, 0}};
            hostBoundMidi.addAll (offs.data(), notesPerChannel);
            return false;
        }
        default:
            return true;
        }

    case programChangeStatus:
        link.selectProgramFromMidi (link.shared.currentBank.load(), first);
        return true;

    default:
        return true;
    }
}

void Thru::endNotesInHost() noexcept
{
    bool ended = false;
    heldInHost.endAll (
        [this, &ended] (int channel, int note)
        {
            owedToHost.set (channel, note, true);
            ended = true;
        });
    if (ended)
        owedToHostMarked.store (true, std::memory_order_release);
}

//==============================================================================
// Both ways, in a block.

void Thru::followSwitches (bool hostToMidiOut, bool midiInToHost)
{
    if (hostToMidiOutWasOn && !hostToMidiOut)
        releaseHeldNotes();
    hostToMidiOutWasOn = hostToMidiOut;
    if (midiInToHostWasOn && !midiInToHost)
        endNotesInHost();
    midiInToHostWasOn = midiInToHost;
}

void Thru::handOverToHost (juce::MidiBuffer& midi, int numSamples, size_t maxBytes) noexcept
{
    if (hostBoundMidi.overflowing())
        endNotesInHost();
    if (numSamples > 0 && handNoteOffsToHost (midi, maxBytes))
        hostBoundMidi.handOver (midi, numSamples, maxBytes - (size_t)midi.data.size(),
                                &heldInHost); // what the host heard start, and end
}

bool Thru::handNoteOffsToHost (juce::MidiBuffer& midi, size_t maxBytes) noexcept
{
    constexpr size_t eventBytes = HostBoundMidi::bufferBytesPerEvent + 3;
    // Nearly every block owes nothing: one load decides. Taking the mark
    // reads what was owed before it was set (its store releases the notes).
    if (!owedToHostMarked.load (std::memory_order_relaxed) ||
        !owedToHostMarked.exchange (false, std::memory_order_acq_rel))
        return true;
    bool all = true;
    owedToHost.endAll (
        [&] (int channel, int note)
        {
            if ((size_t)midi.data.size() + eventBytes > maxBytes)
            {
                owedToHost.set (channel, note, true); // the next block's
                all = false;
                return;
            }
            const juce::uint8 noteOff[] = {(juce::uint8) (noteOffStatus | channel), (juce::uint8)note, 0};
            midi.addEvent (noteOff, (int)sizeof (noteOff), 0);
            heldInHost.set (channel, note, false); // the host heard it end
        });
    if (!all)
        owedToHostMarked.store (true, std::memory_order_relaxed);
    return all;
}

void Thru::passBypassedMidi (juce::MidiBuffer& midi, int numSamples, size_t maxBytes) noexcept
{
    // The note-offs of the first bypassed block may still wait out the
    // timing offset in the next: they are not sent again.
    releaseHeldNotes (!std::exchange (bypassedBefore, true));
    midi.clear();
    hostBoundMidi.handOver (midi, numSamples, maxBytes);
    midi.clear();
    endNotesInHost();
    if (numSamples > 0)
        handNoteOffsToHost (midi, maxBytes);
}

void Thru::resetHeldNotes()
{
    releaseHeldNotes();
    hostBoundMidi.clear();
    // The host heard its notes start: their ends reach it with its next block.
    endNotesInHost();
}

//==============================================================================
// The MIDI waiting for the host's next block.

void Thru::queueHostController (int channel, int controller, int value)
{
    if (!channelAccepted (channel) || (unsigned int)controller >= (unsigned int)sevenBitRange)
        return;
    const juce::uint8 bytes[] = {statusFor (controllerStatus, channel), (juce::uint8)controller,
                                 (juce::uint8) (value & sevenBits)};
    hostBoundMidi.add (bytes, (int)sizeof (bytes));
}

void Thru::queueHostProgramChange (int channel, int program)
{
    if (!channelAccepted (channel) || (unsigned int)program >= (unsigned int)sevenBitRange)
        return;
    const juce::uint8 bytes[] = {statusFor (programChangeStatus, channel), (juce::uint8)program};
    hostBoundMidi.add (bytes, (int)sizeof (bytes));
}

void Thru::queueHostNoteOn (int channel, int note, int velocity)
{
    if (!channelAccepted (channel))
        return;
    constexpr int topBit = 0x80;
    const auto v = (juce::uint8)velocity;
    const juce::uint8 bytes[] = {statusFor (noteOnStatus, channel), (juce::uint8) (note & sevenBits),
                                 (juce::uint8) ((v & topBit) != 0 ? sevenBits : v)};
    hostBoundMidi.add (bytes, (int)sizeof (bytes));
}

void Thru::queueHostNoteOff (int channel, int note)
{
    const juce::uint8 bytes[] = {statusFor (noteOffStatus, channel), (juce::uint8) (note & sevenBits), 0};
    hostBoundMidi.add (bytes, (int)sizeof (bytes));
}

void Thru::queueHostPitchBend (int channel, int value)
{
    constexpr int bitsPerDataByte = 7;
    const juce::uint8 bytes[] = {statusFor (pitchBendStatus, channel), (juce::uint8) (value & sevenBits),
                                 (juce::uint8) ((value >> bitsPerDataByte) & sevenBits)};
    hostBoundMidi.add (bytes, (int)sizeof (bytes));
}

void Thru::queueHostMessage (const juce::MidiMessage& message)
{
    hostBoundMidi.add (message.getRawData(), message.getRawDataSize());
}
