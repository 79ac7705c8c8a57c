// Fuzzes the default library file "default_Lib.vire5_lib" through one
// opening of the LIBRARY tab: whatever lies at its path is read as the
// library, the library is changed or not, another program may touch the
// file meanwhile, and the library is written back at close.
//
// Invariants besides no crash, hang or leak:
//  - nothing is lost: whatever lay at the path just before the close (a
//    file, a folder, a pipe, a link) is afterwards either still there,
//    untouched, or, when it was a library file, merged into: its records
//    are all in the new file but those this library deleted since it read
//    the file, or, anything else, at a new backup name, exactly as it was;
//  - a library unchanged since it was read, or empty, writes nothing and
//    moves nothing;
//  - a changed library is on disk afterwards: every record it added, and
//    no record from anywhere but the library and the file it found;
//    reading back to the library as merged, and once it has taken that,
//    closing again writes nothing more;
//  - nothing else in the folder changes (an earlier backup, a link's
//    target), no temporary file is left, and the close never fails in a
//    folder it may write. (The lock files' folder is not looked at.)
//
// Input: two header bytes, then the body.
//  byte 0, bits 0-2: what lies at the path when the tab opens: 0-2 a file of
//                    the body's bytes, 3 nothing, 4 an empty folder, 5 a
//                    pipe, 6 a link (byte 1 bit 1: to a file of the body's
//                    bytes, else to nowhere), 7 a file too large to read;
//          bits 3-5: the change: 0-1 none, 2-3 a program added, 4 the first
//                    record renamed, 5 all cleared, 6 one added and removed
//                    again (the library as read), 7 the first removed;
//          bits 6-7: meanwhile on disk: 0 nothing, 1 replaced by another
//                    instance's library, 2 deleted, 3 the same bytes
//                    written again.
//  byte 1, bit 0: an earlier backup lies in the folder;
//          bits 2-3: 2 the body builds a library file: the head marker,
//                    bits 4-5 distinct records (0-3) and by bits 6-7 the
//                    tail marker, no tail, one byte short, or the body's
//                    bytes after the tail; the body's bytes are written over
//                    the records from their start. Otherwise the body is the
//                    file's bytes as they are.
//
// Every input starts from an empty settings folder and a library list as
// LibClass creates it; now and again the list is compared with a fresh one,
// and the input is run again through a real LibClass, which must leave the
// folder exactly as the harness did.
#include "FuzzSupport.h"
#include "core/SharedFile.h"
#include "library/DefaultLibrary.h"
#include "library/LibClass.h"
#include "library/StsFile.h"

#include <algorithm>
#include <dirent.h>
#include <map>
#include <string>
#include <sys/stat.h>

using namespace vorlix::fuzz;

namespace
{
constexpr size_t recordSize = StsFile::recordSize;
constexpr size_t markerLength = StsFile::markerLength;
const std::string backupPrefix = DefaultLibraryFile::backupStem;
const char* const headMarker = "PX______Libr>";
const char* const tailMarker = "<PX______Libr";
constexpr int maxConstructedRecords = 3;

enum class AtOpen
{
    file,
    nothing,
    folder,
    pipe,
    link,
    tooLarge
};

enum class Change
{
    none,
    add,
    rename,
    clear,
    addAndRemove,
    removeFirst
};

enum class Meanwhile
{
    nothing,
    replaced,
    deleted,
    sameBytesAgain
};

struct Plan
{
    AtOpen atOpen = AtOpen::file;
    bool linkToFile = false;
    Change change = Change::none;
    Meanwhile meanwhile = Meanwhile::nothing;
    bool earlierBackup = false;
    Bytes body;
};

Bytes record (int tag)
{
    Bytes r (recordSize);
    for (size_t i = 0; i < recordSize; ++i)
        r[i] = (juce::uint8) (tag * 31 + (int)(i * 7 % 251));
    return r;
}

Bytes libraryFile (const std::vector<Bytes>& records)
{
    Bytes file (headMarker, headMarker + markerLength);
    for (const auto& r : records)
        file.insert (file.end(), r.begin(), r.end());
    file.insert (file.end(), tailMarker, tailMarker + markerLength);
    return file;
}

Plan planOf (const juce::uint8* input, size_t size)
{
    const juce::uint8 h0 = size > 0 ? input[0] : 0, h1 = size > 1 ? input[1] : 0;
    const auto* payload = input + std::min<size_t> (size, 2);
    const auto payloadSize = size - std::min<size_t> (size, 2);

    Plan plan;
    static constexpr AtOpen atOpen[] = {AtOpen::file,   AtOpen::file, AtOpen::file, AtOpen::nothing,
                                        AtOpen::folder, AtOpen::pipe, AtOpen::link, AtOpen::tooLarge};
    static constexpr Change change[] = {Change::none,   Change::none,  Change::add,          Change::add,
                                        Change::rename, Change::clear, Change::addAndRemove, Change::removeFirst};
    plan.atOpen = atOpen[h0 & 7];
    plan.change = change[(h0 >> 3) & 7];
    plan.meanwhile = (Meanwhile)((h0 >> 6) & 3);
    plan.earlierBackup = (h1 & 1) != 0;
    plan.linkToFile = (h1 & 2) != 0;

    if (((h1 >> 2) & 3) != 2)
    {
        plan.body.assign (payload, payload + payloadSize);
        return plan;
    }
    std::vector<Bytes> records;
    for (int n = 0; n < ((h1 >> 4) & 3) && n < maxConstructedRecords; ++n)
        records.push_back (record (n + 1));
    auto file = libraryFile (records);
    switch ((h1 >> 6) & 3)
    {
    case 1:
        file.resize (file.size() - markerLength);
        break;
    case 2:
        file.resize (file.size() - markerLength - 1);
        break;
    case 3:
        file.insert (file.end(), payload, payload + payloadSize);
        break;
    default:
        break;
    }
    if (file.size() > markerLength)
        std::memcpy (file.data() + markerLength, payload, std::min (payloadSize, file.size() - markerLength));
    plan.body = std::move (file);
    return plan;
}

std::vector<Seed> makeSeeds()
{
    const auto raw = [] (juce::uint8 h0, juce::uint8 h1, const Bytes& body)
    {
        Bytes input{h0, h1};
        input.insert (input.end(), body.begin(), body.end());
        return input;
    };
    const auto built = [] (juce::uint8 h0, int records, int tail) {
        return Bytes{h0, (juce::uint8) (2 << 2 | records << 4 | tail << 6)};
    };
    auto trailing = libraryFile ({record (1)});
    trailing.push_back ('x');
    return {
        {"ours-unchanged", raw (0x00, 0, libraryFile ({record (1), record (2)}))},
        {"ours-added", raw (0x10, 0, libraryFile ({record (1)}))},
        {"ours-added-and-removed", raw (0x30, 0, trailing)},
        {"ours-replaced-meanwhile", raw (0x50, 0, libraryFile ({record (1)}))},
        {"ours-deleted-meanwhile", raw (0x90, 1, libraryFile ({record (1)}))},
        {"ours-rewritten-alike", raw (0xe0, 0, libraryFile ({record (2)}))},
        {"built-no-tail-renamed", built (0x20, 2, 1)},
        {"built-short-added", built (0x10, 1, 2)},
        {"built-tail-and-more-cleared", built (0x28, 3, 3)},
        {"markerless-added", raw (0x10, 0, record (4))},
        {"empty-added", raw (0x10, 1, {})},
        {"nothing-added", raw (0x13, 0, {})},
        {"folder-added", raw (0x14, 0, {})},
        {"pipe-added", raw (0x15, 0, {})},
        {"dangling-link-added", raw (0x16, 0, {})},
        {"link-to-ours-added", raw (0x16, 2, libraryFile ({record (3)}))},
        {"too-large-added", raw (0x17, 1, {})},
        {"too-large-removed", raw (0x3f, 0, {})},
    };
}

//==============================================================================
// What lies at a name in the folder, as lstat and a plain read see it.
struct Entry
{
    mode_t kind = 0;
    ino_t inode = 0;
    off_t size = 0;
    Bytes bytes; // a regular file small enough to read
    std::string linkTarget;

    bool operator== (const Entry& o) const
    {
        return kind == o.kind && inode == o.inode && size == o.size && bytes == o.bytes && linkTarget == o.linkTarget;
    }
    bool operator!= (const Entry& o) const { return !(*this == o); }
};

using Folder = std::map<std::string, Entry>;

Folder snapshot (const std::string& folder)
{
    Folder entries;
    DIR* dir = ::opendir (folder.c_str());
    check (dir != nullptr, "the settings folder can be listed");
    while (const auto* d = ::readdir (dir))
    {
        const std::string name = d->d_name;
        if (name == "." || name == ".." || name == SharedFile::lockFolderName)
            continue;
        const auto full = folder + "/" + name;
        struct stat info
        {
        };
        check (::lstat (full.c_str(), &info) == 0, "an entry of the folder can be looked at");
        Entry e;
        e.kind = info.st_mode & S_IFMT;
        e.inode = info.st_ino;
        e.size = info.st_size;
        if (S_ISREG (info.st_mode) && info.st_size <= StsFile::maxLibraryFileSize)
            e.bytes = readFile (juce::File (full));
        if (S_ISLNK (info.st_mode))
        {
            char target[512] = {};
            const auto n = ::readlink (full.c_str(), target, sizeof (target) - 1);
            e.linkTarget.assign (target, (size_t)std::max<ssize_t> (n, 0));
        }
        entries[name] = std::move (e);
    }
    ::closedir (dir);
    return entries;
}

void removeAt (const std::string& path)
{
    struct stat info
    {
    };
    if (::lstat (path.c_str(), &info) != 0)
        return;
    check ((S_ISDIR (info.st_mode) ? ::rmdir (path.c_str()) : ::unlink (path.c_str())) == 0, "an entry removed");
}

void emptyFolder (const std::string& folder)
{
    for (const auto& [name, entry] : snapshot (folder))
        removeAt (folder + "/" + name);
}

//==============================================================================
struct Harness
{
    Harness()
    {
        check (path != juce::File(), "a default library path");
        folder.createDirectory();
    }

    PrivateHome home;
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File path = defaultLibraryPath();
    const juce::File folder = path.getParentDirectory();
    const std::string pathName = path.getFullPathName().toStdString();
    const std::string folderName = folder.getFullPathName().toStdString();
    const std::string fileName = path.getFileName().toStdString();
    const std::string linkTarget = folderName + "/link target";
    // The name the first backup would take.
    const std::string earlierBackup = folderName + "/" + backupPrefix + ".vire5_lib";
    StsFile list;
    SelfCheck selfCheck;
};

void checkListAgainstFresh (Harness& h);

Harness& harness()
{
    return harnessCheckedAtExit<Harness> (checkListAgainstFresh);
}

// The folder as the plan has it when the tab opens.
void prepare (Harness& h, const Plan& plan)
{
    emptyFolder (h.folderName);
    if (plan.earlierBackup)
    {
        static const Bytes earlier = libraryFile ({record (9)});
        writeFile (h.earlierBackup.c_str(), earlier.data(), earlier.size());
    }
    const auto* path = h.pathName.c_str();
    switch (plan.atOpen)
    {
    case AtOpen::file:
        writeFile (path, plan.body.data(), plan.body.size());
        break;
    case AtOpen::nothing:
        break;
    case AtOpen::folder:
        check (::mkdir (path, 0755) == 0, "a folder at the path");
        break;
    case AtOpen::pipe:
        check (::mkfifo (path, 0644) == 0, "a pipe at the path");
        break;
    case AtOpen::link:
        if (plan.linkToFile)
            writeFile (h.linkTarget.c_str(), plan.body.data(), plan.body.size());
        check (::symlink (plan.linkToFile ? h.linkTarget.c_str() : "nowhere", path) == 0, "a link at the path");
        break;
    case AtOpen::tooLarge:
        writeFile (path, plan.body.data(), plan.body.size());
        check (::truncate (path, (off_t)StsFile::maxLibraryFileSize + 1) == 0, "a file too large");
        break;
    }
}

void change (StsFile& list, Change what)
{
    static const auto added = []
    {
        const auto r = record (42);
        return juce::MemoryBlock (r.data(), r.size());
    }();
    switch (what)
    {
    case Change::none:
        break;
    case Change::add:
        list.addProgram ("Added", added);
        break;
    case Change::rename:
        list.setRecordName (0, "Renamed");
        break;
    case Change::clear:
        list.clearLibrary();
        break;
    case Change::addAndRemove:
    {
        const auto before = list.recordCount();
        list.addProgram ("Added", added);
        if (list.recordCount() > before)
            list.removeRecord (before);
        break;
    }
    case Change::removeFirst:
        list.removeRecord (0);
        break;
    }
}

void meanwhile (Harness& h, const Plan& plan)
{
    const auto* path = h.pathName.c_str();
    switch (plan.meanwhile)
    {
    case Meanwhile::nothing:
        break;
    case Meanwhile::replaced:
    {
        static const Bytes theirs = libraryFile ({record (7), record (8)});
        removeAt (path);
        writeFile (path, theirs.data(), theirs.size());
        break;
    }
    case Meanwhile::deleted:
        removeAt (path);
        break;
    case Meanwhile::sameBytesAgain:
        if (plan.atOpen == AtOpen::file)
            writeFile (path, plan.body.data(), plan.body.size());
        break;
    }
}

// The LIBRARY tab's opening as LibClass does it: the file read, taken as
// the library or not.
struct Opened
{
    std::optional<juce::MemoryBlock> bytes; // what was read
    bool taken = false;
    juce::MemoryBlock library; // the library's file right after
};

Opened open (StsFile& list, DefaultLibraryFile& file)
{
    Opened o;
    o.bytes = file.read();
    if (o.bytes)
    {
        o.taken = list.loadLibraryData (*o.bytes).wasDone();
        file.accepted (o.taken, list.buildLibraryFile());
    }
    list.rebuildRows (0);
    o.library = list.buildLibraryFile();
    return o;
}

// MemoryBlock's own == hands memcmp a null pointer for empty blocks.
bool same (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    return a.getSize() == b.getSize() && (a.isEmpty() || std::memcmp (a.getData(), b.getData(), a.getSize()) == 0);
}

Bytes bytesOf (const juce::MemoryBlock& block)
{
    const auto* b = static_cast<const juce::uint8*> (block.getData());
    return Bytes (b, b + block.getSize());
}

// A library file's whole records, and whether the library takes it.
std::vector<Bytes> recordsOf (const Bytes& file)
{
    std::vector<Bytes> records;
    for (size_t at = markerLength; at + recordSize <= file.size(); at += recordSize)
        records.emplace_back (file.begin() + (long)at, file.begin() + (long)(at + recordSize));
    return records;
}

bool isLibraryFile (const Bytes& file)
{
    return file.size() >= markerLength && std::memcmp (file.data(), headMarker, markerLength) == 0 &&
           (!recordsOf (file).empty() || file == libraryFile ({}));
}

long countOf (const std::vector<Bytes>& records, const Bytes& r)
{
    return std::count (records.begin(), records.end(), r);
}

bool isBackupName (const std::string& name)
{
    return name.rfind (backupPrefix, 0) == 0 && name.size() > 10 && name.substr (name.size() - 10) == ".vire5_lib";
}

// The library list back to what LibClass creates.
void resetList (StsFile& list)
{
    list.libraryBlock.reset();
    list.stagingBlock.reset();
    list.chosenCategory = 0;
    list.rebuildRows (0);
}

bool sameList (StsFile& a, StsFile& b)
{
    return same (a.libraryBlock, b.libraryBlock) && same (a.stagingBlock, b.stagingBlock) &&
           a.filterMode == b.filterMode && a.chosenCategory == b.chosenCategory &&
           a.categoryCounters == b.categoryCounters && a.rowCount == b.rowCount && a.rowTable == b.rowTable &&
           a.selectedRow == b.selectedRow && a.selectedRecord == b.selectedRecord;
}

void checkListAgainstFresh (Harness& h)
{
    StsFile fresh;
    fresh.rebuildRows (0);
    resetList (h.list);
    check (sameList (h.list, fresh), "the reset library list is a fresh one's");
}

// Now and again: the reset list against a fresh one, and the same input
// through a real LibClass, which must leave the folder as the harness did.
void checkAgainstLibClass (Harness& h, const Plan& plan, const Folder& harnessResult)
{
    checkListAgainstFresh (h);
    prepare (h, plan);
    {
        LibClass panel (nullptr);
        panel.loadDefaultLibrary();
        change (panel.list(), plan.change);
        meanwhile (h, plan);
    }
    auto result = snapshot (h.folderName);
    // Everything was made anew, with inodes of its own.
    auto comparable = [] (Folder f)
    {
        for (auto& [name, entry] : f)
            entry.inode = 0;
        return f;
    };
    check (comparable (result) == comparable (harnessResult), "LibClass leaves the folder as the harness does");
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    writeSeedsIfAsked (makeSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const juce::uint8* input, size_t size)
{
    auto& h = harness();
    const auto plan = planOf (input, size);
    prepare (h, plan);

    resetList (h.list);
    DefaultLibraryFile file (h.path);
    const auto opened = open (h.list, file);
    const bool readFromBackup = file.takenFromBackup != juce::File();
    change (h.list, plan.change);
    meanwhile (h, plan);

    // What lies at the path just before the close, and what reading it
    // would give now.
    const auto library = h.list.buildLibraryFile();
    const auto before = snapshot (h.folderName);
    const auto there = before.find (h.fileName);
    const auto readNow = SettingsFolder::readWholeFile (h.path, StsFile::maxLibraryFileSize);

    std::optional<juce::MemoryBlock> merged;
    const auto saved = file.save (library, &merged);
    const auto after = snapshot (h.folderName);

    check (saved != DefaultLibraryFile::Saved::failed && saved != DefaultLibraryFile::Saved::noFolder,
           "a close in a folder it may write does not fail");

    // A library at the path that is a link is written through it: the file
    // it names (here, in this folder) is the one replaced.
    std::string linkedName;
    if (there != before.end() && S_ISLNK (there->second.kind))
    {
        const auto& target = there->second.linkTarget;
        const auto slash = target.find_last_of ('/');
        linkedName = target.substr (slash == std::string::npos ? 0 : slash + 1);
    }
    std::vector<std::string> added;
    for (const auto& [name, entry] : after)
    {
        check (name[0] != '.', "no temporary file is left");
        const auto was = before.find (name);
        if (was == before.end() && name != h.fileName && name != linkedName)
            added.push_back (name);
        else if (name != h.fileName && name != linkedName)
            check (was->second == entry, "nothing else in the folder changes");
    }
    for (const auto& [name, entry] : before)
        check (name == h.fileName || after.count (name) == 1, "nothing else in the folder goes");

    // An emptied library is written too (its head alone): only a library
    // equal to the one taken, or an empty one where none was taken, is not.
    // One taken from a backup (the default file missing) belongs at the path.
    const bool fromBackup = opened.taken && readFromBackup;
    const bool changed = fromBackup || (opened.taken ? !same (library, opened.library) : !library.isEmpty());
    const bool thereReadable = readNow && isLibraryFile (bytesOf (*readNow));
    if (!changed)
    {
        check (saved == DefaultLibraryFile::Saved::unchanged, "an unchanged or empty library writes nothing");
        check (after == before, "an unchanged or empty library moves nothing");
    }
    else if (thereReadable)
    {
        // A library file there (another instance's, or the one read) is
        // merged into, never moved aside.
        check (added.empty() && saved != DefaultLibraryFile::Saved::keptAside, "a library file is never moved aside");
        check (saved != DefaultLibraryFile::Saved::unchanged || after == before,
               "a merge that changes nothing writes nothing");
        auto at = after.find (h.fileName);
        if (at != after.end() && S_ISLNK (at->second.kind) && !linkedName.empty())
            at = after.find (linkedName); // the file the link names
        check (at != after.end() && at->second.kind == S_IFREG && isLibraryFile (at->second.bytes),
               "a library file is on disk afterwards");
        const auto now = recordsOf (at->second.bytes), theirs = recordsOf (bytesOf (*readNow)),
                   mine = recordsOf (bytesOf (library)),
                   base = fromBackup ? std::vector<Bytes>() : recordsOf (bytesOf (opened.library));
        for (const auto& r : now)
            check (countOf (theirs, r) > 0 || countOf (mine, r) > 0, "no record from anywhere else");
        for (const auto& r : mine)
            check (countOf (mine, r) <= countOf (base, r) || countOf (now, r) > 0,
                   "every record the library added is on disk");
        for (const auto& r : theirs)
        {
            check (countOf (theirs, r) <= countOf (base, r) || countOf (now, r) > 0,
                   "every record the file gained meanwhile stays");
            check (countOf (mine, r) > 0 || countOf (theirs, r) > countOf (base, r) || countOf (now, r) == 0,
                   "a record the library deleted is gone");
        }
    }
    else
    {
        const auto at = after.find (h.fileName);
        // An empty library is on disk as its head alone.
        const auto expected = bytesOf (library.isEmpty() ? StsFile::emptyLibraryFile() : library);
        check (at != after.end() && at->second.kind == S_IFREG && at->second.bytes == expected,
               "a changed library is on disk afterwards");

        // Anything there but a library file is moved aside whole.
        const bool keptAside = there != before.end();
        check (added.size() == (keptAside ? 1u : 0u), "one backup exactly when something else lay there");
        check ((saved == DefaultLibraryFile::Saved::keptAside) == keptAside, "a backup is told as such");
        if (keptAside)
        {
            const auto backup = after.find (added[0]);
            check (isBackupName (added[0]) && backup->second == there->second,
                   "what lay there is kept aside exactly as it was");
        }
    }

    if (changed)
    {
        // The library takes what the file now holds (as the panel does); it
        // reads back as that, and a second close writes nothing.
        if (merged)
            check (h.list.loadLibraryData (merged->isEmpty() ? StsFile::emptyLibraryFile() : *merged).wasDone(),
                   "the merged library loads");
        StsFile reread;
        DefaultLibraryFile again (h.path);
        const auto reopened = open (reread, again);
        check (reopened.taken && same (reread.libraryBlock, h.list.libraryBlock), "the library written reads back");
        check (file.save (h.list.buildLibraryFile()) == DefaultLibraryFile::Saved::unchanged &&
                   snapshot (h.folderName) == after,
               "a second close writes nothing");
    }

    if (h.selfCheck.due())
        checkAgainstLibClass (h, plan, after);
    return 0;
}
