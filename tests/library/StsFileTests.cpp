// The library store: records, names, rows and counts, staging and
// committing, and the library file.
#include "LibraryTestSupport.h"
#include "core/FileReadCounter.h"
#include "core/ProcessorTestSupport.h"
#include "core/SettingsFolder.h"
#include "library/FileChooserHook.h"
#include "library/FileMan.h"
#include "library/StsFile.h"

#include <gtest/gtest.h>
#include <numeric>

namespace sts_file_tests
{
namespace
{
using namespace vorlix::test;
using Event = std::pair<int, int>;
constexpr int slotSize = ProgramImage::size;
constexpr int categoryOffset = ProgramImage::categoryOffset;
constexpr int nameOffset = ProgramImage::nameOffset;

struct Recorder : StsFileListener
{
    void stsFileEvent (int code, int arg) override { events.emplace_back (code, arg); }
    void stsFileDoubleClicked (int, int) override {}
    // Hands over the events and empties the list, so a check sees just what happened since the
    // previous take().
    std::vector<Event> take() { return std::exchange (events, {}); }
    std::vector<Event> events;
};

// The tag decides the contents and the category replaces a single byte, so two calls with equal
// arguments give equal records, which the tests use as duplicates.
ByteArray imageOf (int tag, int category)
{
    auto image = taggedImage (tag);
    image.set (categoryOffset, (juce::uint8)category);
    return image;
}

// Records stand one after another with no header or gap, which is the layout of both the library
// and the staging block.
juce::MemoryBlock recordsOf (std::initializer_list<ByteArray> images)
{
    juce::MemoryBlock block;
    for (const auto& image : images)
        block.append (image.begin(), (size_t)image.size());
    return block;
}

// The markers are spelled out here instead of being taken from the store, so the tests hold the
// store to the format. Each is 13 bytes, with the bracket last in the opening one and first in the
// closing one.
juce::MemoryBlock libraryFileOf (const juce::MemoryBlock& records)
{
    juce::MemoryBlock file;
    file.append ("PX______Libr>", 13);
    file.append (records.getData(), records.getSize());
    file.append ("<PX______Libr", 13);
    return file;
}

// Everything of the store a refusal must leave, listeners' view included.
struct StoreState
{
    juce::MemoryBlock library, staging;
    juce::Array<int> rows;
    int selectedRow, selectedRecord, filterMode;

    static StoreState of (const StsFile& s)
    {
        // The values are matched to the fields by position. The last three are all int, so
        // swapping two of them would compile and compare wrongly.
        return {s.libraryBlock, s.stagingBlock, s.rowTable, s.selectedRow, s.selectedRecord, s.filterMode};
    }
    bool operator== (const StoreState& o) const
    {
        return sameBlock (library, o.library) && sameBlock (staging, o.staging) && rows == o.rows &&
               selectedRow == o.selectedRow && selectedRecord == o.selectedRecord && filterMode == o.filterMode;
    }
};

//==============================================================================
TEST (LibraryStore, AddingAProgramCountsThenSelectsIt)
{
    StsFile store;
    Recorder listener;
    store.addListener (&listener);
    store.addListener (&listener); // once only

    store.addProgram ("Bass", blockOf (imageOf (1, 9)));
    store.addProgram ("Pad", blockOf (imageOf (2, 2)));
    EXPECT_EQ (store.recordCount(), 2);
    EXPECT_EQ (store.recordName (1), "Pad             ");
    // Each addition reports 202 before 201. Had the second addListener counted, every pair would
    // appear doubled.
    EXPECT_EQ (listener.take(), (std::vector<Event>{{202, 100}, {201, 0}, {202, 100}, {201, 1}}));
    EXPECT_EQ (store.selectedRow, 1);
    EXPECT_EQ (store.selectedRecord, 1);
    EXPECT_EQ (store.categoryCounters[9], 1);
    EXPECT_EQ (store.categoryCounters[2], 1);

    // The same program under the same name adds nothing: its own row is
    // selected, and not reported (a report would apply it), whatever was
    // selected before.
    for (const int before : {1, -1})
    {
        // One pass starts with another row selected, the other with freshly rebuilt rows, so that
        // the duplicate has to move the selection itself.
        if (before >= 0)
            store.selectRecordRow (before);
        else
            store.rebuildRows (0);
        // Selecting a row may report too; those events are dropped so that the check below sees
        // addProgram alone.
        listener.take();
        // The stored record already has "Bass" written into it, so the match must be made after
        // the name is applied to the incoming image. False tells the caller that nothing was
        // added.
        EXPECT_FALSE (store.addProgram ("Bass", blockOf (imageOf (1, 9))));
        EXPECT_EQ (store.recordCount(), 2);
        EXPECT_TRUE (listener.take().empty());
        EXPECT_EQ (store.selectedRow, 0);
        EXPECT_EQ (store.selectedRecord, 0);
    }
    // ...under another name it is another record.
    store.addProgram ("Bass 2", blockOf (imageOf (1, 9)));
    EXPECT_EQ (store.recordCount(), 3);

    // Filtered to category 5: a program of category 7 joins the library but
    // not the rows, and nothing is selected.
    store.chosenCategory = 5;
    // Mode 1 lists the records of chosenCategory, which must be set beforehand; mode 0 lists them
    // all. The records so far have categories 9, 2 and 9, so no row is left.
    store.rebuildRows (1);
    listener.take();
    store.addProgram ("Res", blockOf (imageOf (3, 7)));
    EXPECT_EQ (store.recordCount(), 4);
    EXPECT_EQ (store.rowCount, 0);
    EXPECT_EQ (store.selectedRow, -1);
    EXPECT_EQ (store.selectedRecord, -1);
    // The count is reported but no 201 follows, as a program outside the filter cannot be
    // selected.
    EXPECT_EQ (listener.take(), (std::vector<Event>{{202, 100}}));
    store.addProgram ("Soft", blockOf (imageOf (4, 5)));
    EXPECT_EQ (store.rowTable, juce::Array<int> ({4}));
    // The number sent with 201 is the record, not the row: "Soft" stands in row 0 but is record 4.
    EXPECT_EQ (listener.take(), (std::vector<Event>{{202, 100}, {201, 4}}));

    // A block that is no program adds nothing and tells nobody.
    store.addProgram ("Short", blockOf (ByteArray (taggedImage (5).begin(), 100)));
    EXPECT_EQ (store.recordCount(), 5);
    EXPECT_TRUE (listener.take().empty());

    store.removeListener (&listener);
    store.clearLibrary();
    EXPECT_TRUE (listener.take().empty());
    EXPECT_EQ (store.recordCount(), 0);
    // Clearing also drops the filter, which was still in mode 1.
    EXPECT_EQ (store.filterMode, 0);
}

TEST (LibraryStore, ListenersHearTheLastRegisteredFirst)
{
    struct Ordered : StsFileListener
    {
        Ordered (std::vector<int>& l, int i) : log (l), id (i) {}
        void stsFileEvent (int, int) override { log.push_back (id); }
        void stsFileDoubleClicked (int, int) override {}
        std::vector<int>& log;
        int id;
    };
    std::vector<int> log;
    Ordered a (log, 1), b (log, 2), c (log, 3);
    StsFile store;
    store.addListener (&a);
    store.addListener (&b);
    store.addListener (&c);
    // Code and argument do not matter here, since the listeners log just their own numbers.
    store.notifyListeners (202, 100);
    EXPECT_EQ (log, (std::vector<int>{3, 2, 1}));
}

TEST (LibraryStore, RowsFiltersAndCounts)
{
    StsFile store;
    // Assigning the block directly leaves rows and counters as they were; they follow at the next
    // rebuildRows.
    store.libraryBlock =
        recordsOf ({imageOf (1, 5), imageOf (2, 40), imageOf (3, 5), imageOf (4, 29), imageOf (5, 30)});

    store.rebuildRows (0);
    EXPECT_EQ (store.rowTable, juce::Array<int> ({0, 1, 2, 3, 4})); // byte 40 is listed under "All"
    EXPECT_EQ (store.categoryCounters[5], 2);
    // 29 and 30 mark the edge: the first still has a counter, the second has none, though both
    // records are listed in the unfiltered rows.
    EXPECT_EQ (store.categoryCounters[29], 1);
    EXPECT_EQ (std::accumulate (store.categoryCounters.begin(), store.categoryCounters.end(), 0),
               3); // 30 and 40 counted nowhere

    store.chosenCategory = 5;
    store.rebuildRows (1);
    EXPECT_EQ (store.rowTable, juce::Array<int> ({0, 2}));
    store.selectRecordRow (1);
    // Rows and records part ways under a filter: row 1 shows record 2.
    EXPECT_EQ (store.selectedRecord, 2);

    // Deleting removes the selected record and keeps the filter.
    store.deleteSelected();
    EXPECT_EQ (store.recordCount(), 4);
    // The deleted record was the second of category 5, so record 0 is the one row left, and the
    // later records move down by one.
    EXPECT_EQ (store.rowTable, juce::Array<int> ({0}));
    EXPECT_EQ (store.selectedRow, -1);
    const auto before = StoreState::of (store);
    store.deleteSelected(); // nothing selected
    // One row is left, so 1 is just past the end. Such rows are ignored, as -1 is.
    store.selectRecordRow (1);
    store.selectRecordRow (-1);
    EXPECT_TRUE (StoreState::of (store) == before);
}

TEST (LibraryStore, NamesAndCategoriesOfRecords)
{
    StsFile store;
    auto image = imageOf (1, 3);
    // Twenty bytes are written, four more than a name has. The X lies beyond the sixteenth
    // character and must not show in recordName.
    for (int j = 0; j < 20; ++j)
        image.set (nameOffset + j, (juce::uint8) "Sweep Pad         X"[j]);
    image.set (nameOffset + 2, 0);   // shown as "A"
    image.set (nameOffset + 3, 200); // too
    image.set (nameOffset + 4, 127); // shown as it is
    store.libraryBlock = blockOf (image);

    EXPECT_EQ (store.recordName (0), juce::String ("SwAA") + juce::String::charToString (127) + " Pad       ");
    EXPECT_EQ (store.recordCategory (0), 3);

    // 20 characters keep their first 16; an accented letter (code 233)
    // becomes a space; codes 20-159 stay as they are; 211-214 keep theirs.
    const auto tail = ByteArray (image.begin() + nameOffset + 16, 4);
    store.setRecordName (0, juce::String ("Caf") + juce::String::charToString (0xe9) +
                                juce::String::charToString (0x14) + "_Lead_Twenty_Ch");
    // Three letters, the space for the accent, the byte 0x14 and eleven characters of the rest
    // make 16.
    EXPECT_EQ (store.recordName (0), "Caf A_Lead_Twent");
    // recordName shows this byte as "A", but that is for display alone; the record keeps 0x14.
    EXPECT_EQ (store.recordAt (0)[nameOffset + 4], 0x14);
    EXPECT_EQ (ByteArray (static_cast<const juce::uint8*> (store.recordAt (0).getData()) + nameOffset + 16, 4), tail);
    store.setRecordName (0, "Hi");
    // A shorter name is filled up with spaces, so nothing of the longer one before it remains.
    EXPECT_EQ (store.recordName (0), "Hi              ");
    // The category is one byte: 0x119 (281) keeps its low eight bits, 0x19 (25).
    store.setRecordCategory (0, 0x119);
    EXPECT_EQ (store.recordCategory (0), 0x19);

    // Outside the library nothing is read or changed.
    const auto before = store.libraryBlock;
    // The library holds one record, so 1 is the first number past its end.
    for (const int n : {-1, 1, 1000})
    {
        EXPECT_EQ (store.recordName (n), "");
        EXPECT_EQ (store.recordCategory (n), 0);
        EXPECT_TRUE (store.recordAt (n).isEmpty());
        store.setRecordName (n, "X");
        store.setRecordCategory (n, 4);
        store.removeRecord (n);
    }
    EXPECT_EQ (store.libraryBlock, before);
}

//==============================================================================
TEST (LibraryStore, StagingCollapsesDuplicatesAndCommitsInOrder)
{
    StsFile store;
    const auto a = imageOf (1, 1), b = imageOf (2, 1), c = imageOf (3, 2);

    // Duplicates within the source stage once; a partial record is ignored.
    auto source = recordsOf ({a, b, a, c, b});
    source.append ("partial", 7);
    store.stageRecords (source, 0);
    // The first occurrence of each record keeps its place: a, b, a, c, b becomes a, b, c.
    EXPECT_EQ (store.stagingBlock, recordsOf ({a, b, c}));

    // Records alike in name and category but for one late byte are not duplicates.
    auto lateDifference = a;
    // Flipping one bit guarantees a different value in byte 4095 whatever it was, so the
    // comparison must run to the very end of the record.
    lateDifference.set (slotSize - 1, (juce::uint8) (a[slotSize - 1] ^ 1));
    store.stageRecords (recordsOf ({a, lateDifference, a}), 0);
    EXPECT_EQ (store.stagingBlock, recordsOf ({a, lateDifference}));

    // An empty staging commits nothing, whatever the mode.
    store.libraryBlock = recordsOf ({c});
    store.stageRecords ({}, 0);
    // False asks for a replacement, which would wipe the library if an empty staging were taken
    // literally.
    store.commitStaged (false);
    EXPECT_EQ (store.libraryBlock, recordsOf ({c}));

    // Appending is not checked against the library; replacing is whole.
    store.stageRecords (recordsOf ({c, a}), 0);
    store.commitStaged (true);
    EXPECT_EQ (store.libraryBlock, recordsOf ({c, c, a}));
    // The rows already follow the commit, with no call to rebuildRows in between.
    EXPECT_EQ (store.rowCount, 3);
    EXPECT_EQ (store.stagingBlock, recordsOf ({c, a})); // kept until the next staging
    // No new staging is needed: the two records kept from the last one now replace all three.
    store.commitStaged (false);
    EXPECT_EQ (store.libraryBlock, recordsOf ({c, a}));
}

TEST (LibraryStore, StagingABankReadsZerosWhereTheHolderIsShort)
{
    StsFile store;
    Bank_Program holder ("User 1", 16);
    holder.writeSlot (0, taggedImage (1));
    holder.writeSlot (1, taggedImage (2));
    holder.writeSlot (2, taggedImage (1));
    store.stageBank (holder, 16);
    // Slot 2 repeats slot 0 and is dropped. Slots 3 to 15 were never written; their 13 zero
    // records collapse into one.
    EXPECT_EQ (store.stagingBlock, recordsOf ({taggedImage (1), taggedImage (2), repeated (0, slotSize)}));

    SimulatorProcessor s;
    {
        // The inner braces release the store before stageBank reads the same bank through the
        // link.
        const auto held = s.link().lockStore();
        for (int slot = 0; slot < 16; ++slot)
            held->bankHolders[31]->writeSlot (slot, taggedImage (slot % 4));
    }
    store.stageBank (s.link(), 31, 16);
    EXPECT_EQ (store.stagingBlock, recordsOf ({taggedImage (0), taggedImage (1), taggedImage (2), taggedImage (3)}));
    // An index past the banks empties the staging, rather than leaving the four records of the
    // previous call to be committed by mistake.
    store.stageBank (s.link(), 32, 16);
    EXPECT_TRUE (store.stagingBlock.isEmpty());
}

//==============================================================================
// Library files.

TEST (LibraryFile, ReaderTable)
{
    const auto one = imageOf (1, 4), two = imageOf (2, 5);
    const auto marked = [] (const juce::MemoryBlock& rest)
    {
        // Adds the opening marker alone, so the cases built with it show that the closing one is
        // not required.
        juce::MemoryBlock file ("PX______Libr>", 13);
        file.append (rest.getData(), rest.getSize());
        return file;
    };
    const auto zeros = [] (size_t n) { return juce::MemoryBlock (n, true); };
    ByteArray bank;
    for (int s = 0; s < 16; ++s)
        bank.addArray (packProgramDump (imageOf (10 + s, s), 0, s));

    // Two readers are held against the same bytes. One stages and drops duplicates, the other
    // fills the library and keeps them, hence the separate counts.
    struct Case
    {
        const char* what;
        juce::MemoryBlock file;
        int staged;    // records loadLibraryFile stages
        int asLibrary; // records loadLibraryData takes; -1 refused
        juce::MemoryBlock records;
    };
    // The smallest library file is 13 + 4096 = 4109 bytes. With 4095 zeros after the marker, 4108
    // in all, it is one byte short of a record and is refused.
    const Case cases[] = {
        {"0 bytes", {}, 0, -1, {}},
        {"12 bytes", zeros (12), 0, -1, {}},
        {"13 bytes, the marker alone", marked ({}), 0, -1, {}},
        {"4,108 bytes", marked (zeros (4095)), 0, -1, {}},
        {"a marked 4,109 bytes", marked (recordsOf ({one})), 1, 1, recordsOf ({one})},
        {"a record twice: staged once, loaded twice", libraryFileOf (recordsOf ({one, two, one})), 2, 3,
         recordsOf ({one, two, one})},
        {"records without the marker", recordsOf ({one, two, one, two}), 0, -1, {}},
        {"a 16-dump bank file", blockOf (bank), 16, -1, {}},
    };

    const auto earlier = recordsOf ({imageOf (9, 9)});
    for (const auto& c : cases)
    {
        // Every case is written under the library's extension, the bank file too, so its dumps
        // must be recognised by content.
        const auto file = writeTestFile ("library.vire5_lib", bytesOfBlock (c.file));

        StsFile store;
        store.libraryBlock = earlier;
        // Something is staged beforehand, so a count of 0 shows that a refused file clears the
        // staging.
        store.stageRecords (recordsOf ({two}), 0);
        const auto outcome = store.loadLibraryFile (file.getFullPathName());
        EXPECT_EQ (StsFile::recordCount (store.stagingBlock), c.staged) << c.what;
        EXPECT_EQ (outcome.wasDone(), c.staged > 0) << c.what;
        // Loading a file this way goes no further than staging; the library changes at a commit.
        EXPECT_EQ (store.libraryBlock, earlier) << c.what;
        if (!outcome.wasDone())
        {
            EXPECT_TRUE (outcome.message.isNotEmpty()) << c.what;
        }

        // The LOAD menu's reader: from offset 13, without a marker test.
        store.stageRecords (c.file, 13);
        // Refused files are left out because this reader takes them as they come: four records
        // without a marker, read from byte 13, give 4 * 4096 - 13 = 16371 bytes, or three shifted
        // records. In a proper file the 13 bytes of the closing marker are a partial record and
        // ignored.
        if (c.asLibrary > 0)
        {
            EXPECT_EQ (StsFile::recordCount (store.stagingBlock), c.staged) << c.what;
        }

        // The default library's reader.
        const auto before = StoreState::of (store);
        const auto loaded = store.loadLibraryData (c.file);
        EXPECT_EQ (loaded.wasDone(), c.asLibrary > 0) << c.what;
        if (c.asLibrary > 0)
            EXPECT_EQ (store.libraryBlock, c.records) << c.what;
        else
            EXPECT_TRUE (StoreState::of (store) == before) << c.what;
    }

    // The bank file's programs in its order, through a bank holder.
    StsFile store;
    ASSERT_TRUE (store.loadLibraryFile (writeTestFile ("bank.vire5_bank", bank).getFullPathName()).wasDone());
    for (int s = 0; s < 16; ++s)
        EXPECT_EQ (ByteArray (static_cast<const juce::uint8*> (store.stagingBlock.getData()) + s * slotSize, slotSize),
                   imageOf (10 + s, s));

    // Missing, a folder, a relative path: nothing.
    for (const auto& path : {testHome().getChildFile ("missing").getFullPathName(), testHome().getFullPathName(),
                             juce::String ("x.vire5_lib")})
    {
        // Staged anew for each path, so the empty staging below is the work of this very refusal.
        store.stageRecords (recordsOf ({one}), 0);
        EXPECT_EQ (store.loadLibraryFile (path).kind, FileOutcome::Kind::refused);
        EXPECT_TRUE (store.stagingBlock.isEmpty());
    }
}

TEST (LibraryFile, ThreeRecordsRoundTripThroughTheirFile)
{
    StsFile store;
    // The first and third records are equal on purpose: writing a library must not collapse
    // duplicates as staging does.
    store.libraryBlock = recordsOf ({imageOf (1, 1), imageOf (2, 2), imageOf (1, 1)});
    const auto path = testHome().getChildFile ("lib").getChildFile ("three.vire5_lib");
    ASSERT_TRUE (store.writeLibraryFile (path.getFullPathName()));

    const auto bytes = fileBytes (path);
    // 13 + 3 * 4096 + 13 = 12314 bytes.
    ASSERT_EQ (bytes.size(), 12314);
    EXPECT_EQ (juce::String::fromUTF8 ((const char*)bytes.begin(), 13), "PX______Libr>");
    EXPECT_EQ (juce::String::fromUTF8 ((const char*)bytes.end() - 13, 13), "<PX______Libr");
    EXPECT_EQ (blockOf (bytes), libraryFileOf (store.libraryBlock));

    StsFile other;
    // Read back with loadLibraryData, because loadLibraryFile would stage the repeated record once
    // and return two.
    ASSERT_TRUE (other.loadLibraryData (blockOf (bytes)).wasDone());
    EXPECT_EQ (other.libraryBlock, store.libraryBlock);
}

TEST (LibraryFile, AnEmptyLibraryWritesNothing)
{
    const auto existing = testHome().getChildFile ("default_Lib.vire5_lib");
    const auto old = bytesOfBlock (libraryFileOf (recordsOf ({imageOf (1, 1)})));
    ASSERT_TRUE (existing.replaceWithData (old.begin(), (size_t)old.size()));
    const auto absent = testHome().getChildFile ("absent.vire5_lib");

    StsFile store;
    // With no records the result is empty, not a pair of markers around nothing.
    EXPECT_TRUE (store.buildLibraryFile().isEmpty());
    EXPECT_FALSE (store.writeLibraryFile (existing.getFullPathName()));
    EXPECT_FALSE (store.writeLibraryFile (absent.getFullPathName()));
    // The refusal comes before the file is touched, so a library saved earlier is not lost to an
    // empty one.
    EXPECT_EQ (fileBytes (existing), old);
    EXPECT_FALSE (absent.exists());

    // Save-as of an empty library does not even ask.
    FileChooserHook::ScopedScript user ({absent});
    EXPECT_EQ (store.saveLibraryAs().kind, FileOutcome::Kind::refused);
    EXPECT_TRUE (user.requests.empty());
    EXPECT_FALSE (absent.exists());
}

TEST (LibraryFile, SaveAsProposesUntitledAndReportsAFailedWrite)
{
    StsFile store;
    store.libraryBlock = recordsOf ({imageOf (1, 1), imageOf (2, 2), imageOf (3, 3)});
    const auto folder = testHome().getChildFile ("saved");
    folder.createDirectory();

    // The answers in order: a name without an extension, an empty File for a cancelled dialog, and
    // the file written by the first save.
    FileChooserHook::ScopedScript user (
        {folder.getChildFile ("Mine"), juce::File(), folder.getChildFile ("Mine.vire5_lib")});
    ASSERT_TRUE (store.saveLibraryAs().wasDone());
    EXPECT_EQ (user.requests[0], (FileChooserHook::Request{true, "Save VIRE 5 Program Library", "*.vire5_lib",
                                                           SettingsFolder::file ("Untitled")}));
    // The extension is added to the chosen "Mine".
    const auto saved = folder.getChildFile ("Mine.vire5_lib");
    EXPECT_EQ (blockOf (fileBytes (saved)), store.buildLibraryFile());

    EXPECT_EQ (store.saveLibraryAs().kind, FileOutcome::Kind::cancelled);

    const auto old = fileBytes (saved);
    // Different contents from the file on disk, so that a partly finished overwrite would show in
    // the last comparison.
    store.libraryBlock = recordsOf ({imageOf (4, 4)});
    {
        // Writing fails while this object lives. It ends with the block, before the file is read
        // back.
        const FileSizeLimit limit;
        const auto outcome = store.saveLibraryAs();
        EXPECT_EQ (outcome.kind, FileOutcome::Kind::failed);
        EXPECT_TRUE (outcome.message.contains ("Mine.vire5_lib"));
    }
    // A failed save leaves the previous file whole, so the new contents cannot have been written
    // over it in place.
    EXPECT_EQ (fileBytes (saved), old);
}

TEST (LibraryFile, BankFilesStagedThroughTheirDialog)
{
    ByteArray bank;
    for (int s = 0; s < 3; ++s)
        bank.addArray (packProgramDump (imageOf (s, s), 7, s));
    bank.addArray (packProgramDump (imageOf (0, 0), 7, 3)); // a repeat stages once
    const auto bankFile = writeTestFile ("three.syx", bank);
    // 5000 equal bytes contain no complete dump, so the file can be read but yields no programs.
    const auto noDumps = writeTestFile ("none.syx", repeated (0xf0, 5000));

    StsFile store;
    FileChooserHook::ScopedScript user ({bankFile, juce::File(), noDumps});
    ASSERT_TRUE (store.browseAndStageBankFile().wasDone());
    // The leading false asks for an open dialog, and no file is proposed.
    EXPECT_EQ (user.requests[0],
               (FileChooserHook::Request{false, "Load VIRE 5 Program Bank", "*.vire5_bank;*.syx;", {}}));
    EXPECT_EQ (store.stagingBlock, recordsOf ({imageOf (0, 0), imageOf (1, 1), imageOf (2, 2)}));

    EXPECT_EQ (store.browseAndStageBankFile().kind, FileOutcome::Kind::cancelled);
    // Cancelling also clears what the first dialog staged, so a commit afterwards would add
    // nothing.
    EXPECT_TRUE (store.stagingBlock.isEmpty());
    // The staging is filled again to show that a refused file clears it as well.
    store.stageRecords (recordsOf ({imageOf (5, 5)}), 0);
    EXPECT_EQ (store.browseAndStageBankFile().kind, FileOutcome::Kind::refused);
    EXPECT_TRUE (store.stagingBlock.isEmpty());
}

TEST (LibraryFile, AHugeFileIsRefusedUnread)
{
    const auto huge = testHome().getChildFile ("huge.vire5_lib");
    {
        juce::FileOutputStream out (huge);
        // The marker is genuine, so the refusal has to come from the size and not from the
        // contents.
        out.write ("PX______Libr>", 13);
    }
    // Extends the file to 2^31 bytes without writing them. The cast comes before the shift because
    // the result does not fit a 32-bit int. The stream above is closed by its block first.
    ASSERT_EQ (::truncate (huge.getFullPathName().toRawUTF8(), (off_t)2 << 30), 0);

    StsFile store;
    // Created before the two readers run, so that reads by either would be counted.
    const vorlix::test::FileReadCounter read (huge);
    EXPECT_EQ (store.loadLibraryFile (huge.getFullPathName()).kind, FileOutcome::Kind::refused);
    EXPECT_FALSE (StsFile::readLibraryFile (huge.getFullPathName()).has_value());
    // Zero means that not even the marker was read: the size is judged before the contents are
    // opened up.
    EXPECT_EQ (read.bytes(), 0u);
    EXPECT_TRUE (store.stagingBlock.isEmpty());
}
} // namespace
} // namespace sts_file_tests
