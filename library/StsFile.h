#pragma once

#include "core/Bank_Program.h"
#include "core/ByteArray.h"
#include "core/TVI_Program.h"
#include "library/FileOutcome.h"
#include "library/LibListView.h"
#include "library/StsFileListener.h"

#include <array>
#include <optional>

class MidiCntrState;

// The program library of the LIBRARY tab: its records, a staging area for
// records about to join it, the rows the list shows (all records or one
// category's), the count per category and the selection; it reads and
// writes library files. LibClass owns it. Message thread.
//
// A record is one 4096-byte program image; a record block holds whole
// records back to back. Library file: the head marker "PX______Libr>", the
// records in library order, the tail marker "<PX______Libr"; 26 + 4096 n
// bytes, never written without a record.
//
// Every change to the set of records rebuilds the rows, which clears the
// selection and resets the view; while a row is selected, selectedRecord is
// rowTable[selectedRow].
//
// The view (LibListView) shows the rows: a left press selects the row under
// the pointer without scrolling and reports it (201), a right press selects
// it the same way and reports 203 (the owner loads nothing), a double click
// reports stsFileDoubleClicked.
class StsFile : public LibListView
{
public:
    static constexpr int recordSize = 4096;
    static constexpr int markerLength = 13;
    static constexpr int numCounters = 30;
    static constexpr int nameBytes = 16;       // of the 20 a record reserves, the ones shown and edited
    static constexpr int createdSelected = -1; // no row selected
    static constexpr int rowSelectedEvent = 201;
    static constexpr int countsEvent = 202;
    static constexpr int rowMarkedEvent = 203; // a right click's row: selected, not loaded
    static constexpr int countsEventArg = 100;
    // 65,536 records; a larger file is refused unread.
    static constexpr juce::int64 maxLibraryFileSize = 2 * markerLength + (juce::int64)recordSize * 65536;

    StsFile();
    ~StsFile() override;

    // The column widths (only kept): clears the selection and the view.
    void setColumns (const juce::Array<int>& widths);

    void addListener (StsFileListener* listener);
    void removeListener (StsFileListener* listener);
    // stsFileEvent (code, arg) to every listener, the last registered first.
    void notifyListeners (int code, int arg);

    //==========================================================================
    // Records. n must name a record of the library (0 <= n < recordCount);
    // any other n reads an empty name, category 0 or an empty block and
    // changes nothing.
    int recordCount() const noexcept;
    static int recordCount (const juce::MemoryBlock& block) noexcept;
    // Whether the block holds a record equal to the given one in all 4096 bytes.
    static bool containsRecord (const juce::MemoryBlock& block, const juce::MemoryBlock& record);
    // Bytes 195-210, a byte outside 32-127 shown as "A".
    juce::String recordName (int n) const;
    // Cut or padded with spaces to 16 characters; a code outside 20-159 is
    // stored as a space. Bytes 211-214 keep their values.
    void setRecordName (int n, const juce::String& name);
    int recordCategory (int n) const;
    void setRecordCategory (int n, int value);
    juce::MemoryBlock recordAt (int n) const;
    void removeRecord (int n);
    // Appends a 4096-byte record unless the library holds an equal one; a
    // block of any other size is ignored.
    void appendRecordIfNew (const juce::MemoryBlock& record);

    //==========================================================================
    // The library.
    // The program under that name: the rows are rebuilt and the new (last)
    // row selected where the filter shows it (true). When an equal record
    // exists nothing is added: its row, where shown, is selected without a
    // report (false). A program of any size but 4096 bytes adds nothing.
    bool addProgram (const juce::String& name, const juce::MemoryBlock& program);
    // The first record equal to this one in all 4096 bytes, or -1.
    int indexOfRecord (const juce::MemoryBlock& record) const;
    // Selects record n's row and scrolls it into view, without a report;
    // false (nothing changes) when the rows do not show it.
    bool markRecord (int n);
    void deleteSelected();
    void clearLibrary();
    // 0: every record; 1: the records of chosenCategory. Then the counts.
    void rebuildRows (int mode);
    void countCategories();
    // Selects a row of the table and reports its record (201); the view
    // does not scroll.
    void selectRecordRow (int row);

    //==========================================================================
    // Staging. Each staging empties the staging area first; duplicates
    // within the source are staged once; bytes after the last whole record
    // are ignored.
    // The whole records of data from start on; none when fewer than
    // start + 4096 bytes.
    void stageRecords (const juce::MemoryBlock& data, int start);
    // The first count slots of a holder (zeros where it is short). The caller
    // holds whatever lock guards it: a temporary holder needs none.
    void stageBank (const Bank_Program& holder, int count);
    // Bank holder bank (0-31) of the link, copied under its store lock.
    void stageBank (MidiCntrState& link, int bank, int count);
    // The program dumps of a bank file chosen in the dialog of kind 3.
    FileOutcome browseAndStageBankFile();
    // The staged records join the library (append) or replace it; the rows
    // are rebuilt showing all records. Nothing when nothing is staged.
    void commitStaged (bool append);

    //==========================================================================
    // Files.
    // A file chosen in the library dialog (kind 4, which offers library and
    // bank files) staged: a library file's records, or, for a file without
    // the head marker, its program dumps as a bank file; any other file is
    // refused and stages nothing.
    FileOutcome loadLibraryFile (const juce::String& path);
    // A library file's bytes (the default library) as the whole library,
    // duplicates included; the two markers alone (emptyLibraryFile) are the
    // empty library. Refused, the library unchanged, without the head marker
    // or, but for that, without one whole record. The caller rebuilds the rows.
    FileOutcome loadLibraryData (const juce::MemoryBlock& file);
    // The file's bytes, empty when the library holds no record.
    juce::MemoryBlock buildLibraryFile() const;
    // Replaces the file at path with the library's file; an empty library
    // writes nothing and leaves the file as it was (false, nothing done).
    bool writeLibraryFile (const juce::String& path);
    // The dialog of kind 104 proposing "Untitled", then writeLibraryFile.
    FileOutcome saveLibraryAs();

    // The head and tail markers with no record between them: the default
    // library's file once the user has emptied the library.
    static juce::MemoryBlock emptyLibraryFile();
    static juce::MemoryBlock libraryHeaderMarker();
    static juce::MemoryBlock libraryTrailerMarker();
    // The whole file at path, or nothing (missing, not a regular file, or
    // larger than maxLibraryFileSize: unread).
    static std::optional<juce::MemoryBlock> readLibraryFile (const juce::String& path);

    //==========================================================================
    int filterMode = 0;
    std::array<int, numCounters> categoryCounters{};
    int chosenCategory = 0;
    juce::MemoryBlock libraryBlock;
    juce::MemoryBlock stagingBlock;
    juce::Array<int> columnWidths;
    // rowCount, rowTable, selectedRow and selectedRecord are the view's.

protected:
    std::vector<RowContent> readRows (int first, int count) const override;
    void rowPressed (int row, const juce::MouseEvent& e) override;
    void notifySelection() override;
    void notifyDoubleClick() override;

private:
    const juce::uint8* recordBytes (int n) const noexcept;
    juce::uint8* recordBytes (int n) noexcept;
    // The dumps a bank file's scan collected, through a temporary holder.
    void stageDumps (const TVI_Program& collector);

    juce::Array<StsFileListener*> listeners;
    juce::CriticalSection listenerLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StsFile)
};
