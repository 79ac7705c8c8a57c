#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

// A file of the settings folder that every instance of the plug-in reads and
// writes: several in one host, or in several processes at once (hosts that
// run each plug-in in a process of its own, two hosts). Every write follows
// one rule, so that no instance undoes another's work: under an exclusive
// lock that holds across processes (flock on a lock file of its own in the
// folder lockFolderName beside it, held only for the write itself, never
// while waiting on the user), the file is read again, the writer applies
// only its own changes to what it holds now (a merge of its format's own,
// at the finest unit the format has), and the result replaces the file
// atomically.
//
// Nothing is moved aside because another instance wrote first. Only a file
// that cannot be read is kept aside before it is written over: copied
// ("<name>.damaged", "<name>2.damaged", ...) or, for a file its reader must
// not meet again, moved under a backup name; the newest few are kept. Where
// no copy can be made, the damaged file is not written over.
class SharedFile
{
public:
    // What the file holds.
    struct Content
    {
        bool present = false;                   // something is at the path (a file, a folder, a link)
        std::optional<juce::MemoryBlock> bytes; // a regular file's bytes, at most the read limit
        bool longer = false;                    // it holds more than the read limit: bytes are its start
        bool unreadable = false;                // a regular file whose bytes could not be read
    };

    // What a merge makes of it.
    struct Plan
    {
        std::optional<juce::MemoryBlock> bytes; // to write; none: the file stays as it is
        bool overDamaged = false;               // the file there cannot be read: kept aside first
    };

    enum class Result
    {
        unchanged,     // nothing to write
        written,       // replaced, or created
        failed,        // not written (the folder, the disk, another instance that never let go)
        damagedNotKept // not written: the damaged file there could not be kept aside
    };

    // How a file that cannot be read is kept: under stem + extension, then
    // stem + "2" + extension, and so on; moved (renamed) or copied.
    struct Backups
    {
        juce::String stem, extension;
        bool move = false;
    };

    // A unit of a fixed layout: its byte ranges.
    using Unit = std::vector<juce::Range<int>>;

    using Merge = std::function<Plan (const Content& onDisk)>;

    static constexpr int keptBackups = 5;
    // Beside the shared files: the lock files, one named after each.
    static constexpr const char* lockFolderName = ".locks";
    // How long a write waits for another instance's to finish.
    static constexpr int lockWaitMs = 10000;

    // Damaged files copied as "<name>.damaged".
    SharedFile (juce::File path, juce::int64 readLimit);
    SharedFile (juce::File path, juce::int64 readLimit, Backups backups);

    // The file as it is now; no lock is needed to read a file that is only
    // ever replaced whole.
    Content read() const;

    // Under the lock: reads the file, asks merge what to write, keeps a
    // damaged file aside where the plan says so, and replaces the file.
    // merge runs on the caller's thread, under the lock: it must not wait
    // for anything but memory.
    Result update (const Merge& merge);

    // Keeps a file that cannot be read aside now (found so at start-up);
    // a later write over the same content keeps no second copy. The copy
    // (or backup), or an invalid File when none could be made.
    juce::File keepAside (const Content& damaged);

    // A merge for fixed layouts: what the file holds, with each unit that
    // mine changed since base (in any of its bytes) taken whole from mine.
    // A byte in no unit is a unit of its own; bytes past the file's end
    // come from mine.
    static juce::MemoryBlock mergeUnits (const juce::MemoryBlock& onDisk, const juce::MemoryBlock& base,
                                         const juce::MemoryBlock& mine, const std::vector<Unit>& units);

    // Writes that failed as an instance closed, for the next editor that
    // opens in this process. Any thread.
    static void tellAtNextOpening (const juce::String& text);
    static juce::StringArray takeNoticesForNextOpening();

    const juce::File path;
    // Where the last file kept aside went.
    juce::File lastKeptAside;

private:
    static std::size_t fingerprint (const Content& content);

    const juce::int64 readLimit;
    const Backups backups;
    // The paths as plain strings, made once: a write touches them often.
    const std::string folderName, pathName;
    const juce::File lockFolder;
    const std::string lockFileName;
    std::optional<std::size_t> keptFingerprint; // of the damaged content last kept aside

    JUCE_DECLARE_NON_COPYABLE (SharedFile)
};
