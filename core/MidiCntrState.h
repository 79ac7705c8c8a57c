#pragma once

#include "core/AudioThread.h"
#include "core/Bank_Program.h"
#include "core/ByteArray.h"
#include "core/ComputerKeys.h"
#include "core/DumpReceiver.h"
#include "core/DumpsAndRequests.h"
#include "core/EditorState.h"
#include "core/Guarded.h"
#include "core/HeldNotes.h"
#include "core/HostBoundMidi.h"
#include "core/HostParameterQueue.h"
#include "core/LinkEvent.h"
#include "core/LinkEventQueue.h"
#include "core/LinkJobQueue.h"
#include "core/LinkWorker.h"
#include "core/MIDI_PORTS_Control.h"
#include "core/MidiBytes.h"
#include "core/PluginKind.h"
#include "core/PortSelection.h"
#include "core/ProgramRecall.h"
#include "core/ProgramStore.h"
#include "core/SeqPolyClass_Listener.h"
#include "core/SeqPolyModel.h"
#include "core/SettingsBlock.h"
#include "core/SettingsFile.h"
#include "core/SharedFile.h"
#include "core/SharedFileWriter.h"
#include "core/SynthInput.h"
#include "core/Thru.h"
#include "core/TimingOffsets.h"
#include "core/stateListener.h"
#include "params/ParameterModel.h"

#include <array>
#include <atomic>
#include <bitset>
#include <functional>
#include <juce_events/juce_events.h>
#include <mutex>
#include <optional>

// The synth link: the one object that mirrors the synthesizer. It owns the
// program memory (32 bank holders and the host program list, whose working
// image is the edit buffer), the settings block, the synthesizer's global
// block, the port layer and the sequencer model; it receives the
// synthesizer's MIDI and queues what changed for the processor (parameter
// pairs, HostParameterQueue) and the user interface (LinkEvent codes and
// notices, LinkEventQueue).
//
// Threads and locks:
// - The LinkEventQueue's lock (re-entrant) guards the link listeners, the
//   LinkEvent queue and the notices; the HostParameterQueue's lock guards
//   its pairs and nothing is taken under it (nothing needs both at once:
//   the editor and the processor drain them apart). Each is taken inside
//   the class's own calls only.
// - Thru's host-bound MIDI guards itself: its writers share a lock of its
//   own, its reader (the audio thread) takes none. The held notes are
//   atomics.
// - The store (ProgramStore: the bank holders, the host program list and
//   its edit buffer, globals, the settings block) is reachable only under
//   its lock, through lockStore or withStore; the operations below that
//   take it say so. The audio thread never takes it. Order: the store's
//   lock may be held while taking the LinkEventQueue's or the
//   HostParameterQueue's lock, never the other way round (events are
//   posted after the store is released anyway).
// - Indexes and flags shared between threads are atomics, private (Shared):
//   read through a call each, changed through the link's calls.
// - The MIDI input thread alone touches synthInput (SynthInput): the SysEx
//   collector and the NRPN receive registers.
// - On an audio thread (AudioThread::isCurrent) the link takes neither
//   lock: passHostMidi, and the operations that the processor may call there
//   (postLinkEvent, queueParameterForHost, storeParameter for program ids,
//   recallProgram, sendParameter), hand what needs a lock to the link's own
//   worker thread through a preallocated lock-free queue (LinkWorker), which
//   runs it in order within a few milliseconds. Sends from an audio thread
//   go into the port layer's lock-free ring and are dropped, not waited
//   for, when it is full; a dropped job or send is said on the status line
//   and its program or parameter sent again with the latest value once the
//   output keeps up. An audio thread is one inside a block's pass
//   (AudioPass): between blocks the host's thread is an ordinary one, but
//   for its automation (see AudioThread).
//   readParameter still takes the store's lock; readParameterWithoutLock
//   takes none.
class MidiCntrState : public juce::MidiInputCallback,
                      public SeqPolyClass_Listener,
                      public juce::ChangeBroadcaster,
                      private MIDI_PORTS_Control::Listener
{
public:
    static constexpr int numBanks = 32;
    static constexpr int slotsPerBank = 16;
    static constexpr int numHostPrograms = 128;
    static constexpr int globalBlockSize = ProgramStore::globalBlockSize;
    // The global block's byte of the synthesizer's receive channel (0: all).
    static constexpr int globalsChannelByte = 2;
    static constexpr int numNotes = 128;
    static constexpr int highestChannel = MidiBytes::highestChannel;

    // LinkEvent codes kept while no editor drains the queue; past it, see
    // postLinkEvent.
    static constexpr int maxLinkEvents = LinkEventQueue::maxEvents;

    // Request types of sendRequest.
    static constexpr int programDumpRequest = DumpsAndRequests::programDumpRequest;
    static constexpr int editBufferRequest = DumpsAndRequests::editBufferRequest;
    static constexpr int globalsRequest = DumpsAndRequests::globalsRequest;

    // Bulk transfer modes.
    static constexpr int receiveOneBank = 0;
    static constexpr int receiveAllBanks = 7;
    static constexpr int noTransfer = -1;

    static constexpr int defaultVolume = 100;
    static constexpr double defaultSampleRate = 44100.0;

    // The bytes of MIDI a block hands the host at most: what JUCE's VST2
    // wrapper reserves for a block's MIDI, so the host's buffer never grows
    // on the audio thread.
    static constexpr size_t maxHandOverBytes = 2048;

    // Opens the ports named in the port file through the system's MIDI
    // devices (or the virtual bus that VORLIX_VIRTUAL_MIDI_SOCKET names).
    explicit MidiCntrState (PluginKind kind);
    // The same on a given backend and clock (tests: the virtual bus).
    MidiCntrState (PluginKind kind, std::unique_ptr<MidiBackend> backend,
                   MidiOutScheduler::Clock& clock = MidiOutScheduler::systemClock());
    // Stops the MIDI input (waiting out a callback in progress), saves the
    // settings and the banks (a failure is said at the next opening of an
    // editor), then frees holders and ports.
    ~MidiCntrState() override;

    PluginKind getKind() const noexcept { return kind; }

    //==========================================================================
    // Queues and listeners. What changes them goes through the link, which
    // hands an audio thread's calls to its worker; events() and hostQueue()
    // show what waits.

    // LinkEventQueue::post (bounded; the link listeners are told). On an
    // audio thread it goes through the worker.
    void postLinkEvent (int code);

    // LinkEventQueue::take: copies and empties the queue (the editor's drain).
    juce::Array<int> takeLinkEvents() { return eventQueue.take(); }

    // Appends the pair to the HostParameterQueue, then sends a change
    // message; the processor takes the pairs (takeParametersForHost) on the
    // message thread. On an audio thread it goes through the worker.
    void queueParameterForHost (int id, int value);
    HostParameterQueue::Pairs takeParametersForHost() { return parameterQueue.take(); }

    const LinkEventQueue& events() const noexcept { return eventQueue; }
    const HostParameterQueue& hostQueue() const noexcept { return parameterQueue; }

    // Short notices for the musician that wait for the editor's status line
    // (a damaged file kept aside, a write that failed, a refused chunk);
    // an open editor is told at once, and takes them, one that opens takes
    // them then. Any thread but an audio thread (LinkEventQueue). The
    // notices that instances left as they closed (SharedFile) come with
    // them (ClosingNotices: read at the start and as an editor opens,
    // noticesAtOpening; taken out of their file once said).
    void addNotice (const juce::String& text);
    juce::StringArray takeNotices();
    void noticesAtOpening();

    static constexpr const char* settingsNotSavedNotice = "Settings file VIRE5_plugst.dat not saved: write failed";
    static constexpr const char* banksNotSavedNotice = "Bank data file VIRE5_data.dat not saved: write failed";
    static constexpr const char* banksUnreadableNotice =
        "Bank data file VIRE5_data.dat could not be read: not loaded, and left as it is";
    static constexpr const char* portNotSavedNotice = "Port file Vire5plports.dat not saved: write failed";
    static constexpr const char* settingsDamagedNotKeptNotice =
        "Settings file VIRE5_plugst.dat not saved: the damaged file could not be kept aside";
    static constexpr const char* banksDamagedNotKeptNotice =
        "Bank data file VIRE5_data.dat not saved: the damaged file could not be kept aside";
    static constexpr const char* portDamagedNotKeptNotice =
        "Port file Vire5plports.dat not saved: the damaged file could not be kept aside";
    // Something other than a file where one of them belongs: nothing is
    // written there until it is moved away.
    static juce::String notAFileNotice (const juce::String& fileName);
    // Another instance (a host frozen, or stopped in a debugger) held a
    // file's lock all the while: the write is tried again.
    static juce::String lockHeldNotice (const juce::String& fileName);

    // LinkEventQueue's listeners: told under its lock, on the posting thread.
    void addLinkListener (stateListener* listener) { eventQueue.addListener (listener); }
    void removeLinkListener (stateListener* listener) { eventQueue.removeListener (listener); }

    //==========================================================================
    // The store (ProgramStore) and the parameters of its edit buffer.

    // The store, locked while the returned holder lives (any thread but an
    // audio one); withStore runs fn (ProgramStore&) under the lock. The
    // lock is re-entrant: the link's own operations take it again.
    Guarded<ProgramStore>::Locked lockStore() { return store.lock(); }
    template <typename Fn> auto withStore (Fn&& fn) { return store.with (std::forward<Fn> (fn)); }

    // storeParameter and readParameter take the store's lock.

    // Ids 0-952 into the edit buffer (16-bit rule), 1000-1004 into the link's
    // own fields; any other id changes nothing. On an audio thread an edit
    // buffer store goes through the worker.
    void storeParameter (int id, int value);
    // The edit buffer's value of id (16-bit rule); 0 for ids outside it.
    int readParameter (int id);
    // The same for ids 0-952 without a lock, on any thread (the audio
    // thread included); a store that an audio thread handed over counts at
    // once. 0 for other ids.
    int readParameterWithoutLock (int id) const noexcept;
    // True while a recall that an audio thread handed to the worker has not
    // yet copied its program into the edit buffer (or a dropped one's copy
    // is owed): until then readParameterWithoutLock reads the program before
    // it. Any thread, lock-free.
    bool recallCopyPending() const noexcept { return work.recallCopyPending(); }

    // Host program currentHostProgram (a negative one becomes 0) into the
    // edit buffer, then EditBufferReplaced. Takes the store's lock.
    void loadCurrentProgram();

    // Thru, each way, what it holds and the MIDI waiting for the host
    // (Thru, whose calls these are).
    Thru& thru() noexcept { return thruRoad; }
    void resetHeldNotes() { thruRoad.resetHeldNotes(); }
    void releaseHeldNotes (bool onTheirWay = true) { thruRoad.releaseHeldNotes (onTheirWay); }
    void endNotesInHost() noexcept { thruRoad.endNotesInHost(); }
    void passBypassedMidi (juce::MidiBuffer& midi, int numSamples) noexcept
    {
        thruRoad.passBypassedMidi (midi, numSamples, maxHandOverBytes);
    }
    void queueHostController (int channel, int controller, int value)
    {
        thruRoad.queueHostController (channel, controller, value);
    }
    void queueHostProgramChange (int channel, int program) { thruRoad.queueHostProgramChange (channel, program); }
    void queueHostNoteOn (int channel, int note, int velocity) { thruRoad.queueHostNoteOn (channel, note, velocity); }
    void queueHostNoteOff (int channel, int note) { thruRoad.queueHostNoteOff (channel, note); }
    void queueHostPitchBend (int channel, int value) { thruRoad.queueHostPitchBend (channel, value); }
    void queueHostMessage (const juce::MidiMessage& message) { thruRoad.queueHostMessage (message); }

    //==========================================================================
    // Requests to the synthesizer and dumps sent to it (DumpsAndRequests,
    // whose calls these are).

    DumpsAndRequests& dumps() noexcept { return dumpsAndRequests; }
    using DumpSend = ::DumpSend;
    using WriteResult = ::WriteResult;

    void sendRequest (int type, int bank, int program) override { dumpsAndRequests.sendRequest (type, bank, program); }
    void requestEditBuffer() override { dumpsAndRequests.requestEditBuffer(); }
    void requestGlobals() { dumpsAndRequests.requestGlobals(); }
    void requestGlobalsUnlessOnline() { dumpsAndRequests.requestGlobalsUnlessOnline(); }
    DumpSend sendProgramDump (int bank, int program) { return dumpsAndRequests.sendProgramDump (bank, program, bank); }
    DumpSend sendProgramDump (int bank, int program, int toBank)
    {
        return dumpsAndRequests.sendProgramDump (bank, program, toBank);
    }
    DumpSend sendEditBufferDump() { return dumpsAndRequests.sendEditBufferDump(); }
    DumpSend sendBrowsedEditBufferDump() { return dumpsAndRequests.sendBrowsedEditBufferDump(); }
    void sendRestoredSoundWhenOnline() { dumpsAndRequests.sendRestoredSoundWhenOnline(); }
    WriteResult writeProgram (int bank, int program, const juce::String& name, juce::uint8 category)
    {
        return dumpsAndRequests.writeProgram (bank, program, name, category);
    }
    void storeTransmittedProgram (int toBank, int program, const ByteArray& image)
    {
        dumpsAndRequests.storeTransmittedProgram (toBank, program, image);
    }
    bool chooseMidiChannel (int channel) { return dumpsAndRequests.chooseMidiChannel (channel); }

    // The synthesizer's values moved without a parameter change of ours (it
    // sent its own program, or changed it; the channel moved): the next
    // change must reach it even when it repeats the one sent last.
    void forgetSentParameter() noexcept
    {
        if (midiPorts != nullptr)
            midiPorts->getScheduler().forgetSentParameter();
    }

    // Audition notes of the sequencer model, on the synth channel.
    void noteOn (int note, int velocity) override;
    void noteOff (int note) override;
    // At once; nothing for a note above 127, a channel above 16 or without
    // an output. A velocity byte above 127 goes out as 127.
    void sendNoteOn (int channel, int note, int velocity);
    void sendNoteOff (int channel, int note);

    //==========================================================================
    // Parameter traffic to the synthesizer.

    // sendParameter with the timing offset in force and the current sample
    // rate (instrument), or at once (control). The processor's apply step.
    void sendParameterChange (int id, int value);

    // One parameter change on the synth channel: VOLUME (1004) as controller
    // 7, any other id as its NRPN, whose form (99/98/6/38, 6/38, 38 or
    // nothing) the port layer's scheduler decides in wire order. An id
    // without an NRPN number sends nothing. Delayed by delayMs in the
    // instrument build; nothing without an output. Any thread.
    void sendParameter (int id, int value, int delayMs, double sampleRate);

    // A global parameter: 99, 98, 6, 38 on the synth channel at once, and
    // the next parameter change selects its own number again.
    void sendNrpn (int number, int value);

    // See DumpReceiver::adoptChannelFromGlobals.
    void adoptChannelFromGlobals() { dumpReceiver.adoptChannelFromGlobals(); }

    // Pitch bend (14-bit) and the modulation wheel (controller 1) to the
    // host-bound MIDI (instrument build) and to the synthesizer.
    void sendPitchBend (int channel, int value);
    void sendControllerToHostAndSynth (int channel, int value);

    // Program recall (ProgramRecall): recallProgram is ProgramRecall::recall,
    // selectProgramFromMidi its selectFromMidi.
    ProgramRecall& recall() noexcept { return programRecall; }
    void recallProgram (int bank, int program, bool toSynth, bool toHost, std::optional<double> dueMs = std::nullopt)
    {
        programRecall.recall (bank, program, toSynth, toHost, dueMs);
    }
    void selectProgramFromMidi (int bank, int program) { programRecall.selectFromMidi (bank, program); }

    //==========================================================================
    // Timing offsets (instrument build; the control build applies none).

    TimingOffsets& timing() noexcept { return timingOffsets; }
    const TimingOffsets& timing() const noexcept { return timingOffsets; }

    //==========================================================================
    // The audio-thread MIDI pass and the MIDI bound for the host.

    // Once per block on the audio thread, with the host's MIDI and the
    // block's length and sample rate. Instrument: each host message passes
    // to the synthesizer through Thru::passesHostToMidiOut while host ->
    // MIDI Out thru is on (at its sample position, delayed by the timing
    // offset) and is then interpreted. Both builds: the host's MIDI is
    // dropped and Thru's host-bound MIDI
    // is handed over spread across the block (nothing for a block of 0
    // samples: it waits for the next). Takes no lock, allocates nothing
    // (given a host buffer with maxHandOverBytes of room, as JUCE's wrapper
    // reserves) and makes no system call.
    void passHostMidi (juce::MidiBuffer& midi, int numSamples, int sampleRate);
    // The audio thread at the start of its block: starts fetching what the
    // block's pass will read from the other threads and write for them, so
    // that it waits for none of it in turn (see Prefetch).
    void prefetchForBlock() noexcept;

    // One audio block's pass, for its length: the calling thread is an
    // audio thread (AudioThread::Scope), and what the pass sends and hands
    // the worker is gathered and handed over when it ends, with the wake of
    // the threads that take it. The processor opens one for its whole block;
    // passHostMidi opens its own when it runs on a thread that is not in a
    // pass.
    //
    // betweenBlocks: host automation on a thread that runs blocks, between
    // two of them. It takes the pass's road, and leaves the wake (a system
    // call) to the next block's end; while the host has stopped processing
    // (expectBlocks) it wakes the threads itself.
    class AudioPass
    {
    public:
        enum class Kind
        {
            block,
            betweenBlocks
        };

        explicit AudioPass (MidiCntrState& link, Kind kind = Kind::block) noexcept;

        AudioPass (const AudioPass&) = delete;
        AudioPass& operator= (const AudioPass&) = delete;

    private:
        AudioThread::Scope mark;
        LinkJobQueue::WakeBatch jobs;
        std::optional<MidiOutScheduler::WakeBatch> sends;
    };

    // Whether the host runs blocks from now on (prepared) or has stopped
    // (suspended): while it does, the threads that take a block's work look
    // for it now and then by themselves (see AudioPass). Not on an audio
    // thread.
    void expectBlocks (bool expected) noexcept;

    // Host MIDI: bank select and program change recall (when they change
    // the current bank or program and name a stored program); notes, the
    // modulation wheel and pitch bend post their display codes.
    void interpretHostMidi (const juce::MidiMessage& message);
    void interpretHostMidi (const juce::uint8* data, int size, std::optional<double> dueMs = std::nullopt) noexcept;

    // The link's worker (LinkWorker): what audio threads hand over that
    // needs a lock, and the repair after drops. runAudioJobs runs what was
    // handed over now, on this thread (not an audio thread); the worker
    // does the same every few ms.
    LinkWorker& worker() noexcept { return work; }
    int runAudioJobs() { return work.runNow(); }

    //==========================================================================
    // The MIDI input side (the MIDI input thread).

    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;
    void handlePartialSysexMessage (juce::MidiInput* source, const juce::uint8* data, int numBytes,
                                    double timestamp) override;

    // The parser the two callbacks hand their messages to.
    SynthInput& input() noexcept { return synthInput; }
    // What the synthesizer's dumps change (SynthInput::dispatchSysex hands
    // them over).
    DumpReceiver& receivedDumps() noexcept { return dumpReceiver; }

    // A program loaded or pasted by the editor: the first 4096 bytes of data
    // into slot `slot` of bank holder `bank` (toBank), or into the edit
    // buffer. Takes the store's lock.
    void storeReceivedProgram (bool toBank, int bank, int slot, juce::MemoryBlock data);

    //==========================================================================
    // Files and ports (message thread).

    // The files this instance shares with others (SharedFile): each change
    // of the settings block or of a bank holder is on disk within a second
    // (SharedFileWriter), and the last state again when the link goes.
    // Each write applies only what this instance changed since it last
    // read or wrote the file: a program of the banks, a field of the
    // settings. A failed write is said (addNotice).

    // 0 load, 1 save the settings file. A file too short to load is kept
    // aside and said. A save writes the fields this instance changed over
    // what the file holds now, and puts a sound file in place of a missing
    // or damaged one. Not under the store's lock.
    bool syncSettingsFile (int mode);
    juce::MemoryBlock loadBankDataFile();
    // Takes the store's lock.
    bool loadAllBanks (const juce::MemoryBlock& image);
    // Writes the programs this instance changed now
    // (BankDataFile::saveChangedPrograms), and puts a sound file in place
    // of a missing or damaged one. Not under the store's lock.
    bool saveBankDataFile();
    // Whether a write of the shared files is asked for or running.
    bool fileWritePending() const { return fileWriter.busy(); }
    // The writes of the shared files asked for by now run at once; returns
    // once they have ended (see SharedFileWriter::flush).
    void flushFileWrites() { fileWriter.flush(); }
    void flushFileWritesHere() { fileWriter.flushHere(); }
    void initNrpnMap();

    void setupMidiPorts();
    // A failed write adds portNotSavedNotice. A save writes only the fields
    // this instance changed (PortSelection::savePortSelection).
    bool syncPortSelectionFile (int mode);
    // The MIDI settings' saves: written by the file writer within a second
    // (a settings save also repairs a missing or damaged file); a failure
    // is said.
    void askSettingsWrite();
    void askPortFileWrite();
    int findMidiInputNumber (const juce::String& name);
    int findMidiOutputNumber (const juce::String& name);
    // The MIDI settings' choices; the port file is written at once.
    void selectMidiInput (int menuNumber);
    void selectMidiOutput (int menuNumber);
    bool openMidiPort (bool isInput, int number);
    // [0] input name, [1] output name, [2] spare text, [3] SysEx option.
    const juce::StringArray& portNames() const;

    //==========================================================================
    // The editor's own state and computer-key playing, kept here as the link
    // outlives every editor of its instance (see EditorState, ComputerKeys).
    EditorState& editorState() noexcept { return editor; }
    ComputerKeys& computerKeys() noexcept { return keys; }

    // Stops every note the editor started on the synthesizer (computer keys,
    // the piano pad, a played list row), each on its channel: called before
    // the synthesizer is told to listen on another channel, whose note offs
    // would not reach it afterwards. Message thread.
    void stopNotesBeforeChannelMove();

    //==========================================================================
    // The user interface's changes of the flags and indexes below (message
    // thread): each stores in the order the other threads expect to see.

    // The MIDI settings' options: the flag, then its settings byte under the
    // store's lock (the file is written later).
    void setThruHostToMidiOut (bool on);
    void setMidiClockOn (bool on);
    void setThruMidiInToHost (bool on);
    void setProgramChangeWithAutomation (bool on);

    // A bank transfer of the editor. beginTransfer: transferRunning, then
    // transferMode. beginBankReceive: the step (transferBank, program 0)
    // before bulkReceive, as a dump counts as the receive's only once the
    // flag is set. beginBankTransmit: transmitMode and the step before
    // transmitRunning. endTransfer: transferRunning, then bulkReceive.
    void beginTransfer (int mode);
    void beginBankReceive (int bank);
    void beginBankTransmit (int mode, int bank);
    void setTransferProgram (int program);
    void endTransmit();
    void endTransfer();
    void clearTransferMode();
    // An editor opening: no transfer of an editor before it goes on
    // (bulkReceive, transferRunning, transmitRunning).
    void clearTransferFlags();

    // The banks panel's choices: the current bank, or bank and program.
    void setCurrentBank (int bank);
    void setCurrentSlot (int bank, int program);
    void setUseLoadedData (bool use);
    // Host program 0 becomes current while none is.
    void ensureHostProgramCurrent();
    void setCurrentHostProgram (int program);

    // The flags and indexes other threads read (see Shared below).
    const std::atomic<int>& sequencerPlay() const noexcept { return shared.sequencerPlay; }
    const std::atomic<int>& sequencerRec() const noexcept { return shared.sequencerRec; }
    const std::atomic<int>& volume() const noexcept { return shared.volume; }
    const std::atomic<double>& sampleRate() const noexcept { return shared.sampleRate; }
    const std::atomic<int>& blockSize() const noexcept { return shared.blockSize; }
    const std::atomic<bool>& midiClockOn() const noexcept { return shared.midiClockOn; }
    const std::atomic<int>& synthChannel() const noexcept { return shared.synthChannel; }
    const std::atomic<bool>& thruMidiInToHost() const noexcept { return shared.thruMidiInToHost; }
    const std::atomic<bool>& thruHostToMidiOut() const noexcept { return shared.thruHostToMidiOut; }
    const std::atomic<bool>& programChangeWithAutomation() const noexcept { return shared.programChangeWithAutomation; }
    const std::atomic<bool>& transferRunning() const noexcept { return shared.transferRunning; }
    const std::atomic<bool>& bulkReceive() const noexcept { return shared.bulkReceive; }
    const std::atomic<int>& transferMode() const noexcept { return shared.transferMode; }
    const std::atomic<int>& transmitMode() const noexcept { return shared.transmitMode; }
    const std::atomic<int>& transferProgram() const noexcept { return shared.transferProgram; }
    const std::atomic<int>& transferBank() const noexcept { return shared.transferBank; }
    const std::atomic<int>& askedProgram() const noexcept { return shared.askedProgram; }
    const std::atomic<bool>& transmitRunning() const noexcept { return shared.transmitRunning; }
    const std::atomic<int>& currentHostProgram() const noexcept { return shared.currentHostProgram; }
    const std::atomic<bool>& useLoadedData() const noexcept { return shared.useLoadedData; }
    const std::atomic<int>& currentBank() const noexcept { return shared.currentBank; }
    const std::atomic<int>& currentProgram() const noexcept { return shared.currentProgram; }
    const std::atomic<int>& editBufferDumpsTaken() const noexcept { return shared.editBufferDumpsTaken; }
    const std::atomic<int>& hostOnlyProgram() const noexcept { return shared.hostOnlyProgram; }
    const std::atomic<int>& hostOnlyBank() const noexcept { return shared.hostOnlyBank; }
    const std::atomic<bool>& firstProgramPending() const noexcept { return shared.firstProgramPending; }
    const std::atomic<int>& editBufferHostProgram() const noexcept { return shared.editBufferHostProgram; }
    const std::atomic<bool>& linkOnline() const noexcept { return shared.linkOnline; }
    const std::atomic<bool>& restoredSoundOwed() const noexcept { return shared.restoredSoundOwed; }

    // Plain changes of the same, for the host's calls (the processor) and
    // for tests that set a state up.
    // Read by the audio thread: a release store, not a full fence.
    void setBlockSize (int value) noexcept { shared.blockSize.store (value, std::memory_order_release); }
    void setBulkReceive (bool value) noexcept { shared.bulkReceive = value; }
    void setCurrentProgram (int value) noexcept { shared.currentProgram = value; }
    void setEditBufferHostProgram (int value) noexcept { shared.editBufferHostProgram = value; }
    void setFirstProgramPending (bool value) noexcept { shared.firstProgramPending = value; }
    void setHostOnlyBank (int value) noexcept { shared.hostOnlyBank = value; }
    void setHostOnlyProgram (int value) noexcept { shared.hostOnlyProgram = value; }
    void setSampleRate (double value) noexcept { shared.sampleRate = value; }
    void setSequencerPlay (int value) noexcept { shared.sequencerPlay = value; }
    void setSequencerRec (int value) noexcept { shared.sequencerRec = value; }
    void setSynthChannel (int value) noexcept { shared.synthChannel = value; }
    void setTransferBank (int value) noexcept { shared.transferBank = value; }
    void setTransferMode (int value) noexcept { shared.transferMode = value; }
    void setTransferRunning (bool value) noexcept { shared.transferRunning = value; }
    void setTransmitMode (int value) noexcept { shared.transmitMode = value; }
    void setTransmitRunning (bool value) noexcept { shared.transmitRunning = value; }
    void setVolume (int value) noexcept { shared.volume = value; }
    // A host program chosen (setCurrentProgram): the one current before.
    int exchangeCurrentHostProgram (int program) noexcept { return shared.currentHostProgram.exchange (program); }
    // True once, for the host's first program choice.
    bool takeFirstProgramPending() noexcept { return shared.firstProgramPending.exchange (false); }

    //==========================================================================
private:
    // Declared ahead of the link's other state, so that they go after all
    // that may post or queue as it goes.
    LinkEventQueue eventQueue;
    HostParameterQueue parameterQueue;

public:
    std::unique_ptr<MIDI_PORTS_Control> midiPorts;
    std::unique_ptr<PortSelection> portSelection;
    SeqPolyModel sequencerModel;
    ParameterModel::NrpnOfParameter nrpnOfParameter{};
    ParameterModel::ParameterOfNrpn parameterOfNrpn{};

private:
    // The flags and indexes that other threads read: each is read through its
    // call above and changed through the link's calls; the link's parts, its
    // friends, change them in place.
    friend class LinkWorker;
    friend class ProgramRecall;
    friend class DumpsAndRequests;
    friend class DumpReceiver;
    friend class Thru;
    friend class SynthInput;
    friend class ComputerKeys;
    struct Shared
    {
        std::atomic<int> sequencerPlay{0};
        std::atomic<int> sequencerRec{0};
        std::atomic<int> volume{defaultVolume};
        std::atomic<double> sampleRate{defaultSampleRate};
        std::atomic<int> blockSize{0};
        std::atomic<bool> midiClockOn{false};
        std::atomic<int> synthChannel{1};
        std::atomic<bool> thruMidiInToHost{false};
        std::atomic<bool> thruHostToMidiOut{false};
        std::atomic<bool> programChangeWithAutomation{false};
        std::atomic<bool> transferRunning{false};
        std::atomic<bool> bulkReceive{false};
        std::atomic<int> transferMode{noTransfer};
        std::atomic<int> transmitMode{0};
        std::atomic<int> transferProgram{0};
        std::atomic<int> transferBank{0};
        // The one program (bank * slotsPerBank + program) this instance asked
        // for outside a bank receive, until its dump comes; -1 for none. Only
        // that dump, or the edit buffer's, may replace the edit buffer.
        std::atomic<int> askedProgram{-1};
        std::atomic<bool> transmitRunning{false};
        std::atomic<int> currentHostProgram{-1};
        std::atomic<bool> useLoadedData{false};
        std::atomic<int> currentBank{0};
        std::atomic<int> currentProgram{0};
        // Edit-buffer dumps taken from the synthesizer so far.
        std::atomic<int> editBufferDumpsTaken{0};
        std::atomic<int> hostOnlyProgram{0};
        std::atomic<int> hostOnlyBank{0};
        std::atomic<bool> firstProgramPending{true};
        // The host program whose sound the edit buffer holds, edits and all: the
        // one loaded last, or the one a restored project names; -1 while it
        // holds the sound it was built with.
        std::atomic<int> editBufferHostProgram{-1};
        // On line: globals arrived since the last requestGlobals.
        std::atomic<bool> linkOnline{false};
        // A restored sound waits for the synthesizer to come on line.
        std::atomic<bool> restoredSoundOwed{false};
    };
    Shared shared;

private:
    // The link's parts by concern; see the class comment.
    LinkWorker work{*this, eventQueue};
    ProgramRecall programRecall{*this};
    DumpsAndRequests dumpsAndRequests{*this};
    DumpReceiver dumpReceiver{*this};
    Thru thruRoad;
    // See lockStore.
    Guarded<ProgramStore> store;
    EditorState editor;
    ComputerKeys keys{*this};
    // Notes the editor's note sends (sendNoteOn, sendNoteOff) have started
    // and not stopped, per channel 1-16 (message thread).
    std::array<std::bitset<numNotes>, highestChannel> notesSounding{};
    // The host program list for the lock-free road (publishValue and
    // publishedValue, atomics of their own): set as the list is made,
    // cleared as it goes.
    Bank_Program* published = nullptr;

    // The longest a closing instance waits for its last messages: one
    // program dump on the wire ahead of them.
    static constexpr int lastMessagesWaitMs = 2000;

    // Start-up, once, from the constructor.
    void initialise();
    // The bank-data file into the holders, or what of it is whole.
    void loadBanksAtStart();

    // Stops the input and returns once no callback runs or can start.
    void stopMidiInput();

    // Counts callbacks in progress; see stopMidiInput.
    struct CallbackScope
    {
        explicit CallbackScope (MidiCntrState& s);
        ~CallbackScope();
        MidiCntrState& state;
        bool entered;
    };

    // The shared files and their writer. What differs from the files as
    // this instance last read or wrote them is its own change:
    // the store's settingsAsSaved, bankImageAsLoaded under banksSaving.
    // One save of each file at a time (settingsSaving, banksSaving; either
    // is taken before the store's lock, never under it).
    enum class Saving
    {
        change, // the writer's: what changed, if anything
        repair, // a save asked for: also a sound file for a missing or damaged one
        atClose // the same as the link goes: a failure is said at the next opening
    };
    // Each waits for the file's lock as wait allows; at close, a change
    // that could not be written for the lock is kept beside the file for
    // the next write of any instance (SharedFile::keepUnsaved).
    bool saveSettings (Saving how, SharedFile::Wait wait);
    bool saveBanks (Saving how, SharedFile::Wait wait);
    void savePorts (Saving how, SharedFile::Wait wait);
    // A failed write said (at close: at the next opening, in any process);
    // the writer's own tries again later (write: its number), and a run
    // of failures is said once.
    void tellWrite (SharedFile::Result result, Saving how, const juce::String& fileName, const char* notSaved,
                    const char* damagedNotKept, std::atomic<bool>& failing, int write);
    // The close's notices, written together at its end.
    juce::StringArray closingNotices;
    // An output was chosen or lost: where its shared NRPN memory was
    // refused, that is said (once: it holds for every output).
    void nrpnMemoryReset() override;
    bool nrpnRefusalSaid = false; // message thread
    // Said at the start: something other than a file at a file's path, as
    // the start read it.
    void tellNotAFile (const SharedFile& file, const SharedFile::Content& read);
    // What a start loaded in place of a damaged file, with the changes kept
    // beside it folded in; none when they change nothing.
    static std::optional<juce::MemoryBlock> withKeptChanges (const SharedFile& file, const juce::MemoryBlock& loaded);
    // A kept change that does not fit its file (SharedFile::unsavedRefused).
    void tellRefusedChange (const juce::String& text);
    // A save asked for (the MIDI settings) also repairs a missing or
    // damaged settings file.
    std::atomic<bool> settingsRepairAsked{false};
    // The file found missing or damaged at the start: the close repairs it
    // even with nothing new to write.
    std::atomic<bool> settingsNeedRepair{false}, banksNeedRepair{false};
    // The start-up corrections of the settings (channel 1 for 0, the timing
    // block set up) are no changes of this instance. Under the store's lock.
    static void acceptSettingsBytes (ProgramStore& held, int offset, int count);

    std::unique_ptr<SharedFile> settingsFile, bankFile;
    // The settings file's units, made once: each save compares by them.
    const std::vector<SharedFile::Unit> settingsUnits = settingsFileUnits();
    juce::MemoryBlock bankImageAsLoaded;
    std::mutex settingsSaving, banksSaving, portsSaving;
    std::atomic<bool> settingsFailing{false}, banksFailing{false};
    SharedFileWriter fileWriter;
    int settingsWrite = -1, banksWrite = -1, portsWrite = -1, noticesWrite = -1;
    std::atomic<bool> portsFailing{false};

    const PluginKind kind;
    // Its settings fields are written under the store's lock.
    TimingOffsets timingOffsets{kind, store, &acceptSettingsBytes};
    std::unique_ptr<MidiBackend> pendingBackend; // handed to the port layer at start-up
    MidiOutScheduler::Clock& portClock;
    std::atomic<bool> inputStopped{false};
    std::atomic<int> callbacksRunning{0};

    // What the input callbacks pass on; see input().
    SynthInput synthInput{*this};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiCntrState)
};
