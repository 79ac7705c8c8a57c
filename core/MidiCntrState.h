#pragma once

#include "core/Bank_Program.h"
#include "core/ByteArray.h"
#include "core/Cable_Listener.h"
#include "core/LinkEvent.h"
#include "core/MIDI_PORTS_Control.h"
#include "core/PluginKind.h"
#include "core/PortSelection.h"
#include "core/SeqPolyClass_Listener.h"
#include "core/SeqPolyModel.h"
#include "core/SettingsBlock.h"
#include "core/stateListener.h"
#include "params/ParameterModel.h"

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>

// The synth link: the one object that mirrors the synthesizer. It owns the
// program memory (32 bank holders and the host program list, whose working
// image is the edit buffer), the settings block, the synthesizer's global
// block, the port layer and the sequencer model; it receives the
// synthesizer's MIDI and queues what changed for the processor (parameter
// pairs) and the user interface (LinkEvent codes).
//
// Threads and locks:
// - linkLock (re-entrant) guards the listener arrays, the LinkEvent queue,
//   the host parameter queue, hostBoundMidi and heldNotes.
// - storeLock serialises every access from non-audio threads to the edit
//   buffer, the bank holders, the host program list, globals and the
//   settings block. The operations below that take it say so; code that
//   reaches hostPrograms, bankHolders, globals or settings directly holds it
//   for the duration. The audio thread never takes it. Order: storeLock may
//   be held while taking linkLock, never the other way round (events are
//   posted after the store is released anyway).
// - Indexes and flags shared between threads are atomics.
// - The MIDI input thread alone touches sysexCollector and the NRPN receive
//   registers.
class MidiCntrState : public juce::MidiInputCallback,
                      public SeqPolyClass_Listener,
                      public juce::Timer,
                      public juce::ChangeBroadcaster
{
public:
    static constexpr int numBanks = 32;
    static constexpr int slotsPerBank = 16;
    static constexpr int numHostPrograms = 128;
    static constexpr int globalBlockSize = 100;
    static constexpr int numNotes = 128;
    static constexpr int highestChannel = 16;

    // LinkEvent codes kept while no editor drains the queue; past it, see
    // postLinkEvent.
    static constexpr int maxLinkEvents = 4096;
    // An unfinished SysEx message longer than this is discarded; the
    // longest message the synthesizer sends is a 4695-byte program dump.
    static constexpr int maxSysExBytes = 65536;

    // Request types of sendRequest.
    static constexpr int programDumpRequest = 5;
    static constexpr int editBufferRequest = 6;
    static constexpr int globalsRequest = 14;

    // Bulk transfer modes.
    static constexpr int receiveOneBank = 0;
    static constexpr int receiveAllBanks = 7;
    static constexpr int noTransfer = -1;

    struct DisplayArea
    {
        int x = 0, y = 0, width = 0, height = 0;
    };

    // Opens the ports named in the port file through the system's MIDI
    // devices (or the virtual bus that VORLIX_VIRTUAL_MIDI_SOCKET names).
    explicit MidiCntrState (PluginKind kind);
    // The same on a given backend and clock (tests: the virtual bus).
    MidiCntrState (PluginKind kind, std::unique_ptr<MidiBackend> backend,
                   MidiOutScheduler::Clock& clock = MidiOutScheduler::systemClock());
    // Stops the MIDI input (waiting out a callback in progress), saves the
    // settings and the banks, then frees holders and ports.
    ~MidiCntrState() override;

    PluginKind getKind() const noexcept { return kind; }

    //==========================================================================
    // Queues and listeners.

    // Appends code to linkEvents and tells every link listener, the last
    // registered first, under linkLock. The queue is bounded: when it is
    // full the MIDI-shaped codes are dropped first; if that frees nothing,
    // the queue collapses to one EditBufferReplaced (an editor that opens
    // refreshes from the edit buffer anyway) followed by code, unless code
    // is MIDI-shaped.
    void postLinkEvent (int code);

    // Under linkLock: copies and empties linkEvents (the editor's drain).
    juce::Array<int> takeLinkEvents();

    // Appends the pair for the processor under linkLock, then sends a change
    // message; the processor drains both arrays on the message thread.
    void queueParameterForHost (int id, int value);

    void addLinkListener (stateListener* listener);
    void removeLinkListener (stateListener* listener);
    void addCableListener (Cable_Listener* listener);
    void removeCableListener (Cable_Listener* listener);

    //==========================================================================
    // The parameter store. Both take storeLock.

    // Ids 0-861 into the edit buffer (16-bit rule), 1000-1004 into the link's
    // own fields; any other id changes nothing.
    void storeParameter (int id, int value);
    // The edit buffer's value of id (16-bit rule); 0 for ids outside it.
    int readParameter (int id);

    // Host program currentHostProgram (a negative one becomes 0) into the
    // edit buffer, then EditBufferReplaced. Takes storeLock.
    void loadCurrentProgram();

    // Under linkLock: all held-note flags 0, hostBoundMidi emptied.
    void resetHeldNotes();

    //==========================================================================
    // Requests to the synthesizer (any thread; nothing without an output).

    // 5: program bank/program, 6: edit buffer, 14: global parameters;
    // any other type sends nothing.
    void sendRequest (int type, int bank, int program) override;
    void requestEditBuffer() override;
    // Posts LinkOffline, then asks for the global parameters.
    void requestGlobals();

    // Audition notes of the sequencer model, on the synth channel.
    void noteOn (int note, int velocity) override;
    void noteOff (int note) override;
    void sendNoteOn (int channel, int note, int velocity);
    void sendNoteOff (int channel, int note);

    //==========================================================================
    // The MIDI input side (the MIDI input thread).

    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;
    void handlePartialSysexMessage (juce::MidiInput* source, const juce::uint8* data, int numBytes, double timestamp) override;

    // One complete SysEx message, consumed: identity replies are ignored,
    // messages of device 0x35 go to the dump handlers, the rest is dropped.
    void dispatchSysex (juce::MemoryBlock message);
    // Program (0x02) and edit-buffer (0x03) dumps. Takes storeLock.
    void handleProgramDump (const juce::MemoryBlock& message);
    // Global parameters (0x0F), and the synth channel from them. Takes storeLock.
    void handleGlobalDump (const juce::MemoryBlock& message);
    // Controllers from the synthesizer: the modulation wheel, volume and the
    // NRPN registers, whose controller 38 completes a parameter change.
    void parseController (const juce::MidiMessage& message);

    // A program loaded or pasted by the editor: the first 4096 bytes of data
    // into slot `slot` of bank holder `bank` (toBank), or into the edit
    // buffer. Takes storeLock.
    void storeReceivedProgram (bool toBank, int bank, int slot, juce::MemoryBlock data);

    //==========================================================================
    // Files and ports (message thread).

    // 0 load, 1 save the settings file. Takes storeLock.
    bool syncSettingsFile (int mode);
    juce::MemoryBlock loadBankDataFile();
    // Takes storeLock.
    bool loadAllBanks (const juce::MemoryBlock& image);
    // Takes storeLock.
    bool saveBankDataFile();
    void initNrpnMap();

    void setupMidiPorts();
    void syncPortSelectionFile (int mode);
    int findMidiInputNumber (const juce::String& name);
    int findMidiOutputNumber (const juce::String& name);
    void selectMidiInput (int menuNumber);
    void selectMidiOutput (int menuNumber);
    bool openMidiPort (bool isInput, int number);
    // [0] input name, [1] output name, [2] spare text, [3] SysEx option.
    const juce::StringArray& portNames() const;

    void timerCallback() override {}

    //==========================================================================
    juce::Array<stateListener*> linkListeners;
    juce::Array<Cable_Listener*> cableListeners;
    juce::Array<int> hostQueueIds;
    juce::Array<int> hostQueueValues;
    std::unique_ptr<MIDI_PORTS_Control> midiPorts;
    std::unique_ptr<PortSelection> portSelection;
    std::atomic<int> sequencerPlay { 0 };
    std::atomic<int> sequencerRec { 0 };
    std::atomic<int> volume { defaultVolume };
    bool keyboardShown = false;
    DisplayArea displayArea;
    // The skin images and the page background belong to the editor.
    juce::Array<int> linkEvents;
    std::atomic<double> sampleRate { defaultSampleRate };
    std::atomic<int> blockSize { 0 };
    bool editorOpen = false;
    int latencyMode = 0;
    juce::Array<int> timingOffsets;
    std::atomic<int> sampleRateCode { 0 };
    std::atomic<bool> midiClockOn { false };
    std::atomic<int> synthChannel { 1 };
    std::atomic<bool> thruMidiInToHost { false };
    std::atomic<bool> thruHostToMidiOut { false };
    std::atomic<bool> programChangeWithAutomation { false };
    std::atomic<bool> transferRunning { false };
    std::atomic<bool> bulkReceive { false };
    std::atomic<int> transferMode { noTransfer };
    std::atomic<int> transmitMode { 0 };
    std::atomic<int> transferProgram { 0 };
    std::atomic<int> transferBank { 0 };
    std::atomic<bool> transmitRunning { false };
    std::atomic<int> currentHostProgram { -1 };
    std::atomic<bool> useLoadedData { false };
    SettingsBlock settings;
    SeqPolyModel sequencerModel;
    std::atomic<int> currentBank { 0 };
    std::atomic<int> currentProgram { 0 };
    juce::MemoryBlock globals;
    int lastSentParameter = -1;
    int lastSentValueMsb = 0;
    int lastSentValueLsb = 0;
    juce::uint8 nrpnInNumberMsb = noNrpnNumber;
    juce::uint8 nrpnInNumberLsb = noNrpnNumber;
    juce::uint8 nrpnInValueMsb = 0;
    juce::uint8 nrpnInValueLsb = 0;
    float keyboardScale = 1.0f;
    juce::OwnedArray<Bank_Program> bankHolders;
    std::unique_ptr<Bank_Program> hostPrograms; // its working image is the edit buffer
    ByteArray sysexCollector;
    juce::MidiBuffer hostBoundMidi;
    std::atomic<int> hostOnlyProgram { 0 };
    std::atomic<int> hostOnlyBank { 0 };
    ParameterModel::NrpnOfParameter nrpnOfParameter {};
    ParameterModel::ParameterOfNrpn parameterOfNrpn {};
    juce::String keyStatusText;
    std::array<juce::uint8, numNotes> keyNotesDown {};
    std::atomic<bool> firstProgramPending { true };
    juce::CriticalSection linkLock;
    juce::Array<juce::uint8> heldNotes;
    juce::CriticalSection storeLock;

private:
    static constexpr int defaultVolume = 100;
    static constexpr double defaultSampleRate = 44100.0;
    static constexpr juce::uint8 noNrpnNumber = 255;

    // Start-up, once, from the constructor.
    void initialise();

    // Stops the input and returns once no callback runs or can start.
    void stopMidiInput();

    // Routes a message from the synthesizer to the host instead of the link
    // (instrument build, "THRU: MIDI In Port -> Host"). The thru filter and
    // the host-bound queue come with the audio-thread MIDI pass; until then
    // nothing is routed and every message takes the link's road.
    bool routeToHost (const juce::MidiMessage& message);

    // The SysEx collector: bytes of an unfinished message.
    void collectSysEx (const juce::uint8* data, int size, bool startsMessage);
    void dispatchCollectedIfComplete();

    void storeProgramDump (int type, const juce::MemoryBlock& message);
    void sendSysExBytes (std::initializer_list<juce::uint8> bytes);

    // Counts callbacks in progress; see stopMidiInput.
    struct CallbackScope
    {
        explicit CallbackScope (MidiCntrState& s);
        ~CallbackScope();
        MidiCntrState& state;
        bool entered;
    };

    const PluginKind kind;
    std::unique_ptr<MidiBackend> pendingBackend; // handed to the port layer at start-up
    MidiOutScheduler::Clock& portClock;
    std::atomic<bool> inputStopped { false };
    std::atomic<int> callbacksRunning { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiCntrState)
};
