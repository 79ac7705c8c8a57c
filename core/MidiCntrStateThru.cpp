// The thru filters of the synth link and what they leave held: the notes
// host thru plays on the synthesizer and the notes synthesizer thru plays in
// the host, each by channel and pitch, and how every one of them is ended
// when thru can no longer end it itself (thru switched off, the host's
// bypass, a suspend, the instance closing, a port gone).
#include "core/MidiCntrState.h"

#include "core/MidiBytes.h"

#include <utility>

namespace
{
using MidiBytes::channelMask;
using MidiBytes::sevenBits;
using MidiBytes::statusMask;
using MidiBytes::sysExStart;
using MidiBytes::timingClock;

using MidiBytes::controllerStatus;
using MidiBytes::noteOffStatus;
using MidiBytes::noteOnStatus;
using MidiBytes::programChangeStatus;

using MidiBytes::allNotesOff;
using MidiBytes::bankSelectLsb;
using MidiBytes::dataEntryLsb;
using MidiBytes::dataEntryMsb;
using MidiBytes::nrpnLsb;
using MidiBytes::nrpnMsb;
}

//==============================================================================
// Ending what thru holds.

void MidiCntrState::resetHeldNotes()
{
    releaseHeldNotes();
    hostBoundMidi.clear();
    // The host heard its notes start: their ends reach it with its next block.
    endNotesInHost();
}

void MidiCntrState::releaseHeldNotes (bool onTheirWay)
{
    // Off the audio thread the note-offs go behind what the blocks handed
    // over: a note-on still waiting out the timing offset must not follow
    // its own note-off.
    if (midiPorts != nullptr && ! AudioThread::isCurrent())
        midiPorts->getScheduler().followPass();
    // What thru started, and whatever else may sound at the synthesizer
    // (a note-on of another sender, one still on its way, one the output
    // was sent last): what the output dropped or sent need not be what thru
    // passed on.
    HeldNotes ending;
    notesOnSynth.endAll ([&ending] (int channel, int note) { ending.set (channel, note, true); });
    if (midiPorts != nullptr)
    {
        ending.addAll (midiPorts->getScheduler().notesThatMaySound());
        if (onTheirWay)
            ending.addAll (midiPorts->getScheduler().notesSentToSound());
    }
    ending.endAll ([this] (int channel, int note)
    {
        if (midiPorts == nullptr)
            return;
        const juce::uint8 noteOff[] = { (juce::uint8) (noteOffStatus | channel), (juce::uint8) note, 0 };
        if (midiPorts->outputOpen.load())
            midiPorts->sendMessageAt (noteOff, (int) sizeof (noteOff), 0, 0, 0.0);
        else
            midiPorts->getScheduler().oweUnsent (noteOff, (int) sizeof (noteOff)); // for the next output
    });
}

void MidiCntrState::endNotesInHost() noexcept
{
    bool ended = false;
    notesInHost.endAll ([this, &ended] (int channel, int note)
    {
        noteOffsForHost.set (channel, note, true);
        ended = true;
    });
    if (ended)
        noteOffsForHostOwed.store (true, std::memory_order_release);
}

bool MidiCntrState::handNoteOffsToHost (juce::MidiBuffer& midi, size_t maxBytes) noexcept
{
    constexpr size_t eventBytes = HostBoundMidi::bufferBytesPerEvent + 3;
    // Nearly every block owes nothing: one load decides. Taking the mark
    // reads what was owed before it was set (its store releases the notes).
    if (! noteOffsForHostOwed.load (std::memory_order_relaxed)
        || ! noteOffsForHostOwed.exchange (false, std::memory_order_acq_rel))
        return true;
    bool all = true;
    noteOffsForHost.endAll ([&] (int channel, int note)
    {
        if ((size_t) midi.data.size() + eventBytes > maxBytes)
        {
            noteOffsForHost.set (channel, note, true); // the next block's
            all = false;
            return;
        }
        const juce::uint8 noteOff[] = { (juce::uint8) (noteOffStatus | channel), (juce::uint8) note, 0 };
        midi.addEvent (noteOff, (int) sizeof (noteOff), 0);
        notesInHost.set (channel, note, false); // the host heard it end
    });
    if (! all)
        noteOffsForHostOwed.store (true, std::memory_order_relaxed);
    return all;
}

void MidiCntrState::passBypassedMidi (juce::MidiBuffer& midi, int numSamples) noexcept
{
    // The note-offs of the first bypassed block may still wait out the
    // timing offset in the next: they are not sent again.
    releaseHeldNotes (! std::exchange (bypassedBefore, true));
    midi.clear();
    hostBoundMidi.handOver (midi, numSamples, maxHandOverBytes);
    midi.clear();
    endNotesInHost();
    if (numSamples > 0)
        handNoteOffsToHost (midi, maxHandOverBytes);
}

//==============================================================================
// The filters.

bool MidiCntrState::routeToHost (const juce::MidiMessage& message)
{
    if (! filterIncoming (message))
        return false;
    queueHostMessage (message);
    return true;
}

bool MidiCntrState::filterHostThru (const juce::MidiMessage& message)
{
    return filterHostThru (message.getRawData(), message.getRawDataSize());
}

bool MidiCntrState::filterHostThru (const juce::uint8* data, int size) noexcept
{
    if (data == nullptr || size < 1)
        return false;
    const int group = data[0] & statusMask;
    const bool channelMessage = data[0] < sysExStart;

    if (channelMessage && (group == noteOnStatus || group == noteOffStatus) && size >= 3)
    {
        notesOnSynth.follow (data, size);
        return true;
    }
    if (channelMessage && group == controllerStatus && size >= 2)
    {
        const int controller = data[1];
        return controller != dataEntryMsb && controller != dataEntryLsb && controller != nrpnLsb
            && controller != nrpnMsb && controller != bankSelectLsb;
    }
    return ! (channelMessage && group == programChangeStatus);
}

bool MidiCntrState::filterIncoming (const juce::MidiMessage& message)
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
                    if (second != currentBank.load())
                        selectProgramFromMidi (second, currentProgram.load());
                    return true;
                case allNotesOff:
                {
                    // The host gets every note off, which it understands
                    // whatever it makes of controller 123.
                    std::array<HostBoundMidi::Message, numNotes> offs;
                    for (int note = 0; note < numNotes; ++note)
                        offs[(size_t) note] = { 3, { (juce::uint8) (noteOffStatus | (channel - 1)), (juce::uint8) note, 0 } };
                    hostBoundMidi.addAll (offs.data(), numNotes);
                    return false;
                }
                default: return true;
            }

        case programChangeStatus:
            selectProgramFromMidi (currentBank.load(), first);
            return true;

        default: return true;
    }
}
