#pragma once

#include <juce_core/juce_core.h>

// The MIDI bytes the link, the port layer and the scheduler take apart and
// put together: status bytes, masks, controller numbers and the few tests on
// them that several of those files make. One home for them: the core folder
// builds as one unity group, where a name in two files' anonymous
// namespaces would clash.
namespace MidiBytes
{
// Channel messages: the status nibble, then the channel (0-15).
constexpr int noteOffStatus = 0x80;
constexpr int noteOnStatus = 0x90;
constexpr int polyPressureStatus = 0xa0;
constexpr int controllerStatus = 0xb0;
constexpr int programChangeStatus = 0xc0;
constexpr int channelPressureStatus = 0xd0;
constexpr int pitchBendStatus = 0xe0;
constexpr int statusBit = 0x80;

// System messages.
constexpr int systemStatus = 0xf0;
constexpr juce::uint8 sysExStart = 0xf0;
constexpr juce::uint8 songPosition = 0xf2;
constexpr juce::uint8 sysExEnd = 0xf7;
// Real-time messages: every status from firstRealtime on.
constexpr juce::uint8 firstRealtime = 0xf8;
constexpr juce::uint8 timingClock = 0xf8;
constexpr juce::uint8 start = 0xfa;
constexpr juce::uint8 resume = 0xfb;
constexpr juce::uint8 stop = 0xfc;

constexpr int statusMask = 0xf0;
constexpr int channelMask = 0x0f;
constexpr int highestChannelNibble = 15;
constexpr int sevenBits = 0x7f;
constexpr int sevenBitRange = 128;

// Controller numbers.
constexpr int modWheel = 1;
constexpr int dataEntryMsb = 6;
constexpr int volumeController = 7;
constexpr int bankSelectLsb = 32;
constexpr int dataEntryLsb = 38;
constexpr int sustainPedal = 64;
constexpr int sostenutoPedal = 66;
constexpr int holdPedal = 69;
constexpr int nrpnLsb = 98;
constexpr int nrpnMsb = 99;
constexpr int rpnLsb = 100;
constexpr int rpnMsb = 101;
constexpr int allSoundOff = 120;
constexpr int resetAllControllers = 121;
constexpr int allNotesOff = 123;

// The channels a send takes: 1-16, and 0, which statusFor holds to 1.
constexpr int highestChannel = 16;
constexpr bool channelAccepted (int channel) noexcept
{
    return channel >= 0 && channel <= highestChannel;
}

// The status byte of a channel message of kind (a status nibble) on a
// channel counted from 1; channels out of range are held to 1-16.
inline juce::uint8 statusFor (int kind, int channel) noexcept
{
    return (juce::uint8) (kind | juce::jlimit (0, highestChannelNibble, channel - 1));
}

// One byte of clock, start, continue, stop and the like.
constexpr bool isRealtime (const juce::uint8* data, int size) noexcept
{
    return size == 1 && data[0] >= firstRealtime;
}

// A status byte of a channel message (note, controller, program, bend...).
constexpr bool isChannelMessage (int status) noexcept
{
    return status >= statusBit && status < systemStatus;
}

// A controller that moves or re-aims the synthesizer's data entry: after it,
// the parameter selected last is no longer what a short NRPN form would reach.
constexpr bool touchesDataEntry (const juce::uint8* data, int size) noexcept
{
    if (size < 3 || (data[0] & statusMask) != controllerStatus)
        return false;
    const int controller = data[1];
    return controller == dataEntryMsb || controller == dataEntryLsb || controller == nrpnLsb || controller == nrpnMsb ||
           controller == rpnLsb || controller == rpnMsb;
}
} // namespace MidiBytes
