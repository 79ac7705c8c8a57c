#pragma once

#include "core/ByteArray.h"
#include "params/ProgramLayout.h"

// One program of the synthesizer (its layout in params/ProgramLayout.h).
// These helpers hold the rules every holder of an image shares (bank
// slots, the edit buffer, file and SysEx records).
namespace ProgramImage
{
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
juce::String readNameRecordRule (const juce::uint8* image, int available); // 20 chars, "A" for bytes below 32
juce::String readNameSlotRule (const juce::uint8* image, int available);   // zero bytes dropped, trailing space trimmed
juce::String readNameWorkingRule (const juce::uint8* image, int available); // as the slot rule, untrimmed

// The built-in default program "Basic Program".
const juce::uint8* defaultProgram() noexcept;
ByteArray defaultProgramBytes();
} // namespace ProgramImage
