#pragma once

#include <juce_core/juce_core.h>
#include <optional>

// The plug-in's own files live in "DeraZedozire", the sibling of the user's
// application-data folder (on Linux: ~/DeraZedozire beside ~/.config). Both
// deliverables read and write the same files there.
namespace SettingsFolder
{
constexpr const char* folderName = "DeraZedozire";

// The folder (not created), under HOME as it is at the call.
juce::File location();

// The folder, created when missing; an invalid File when it cannot be made.
juce::File ensureExists();

// Makes a folder and any missing folder above it, each synced into its
// parent so that it outlasts a power cut; true when it is there.
bool makeFolder (const juce::File& folder);

// A folder of the user's alone (the lock files, the changes kept for a
// later write): made as makeFolder does, then 0700 whatever the umask,
// where this process owns it. Made by root in another user's folder (a host
// run under sudo), it goes to that folder's owner, who keeps using it. One
// that another user left behind stays as it is. True when it is there.
bool makePrivateFolder (const juce::File& folder);

// The same for a file just opened in such a folder (a lock file): 0600
// where this process owns it, given to the folder's owner where root made
// it in another user's folder.
void makePrivateFile (int fd, const juce::File& folder);

// Where a write of path lands: the file a link there points to (through
// any links to links), else path itself.
juce::File throughLinks (const juce::File& path);

// Whether name is one of writeFileAtomically's temporary files for a file
// named fileName (left behind only by a process killed as it wrote).
bool isOwnTemporaryName (const juce::String& name, const juce::String& fileName);

// A file of ours in the folder.
juce::File file (const juce::String& name);

// Writes data to target so that target always holds either its previous
// content or all of data, never a part: a temporary file in the same folder
// is written, flushed to disk and renamed over target, and the folder is
// flushed after the rename. The folder is created when missing. A link at
// target stays: the file it points to is replaced, in its own folder. A replaced file keeps its permission bits; a new
// one gets those of any new file (0666 less the umask). Returns false (and leaves target untouched) on any failure.
bool writeFileAtomically (const juce::File& target, const void* data, size_t size);
// The same, the file's time of change set to changedAtNs (nanoseconds since
// 1970) instead of now.
bool writeFileAtomically (const juce::File& target, const void* data, size_t size, juce::int64 changedAtNs);

// The whole content of a regular file of at most maxSize bytes. A larger
// file is refused unread, as are folders, devices, pipes and files that
// cannot be opened or read; so is one that grows past maxSize while read.
std::optional<juce::MemoryBlock> readWholeFile (const juce::File& file, juce::int64 maxSize);

// A regular file's first bytes, at most limit of them, and whether it holds
// more (a file that grew while read included). Folders, devices, pipes and
// files that cannot be opened or read give nothing; so does a file larger
// than limit when refuseLarger is set, unread.
struct FileStart
{
    juce::MemoryBlock bytes;
    bool longer = false;
    juce::int64 modifiedNs = 0; // the file's time of last change, in nanoseconds since 1970
};
std::optional<FileStart> readFileStart (const juce::File& file, juce::int64 limit, bool refuseLarger);
} // namespace SettingsFolder
