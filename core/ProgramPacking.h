#pragma once

#include "core/ByteArray.h"
#include "core/MidiBytes.h"

// The 7-bit packed form of a program and the two SysEx dump frames.
namespace ProgramPacking
{
constexpr int packedSize = 4688; // 586 groups of 8 bytes
constexpr int groupCount = 586;
constexpr int editBufferDumpSize = 4693; // F0 01 35 03, packed, F7
constexpr int programDumpSize = 4695;    // F0 01 35 02 bank program, packed, F7
constexpr int editBufferPackedOffset = 4;
constexpr int programPackedOffset = 6;

constexpr juce::uint8 sysexStart = MidiBytes::sysExStart;
constexpr juce::uint8 sysexEnd = MidiBytes::sysExEnd;
using MidiBytes::firstRealtime;
constexpr juce::uint8 manufacturer = 0x01;
constexpr juce::uint8 device = 0x35;
constexpr juce::uint8 programDumpType = 0x02;
constexpr juce::uint8 editBufferDumpType = 0x03;

// Packs up to 4096 bytes (a position beyond the data reads as 0) into dest,
// which must hold packedSize bytes.
void pack (const juce::uint8* image, int available, juce::uint8* dest) noexcept;

// Unpacks n packed bytes into a 4096-byte image; only complete groups are
// decoded and every byte they do not reach is 0. Never reads past packed + n.
void unpack (const juce::uint8* packed, int n, juce::uint8* image) noexcept;

// How many of the size bytes from data on come before the first real-time
// byte (F8-FF: clock, active sensing), which may stand anywhere inside a
// SysEx message; size when none does.
int realtimeFreeRun (const juce::uint8* data, int size) noexcept;
} // namespace ProgramPacking

// The edit-buffer dump of an image (normally 4096 bytes): exactly 4693 bytes.
ByteArray packEditBufferDump (const ByteArray& image);

// The program dump of an image for the given bank and program: 4695 bytes.
ByteArray packProgramDump (const ByteArray& image, int bank, int program);
