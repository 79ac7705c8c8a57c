#pragma once

#include "core/Cable_Listener.h"
#include "core/ClockDriver.h"
#include "core/MidiCntrState.h"
#include "core/PluginKind.h"
#include "core/SeqPolyChange_Listener.h"
#include "core/StateChunk.h"
#include "params/ParameterModel.h"
#include "params/ParameterTable.h"

#include <array>
#include <atomic>
#include <juce_audio_processors/juce_audio_processors.h>
#include <optional>
#include <thread>

// The plug-in instance the host sees: identity, 128 host programs, the two
// kinds of state chunk and 862 host parameters. It owns the synth link, the
// parameter table with the host map and, in the instrument, the MIDI clock
// sender.
//
// The host programs are the 128 slots of the link's host program list, whose
// working image is the edit buffer; every access to them holds the link's
// store lock (lockStore).
class VorlixAudioProcessor : public juce::AudioProcessor,
                             public juce::ChangeListener,
                             public juce::ChangeBroadcaster,
                             public juce::Timer,
                             public SeqPolyChange_Listener,
                             public Cable_Listener
{
public:
    static constexpr int numHostParameters = ParameterModel::numHostParameters;
    static constexpr int numHostPrograms = MidiCntrState::numHostPrograms;
    static constexpr int numGestureFlags = ParameterTable::size;
    static constexpr int gestureEndDelayMs = 200;

    // Sample-rate codes: they select the instrument's timing offset.
    static constexpr int otherRateCode = 0;

    // Opens the ports named in the port file on the system's MIDI devices.
    explicit VorlixAudioProcessor (PluginKind kind);
    // The same with the link on a given backend and clock (tests: the
    // virtual bus and the synthesizer simulator).
    VorlixAudioProcessor (PluginKind kind, std::unique_ptr<MidiBackend> backend,
                          MidiOutScheduler::Clock& clock = MidiOutScheduler::systemClock());
    // Ends the host gestures still open before the link saves its files.
    ~VorlixAudioProcessor() override;

    PluginKind getKind() const noexcept { return kind; }
    bool isInstrument() const noexcept { return kind == PluginKind::instrument; }

    //==========================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    bool isBusesLayoutSupported (const BusesLayout& layout) const override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    // Bypassed (the host's bypass): the clock sends the stop it owes the
    // synthesizer, every note thru started ends on its side (note-offs to
    // the synthesizer, and to the host for the keys it heard), and no other
    // MIDI passes: the host's reaches neither the synthesizer nor the host,
    // what the synthesizer sent for the host is dropped. The audio passes
    // as in any block.
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }

    juce::AudioProcessorEditor* createEditor() override; // defined with the editor
    bool hasEditor() const override { return true; }

    // Programs. Indexes outside 0-127 are ignored: the slot list must keep
    // its 128 programs and the chunk's index byte must hold the index.
    int getNumPrograms() override { return numHostPrograms; }
    int getCurrentProgram() override;
    // The first call after construction only stores the index, so that a
    // host restoring a project keeps the edit buffer its chunk brought; a
    // call with the index already current changes nothing while the edit
    // buffer holds that program's sound (loaded, or restored with the
    // project), and loads it where the first call only stored it. Any other
    // call makes the program current as selectHostProgram does.
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    // Renames the slot; the current index stays, and so does the edit
    // buffer but for its name when the slot is the current program. The
    // host is told (hostProgramsChanged).
    void changeProgramName (int index, const juce::String& name) override;

    // The preset bank list's row: host program index becomes current, its
    // slot goes into the edit buffer (EditBufferReplaced,
    // HostProgramSelected) and to the synthesizer as an edit-buffer dump
    // (sendBrowsedEditBufferDump); the host is told (hostProgramsChanged).
    MidiCntrState::DumpSend selectHostProgram (int index);
    // A library record (its first 4096 bytes, zeros where it is shorter)
    // into the edit buffer (EditBufferReplaced), then to the synthesizer as
    // an edit-buffer dump. Browsing: no host program changes.
    MidiCntrState::DumpSend loadProgramIntoEditBuffer (const juce::MemoryBlock& image);

    // Tells the host that its programs changed (a name, a slot's content,
    // the current one), so that its program list shows them. Not on the
    // audio thread.
    void hostProgramsChanged();

    //==========================================================================
    // State chunks (StateChunk). A restored sound goes to the synthesizer
    // once it is on line (the globals are asked for when it is not), and the
    // host is told of its programs (hostProgramsChanged). A refused chunk
    // changes nothing and is said on the status line
    // (StateChunk::refusedChunkNotice).
    void getStateInformation (juce::MemoryBlock& destData) override;
    void getCurrentProgramStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    void setCurrentProgramStateInformation (const void* data, int sizeInBytes) override;

    //==========================================================================
    // Host parameters.
    int getNumParameters() override { return numHostParameters; }
    const juce::String getParameterName (int index) override;
    float getParameter (int index) override;
    const juce::String getParameterText (int index) override;
    // Host automation. From a thread that runs the blocks (where hosts
    // deliver it, between blocks; a host may run them on any thread of a
    // pool) it takes the audio thread's lock-free road as inside a block:
    // waiting for a lock there would stall the host.
    void setParameter (int index, float value) override;

    const juce::String getInputChannelName (int index) const override;
    const juce::String getOutputChannelName (int index) const override;
    bool isInputChannelStereoPair (int) const override { return true; }
    bool isOutputChannelStereoPair (int) const override { return true; }

    // Change gestures towards the host, one flag per host number.
    void beginHostGesture (int hostNumber);
    void endHostGesture (int hostNumber);

    // Stores a new value, sends it to the synthesizer and announces it;
    // BANK and PROGRAM recall (option "Control Program Change with
    // Automation" on) or only move their host-only shadows (off). Any
    // thread; on the audio thread it takes no lock and allocates nothing.
    void applyParameter (int id, int value);
    // After a send of id's value: sends the value the edit buffer kept, if
    // another thread's store left a different one there.
    void sendWhatWasKept (int id, int sent);
    // A changed value to the host inside its gesture, which ends at once
    // (endNow) or 200 ms after the last report of a program id. Through
    // setParameterNotifyingHost, so the value is applied first. An id
    // without a host number is ignored. Message thread.
    void reportParameterToHost (int id, float normalised, bool endNow);
    // The same report with the value kept to 0..1, and nothing applied: the
    // caller has stored and sent the value itself. Message thread.
    void reportParameterWithoutApplying (int id, float normalised, bool endNow);
    // "05 name": the program number with two digits, a blank, the slot's name.
    juce::String formatProgramNumberAndName (int bank, int program);
    // The value of any host-visible id as the host sees it; no lock.
    int currentParameterValue (int id) const noexcept;
    // A host value (NaN counts as 0, then kept to 0..1) as a value of id
    // within its descriptor's range.
    int valueFromHost (int id, float normalised) const noexcept;

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void timerCallback() override;
    void sequencerValueChanged (int parameterId, int value, bool reportToHost, bool announce) override;
    void parameterChanged (int parameterId, int value) override;
    void flushParameterQueue() override;

    // The sample rate truncated to an integer, and its code.
    void updateSampleRate (int rate);

    //==========================================================================
    // The instrument's MIDI clock as the blocks drive it (the effect's does
    // nothing).
    ClockDriver& clock() noexcept { return clockDriver; }
    const ClockDriver& clock() const noexcept { return clockDriver; }

    MidiCntrState synthLink;
    juce::Array<int> controlIndexOfParameter; // the editor page's, by parameter id
    ParameterTable parameterTable;
    ParameterModel::ParameterToHost parameterToHost{};
    ParameterModel::HostToParameter hostToParameter{};
    // The open gesture flags by host number, and the host numbers whose
    // gestures the timer ends. Message thread.
    const juce::Array<juce::uint8>& openGestureFlags() const noexcept { return gestureOpen; }
    const juce::Array<juce::uint16>& gestureEndsPending() const noexcept { return pendingGestureEnds; }

private:
    juce::Array<juce::uint8> gestureOpen;
    juce::Array<juce::uint16> pendingGestureEnds;
    // The threads that have run this instance's blocks (see setParameter):
    // a host's pool of audio threads takes turns. Beyond the table's size
    // the oldest entry makes room.
    static constexpr int maxBlockThreads = 64;
    std::array<std::atomic<std::thread::id>, maxBlockThreads> blockThreads{};
    std::atomic<int> nextBlockThread{0};
    // Notes the calling thread as one that runs blocks (the block's start).
    void noteBlockThread() noexcept;
    bool runsBlocks() const noexcept;

    static constexpr int defaultVolume = 100;

    // Clock on or off as "Clock ON/OFF" says (the instrument), held notes
    // and MIDI waiting for the host dropped.
    void resetPlaybackState();

    // setParameter's work: the host's value v for parameter id.
    void applyAutomation (int id, int v);

    // A sequence edit of the sequencer model: the value into the edit
    // buffer exactly as given, announced when it changed, and reported to
    // the host without being applied again.
    void storeAndReportSequencerValue (int id, int value);

    void initPanelParameters();
    void initSequencerParameters();
    void initHostParameterMap();

    // Host program index into the edit buffer and to the synthesizer, as
    // selectHostProgram says; the host is not told (it chose it).
    MidiCntrState::DumpSend makeHostProgramCurrent (int index);

    const PluginKind kind;
    StateChunk stateChunk{synthLink};
    ClockDriver clockDriver{synthLink, kind == PluginKind::instrument};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VorlixAudioProcessor)
};
