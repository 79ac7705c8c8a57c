#pragma once

#include "core/HeldNotes.h"
#include "core/HostBoundMidi.h"
#include "core/MidiOutScheduler.h"

#include <atomic>
#include <juce_audio_basics/juce_audio_basics.h>

class MidiCntrState;

// Thru, each way, and what it leaves held:
// - host -> MIDI Out ("THRU: Host -> MIDI Out Port", thruHostToMidiOut,
//   instrument build): the host's MIDI passed on to the synthesizer in each
//   block (MidiCntrState::passHostMidi asks passesHostToMidiOut); the notes
//   it starts there are held in notesOnSynth.
// - MIDI In -> host ("THRU: MIDI In Port -> Host", thruMidiInToHost,
//   instrument build): the synthesizer's MIDI handed to the host instead of
//   the link (routeMidiInToHost, on the MIDI input thread); the notes the
//   host heard start are held in notesInHost, the note-offs owed to it in
//   noteOffsForHost.
// Both sides' notes are ended when thru can no longer end them itself (thru
// switched off, the host's bypass, a suspend, the instance closing, a port
// gone). The MIDI waiting for the host's next block (hostBound) is here too:
// thru fills it, and so do recalls announced to the host and the editor's
// pitch bend and modulation wheel (queueHost...).
class Thru
{
public:
    Thru (MidiCntrState& owner, MidiOutScheduler::Clock& clock);

    //==========================================================================
    // Host -> MIDI Out.

    // False for controllers 6, 38, 98, 99 and 32 and for program changes;
    // notes set and clear their held-note flags. The audio thread.
    bool passesHostToMidiOut (const juce::uint8* data, int size) noexcept;

    // The note-offs of the notes host -> MIDI Out thru holds on the synthesizer, and of
    // every other note that may sound there, behind what the blocks sent,
    // each once. Any thread (an audio thread's go through the port layer's
    // ring, and are sent again should it drop them); without an output they
    // wait for the next one. A note whose note-off is already on its way
    // gets another unless onTheirWay is false (one bypassed block after
    // another).
    void releaseHeldNotes (bool onTheirWay = true);

    //==========================================================================
    // MIDI In -> host.

    // True when the message goes to the host instead of the link. Notes set
    // and clear held-note flags; bank select and program change recall
    // without sending; controller 123 becomes 128 note offs for the host;
    // NRPN controllers, SysEx and timing clock stay with the link. The MIDI
    // input thread.
    bool passesMidiInToHost (const juce::MidiMessage& message);
    // passesMidiInToHost, then the message into hostBound.
    bool routeMidiInToHost (const juce::MidiMessage& message);

    // The notes MIDI In -> host thru started in the host are ended there:
    // their note-offs go first into what the host gets next
    // (handNoteOffsToHost). Any thread; no lock.
    void endNotesInHost() noexcept;

    //==========================================================================
    // Both ways, in a block (the audio thread).

    // A block's look at the two switches: one turned off since the block
    // before ends what it held.
    void followSwitches (bool hostToMidiOut, bool midiInToHost);
    // The block is not bypassed (see passBypassedMidi).
    void notBypassed() noexcept { bypassedBefore = false; }
    // Hands the host what waits for it: the note-offs owed first (they end
    // notes it heard before, and what waits for it waits for them), then
    // hostBound, spread across the block, within maxBytes in all. Messages
    // lost unread may have ended any note the host heard start.
    void handOverToHost (juce::MidiBuffer& midi, int numSamples, size_t maxBytes) noexcept;
    // A bypassed block's MIDI: no message passes either way (what the host
    // sent goes nowhere, what waits for the host is dropped), but what thru
    // holds ends on both sides: note-offs to the synthesizer, and into midi
    // for the host.
    void passBypassedMidi (juce::MidiBuffer& midi, int numSamples, size_t maxBytes) noexcept;

    // A suspend or a new start: the notes host -> MIDI Out thru holds on the synthesizer
    // get their note-offs, hostBound is emptied, and the notes the host
    // heard start get theirs with its next block. Not on the audio thread.
    void resetHeldNotes();

    //==========================================================================
    // The MIDI waiting for the host's next block.

    // One message into hostBound, stamped now. Refused: a channel above 16
    // (controller, program change, note on), a controller or program of 128
    // or more. The status carries clamp (channel - 1, 0, 15); data bytes are
    // masked to 7 bits, a note-on velocity with bit 7 set goes as 127.
    // queueHostMessage takes any message of one to three bytes unchanged.
    // Not on the audio thread.
    void queueHostController (int channel, int controller, int value);
    void queueHostProgramChange (int channel, int program);
    void queueHostNoteOn (int channel, int note, int velocity);
    void queueHostNoteOff (int channel, int note);
    void queueHostPitchBend (int channel, int value);
    void queueHostMessage (const juce::MidiMessage& message);

    // Each guards itself (see HostBoundMidi, HeldNotes).
    HostBoundMidi& hostBound() noexcept { return hostBoundMidi; }
    HeldNotes& notesOnSynth() noexcept { return heldOnSynth; }
    HeldNotes& notesInHost() noexcept { return heldInHost; }
    HeldNotes& noteOffsForHost() noexcept { return owedToHost; }

private:
    // Note-offs owed to the host into midi, within maxBytes of its storage;
    // what does not fit waits for the next block. False when some wait.
    bool handNoteOffsToHost (juce::MidiBuffer& midi, size_t maxBytes) noexcept;

    MidiCntrState& link;
    HostBoundMidi hostBoundMidi;
    HeldNotes heldOnSynth, heldInHost, owedToHost;
    // Set once owedToHost holds a note (endNotesInHost), so that a block
    // that owes the host nothing looks no further.
    std::atomic<bool> owedToHostMarked{false};
    // The audio thread's: each switch, and the bypass, in the block before.
    bool hostToMidiOutWasOn = false;
    bool midiInToHostWasOn = false;
    bool bypassedBefore = false;
};
