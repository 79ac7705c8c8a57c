#pragma once

#include "core/ByteArray.h"
#include "core/SharedFile.h"

#include <memory>
#include <vector>

class SettingsBlock;

// The settings file "VIRE5_plugst.dat" and the small file functions that the
// plug-in's own files share. Paths follow HOME at each use.
constexpr const char* settingsFileName = "VIRE5_plugst.dat";
constexpr const char* bankDataFileName = "VIRE5_data.dat";

juce::File settingsFilePath();
juce::File bankDataFilePath();

// The settings file as the instances share it (SharedFile). A file longer
// than any settings block (a megabyte) is not read.
std::unique_ptr<SharedFile> makeSharedSettingsFile();

// What two instances merge the settings file by: each 32-bit field whole,
// the timing block (its marker, six offsets, mode and seventh offset) as
// one, every other byte on its own.
std::vector<SharedFile::Unit> settingsFileUnits();

// Replaces the file's content with data through a temporary file and a
// rename, so the old content survives any failure; the folder is created
// when missing. Returns whether the new content is in place.
bool writeBlockToFile (const juce::File& file, const juce::MemoryBlock& data);

// The whole content of a file, or an empty block when it is missing, a
// folder, or cannot be read.
juce::MemoryBlock readFileToBlock (const juce::File& file);

// One byte per character: the low 8 bits of its code.
ByteArray stringToBytes (const juce::String& text);

// Mode 0 loads the settings file into settings: a missing file (or a folder
// in its place) gives the defaults, which are written at once; a file of
// fewer than 400 bytes gives the defaults in memory and stays as it is.
// Mode 1 saves settings as they are in memory, also when the file has gone
// missing. Other modes do nothing. Returns false when a write that was due
// failed (nothing of the user's is lost: the old file stays).
bool syncSettingsFile (SettingsBlock& settings, int mode);
