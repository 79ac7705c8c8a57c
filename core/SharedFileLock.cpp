#include "core/SharedFileLock.h"

#include "core/SettingsFolder.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>
#include <utility>

SharedFileLock::SharedFileLock (const std::string& lockFile, const juce::File& lockFolder, const SharedFile::Wait& wait,
                                bool& madeOwn)
{
    // A lock file that another user could open could be locked by that
    // user, holding off every write of this one: the folder is 0700,
    // the file 0600 (older ones made so as they are met).
    if (!madeOwn)
        SettingsFolder::makePrivateFolder (lockFolder);
    fd = openLockFile (lockFile);
    if (fd < 0 && errno == ENOENT && SettingsFolder::makePrivateFolder (lockFolder))
        fd = openLockFile (lockFile);
    // No lock file to be had (out of descriptors, a folder no file can
    // be made in): the write fails, is said, and is tried again. A write
    // without the lock could undo another instance's.
    if (fd < 0)
        return;
    if (!std::exchange (madeOwn, true))
        SettingsFolder::makePrivateFile (fd, lockFolder);
    // Polled rather than blocking, so that an instance stopped while it
    // holds the lock (a process frozen in a debugger) fails this write
    // instead of hanging the host.
    auto pause = std::chrono::microseconds (200);
    constexpr auto longestPause = std::chrono::microseconds (10000);
    for (;;)
    {
        if (::flock (fd, LOCK_EX | LOCK_NB) == 0)
        {
            held = true;
            return;
        }
        if (errno != EWOULDBLOCK && errno != EINTR)
        {
            held = true; // a file system without flock: as without a lock file
            return;
        }
        busy = true;
        if (std::chrono::steady_clock::now() >= wait.giveUp || (wait.hurry != nullptr && wait.hurry->load()))
            return;
        std::this_thread::sleep_for (pause);
        pause = std::min (pause * 2, longestPause);
    }
}

SharedFileLock::~SharedFileLock()
{
    if (fd >= 0)
        ::close (fd); // lets go of the lock
}

// flock needs no write access: a lock file that another user owns (a host
// once run as root) is opened for reading and locks as well.
int SharedFileLock::openLockFile (const std::string& name)
{
    const int fd = ::open (name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0 || (errno != EACCES && errno != EPERM && errno != EROFS))
        return fd;
    const int readOnly = ::open (name.c_str(), O_RDONLY | O_CLOEXEC);
    if (readOnly < 0)
        errno = EACCES;
    return readOnly;
}
