#include "library/DefaultLibrary.h"

#include "core/ClosingNotices.h"
#include "core/SettingsFolder.h"
#include "library/FileMan.h"
#include "library/StsFile.h"

#include <algorithm>
#include <cstring>
#include <juce_events/juce_events.h>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace
{
// MemoryBlock's copy assignment hands a null pointer to memcpy when the
// source is empty (an emptied library is): UBSan reports it.
void copyBlock (juce::MemoryBlock& to, const juce::MemoryBlock& from)
{
    if (from.isEmpty())
        to.reset();
    else
        to = from;
}

bool sameBytes (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    return a.getSize() == b.getSize() && (a.isEmpty() || std::memcmp (a.getData(), b.getData(), a.getSize()) == 0);
}

// Anything at the path: a file, a folder, a link, a pipe.
bool somethingAt (const juce::File& file)
{
    return file.exists() || file.isSymbolicLink();
}

} // namespace

juce::File defaultLibraryPath()
{
    const auto folder = SettingsFolder::location();
    // The folder lies beside the application-data folder; without the
    // folder that holds both there is nowhere to keep a library.
    if (folder.getFullPathName().isEmpty() || !folder.getParentDirectory().isDirectory())
        return {};
    return folder.getChildFile (DefaultLibraryFile::fileName);
}

namespace
{
constexpr size_t libraryRecordSize = (size_t)StsFile::recordSize;
constexpr size_t libraryMarkerLength = (size_t)StsFile::markerLength;

// A library file's records, as the library reads them: whole records after
// the head marker, bytes past the last one not counted.
std::vector<std::string_view> libraryRecords (const juce::MemoryBlock& file)
{
    std::vector<std::string_view> records;
    if (file.getSize() < libraryMarkerLength)
        return records;
    const auto* bytes = static_cast<const char*> (file.getData());
    const auto n = (file.getSize() - libraryMarkerLength) / libraryRecordSize;
    records.reserve (n);
    for (size_t i = 0; i < n; ++i)
        records.emplace_back (bytes + libraryMarkerLength + i * libraryRecordSize, libraryRecordSize);
    return records;
}

// What the library takes as a library file: the head marker and a whole
// record, or the emptied library's two markers.
bool isLibraryFile (const juce::MemoryBlock& file)
{
    const auto head = StsFile::libraryHeaderMarker();
    if (file.getSize() < libraryMarkerLength || std::memcmp (file.getData(), head.getData(), libraryMarkerLength) != 0)
        return false;
    return !libraryRecords (file).empty() || sameBytes (file, StsFile::emptyLibraryFile());
}

// The same program under another name or category (what RENAME changes).
bool sameSound (std::string_view a, std::string_view b)
{
    constexpr size_t from = ProgramImage::nameOffset, to = ProgramImage::categoryOffset + 1;
    return a.substr (0, from) == b.substr (0, from) && a.substr (to) == b.substr (to);
}

juce::MemoryBlock libraryFileOf (const std::vector<std::string_view>& records)
{
    if (records.empty())
        return {};
    juce::MemoryBlock file (2 * libraryMarkerLength + records.size() * libraryRecordSize);
    auto* out = static_cast<char*> (file.getData());
    std::memcpy (out, StsFile::libraryHeaderMarker().getData(), libraryMarkerLength);
    out += libraryMarkerLength;
    for (const auto& r : records)
    {
        std::memcpy (out, r.data(), r.size());
        out += r.size();
    }
    std::memcpy (out, StsFile::libraryTrailerMarker().getData(), libraryMarkerLength);
    return file;
}
} // namespace

DefaultLibraryFile::DefaultLibraryFile (juce::File p) : path (std::move (p))
{
    if (path == juce::File())
        return;
    shared = std::make_unique<SharedFile> (path, StsFile::maxLibraryFileSize,
                                           SharedFile::Backups{backupStem, FileMan::libraryExtension, true});
    shared->foldUnsaved = [] (const SharedFile::Content& onDisk, const juce::MemoryBlock& change) -> SharedFile::Folded
    {
        using Outcome = SharedFile::Folded::Outcome;
        juce::MemoryInputStream in (change, false);
        const auto madeAt = in.readInt64();
        const auto baseSize = in.readInt();
        if (baseSize < 0 || baseSize > in.getNumBytesRemaining())
            return {Outcome::refused, {}};
        // Into a library file only; over anything else, into the library
        // that replaces it.
        if (!onDisk.bytes || onDisk.longer || !isLibraryFile (*onDisk.bytes))
            return {Outcome::waits, {}};
        juce::MemoryBlock base, mine;
        in.readIntoMemoryBlock (base, baseSize);
        in.readIntoMemoryBlock (mine);
        auto merged = mergeLibraries (base, mine, *onDisk.bytes, madeAt, onDisk.changedAt);
        if (libraryRecords (merged) == libraryRecords (*onDisk.bytes))
            return {};
        return {Outcome::applied, merged.isEmpty() ? StsFile::emptyLibraryFile() : merged};
    };
    // A kept change that cannot be read is said when a library window
    // next opens.
    shared->unsavedRefused = [] (const juce::String& notice) {
        ClosingNotices::keep (ClosingNotices::Reader::library, {notice}, SharedFile::waitFor (SharedFile::closeWaitMs));
    };
}

namespace
{
// The newest of the backups beside the default file, or none.
juce::File newestBackup (const juce::File& folder)
{
    juce::File newest;
    for (const auto& f :
         folder.findChildFiles (juce::File::findFiles, false,
                                juce::String (DefaultLibraryFile::backupStem) + "*" + FileMan::libraryExtension))
        if (f.existsAsFile() &&
            (newest == juce::File() || f.getLastModificationTime() > newest.getLastModificationTime()))
            newest = f;
    return newest;
}

} // namespace

std::optional<juce::MemoryBlock> DefaultLibraryFile::read()
{
    bytesRead.reset();
    takenFromBackup = juce::File();
    if (path == juce::File())
    {
        found = Found::missing;
        return std::nullopt;
    }
    if (!somethingAt (path))
    {
        // A save that failed after moving the file aside and could not put
        // it back leaves the records only in a backup: take the newest.
        const auto backup = newestBackup (path.getParentDirectory());
        if (backup == juce::File())
        {
            found = Found::missing;
            return std::nullopt;
        }
        takenFromBackup = backup;
        bytesRead = SettingsFolder::readWholeFile (backup, StsFile::maxLibraryFileSize);
        found = Found::notTaken;
        return bytesRead;
    }
    // With what a close that could not have the lock kept beside it.
    const auto content = shared->readWithUnsaved();
    if (content.bytes && !content.longer)
        bytesRead = content.bytes;
    found = Found::notTaken;
    return bytesRead;
}

void DefaultLibraryFile::accepted (bool tookTheFile, const juce::MemoryBlock& libraryAsTaken)
{
    copyBlock (baseline, libraryAsTaken);
    if (found == Found::notTaken && tookTheFile && bytesRead)
    {
        found = Found::taken;
        // What came from a backup belongs at the path: the first save puts
        // it there even unchanged.
        restoreFromBackup = takenFromBackup != juce::File();
    }
}

juce::MemoryBlock DefaultLibraryFile::mergeLibraries (const juce::MemoryBlock& base, const juce::MemoryBlock& mine,
                                                      const juce::MemoryBlock& onDisk)
{
    return mergeLibraries (base, mine, onDisk, 1, 0);
}

juce::MemoryBlock DefaultLibraryFile::mergeLibraries (const juce::MemoryBlock& base, const juce::MemoryBlock& mine,
                                                      const juce::MemoryBlock& onDisk, juce::int64 mineMadeAt,
                                                      juce::int64 diskChangedAt)
{
    const auto before = libraryRecords (base), now = libraryRecords (mine);
    auto result = libraryRecords (onDisk);
    std::unordered_map<std::string_view, int> countBefore, countNow;
    for (const auto& r : before)
        ++countBefore[r];
    for (const auto& r : now)
        ++countNow[r];
    const bool mineIsLater = mineMadeAt >= diskChangedAt;

    // What this library deleted (so many copies of each), and what it added
    // (in its own order).
    std::vector<std::pair<std::string_view, int>> deleted;
    for (const auto& [r, n] : countBefore)
        if (const auto gone = n - countNow[r]; gone > 0)
            deleted.emplace_back (r, gone);
    std::vector<std::string_view> added;
    std::unordered_map<std::string_view, int> addedSoFar;
    for (const auto& r : now)
        if (addedSoFar[r] < countNow[r] - countBefore[r])
        {
            ++addedSoFar[r];
            added.push_back (r);
        }

    // Another instance's rename of a record this library changed: the
    // file's record of the same sound that base did not hold.
    const auto theirRename = [&] (std::string_view record)
    {
        return std::find_if (result.begin(), result.end(),
                             [&] (std::string_view x) { return sameSound (x, record) && countBefore.count (x) == 0; });
    };

    std::vector<std::string_view> toAppend;
    for (const auto& a : added)
    {
        // A rename: a deleted record of the same sound becomes this one.
        const auto renamed = std::find_if (deleted.begin(), deleted.end(),
                                           [&] (const auto& d) { return d.second > 0 && sameSound (d.first, a); });
        if (renamed != deleted.end())
        {
            --renamed->second;
            auto at = std::find (result.begin(), result.end(), renamed->first);
            if (at == result.end())
                at = theirRename (renamed->first);
            if (at != result.end())
            {
                // Where the other instance renamed it too, the later name stays.
                if (*at == renamed->first || mineIsLater)
                    *at = a;
                continue;
            }
            // Deleted meanwhile by the other instance: the later change stays.
            if (!mineIsLater)
                continue;
        }
        toAppend.push_back (a);
    }
    for (auto& [r, n] : deleted)
    {
        for (auto at = result.begin(); n > 0 && (at = std::find (at, result.end(), r)) != result.end(); --n)
            at = result.erase (at);
        // Renamed meanwhile by the other instance: a later delete takes it.
        for (; n > 0 && mineIsLater; --n)
        {
            const auto at = theirRename (r);
            if (at == result.end())
                break;
            result.erase (at);
        }
    }

    // An added record joins unless the file holds as many as this library.
    std::unordered_map<std::string_view, int> countResult;
    for (const auto& r : result)
        ++countResult[r];
    for (const auto& a : toAppend)
        if (countResult[a] < countNow[a])
        {
            ++countResult[a];
            result.push_back (a);
        }
    return libraryFileOf (result);
}

DefaultLibraryFile::Saved DefaultLibraryFile::save (const juce::MemoryBlock& libraryFile,
                                                    std::optional<juce::MemoryBlock>* merged)
{
    return save (libraryFile, merged, stampNow(), SharedFile::waitFor (SharedFile::lockWaitMs), false);
}

juce::int64 DefaultLibraryFile::stampNow() const
{
    return shared != nullptr ? shared->stampNow() : SharedFile::timeNow();
}

DefaultLibraryFile::Saved DefaultLibraryFile::save (const juce::MemoryBlock& libraryFile,
                                                    std::optional<juce::MemoryBlock>* merged, juce::int64 madeAt,
                                                    SharedFile::Wait wait, bool keepIfBusy)
{
    if (path == juce::File() || shared == nullptr)
        return Saved::noFolder;
    // Compared with the library as it was taken or last written, not with
    // the file: a file with bytes past its last whole record reads to the
    // same library.
    // Unchanged, and nothing another instance left beside the file to fold in.
    if (sameBytes (baseline, libraryFile) && !restoreFromBackup && !shared->hasUnsaved())
        return Saved::unchanged;
    // What came from a backup is this library's own to put back.
    const auto base = restoreFromBackup ? juce::MemoryBlock() : baseline;

    juce::MemoryBlock written;
    bool movedAside = false;
    shared->lastKeptAside = juce::File();
    const auto result = shared->update (
        [&] (const SharedFile::Content& onDisk)
        {
            SharedFile::Plan plan;
            if (onDisk.bytes && !onDisk.longer && isLibraryFile (*onDisk.bytes))
            {
                // Written only when its records change: a file whose records
                // stay keeps its bytes, those past its last record included.
                written = mergeLibraries (base, libraryFile, *onDisk.bytes, madeAt, onDisk.changedAt);
                if (libraryRecords (written) != libraryRecords (*onDisk.bytes))
                    plan.bytes = written.isEmpty() ? StsFile::emptyLibraryFile() : written;
                return plan;
            }
            // Nothing there, or nothing the library can read: the library as
            // it is (what lay there is moved aside first).
            copyBlock (written, libraryFile);
            plan.bytes = libraryFile.isEmpty() ? StsFile::emptyLibraryFile() : libraryFile;
            plan.overDamaged = onDisk.present;
            movedAside = onDisk.present;
            return plan;
        },
        wait);

    if (result == SharedFile::Result::busy && keepIfBusy)
    {
        // Another instance held the file all the while: the change waits
        // beside it for the next write of any instance.
        juce::MemoryOutputStream change;
        change.writeInt64 (madeAt);
        change.writeInt ((int)base.getSize());
        change.write (base.getData(), base.getSize());
        change.write (libraryFile.getData(), libraryFile.getSize());
        if (shared->keepUnsaved (change.getMemoryBlock(), madeAt))
            return Saved::keptForLater;
    }
    if (result == SharedFile::Result::busy)
        return Saved::busy;
    if (SharedFile::failure (result))
    {
        backupFile = juce::File();
        return Saved::failed;
    }
    if (movedAside)
        backupFile = shared->lastKeptAside;

    // What is on disk now is ours: the next save compares with it.
    bytesRead = written.isEmpty() ? StsFile::emptyLibraryFile() : written;
    found = Found::taken;
    takenFromBackup = juce::File();
    restoreFromBackup = false;
    copyBlock (baseline, written);
    if (merged != nullptr && !sameBytes (written, libraryFile))
        *merged = written;
    if (result == SharedFile::Result::unchanged)
        return Saved::unchanged;
    return movedAside ? Saved::keptAside : Saved::written;
}

std::optional<juce::MemoryBlock> DefaultLibraryFile::takeNewRecords (const juce::MemoryBlock& libraryFile)
{
    if (shared == nullptr || found == Found::notRead)
        return std::nullopt;
    const auto onDisk = shared->read();
    if (!onDisk.bytes || onDisk.longer || !isLibraryFile (*onDisk.bytes))
        return std::nullopt;
    const auto asOnDisk = libraryFileOf (libraryRecords (*onDisk.bytes));
    if (sameBytes (asOnDisk, baseline))
        return std::nullopt;
    // The file as it is now is what this library's changes are counted from
    // (records from a backup are all its own until written).
    auto library = mergeLibraries (restoreFromBackup ? juce::MemoryBlock() : baseline, libraryFile, asOnDisk);
    copyBlock (baseline, asOnDisk);
    if (sameBytes (library, libraryFile))
        return std::nullopt;
    return library;
}

juce::String DefaultLibraryFile::describe (Saved result)
{
    if (result == Saved::busy)
        return "The library could not be saved yet: another instance holds " + juce::String (fileName) +
               " (a host not responding?)";
    return result == Saved::failed ? "The library could not be saved: " + juce::String (fileName) + " is as it was"
                                   : juce::String();
}

void DefaultLibraryFile::tellAtNextOpening (const juce::String& text, SharedFile::Wait wait)
{
    ClosingNotices::keep (ClosingNotices::Reader::library, {text}, wait);
}

juce::String DefaultLibraryFile::takeNoticeForNextOpening()
{
    const auto waiting = ClosingNotices::waiting (ClosingNotices::Reader::library);
    if (waiting.isEmpty())
        return {};
    // Taken out of the file only where its lock is free at once: otherwise
    // it is said again at the next opening, never waited for.
    ClosingNotices::forget (ClosingNotices::Reader::library, waiting, SharedFile::waitFor (0));
    return waiting.joinIntoString ("; ");
}

//==============================================================================
DefaultLibraryWriter::DefaultLibraryWriter (DefaultLibraryFile& f) : file (f) {}

DefaultLibraryWriter::~DefaultLibraryWriter()
{
    hurry = true; // a write waiting for another instance's lock gives up
    {
        const std::lock_guard<std::mutex> guard (slot);
        latest.reset();
        stopping = true;
    }
    wake.notify_one();
    if (thread.joinable())
        thread.join();
}

void DefaultLibraryWriter::run()
{
    std::unique_lock<std::mutex> guard (slot);
    for (;;)
    {
        wake.wait (guard, [this] { return stopping || latest.has_value(); });
        if (stopping)
            return;
        guard.unlock();
        writeLatest();
        guard.lock();
    }
}

void DefaultLibraryWriter::submit (juce::MemoryBlock libraryFile, Done done, juce::int64 madeAt)
{
    {
        const std::lock_guard<std::mutex> guard (slot);
        latest = std::move (libraryFile);
        latestDone = std::move (done);
        latestMadeAt = madeAt > 0 ? madeAt : file.stampNow();
        if (!thread.joinable())
            thread = std::thread ([this] { run(); });
    }
    // A write running takes these bytes when it ends; so does the thread's
    // first turn.
    wake.notify_one();
}

void DefaultLibraryWriter::writeLatest()
{
    const std::lock_guard<std::mutex> guard (saving);
    std::optional<juce::MemoryBlock> bytes;
    Done done;
    juce::int64 madeAt = 0;
    {
        const std::lock_guard<std::mutex> slotGuard (slot);
        bytes.swap (latest);
        done = std::move (latestDone);
        madeAt = latestMadeAt;
    }
    if (!bytes)
        return;
    std::optional<juce::MemoryBlock> merged;
    const auto result =
        file.save (*bytes, &merged, madeAt, SharedFile::waitFor (SharedFile::lockWaitMs, &hurry), false);
    // Cut short by a save of the message thread, which writes the newer state.
    if (result == DefaultLibraryFile::Saved::busy && hurry.load())
        return;
    if (done)
        juce::MessageManager::callAsync (
            [done, result, submitted = std::move (*bytes), merged = std::move (merged)]() mutable
            { done (result, std::move (submitted), std::move (merged)); });
}

std::optional<juce::MemoryBlock> DefaultLibraryWriter::takeNewRecords (const juce::MemoryBlock& libraryFile)
{
    // Not while a save runs (it may be waiting for another instance's
    // lock): the other instance's records come with its result instead.
    const std::unique_lock<std::mutex> guard (saving, std::try_to_lock);
    if (!guard.owns_lock())
        return std::nullopt;
    auto library = file.takeNewRecords (libraryFile);
    if (library)
    {
        const std::lock_guard<std::mutex> slotGuard (slot);
        latest.reset();
    }
    return library;
}

DefaultLibraryFile::Saved DefaultLibraryWriter::saveNow (const juce::MemoryBlock& libraryFile,
                                                         std::optional<juce::MemoryBlock>* merged, juce::int64 madeAt)
{
    // A bounded wait in all: a save in progress is cut short (it gives up
    // its wait for the lock), and this one waits what is left of the time.
    const auto wait = SharedFile::waitFor (SharedFile::closeWaitMs);
    hurry = true;
    const std::lock_guard<std::mutex> guard (saving);
    hurry = false;
    {
        const std::lock_guard<std::mutex> slotGuard (slot);
        latest.reset();
    }
    return file.save (libraryFile, merged, madeAt > 0 ? madeAt : file.stampNow(), wait, true);
}
