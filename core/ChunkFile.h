#pragma once

#include "core/MidiCntrState.h"

#include <juce_core/juce_core.h>

// The state chunks as files: ".fxb" (a bank chunk) and ".fxp" (a program
// chunk). Saving replaces the file atomically. Unlike a host's chunk, a file
// may be anything a user picked: loading takes one only when it starts with
// its chunk's header text and holds what the restore reads (524,312 or 4,124
// bytes), and refuses one far larger than a chunk unread. Loading returns
// whether the file's content was restored; a refused file changes nothing.
// The caller tells the host that its programs changed.
class ChunkFile
{
public:
    static constexpr juce::int64 maxBankFileSize = 1 << 20;
    static constexpr juce::int64 maxProgramFileSize = 1 << 16;

    static bool saveBank (MidiCntrState& link, const juce::File& file);
    static bool saveProgram (MidiCntrState& link, const juce::File& file);
    static bool loadBank (MidiCntrState& link, const juce::File& file);
    static bool loadProgram (MidiCntrState& link, const juce::File& file);
};
