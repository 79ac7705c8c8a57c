#pragma once

#include "core/SharedFile.h"

#include <string>

// A SharedFile's cross-process write lock, held from the lock file's opening
// to its closing: an exclusive flock, which holds against other processes
// and against other descriptors of this one (a second instance in the same
// host).
class SharedFileLock
{
public:
    // madeOwn: whether the lock folder and file were made the user's own
    // already (by this file's writes), so that each is checked once.
    SharedFileLock (const std::string& lockFile, const juce::File& lockFolder, const SharedFile::Wait& wait,
                    bool& madeOwn);
    ~SharedFileLock();

    bool held = false;
    bool busy = false; // another held it all the while

private:
    static int openLockFile (const std::string& name);

    int fd = -1;

    JUCE_DECLARE_NON_COPYABLE (SharedFileLock)
};
