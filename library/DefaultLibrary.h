#pragma once

#include "core/SharedFile.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <juce_core/juce_core.h>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

// "default_Lib.vire5_lib" in the settings folder; an invalid File when the
// settings folder cannot be placed (no home folder to put it beside):
// then there is no default library, neither read nor written.
juce::File defaultLibraryPath();

// The default library file as the LIBRARY tab keeps it: read when the tab
// opens, written as the library changes and when the tab goes. It is shared
// with every other instance (SharedFile): a write applies only what this
// library changed since it was read or last written (records added,
// deleted or renamed, a CLEAR ALL) to the file as it is then, so that
// another instance's records stay, and hands back the library the file
// now holds. Only a file that cannot be read (or that was not taken when
// it was read, and still is not) is moved aside first, to an unused backup
// name ("default_Lib backup.vire5_lib", "default_Lib backup2.vire5_lib",
// ...; the newest few are kept), never overwritten; when the write after
// that fails, the file is put back. A library unchanged since it was read
// or last written leaves the file as it is; a changed one, an emptied one
// included (the two markers alone), replaces it atomically. When no file
// is there at the start, the newest backup is read instead, so records
// never sit only in a backup while the library opens empty.
class DefaultLibraryFile
{
public:
    static constexpr const char* fileName = "default_Lib.vire5_lib";
    static constexpr const char* backupStem = "default_Lib backup";

    enum class Saved
    {
        unchanged,   // nothing to write: the library as it was read or last written
        written,     // the file replaced (or created)
        keptAside,   // the old file, unreadable, moved to backupFile, then the library written
        noFolder,    // no settings folder: nothing written
        failed,      // nothing written; the old file is where it was
        busy,        // nothing written: another instance held the file all the while
        keptForLater // as busy, and the change kept beside the file for the next write (SharedFile::keepUnsaved)
    };

    explicit DefaultLibraryFile (juce::File path = defaultLibraryPath());

    // The file's bytes, when there is a regular file to read; with no file
    // at the path, the newest backup's (then takenFromBackup names it);
    // nothing when neither is there. Remembers what it found until
    // accepted() says whether the library took it.
    std::optional<juce::MemoryBlock> read();
    // Whether the library took the bytes read, and then its own file bytes
    // (as save() would get them): a library unchanged since is not written,
    // even where the file holds more than the library keeps of it.
    void accepted (bool tookTheFile, const juce::MemoryBlock& libraryAsTaken);
    // Something at the path that read() could not read (a folder, a file
    // too large).
    bool unreadable() const noexcept { return found == Found::notTaken && !bytesRead; }

    // The library's file bytes (empty for an empty library). Where the file
    // held what this library did not (another instance's records), merged
    // receives the library as written, which the caller then shows. One
    // thread at a time.
    Saved save (const juce::MemoryBlock& libraryFile, std::optional<juce::MemoryBlock>* merged = nullptr);
    // The stamp of a change of the library made now (SharedFile::stampNow).
    juce::int64 stampNow() const;
    // As above, the change made at madeAt (stampNow), waiting for
    // the lock as wait allows; keepIfBusy: a change that could not have the
    // lock is kept for the next write of any instance.
    Saved save (const juce::MemoryBlock& libraryFile, std::optional<juce::MemoryBlock>* merged, juce::int64 madeAt,
                SharedFile::Wait wait, bool keepIfBusy);

    // The file's records that this library has not seen (another
    // instance's writes since this one last read or wrote it), read now:
    // the library as it becomes with them, its own changes since kept (and
    // still to be written); nothing when there are none. One thread at a
    // time with save.
    std::optional<juce::MemoryBlock> takeNewRecords (const juce::MemoryBlock& libraryFile);

    // The changes from base to mine applied to onDisk, all three library
    // files' bytes (empty: no record): a record mine added joins at the
    // end unless onDisk holds it already; one it deleted goes (a CLEAR ALL
    // deletes every record base held, not those another instance added
    // since); one it renamed (its name or category changed, nothing else)
    // is replaced where it stands, or joins at the end where onDisk no
    // longer holds it. The result's bytes, empty when it holds no record.
    static juce::MemoryBlock mergeLibraries (const juce::MemoryBlock& base, const juce::MemoryBlock& mine,
                                             const juce::MemoryBlock& onDisk);
    // As above, where both changed one record the later change stays: this
    // library's changes made at mineMadeAt, the file's last at diskChangedAt.
    // A record the other instance renamed (the same sound, a name base did
    // not hold) is deleted or renamed by this library's later change, and
    // stays as the other made it where that was later; a rename of a
    // record the other deleted later is dropped. No record is doubled.
    static juce::MemoryBlock mergeLibraries (const juce::MemoryBlock& base, const juce::MemoryBlock& mine,
                                             const juce::MemoryBlock& onDisk, juce::int64 mineMadeAt,
                                             juce::int64 diskChangedAt);

    // The text that tells the musician a save result that needs telling
    // (a failure); empty for the others.
    static juce::String describe (Saved result);

    // A failure at close, when there is no panel left to show it: kept for
    // the next opening of an editor, in any process (ClosingNotices).
    static void tellAtNextOpening (const juce::String& text,
                                   SharedFile::Wait wait = SharedFile::waitFor (SharedFile::closeWaitMs));
    static juce::String takeNoticeForNextOpening();

    const juce::File path;
    juce::File backupFile;      // where the last kept-aside file went
    juce::File takenFromBackup; // the backup read() fell back on, if any

private:
    enum class Found
    {
        notRead,
        missing,
        taken,
        notTaken // there, but unreadable or refused
    };

    Found found = Found::notRead;
    std::optional<juce::MemoryBlock> bytesRead;
    juce::MemoryBlock baseline; // the library's file as read or last written
    bool restoreFromBackup = false;
    std::unique_ptr<SharedFile> shared;
};

// Writes a DefaultLibraryFile on a thread of its own, so that the message
// thread only builds the bytes: replacing a file of 1,000 programs and
// flushing it to the disk takes longer than a frame. Whatever was handed
// over last is what gets written; a write handed over while one runs
// follows it. The result comes back on the message thread.
class DefaultLibraryWriter
{
public:
    // The result, the bytes that were handed over, and the library as
    // merged with another instance's records (see DefaultLibraryFile::save).
    using Done = std::function<void (DefaultLibraryFile::Saved, juce::MemoryBlock submitted,
                                     std::optional<juce::MemoryBlock> merged)>;

    explicit DefaultLibraryWriter (DefaultLibraryFile& file);
    // Waits for a write in progress (its wait for a lock cut short); one
    // not yet begun is dropped (the
    // owner writes the last state itself at close, with saveNow).
    ~DefaultLibraryWriter();

    // Message thread: the library's file bytes to write, and what to call
    // (on the message thread) with the result.
    void submit (juce::MemoryBlock libraryFile, Done done, juce::int64 madeAt = 0);
    // Message thread: DefaultLibraryFile::takeNewRecords, after any write
    // in progress. Where it gives a library, a write handed over and not
    // yet begun is dropped: the library then holds more than it.
    std::optional<juce::MemoryBlock> takeNewRecords (const juce::MemoryBlock& libraryFile);
    // Message thread: these bytes written now, after any write in progress
    // (cut short); one handed over and not yet begun is superseded. Waits
    // SharedFile::closeWaitMs at most for another instance's lock; then the
    // change is kept for the next write of any instance.
    DefaultLibraryFile::Saved saveNow (const juce::MemoryBlock& libraryFile,
                                       std::optional<juce::MemoryBlock>* merged = nullptr, juce::int64 madeAt = 0);

private:
    void run();
    void writeLatest();

    DefaultLibraryFile& file;
    std::mutex saving; // held through each save
    std::mutex slot;   // guards latest, latestDone and stopping
    std::optional<juce::MemoryBlock> latest;
    Done latestDone;
    juce::int64 latestMadeAt = 0;
    std::atomic<bool> hurry{false}; // a save of the message thread waits for the one running
    // The writing thread, made at the first write and joined without a time
    // limit: a thread stopped by force after a wait (as a pool stops its
    // own) can end the host when a loaded machine is slow to let it finish.
    std::condition_variable wake;
    bool stopping = false;
    std::thread thread;
};
