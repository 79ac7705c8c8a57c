#pragma once

#include "core/ByteArray.h"
#include "params/ParameterModel.h"

#include <array>
#include <juce_audio_basics/juce_audio_basics.h>

class MidiCntrState;

// The synthesizer's MIDI as the link takes it in: notes, the modulation wheel
// and pitch bend become LinkEvent codes, volume and the NRPN controllers
// become parameter changes for the host, and SysEx is collected until a
// message is whole, then handed to the link's dump handlers.
//
// The link owns one and forwards what its MIDI input callbacks receive (after
// its own checks: the input stopped, MIDI In -> host thru). The MIDI input thread
// alone touches this state: the SysEx collector, the NRPN receive registers
// and what was queued last; no lock guards it.
class SynthInput
{
public:
    // An unfinished SysEx message longer than this is discarded; the
    // longest message the synthesizer sends is a 4695-byte program dump.
    static constexpr int maxSysExBytes = 65536;

    explicit SynthInput (MidiCntrState& link);

    // One message from the synthesizer that thru left with the link.
    void receive (const juce::MidiMessage& message);
    // JUCE's partial SysEx callback: whatever the collector holds is
    // dispatched as it stands.
    void dispatchCollected();

    // One complete SysEx message, consumed: identity replies are ignored,
    // messages of device 0x35 go to the link's dump handlers
    // (DumpReceiver), the rest is dropped.
    void dispatchSysex (juce::MemoryBlock message);
    // Controllers from the synthesizer: the modulation wheel, volume and the
    // NRPN registers, whose controller 38 completes a parameter change.
    void parseController (const juce::MidiMessage& message);

    // The NRPN receive registers and the collector, read and put back by
    // tests that snapshot the link.
    struct NrpnRegisters
    {
        juce::uint8 numberMsb, numberLsb, valueMsb, valueLsb;
    };
    NrpnRegisters nrpnRegisters() const noexcept
    {
        return {nrpnInNumberMsb, nrpnInNumberLsb, nrpnInValueMsb, nrpnInValueLsb};
    }
    void setNrpnRegisters (const NrpnRegisters& registers) noexcept;
    const ByteArray& collected() const noexcept { return sysexCollector; }
    void setCollected (const juce::uint8* data, int size);

private:
    // Incoming values are held to what the edit buffer can store of them
    // (one byte, or two for the 16-bit ids) before they are queued, never to
    // the host's range; VOLUME, SEQUENCER PLAY and REC are queued only when
    // changed (see queueIfChanged).
    void fillIncomingRanges();
    void queueIfChanged (int id, int value, int stored, int& lastQueued);

    // The SysEx collector: bytes of an unfinished message.
    void collectSysEx (const juce::uint8* data, int size, bool startsMessage);
    void dispatchCollectedIfComplete();

    MidiCntrState& link;

    // The number registers until 99 and 98 arrive: a number no parameter has.
    static constexpr juce::uint8 noNrpnNumber = 255;
    ByteArray sysexCollector;
    juce::uint8 nrpnInNumberMsb = noNrpnNumber;
    juce::uint8 nrpnInNumberLsb = noNrpnNumber;
    juce::uint8 nrpnInValueMsb = 0;
    juce::uint8 nrpnInValueLsb = 0;

    // The largest value the edit buffer stores of each id an incoming NRPN
    // may change.
    std::array<juce::int16, ParameterModel::numNrpnIds> highestIncoming{};
    // What the parser queued last for VOLUME, SEQUENCER PLAY and REC; -1 none.
    int lastQueuedVolume = -1, lastQueuedPlay = -1, lastQueuedRec = -1;

    JUCE_DECLARE_NON_COPYABLE (SynthInput)
};
