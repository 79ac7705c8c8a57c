/*
 * Keeps a library of fixed-size program records in one memory block and derives list rows,
 * category counts and files from it. Records from files, banks or dumps first go into a staging
 * block without duplicates, and commitStaged then adds them to the library or replaces it. Rows
 * hold record indices, so they are valid only until records are added or removed. addProgram,
 * deleteSelected, clearLibrary and commitStaged rebuild them; after loadLibraryData, removeRecord
 * or appendRecordIfNew the caller has to. Selections and new counts reach the listeners as event
 * codes.
 */
#include "library/StsFile.h"

#include "core/MidiCntrState.h"
#include "core/ProgramImage.h"
#include "core/SettingsFolder.h"
#include "library/FileMan.h"

#include <cstring>
#include <unordered_map>

namespace
{
constexpr const char* headMarkerText = "PX______Libr>";
constexpr const char* tailMarkerText = "<PX______Libr";
constexpr const char* proposedLibraryName = "Untitled";

constexpr int nameOffset = ProgramImage::nameOffset;
constexpr int categoryOffset = ProgramImage::categoryOffset;
constexpr int secondNameProbe = nameOffset + 3;
constexpr int firstShownCode = 32, lastShownCode = 127;   // a name byte outside shows as "A"
constexpr int firstStoredCode = 20, lastStoredCode = 159; // a name character outside is stored as a space
constexpr juce::uint8 space = 32;

const juce::uint8* bytesOf (const juce::MemoryBlock& block) noexcept
{
    return static_cast<const juce::uint8*> (block.getData());
}

// Equal in all 4096 bytes; the category and two name bytes first, which
// settles most differing pairs at once.
bool sameRecord (const juce::uint8* a, const juce::uint8* b) noexcept
{
    // The last comparison alone decides equality; the ones before it only save time. The middle
    // range runs from the first name byte through the category byte, hence the + 1, and relies on
    // the category lying behind the name.
    return a[categoryOffset] == b[categoryOffset] && a[nameOffset] == b[nameOffset] &&
           a[secondNameProbe] == b[secondNameProbe] &&
           std::memcmp (a + nameOffset, b + nameOffset, (size_t)(categoryOffset + 1 - nameOffset)) == 0 &&
           std::memcmp (a, b, (size_t)StsFile::recordSize) == 0;
}

// Records already staged, found by a hash of all their bytes: staging a
// thousand records that share a name and category compares each with its
// few equal-hash neighbours, not with every record staged before it.
class RecordSet
{
public:
    explicit RecordSet (size_t expected) { byHash.reserve (expected); }

    // Adds the record unless an equal one is in; false when one was.
    bool insert (const juce::uint8* record)
    {
        const auto key = hash (record);
        const auto [first, last] = byHash.equal_range (key);
        // Different records can share a hash, so each candidate is compared in full before the new
        // one is turned away.
        for (auto it = first; it != last; ++it)
            if (sameRecord (it->second, record))
                return false;
        // Only the pointer is kept: the bytes must neither move nor go away while the set is in
        // use. stageRecords therefore passes pointers into its source, not into the staging block,
        // which may move as it grows.
        byHash.emplace_hint (last, key, record);
        return true;
    }

private:
    static juce::uint64 hash (const juce::uint8* record) noexcept
    {
        constexpr juce::uint64 seed = 0x9e3779b97f4a7c15ull, multiplier = 0xff51afd7ed558ccdull;
        constexpr int wordBits = 64, halfWord = wordBits / 2;
        auto h = seed;
        // Takes 8 bytes a step, 512 steps per record. recordSize must stay a multiple of 8, or the
        // last step would read past the record.
        for (int i = 0; i < StsFile::recordSize; i += (int)sizeof (juce::uint64))
        {
            juce::uint64 word;
            // Copied rather than read through a cast pointer, because a record in a library file
            // starts at byte 13 and need not be aligned.
            std::memcpy (&word, record + i, sizeof word);
            h = (h ^ word) * multiplier;
            // A multiplication carries differences only towards the high bits; this folds the high
            // half back into the low one.
            h ^= h >> halfWord;
        }
        return h;
    }

    std::unordered_multimap<juce::uint64, const juce::uint8*> byHash;
};

bool startsWith (const juce::MemoryBlock& block, const juce::MemoryBlock& marker) noexcept
{
    // The size test has to come first, so that a block shorter than the marker is not read past
    // its end.
    return block.getSize() >= marker.getSize() &&
           std::memcmp (block.getData(), marker.getData(), marker.getSize()) == 0;
}

juce::MemoryBlock markerBlock (const char* text)
{
    // strlen leaves out the terminating zero, which gives the 13 bytes that markerLength counts
    // on.
    return juce::MemoryBlock (text, std::strlen (text));
}
} // namespace

StsFile::StsFile() = default;
StsFile::~StsFile() = default;

void StsFile::setColumns (const juce::Array<int>& widths)
{
    columnWidths = widths;
    resetView();
}

//==============================================================================
void StsFile::addListener (StsFileListener* listener)
{
    const juce::ScopedLock sl (listenerLock);
    listeners.addIfNotAlreadyThere (listener);
}

void StsFile::removeListener (StsFileListener* listener)
{
    const juce::ScopedLock sl (listenerLock);
    listeners.removeFirstMatchingValue (listener);
}

void StsFile::notifyListeners (int code, int arg)
{
    // A copy: a listener may leave the list while it is told.
    juce::Array<StsFileListener*> toTell;
    {
        const juce::ScopedLock sl (listenerLock);
        toTell = listeners;
    }
    // Runs outside the lock. A listener removed during the round is still in the copy and is still
    // called, so it must stay alive until the round ends.
    for (int i = toTell.size(); --i >= 0;)
        toTell.getUnchecked (i)->stsFileEvent (code, arg);
}

//==============================================================================
int StsFile::recordCount (const juce::MemoryBlock& block) noexcept
{
    // The division drops an incomplete last record: 8200 bytes count as 2.
    return (int)(block.getSize() / (size_t)recordSize);
}

int StsFile::recordCount() const noexcept
{
    return recordCount (libraryBlock);
}

const juce::uint8* StsFile::recordBytes (int n) const noexcept
{
    // The pointer is good only until libraryBlock is next resized, so callers use it at once and
    // do not keep it.
    return juce::isPositiveAndBelow (n, recordCount()) ? bytesOf (libraryBlock) + (size_t)n * recordSize : nullptr;
}

juce::uint8* StsFile::recordBytes (int n) noexcept
{
    return juce::isPositiveAndBelow (n, recordCount())
               ? static_cast<juce::uint8*> (libraryBlock.getData()) + (size_t)n * recordSize
               : nullptr;
}

bool StsFile::containsRecord (const juce::MemoryBlock& block, const juce::MemoryBlock& record)
{
    // sameRecord reads 4096 bytes from both sides, so a record of another size must not reach it.
    if (record.getSize() != (size_t)recordSize)
        return false;
    const auto* wanted = bytesOf (record);
    const auto count = recordCount (block);
    for (int n = 0; n < count; ++n)
        if (sameRecord (bytesOf (block) + (size_t)n * recordSize, wanted))
            return true;
    return false;
}

juce::String StsFile::recordName (int n) const
{
    const auto* record = recordBytes (n);
    if (record == nullptr)
        return {};
    // One byte more than the name, left at zero, ends the string even when all 16 characters are
    // used.
    char text[nameBytes + 1] = {};
    for (int j = 0; j < nameBytes; ++j)
    {
        const auto byte = record[nameOffset + j];
        text[j] = byte >= firstShownCode && byte <= lastShownCode ? (char)byte : 'A';
    }
    return juce::String (text);
}

void StsFile::setRecordName (int n, const juce::String& name)
{
    auto* record = recordBytes (n);
    if (record == nullptr)
        return;
    for (int j = 0; j < nameBytes; ++j)
    {
        // The code is tested before it is narrowed to a byte: 321 becomes a space, whereas
        // narrowing first would turn it into 65, an "A". The name "Bass" is followed by 12 spaces.
        const auto c = j < name.length() ? (int)name[j] : (int)space;
        record[nameOffset + j] = c >= firstStoredCode && c <= lastStoredCode ? (juce::uint8)c : space;
    }
}

int StsFile::recordCategory (int n) const
{
    const auto* record = recordBytes (n);
    // 0 is also a real category, so the result does not tell a missing record from one in category
    // 0.
    return record != nullptr ? record[categoryOffset] : 0;
}

void StsFile::setRecordCategory (int n, int value)
{
    // Only the low byte is kept: 256 is stored as 0.
    if (auto* record = recordBytes (n))
        record[categoryOffset] = (juce::uint8) (value & 0xff);
}

juce::MemoryBlock StsFile::recordAt (int n) const
{
    const auto* record = recordBytes (n);
    return record != nullptr ? juce::MemoryBlock (record, (size_t)recordSize) : juce::MemoryBlock();
}

void StsFile::removeRecord (int n)
{
    // Every later record moves down by one index, so rowTable and selectedRecord no longer fit
    // until the rows are rebuilt.
    if (recordBytes (n) != nullptr)
        libraryBlock.removeSection ((size_t)n * recordSize, (size_t)recordSize);
}

void StsFile::appendRecordIfNew (const juce::MemoryBlock& record)
{
    if (record.getSize() == (size_t)recordSize && !containsRecord (libraryBlock, record))
        libraryBlock.append (record.getData(), record.getSize());
}

//==============================================================================
bool StsFile::addProgram (const juce::String& name, const juce::MemoryBlock& program)
{
    if (program.getSize() != (size_t)recordSize)
        return false;

    // The name goes into a copy before the search, because the comparison covers the name bytes
    // too: the same program under another name counts as new.
    TVI_Program named;
    named.setImage (program);
    named.setName (name);
    const auto record = named.getImageBlock();

    const auto existing = indexOfRecord (record);
    if (existing >= 0)
    {
        // Nothing joins the library: the equal record is shown selected, but
        // not reported, so nothing is applied in place of the current program.
        markRecord (existing);
        return false;
    }
    appendRecordIfNew (record);

    // The new record is the last of its category, so the last row is it.
    rebuildRows (filterMode);
    // With the filter on another category the table lacks the new record, and its last row would
    // be some other program; then nothing is selected.
    if (rowCount > 0 && (filterMode == 0 || bytesOf (record)[categoryOffset] == chosenCategory))
        selectRecordRow (rowCount - 1);
    return true;
}

bool StsFile::markRecord (int record)
{
    // Rows and record numbers differ while the filter is on, so the row has to be looked up.
    const auto row = rowTable.indexOf (record);
    if (row < 0)
        return false;
    selectedRow = row;
    selectedRecord = record;
    scrollToRow (row, true);
    repaint();
    return true;
}

int StsFile::indexOfRecord (const juce::MemoryBlock& record) const
{
    if (record.getSize() != (size_t)recordSize)
        return -1;
    const auto count = recordCount();
    for (int n = 0; n < count; ++n)
        if (sameRecord (recordBytes (n), bytesOf (record)))
            return n;
    return -1;
}

void StsFile::deleteSelected()
{
    if (selectedRow < 0 || recordBytes (selectedRecord) == nullptr)
        return;
    removeRecord (selectedRecord);
    // Passes the present filter on, so deleting from a category's list keeps that category
    // showing.
    rebuildRows (filterMode);
}

void StsFile::clearLibrary()
{
    libraryBlock.reset();
    // Goes back to showing all records; the staging block is not touched.
    rebuildRows (0);
}

void StsFile::rebuildRows (int mode)
{
    // Any mode other than 1 counts as 0.
    filterMode = mode == 1 ? 1 : 0;
    rowTable.clearQuick();
    resetView();

    const auto count = recordCount();
    // With categories 3, 5, 3 and chosenCategory 3 the table becomes 0, 2: row 1 shows record 2.
    rowTable.ensureStorageAllocated (count);
    for (int i = 0; i < count; ++i)
        if (filterMode == 0 || recordBytes (i)[categoryOffset] == chosenCategory)
            rowTable.add (i);
    rowCount = rowTable.size();
    repaint();
    // Comes last because it notifies the listeners, who then find the finished rows and counts.
    countCategories();
}

void StsFile::countCategories()
{
    categoryCounters.fill (0);
    // Goes through the whole library whatever the filter, so the counts can add up to more than
    // the rows shown.
    const auto count = recordCount();
    for (int i = 0; i < count; ++i)
    {
        // A byte of 30 or more stays in the record but is counted nowhere.
        const auto category = recordBytes (i)[categoryOffset];
        // Also keeps the index inside the 30 counters.
        if (category < numCounters)
            ++categoryCounters[category];
    }
    // The event carries a fixed argument, not a count; listeners read categoryCounters themselves.
    notifyListeners (countsEvent, countsEventArg);
}

void StsFile::selectRecordRow (int row)
{
    if (!juce::isPositiveAndBelow (row, rowCount))
        return;
    selectedRow = row;
    selectedRecord = rowTable[row];
    repaint();
    // Sends the record number, not the row, and does so again when the row was selected already.
    notifyListeners (rowSelectedEvent, selectedRecord);
}

//==============================================================================
std::vector<LibListView::RowContent> StsFile::readRows (int first, int count) const
{
    std::vector<RowContent> rows;
    // A negative count would turn into a huge size_t here; the loop below simply does not run for
    // one.
    rows.reserve ((size_t)juce::jmax (0, count));
    for (int row = first; row < first + count; ++row)
    {
        // The range asked for must lie within the table: a juce::Array gives 0 for an index
        // outside it, which would show record 0.
        const auto record = rowTable[row];
        rows.push_back ({recordName (record), recordCategory (record)});
    }
    return rows;
}

void StsFile::rowPressed (int row, const juce::MouseEvent& e)
{
    // The view does not scroll.
    if (!e.mods.isRightButtonDown())
    {
        selectRecordRow (row);
        return;
    }
    // A right click marks the row for RENAME and DELETE and loads nothing.
    if (!juce::isPositiveAndBelow (row, rowCount))
        return;
    selectedRow = row;
    selectedRecord = rowTable[row];
    repaint();
    notifyListeners (rowMarkedEvent, selectedRecord);
}

void StsFile::notifySelection()
{
    notifyListeners (rowSelectedEvent, selectedRecord);
}

void StsFile::notifyDoubleClick()
{
    juce::Array<StsFileListener*> toTell;
    {
        const juce::ScopedLock sl (listenerLock);
        toTell = listeners;
    }
    for (int i = toTell.size(); --i >= 0;)
        toTell.getUnchecked (i)->stsFileDoubleClicked (0, 0);
}

//==============================================================================
void StsFile::stageRecords (const juce::MemoryBlock& data, int start)
{
    // Emptied before the size test, so a source that is too short leaves nothing for commitStaged.
    // For the same reason data must not be stagingBlock itself.
    stagingBlock.reset();
    // Unsigned sizes: fewer than start + 4096 bytes hold no record.
    if (start < 0 || data.getSize() < (size_t)start + (size_t)recordSize)
        return;

    // In a library file of two records, 8218 bytes, start is 13: 8205 / 4096 gives 2, and the 13
    // bytes left over are the tail marker.
    const auto n = (data.getSize() - (size_t)start) / (size_t)recordSize;
    const auto* first = bytesOf (data) + start;
    RecordSet staged (n);
    // Overwrites instead of appending. The stream may reserve more than it needs and trims the
    // block when it is destroyed, so stagingBlock has its right size only once this method
    // returns.
    juce::MemoryOutputStream out (stagingBlock, false);
    for (size_t j = 0; j < n; ++j)
    {
        const auto* record = first + j * recordSize;
        if (staged.insert (record))
            out.write (record, (size_t)recordSize);
    }
}

void StsFile::stageBank (const Bank_Program& holder, int count)
{
    // Sized once: appending slot by slot would copy the block at each one.
    juce::MemoryBlock block ((size_t)juce::jmax (0, count) * recordSize);
    for (int j = 0; j < count; ++j)
        block.copyFrom (holder.readSlot (j).getData(), j * recordSize, (size_t)recordSize);
    // Slots with equal contents collapse into one record here, so fewer than count may be staged.
    stageRecords (block, 0);
}

void StsFile::stageBank (MidiCntrState& link, int bank, int count)
{
    juce::MemoryBlock block;
    {
        // The lock covers the copying only; the hashing and comparing run after it is released.
        const auto store = link.lockStore();
        if (juce::isPositiveAndBelow (bank, store->bankHolders.size()))
        {
            block.setSize ((size_t)juce::jmax (0, count) * recordSize);
            for (int j = 0; j < count; ++j)
                block.copyFrom (store->bankHolders[bank]->readSlot (j).getData(), j * recordSize, (size_t)recordSize);
        }
    }
    // A bank number out of range leaves the block empty, and this call then just clears the
    // staging area.
    stageRecords (block, 0);
}

void StsFile::stageDumps (const TVI_Program& collector)
{
    Bank_Program holder ({}, FileMan::slotsPerBankFile);
    holder.loadSyxBank (collector.image);
    // Stages the first dumpCount slots only, so the rest of the holder adds no records.
    stageBank (holder, collector.dumpCount);
}

FileOutcome StsFile::browseAndStageBankFile()
{
    // Done before the dialog opens, so cancelling leaves nothing from an earlier staging to be
    // committed.
    stagingBlock.reset();
    const juce::Component::SafePointer<StsFile> self (this);
    // The order in the test below matters: self is looked at after the dialog has returned, and no
    // member may be touched once it is null.
    FileMan files;
    // The list may go while the dialog is open (the editor closed).
    if (!files.browseForFile (FileMan::openMode, FileMan::bankFileKind, {}) || self == nullptr)
        return FileOutcome::cancelled();
    if (!files.loadSysexBankFile (files.chosenFile.getFullPathName()))
        return FileOutcome::refused ("No program dump in " + files.chosenFile.getFileName());
    stageDumps (*files.program);
    return FileOutcome::done();
}

void StsFile::commitStaged (bool append)
{
    // Applies to replacing as well: with nothing staged, the library is kept rather than emptied.
    if (recordCount (stagingBlock) < 1)
        return;
    if (!append)
        libraryBlock.reset();
    // Staged records are not compared with those in the library. The staging block stays filled,
    // so a second call would commit the same records again.
    libraryBlock.append (stagingBlock.getData(), (size_t)recordCount (stagingBlock) * recordSize);
    rebuildRows (0);
}

//==============================================================================
juce::MemoryBlock StsFile::libraryHeaderMarker()
{
    return markerBlock (headMarkerText);
}

juce::MemoryBlock StsFile::libraryTrailerMarker()
{
    return markerBlock (tailMarkerText);
}

std::optional<juce::MemoryBlock> StsFile::readLibraryFile (const juce::String& path)
{
    // juce::File expects an absolute path, so a relative one is turned away before a File is made
    // from it.
    if (!juce::File::isAbsolutePath (path))
        return std::nullopt;
    return SettingsFolder::readWholeFile (juce::File (path), maxLibraryFileSize);
}

FileOutcome StsFile::loadLibraryFile (const juce::String& path)
{
    stagingBlock.reset();
    const auto name = juce::File::isAbsolutePath (path) ? juce::File (path).getFileName() : path;
    const auto content = readLibraryFile (path);
    if (!content)
        return FileOutcome::refused ("Cannot read " + name);

    if (startsWith (*content, libraryHeaderMarker()))
    {
        stageRecords (*content, markerLength);
        // A library file without a whole record is refused here, even the two bare markers that
        // loadLibraryData accepts as an empty library.
        return recordCount (stagingBlock) > 0 ? FileOutcome::done() : FileOutcome::refused ("No program in " + name);
    }

    // The library dialog offers bank files too: read without the marker as
    // records, a bank file would be garbage. Its dumps are what it holds.
    TVI_Program collector;
    // The size is tested first, so a file over the limit is not scanned for dumps.
    if (content->getSize() > (size_t)FileMan::maxSysExFileSize ||
        collector.collectProgramDumps (ByteArray (bytesOf (*content), (int)content->getSize())) == 0)
        return FileOutcome::refused ("Not a library or bank file: " + name);
    stageDumps (collector);
    return FileOutcome::done();
}

FileOutcome StsFile::loadLibraryData (const juce::MemoryBlock& file)
{
    // Without the marker the records would be taken 13 bytes off.
    if (!startsWith (file, libraryHeaderMarker()))
        return FileOutcome::refused ("Not a library file");
    // Cannot wrap below zero, since the marker test has shown that the file has at least 13 bytes.
    const auto n = (file.getSize() - (size_t)markerLength) / (size_t)recordSize;
    if (n < 1 && file == emptyLibraryFile())
    {
        // An emptied library, kept as such.
        libraryBlock.reset();
        return FileOutcome::done();
    }
    if (n < 1)
        return FileOutcome::refused ("The library file holds no program");
    // Copies whole records only: a file of 4122 bytes gives n = 1 and bytes 13 to 4108, which
    // leaves the tail marker out.
    libraryBlock.replaceAll (bytesOf (file) + markerLength, n * (size_t)recordSize);
    return FileOutcome::done();
}

juce::MemoryBlock StsFile::emptyLibraryFile()
{
    auto file = libraryHeaderMarker();
    file.append (libraryTrailerMarker().getData(), (size_t)markerLength);
    return file;
}

juce::MemoryBlock StsFile::buildLibraryFile() const
{
    const auto count = recordCount();
    if (count < 1)
        return {};
    const auto records = (size_t)count * recordSize;
    // For two records that is 8218 bytes: head marker at 0, records from 13, tail marker from
    // 8205.
    juce::MemoryBlock file (2 * (size_t)markerLength + records);
    file.copyFrom (libraryHeaderMarker().getData(), 0, (size_t)markerLength);
    file.copyFrom (libraryBlock.getData(), markerLength, records);
    file.copyFrom (libraryTrailerMarker().getData(), (int)(markerLength + records), (size_t)markerLength);
    return file;
}

bool StsFile::writeLibraryFile (const juce::String& path)
{
    if (!juce::File::isAbsolutePath (path))
        return false;
    // The whole file is built in memory before the one on disk is touched.
    const auto file = buildLibraryFile();
    if (file.isEmpty())
        return false;
    return SettingsFolder::writeFileAtomically (juce::File (path), file.getData(), file.getSize());
}

FileOutcome StsFile::saveLibraryAs()
{
    // Asked before the dialog, so the user does not choose a name for a file that would not be
    // written.
    if (recordCount() < 1)
        return FileOutcome::refused ("The library is empty");
    // Tells after the dialog whether this list still exists; writeLibraryFile reads its records.
    const juce::Component::SafePointer<StsFile> self (this);
    FileMan files;
    if (!files.browseForFile (FileMan::saveMode, FileMan::librarySaveKind, proposedLibraryName) || self == nullptr)
        return FileOutcome::cancelled();
    if (!writeLibraryFile (files.chosenFile.getFullPathName()))
        return FileOutcome::failed ("Could not write " + files.chosenFile.getFileName());
    return FileOutcome::done();
}
