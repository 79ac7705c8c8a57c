#pragma once

#include <juce_core/juce_core.h>
#include <optional>

// "default_Lib.vire5_lib" in the settings folder; an invalid File when the
// settings folder cannot be placed (no home folder to put it beside):
// then there is no default library, neither read nor written.
juce::File defaultLibraryPath();

// The default library file as the LIBRARY tab keeps it: read once when the
// tab opens, written back when it closes. It never loses a file it did not
// read as it stands on disk: a file that was unreadable or refused when it
// was read, that appeared meanwhile, or that another instance rewrote since,
// is first moved aside to an unused backup name ("default_Lib backup.vire5_lib",
// "default_Lib backup2.vire5_lib", ...), never overwritten. A library that
// is unchanged, or empty, leaves the file as it is; a changed one replaces
// it atomically.
class DefaultLibraryFile
{
public:
    static constexpr const char* fileName = "default_Lib.vire5_lib";
    static constexpr const char* backupStem = "default_Lib backup";

    enum class Saved
    {
        unchanged, // nothing to write: the same bytes, or an empty library
        written,   // the file replaced (or created)
        keptAside, // the old file moved to backupFile, then the library written
        noFolder,  // no settings folder: nothing written
        failed     // nothing written; the old file is where it was (or aside)
    };

    explicit DefaultLibraryFile (juce::File path = defaultLibraryPath());

    // The file's bytes, when there is a regular file to read; nothing for a
    // missing one. Remembers what it found until accepted() says whether the
    // library took it.
    std::optional<juce::MemoryBlock> read();
    // Whether the library took the bytes read, and then its own file bytes
    // (as save() would get them): a library unchanged since is not written,
    // even where the file holds more than the library keeps of it.
    void accepted (bool tookTheFile, const juce::MemoryBlock& libraryAsTaken);
    // Something at the path that read() could not read (a folder, a file
    // too large).
    bool unreadable() const noexcept { return found == Found::notTaken && !bytesRead; }

    // At close: the library's file bytes (empty for an empty library).
    Saved save (const juce::MemoryBlock& libraryFile);

    const juce::File path;
    juce::File backupFile; // where the last kept-aside file went

private:
    enum class Found
    {
        notRead,
        missing,
        taken,
        notTaken // there, but unreadable or refused
    };

    Found found = Found::notRead;
    std::optional<juce::MemoryBlock> bytesRead;
    juce::MemoryBlock takenLibrary; // the library's file as it took bytesRead
};
