// The file kinds and their dialogs, the program and bank file readers and
// writers, and what a failed write or a huge file leaves behind.
#include "LibraryTestSupport.h"
#include "core/BankName.h"
#include "core/FileReadCounter.h"
#include "core/ProcessorTestSupport.h"
#include "core/SettingsFolder.h"
#include "library/FileChooserHook.h"
#include "library/FileMan.h"

#include <chrono>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace file_man_tests
{
namespace
{
using namespace vorlix::test;
using Request = FileChooserHook::Request;
// One slot of a bank holder holds this many bytes, so a bank of 16 is compared as 16 * slotSize
// bytes. It is also the length of a message that the program reader takes as a raw image.
constexpr int slotSize = ProgramImage::size;

// The tag alone fixes the image, so a test can tell which program came through by comparing it
// with taggedImage (tag).
ByteArray editBufferDumpOf (int tag)
{
    return packEditBufferDump (taggedImage (tag));
}

// Bank and program go into the two bytes before the packed image. They are no part of the image,
// so a reader must give back taggedImage (tag) whatever they are.
ByteArray programDumpOf (int tag, int bank, int program)
{
    return packProgramDump (taggedImage (tag), bank, program);
}

//==============================================================================
// The dialogs.

TEST (FileKinds, TitlesAndFiltersOfEveryKind)
{
    // The title goes by the kind alone, while the patterns also depend on the mode. That is why a
    // row has one title and two filter strings.
    struct Case
    {
        int kind;
        const char* title;
        const char* openFilters;
        const char* saveFilters;
    };
    // The strings are compared exactly: the open patterns end in a semicolon and the save patterns
    // do not. A library can be opened from a bank file too (kind 4), but kind 104 offers only the
    // library extension.
    const Case cases[] = {
        {1, "Load Single VIRE 5 Program", "*.vire5_prog;*.syx;", "*.vire5_prog;*.syx"},
        {3, "Load VIRE 5 Program Bank", "*.vire5_bank;*.syx;", "*.vire5_bank;*.syx"},
        {4, "Load VIRE 5 Program Library", "*.vire5_lib;*.vire5_bank;", "*.vire5_lib;*.vire5_bank"},
        {10, "Load FX Preset Bank", "*.fxb;", "*.fxb"},
        {11, "Load FX Preset", "*.fxp;", "*.fxp"},
        {101, "Save VIRE 5 Program", "*.vire5_prog;*.syx;", "*.vire5_prog;*.syx"},
        {103, "Save VIRE 5 Program Bank", "*.vire5_bank;*.syx;", "*.vire5_bank;*.syx"},
        {104, "Save VIRE 5 Program Library", "*.vire5_lib;", "*.vire5_lib"},
        {110, "Save FX Preset Bank", "*.fxb;", "*.fxb"},
        {111, "Save FX Preset", "*.fxp;", "*.fxp"},
    };

    FileMan files;
    for (const auto& c : cases)
    {
        // A script without answers records each request and cancels it, so both calls return false
        // and leave two requests to look at.
        FileChooserHook::ScopedScript user;
        EXPECT_FALSE (files.browseForFile (FileMan::openMode, c.kind, "Bass"));
        EXPECT_FALSE (files.browseForFile (FileMan::saveMode, c.kind, "Bass"));
        ASSERT_EQ (user.requests.size(), 2u);
        // The proposed name is for saving only: an open request starts with no file although
        // "Bass" was passed.
        EXPECT_EQ (user.requests[0], (Request{false, c.title, c.openFilters, {}})) << c.kind;
        EXPECT_EQ (user.requests[1], (Request{true, c.title, c.saveFilters, SettingsFolder::file ("Bass")})) << c.kind;
    }

    // A kind outside the table empties the patterns and keeps the title.
    FileChooserHook::ScopedScript user;
    // The title expected below is that of the table's last row (111), left in the FileMan that ran
    // the loop. A new FileMan here, or another last row, would change it.
    files.browseForFile (FileMan::openMode, 2, {});
    EXPECT_EQ (user.requests.back(), (Request{false, "Save FX Preset", "", {}}));
    EXPECT_TRUE (files.patterns.isEmpty());

    // A mode that is neither shows no dialog.
    EXPECT_FALSE (files.browseForFile (97, 1, {}));
    // The one request counted is that of kind 2 above. The title has still changed to that of kind
    // 1, so the kind is looked up before the mode decides whether a dialog opens.
    EXPECT_EQ (user.requests.size(), 1u);
    EXPECT_EQ (files.title, "Load Single VIRE 5 Program");
}

TEST (FileKinds, WhatASaveDialogAnswerBecomes)
{
    // The dot in the folder's name is deliberate: a test for an extension on the whole path would
    // find one in every row and append nothing.
    const auto folder = testHome().getChildFile ("My.Presets");
    folder.createDirectory();
    // This file exists so that "Taken" with its extension appended runs into a file the user did
    // not type.
    folder.getChildFile ("Taken.vire5_prog").replaceWithText ("old");

    struct Case
    {
        const char* typed;
        const char* stored; // empty: cancelled
    };
    // An extension counts from three characters up, its dot included. So ".x" (two) is taken as
    // part of the name and gets .vire5_prog appended, while ".sy" (three) is left as typed,
    // although it is no known kind.
    const Case cases[] = {
        {"Bass", "Bass.vire5_prog"},
        {"Bass.x", "Bass.x.vire5_prog"}, // a dot and one letter is no extension
        {"Bass.syx", "Bass.syx"},
        {"Bass.sy", "Bass.sy"}, // three characters with the dot are
        {"Bass.vire5_prog", "Bass.vire5_prog"},
    };
    for (const auto& c : cases)
    {
        // The folder's dot is not the file's extension.
        FileChooserHook::ScopedScript user ({folder.getChildFile (c.typed)});
        FileMan files;
        ASSERT_TRUE (files.browseForFile (FileMan::saveMode, FileMan::programSaveKind, "Lead 1")) << c.typed;
        EXPECT_EQ (files.chosenFile, folder.getChildFile (c.stored)) << c.typed;
        // No row's stored name exists in the folder, since browsing only chooses a file and writes
        // none. A second request would mean the user was asked again without need.
        EXPECT_EQ (user.requests.size(), 1u);
    }

    // Appending names an existing file the user was not warned about: the
    // dialog asks again, proposing it; a cancel there writes nothing.
    {
        // Only one answer is scripted, so the second dialog finds none left and counts as
        // cancelled.
        FileChooserHook::ScopedScript user ({folder.getChildFile ("Taken")});
        FileMan files;
        // An earlier choice is set by hand to show that a cancel in the second dialog keeps it,
        // and that the half-accepted "Taken" never reaches chosenFile.
        files.chosenFile = folder.getChildFile ("earlier");
        EXPECT_FALSE (files.browseForFile (FileMan::saveMode, FileMan::programSaveKind, "Lead 1"));
        ASSERT_EQ (user.requests.size(), 2u);
        EXPECT_EQ (user.requests[1].startFile, folder.getChildFile ("Taken.vire5_prog"));
        EXPECT_TRUE (user.requests[1].save);
        EXPECT_EQ (files.chosenFile, folder.getChildFile ("earlier"));
    }
    // Confirming it there (the dialog warned) takes it; so does another name.
    for (const auto* second : {"Taken.vire5_prog", "Other"})
    {
        // The first answer leads to the second dialog in both rounds. "Other" gets its extension
        // there as well, and as no such file exists, no third dialog follows.
        FileChooserHook::ScopedScript user ({folder.getChildFile ("Taken"), folder.getChildFile (second)});
        FileMan files;
        ASSERT_TRUE (files.browseForFile (FileMan::saveMode, FileMan::programSaveKind, "Lead 1"));
        // Cutting at the first dot and adding the extension gives one expected name for both
        // answers: "Taken.vire5_prog" stays as it is, and "Other" becomes "Other.vire5_prog".
        EXPECT_EQ (
            files.chosenFile,
            folder.getChildFile (juce::String (second).upToFirstOccurrenceOf (".", false, false) + ".vire5_prog"));
    }

    // The proposed name is a legal file name in the settings folder.
    FileChooserHook::ScopedScript user;
    FileMan files;
    // The script is empty, so this call is cancelled. Only the name it proposed matters here.
    files.browseForFile (FileMan::saveMode, FileMan::programSaveKind, "A/B: \"Pad\"?");
    EXPECT_EQ (user.requests[0].startFile.getParentDirectory(), SettingsFolder::location());
    EXPECT_EQ (user.requests[0].startFile.getFileName(), juce::File::createLegalFileName ("A/B: \"Pad\"?"));
    // Checked apart from the line above, so that the test does not rest on createLegalFileName
    // alone.
    EXPECT_FALSE (user.requests[0].startFile.getFileName().containsAnyOf ("/:\"?"));
}

TEST (FileKinds, ACancelOrAnEmptyAnswerKeepsTheEarlierChoice)
{
    // The file must exist, as the first browse opens it. The empty File after it in the script
    // stands for a dialog that closed without naming a file, which differs from running out of
    // answers.
    const auto first = writeTestFile ("first.syx", editBufferDumpOf (1));
    FileChooserHook::ScopedScript user ({first, juce::File()});
    FileMan files;
    ASSERT_TRUE (files.browseForFile (FileMan::openMode, FileMan::bankFileKind, {}));
    EXPECT_EQ (files.chosenFile, first);
    EXPECT_FALSE (files.browseForFile (FileMan::openMode, FileMan::programFileKind, {}));
    EXPECT_FALSE (files.browseForFile (FileMan::saveMode, FileMan::programSaveKind, "x")); // out of answers: a cancel
    EXPECT_EQ (files.chosenFile, first);
}

//==============================================================================
// The readers.

struct ReaderCase
{
    // Printed when a row fails, as the loop checks all rows in one test.
    const char* what;
    ByteArray file;
    bool accepted;
    // Compared only where accepted is true; the refused rows leave it empty.
    ByteArray image; // the program taken (program file)
};

// The FileMan's whole state, to show that a refusal left it.
struct FileManState
{
    // Copies, not references: the state taken before a load must not change along with the
    // FileMan.
    ByteArray messageBytes, fileData, programImage;
    // -1 when no program is loaded, which no real count can be.
    int dumpCount;
    // Only compared, never followed. A refusal that swapped in a new program with equal contents
    // would still show here.
    TVI_Program* program;

    static FileManState of (const FileMan& f)
    {
        return {f.messageBytes, f.fileData, f.program ? f.program->image : ByteArray(),
                f.program ? f.program->dumpCount : -1, f.program.get()};
    }

    bool operator== (const FileManState& o) const
    {
        return messageBytes == o.messageBytes && fileData == o.fileData && programImage == o.programImage &&
               dumpCount == o.dumpCount && program == o.program;
    }
};

TEST (ProgramFile, ReaderTable)
{
    // Holds neither F0 nor F7, so these bytes can neither begin nor end a message wherever a row
    // puts them.
    const auto stray = ByteArray ({0x00, 0x41, 0x7f, 0x90});
    // Builds an image that is itself one message: F0 first, F7 last, and each F7 in between
    // replaced by 0x77. With one left inside, the message would end early and no longer have the
    // length of an image.
    auto rawMessage = taggedImage (3);
    rawMessage.set (0, 0xf0);
    for (int i = 1; i < slotSize - 1; ++i)
        if (rawMessage[i] == 0xf7)
            rawMessage.set (i, 0x77);
    rawMessage.set (slotSize - 1, 0xf7);
    // Begins F0 01 35 like a program dump but has 0F where that has 02, so only the fourth byte
    // tells the two apart.
    const ByteArray globalsDump ({0xf0, 0x01, 0x35, 0x0f, 0x01, 0x02, 0xf7});
    ByteArray bankFile;
    // Tags 20 to 22 in slots 0 to 2: the program reader must return tag 20, the first, and not the
    // last dump it could find.
    for (int s = 0; s < 3; ++s)
        bankFile.addArray (programDumpOf (20 + s, 9, s));

    // The rows stand on both sides of each limit. "One byte short" takes all but two bytes of the
    // dump and adds F7, so it is properly framed and only its length is wrong. In "a global dump
    // before a program dump" the file is refused although a good dump follows: the first message
    // decides.
    const ReaderCase cases[] = {
        {"9 bytes", ByteArray ({0xf0, 1, 2, 3, 4, 5, 6, 7, 0xf7}), false, {}},
        {"10 bytes, scanned, too short a message", ByteArray ({0xf0, 1, 2, 3, 4, 5, 6, 7, 8, 0xf7}), false, {}},
        {"no F0", repeated (0x12, 5000), false, {}},
        {"no F7",
         concat ({stray, ByteArray (editBufferDumpOf (1).begin(), ProgramPacking::editBufferDumpSize - 1)}),
         false,
         {}},
        {"a global dump before a program dump", concat ({globalsDump, programDumpOf (2, 0, 0)}), false, {}},
        {"an edit-buffer dump amid stray bytes", concat ({stray, editBufferDumpOf (4), stray}), true, taggedImage (4)},
        {"a program dump amid stray bytes", concat ({stray, programDumpOf (5, 31, 15), stray}), true, taggedImage (5)},
        {"a 4096-byte message amid stray bytes: a raw image", concat ({stray, rawMessage, stray}), true, rawMessage},
        {"a dump one byte short",
         concat ({stray, ByteArray (editBufferDumpOf (6).begin(), ProgramPacking::editBufferDumpSize - 2),
                  ByteArray ({0xf7})}),
         false,
         {}},
        {"a bank file: its first dump", bankFile, true, taggedImage (20)},
        {"empty", {}, false, {}},
    };

    // A program loaded earlier, so that a refusal has something to keep.
    const auto earlierFile = writeTestFile ("earlier.syx", editBufferDumpOf (40));
    for (const auto& c : cases)
    {
        const auto file = writeTestFile ("program.syx", c.file);
        // A new FileMan for each row, so that what one row loaded cannot hide a fault in the next.
        FileMan files;
        ASSERT_TRUE (files.loadSingleProgramFile (earlierFile.getFullPathName()));
        const auto before = FileManState::of (files);

        EXPECT_EQ (files.loadSingleProgramFile (file.getFullPathName()), c.accepted) << c.what;
        if (!c.accepted)
        {
            EXPECT_TRUE (FileManState::of (files) == before) << c.what;
            continue;
        }
        EXPECT_EQ (files.program->image, c.image) << c.what;
        // The program reader keeps the whole file here, stray bytes included. The bank reader's
        // fileData holds just the dumps it found.
        EXPECT_EQ (files.fileData, c.file) << c.what;
        // messageBytes grows from load to load, so the message taken from this file is what was
        // added since the earlier one. It has the length of a raw image, an edit-buffer dump or a
        // program dump.
        const auto messageLength = files.messageBytes.size() - before.messageBytes.size();
        EXPECT_TRUE (messageLength == slotSize || messageLength == ProgramPacking::editBufferDumpSize ||
                     messageLength == ProgramPacking::programDumpSize)
            << c.what;
    }

    // A missing file and a folder read as nothing.
    FileMan files;
    // This FileMan has loaded nothing before, so program must still be null after all three
    // refusals.
    EXPECT_FALSE (files.loadSingleProgramFile (testHome().getChildFile ("missing.syx").getFullPathName()));
    EXPECT_FALSE (files.loadSingleProgramFile (testHome().getFullPathName()));
    EXPECT_FALSE (files.loadSingleProgramFile ({}));
    EXPECT_EQ (files.program, nullptr);
}

TEST (BankFile, ReaderTable)
{
    // Spreads the bank and program bytes over 0 to 127, past the banks that exist: tag 5 gives
    // bank 57 (185 & 127) and program 55. The mask keeps them below 80 hex, so neither can pass
    // for F0 or F7.
    const auto dump = [] (int tag) { return programDumpOf (tag, (tag * 37) & 0x7f, (tag * 11) & 0x7f); };
    ByteArray sixteen;
    for (int s = 0; s < 16; ++s)
        sixteen.addArray (dump (s));

    // An F0 whose byte 4694 places on is no F7 (it lies inside the next
    // dump), covering the start of that dump.
    const auto hiding = concat ({ByteArray ({0xf0, 0x10, 0x20}), dump (1), dump (2)});
    // The second dump lacks only its F7. The whole dump before it must still count; a damaged end
    // does not refuse the file.
    const auto cutOff = concat ({dump (1), ByteArray (dump (2).begin(), ProgramPacking::programDumpSize - 1)});

    struct Case
    {
        const char* what;
        ByteArray file;
        // An empty list means that the file is refused.
        std::vector<int> dumps; // tags, in file order
    };
    // In the row with F7 as the last byte, the dump ends exactly with the file (7 + 4695 bytes),
    // which a scan stopping one place early would miss. The 20000 bytes of F0 are longer than four
    // dumps, so each of many starts must be turned down for want of its F7. The lone edit-buffer
    // dump is two bytes shorter than a program dump and is for the program reader only.
    const Case cases[] = {
        {"16 dumps, any bank and program bytes", sixteen, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
        {"F7 as the file's last byte", concat ({repeated (0x33, 7), dump (5)}), {5}},
        {"an F0 without its F7 hiding a dump's start", hiding, {1, 2}},
        {"stray bytes before, between and after",
         concat ({repeated (0xf7, 3), dump (3), repeated (0xf0, 2), dump (4), repeated (0, 9)}),
         {3, 4}},
        {"a cut-off last dump", cutOff, {1}},
        {"stray bytes only", repeated (0xf0, 20000), {}},
        {"9 bytes", ByteArray ({0xf0, 1, 2, 3, 4, 5, 6, 7, 0xf7}), {}},
        {"a lone edit-buffer dump", editBufferDumpOf (1), {}},
    };

    // Tag 60 is in no row, so an earlier bank left in place cannot pass for a newly read one.
    const auto earlierFile = writeTestFile ("earlier.vire5_bank", dump (60));
    for (const auto& c : cases)
    {
        const auto file = writeTestFile ("bank.vire5_bank", c.file);
        FileMan files;
        ASSERT_TRUE (files.loadSysexBankFile (earlierFile.getFullPathName()));
        const auto before = FileManState::of (files);

        const bool accepted = files.loadSysexBankFile (file.getFullPathName());
        EXPECT_EQ (accepted, !c.dumps.empty()) << c.what;
        if (!accepted)
        {
            EXPECT_TRUE (FileManState::of (files) == before) << c.what;
            continue;
        }
        ByteArray expected;
        for (const auto tag : c.dumps)
            expected.addArray (dump (tag));
        EXPECT_EQ (files.program->dumpCount, (int)c.dumps.size()) << c.what;
        // After a bank load the image holds the dumps still packed, one after another, unlike
        // after a program load. Bank_Program::loadSyxBank does the unpacking.
        EXPECT_EQ (files.program->image, expected) << c.what;
        // Stray bytes and cut-off dumps are gone from fileData as well.
        EXPECT_EQ (files.fileData, expected) << c.what;
    }
}

//==============================================================================
// The writers.

TEST (ProgramFile, EveryImageRoundTripsThroughA4693ByteFile)
{
    // A fixed seed, so that a failing image comes again on the next run.
    juce::Random random (20);
    const auto folder = testHome().getChildFile ("programs");
    folder.createDirectory();
    for (int round = 0; round < 8; ++round)
    {
        auto image = round == 0 ? taggedImage (0) : randomBytes (random, slotSize); // the first holds every byte value
        const auto dump = packEditBufferDump (image);
        // Typed without an extension, so the saver has to add the one looked for below.
        FileChooserHook::ScopedScript user ({folder.getChildFile ("Round " + juce::String (round))});
        FileMan saver;
        // The name is padded with spaces on both sides; the proposed file must come without them.
        ASSERT_TRUE (saver.saveProgramFile (dump, "  Round " + juce::String (round) + "      ").wasDone());
        EXPECT_EQ (user.requests[0].startFile, SettingsFolder::file ("Round " + juce::String (round)));

        const auto file = folder.getChildFile ("Round " + juce::String (round) + ".vire5_prog");
        EXPECT_EQ (fileBytes (file), dump);
        // A second FileMan reads the file, so the image can come only from the disk and not from
        // what the saver still holds.
        FileMan loader;
        ASSERT_TRUE (loader.loadSingleProgramFile (file.getFullPathName()));
        EXPECT_EQ (loader.program->image, image);
    }

    // Only an edit-buffer dump is written, and a cancel writes nothing.
    FileChooserHook::ScopedScript user ({folder.getChildFile ("Bad")});
    FileMan files;
    // Refused before any dialog opens, which leaves the scripted answer unused. The next call
    // takes it and writes, and the one after finds none left and is cancelled.
    EXPECT_EQ (files.saveProgramFile (ByteArray (packEditBufferDump (taggedImage (1)).begin(), 100), "Bad").kind,
               FileOutcome::Kind::refused);
    EXPECT_TRUE (user.requests.empty());
    EXPECT_EQ (files.saveProgramFile (packEditBufferDump (taggedImage (1)), "Bad").kind, FileOutcome::Kind::done);
    EXPECT_EQ (files.saveProgramFile (packEditBufferDump (taggedImage (1)), "Bad").kind, FileOutcome::Kind::cancelled);
}

TEST (BankFile, AUserAndAFactoryBankRoundTripIntoAnotherHolder)
{
    SimulatorProcessor s;
    auto& link = s.link();
    const auto folder = testHome().getChildFile ("banks");
    folder.createDirectory();

    for (const int bank : {3, 20})
    {
        ByteArray original;
        {
            // The lock lasts to the end of this block and is gone before saveBankFile copies the
            // same bank.
            const auto store = link.lockStore();
            auto& holder = *store->bankHolders[bank];
            // Bank 3 gets tags 48 to 63 and bank 20 gets 320 to 335, so no two slots share a tag.
            for (int slot = 0; slot < 16; ++slot)
                holder.writeSlot (slot, taggedImage (bank * 16 + slot));
            original = ByteArray (holder.data.begin(), 16 * slotSize);
        }

        const auto name = "bank " + juce::String (bank);
        FileChooserHook::ScopedScript user ({folder.getChildFile (name)});
        FileMan saver;
        ASSERT_TRUE (saver.saveBankFile (link, bank).wasDone());
        EXPECT_EQ (user.requests[0].startFile, SettingsFolder::file (bankName (bank, true, false)));
        EXPECT_EQ (user.requests[0].title, "Save VIRE 5 Program Bank");

        const auto file = folder.getChildFile (name + ".vire5_bank");
        const auto bytes = fileBytes (file);
        // 16 dumps of 4695 bytes, with nothing before, between or after them.
        ASSERT_EQ (bytes.size(), 75120);
        for (int slot = 0; slot < 16; ++slot)
        {
            const auto* dump = bytes.begin() + slot * ProgramPacking::programDumpSize;
            // The fifth and sixth bytes carry the bank and the slot, so the dumps must stand in
            // slot order in the file.
            EXPECT_EQ (ByteArray (dump, 6), ByteArray ({0xf0, 0x01, 0x35, 0x02, (juce::uint8)bank, (juce::uint8)slot}));
            EXPECT_EQ (dump[ProgramPacking::programDumpSize - 1], 0xf7);
        }

        FileMan loader;
        ASSERT_TRUE (loader.loadSysexBankFile (file.getFullPathName()));
        EXPECT_EQ (loader.program->dumpCount, 16);
        // A holder outside the store, so equal data below can have come only through the file.
        Bank_Program other ("other", 16);
        other.initialise (false);
        other.loadSyxBank (loader.program->image);
        EXPECT_EQ (other.data, original);
    }

    FileChooserHook::ScopedScript user;
    FileMan files;
    // Neither number names a bank. Both are turned down before the dialog, so the user is never
    // asked for a file that could not be written.
    EXPECT_EQ (files.saveBankFile (link, 32).kind, FileOutcome::Kind::refused);
    EXPECT_EQ (files.saveBankFile (link, -1).kind, FileOutcome::Kind::refused);
    EXPECT_TRUE (user.requests.empty());
}

// The bank is copied when the menu entry is chosen, and the store is free
// while the dialog is open: a dump that arrives meanwhile is stored at once.
TEST (BankFile, NoLockIsHeldWhileTheDialogIsOpen)
{
    SimulatorProcessor s;
    auto& link = s.link();
    const auto target = testHome().getChildFile ("held.vire5_bank");
    ByteArray before;
    {
        // Locked only for this copy: if the test itself kept the lock, the other thread's write
        // below would wait for it and the test would blame the dialog.
        const auto store = link.lockStore();
        before = ByteArray (store->bankHolders[5]->data.begin(), 16 * slotSize);
    }

    // These three outlive the hook, which captures them by reference; the thread may still be
    // running when the hook returns.
    bool lockFree = false;
    juce::WaitableEvent stored;
    std::thread other;
    FileChooserHook::ScopedHook hook (
        [&] (const Request&)
        {
            // The MIDI thread may hold the lock for a moment; the dialog may
            // not: a store from another thread goes through while it is open.
            other = std::thread (
                [&]
                {
                    // The lock is a temporary and is released at the end of this statement, before
                    // the signal.
                    link.lockStore()->bankHolders[5]->writeSlot (0, taggedImage (99));
                    stored.signal();
                });
            // The wait is bounded, so a lock held over the dialog makes the test fail instead of
            // hanging it.
            lockFree = stored.wait (linkTimeoutMs);
            return target;
        });
    FileMan files;
    const bool saved = files.saveBankFile (link, 5).wasDone();
    // Has to come before the ASSERT: returning from the test with the thread still joinable would
    // end the whole process.
    other.join(); // a store held back by the dialog goes through once it has closed
    ASSERT_TRUE (saved);
    EXPECT_TRUE (lockFree);

    FileMan loader;
    ASSERT_TRUE (loader.loadSysexBankFile (target.getFullPathName()));
    Bank_Program copy ("copy", 16);
    copy.loadSyxBank (loader.program->image);
    // Slot 0 was overwritten with tag 99 while the dialog was open. The file must hold the bank as
    // it was when the save was chosen, not as it was when the answer came.
    EXPECT_EQ (copy.data, before);
}

//==============================================================================
// Writes that fail, and files too large to read.

TEST (FileWrites, AFailedWriteLeavesTheOldFileAndSaysSo)
{
    const auto folder = testHome().getChildFile ("kept");
    folder.createDirectory();
    const auto target = folder.getChildFile ("Lead.vire5_prog");
    const auto old = editBufferDumpOf (1);
    ASSERT_TRUE (target.replaceWithData (old.begin(), (size_t)old.size()));

    const auto dump = editBufferDumpOf (2);
    {
        // Root writes into a read-only folder anyway; no process, root
        // included, writes past its file-size limit.
        const FileSizeLimit limit;
        FileChooserHook::ScopedScript user ({target});
        FileMan files;
        const auto outcome = files.saveProgramFile (dump, "Lead");
        EXPECT_EQ (outcome.kind, FileOutcome::Kind::failed);
        // The message has to name the file, as it is what tells the user which save did not
        // happen.
        EXPECT_TRUE (outcome.message.contains ("Lead.vire5_prog"));
    }
    // Read once the size limit is gone with its block. The old bytes must be complete, which rules
    // out writing straight into the target.
    EXPECT_EQ (fileBytes (target), old);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1); // no temporary left

    // A folder that cannot exist: its parent is a regular file.
    FileChooserHook::ScopedScript user ({target.getChildFile ("inside.vire5_prog")});
    FileMan files;
    // Here the write cannot even begin: the target's parent is the regular file Lead.vire5_prog,
    // which must come through unharmed as well.
    EXPECT_EQ (files.saveProgramFile (dump, "Lead").kind, FileOutcome::Kind::failed);
    EXPECT_EQ (fileBytes (target), old);

    // Where the folder's permissions do stop the writer, they stop it too.
    if (::geteuid() != 0)
    {
        ::chmod (folder.getFullPathName().toRawUTF8(), 0555);
        FileChooserHook::ScopedScript again ({target});
        // EXPECT and not ASSERT, so that the permissions are put back below even when this fails.
        EXPECT_EQ (files.saveProgramFile (dump, "Lead").kind, FileOutcome::Kind::failed);
        ::chmod (folder.getFullPathName().toRawUTF8(), 0755);
        EXPECT_EQ (fileBytes (target), old);
    }
}

TEST (FileWrites, AReplacedFileKeepsItsPermissions)
{
    const auto target = testHome().getChildFile ("Shared.vire5_prog");
    const auto old = editBufferDumpOf (1);
    ASSERT_TRUE (target.replaceWithData (old.begin(), (size_t)old.size()));
    // 0664 is the telling one: under a umask of 022 a newly created file would lose the group's
    // write bit, so only copying the old file's mode keeps it.
    for (const mode_t mode : {0644, 0640, 0664})
    {
        ::chmod (target.getFullPathName().toRawUTF8(), mode);
        FileChooserHook::ScopedScript user ({target});
        FileMan files;
        ASSERT_TRUE (files.saveProgramFile (editBufferDumpOf (2), "Shared").wasDone());
        struct stat info
        {
        };
        ASSERT_EQ (::stat (target.getFullPathName().toRawUTF8(), &info), 0);
        // The mask drops the file type bits that st_mode also carries.
        EXPECT_EQ (info.st_mode & 07777, mode);
    }

    // A new file gets what any new file gets, not the temporary's 0600.
    const auto mask = ::umask (022);
    const auto fresh = testHome().getChildFile ("Fresh.vire5_prog");
    FileChooserHook::ScopedScript user ({fresh});
    FileMan files;
    ASSERT_TRUE (files.saveProgramFile (editBufferDumpOf (2), "Fresh").wasDone());
    ::umask (mask);
    struct stat info
    {
    };
    ASSERT_EQ (::stat (fresh.getFullPathName().toRawUTF8(), &info), 0);
    // 0666 less the umask of 022. The umask is set by the test so that the result does not depend
    // on the shell it runs from.
    EXPECT_EQ (info.st_mode & 07777, (mode_t)0644);
}

// Refused by its size, before a byte of it is read.
TEST (FileReads, ASparse2GiBFileIsRefusedAtOnce)
{
    const auto huge = testHome().getChildFile ("huge.syx");
    {
        // The stream only creates the file and is closed at the end of the block, before the file
        // is stretched by its path.
        juce::FileOutputStream out (huge);
        ASSERT_TRUE (out.openedOk());
    }
    // Cast before the shift: 2 << 30 does not fit a 32-bit int. The size is also one more than
    // such an int can hold, so a reader that narrowed it would see a negative length.
    constexpr off_t twoGiB = (off_t)2 << 30;
    ASSERT_EQ (::truncate (huge.getFullPathName().toRawUTF8(), twoGiB), 0);
    // A dump at the start, so that a reader that read it would take it.
    {
        juce::FileOutputStream out (huge);
        // A FileOutputStream on an existing file starts at its end. Without this the dump would
        // land after the 2 GiB.
        out.setPosition (0);
        const auto dump = programDumpOf (1, 0, 0);
        out.write (dump.begin(), (size_t)dump.size());
    }
    // Writing at the start must not have cut the file to the length of the dump, or it would no
    // longer be too large.
    ASSERT_EQ (huge.getSize(), (juce::int64)twoGiB);

    // Counting starts after the writes above, so only what the readers do is counted.
    const vorlix::test::FileReadCounter read (huge);
    FileMan files;
    EXPECT_FALSE (files.loadSingleProgramFile (huge.getFullPathName()));
    EXPECT_FALSE (files.loadSysexBankFile (huge.getFullPathName()));
    EXPECT_TRUE (FileMan::loadFileIntoMemory (huge.getFullPathName()).isEmpty());
    EXPECT_EQ (read.bytes(), 0u);
    EXPECT_EQ (files.program, nullptr);
    // Where a reader reads it, the count shows it.
    juce::FileInputStream (huge).readByte();
    // Shows that the counter sees reads of this file at all; without it, the 0 above would prove
    // nothing.
    EXPECT_EQ (read.bytes(), 1u);
}

// A pipe or a device picked in a dialog is not read: reading would wait for
// a writer, or never end.
TEST (FileReads, OnlyRegularFilesAreRead)
{
    const auto pipe = testHome().getChildFile ("pipe.syx");
    // Nothing ever opens the other end, so a reader that opened the pipe in the usual way would
    // hang here rather than fail.
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    FileMan files;
    for (const juce::String& path : {pipe.getFullPathName(), juce::String ("/dev/zero"), juce::String ("/dev/null")})
    {
        EXPECT_FALSE (files.loadSingleProgramFile (path)) << path;
        EXPECT_FALSE (files.loadSysexBankFile (path)) << path;
    }
}
} // namespace
} // namespace file_man_tests
