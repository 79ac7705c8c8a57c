#pragma once

#include <juce_core/juce_core.h>

namespace vorlix::test
{
// Records, on the calling thread while it lives, each fsync (the path of
// the file or folder synced), rename, renameat and mkdir that thread makes,
// in order. The test binary interposes those calls (as it does the reads
// for FileReadCounter) and passes each on.
class DiskCallRecorder
{
public:
    DiskCallRecorder();
    ~DiskCallRecorder();

    // "fsync <path>" ("fsync <path> (inherited)" for a descriptor without
    // close-on-exec), "rename <from> <to>", "mkdir <path>".
    juce::StringArray calls() const;

    DiskCallRecorder (const DiskCallRecorder&) = delete;
    DiskCallRecorder& operator= (const DiskCallRecorder&) = delete;
};
} // namespace vorlix::test
