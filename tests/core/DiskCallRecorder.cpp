/*
 * Defines fsync, rename, renameat and mkdir in the test binary itself, so that calls which bind to
 * these definitions can be listed before they go on to the next definition. A recorder turns
 * listing on for its own thread and owns the list. Both the flag and the list pointer are
 * thread-local, so other threads' calls pass through unlisted and no lock is needed. The recorder
 * must be made, read and destroyed on the thread whose calls it lists.
 */
#include "DiskCallRecorder.h"

#include "NextCall.h"

#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

namespace disk_call_recorder
{
namespace
{
thread_local bool recording = false;
thread_local juce::StringArray* recorded = nullptr;

using vorlix::test::nextCall;

int (*nextFsync) (int) = nullptr;
int (*nextRename) (const char*, const char*) = nullptr;
int (*nextRenameat) (int, const char*, int, const char*) = nullptr;
int (*nextMkdir) (const char*, mode_t) = nullptr;

// Priority 101 runs this ahead of this binary's constructors with a higher number or none, so the
// pointers are looked up before ordinary static objects are built.
__attribute__ ((constructor (101))) void lookUpNextDiskCalls()
{
    nextCall (nextFsync, "fsync");
    nextCall (nextRename, "rename");
    nextCall (nextRenameat, "renameat");
    nextCall (nextMkdir, "mkdir");
}

void note (const juce::String& call)
{
    if (!recording || recorded == nullptr)
        return;
    recording = false; // the note itself allocates; nothing it calls is noted
    recorded->add (call);
    recording = true;
}

juce::String pathOf (int fd)
{
    // The longest link text is 14 characters plus 11 for a negative int, so 64 bytes are plenty.
    // readlink adds no terminating zero, hence the explicit length below; a failed or empty read
    // gives "?".
    char link[64], target[PATH_MAX];
    std::snprintf (link, sizeof (link), "/proc/self/fd/%d", fd);
    const auto n = ::readlink (link, target, sizeof (target) - 1);
    return n > 0 ? juce::String (juce::CharPointer_UTF8 (target), (size_t)n) : juce::String ("?");
}
} // namespace
} // namespace disk_call_recorder
namespace dcr = disk_call_recorder;

namespace vorlix::test
{
DiskCallRecorder::DiskCallRecorder()
{
    dcr::recorded = new juce::StringArray();
    dcr::recording = true;
}

DiskCallRecorder::~DiskCallRecorder()
{
    // Recording stops before the list goes, so a call made while it is being freed is not noted
    // into it.
    dcr::recording = false;
    delete dcr::recorded;
    dcr::recorded = nullptr;
}

juce::StringArray DiskCallRecorder::calls() const
{
    // Returns a copy, which outlives the recorder; on a thread without a recorder the list is
    // empty.
    return dcr::recorded != nullptr ? *dcr::recorded : juce::StringArray();
}
} // namespace vorlix::test

extern "C"
{
#define VORLIX_EXPORT __attribute__ ((visibility ("default")))

    VORLIX_EXPORT int fsync (int fd)
    {
        // A descriptor a program started meanwhile would inherit is said so.
        if (dcr::recording)
            dcr::note ("fsync " + dcr::pathOf (fd) + ((::fcntl (fd, F_GETFD) & FD_CLOEXEC) != 0 ? "" : " (inherited)"));
        return dcr::nextCall (dcr::nextFsync, "fsync") (fd);
    }

    VORLIX_EXPORT int rename (const char* from, const char* to)
    {
        if (dcr::recording)
            dcr::note (juce::String ("rename ") + juce::String (juce::CharPointer_UTF8 (from)) + " " +
                       juce::String (juce::CharPointer_UTF8 (to)));
        return dcr::nextCall (dcr::nextRename, "rename") (from, to);
    }

    VORLIX_EXPORT int renameat (int fromFolder, const char* from, int toFolder, const char* to)
    {
        // Noted under the same word as rename, with the paths as passed: the folder descriptors
        // are left out, so a relative path stays relative.
        if (dcr::recording)
            dcr::note (juce::String ("rename ") + juce::String (juce::CharPointer_UTF8 (from)) + " " +
                       juce::String (juce::CharPointer_UTF8 (to)));
        return dcr::nextCall (dcr::nextRenameat, "renameat") (fromFolder, from, toFolder, to);
    }

    VORLIX_EXPORT int mkdir (const char* path, mode_t mode)
    {
        if (dcr::recording)
            dcr::note (juce::String ("mkdir ") + juce::String (juce::CharPointer_UTF8 (path)));
        return dcr::nextCall (dcr::nextMkdir, "mkdir") (path, mode);
    }
}
