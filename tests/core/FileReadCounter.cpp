/*
 * Defines read, pread, readv, preadv and their 64-bit names in the test binary, so that reads made
 * there pass through these wrappers first. Each wrapper asks whether the descriptor is the file
 * set to fail, then calls the next definition, then adds the bytes it got if the descriptor is the
 * watched file. The two classes just fill and clear the thread-local records the wrappers consult,
 * so they act on the thread that made them, with one file of each kind at a time.
 */
#include "FileReadCounter.h"

#include "NextCall.h"

#include <cerrno>
#include <cstdio>
#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

namespace
{
// The file watched on this thread: plain thread-locals of the executable,
// read without a lock or a call.
struct Watched
{
    // While false the record matches nothing, and isFile returns before it makes a system call.
    bool armed = false;
    dev_t device = 0;
    ino_t inode = 0;
    unsigned long long bytes = 0;
};
thread_local Watched watched;

// The file whose reads fail on this thread.
thread_local Watched failing;

// Compares device and inode, not paths, so a descriptor opened through another name or link still
// matches, while a new file renamed into the old one's place does not.
bool isFile (const Watched& file, int fd) noexcept
{
    struct stat info
    {
    };
    return file.armed && fd >= 0 && ::fstat (fd, &info) == 0 && info.st_dev == file.device && info.st_ino == file.inode;
}

// True (errno EIO) where a read of fd is to fail.
bool failsNow (int fd) noexcept
{
    if (!isFile (failing, fd))
        return false;
    errno = EIO;
    return true;
}

void noteRead (int fd, long long count) noexcept
{
    // A failed read (-1) or the end of the file (0) adds nothing. Testing the count first also
    // skips fstat after a failure, so the errno of that read stays as it was.
    if (count > 0 && isFile (watched, fd))
        watched.bytes += (unsigned long long)count;
}

using vorlix::test::nextCall;

// Constant initialisation sets these before any constructor runs, so nothing resets what
// lookUpNextReads stores.
ssize_t (*nextRead) (int, void*, size_t) = nullptr;
ssize_t (*nextPread) (int, void*, size_t, off_t) = nullptr;
ssize_t (*nextReadv) (int, const struct iovec*, int) = nullptr;
ssize_t (*nextPreadv) (int, const struct iovec*, int, off_t) = nullptr;

// Priority 101 is the first one open to programs, so the look-up runs ahead of the binary's
// ordinary static constructors, which may already read files.
__attribute__ ((constructor (101))) void lookUpNextReads()
{
    nextCall (nextRead, "read");
    nextCall (nextPread, "pread64");
    nextCall (nextReadv, "readv");
    nextCall (nextPreadv, "preadv64");
}
} // namespace

namespace vorlix::test
{
FileReadCounter::FileReadCounter (const juce::File& file)
{
    struct stat info
    {
    };
    // The file must exist by now: if stat fails the record stays unarmed and bytes() remains 0.
    const bool found = ::stat (file.getFullPathName().toRawUTF8(), &info) == 0;
    watched = {found, info.st_dev, info.st_ino, 0};
}

FileReadCounter::~FileReadCounter()
{
    // Clears the thread's single record instead of restoring an earlier one, so counters on one
    // thread must not overlap.
    watched = {};
}

unsigned long long FileReadCounter::bytes() const noexcept
{
    return watched.bytes;
}

FileReadFailure::FileReadFailure (const juce::File& file)
{
    struct stat info
    {
    };
    const bool found = ::stat (file.getFullPathName().toRawUTF8(), &info) == 0;
    // A record separate from the counter's, so both can be set on one file; a read made to fail
    // returns before noteRead and counts nothing.
    failing = {found, info.st_dev, info.st_ino, 0};
}

FileReadFailure::~FileReadFailure()
{
    failing = {};
}
} // namespace vorlix::test

// On x86-64 the 64-bit offset calls are the plain ones under a second name.
extern "C"
{
#define VORLIX_EXPORT __attribute__ ((visibility ("default")))

    VORLIX_EXPORT ssize_t read (int fd, void* buffer, size_t size)
    {
        if (failsNow (fd))
            return -1;
        const auto got = nextCall (nextRead, "read") (fd, buffer, size);
        // Counts what was really read, which may be less than the size asked for.
        noteRead (fd, got);
        return got;
    }

    VORLIX_EXPORT ssize_t pread (int fd, void* buffer, size_t size, off_t offset)
    {
        if (failsNow (fd))
            return -1;
        const auto got = nextCall (nextPread, "pread64") (fd, buffer, size, offset);
        noteRead (fd, got);
        return got;
    }

    VORLIX_EXPORT ssize_t pread64 (int fd, void* buffer, size_t size, off_t offset)
    {
        // Goes through pread, so the failure check and the count happen in one place and once per
        // call.
        return pread (fd, buffer, size, offset);
    }

    VORLIX_EXPORT ssize_t readv (int fd, const struct iovec* parts, int count)
    {
        if (failsNow (fd))
            return -1;
        const auto got = nextCall (nextReadv, "readv") (fd, parts, count);
        noteRead (fd, got);
        return got;
    }

    VORLIX_EXPORT ssize_t preadv (int fd, const struct iovec* parts, int count, off_t offset)
    {
        if (failsNow (fd))
            return -1;
        const auto got = nextCall (nextPreadv, "preadv64") (fd, parts, count, offset);
        noteRead (fd, got);
        return got;
    }

    VORLIX_EXPORT ssize_t preadv64 (int fd, const struct iovec* parts, int count, off_t offset)
    {
        return preadv (fd, parts, count, offset);
    }
}
