#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class MidiCntrState;

// The synth channel popup: "Channel 1" to "Channel 16", item n for channel
// n, shown attached to target through the menu runner. A choice that
// differs from the current channel becomes the synth channel (see
// MidiCntrState::chooseMidiChannel); a dismissal or the same channel
// changes nothing. Returns true when the channel changed. The target is
// not touched after the menu returns: it may be gone by then.
bool chooseMidiChannel (MidiCntrState& link, juce::Component* target);

juce::PopupMenu buildMidiChannelMenu();
