#include "core/SharedFile.h"

#include "core/SettingsFolder.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{
// Held from the lock file's opening to its closing: an exclusive flock,
// which holds against other processes and against other descriptors of
// this one (a second instance in the same host).
class SharedFileLock
{
public:
    SharedFileLock (const std::string& lockFile, const juce::File& lockFolder)
    {
        fd = ::open (lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0 && errno == ENOENT && lockFolder.createDirectory().wasOk())
            fd = ::open (lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0)
        {
            // A folder no lock file can be made in takes no file either:
            // the write that follows fails and says so. Out of descriptors,
            // a write could still get one a moment later, unlocked: this
            // one fails instead, and is tried again.
            held = errno != EMFILE && errno != ENFILE;
            return;
        }
        // Polled rather than blocking, so that an instance stopped while it
        // holds the lock (a process frozen in a debugger) fails this write
        // instead of hanging the host.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds (SharedFile::lockWaitMs);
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
            if (std::chrono::steady_clock::now() >= giveUp)
                return;
            std::this_thread::sleep_for (pause);
            pause = std::min (pause * 2, longestPause);
        }
    }

    ~SharedFileLock()
    {
        if (fd >= 0)
            ::close (fd); // lets go of the lock
    }

    bool held = false;

private:
    int fd = -1;

    JUCE_DECLARE_NON_COPYABLE (SharedFileLock)
};

bool sharedFileSomethingAt (const std::string& name)
{
    struct stat info
    {
    };
    return ::lstat (name.c_str(), &info) == 0;
}

// A whole copy of a regular file under a name nothing has yet, made durable;
// false (and nothing left at to) when any byte did not make it. JUCE's
// copy counts bytes into its buffer as written, even where the disk then
// refused them.
bool copyWholeFile (const std::string& from, const std::string& to)
{
    const int in = ::open (from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in < 0)
        return false;
    struct stat info
    {
    };
    const int out = ::fstat (in, &info) == 0 && S_ISREG (info.st_mode)
                        ? ::open (to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)
                        : -1;
    bool ok = out >= 0;
    constexpr size_t pieceSize = 1 << 16;
    std::vector<char> piece (ok ? pieceSize : 0);
    while (ok)
    {
        const auto got = ::read (in, piece.data(), pieceSize);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
        {
            ok = got == 0;
            break;
        }
        for (ssize_t done = 0; ok && done < got;)
        {
            const auto written = ::write (out, piece.data() + done, (size_t)(got - done));
            if (written < 0 && errno == EINTR)
                continue;
            ok = written > 0;
            done += written > 0 ? written : 0;
        }
    }
    constexpr mode_t permissionBits = 0777;
    ok = ok && ::fchmod (out, info.st_mode & permissionBits) == 0 && ::fsync (out) == 0;
    if (out >= 0)
        ok = ::close (out) == 0 && ok;
    ::close (in);
    if (!ok && out >= 0)
        ::unlink (to.c_str());
    return ok;
}

// The number of a backup's name (stem, a number or none for 1, extension),
// 0 for any other name.
int backupNumber (std::string_view name, std::string_view stem, std::string_view extension)
{
    if (name.size() < stem.size() + extension.size() || name.substr (0, stem.size()) != stem ||
        name.substr (name.size() - extension.size()) != extension)
        return 0;
    const auto number = name.substr (stem.size(), name.size() - stem.size() - extension.size());
    constexpr size_t mostDigits = 9;
    if (number.empty())
        return 1;
    if (number.size() > mostDigits || number.find_first_not_of ("0123456789") != std::string_view::npos)
        return 0;
    int n = 0;
    for (const auto digit : number)
        n = n * 10 + (digit - '0');
    return n;
}

// A backup found in the folder: its number, and whether it is a plain file.
struct FoundBackup
{
    int number;
    std::string name;
    bool plainFile;
};

// The backups of stem and extension in the folder, links to nowhere
// included, in one pass over it.
std::vector<FoundBackup> backupsIn (const std::string& folder, const std::string& stem, const std::string& extension)
{
    std::vector<FoundBackup> found;
    if (auto* dir = ::opendir (folder.c_str()))
    {
        while (const auto* entry = ::readdir (dir))
        {
            const auto n = backupNumber (entry->d_name, stem, extension);
            if (n <= 0)
                continue;
            bool plain = entry->d_type == DT_REG;
            if (entry->d_type == DT_UNKNOWN)
            {
                struct stat info
                {
                };
                plain = ::lstat ((folder + "/" + entry->d_name).c_str(), &info) == 0 && S_ISREG (info.st_mode);
            }
            found.push_back ({n, entry->d_name, plain});
        }
        ::closedir (dir);
    }
    return found;
}

// The notices instances leave as they close. Made by the first SharedFile,
// before the link that owns it is whole, so that it is gone only after
// every such link (a static one at the library's unload included). A
// leaked one would be lost memory at each unload of the plug-in.
struct ClosingNotices
{
    juce::CriticalSection lock;
    juce::StringArray texts;
};

ClosingNotices& closingNotices()
{
    static ClosingNotices notices;
    return notices;
}
} // namespace

SharedFile::SharedFile (juce::File p, juce::int64 limit)
    : SharedFile (p, limit, Backups{p.getFileName(), ".damaged", false})
{
}

SharedFile::SharedFile (juce::File p, juce::int64 limit, Backups b)
    : path (std::move (p)), readLimit (limit), backups (std::move (b)),
      folderName (path.getParentDirectory().getFullPathName().toStdString()),
      pathName (path.getFullPathName().toStdString()),
      lockFolder (path.getParentDirectory().getChildFile (lockFolderName)),
      lockFileName (lockFolder.getChildFile (path.getFileName()).getFullPathName().toStdString())
{
    closingNotices();
}

SharedFile::Content SharedFile::read() const
{
    Content content;
    content.present = sharedFileSomethingAt (pathName);
    if (!content.present)
        return content;

    if (auto start = SettingsFolder::readFileStart (path, readLimit, false))
    {
        content.bytes = std::move (start->bytes);
        content.longer = start->longer;
    }
    else
    {
        struct stat info
        {
        };
        content.unreadable = ::stat (pathName.c_str(), &info) == 0 && S_ISREG (info.st_mode);
    }
    return content;
}

SharedFile::Result SharedFile::update (const Merge& merge)
{
    const SharedFileLock lock (lockFileName, lockFolder);
    if (!lock.held)
        return Result::failed;

    // A file whose bytes cannot be read now (an I/O error, its mode, the
    // process out of descriptors) may hold anyone's work: nothing replaces
    // it unseen, and the write fails.
    const auto onDisk = read();
    if (onDisk.unreadable)
        return Result::failed;
    const auto plan = merge (onDisk);
    if (!plan.bytes)
        return Result::unchanged;

    juce::File movedTo;
    if (plan.overDamaged && onDisk.present)
    {
        if (backups.move)
        {
            movedTo = keepAside (onDisk);
            if (movedTo == juce::File())
                return Result::damagedNotKept;
        }
        else if (onDisk.bytes && keptFingerprint != fingerprint (onDisk))
        {
            if (keepAside (onDisk) == juce::File())
                return Result::damagedNotKept;
        }
        // Not a regular file (a folder, a device): nothing to copy, and no
        // file will replace it either.
    }

    const auto& bytes = *plan.bytes;
    if (!SettingsFolder::writeFileAtomically (path, bytes.getData(), bytes.getSize()))
    {
        // What was moved aside goes back where the next start looks for it.
        if (movedTo != juce::File() && !sharedFileSomethingAt (pathName))
            std::rename (movedTo.getFullPathName().toRawUTF8(), pathName.c_str());
        return Result::failed;
    }
    return Result::written;
}

juce::File SharedFile::keepAside (const Content& damaged)
{
    if (!damaged.present)
        return {};
    // Numbered on from the highest there, so that the numbers tell the
    // newest (times of change are too coarse, and a moved file keeps its own).
    const auto stem = backups.stem.toStdString(), extension = backups.extension.toStdString();
    auto found = backupsIn (folderName, stem, extension);
    int highest = 0;
    for (const auto& b : found)
        highest = juce::jmax (highest, b.number);
    std::string target;
    for (int n = highest + 1; target.empty() || sharedFileSomethingAt (target); ++n)
        target = folderName + "/" + stem + (n > 1 ? std::to_string (n) : std::string()) + extension;

    // A move takes the entry itself, whatever it is: File::moveFileTo
    // refuses a link to nowhere, which would then block every write.
    const bool kept =
        backups.move ? std::rename (pathName.c_str(), target.c_str()) == 0 : copyWholeFile (pathName, target);
    if (!kept)
        return {};
    lastKeptAside = juce::File (juce::String (juce::CharPointer_UTF8 (target.c_str())));
    if (!backups.move)
        keptFingerprint = fingerprint (damaged);

    // The newest few by number, the one just made with them. Only plain
    // files go: a folder or a link moved aside stays as it is.
    std::sort (found.begin(), found.end(), [] (const auto& a, const auto& b) { return a.number > b.number; });
    int others = 0;
    for (const auto& b : found)
        if (b.plainFile && ++others >= keptBackups)
            ::unlink ((folderName + "/" + b.name).c_str());
    return lastKeptAside;
}

std::size_t SharedFile::fingerprint (const Content& content)
{
    if (!content.bytes)
        return 0;
    const std::string_view bytes (static_cast<const char*> (content.bytes->getData()), content.bytes->getSize());
    return std::hash<std::string_view>{}(bytes) ^ (content.longer ? 1u : 0u);
}

juce::MemoryBlock SharedFile::mergeUnits (const juce::MemoryBlock& onDisk, const juce::MemoryBlock& base,
                                          const juce::MemoryBlock& mine, const std::vector<Unit>& units)
{
    const auto size = juce::jmax (onDisk.getSize(), mine.getSize());
    juce::MemoryBlock merged (size, true);
    if (!onDisk.isEmpty())
        merged.copyFrom (onDisk.getData(), 0, onDisk.getSize());
    const auto* m = static_cast<const juce::uint8*> (mine.getData());
    const auto* b = static_cast<const juce::uint8*> (base.getData());
    auto* out = static_cast<juce::uint8*> (merged.getData());
    const auto mineSize = (int)mine.getSize(), baseSize = (int)base.getSize(), diskSize = (int)onDisk.getSize();

    if (mineSize > diskSize)
        std::memcpy (out + diskSize, m + diskSize, (size_t)(mineSize - diskSize));

    // Which bytes belong to a unit; the others are units of one byte.
    std::vector<bool> inUnit ((size_t)mineSize, false);
    const auto changedIn = [&] (juce::Range<int> r)
    {
        const auto from = juce::jlimit (0, mineSize, r.getStart()), to = juce::jlimit (0, mineSize, r.getEnd());
        if (to <= from)
            return false;
        return to > baseSize || std::memcmp (m + from, b + from, (size_t)(to - from)) != 0;
    };
    for (const auto& unit : units)
    {
        bool changed = false;
        for (const auto& r : unit)
        {
            changed = changed || changedIn (r);
            for (int i = juce::jmax (0, r.getStart()); i < juce::jmin (mineSize, r.getEnd()); ++i)
                inUnit[(size_t)i] = true;
        }
        if (!changed)
            continue;
        for (const auto& r : unit)
        {
            const auto from = juce::jlimit (0, mineSize, r.getStart()), to = juce::jlimit (0, mineSize, r.getEnd());
            if (to > from)
                std::memcpy (out + from, m + from, (size_t)(to - from));
        }
    }
    for (int i = 0; i < mineSize; ++i)
        if (!inUnit[(size_t)i] && (i >= baseSize || m[i] != b[i]))
            out[i] = m[i];
    return merged;
}

void SharedFile::tellAtNextOpening (const juce::String& text)
{
    auto& notices = closingNotices();
    const juce::ScopedLock sl (notices.lock);
    notices.texts.addIfNotAlreadyThere (text);
}

juce::StringArray SharedFile::takeNoticesForNextOpening()
{
    auto& notices = closingNotices();
    const juce::ScopedLock sl (notices.lock);
    auto taken = notices.texts;
    notices.texts.clearQuick();
    return taken;
}
