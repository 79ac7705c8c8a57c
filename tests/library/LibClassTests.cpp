// The LIBRARY tab: loading, the append and save questions, clearing,
// deleting, renaming and adding programs, a row making its program current,
// and the default library kept from one opening to the next.
#include "LibraryWindowTestSupport.h"
#include "controls/MenuRunner.h"
#include "core/LinkEvent.h"
#include "core/SettingsFolder.h"
#include "library/FileChooserHook.h"
#include "library/LibClass.h"

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace lib_class_tests
{
namespace
{
using namespace vorlix::test;
constexpr int rowH = 34;

struct LibraryPanel
{
    // The default library the panel opens on: the three records, whatever
    // is there already, or none.
    enum class Start
    {
        threeRecords,
        asItIs,
        noFile
    };

    explicit LibraryPanel (Start start = Start::threeRecords)
    {
        // Backups another test left would be taken for a missing file.
        if (start != Start::asItIs)
            for (const auto& f : defaultLibraryPath().getParentDirectory().findChildFiles (juce::File::findFiles, false,
                                                                                           "default_Lib backup*"))
                f.deleteFile();
        if (start == Start::threeRecords)
            writeDefaultLibrary (libraryFileBytes (defaultRecords()));
        else if (start == Start::noFile)
            defaultLibraryPath().deleteFile();
        open();
    }

    void open()
    {
        lib = std::make_unique<LibClass> (&rig.processor);
        lib->setBounds (0, 50, 1000, 528);
        lib->loadDefaultLibrary();
    }

    void close() { lib.reset(); }

    StsFile& list() { return lib->list(); }
    PopupView popup() { return PopupView::of (lib->popup()); }
    void reply (const juce::String& caption) { answer (lib->popup(), caption); }

    LibBut* button (const juce::String& caption)
    {
        for (auto* b : lib->buttons)
            if (b->caption == caption)
                return b;
        return nullptr;
    }

    void press (const juce::String& caption)
    {
        auto* b = button (caption);
        ASSERT_NE (b, nullptr) << caption;
        ASSERT_TRUE (b->isVisible()) << caption;
        mouseDown (*b, 10, 10);
    }

    // The LOAD menu answered with an item's text.
    void load (const juce::String& item)
    {
        MenuRunner::ScopedScript user (MenuRunner::choose (item));
        press ("LOAD");
        ASSERT_EQ (user.menusShown(), 1);
    }

    juce::StringArray visibleButtons()
    {
        juce::StringArray shown;
        for (auto* b : lib->buttons)
            if (b->isVisible())
                shown.add (b->caption);
        return shown;
    }

    LibraryRig rig;
    std::unique_ptr<LibClass> lib;
};

// The 16 programs of a bank as staging collects them.
juce::MemoryBlock stagedBank (LibraryRig& rig, int bank)
{
    StsFile store;
    store.stageBank (rig.link(), bank, 16);
    return store.stagingBlock;
}

//==============================================================================
TEST (LibraryPanel, OpensOnTheDefaultLibrary)
{
    LibraryPanel p;
    EXPECT_EQ (p.list().rowCount, 3);
    EXPECT_TRUE (sameBlock (p.list().libraryBlock, defaultRecords()));
    EXPECT_EQ (p.lib->categoryChooser->labels[26]->text, "Size: 3");
    EXPECT_EQ (p.lib->categoryChooser->labels[2]->text, "1");
    EXPECT_EQ (p.lib->categoryChooser->labels[3]->text, "");
    EXPECT_EQ (p.visibleButtons(), juce::StringArray ({"LOAD", "SAVE", "CLEAR ALL", "ADD CURRENT", "DONE"}));
    p.list().selectRecordRow (0);
    EXPECT_EQ (p.visibleButtons(),
               juce::StringArray ({"LOAD", "SAVE", "CLEAR ALL", "RENAME", "DELETE", "ADD CURRENT", "DONE"}));
    // A category without programs hides SAVE and CLEAR ALL; "All" shows them again.
    p.lib->categorySelected (4);
    EXPECT_EQ (p.visibleButtons(), juce::StringArray ({"LOAD", "ADD CURRENT", "DONE"}));
    EXPECT_EQ (p.lib->categoryCaption->text, "Strings");
    p.lib->categorySelected (26);
    EXPECT_EQ (p.list().rowCount, 3);
    EXPECT_EQ (p.lib->categoryCaption->text, "");
}

TEST (LibraryPanel, AnswersTable)
{
    enum class Result
    {
        unchanged,
        appended,
        replaced,
        cleared
    };
    struct Case
    {
        const char* what;
        const char* start; // "LOAD" (Load From User 1) or "CLEAR ALL"
        std::vector<const char*> replies;
        bool chooserConfirms;
        Result result;
        bool notice;
    };
    const Case cases[] = {
        {"YES appends", "LOAD", {"YES"}, false, Result::appended, false},
        {"NO, NO replaces without saving", "LOAD", {"NO", "NO"}, false, Result::replaced, false},
        {"NO, YES, saved: replaces", "LOAD", {"NO", "YES"}, true, Result::replaced, false},
        {"NO, YES, the save cancelled: nothing changes", "LOAD", {"NO", "YES"}, false, Result::unchanged, true},
        {"CANCEL changes nothing", "LOAD", {"CANCEL"}, false, Result::unchanged, false},
        {"NO, CANCEL changes nothing", "LOAD", {"NO", "CANCEL"}, false, Result::unchanged, false},
        {"CLEAR ALL, NO clears", "CLEAR ALL", {"NO"}, false, Result::cleared, false},
        {"CLEAR ALL, YES, saved: clears", "CLEAR ALL", {"YES"}, true, Result::cleared, false},
        {"CLEAR ALL, YES, the save cancelled: nothing changes", "CLEAR ALL", {"YES"}, false, Result::unchanged, true},
        {"CLEAR ALL, CANCEL changes nothing", "CLEAR ALL", {"CANCEL"}, false, Result::unchanged, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        LibraryPanel p;
        const auto saved = testHome().getChildFile ("saved").getChildFile ("Mine.vire5_lib");
        saved.deleteFile();
        FileChooserHook::ScopedScript user (c.chooserConfirms ? std::vector<juce::File>{saved}
                                                              : std::vector<juce::File>{});

        if (juce::String (c.start) == "LOAD")
        {
            p.load ("Load From User 1");
            EXPECT_EQ (p.popup().title, "Append Programs?");
            EXPECT_EQ (p.popup().buttons, juce::StringArray ({"YES", "NO", "CANCEL"}));
        }
        else
        {
            p.press (c.start);
            EXPECT_EQ (p.popup().title, "Save Current Library?");
        }
        for (const auto* reply : c.replies)
        {
            ASSERT_TRUE (p.popup().shown) << reply;
            p.reply (reply);
            if (juce::String (reply) == "NO" && juce::String (c.start) == "LOAD" && p.popup().shown)
            {
                EXPECT_EQ (p.popup().title, "Save the Current Library?");
            }
        }

        const auto staged = stagedBank (p.rig, 0);
        juce::MemoryBlock expected;
        switch (c.result)
        {
        case Result::unchanged:
            expected = defaultRecords();
            break;
        case Result::appended:
            expected = recordBlock ({defaultRecords(), staged});
            break;
        case Result::replaced:
            expected = staged;
            break;
        case Result::cleared:
            break;
        }
        EXPECT_TRUE (sameBlock (p.list().libraryBlock, expected));
        EXPECT_EQ (p.list().rowCount, StsFile::recordCount (expected));
        EXPECT_EQ (p.popup().isNotice(), c.notice) << p.popup().title;
        if (c.notice)
        {
            p.reply ("OK");
            EXPECT_FALSE (p.popup().shown);
        }
        else
        {
            EXPECT_FALSE (p.popup().shown) << p.popup().title;
        }
        // A confirmed save holds the library as it was before.
        EXPECT_EQ (saved.existsAsFile(), c.chooserConfirms);
        if (c.chooserConfirms)
        {
            EXPECT_TRUE (sameBlock (fileContent (saved), libraryFileBytes (defaultRecords())));
        }
    }
}

TEST (LibraryPanel, AFailedSaveReplacesNothingAndSaysSo)
{
    LibraryPanel p;
    const auto saved = testHome().getChildFile ("Mine.vire5_lib");
    FileChooserHook::ScopedScript user ({saved});
    p.load ("Load From Factory G");
    p.reply ("NO");
    {
        FileSizeLimit full;
        p.reply ("YES");
    }
    EXPECT_TRUE (sameBlock (p.list().libraryBlock, defaultRecords()));
    EXPECT_TRUE (p.popup().isNotice());
    EXPECT_TRUE (p.popup().title.contains ("nothing was replaced")) << p.popup().title;
}

TEST (LibraryPanel, LoadsIntoAnEmptyLibraryWithoutAQuestion)
{
    LibraryPanel p (LibraryPanel::Start::noFile);
    EXPECT_EQ (p.list().rowCount, 0);
    EXPECT_EQ (p.visibleButtons(), juce::StringArray ({"LOAD", "ADD CURRENT", "DONE"}));
    p.load ("Load From Factory 1");
    EXPECT_FALSE (p.popup().shown);
    EXPECT_TRUE (sameBlock (p.list().libraryBlock, stagedBank (p.rig, 16)));

    // Preset bank import: the 128 host programs, repeated ones once.
    p.load ("Import from FX Preset Bank");
    EXPECT_EQ (p.popup().title, "Append Programs?");
    p.reply ("NO");
    p.reply ("NO");
    StsFile hostStore;
    juce::MemoryBlock hostPrograms;
    for (int n = 0; n < 128; ++n)
        hostPrograms.append (p.rig.hostSlot (n).getData(), 4096);
    hostStore.stageRecords (hostPrograms, 0);
    EXPECT_TRUE (sameBlock (p.list().libraryBlock, hostStore.stagingBlock));
}

TEST (LibraryPanel, LibraryAndBankFilesFromTheLoadMenu)
{
    LibraryPanel p;
    const auto extra = writeTestFile ("extra.vire5_lib",
                                      bytesOfBlock (libraryFileBytes (recordBlock ({namedRecord (40, "Extra", 1)}))));
    const auto foreign =
        writeTestFile ("notes.txt", bytesOfBlock (juce::MemoryBlock ("hello world, not a library", 26)));
    FileChooserHook::ScopedScript user ({extra, foreign, juce::File()});

    p.load ("From Library File");
    EXPECT_EQ (p.popup().title, "Append Programs?");
    p.reply ("YES");
    EXPECT_EQ (p.list().recordCount(), 4);
    EXPECT_EQ (p.list().recordName (3).trimEnd(), "Extra");

    p.load ("From Library File");
    EXPECT_TRUE (p.popup().isNotice()) << p.popup().title;
    p.reply ("OK");
    p.load ("From Program Bank File"); // cancelled
    EXPECT_FALSE (p.popup().shown);
    EXPECT_EQ (p.list().recordCount(), 4);
    ASSERT_EQ (user.requests.size(), 3u);
}

TEST (LibraryPanel, DeleteAndRenameActOnTheRecordTheirQuestionNamed)
{
    {
        LibraryPanel p;
        p.list().selectRecordRow (0);
        p.press ("DELETE");
        EXPECT_EQ (p.popup().title, "Delete Warm Pad ?");
        EXPECT_EQ (p.popup().buttons, juce::StringArray ({"OK", "CANCEL"}));
        p.list().selectRow (p.list().selectedRow + 1); // Down, routed by the editor
        EXPECT_EQ (p.list().selectedRecord, 1);
        p.reply ("OK");
        ASSERT_EQ (p.list().recordCount(), 2);
        EXPECT_EQ (p.list().recordName (0).trimEnd(), "Fat Bass");
        EXPECT_EQ (p.list().recordName (1).trimEnd(), "Glass Bell");
        EXPECT_EQ (p.list().selectedRow, -1);
    }
    {
        LibraryPanel p;
        p.list().selectRecordRow (1);
        p.press ("RENAME");
        EXPECT_EQ (p.popup().title, "Rename Fat Bass:");
        EXPECT_EQ (p.lib->popup()->textField.getText(), "Fat Bass        ");
        EXPECT_EQ (p.lib->popup()->categoryText, "SOFT BASS");
        p.list().selectRow (2);
        p.lib->popup()->textField.setText ("Deep Bass");
        p.lib->popup()->category = 12;
        p.reply ("OK");
        EXPECT_EQ (p.list().recordName (1).trimEnd(), "Deep Bass");
        EXPECT_EQ (p.list().recordCategory (1), 12);
        EXPECT_EQ (p.list().recordName (2).trimEnd(), "Glass Bell");
        // The list now shows the last chosen category (0 before any choice).
        EXPECT_EQ (p.list().filterMode, 1);
        EXPECT_EQ (p.lib->categoryCaption->text, "- Not Assigned -");
    }
    {
        // The list read again while the question is open, another
        // instance's record joined before the named one: OK deletes the
        // record the question named, wherever it is now.
        LibraryPanel p;
        p.list().selectRecordRow (0);
        p.press ("DELETE");
        p.list().loadLibraryData (libraryFileBytes (recordBlock ({namedRecord (40, "Joined", 1), defaultRecords()})));
        p.reply ("OK");
        ASSERT_EQ (p.list().recordCount(), 3);
        EXPECT_EQ (p.list().recordName (0).trimEnd(), "Joined");
        EXPECT_EQ (p.list().recordName (1).trimEnd(), "Fat Bass");
        EXPECT_EQ (p.list().recordName (2).trimEnd(), "Glass Bell");
    }
    {
        // An empty name on RENAME changes nothing; CANCEL neither.
        LibraryPanel p;
        p.list().selectRecordRow (2);
        p.press ("RENAME");
        p.lib->popup()->textField.setText ({});
        p.reply ("OK");
        p.list().selectRecordRow (2);
        p.press ("DELETE");
        p.reply ("CANCEL");
        EXPECT_TRUE (sameBlock (p.list().libraryBlock, defaultRecords()));
    }
}

// Browsing: the record is heard in the edit buffer, and the current host
// program keeps what it holds (SET CURRENT stores the edit buffer into one).
TEST (LibraryPanel, ARowSelectionLoadsItsRecordIntoTheEditBufferOnly)
{
    LibraryPanel p;
    p.rig.processor.setCurrentProgram (5); // the first call only records the index
    const auto stored = p.rig.hostSlot (5);
    p.rig.link().takeLinkEvents();

    mouseDown (p.list(), 100, rowH + 5);
    const auto record = p.list().recordAt (1);
    ASSERT_FALSE (sameBlock (stored, record));
    EXPECT_TRUE (sameBlock (p.rig.editBuffer(), record));
    EXPECT_TRUE (sameBlock (p.rig.hostSlot (5), stored));
    EXPECT_EQ (p.rig.processor.getCurrentProgram(), 5);
    EXPECT_TRUE (p.rig.link().takeLinkEvents().contains (LinkEvent::EditBufferReplaced));
}

TEST (LibraryPanel, AddCurrentAsksANameOrSaysItIsThere)
{
    LibraryPanel p;
    p.rig.setEditBuffer (namedRecord (2, "Fat Bass", 9)); // equal to record 1
    p.press ("ADD CURRENT");
    EXPECT_TRUE (p.popup().isNotice());
    EXPECT_EQ (p.popup().title, "Fat Bass Program already exists in the library.");
    p.reply ("OK");
    EXPECT_EQ (p.list().recordCount(), 3);

    p.rig.setEditBuffer (namedRecord (50, "Brass Stab", 13));
    p.press ("ADD CURRENT");
    EXPECT_EQ (p.popup().title, "Program name:");
    EXPECT_EQ (p.lib->popup()->textField.getText(), "Brass Stab");
    EXPECT_EQ (p.lib->popup()->category, 13);
    p.lib->popup()->textField.setText ({});
    p.lib->popup()->category = 14;
    p.reply ("OK");
    ASSERT_EQ (p.list().recordCount(), 4);
    EXPECT_EQ (p.list().recordName (3).trimEnd(), "Untitled");
    EXPECT_EQ (p.list().recordCategory (3), 14);
    EXPECT_EQ (p.list().selectedRecord, 3);
    EXPECT_FALSE (p.popup().shown);
}

// A program that equals a record only once the chosen name and category
// are applied adds nothing: that record is shown selected, the notice says
// so, and neither the current program nor the edit buffer changes (nothing
// else is selected and applied), whichever row was selected before.
TEST (LibraryPanel, AddCurrentOfADuplicateSelectsItAndAppliesNothing)
{
    for (const int selectedBefore : {-1, 2})
    {
        SCOPED_TRACE (selectedBefore);
        LibraryPanel p;
        p.rig.processor.setCurrentProgram (5);
        p.rig.processor.setCurrentProgram (5);
        if (selectedBefore >= 0)
            p.list().selectRecordRow (selectedBefore);
        p.rig.setEditBuffer (namedRecord (2, "Renamed", 4)); // record 1 but for its name and category
        const auto editBuffer = p.rig.editBuffer();
        const auto slot = p.rig.hostSlot (5);
        p.rig.link().takeLinkEvents();

        p.press ("ADD CURRENT");
        ASSERT_EQ (p.popup().title, "Program name:");
        p.lib->popup()->textField.setText ("Fat Bass");
        p.lib->popup()->category = 9;
        p.reply ("OK");

        EXPECT_EQ (p.list().recordCount(), 3);
        EXPECT_EQ (p.list().selectedRecord, 1);
        EXPECT_EQ (p.popup().title, "Fat Bass Program already exists in the library.");
        EXPECT_TRUE (sameBlock (p.rig.editBuffer(), editBuffer));
        EXPECT_TRUE (sameBlock (p.rig.hostSlot (5), slot));
        EXPECT_FALSE (p.rig.link().takeLinkEvents().contains (LinkEvent::EditBufferReplaced));
        p.reply ("OK");
        EXPECT_TRUE (p.visibleButtons().contains ("DELETE"));
    }
}

//==============================================================================
// The default library file at close.
TEST (DefaultLibrary, KeptTable)
{
    const auto path = defaultLibraryPath();
    ASSERT_NE (path, juce::File());
    const auto original = libraryFileBytes (defaultRecords());
    const auto theirs = libraryFileBytes (recordBlock ({namedRecord (70, "Theirs", 4)}));
    const auto added = namedRecord (60, "Added", 6);

    enum class Prepare
    {
        ours,
        oursWithTail, // bytes past the tail marker, which the library does not keep
        markerless,
        shortFile,
        huge,
        none
    };
    enum class Aside
    {
        nothing,
        oldFile,
        mergedWithTheirs // nothing aside: their record and the one added are both in the file
    };
    struct Case
    {
        const char* what;
        Prepare file;
        std::function<void (LibraryPanel&)> meanwhile;
        bool fileUntouched; // neither rewritten nor moved
        Aside aside;
    };
    const auto addOne = [added] (LibraryPanel& p) { p.list().addProgram ("Added", added); };
    const auto otherInstanceWrites = [theirs, addOne] (LibraryPanel& p)
    {
        writeDefaultLibrary (theirs);
        addOne (p);
    };
    const Case cases[] = {
        {"an unchanged library leaves the file", Prepare::ours, [] (LibraryPanel&) {}, true, Aside::nothing},
        {"CLEAR ALL writes the empty library", Prepare::ours,
         [] (LibraryPanel& p)
         {
             p.press ("CLEAR ALL");
             p.reply ("NO");
         },
         false, Aside::nothing},
        {"a changed library rewrites the file", Prepare::ours, addOne, false, Aside::nothing},
        {"bytes past the last record stay when the library did not change", Prepare::oursWithTail,
         [] (LibraryPanel&) {}, true, Aside::nothing},
        {"a changed library replaces a file with bytes past its last record", Prepare::oursWithTail, addOne, false,
         Aside::nothing},
        {"a file without the head marker is kept aside", Prepare::markerless, addOne, false, Aside::oldFile},
        {"a file without a whole record is kept aside", Prepare::shortFile, addOne, false, Aside::oldFile},
        {"a file too large to read is kept aside", Prepare::huge, addOne, false, Aside::oldFile},
        {"a file rewritten by another instance keeps its records", Prepare::ours, otherInstanceWrites, false,
         Aside::mergedWithTheirs},
        {"a file that appeared meanwhile keeps its records", Prepare::none, otherInstanceWrites, false,
         Aside::mergedWithTheirs},
        {"a file rewritten elsewhere stays when the library did not change", Prepare::ours,
         [theirs] (LibraryPanel&) { writeDefaultLibrary (theirs); }, true, Aside::nothing},
        {"no file and no library: nothing written", Prepare::none, [] (LibraryPanel&) {}, true, Aside::nothing},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        path.getParentDirectory().deleteRecursively();
        switch (c.file)
        {
        case Prepare::ours:
            writeDefaultLibrary (original);
            break;
        case Prepare::oursWithTail:
        {
            auto withTail = original;
            withTail.append ("more", 4);
            writeDefaultLibrary (withTail);
            break;
        }
        case Prepare::markerless:
            writeDefaultLibrary (defaultRecords());
            break;
        case Prepare::shortFile:
            writeDefaultLibrary (juce::MemoryBlock ("PX______Libr>1234", 17));
            break;
        case Prepare::huge:
            writeDefaultLibrary (original);
            ASSERT_EQ (::truncate (path.getFullPathName().toRawUTF8(), (off_t)StsFile::maxLibraryFileSize + 1), 0);
            break;
        case Prepare::none:
            break;
        }
        const auto oldSize = path.getSize();
        const auto oldBytes = c.file == Prepare::huge ? juce::MemoryBlock() : fileContent (path);

        const auto longAgo = juce::Time (2001, 0, 1, 0, 0);
        juce::MemoryBlock library, beforeClose;
        {
            LibraryPanel p (LibraryPanel::Start::asItIs);
            // A file not taken is told.
            const auto taken = c.file == Prepare::ours || c.file == Prepare::oursWithTail || c.file == Prepare::none;
            EXPECT_EQ (p.popup().isNotice(), !taken) << p.popup().title;
            if (!taken)
                p.reply ("OK");
            c.meanwhile (p);
            library = p.list().buildLibraryFile();
            if (path.existsAsFile())
            {
                beforeClose = c.file == Prepare::huge ? juce::MemoryBlock() : fileContent (path);
                path.setLastModificationTime (longAgo);
            }
        }

        const auto backups =
            path.getParentDirectory().findChildFiles (juce::File::findFiles, false, "default_Lib backup*");
        ASSERT_EQ (backups.size(), c.aside == Aside::oldFile ? 1 : 0);
        if (c.aside == Aside::mergedWithTheirs)
        {
            const auto merged = libraryFileBytes (recordBlock ({namedRecord (70, "Theirs", 4), added}));
            EXPECT_TRUE (sameBlock (fileContent (path), merged));
        }
        else if (c.fileUntouched)
        {
            EXPECT_EQ (path.existsAsFile(), !beforeClose.isEmpty());
            if (path.existsAsFile())
            {
                EXPECT_EQ (path.getLastModificationTime(), longAgo);
                EXPECT_TRUE (sameBlock (fileContent (path), beforeClose));
            }
        }
        else
        {
            if (library.isEmpty())
            {
                EXPECT_TRUE (sameBlock (fileContent (path), StsFile::emptyLibraryFile()));
            }
            else
            {
                EXPECT_TRUE (sameBlock (fileContent (path), library));
                EXPECT_EQ (StsFile::recordCount (library),
                           c.file == Prepare::ours || c.file == Prepare::oursWithTail ? 4 : 1);
            }
        }
        if (c.aside == Aside::oldFile && c.file == Prepare::huge)
        {
            EXPECT_EQ (backups[0].getSize(), oldSize);
        }
        else if (c.aside == Aside::oldFile)
        {
            EXPECT_TRUE (sameBlock (fileContent (backups[0]), oldBytes));
        }
    }
}

// A link to nowhere at the path (a library kept on a drive not mounted)
// cannot be read, is moved aside as a link, and the library is written; a
// link to nowhere at the first backup name is not taken for a free name.
TEST (DefaultLibrary, LinksToNowhereAreKeptAside)
{
    const auto path = defaultLibraryPath();
    const auto folder = path.getParentDirectory();
    folder.createDirectory();
    const auto firstBackup = folder.getChildFile ("default_Lib backup.vire5_lib");
    const auto secondBackup = folder.getChildFile ("default_Lib backup2.vire5_lib");
    ASSERT_EQ (::symlink ("nowhere", path.getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink ("elsewhere", firstBackup.getFullPathName().toRawUTF8()), 0);

    juce::MemoryBlock library;
    {
        LibraryPanel p (LibraryPanel::Start::asItIs);
        EXPECT_EQ (p.popup().title, "Default library not loaded: Cannot read it");
        p.reply ("OK");
        p.list().addProgram ("Added", namedRecord (60, "Added", 6));
        library = p.list().buildLibraryFile();
    }

    EXPECT_FALSE (path.isSymbolicLink());
    EXPECT_TRUE (sameBlock (fileContent (path), library));
    const auto linkTarget = [] (const juce::File& f)
    {
        char target[64] = {};
        return ::readlink (f.getFullPathName().toRawUTF8(), target, sizeof (target) - 1) > 0 ? juce::String (target)
                                                                                             : juce::String();
    };
    EXPECT_EQ (linkTarget (firstBackup), "elsewhere");
    EXPECT_EQ (linkTarget (secondBackup), "nowhere");
}

TEST (DefaultLibrary, NoSettingsFolderNoDefaultLibrary)
{
    LibraryRig rig;
    writeDefaultLibrary (libraryFileBytes (defaultRecords()));
    const auto home = testHome().getFullPathName();
    const auto nowhere = testHome().getChildFile ("gone").getChildFile ("home");
    ::setenv ("HOME", nowhere.getFullPathName().toRawUTF8(), 1);
    EXPECT_EQ (defaultLibraryPath(), juce::File());
    {
        LibClass lib (&rig.processor);
        lib.loadDefaultLibrary();
        EXPECT_EQ (lib.list().recordCount(), 0);
        lib.list().addProgram ("Added", namedRecord (60, "Added", 6));
    }
    ::setenv ("HOME", home.toRawUTF8(), 1);
    EXPECT_FALSE (nowhere.getChildFile (SettingsFolder::folderName).exists());
    EXPECT_TRUE (sameBlock (fileContent (defaultLibraryPath()), libraryFileBytes (defaultRecords())));
}

TEST (DefaultLibrary, TheNextOpeningShowsTheSavedLibrary)
{
    {
        LibraryPanel p;
        p.list().addProgram ("Added", namedRecord (60, "Added", 6));
    }
    LibraryPanel again (LibraryPanel::Start::asItIs);
    EXPECT_EQ (again.list().recordCount(), 4);
    EXPECT_EQ (again.list().recordName (3).trimEnd(), "Added");
}
} // namespace

//==============================================================================
// The default library on disk while the panel is open.
using namespace vorlix::test;

namespace
{
// The default file holds this library (the two markers alone for none).
bool onDisk (const juce::MemoryBlock& library)
{
    const auto expected = library.isEmpty() ? StsFile::emptyLibraryFile() : library;
    return sameBlock (fileContent (defaultLibraryPath()), expected);
}

constexpr int diskWithinMs = vorlix::test::eventuallyMs;

// The file's identity: every write (a new file renamed over the old) makes another.
juce::uint64 fileIdentity (const juce::File& file)
{
    struct stat s
    {
    };
    return ::stat (file.getFullPathName().toRawUTF8(), &s) == 0 ? (juce::uint64)s.st_ino : 0;
}
} // namespace

TEST (DefaultLibraryOnDisk, EveryChangeIsWrittenWhileThePanelIsOpen)
{
    struct Case
    {
        const char* what;
        std::function<void (LibraryPanel&)> change;
    };
    const Case cases[] = {
        {"ADD CURRENT",
         [] (LibraryPanel& p)
         {
             p.rig.setEditBuffer (namedRecord (50, "Brass Stab", 13));
             p.press ("ADD CURRENT");
             p.reply ("OK");
         }},
        {"DELETE",
         [] (LibraryPanel& p)
         {
             p.list().selectRecordRow (1);
             p.press ("DELETE");
             p.reply ("OK");
         }},
        {"RENAME, name and category",
         [] (LibraryPanel& p)
         {
             p.list().selectRecordRow (0);
             p.press ("RENAME");
             p.lib->popup()->textField.setText ("Soft Pad");
             p.lib->popup()->category = 5;
             p.reply ("OK");
         }},
        {"LOAD into the library",
         [] (LibraryPanel& p)
         {
             p.load ("Load From User 1");
             p.reply ("YES");
         }},
        {"CLEAR ALL",
         [] (LibraryPanel& p)
         {
             p.press ("CLEAR ALL");
             p.reply ("NO");
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        LibraryPanel p;
        c.change (p);
        const auto library = p.list().buildLibraryFile();
        ASSERT_FALSE (sameBlock (library, libraryFileBytes (defaultRecords())));
        EXPECT_TRUE (pumpUntil ([&] { return onDisk (library); }, diskWithinMs));
        EXPECT_FALSE (p.lib->defaultLibrarySavePending());
    }
}

// A burst of changes is written at most once a second, and its last state
// always; a category filter, which changes no record, writes nothing.
TEST (DefaultLibraryOnDisk, ChangesAreCoalescedAndTheLastStateWritten)
{
    LibraryPanel p;
    const auto path = defaultLibraryPath();
    const auto untouched = fileIdentity (path);
    p.lib->categorySelected (9);
    p.lib->categorySelected (26);
    // A second on, nothing is left to write, and a change is written at once.
    runMessageLoop (LibClass::saveIntervalMs + 200);
    EXPECT_FALSE (p.lib->defaultLibrarySavePending());
    EXPECT_EQ (fileIdentity (path), untouched);

    // Each write seen: when the file became another one.
    std::vector<juce::uint32> writes;
    auto seen = untouched;
    const auto look = [&]
    {
        if (const auto now = fileIdentity (path); now != seen)
        {
            seen = now;
            writes.push_back (juce::Time::getMillisecondCounter());
        }
    };
    const auto burstStart = juce::Time::getMillisecondCounter();
    auto burstEnd = burstStart;
    for (int i = 0; i < 10; ++i)
    {
        p.list().addProgram ("Burst " + juce::String (i), namedRecord (80 + i, "x", 3));
        burstEnd = juce::Time::getMillisecondCounter();
        for (int wait = 0; wait < 10; ++wait)
        {
            runMessageLoop (5);
            look();
        }
    }
    const auto library = p.list().buildLibraryFile();
    ASSERT_TRUE (pumpUntil (
        [&]
        {
            look();
            return onDisk (library);
        },
        diskWithinMs));
    ASSERT_FALSE (writes.empty());
    // Every write but the last comes between the first change and the last,
    // a second apart at least: a burst of half a second is written twice,
    // one that a busy machine stretched past a second three times.
    const auto burstMs = burstEnd - burstStart;
    EXPECT_LE (writes.size(), 2u + burstMs / (juce::uint32)LibClass::saveIntervalMs)
        << "changes over " << burstMs << " ms";
    // The interval counts from the start of a write; one seen finishing
    // late (a slow disk, or this thread kept from a core on a busy machine,
    // some tens of ms) brings the next closer, never by three quarters of
    // it. Writes not gathered come a change apart, 50 ms.
    for (size_t i = 1; i < writes.size(); ++i)
        EXPECT_GE (writes[i] - writes[i - 1], (juce::uint32)LibClass::saveIntervalMs / 4);
}

// CLEAR ALL survives: the next panel (a new instance) opens empty, without a
// notice, and a later change writes over the empty library.
TEST (DefaultLibraryOnDisk, AnEmptiedLibraryStaysEmpty)
{
    {
        LibraryPanel p;
        p.press ("CLEAR ALL");
        p.reply ("NO");
    }
    EXPECT_TRUE (onDisk ({}));
    {
        LibraryPanel again (LibraryPanel::Start::asItIs);
        EXPECT_EQ (again.list().recordCount(), 0);
        EXPECT_FALSE (again.popup().shown) << again.popup().title;
        EXPECT_EQ (again.visibleButtons(), juce::StringArray ({"LOAD", "ADD CURRENT", "DONE"}));
        again.list().addProgram ("Added", namedRecord (60, "Added", 6));
    }
    EXPECT_TRUE (defaultLibraryPath()
                     .getParentDirectory()
                     .findChildFiles (juce::File::findFiles, false, "default_Lib backup*")
                     .isEmpty());
    LibraryPanel third (LibraryPanel::Start::asItIs);
    EXPECT_EQ (third.list().recordCount(), 1);
}

// A write that fails leaves the file found at the path as it was (one the
// library cannot read is put back from where it was moved aside) and says
// so: in the notice and on the editor's status line while the panel is
// open, on the status line of the next editor after a close. A file that
// could not be put back is taken from its backup at the start.
TEST (DefaultLibraryOnDisk, AFailedWriteLeavesTheOldRecordsAtTheDefaultPath)
{
    const auto path = defaultLibraryPath();
    const auto theirs = libraryFileBytes (recordBlock ({namedRecord (70, "Theirs", 4), namedRecord (71, "More", 5)}));
    const auto unreadable = defaultRecords(); // no head marker
    const auto backups = [&]
    { return path.getParentDirectory().findChildFiles (juce::File::findFiles, false, "default_Lib backup*"); };

    {
        LibraryPanel p;
        // The first start's settings and port files are written first.
        ASSERT_TRUE (pumpUntil ([&] { return !p.rig.link().fileWritePending(); }, diskWithinMs));
        int tag = 80;
        for (const auto& meanwhile : {theirs, unreadable})
        {
            writeDefaultLibrary (meanwhile); // another instance, or a damaged copy
            ++tag;
            p.list().addProgram ("Added " + juce::String (tag), namedRecord (tag, "x", 3));
            p.rig.link().takeNotices();
            {
                FileSizeLimit full;
                EXPECT_EQ (p.lib->saveDefaultLibrary(), DefaultLibraryFile::Saved::failed);
            }
            EXPECT_TRUE (sameBlock (fileContent (path), meanwhile));
            EXPECT_TRUE (backups().isEmpty());
            EXPECT_TRUE (p.popup().isNotice());
            EXPECT_TRUE (p.popup().title.startsWith ("The library could not be saved")) << p.popup().title;
            EXPECT_TRUE (p.popup().title.contains (DefaultLibraryFile::fileName)) << p.popup().title;
            EXPECT_EQ (p.rig.link().takeNotices(), juce::StringArray (p.popup().title));
            p.reply ("OK");
        }
        writeDefaultLibrary (theirs);

        // Failing again at the close: the next editor says it.
        FileSizeLimit full;
        p.close();
    }
    EXPECT_TRUE (sameBlock (fileContent (path), theirs));
    EXPECT_TRUE (DefaultLibraryFile::takeNoticeForNextOpening().startsWith ("The library could not be saved"));

    // Records left only in a backup (the put-back failed too) are the next
    // start's library, and go back to the default path.
    path.getParentDirectory()
        .getChildFile ("default_Lib backup.vire5_lib")
        .replaceWithData (theirs.getData(), theirs.getSize());
    path.deleteFile();
    LibraryPanel next (LibraryPanel::Start::asItIs);
    EXPECT_EQ (next.list().recordCount(), 2);
    EXPECT_EQ (next.popup().title, "Default library taken from default_Lib backup.vire5_lib");
    EXPECT_TRUE (pumpUntil ([&] { return sameBlock (fileContent (path), theirs); }, diskWithinMs));
}

// A host that dies with the editor open keeps the change: a child process
// makes it through the panel, waits until it is on disk and is killed there.
TEST (DefaultLibraryOnDisk, AChangeSurvivesTheProcessBeingKilled)
{
    writeDefaultLibrary (libraryFileBytes (defaultRecords()));
    // The child says it is ready by a file: its output, read from a pipe,
    // would arrive only when it ends, and it must be killed while it runs.
    const auto ready = testHome().getChildFile ("child is on disk");
    ::setenv ("VORLIX_LIBRARY_KILL_HOME", testHome().getFullPathName().toRawUTF8(), 1);
    juce::ChildProcess child;
    juce::StringArray command;
    command.add (juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName());
    command.add ("--gtest_also_run_disabled_tests");
    command.add ("--gtest_filter=DefaultLibraryOnDisk.DISABLED_ChildDeletesARecordAndWaits");
    const auto started = child.start (command, 0);
    ::unsetenv ("VORLIX_LIBRARY_KILL_HOME");
    ASSERT_TRUE (started);

    const auto giveUp = juce::Time::getMillisecondCounter() + (juce::uint32)eventuallyMs;
    while (!ready.existsAsFile() && child.isRunning() && juce::Time::getMillisecondCounter() < giveUp)
        juce::Thread::sleep (5);
    ASSERT_TRUE (ready.existsAsFile()) << "the child never had its change on disk";
    ASSERT_TRUE (child.isRunning()) << "the child ended before it could be killed";
    ASSERT_TRUE (child.kill());

    const auto expected =
        libraryFileBytes (recordBlock ({namedRecord (1, "Warm Pad", 2), namedRecord (3, "Glass Bell", 19)}));
    EXPECT_TRUE (sameBlock (fileContent (defaultLibraryPath()), expected));
}

// The child of the test above; it runs only there (disabled, and left out
// of ctest's discovery by its name).
TEST (DefaultLibraryOnDisk, DISABLED_ChildDeletesARecordAndWaits)
{
    const auto* home = std::getenv ("VORLIX_LIBRARY_KILL_HOME");
    if (home == nullptr)
        GTEST_SKIP();
    testHome().deleteRecursively();
    ::setenv ("HOME", home, 1);
    LibraryPanel p (LibraryPanel::Start::asItIs);
    p.list().selectRecordRow (1);
    p.press ("DELETE");
    p.reply ("OK");
    const auto library = p.list().buildLibraryFile();
    ASSERT_TRUE (pumpUntil ([&] { return onDisk (library); }, diskWithinMs));
    juce::File (home).getChildFile ("child is on disk").create();
    runMessageLoop (60000); // killed here
}
} // namespace lib_class_tests
