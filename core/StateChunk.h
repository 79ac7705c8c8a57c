#pragma once

#include "core/MidiCntrState.h"
#include "core/ProgramImage.h"

#include <juce_core/juce_core.h>

// The two kinds of state chunk a host keeps in its project: the bank chunk
// (the 128 host programs, the edit buffer as the current program and its
// index) and the program chunk (the edit buffer). Both work on the link's
// host program list and its current host program; every access to them holds
// the link's store lock (lockStore).
class StateChunk
{
public:
    static constexpr int numHostPrograms = MidiCntrState::numHostPrograms;

    // The bank chunk: header, the 128 host programs, the current program and
    // the current index as one byte. A restore reads the header and the
    // slots only, so it needs bankChunkMinimumSize bytes.
    static constexpr int bankChunkHeaderSize = 24;
    static constexpr int hostProgramsSize = numHostPrograms * ProgramImage::size;
    static constexpr int bankChunkMinimumSize = bankChunkHeaderSize + hostProgramsSize;
    static constexpr int bankChunkSize = bankChunkMinimumSize + ProgramImage::size + 1;

    // The program chunk: header and the edit buffer.
    static constexpr int programChunkHeaderSize = 28;
    static constexpr int programChunkSize = programChunkHeaderSize + ProgramImage::size;

    // A chunk shorter than its restore needs, a negative size or no data is
    // ignored (nothing changes) and said on the status line with this.
    static constexpr const char* refusedChunkNotice = "Project data damaged: not loaded";

    explicit StateChunk (MidiCntrState& link) noexcept : link (link) {}

    static juce::String writeBankChunkHeader();
    static juce::String writeProgramChunkHeader();

    // Saving appends the chunk to block; it writes the edit buffer as the
    // current program and changes no host program.
    void appendBankChunk (juce::MemoryBlock& block);
    void appendProgramChunk (juce::MemoryBlock& block);

    // The restores; false when the chunk is refused (nothing changed). A
    // bank chunk that carries its current program puts it into the edit
    // buffer and makes its index current; the sound goes to the synthesizer
    // once it is on line. A program chunk goes into the current host
    // program and the edit buffer.
    bool restoreBankChunk (const void* data, int sizeInBytes);
    bool restoreProgramChunk (const void* data, int sizeInBytes);

    // block becomes a program chunk of image (its first 4096 bytes, zeros
    // where it is shorter).
    static void makeProgramChunk (const juce::MemoryBlock& image, juce::MemoryBlock& block);

    // The current host program index; a negative one (none chosen yet)
    // becomes 0 from here on.
    int currentProgramIndex();

private:
    // Everything of the bank chunk after its header.
    void appendHostPrograms (juce::MemoryBlock& block);
    // The 128 slots of a bank chunk, back to back from slots on, into the
    // host programs.
    void readHostPrograms (const juce::uint8* slots);

    MidiCntrState& link;
};
