#pragma once

#include "SimClock.h"
#include "core/ByteArray.h"
#include "core/VirtualMidiBus.h"

#include <map>
#include <memory>
#include <vector>

namespace vorlix::test
{
// The synthesizer at the other end of the cable, for tests and benchmarks.
// It plugs two devices into a virtual MIDI bus: "SIM In", which the plug-in
// reads (the simulator sends there), and "SIM Out", which the plug-in writes
// (the simulator listens there). It holds its own 32 x 16 program store, edit
// buffer and global block, answers the program (05), edit-buffer (06) and
// global (0E) requests with real dumps, stores (and logs) the program and
// edit-buffer dumps it receives, and applies NRPN messages with its own 99/98/6/38
// registers, which persist between messages exactly as on the instrument.
//
// Everything the simulator sends leaves in order through one wire, at once
// or paced at DIN speed (31,250 baud, 10 bits a byte) on a real or virtual
// clock, and reaches the bus as a driver would hand it over: one message at
// a time, or a long SysEx in pieces. Faults can be injected into its answers.
//
// A host-level harness offers the same bus on a socket (VirtualMidiBus::
// offerOn) and points VORLIX_VIRTUAL_MIDI_SOCKET at it before it loads the
// plug-in.
class SynthSimulator
{
public:
    using Bytes = std::vector<juce::uint8>;

    static constexpr const char* inputName = "SIM In";
    static constexpr const char* outputName = "SIM Out";
    static constexpr int numBanks = 32;
    static constexpr int programsPerBank = 16;
    static constexpr int defaultGlobalsSize = 32;
    static constexpr int channelGlobal = 2; // 0 all channels, 1-16
    static constexpr int firstGlobalNrpn = 1024;
    static constexpr int lastGlobalNrpn = 1044;

    // The global block byte that a global NRPN number sets, as the
    // instrument maps them: COARSE 1025 -> 0, FINE 1024 -> 1, then 1026-1033
    // -> 2-9, LOCAL CONTROL 1035 -> 10, SEQ JACK 1039 -> 11, POT MODE 1037 ->
    // 12, 1040-1044 -> 13-17. -1 for any other number (1034, 1036 and 1038
    // set nothing).
    static int globalIndexOfNrpn (int number);

    struct Options
    {
        SimClock* clock = nullptr; // nullptr: the real clock
        bool paceAtWireSpeed = false;
        // 0: every message reaches the plug-in whole; n: a SysEx message
        // arrives in pieces of n bytes, as some drivers hand it over.
        int sysExPieceSize = 0;
    };

    // What the simulator does wrong, applied to every answer while set.
    struct Faults
    {
        bool answerRequests = true;
        int dumpLengthChange = 0; // data bytes added before (or, negative, cut before) each dump's F7
        int bankByte = -1;        // 0 or more: sent in place of a program dump's bank byte
        int programByte = -1;     // 0 or more: sent in place of its program byte
        // Bytes that reach the plug-in as a message of their own in the
        // middle of each dump, after strayOffset of its bytes.
        Bytes strayBytes;
        int strayOffset = 0;
    };

    // A program or edit-buffer dump that arrived, whole or not.
    struct ReceivedDump
    {
        int type = 0;  // 0x02 program dump, 0x03 edit-buffer dump
        int bank = -1; // a program dump's bytes 4 and 5, as received
        int program = -1;
        Bytes message;            // from F0 to F7, as received
        bool stored = false;      // taken into the simulator's memory
        double completedMs = 0.0; // when its F7 had crossed the wire (paced), else arrived
    };

    struct Request
    {
        int type = 0;
        int bank = -1;
        int program = -1;
        bool operator== (const Request& other) const noexcept
        {
            return type == other.type && bank == other.bank && program == other.program;
        }
    };

    explicit SynthSimulator (VirtualMidiBus& bus);
    SynthSimulator (VirtualMidiBus& bus, Options options);
    ~SynthSimulator();

    juce::String inputIdentifier() const;
    juce::String outputIdentifier() const;

    //==========================================================================
    // Its memory. The store starts with a distinct pseudo-random program in
    // every slot (named "SIM bb-pp"), the edit buffer with the default
    // program, the global block with channel 1.
    ByteArray getProgram (int bank, int program) const;
    void setProgram (int bank, int program, const ByteArray& image);
    ByteArray getEditBuffer() const;
    void setEditBuffer (const ByteArray& image);
    Bytes getGlobals() const;
    void setGlobals (const Bytes& block);
    void setGlobal (int index, juce::uint8 value);

    // Program and sequencer state that incoming messages change.
    int getVolume() const;
    bool isSequencerPlaying() const;
    bool isSequencerRecording() const;

    // A 4096-byte image with every byte drawn from random.
    static ByteArray randomImage (juce::Random& random);

    //==========================================================================
    // Playback: sends to the plug-in, in order, on the simulator's wire.
    void sendNoteOn (int channel, int note, int velocity);
    void sendNoteOff (int channel, int note);
    void sendController (int channel, int controller, int value);
    void sendNrpn (int channel, int number, int value); // 99, 98, 6, 38
    void sendPitchBend (int channel, int value);
    void sendProgramChange (int channel, int program);
    void sendProgramDump (int bank, int program); // as answers are sent, faults included
    void sendEditBufferDump();
    void sendGlobalsDump();
    // Exactly these bytes as one message.
    void sendRaw (const Bytes& bytes);
    // A SysEx that never ends: F0 01 35 0F, then dataBytes data bytes in
    // pieces of pieceSize, and no F7.
    void sendUnterminatedSysEx (int dataBytes, int pieceSize);

    // Returns once nothing waits to be sent (false on timeout).
    bool waitUntilSent (int timeoutMs);
    // Returns once at most maxWaiting messages wait to be sent.
    void waitForRoom (size_t maxWaiting);
    // The same, giving up after timeoutMs: false if there is still no room.
    bool waitForRoom (size_t maxWaiting, int timeoutMs);

    //==========================================================================
    void setFaults (const Faults& faults);
    Faults getFaults() const;

    // The synthesizer stops reading what the plug-in sends: each write to
    // "SIM Out" waits (the plug-in's sending thread with it) until
    // resumeReading, as a device whose input buffer is full makes its
    // driver wait. The destructor resumes.
    void stopReading();
    void resumeReading();

    //==========================================================================
    // What arrived, oldest first.
    std::vector<Request> requests() const;
    size_t requestCount() const;
    // Every NRPN applied: (number, value).
    std::vector<std::pair<int, int>> nrpnLog() const;
    // Every channel message received on its channel (NRPN controllers included).
    std::vector<Bytes> channelMessages() const;
    // The notes sounding now: (channel 1-16, note) of every note on it heard
    // on its receive channel without a note off (or its channel's all notes
    // off or all sound off) since, in order.
    std::vector<std::pair<int, int>> soundingNotes() const;
    // Timing clock, start, continue, stop (one byte each) and song position
    // (F2 lsb msb), as they arrived; clearLogs leaves them.
    std::vector<Bytes> transportMessages() const;
    // The channel messages and the transport messages above in one list, as
    // they arrived: where a note fell among the clock's ticks. clearLogs
    // leaves it, as it leaves the transport messages.
    std::vector<Bytes> receivedInOrder() const;
    // Every program and edit-buffer dump received.
    std::vector<ReceivedDump> receivedDumps() const;
    size_t receivedDumpCount() const;
    void clearLogs();

    // Bytes sent so far and the time they need on a DIN cable.
    juce::int64 bytesSent() const;
    double wireTimeMs() const;

    struct Impl;

private:
    std::shared_ptr<Impl> impl;
    VirtualMidiBus& bus;

    JUCE_DECLARE_NON_COPYABLE (SynthSimulator)
};
} // namespace vorlix::test
