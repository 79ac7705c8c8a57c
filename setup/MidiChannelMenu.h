#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class MidiCntrState;

// The synth channel menu of the editor page's channel label: "Channel 1" to
// "Channel 16" (item n is channel n), shown beside the target through the
// menu runner; the choice goes to MidiCntrState::chooseMidiChannel, which
// changes and announces only a channel other than the current one. Returns
// true when the channel changed; nothing happens when the menu is dismissed
// or the target went away while it was open.
bool chooseMidiChannel (MidiCntrState& link, juce::Component* target);

juce::PopupMenu buildMidiChannelMenu();
