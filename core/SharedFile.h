#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <juce_core/juce_core.h>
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
        bool notAFile = false;                  // a folder, a device or a pipe (a link followed)
        juce::int64 changedAt = 0;              // when it last changed (timeNow's scale); 0: unknown
    };

    // What a merge makes of it.
    struct Plan
    {
        std::optional<juce::MemoryBlock> bytes; // to write; none: the file stays as it is
        bool overDamaged = false;               // the file there cannot be read: kept aside first
    };

    enum class Result
    {
        unchanged,      // nothing to write
        written,        // replaced, or created
        failed,         // not written (the folder, the disk, no lock file to be had)
        damagedNotKept, // not written: the damaged file there could not be kept aside
        busy,           // not written: another instance held the lock all the while
        notAFile        // not written: something other than a file is at the path
    };

    // How long a write may wait for the lock: until giveUp, or until hurry
    // is set (a close cutting short a write of the writer's thread).
    struct Wait
    {
        std::chrono::steady_clock::time_point giveUp;
        const std::atomic<bool>* hurry = nullptr;
    };
    static Wait waitFor (int ms, const std::atomic<bool>* hurry = nullptr);

    // Whether a result is a write that did not happen.
    static bool failure (Result r) noexcept { return r != Result::unchanged && r != Result::written; }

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

    // A unit this instance changed: its bytes as it found them (base) and
    // as it made them (mine), each unit's byte ranges in a row, and when
    // the change was made (timeNow's scale).
    struct Edit
    {
        Unit unit;
        juce::MemoryBlock base, mine;
        juce::int64 madeAt = 0;
    };

    static constexpr int keptBackups = 5;
    // Beside the shared files: the lock files, one named after each.
    static constexpr const char* lockFolderName = ".locks";
    // Beside them: changes an instance could not write as it closed (the
    // lock held by an instance that never let go), for the next write.
    static constexpr const char* unsavedFolderName = ".unsaved";
    // Added to the name of a kept change that was refused.
    static constexpr const char* refusedSuffix = ".refused";
    // How long a write of the writer's thread waits for another instance's
    // to finish; a close waits at most closeWaitMs for all its files.
    static constexpr int lockWaitMs = 10000;
    static constexpr int closeWaitMs = 500;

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
    // Changes kept by keepUnsaved are folded in first (foldUnsaved; over a
    // damaged file, into what replaces it), and go only once the file
    // that holds them is written; one that waits stays, one refused is set
    // aside and told (unsavedRefused). The first write of this object also
    // removes temporary files that a killed write left beside the file.
    Result update (const Merge& merge, Wait wait);
    Result update (const Merge& merge) { return update (merge, waitFor (lockWaitMs)); }

    // A change that could not be written, as bytes of the owner's own
    // making, kept in a file of its own (no lock needed: the name is this
    // process's alone) for the next write of any instance. madeAt: when
    // its latest part was made. False when it could not be kept.
    bool keepUnsaved (const juce::MemoryBlock& change, juce::int64 madeAt);
    // What the owner's fold made of one kept change.
    struct Folded
    {
        enum class Outcome
        {
            applied,   // bytes: the file with the change in it
            unchanged, // the file holds it already, or a later change of its units
            waits,     // the file is none it folds into (damaged): it stays kept
            refused    // it does not fit the file's layout, or cannot be read
        };
        Outcome outcome = Outcome::unchanged;
        juce::MemoryBlock bytes;
    };
    using FoldUnsaved = std::function<Folded (const Content& onDisk, const juce::MemoryBlock& change)>;
    FoldUnsaved foldUnsaved;
    // The file as read() gives it with every kept change folded in: what a
    // start loads.
    Content readWithUnsaved() const;
    // content (what a start loaded in place of a damaged file) with every
    // kept change folded in.
    Content withUnsaved (Content content) const;
    // Told of a kept change that is refused: it is set aside in the same
    // folder under its name and ".refused", never applied nor removed.
    std::function<void (const juce::String& notice)> unsavedRefused;
    static juce::String refusedNotice (const juce::String& fileName, const juce::String& keptAs);
    // Whether there is something for a write to tidy: kept changes, or a
    // temporary file left by a killed write.
    bool needsTidying() const;
    // Whether kept changes wait beside the file.
    bool hasUnsaved() const { return !unsavedChanges().empty(); }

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

    // The units mine changed since base (a byte in no unit is a unit of its
    // own; bytes past base's end are changed), each with the time madeAt
    // gives it.
    static std::vector<Edit> editsBetween (const juce::MemoryBlock& base, const juce::MemoryBlock& mine,
                                           const std::vector<Unit>& units,
                                           const std::function<juce::int64 (const Unit&)>& madeAt);
    // onDisk with the edits: a unit the file holds as base had it takes
    // mine; one another instance changed too keeps the later change (mine
    // when it was made at or after the file's last change, changedAt).
    static juce::MemoryBlock applyEdits (const juce::MemoryBlock& onDisk, juce::int64 changedAt,
                                         const std::vector<Edit>& edits);
    // Whether each edit's ranges lie within a file of size bytes, and its
    // bytes are as long as its ranges (a kept change checked before it is
    // applied: applyEdits grows the file to a range past its end).
    static bool editsFit (const std::vector<Edit>& edits, int size);
    static juce::MemoryBlock editsToBytes (const std::vector<Edit>& edits);
    static std::optional<std::vector<Edit>> editsFromBytes (const juce::MemoryBlock& bytes);

    // Now, on the scale of the files' times of change (nanoseconds since
    // 1970), which every process shares: the system clock, plus clockOffset.
    static juce::int64 timeNow();
    // How far this process's clock stands off the system's (nanoseconds):
    // 0, but where a test sets it as a step of the system clock would.
    inline static std::atomic<juce::int64> clockOffset{0};
    // The stamp of a change of this file made now: never earlier than the
    // file's own time of change, nor than a stamp this process gave before,
    // so that a change made after another is the later one whatever the
    // wall clock did meanwhile (a step back, a process whose clock is
    // behind). A stat of the file: any thread but an audio one.
    juce::int64 stampNow() const;
    // The same, with the file's time of change as it was read.
    static juce::int64 stampAfter (juce::int64 changedAt);

    const juce::File path;
    // Where the last file kept aside went.
    juce::File lastKeptAside;

private:
    static std::size_t fingerprint (const Content& content);
    struct Unsaved
    {
        std::string name;
        juce::int64 madeAt;
    };
    std::vector<Unsaved> unsavedChanges() const;
    // content with the changes folded in, and what became of each.
    Content fold (Content content, const std::vector<Unsaved>& changes, std::vector<Folded::Outcome>& outcomes) const;
    Result updateUnderLock (const Merge& merge, Wait wait, juce::StringArray& refused);
    // A refused change moved out of the way of the writes (and said).
    juce::String setAside (const Unsaved& change) const;
    void removeTemporaries() const;

    const juce::int64 readLimit;
    const Backups backups;
    // The paths as plain strings, made once: a write touches them often.
    const std::string folderName, pathName;
    const juce::File lockFolder, unsavedFolder;
    const std::string lockFileName;
    bool tidied = false;
    bool lockMadeOwn = false;                   // the lock folder and file checked for their owner and modes
    std::optional<std::size_t> keptFingerprint; // of the damaged content last kept aside

    JUCE_DECLARE_NON_COPYABLE (SharedFile)
};
