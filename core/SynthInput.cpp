#include "core/SynthInput.h"

#include "core/LinkEvent.h"
#include "core/MidiBytes.h"
#include "core/MidiCntrState.h"
#include "core/ProgramImage.h"
#include "core/ProgramPacking.h"

namespace
{
using MidiBytes::sysExEnd;
using MidiBytes::sysExStart;
constexpr juce::uint8 universalNonRealtime = 0x7e;
constexpr juce::uint8 generalInformation = 0x06;
constexpr juce::uint8 globalsDumpType = 0x0f;

// Offsets in a message from the synthesizer.
constexpr int manufacturerOffset = 1;
constexpr int deviceOffset = 2;
constexpr int typeOffset = 3;
constexpr int shortestMessage = 3;

using MidiBytes::channelMask;
using MidiBytes::sevenBitRange;
using MidiBytes::sevenBits;
using MidiBytes::statusMask;

using MidiBytes::controllerStatus;
using MidiBytes::noteOffStatus;
using MidiBytes::noteOnStatus;
using MidiBytes::pitchBendStatus;

using MidiBytes::dataEntryLsb;
using MidiBytes::dataEntryMsb;
using MidiBytes::modWheel;
using MidiBytes::nrpnLsb;
using MidiBytes::nrpnMsb;
using MidiBytes::volumeController;

// What the edit buffer holds of an incoming value: one byte, or for the
// ids with a high byte all that an NRPN value can carry (14 bits).
constexpr int byteMaximum = 255;
constexpr int largestNrpnValue = 16383;

const juce::uint8* bytesOf (const juce::MemoryBlock& block) noexcept
{
    return static_cast<const juce::uint8*> (block.getData());
}
} // namespace

SynthInput::SynthInput (MidiCntrState& l) : link (l)
{
    fillIncomingRanges();
}

void SynthInput::receive (const juce::MidiMessage& message)
{
    const auto* data = message.getRawData();
    const auto size = message.getRawDataSize();
    if (data == nullptr || size < 1)
        return;

    const int status = data[0];
    const int channel = (status & channelMask) + 1;
    const int group = status & statusMask;

    if (group == noteOnStatus && size >= 3 && data[2] > 0)
        link.postLinkEvent (LinkEvent::NoteOn (channel, data[1], data[2]));
    else if ((group == noteOffStatus || group == noteOnStatus) && size >= 2)
        link.postLinkEvent (LinkEvent::NoteOff (channel, data[1]));
    else if (group == controllerStatus)
        parseController (message);
    else if (group == pitchBendStatus && size >= 3)
        link.postLinkEvent (LinkEvent::PitchBend (channel, data[2]));
    else if (status == sysExStart)
        collectSysEx (data, size, true);
    else if (!sysexCollector.isEmpty())
        collectSysEx (data, size, false);
}

void SynthInput::dispatchCollected()
{
    if (sysexCollector.isEmpty())
        return;
    juce::MemoryBlock copy (sysexCollector.getRawDataPointer(), (size_t)sysexCollector.size());
    sysexCollector.clearQuick();
    dispatchSysex (std::move (copy));
}

void SynthInput::collectSysEx (const juce::uint8* data, int size, bool startsMessage)
{
    if (startsMessage)
        sysexCollector.clearQuick(); // an unfinished message before it is lost

    // Real-time bytes (clock, active sensing) may stand anywhere in the
    // stream; they are no part of the message around them. What lies
    // between them goes in a run at a time: a dump is thousands of bytes.
    for (int from = 0; from < size;)
    {
        const auto run = ProgramPacking::realtimeFreeRun (data + from, size - from);
        sysexCollector.addArray (data + from, run);
        from += run + 1;
    }

    dispatchCollectedIfComplete();

    if (sysexCollector.size() > maxSysExBytes)
        sysexCollector.clearQuick();
}

void SynthInput::dispatchCollectedIfComplete()
{
    const auto n = sysexCollector.size();
    if (n == 0 || sysexCollector.getUnchecked (0) != sysExStart || sysexCollector.getUnchecked (n - 1) != sysExEnd)
        return;
    juce::MemoryBlock message (sysexCollector.getRawDataPointer(), (size_t)n);
    sysexCollector.clearQuick();
    dispatchSysex (std::move (message));
}

void SynthInput::dispatchSysex (juce::MemoryBlock message)
{
    const auto n = (int)message.getSize();
    const auto* b = bytesOf (message);

    if (n > typeOffset && b[typeOffset] == generalInformation && b[manufacturerOffset] == universalNonRealtime)
    {
        // The synthesizer's identity reply: nothing uses it.
    }
    else if (n >= shortestMessage && b[deviceOffset] == ProgramPacking::device)
    {
        const int type = n == shortestMessage ? 0 : b[typeOffset];
        if (type == ProgramPacking::programDumpType || type == ProgramPacking::editBufferDumpType)
            link.receivedDumps().handleProgramDump (message);
        else if (type == globalsDumpType)
            link.receivedDumps().handleGlobalDump (message);
    }
    message.reset();
}

void SynthInput::parseController (const juce::MidiMessage& message)
{
    const auto* data = message.getRawData();
    if (message.getRawDataSize() < 3)
        return;
    const int channel = (data[0] & statusMask) == controllerStatus ? (data[0] & channelMask) + 1 : 0;
    const auto value = (juce::uint8) (data[2] & sevenBits);

    switch (data[1])
    {
    case modWheel:
        link.postLinkEvent (LinkEvent::ModWheel (channel, value));
        break;
    case volumeController:
        queueIfChanged (ParameterId::volume, value, link.shared.volume.load(), lastQueuedVolume);
        break;
    case nrpnMsb:
        nrpnInNumberMsb = value;
        break;
    case nrpnLsb:
        nrpnInNumberLsb = value;
        break;
    case dataEntryMsb:
        nrpnInValueMsb = value;
        break;
    case dataEntryLsb:
    {
        nrpnInValueLsb = value;
        const int number = nrpnInNumberMsb * sevenBitRange + nrpnInNumberLsb;
        const int v = nrpnInValueMsb * sevenBitRange + nrpnInValueLsb;
        if (number == ParameterModel::sequencerPlayNrpn)
            queueIfChanged (ParameterId::sequencerPlay, v != 0 ? 1 : 0, link.shared.sequencerPlay.load(),
                            lastQueuedPlay);
        else if (number == ParameterModel::sequencerRecNrpn)
            queueIfChanged (ParameterId::sequencerRec, v != 0 ? 1 : 0, link.shared.sequencerRec.load(), lastQueuedRec);
        else if (number < ParameterModel::numNrpnNumbers)
        {
            const int id = link.parameterOfNrpn[(size_t)number];
            constexpr int idZeroNumber = 8; // the one number that changes id 0
            if (id >= 0 && id <= ParameterId::lastPanel && (id != 0 || number == idZeroNumber))
                link.queueParameterForHost (id, juce::jmin ((int)highestIncoming[(size_t)id], v));
        }
        break;
    }
    default:
        break;
    }
}

void SynthInput::fillIncomingRanges()
{
    // The synthesizer's value is kept as it came, not held to the host's
    // range (OSC 1 OCTAVE 9 stays 9): what the host is told of it, and that
    // nothing is sent back in its place, is the processor's to see to.
    for (int id = 0; id < ParameterModel::numNrpnIds; ++id)
        highestIncoming[(size_t)id] =
            (juce::int16) (ProgramImage::highByteOffset (id) >= 0 ? largestNrpnValue : byteMaximum);
}

void SynthInput::queueIfChanged (int id, int value, int stored, int& lastQueued)
{
    // Unchanged means equal to what the link holds and to whatever it queued
    // last and may not have been applied yet; so an echo of the value the
    // plug-in just sent ends the round trip, and a return to the stored
    // value while another one waits is not lost.
    if (value == stored && (lastQueued < 0 || lastQueued == value))
        return;
    lastQueued = value;
    link.queueParameterForHost (id, value);
}

void SynthInput::setNrpnRegisters (const NrpnRegisters& registers) noexcept
{
    nrpnInNumberMsb = registers.numberMsb;
    nrpnInNumberLsb = registers.numberLsb;
    nrpnInValueMsb = registers.valueMsb;
    nrpnInValueLsb = registers.valueLsb;
}

void SynthInput::setCollected (const juce::uint8* data, int size)
{
    sysexCollector.clearQuick();
    sysexCollector.addArray (data, size);
}
