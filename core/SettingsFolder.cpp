#include "core/SettingsFolder.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace SettingsFolder
{
namespace
{
juce::File folderFromHome()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getParentDirectory()
        .getChildFile (folderName);
}

// Set while the kept folder below lives; constant-initialised, so it still
// reads false once static destructors have run.
std::atomic<bool> keptAlive{false};
} // namespace

namespace
{
// Makes a folder's new entry durable: a folder made and never synced into
// its parent can vanish with a power cut, taking the files in it along.
void syncFolder (const juce::File& folder)
{
    if (const int fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); fd >= 0)
    {
        ::fsync (fd);
        ::close (fd);
    }
}
} // namespace

namespace
{
// The folder made with mode (less the umask), the missing levels above it
// as any new folder.
bool makeFolderWithMode (const juce::File& folder, mode_t mode)
{
    if (folder.isDirectory())
        return true;
    // Each missing level made and synced into the level above it.
    const auto parent = folder.getParentDirectory();
    if (parent != folder && !makeFolderWithMode (parent, 0777))
        return false;
    if (::mkdir (folder.getFullPathName().toRawUTF8(), mode) != 0 && errno != EEXIST)
        return false;
    syncFolder (parent);
    return folder.isDirectory();
}
} // namespace

bool makeFolder (const juce::File& folder)
{
    return makeFolderWithMode (folder, 0777);
}

namespace
{
// Who owns the folder an entry of ours lies in, where root makes it: the
// user whose folder it is. None where that is root itself, or unknown.
std::optional<std::pair<uid_t, gid_t>> ownerToGiveTo (const juce::File& folder)
{
    struct stat info
    {
    };
    if (::geteuid() != 0 || ::stat (folder.getFullPathName().toRawUTF8(), &info) != 0 || info.st_uid == 0)
        return std::nullopt;
    return std::make_pair (info.st_uid, info.st_gid);
}

constexpr mode_t modeBits = 07777;
} // namespace

bool makePrivateFolder (const juce::File& folder)
{
    // Made 0700 at once, so that no other user opens a lock file in it
    // before the mode is set; set again where the umask took more.
    constexpr mode_t privateFolder = 0700;
    if (!makeFolderWithMode (folder, privateFolder))
        return false;
    const auto name = folder.getFullPathName().toStdString();
    struct stat info
    {
    };
    if (::lstat (name.c_str(), &info) != 0 || !S_ISDIR (info.st_mode) || info.st_uid != ::geteuid())
        return true;
    if ((info.st_mode & modeBits) != privateFolder)
        ::chmod (name.c_str(), privateFolder);
    if (const auto owner = ownerToGiveTo (folder.getParentDirectory()))
        ::lchown (name.c_str(), owner->first, owner->second);
    return true;
}

void makePrivateFile (int fd, const juce::File& folder)
{
    struct stat info
    {
    };
    if (::fstat (fd, &info) != 0 || !S_ISREG (info.st_mode) || info.st_uid != ::geteuid())
        return;
    constexpr mode_t privateFile = 0600;
    if ((info.st_mode & modeBits) != privateFile)
        ::fchmod (fd, privateFile);
    if (const auto owner = ownerToGiveTo (folder))
        ::fchown (fd, owner->first, owner->second);
}

juce::File location()
{
    // JUCE builds the folder from HOME, reading ~/.config/user-dirs.dirs on
    // the way, at a cost that shows where files are saved often. The folder
    // is kept together with the HOME it came from: a changed HOME (tests
    // set their own) gives its own folder at the next use. It is an object
    // of this library, not of the heap, so that a host unloading the
    // plug-in leaves nothing behind; files saved from the destructors of
    // static objects after it is gone find the folder afresh.
    struct Kept
    {
        Kept() { keptAlive = true; }
        ~Kept() { keptAlive = false; }
        std::mutex lock;
        std::optional<std::string> home; // none: HOME unset
        juce::File folder;
        bool valid = false;
    };
    static Kept kept;
    if (!keptAlive)
        return folderFromHome();

    const char* variable = std::getenv ("HOME");
    const auto home = variable != nullptr ? std::optional<std::string> (variable) : std::nullopt;
    const std::lock_guard<std::mutex> guard (kept.lock);
    if (!kept.valid || kept.home != home)
    {
        kept.folder = folderFromHome();
        kept.home = home;
        kept.valid = true;
    }
    return kept.folder;
}

juce::File ensureExists()
{
    auto folder = location();
    if (!makeFolder (folder))
        return {};
    return folder;
}

juce::File file (const juce::String& name)
{
    return location().getChildFile (name);
}

namespace
{
bool writeAll (int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        const auto written = ::write (fd, data, size);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= (size_t)written;
    }
    return true;
}

// The process's umask without setting it (umask() would, for every
// thread at once); Linux reports it since 4.7.
mode_t currentUmask()
{
    constexpr mode_t usual = 022;
    const auto status = juce::File ("/proc/self/status").loadFileAsString();
    const auto line =
        status.fromFirstOccurrenceOf ("Umask:", false, false).upToFirstOccurrenceOf ("\n", false, false).trim();
    constexpr int octal = 8;
    return line.isNotEmpty() && line.containsOnly ("01234567") ? (mode_t)std::strtol (line.toRawUTF8(), nullptr, octal)
                                                               : usual;
}

// mkstemp makes the temporary file 0600: the file it replaces keeps its
// own bits, a new one gets what any new file would.
bool giveTargetPermissions (int fd, const juce::File& target)
{
    constexpr mode_t permissionBits = 07777, newFileBits = 0666;
    struct stat existing
    {
    };
    const auto mode = ::stat (target.getFullPathName().toRawUTF8(), &existing) == 0 && S_ISREG (existing.st_mode)
                          ? existing.st_mode & permissionBits
                          : newFileBits & ~currentUmask();
    return ::fchmod (fd, mode) == 0;
}
} // namespace

juce::File throughLinks (const juce::File& path)
{
    // A link at the path is the musician's (a file kept on another disk or
    // in a synced folder): the write goes to what it points to, so the
    // link stays a link. Links to links are followed, a loop gives up.
    constexpr int mostLinks = 40;
    auto at = path.getFullPathName().toStdString();
    for (int i = 0; i < mostLinks; ++i)
    {
        struct stat info
        {
        };
        if (::lstat (at.c_str(), &info) != 0 || !S_ISLNK (info.st_mode))
            return juce::File (juce::String (juce::CharPointer_UTF8 (at.c_str())));
        std::string to (PATH_MAX, '\0');
        const auto length = ::readlink (at.c_str(), to.data(), to.size());
        if (length <= 0 || (size_t)length >= to.size())
            return path;
        to.resize ((size_t)length);
        if (to.front() != '/')
            to = at.substr (0, at.rfind ('/') + 1) + to;
        at = to;
    }
    return path;
}

bool writeFileAtomically (const juce::File& target, const void* data, size_t size)
{
    // The file's time of change, to the nanosecond of this write: the
    // file system's own clock is coarser than a moment apart.
    timespec now{};
    ::clock_gettime (CLOCK_REALTIME, &now);
    return writeFileAtomically (target, data, size, (juce::int64)now.tv_sec * 1000000000 + now.tv_nsec);
}

bool writeFileAtomically (const juce::File& target, const void* data, size_t size, juce::int64 changedAtNs)
{
    const auto destination = throughLinks (target);
    const auto folder = destination.getParentDirectory();
    // A link's folder is never made: one that is missing is a drive not
    // mounted, not a folder of ours.
    if (destination != target ? !folder.isDirectory() : !makeFolder (folder))
        return false;

    // A unique name in the same folder, so the rename cannot cross file
    // systems; the descriptor is closed in any program the host starts.
    auto pattern = (folder.getChildFile ("." + destination.getFileName() + ".XXXXXX").getFullPathName()).toStdString();
    const int fd = ::mkostemp (pattern.data(), O_CLOEXEC);
    if (fd < 0)
        return false;

    // The instances tell by the file's time of change which of two
    // changes of one unit came later.
    constexpr juce::int64 second = 1000000000;
    const timespec changedAt{(time_t)(changedAtNs / second), (long)(changedAtNs % second)};
    const timespec times[2] = {changedAt, changedAt};
    bool ok = giveTargetPermissions (fd, destination) && writeAll (fd, static_cast<const char*> (data), size) &&
              ::futimens (fd, times) == 0 && ::fsync (fd) == 0;
    ok = (::close (fd) == 0) && ok;
    ok = ok && ::rename (pattern.c_str(), destination.getFullPathName().toRawUTF8()) == 0;

    if (!ok)
    {
        ::unlink (pattern.c_str());
        return false;
    }

    // Make the rename itself durable.
    syncFolder (folder);
    return true;
}

bool isOwnTemporaryName (const juce::String& name, const juce::String& fileName)
{
    // "." + the file's name + "." + the six characters mkostemp puts there.
    constexpr int uniqueLength = 6;
    const auto start = "." + fileName + ".";
    return name.length() == start.length() + uniqueLength && name.startsWith (start) &&
           name.substring (start.length())
               .containsOnly ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
}

std::optional<juce::MemoryBlock> readWholeFile (const juce::File& file, juce::int64 maxSize)
{
    auto start = readFileStart (file, maxSize, true);
    if (!start || start->longer)
        return std::nullopt;
    return std::move (start->bytes);
}

std::optional<FileStart> readFileStart (const juce::File& file, juce::int64 limit, bool refuseLarger)
{
    // Non-blocking, so that opening a pipe cannot wait for a writer; only a
    // regular file gets past fstat and is read.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;

    std::optional<FileStart> content;
    struct stat info
    {
    };
    if (::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && !(refuseLarger && info.st_size > limit))
    {
        // Read at the size fstat gave (or the limit), then one byte more:
        // got, it shows a file that grew meanwhile, and the block grows up
        // to the limit. A file read whole at its size needs no second copy.
        juce::MemoryBlock block ((size_t)juce::jlimit ((juce::int64)0, limit, (juce::int64)info.st_size));
        size_t filled = 0;
        bool failed = false, longer = false;
        for (;;)
        {
            char extra = 0;
            const bool full = filled == block.getSize();
            const auto got = full
                                 ? ::read (fd, &extra, 1)
                                 : ::read (fd, static_cast<char*> (block.getData()) + filled, block.getSize() - filled);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
            {
                failed = got < 0;
                break;
            }
            if (full)
            {
                if ((juce::int64)filled >= limit)
                {
                    longer = true;
                    break;
                }
                block.setSize (juce::jmin ((size_t)limit, filled * 2 + 1));
                static_cast<char*> (block.getData())[filled] = extra;
            }
            filled += (size_t)got;
        }
        if (!failed)
        {
            if (filled != block.getSize())
                block.setSize (filled);
            content = FileStart{std::move (block), longer,
                                (juce::int64)info.st_mtim.tv_sec * 1000000000 + info.st_mtim.tv_nsec};
        }
    }
    ::close (fd);
    return content;
}
} // namespace SettingsFolder
