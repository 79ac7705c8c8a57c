#include "library/DefaultLibrary.h"

#include "core/SettingsFolder.h"
#include "library/FileMan.h"
#include "library/StsFile.h"

#include <cstdio>
#include <cstring>

namespace
{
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

std::optional<juce::MemoryBlock> DefaultLibraryFile::read()
{
    bytesRead.reset();
    if (path == juce::File() || !somethingAt (path))
    {
        found = Found::missing;
        return std::nullopt;
    }
    bytesRead = SettingsFolder::readWholeFile (path, StsFile::maxLibraryFileSize);
    found = Found::notTaken;
    return bytesRead;
}

void DefaultLibraryFile::accepted (bool tookTheFile, const juce::MemoryBlock& libraryAsTaken)
{
    if (found == Found::notTaken && tookTheFile && bytesRead)
    {
        found = Found::taken;
        takenLibrary = libraryAsTaken;
    }
}

DefaultLibraryFile::Saved DefaultLibraryFile::save (const juce::MemoryBlock& libraryFile)
{
    if (path == juce::File())
        return Saved::noFolder;
    if (libraryFile.isEmpty())
        return Saved::unchanged;
    // Compared with the library as it took the file, not with the file: a
    // file with bytes past its last whole record reads to the same library.
    if (found == Found::taken && sameBytes (takenLibrary, libraryFile))
        return Saved::unchanged;

    // Replace only the very file that was read and taken; anything else at
    // the path goes aside first.
    auto keepAside = false;
    if (somethingAt (path))
    {
        const auto now =
            found == Found::taken ? SettingsFolder::readWholeFile (path, StsFile::maxLibraryFileSize) : std::nullopt;
        keepAside = !(now && sameBytes (*now, *bytesRead));
    }

    if (keepAside)
    {
        // The entry itself, whatever it is: File::moveFileTo refuses a link
        // to nowhere, which would then block every save.
        backupFile = unusedBackupName (path.getParentDirectory());
        if (std::rename (path.getFullPathName().toRawUTF8(), backupFile.getFullPathName().toRawUTF8()) != 0)
            return Saved::failed;
    }

    if (!SettingsFolder::writeFileAtomically (path, libraryFile.getData(), libraryFile.getSize()))
        return Saved::failed;

    // What is on disk now is ours: a second save compares with it.
    bytesRead = libraryFile;
    takenLibrary = libraryFile;
    found = Found::taken;
    return keepAside ? Saved::keptAside : Saved::written;
}
