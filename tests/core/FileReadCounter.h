#pragma once

#include <juce_core/juce_core.h>

namespace vorlix::test
{
// Counts, on the calling thread while it lives, the bytes of one file read
// there: read, pread, readv and preadv on a descriptor of that file (the
// product reads its files with them). The test binary interposes those
// calls (as it does the lock calls for LockGuard) and passes each on: a
// reader that refuses a file without reading it reads 0 bytes of it.
class FileReadCounter
{
public:
    explicit FileReadCounter (const juce::File& file);
    ~FileReadCounter();

    // Bytes of the file read or mapped on this thread since the counter was made.
    unsigned long long bytes() const noexcept;

    FileReadCounter (const FileReadCounter&) = delete;
    FileReadCounter& operator= (const FileReadCounter&) = delete;
};

// While it lives, each read of one file on the calling thread fails with
// EIO, as a disk's bad block makes it fail: the file is there, its bytes
// cannot be had.
class FileReadFailure
{
public:
    explicit FileReadFailure (const juce::File& file);
    ~FileReadFailure();

    FileReadFailure (const FileReadFailure&) = delete;
    FileReadFailure& operator= (const FileReadFailure&) = delete;
};
} // namespace vorlix::test
