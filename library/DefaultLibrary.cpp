#include "library/DefaultLibrary.h"

#include "core/SettingsFolder.h"
#include "library/FileMan.h"
#include "library/StsFile.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstring>
#include <utility>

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

// The first backup name with nothing at it, not even a link to nowhere
// (which File::exists does not see).
juce::File unusedBackupName (const juce::File& folder)
{
    for (int n = 1;; ++n)
    {
        const auto name = juce::String (DefaultLibraryFile::backupStem) + (n > 1 ? juce::String (n) : juce::String());
        const auto candidate = folder.getChildFile (name + FileMan::libraryExtension);
        if (!somethingAt (candidate))
            return candidate;
    }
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

DefaultLibraryFile::DefaultLibraryFile (juce::File p) : path (std::move (p)) {}

namespace
{
// The newest of the backups beside the default file, or none.
juce::File newestBackup (const juce::File& folder)
{
    juce::File newest;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false,
                                                juce::String (DefaultLibraryFile::backupStem) + "*"
                                                    + FileMan::libraryExtension))
        if (f.existsAsFile()
            && (newest == juce::File() || f.getLastModificationTime() > newest.getLastModificationTime()))
            newest = f;
    return newest;
}

juce::CriticalSection noticeLock;
juce::String noticeForNextOpening;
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
    bytesRead = SettingsFolder::readWholeFile (path, StsFile::maxLibraryFileSize);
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

DefaultLibraryFile::Saved DefaultLibraryFile::save (const juce::MemoryBlock& libraryFile)
{
    if (path == juce::File())
        return Saved::noFolder;
    // Compared with the library as it was taken or last written, not with
    // the file: a file with bytes past its last whole record reads to the
    // same library.
    if (sameBytes (baseline, libraryFile) && !restoreFromBackup)
        return Saved::unchanged;
    const auto bytes = libraryFile.isEmpty() ? StsFile::emptyLibraryFile() : libraryFile;

    // Replace only the very file that was read and taken (or last written);
    // anything else at the path goes aside first.
    auto keepAside = false;
    if (somethingAt (path))
    {
        const auto mine = found == Found::taken && takenFromBackup == juce::File();
        const auto now = mine ? SettingsFolder::readWholeFile (path, StsFile::maxLibraryFileSize) : std::nullopt;
        keepAside = !(now && sameBytes (*now, *bytesRead));
    }

    if (keepAside)
    {
        // The entry itself, whatever it is: File::moveFileTo refuses a link
        // to nowhere, which would then block every save.
        backupFile = unusedBackupName (path.getParentDirectory());
        if (std::rename (path.getFullPathName().toRawUTF8(), backupFile.getFullPathName().toRawUTF8()) != 0)
        {
            backupFile = juce::File();
            return Saved::failed;
        }
    }

    if (!SettingsFolder::writeFileAtomically (path, bytes.getData(), bytes.getSize()))
    {
        // The old file back where the next start looks for it.
        if (keepAside && !somethingAt (path)
            && std::rename (backupFile.getFullPathName().toRawUTF8(), path.getFullPathName().toRawUTF8()) == 0)
            backupFile = juce::File();
        return Saved::failed;
    }

    // What is on disk now is ours: the next save compares with it.
    bytesRead = bytes;
    copyBlock (baseline, libraryFile);
    found = Found::taken;
    takenFromBackup = juce::File();
    restoreFromBackup = false;
    return keepAside ? Saved::keptAside : Saved::written;
}

juce::String DefaultLibraryFile::describe (Saved result)
{
    return result == Saved::failed ? juce::String ("The library could not be saved: the default library file is as it was")
                                   : juce::String();
}

void DefaultLibraryFile::tellAtNextOpening (const juce::String& text)
{
    const juce::ScopedLock sl (noticeLock);
    noticeForNextOpening = text;
}

juce::String DefaultLibraryFile::takeNoticeForNextOpening()
{
    const juce::ScopedLock sl (noticeLock);
    return std::exchange (noticeForNextOpening, {});
}

//==============================================================================
DefaultLibraryWriter::DefaultLibraryWriter (DefaultLibraryFile& f) : file (f) {}

DefaultLibraryWriter::~DefaultLibraryWriter()
{
    {
        const std::lock_guard<std::mutex> guard (slot);
        latest.reset();
    }
    pool.removeAllJobs (false, -1);
}

void DefaultLibraryWriter::submit (juce::MemoryBlock libraryFile, Done done)
{
    bool queued;
    {
        const std::lock_guard<std::mutex> guard (slot);
        queued = latest.has_value();
        latest = std::move (libraryFile);
        latestDone = std::move (done);
    }
    // A job already waiting takes the newer bytes when it runs.
    if (!queued)
        pool.addJob ([this] { writeLatest(); });
}

void DefaultLibraryWriter::writeLatest()
{
    const std::lock_guard<std::mutex> guard (saving);
    std::optional<juce::MemoryBlock> bytes;
    Done done;
    {
        const std::lock_guard<std::mutex> slotGuard (slot);
        bytes.swap (latest);
        done = std::move (latestDone);
    }
    if (!bytes)
        return;
    const auto result = file.save (*bytes);
    if (done)
        juce::MessageManager::callAsync ([done, result] { done (result); });
}

DefaultLibraryFile::Saved DefaultLibraryWriter::saveNow (const juce::MemoryBlock& libraryFile)
{
    const std::lock_guard<std::mutex> guard (saving);
    {
        const std::lock_guard<std::mutex> slotGuard (slot);
        latest.reset();
    }
    return file.save (libraryFile);
}
