#pragma once

#include "core/ByteArray.h"
#include "core/MIDI_PORTS_Control.h"

#include <initializer_list>
#include <juce_core/juce_core.h>
#include <mutex>

class MidiCntrState;

// What a dump send did. Nothing is sent unless the status is queued.
struct DumpSend
{
    enum class Status
    {
        queued,    // handed to the port layer; ticket follows it
        noOutput,  // no MIDI output is open
        noSuchSlot // bank or program outside the store
    };

    // The status line's text for a send refused for want of an output.
    static constexpr const char* noOutputText = "MIDI OUT not open";

    Status status = Status::noOutput;
    MIDI_PORTS_Control::SysExTicket ticket = 0;

    bool wasQueued() const noexcept { return status == Status::queued; }
};

// What the write dialog's WRITE did.
struct WriteResult
{
    bool stored = false; // the slot holds the written program
    DumpSend send;       // its ProgramDump, or why none was sent
};

// Requests to the synthesizer (any thread; nothing without an output), and
// the dumps sent to it, the write dialog's write and the synth channel
// menu's choice (message thread). Dumps go to the port layer as tracked
// SysEx (MIDI_PORTS_Control::sendTrackedSysEx): the ticket of a send
// follows it until its last byte has crossed the wire, and
// MIDI_PORTS_Control::cancelTrackedSysEx withdraws what still waits.
class DumpsAndRequests
{
public:
    // Request types of sendRequest.
    static constexpr int programDumpRequest = 5;
    static constexpr int editBufferRequest = 6;
    static constexpr int globalsRequest = 14;

    explicit DumpsAndRequests (MidiCntrState& owner) noexcept : link (owner) {}

    // 5: program bank/program, 6: edit buffer, 14: global parameters;
    // any other type sends nothing. A program asked for outside a bank
    // receive becomes the link's askedProgram.
    void sendRequest (int type, int bank, int program);
    // A bank receive's request for its next program: never the one program
    // asked for outside a receive (askedProgram), and nothing once the
    // receive has ended.
    void sendBulkRequest (int bank, int program);
    // The edit buffer asked for; without an output nothing is sent and
    // DumpSend::noOutputText waits for the status line.
    void requestEditBuffer();
    // Posts LinkOffline, then asks for the global parameters.
    void requestGlobals();
    // requestGlobals while an output is open and the link is not on line:
    // what the processor does as it starts and as it restores a sound.
    void requestGlobalsUnlessOnline();

    // The ProgramDump (F0 01 35 02 bank program, packed, F7) of slot program
    // of bank holder bank (0-31, 0-15; zeros past the holder's data), read
    // under the store's lock, sent as program of bank toBank (0-31).
    DumpSend sendProgramDump (int bank, int program, int toBank);
    // The EditBufferDump (F0 01 35 03, packed, F7) of the edit buffer, read
    // under the store's lock.
    DumpSend sendEditBufferDump();
    // The same for a program the user browsed to (a host program, a library
    // row): the one such dump still waiting in the port layer, none of its
    // bytes sent, is withdrawn first, so browsing faster than a dump
    // crosses the wire sends the last sound only.
    DumpSend sendBrowsedEditBufferDump();
    // After a host restored a project's sound into the edit buffer: it goes
    // to the synthesizer as an edit-buffer dump now when the synthesizer is
    // on line, else when its globals next arrive (asked for at once).
    void sendRestoredSoundWhenOnline();

    // The write dialog's WRITE: under the store's lock, a copy of the edit
    // buffer with name (Bank_Program::setProgramName's rule: 16 characters at
    // most, padded with spaces) and category in byte 215 goes into slot
    // program of bank holder bank; that slot becomes current and
    // ProgramStored is posted; then its ProgramDump is sent (without an
    // output the slot is still written and send says so). The edit buffer
    // is not changed. A target outside the store writes and sends nothing.
    WriteResult writeProgram (int bank, int program, const juce::String& name, juce::uint8 category);

    // A transmit's dump of image into slot program of the synthesizer's
    // bank toBank has crossed the wire whole: this copy of that bank takes
    // the same program, so that a recall of the slot here shows what the
    // synthesizer now plays (ProgramStored is posted). Nothing for a slot
    // outside the store. Takes the store's lock.
    void storeTransmittedProgram (int toBank, int program, const ByteArray& image);

    // The synth channel menu's choice, channel 1-16 (its item number): the
    // synth channel and the settings block's channel byte (under the store's
    // lock; the file is written within a second) become channel, and
    // ChannelChanged is posted. The current channel, or anything outside
    // 1-16 (0: the menu was dismissed), changes and posts nothing. Returns
    // true when the channel changed.
    bool chooseMidiChannel (int channel);

private:
    void sendSysExBytes (std::initializer_list<juce::uint8> bytes);
    // Hands a built dump to the port layer as tracked SysEx.
    DumpSend queueDump (const ByteArray& dump);
    bool outputOpen() const noexcept;

    MidiCntrState& link;
    // The browsed edit-buffer dump handed to the port layer last.
    std::mutex browsedDumpLock;
    MIDI_PORTS_Control::SysExTicket browsedDumpTicket = 0;
};
