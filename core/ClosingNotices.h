#pragma once

#include "core/SharedFile.h"

#include <juce_core/juce_core.h>

// What went wrong as an instance closed (a write that failed, a library
// that could not be saved), for the next editor that opens, in this process
// or another using the same settings folder: kept in the settings folder's
// "VIRE5_notices.dat", one text a line (its reader's mark first), under the shared rule (texts added
// and taken are merged with the file as it is then). Where even that file
// cannot be written, the texts stay in this process's memory.
namespace ClosingNotices
{
constexpr const char* fileName = "VIRE5_notices.dat";

// Who says them: the editor's status line, or the library window.
enum class Reader
{
    statusLine,
    library
};

// Adds texts to the file, waiting at most as wait allows for its lock.
void keep (Reader reader, const juce::StringArray& texts, SharedFile::Wait wait);

// The texts waiting now for reader: the file's and this process's own. A
// small read; nothing is taken.
juce::StringArray waiting (Reader reader);

// Takes texts that were said out of the file (and this process's memory).
// Returns the write's result.
SharedFile::Result forget (Reader reader, const juce::StringArray& said, SharedFile::Wait wait);
} // namespace ClosingNotices
