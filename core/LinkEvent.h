#pragma once

#include "core/MidiBytes.h"

// The 32-bit codes that the synth link queues for the user interface, which
// drains them on the message thread. Codes from firstLinkCode up are grouped
// by code >> 20; codes below it are MIDI-shaped: the status nibble plus the
// channel number 1-16 in bits 20-27 (channel 16 carries into the next status
// nibble), the first data byte in bits 7-13, the second in bits 0-6.
namespace LinkEvent
{
constexpr int ParameterChanged = 0x10000000; // + parameter id (low 12 bits)
constexpr int SequencerChanged = 0x20000000;
constexpr int EditBufferReplaced = 0x40000000;
constexpr int LinkOffline = 0x41000000; // globals requested: off-line until answered
constexpr int LinkOnline = 0x41100000;  // globals received
constexpr int KeyVelocityChanged = 0x42100000;
constexpr int KeyOctaveChanged = 0x42200000;
constexpr int OpenProgramSearch = 0x42300000;
constexpr int BulkReceiveDone = 0x43000000;
constexpr int BulkReceiveProgress = 0x44000000; // + bank * 256 + program
constexpr int ProgramStored = 0x46000000;
constexpr int ChannelChanged = 0x48000000;
constexpr int HostProgramSelected = 0x50000000;

constexpr int firstLinkCode = 0x0ff00000;
constexpr int groupShift = 20;
constexpr int firstDataShift = 7;
using MidiBytes::sevenBits;
constexpr int progressBankShift = 8;

using MidiBytes::controllerStatus;
using MidiBytes::noteOffStatus;
using MidiBytes::noteOnStatus;
using MidiBytes::pitchBendStatus;
constexpr int modWheelController = MidiBytes::modWheel;

constexpr bool isMidiShaped (int code) noexcept
{
    return (unsigned int)code < (unsigned int)firstLinkCode;
}

// A MIDI-shaped code; channel is 1-16.
constexpr int midiShaped (int status, int channel, int data1, int data2) noexcept
{
    return ((status + channel) << groupShift) | ((data1 & sevenBits) << firstDataShift) | (data2 & sevenBits);
}

constexpr int NoteOn (int channel, int note, int velocity) noexcept
{
    return midiShaped (noteOnStatus, channel, note, velocity);
}
constexpr int NoteOff (int channel, int note) noexcept
{
    return midiShaped (noteOffStatus, channel, 0, note);
}
constexpr int ModWheel (int channel, int value) noexcept
{
    return midiShaped (controllerStatus, channel, modWheelController, value);
}
constexpr int PitchBend (int channel, int msb) noexcept
{
    return midiShaped (pitchBendStatus, channel, 0, msb);
}

constexpr int parameterChanged (int id) noexcept
{
    return ParameterChanged + id;
}
constexpr int bulkReceiveProgress (int bank, int program) noexcept
{
    return BulkReceiveProgress + (bank << progressBankShift) + program;
}
} // namespace LinkEvent
