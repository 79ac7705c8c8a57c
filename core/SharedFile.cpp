#include "core/SharedFile.h"

#include "core/SettingsFolder.h"
#include "core/SharedFileLock.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{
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
    // Pieces of up to 64 KB, no larger than the file and a byte (a damaged
    // settings or port file is a few bytes): left unset, as read fills them.
    constexpr size_t largestPiece = 1 << 16;
    const auto pieceSize = ok ? std::min (largestPiece, (size_t)std::max ((off_t)0, info.st_size) + 1) : 0;
    std::unique_ptr<char[]> piece (new char[pieceSize]);
    while (ok)
    {
        const auto got = ::read (in, piece.get(), pieceSize);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
        {
            ok = got == 0;
            break;
        }
        for (ssize_t done = 0; ok && done < got;)
        {
            const auto written = ::write (out, piece.get() + done, (size_t)(got - done));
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
    // The copy's name made durable too: the copy is what stays of the file
    // once the write renames another over it.
    if (ok)
        if (const int folder = ::open (to.substr (0, to.rfind ('/') + 1).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            folder >= 0)
        {
            ok = ::fsync (folder) == 0;
            ::close (folder);
        }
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

// Calls fn (name, type) for each entry of the folder, "." and ".."
// included; false when it cannot be opened. Read through a buffer on the
// stack: opendir takes 32 KB from the heap at each call, and a start that
// meets a damaged file lists its folder each time.
template <typename Fn> bool forEachEntry (const char* folder, Fn&& fn)
{
    const int fd = ::open (folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    alignas (struct dirent64) char buffer[4096];
    for (;;)
    {
        const auto got = ::getdents64 (fd, buffer, sizeof (buffer));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        for (ssize_t at = 0; at < got;)
        {
            const auto* entry = reinterpret_cast<const struct dirent64*> (buffer + at);
            at += entry->d_reclen;
            fn (entry->d_name, entry->d_type);
        }
    }
    ::close (fd);
    return true;
}

// The backups of stem and extension in the folder, links to nowhere
// included, in one pass over it.
std::vector<FoundBackup> backupsIn (const std::string& folder, const std::string& stem, const std::string& extension)
{
    std::vector<FoundBackup> found;
    forEachEntry (folder.c_str(),
                  [&] (const char* name, unsigned char type)
                  {
                      const auto n = backupNumber (name, stem, extension);
                      if (n <= 0)
                          return;
                      bool plain = type == DT_REG;
                      if (type == DT_UNKNOWN)
                      {
                          struct stat info
                          {
                          };
                          plain = ::lstat ((folder + "/" + name).c_str(), &info) == 0 && S_ISREG (info.st_mode);
                      }
                      found.push_back ({n, name, plain});
                  });
    return found;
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
      unsavedFolder (path.getParentDirectory().getChildFile (unsavedFolderName)),
      lockFileName (lockFolder.getChildFile (path.getFileName()).getFullPathName().toStdString())
{
}

SharedFile::Wait SharedFile::waitFor (int ms, const std::atomic<bool>* hurry)
{
    return {std::chrono::steady_clock::now() + std::chrono::milliseconds (ms), hurry};
}

juce::int64 SharedFile::timeNow()
{
    timespec now{};
    ::clock_gettime (CLOCK_REALTIME, &now);
    return (juce::int64)now.tv_sec * 1000000000 + now.tv_nsec + clockOffset.load();
}

namespace
{
// The newest stamp this process gave: the next is later, whatever the clock.
std::atomic<juce::int64> lastStamp{0};

juce::int64 modifiedNs (const struct stat& info)
{
    return (juce::int64)info.st_mtim.tv_sec * 1000000000 + info.st_mtim.tv_nsec;
}
} // namespace

juce::int64 SharedFile::stampAfter (juce::int64 changedAt)
{
    auto last = lastStamp.load();
    for (;;)
    {
        const auto stamp = std::max ({timeNow(), changedAt + 1, last + 1});
        if (lastStamp.compare_exchange_weak (last, stamp))
            return stamp;
    }
}

juce::int64 SharedFile::stampNow() const
{
    struct stat info
    {
    };
    return stampAfter (::stat (pathName.c_str(), &info) == 0 ? modifiedNs (info) : 0);
}

SharedFile::Content SharedFile::read() const
{
    Content content;
    // A link is followed. One to nowhere (a drive not mounted) is there,
    // and cannot be read: nothing is made at its target.
    struct stat info
    {
    };
    if (::stat (pathName.c_str(), &info) != 0)
    {
        content.present = sharedFileSomethingAt (pathName);
        return content;
    }
    content.present = true;
    content.changedAt = modifiedNs (info);
    if (!S_ISREG (info.st_mode))
    {
        content.notAFile = true;
        return content;
    }

    if (auto start = SettingsFolder::readFileStart (path, readLimit, false))
    {
        content.bytes = std::move (start->bytes);
        content.longer = start->longer;
        content.changedAt = start->modifiedNs;
    }
    else
    {
        content.unreadable = true;
    }
    return content;
}

std::vector<SharedFile::Unsaved> SharedFile::unsavedChanges() const
{
    // "<name>.<time made>.<process>.<count>", oldest first.
    std::vector<Unsaved> found;
    const auto prefix = path.getFileName().toStdString() + ".";
    forEachEntry (unsavedFolder.getFullPathName().toRawUTF8(),
                  [&] (const char* entry, unsigned char)
                  {
                      const std::string name = entry;
                      if (name.rfind (prefix, 0) != 0 || juce::String (name).endsWith (refusedSuffix))
                          return;
                      const auto time = name.substr (prefix.size(), name.find ('.', prefix.size()) - prefix.size());
                      if (time.empty() || time.find_first_not_of ("0123456789") != std::string::npos)
                          return;
                      found.push_back ({name, (juce::int64)std::strtoll (time.c_str(), nullptr, 10)});
                  });
    std::sort (found.begin(), found.end(), [] (const auto& a, const auto& b) { return a.madeAt < b.madeAt; });
    return found;
}

SharedFile::Content SharedFile::fold (Content content, const std::vector<Unsaved>& changes,
                                      std::vector<Folded::Outcome>& outcomes) const
{
    outcomes.assign (changes.size(), Folded::Outcome::waits);
    if (!foldUnsaved)
        return content;
    constexpr juce::int64 largestChange = 1 << 24;
    for (size_t i = 0; i < changes.size(); ++i)
    {
        // One that cannot be read now (a disk error) waits for a later write.
        const auto bytes = SettingsFolder::readWholeFile (unsavedFolder.getChildFile (changes[i].name), largestChange);
        if (!bytes)
            continue;
        auto folded = foldUnsaved (content, *bytes);
        outcomes[i] = folded.outcome;
        if (folded.outcome == Folded::Outcome::applied)
        {
            content.bytes = std::move (folded.bytes);
            content.present = true;
            content.longer = false;
        }
        // The change made then is the file's latest now: an edit made
        // before it, written later, does not undo it.
        if (folded.outcome == Folded::Outcome::applied || folded.outcome == Folded::Outcome::unchanged)
            content.changedAt = juce::jmax (content.changedAt, changes[i].madeAt);
    }
    return content;
}

SharedFile::Content SharedFile::readWithUnsaved() const
{
    auto content = read();
    if (content.unreadable || content.notAFile)
        return content;
    return withUnsaved (std::move (content));
}

SharedFile::Content SharedFile::withUnsaved (Content content) const
{
    std::vector<Folded::Outcome> outcomes;
    return fold (std::move (content), unsavedChanges(), outcomes);
}

juce::String SharedFile::refusedNotice (const juce::String& fileName, const juce::String& keptAs)
{
    return "A change kept for " + fileName + " does not fit the file and is not applied: kept as " + keptAs;
}

juce::String SharedFile::setAside (const Unsaved& change) const
{
    const auto from = unsavedFolder.getChildFile (change.name);
    const auto to = unsavedFolder.getChildFile (change.name + refusedSuffix);
    const auto keptAs = juce::String (unsavedFolderName) + "/" + to.getFileName();
    if (std::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) != 0)
        return refusedNotice (path.getFileName(), juce::String (unsavedFolderName) + "/" + from.getFileName());
    return refusedNotice (path.getFileName(), keptAs);
}

bool SharedFile::keepUnsaved (const juce::MemoryBlock& change, juce::int64 madeAt)
{
    static std::atomic<int> count{0};
    const auto name = path.getFileName() + "." + juce::String (madeAt) + "." + juce::String ((int)::getpid()) + "." +
                      juce::String (++count);
    // The user's own, as the lock files are.
    if (!SettingsFolder::makePrivateFolder (unsavedFolder))
        return false;
    return SettingsFolder::writeFileAtomically (unsavedFolder.getChildFile (name), change.getData(), change.getSize());
}

bool SharedFile::needsTidying() const
{
    if (!unsavedChanges().empty())
        return true;
    bool found = false;
    forEachEntry (folderName.c_str(), [&] (const char* name, unsigned char)
                  { found = found || SettingsFolder::isOwnTemporaryName (name, path.getFileName()); });
    return found;
}

void SharedFile::removeTemporaries() const
{
    // Under the lock: no other instance is writing this file now, so a
    // temporary file of its pattern is one a killed write left.
    std::vector<std::string> stale;
    forEachEntry (
        folderName.c_str(),
        [&] (const char* name, unsigned char)
        {
            if (SettingsFolder::isOwnTemporaryName (juce::String (juce::CharPointer_UTF8 (name)), path.getFileName()))
                stale.push_back (folderName + "/" + name);
        });
    for (const auto& name : stale)
        ::unlink (name.c_str());
}

SharedFile::Result SharedFile::update (const Merge& merge, Wait wait)
{
    juce::StringArray refused;
    const auto result = updateUnderLock (merge, wait, refused);
    // Said once the lock is let go: the owner may write a file of its own
    // to say it.
    if (unsavedRefused)
        for (const auto& notice : refused)
            unsavedRefused (notice);
    return result;
}

SharedFile::Result SharedFile::updateUnderLock (const Merge& merge, Wait wait, juce::StringArray& refused)
{
    const SharedFileLock lock (lockFileName, lockFolder, wait, lockMadeOwn);
    if (!lock.held)
        return lock.busy ? Result::busy : Result::failed;

    if (!std::exchange (tidied, true))
        removeTemporaries();

    // A file whose bytes cannot be read now (an I/O error, its mode, the
    // process out of descriptors) may hold anyone's work: nothing replaces
    // it unseen, and the write fails.
    const auto onDisk = read();
    if (onDisk.unreadable)
        return Result::failed;
    // A folder (or a device, a pipe) where the file belongs can never be
    // replaced by one: nothing is written at all until it is moved away.
    // A library's moves it aside whole instead.
    if (onDisk.notAFile && !backups.move)
        return Result::notAFile;

    using Outcome = Folded::Outcome;
    const auto unsaved = unsavedChanges();
    std::vector<Outcome> outcomes;
    const auto folded = fold (onDisk, unsaved, outcomes);
    // Compared by hand: JUCE's own comparison hands memcmp the null data of
    // an empty block.
    const auto sameBytes = [] (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
    { return a.getSize() == b.getSize() && (a.isEmpty() || std::memcmp (a.getData(), b.getData(), a.getSize()) == 0); };
    const bool foldedChanged = folded.bytes && (!onDisk.bytes || !sameBytes (*folded.bytes, *onDisk.bytes));
    auto plan = merge (folded);
    if (!plan.bytes && foldedChanged)
        plan.bytes = folded.bytes;

    // Over a damaged file, the changes that could not fold into it fold
    // into what replaces it (the owner's own, as of now: where it changed
    // a unit too, its change stays).
    if (plan.bytes && plan.overDamaged && foldUnsaved)
    {
        std::vector<Unsaved> waiting;
        std::vector<size_t> at;
        for (size_t i = 0; i < unsaved.size(); ++i)
            if (outcomes[i] == Outcome::waits)
            {
                waiting.push_back (unsaved[i]);
                at.push_back (i);
            }
        if (!waiting.empty())
        {
            Content replacing;
            replacing.present = true;
            replacing.bytes = plan.bytes;
            replacing.changedAt = stampAfter (0);
            std::vector<Outcome> again;
            auto repaired = fold (replacing, waiting, again);
            plan.bytes = std::move (repaired.bytes);
            for (size_t k = 0; k < at.size(); ++k)
                outcomes[at[k]] = again[k];
        }
    }

    // A change that does not fit the file is never applied, nor lost unsaid.
    for (size_t i = 0; i < unsaved.size(); ++i)
        if (outcomes[i] == Outcome::refused)
            refused.add (setAside (unsaved[i]));
    // The others go only once the file holds them: one that waits stays.
    const auto forgetTakenIn = [&]
    {
        for (size_t i = 0; i < unsaved.size(); ++i)
            if (outcomes[i] == Outcome::applied || outcomes[i] == Outcome::unchanged)
                ::unlink (unsavedFolder.getChildFile (unsaved[i].name).getFullPathName().toRawUTF8());
    };
    if (!plan.bytes)
    {
        forgetTakenIn();
        return Result::unchanged;
    }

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
    }

    // The file's time of change is the stamp of this write: later than the
    // file's before and than every kept change it takes in, whatever the
    // clock did meanwhile.
    const auto& bytes = *plan.bytes;
    const auto writtenAt = juce::jmax (stampAfter (onDisk.changedAt), folded.changedAt);
    if (!SettingsFolder::writeFileAtomically (path, bytes.getData(), bytes.getSize(), writtenAt))
    {
        // What was moved aside goes back where the next start looks for it.
        if (movedTo != juce::File() && !sharedFileSomethingAt (pathName))
            std::rename (movedTo.getFullPathName().toRawUTF8(), pathName.c_str());
        return Result::failed;
    }
    forgetTakenIn();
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

std::vector<SharedFile::Edit> SharedFile::editsBetween (const juce::MemoryBlock& base, const juce::MemoryBlock& mine,
                                                        const std::vector<Unit>& units,
                                                        const std::function<juce::int64 (const Unit&)>& madeAt)
{
    const auto* m = static_cast<const juce::uint8*> (mine.getData());
    const auto* b = static_cast<const juce::uint8*> (base.getData());
    const auto mineSize = (int)mine.getSize(), baseSize = (int)base.getSize();
    // Most saves find nothing changed.
    if (mineSize <= baseSize && (mineSize == 0 || std::memcmp (m, b, (size_t)mineSize) == 0))
        return {};
    std::vector<bool> inUnit ((size_t)mineSize, false);
    std::vector<Edit> edits;
    const auto take = [&] (const Unit& unit)
    {
        Edit edit;
        edit.unit = unit;
        juce::MemoryOutputStream was, now;
        for (const auto& r : unit)
            for (int i = juce::jmax (0, r.getStart()); i < juce::jmin (mineSize, r.getEnd()); ++i)
            {
                was.writeByte ((char)(i < baseSize ? b[i] : 0));
                now.writeByte ((char)m[i]);
            }
        edit.base = was.getMemoryBlock();
        edit.mine = now.getMemoryBlock();
        edit.madeAt = madeAt (unit);
        edits.push_back (std::move (edit));
    };
    for (const auto& unit : units)
    {
        bool changed = false;
        for (const auto& r : unit)
            for (int i = juce::jmax (0, r.getStart()); i < juce::jmin (mineSize, r.getEnd()); ++i)
            {
                inUnit[(size_t)i] = true;
                changed = changed || i >= baseSize || m[i] != b[i];
            }
        if (changed)
            take (unit);
    }
    for (int i = 0; i < mineSize; ++i)
        if (!inUnit[(size_t)i] && (i >= baseSize || m[i] != b[i]))
            take ({juce::Range<int> (i, i + 1)});
    return edits;
}

juce::MemoryBlock SharedFile::applyEdits (const juce::MemoryBlock& onDisk, juce::int64 changedAt,
                                          const std::vector<Edit>& edits)
{
    auto size = (int)onDisk.getSize();
    for (const auto& e : edits)
        for (const auto& r : e.unit)
            size = juce::jmax (size, r.getEnd());
    juce::MemoryBlock out ((size_t)size, true);
    if (!onDisk.isEmpty())
        out.copyFrom (onDisk.getData(), 0, onDisk.getSize());
    auto* o = static_cast<juce::uint8*> (out.getData());
    const auto diskSize = (int)onDisk.getSize();
    for (const auto& e : edits)
    {
        // The unit as the file holds it: as base had it, or another's.
        bool asBase = true;
        size_t k = 0;
        for (const auto& r : e.unit)
            for (int i = r.getStart(); i < r.getEnd() && k < e.base.getSize(); ++i, ++k)
                asBase = asBase && i < diskSize && o[i] == static_cast<const juce::uint8*> (e.base.getData())[k];
        if (!asBase && e.madeAt < changedAt)
            continue; // the other instance's change is the later one
        k = 0;
        for (const auto& r : e.unit)
            for (int i = r.getStart(); i < r.getEnd() && k < e.mine.getSize(); ++i, ++k)
                o[i] = static_cast<const juce::uint8*> (e.mine.getData())[k];
    }
    return out;
}

bool SharedFile::editsFit (const std::vector<Edit>& edits, int size)
{
    for (const auto& e : edits)
    {
        juce::int64 length = 0;
        for (const auto& r : e.unit)
        {
            if (r.getStart() < 0 || r.getEnd() > size || r.isEmpty())
                return false;
            length += r.getLength();
        }
        if (e.unit.empty() || e.base.getSize() != (size_t)length || e.mine.getSize() != (size_t)length)
            return false;
    }
    return true;
}

namespace
{
constexpr juce::uint32 editsMagic = 0x56584544; // "VXED"
}

juce::MemoryBlock SharedFile::editsToBytes (const std::vector<Edit>& edits)
{
    juce::MemoryOutputStream out;
    out.writeInt ((int)editsMagic);
    out.writeInt ((int)edits.size());
    for (const auto& e : edits)
    {
        out.writeInt64 (e.madeAt);
        out.writeInt ((int)e.unit.size());
        for (const auto& r : e.unit)
        {
            out.writeInt (r.getStart());
            out.writeInt (r.getEnd());
        }
        out.writeInt ((int)e.base.getSize());
        out.write (e.base.getData(), e.base.getSize());
        out.writeInt ((int)e.mine.getSize());
        out.write (e.mine.getData(), e.mine.getSize());
    }
    return out.getMemoryBlock();
}

std::optional<std::vector<SharedFile::Edit>> SharedFile::editsFromBytes (const juce::MemoryBlock& bytes)
{
    juce::MemoryInputStream in (bytes, false);
    if ((juce::uint32)in.readInt() != editsMagic)
        return std::nullopt;
    const auto count = in.readInt();
    constexpr int mostEdits = 1 << 16;
    if (count < 0 || count > mostEdits)
        return std::nullopt;
    std::vector<Edit> edits;
    const auto block = [&in] (juce::MemoryBlock& to)
    {
        const auto n = in.readInt();
        if (n < 0 || n > in.getNumBytesRemaining())
            return false;
        to.setSize ((size_t)n);
        return in.read (to.getData(), n) == n;
    };
    for (int i = 0; i < count; ++i)
    {
        Edit e;
        e.madeAt = in.readInt64();
        const auto ranges = in.readInt();
        if (ranges < 0 || ranges > mostEdits)
            return std::nullopt;
        for (int r = 0; r < ranges; ++r)
        {
            const auto from = in.readInt(), to = in.readInt();
            if (from < 0 || to < from || to > (1 << 24))
                return std::nullopt;
            e.unit.push_back ({from, to});
        }
        if (!block (e.base) || !block (e.mine))
            return std::nullopt;
        edits.push_back (std::move (e));
    }
    return edits;
}
