#pragma once

// The layout of one program of the synthesizer: 4096 bytes in which the
// value of parameter id n is byte n. Plain numbers, so that the parameter
// tables can name the bytes they stand for without the image's helpers
// (core/ProgramImage.h adds those).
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
} // namespace ProgramImage
