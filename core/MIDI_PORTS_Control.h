#pragma once

#include "core/MidiBackend.h"
#include "core/MidiDeviceListEntry.h"
#include "core/MidiOutScheduler.h"
#include "core/PluginKind.h"

#include <array>
#include <atomic>
#include <optional>

// The MIDI port layer: the lists of available inputs and outputs, the one
// input and one output in use, and every send to the synthesizer. Sends are
// handed to the layer's outbound scheduler with a due time and never wait
// for the device; they may come from any thread (audio thread included) and
// do nothing while no output is open. Lists, ports and the open numbers
// change on the message thread only.
class MIDI_PORTS_Control
{
public:
    // Chunk sizes of a long SysEx, by sysExBufferOption (0, anything else).
    static constexpr int smallSysExChunk = 256;
    static constexpr int largeSysExChunk = 6000;

    // Told on the message thread when the synthesizer may no longer hold
    // the NRPN parameter sent last (the output changed, or messages waiting
    // for it were dropped): a sender that remembers NRPN state forgets it.
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void nrpnMemoryReset() = 0;
    };

    // The backend from MidiBackend::createDefault, the system clock and the
    // scheduler's own sending thread.
    explicit MIDI_PORTS_Control (PluginKind kind);
    MIDI_PORTS_Control (PluginKind kind, std::unique_ptr<MidiBackend> backend,
                        MidiOutScheduler::Clock& clock = MidiOutScheduler::systemClock(),
                        MidiOutScheduler::Threading threading = MidiOutScheduler::Threading::ownThread);
    ~MIDI_PORTS_Control();

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    //==========================================================================
    // Device lists (message thread).

    // The devices of the kind present now, in the system's order.
    juce::Array<juce::MidiDeviceInfo> getAvailableDevices (bool isInput);

    void refreshInputNames();
    void refreshOutputNames();

    // True when the devices differ from the entry list of the kind in count,
    // or at some position in name or identifier.
    bool deviceListChanged (const juce::Array<juce::MidiDeviceInfo>& devices, bool isInput) const;

    // Rebuilds the entry list of the kind when the devices changed, keeping
    // each entry (and the port it holds) whose name and identifier are still
    // present; the open number follows its entry. An entry that is gone
    // closes its port.
    void refreshDeviceList (bool isInput);

    // Opens entry number of the kind (0-based) and makes it the one in use;
    // an input delivers to callback on the backend's thread. False when the
    // number is outside the list or the device would not open (then no port
    // of that kind is in use). An output chosen before stays open but idle.
    bool openMidiPort (bool isInput, int number, juce::MidiInputCallback* callback);

    // Closes the port held by entry number of the kind; a negative number or
    // one outside the list does nothing.
    void closePort (bool isInput, int number);

    // closePort (input, openInputNumber).
    void closeMidiInput();

    //==========================================================================
    // Sends (any thread). Nothing happens while outputOpen is false.

    // Each event at now + its sample position in milliseconds.
    void sendNow (const juce::MidiBuffer& buffer);

    // Each event at now + delay + its sample position counted at sampleRate.
    // The control build has no timing offset: the delay is ignored there.
    void sendBufferAt (const juce::MidiBuffer& buffer, int delayMs, double sampleRate);

    // One message at a sample position of the current audio block: at now +
    // delay + the position (0 for a negative one) counted at sampleRate.
    void sendMessageAt (const juce::MidiMessage& message, int samplePosition, int delayMs, double sampleRate);
    // The same for raw bytes, as a host's MIDI buffer holds them: nothing is
    // built or copied on the way to the scheduler.
    void sendMessageAt (const juce::uint8* data, int size, int samplePosition, int delayMs, double sampleRate);
    // The same with "now" read by the caller (once for a block's messages:
    // the clock is not free on the audio thread).
    void sendMessageAt (double nowMs, const juce::uint8* data, int size, int samplePosition, int delayMs,
                        double sampleRate);

    // The due time sendMessageAt gives a message at samplePosition.
    static double dueAt (double nowMs, int samplePosition, int delayMs, double sampleRate) noexcept;

    // One message (raw bytes, sent as one piece) due after delayMs; the
    // control build ignores the delay. A parameter's message (parameterId
    // 0 or more) keeps its place behind that parameter's earlier changes,
    // as sendParameter does.
    void sendMessageAfter (const juce::uint8* data, int size, int delayMs, int parameterId = -1);

    // These two are due now, or at the due time the caller gives (a block's
    // pass: its recall's position in the block).
    void sendProgramChange (int channel, int program, std::optional<double> dueMs = std::nullopt); // program 0-127
    void sendController (int channel, int controller, int value,
                         std::optional<double> dueMs = std::nullopt); // channel 0-16
    void sendNoteOn (int channel, int note, juce::uint8 velocity);    // channel 0-16
    void sendNoteOff (int channel, int note);                         // channel 0-16
    void sendPitchBend (int channel, int value);                      // channel 0-16

    // One complete SysEx message; one longer than the chunk size leaves in
    // pieces paced at the wire's speed.
    void sendSysEx (juce::MemoryBlock data);

    // An NRPN parameter change (controllers 99, 98, 6, 38 on channel), due
    // after delayMs (ignored in the control build). Which of the four
    // controllers leave is decided in wire order: the last parameter sent,
    // its value and anything that re-aimed the synthesizer's data entry or
    // may have set its values anew in between (a program change, a SysEx
    // message, MidiOutScheduler::forgetSentParameter) are taken into
    // account there. A change never leaves before an
    // earlier change of the same parameter, whatever delay each was given
    // (the timing offset may shrink between them, or one road skips it):
    // the synthesizer ends on the value the plug-in ends on.
    void sendParameter (int parameterId, int nrpnNumber, int value, int channel, int delayMs);

    //==========================================================================
    // Tracked SysEx: the program and edit-buffer dumps, whose progress the
    // caller follows by the bytes that actually crossed the wire (a program
    // dump needs about 1.5 s of it) and may withdraw while they wait. Any
    // thread but an audio thread.

    using SysExTicket = MidiOutScheduler::Ticket;
    using SysExState = MidiOutScheduler::TicketState;

    // One complete SysEx message, paced at the wire's speed in pieces of the
    // current chunk size (one piece when it fits) behind any tracked message
    // sent before. 0 while no output is open: nothing is sent.
    SysExTicket sendTrackedSysEx (const juce::MemoryBlock& data);

    // waiting, sending, sent (its last byte crossed the wire) or cancelled;
    // unknown for 0.
    SysExState trackedSysExState (SysExTicket ticket);

    // Tracked messages not yet sent.
    int trackedSysExPending();

    // Withdraws every tracked message not yet whole on the wire and returns
    // how many (see MidiOutScheduler::cancelTracked): after k dumps have
    // been sent, the synthesizer keeps exactly those k. The one exception
    // is a dump already handed to the device whole (large chunks): it can
    // no longer be withdrawn, is not counted, and goes on to "sent".
    int cancelTrackedSysEx();

    // Withdraws this one tracked message while it is not yet whole on the
    // wire, and no other (see MidiOutScheduler::cancelTracked (Ticket)): a
    // bank transmit's CANCEL, which must leave the dumps of others queued.
    bool cancelTrackedSysEx (SysExTicket ticket);

    // Withdraws one tracked message that has not started; see
    // MidiOutScheduler::withdrawWaiting.
    bool withdrawTrackedSysEx (SysExTicket ticket);

    // Waits (at most timeoutMs) until what was sent so far, tracked SysEx
    // aside, has left; see MidiOutScheduler::waitUntilSent.
    bool waitUntilSent (int timeoutMs);

    //==========================================================================
    static juce::MidiMessage makeRawMidiMessage (const void* bytes, int length);

    int currentSysExChunkSize() const noexcept;

    MidiOutScheduler& getScheduler() noexcept { return scheduler; }

    //==========================================================================
    // The port lists and the entries open, read through calls: this class
    // alone changes them, on the message thread, as ports are listed,
    // opened and closed.
    int openOutputNumber() const noexcept { return openOutput; } // entry of outputEntries() every send uses; -1 none
    int openInputNumber() const noexcept { return openInput; }   // entry of inputEntries() opened last; -1 none
    const juce::ReferenceCountedArray<MidiDeviceListEntry>& inputEntries() const noexcept { return inputList; }
    const juce::ReferenceCountedArray<MidiDeviceListEntry>& outputEntries() const noexcept { return outputList; }
    const juce::StringArray& inputNames() const noexcept { return inputNameList; }
    const juce::StringArray& outputNames() const noexcept { return outputNameList; }
    // Whether a port is open now (this class opens and closes them), and
    // the SysEx option: 0, long SysEx in 256-byte chunks; anything else,
    // 6000-byte chunks. Any thread.
    const std::atomic<bool>& inputOpen() const noexcept { return inputIsOpen; }
    const std::atomic<bool>& outputOpen() const noexcept { return outputIsOpen; }
    const std::atomic<int>& sysExBufferOption() const noexcept { return sysExOption; }
    void setSysExBufferOption (int option) noexcept { sysExOption = option; }

private:
    int openOutput = -1;
    int openInput = -1;
    juce::ReferenceCountedArray<MidiDeviceListEntry> inputList;
    juce::ReferenceCountedArray<MidiDeviceListEntry> outputList;
    juce::StringArray inputNameList;
    juce::StringArray outputNameList;
    std::atomic<bool> inputIsOpen{false};
    std::atomic<bool> outputIsOpen{false};
    std::atomic<int> sysExOption{0};

    double dueAfter (double delayMs) const;
    // due, or the due time of the parameter's latest change if later; that
    // becomes the latest. Any thread, no lock.
    double dueInOrder (int parameterId, double due);
    void useOutput (MidiOutputPort* output, const juce::String& device);
    void loseOutput();
    void notifyNrpnMemoryReset();

    const PluginKind kind;
    std::unique_ptr<MidiBackend> backend;
    MidiOutScheduler scheduler;
    MidiOutputPort* outputInUse = nullptr;
    juce::Array<Listener*> listeners;
    // Parameter ids 0-1004 (VOLUME the last) and room.
    static constexpr int numOrderedParameters = 1024;
    std::array<std::atomic<double>, numOrderedParameters> latestDue{};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDI_PORTS_Control)
};
