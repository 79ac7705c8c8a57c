#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The open hand shown where a drag moves the sequencer window or a note,
// from the skin (JUCE's own dragging hand is decoded by a loader that reads
// before its buffer). Each call makes a new cursor: components keep one.
juce::MouseCursor makeHandCursor();
