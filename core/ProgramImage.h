#pragma once

#include "core/ByteArray.h"

// One program of the synthesizer: 4096 bytes in which the value of parameter
// id n is byte n. These helpers hold the layout and the rules every holder of
// an image shares (bank slots, the edit buffer, file and SysEx records).
namespace ProgramImage
{
constexpr int size = 4096;

constexpr int nameOffset = 195;
constexpr int nameLength = 20;        // bytes reserved for the name
constexpr int nameWrittenLength = 16; // characters a written name keeps
constexpr int categoryOffset = 215;

constexpr int sequenceLengthOffset = 231;
constexpr int restFlagsOffset = 233; // 8 bytes per track
constexpr int tieFlagsOffset = 273;  // 8 bytes per track
constexpr int stepNotesOffset = 313; // 128 bytes per track: 64 notes, then 64 velocities
constexpr int numTracks = 5;
constexpr int numSteps = 64;
constexpr int lastSequenceByte = 952;

// List flags shown as tags in program lists.
constexpr int unisonOnOffset = 35;
constexpr int fxOnOffset = 45;
constexpr int reverbOnOffset = 54;
constexpr int arpOnOffset = 218;

// Ids 2, 3 and 27 hold values above 255; their high byte lives elsewhere.
// Returns the offset of id's high byte, or -1 for an 8-bit id.
constexpr int highByteOffset (int id) noexcept
{
    return id == 2 || id == 3 ? id + 2 : (id == 27 ? 28 : -1);
}

// The 16-bit rule: the value of an id as stored in image (which holds
// available bytes); bytes beyond available read as 0.
int readValue (const juce::uint8* image, int available, int id) noexcept;

// Stores value by the 16-bit rule: low 8 bits at id, value / 256 at the
// high byte for the 16-bit ids. image must hold at least 4096 bytes.
void storeValue (juce::uint8* image, int id, int value) noexcept;

// The code a name character is stored as: its code point when that lies in
// 20-159, else a space.
int characterCode (juce::juce_wchar c) noexcept;

// The name writing rule: at most 16 characters survive, padded with spaces;
// returns the 20 codes to store at the name offset. cutName receives the
// 16-character text that was written.
std::array<juce::uint8, nameLength> encodeName (const juce::String& name, juce::String* cutName = nullptr);

// The three name readers; image holds available bytes (fewer than 4096 for a
// short slot).
juce::String readNameRecordRule (const juce::uint8* image, int available);   // 20 chars, "A" for bytes below 32
juce::String readNameSlotRule (const juce::uint8* image, int available);     // zero bytes dropped, trailing space trimmed
juce::String readNameWorkingRule (const juce::uint8* image, int available);  // as the slot rule, untrimmed

// The built-in default program "Basic Program".
const juce::uint8* defaultProgram() noexcept;
ByteArray defaultProgramBytes();
}
