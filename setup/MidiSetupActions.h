#pragma once

#include <juce_core/juce_core.h>

class MIDI_Setup;
class MIDI_Sync;
class MidiCntrState;

// What the editor does for the MIDI settings panel: fill it when it opens,
// apply the codes it sends, store the latency panel's offsets, and write the
// files when it closes. Message thread only.
//
// The editor's part, in order:
//   open:   create the panel, add it over the whole editor, addListener,
//           fillPanel, (instrument) listen to panel.latencyPanel, route Esc
//           to the panel's close, then link.requestGlobals().
//   code:   if (handleCode (...)) close the panel (OK).
//   latency change message: applyTimingChange.
//   link events while open: panel.showLinkEvent (code).
//   close (OK, F7, Esc, another overlay): writePortFile, then detach the
//           panel and delete it on the next message-loop turn.
namespace MidiSetupActions
{
// The panel as it opens: the device names present now, the ports in use
// (a port that is not open shows "NONE"), the option boxes of this kind
// and, in the instrument, the latency panel's sample-rate code and offsets.
void fillPanel (MIDI_Setup& panel, MidiCntrState& link);

// The port lists as the devices are now, the entries in use and their
// lamps (a port whose device is gone shows as "NONE", dark); repaints the
// panel.
void showPorts (MIDI_Setup& panel, MidiCntrState& link);

// 202 host -> MIDI Out thru, 206 clock, 210 MIDI In -> host thru, 212
// program change with automation: the link's flag and its settings byte
// (4, 7, 10, 11) become 1 for the value 1, else 0. False, changing
// nothing, for other codes and for the instrument's options (202, 206,
// 210) in the control build.
bool applyOption (MidiCntrState& link, int code, int value);

// Entry `entry` of a port list shown to the user ("NONE", then the devices
// as listed when the list was made): 0 closes the input (the output stays
// open until the next start, as the port layer keeps it); any other entry
// opens the device of that name among the devices present now, which may
// have moved since the list was made. False when the name is no longer
// listed or the entry is outside the list: then nothing changes.
bool openChosenPort (MidiCntrState& link, bool isInput, const juce::StringArray& names, int entry);

// Codes 300 and 302: openChosenPort with the panel's list; the panel then
// shows the chosen entry and whether it opened. A device gone meanwhile
// changes no port, and the panel shows the ports as they are.
bool applyPortChoice (MIDI_Setup& panel, MidiCntrState& link, int code, int value);

// The latency panel's change message: its offsets into the link
// and the settings block (written to the file with its next save).
void applyTimingChange (MidiCntrState& link, const MIDI_Sync& latency);

// A code of the panel as the editor handles it: an option or a port
// choice is applied, then the global parameters are requested and the
// settings file is written. OK (203) requests the globals and writes the
// settings file, then returns true: the owner closes the panel. Codes the
// kind ignores, and unknown ones, do nothing.
bool handleCode (MIDI_Setup& panel, MidiCntrState& link, int code, int value);

// On every close of the panel: the port file with the chosen input and
// output names, "NONE" and the large-chunk flag.
void writePortFile (MidiCntrState& link);
} // namespace MidiSetupActions
