// The FX preset (".fxp") and preset bank (".fxb") files: saved through their
// dialogs, loaded into another instance, refused when they are not ours,
// and all of it while the synthesizer floods the link with dumps.
#include "LibraryTestSupport.h"
#include "core/ChunkFile.h"
#include "core/ProcessorTestSupport.h"
#include "core/SettingsFolder.h"
#include "library/FileChooserHook.h"
#include "library/FileMan.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace fx_file_tests
{
namespace
{
using namespace vorlix::test;
using Request = FileChooserHook::Request;
constexpr int slotSize = ProgramImage::size;

// Makes the host program current the way a host does: the first call after
// construction only records the index.
void chooseHostProgram (VorlixAudioProcessor& p, int index)
{
    p.setCurrentProgram (index);
    p.setCurrentProgram (index);
}

juce::File presetFolder()
{
    const auto folder = testHome().getChildFile ("presets");
    folder.createDirectory();
    return folder;
}

TEST (FxFiles, PresetAndBankRoundTripIntoANewProcessor)
{
    const auto presetFile = presetFolder().getChildFile ("Lead.fxp");
    const auto bankFile = presetFolder().getChildFile ("All.fxb");
    ByteArray savedEditBuffer, savedHostData;
    {
        SimulatorProcessor s;
        auto& p = *s.processor;
        chooseHostProgram (p, 6);
        p.changeProgramName (6, "Fat Lead");
        s.link().storeParameter (12, 77);
        {
            const auto store = s.link().lockStore();
            store->hostPrograms->writeSlot (100, taggedImage (100));
        }
        savedEditBuffer = s.editBuffer();
        const auto hostDataBeforeSaving = s.hostData();

        FileChooserHook::ScopedScript user (
            {presetFolder().getChildFile ("Lead"), presetFolder().getChildFile ("All")});
        FileMan files;
        ASSERT_TRUE (files.saveFxPreset (p).wasDone());
        ASSERT_TRUE (files.saveFxBank (p).wasDone());
        EXPECT_EQ (user.requests[0], (Request{true, "Save FX Preset", "*.fxp", SettingsFolder::file ("Fat Lead")}));
        EXPECT_EQ (user.requests[1],
                   (Request{true, "Save FX Preset Bank", "*.fxb", SettingsFolder::file ("Vire5 Preset Bank")}));

        // Saving wrote no host program: the files carry the edit buffer.
        EXPECT_EQ (s.hostData(), hostDataBeforeSaving);
        savedHostData = ByteArray (s.hostData().begin(), 128 * slotSize);

        const auto preset = fileBytes (presetFile);
        ASSERT_EQ (preset.size(), 4124);
        EXPECT_EQ (juce::String::fromUTF8 ((const char*)preset.begin(), 28), "vireVorlixSettingsVersion100");
        EXPECT_EQ (ByteArray (preset.begin() + 28, slotSize), savedEditBuffer);
        const auto bank = fileBytes (bankFile);
        ASSERT_EQ (bank.size(), 528409);
        EXPECT_EQ (juce::String::fromUTF8 ((const char*)bank.begin(), 24), "vireVorlixBankVersion100");
        EXPECT_EQ (bank[528408], 6);
    }

    SimulatorProcessor s;
    auto& p = *s.processor;
    chooseHostProgram (p, 3);
    s.link().storeParameter (40, 5);
    s.events->take();
    const auto editBuffer = s.editBuffer();

    FileChooserHook::ScopedScript user ({bankFile, presetFile});
    FileMan files;
    ASSERT_TRUE (files.loadFxBank (p).wasDone());
    EXPECT_EQ (user.requests[0], (Request{false, "Load FX Preset Bank", "*.fxb;", {}}));
    EXPECT_EQ (ByteArray (s.hostData().begin(), 128 * slotSize), savedHostData);
    // The bank brings back the sound it was saved with, and its program.
    EXPECT_EQ (s.editBuffer(), savedEditBuffer);
    EXPECT_NE (s.editBuffer(), editBuffer);
    EXPECT_EQ (p.getCurrentProgram(), 6);
    EXPECT_EQ (s.events->take(), (std::vector<int>{LinkEvent::EditBufferReplaced}));

    s.link().storeParameter (40, 5);
    ASSERT_TRUE (files.loadFxPreset (p).wasDone());
    EXPECT_EQ (user.requests[1], (Request{false, "Load FX Preset", "*.fxp;", {}}));
    EXPECT_EQ (s.editBuffer(), savedEditBuffer);
    EXPECT_EQ (s.hostSlot (6), savedEditBuffer);
    EXPECT_EQ (s.events->take(), (std::vector<int>{LinkEvent::EditBufferReplaced}));
}

TEST (FxFiles, ACancelledSaveStoresNothing)
{
    SimulatorProcessor s;
    auto& p = *s.processor;
    s.link().storeParameter (12, 99);
    const auto before = StoreSnapshot::of (s);
    ASSERT_EQ (before.currentHostProgram, -1);

    FileChooserHook::ScopedScript user;
    FileMan files;
    EXPECT_EQ (files.saveFxPreset (p).kind, FileOutcome::Kind::cancelled);
    EXPECT_EQ (files.saveFxBank (p).kind, FileOutcome::Kind::cancelled);
    EXPECT_EQ (files.loadFxPreset (p).kind, FileOutcome::Kind::cancelled);
    EXPECT_EQ (files.loadFxBank (p).kind, FileOutcome::Kind::cancelled);
    EXPECT_EQ (user.requests.size(), 4u);
    EXPECT_TRUE (StoreSnapshot::of (s) == before);
}

// A save whose write fails says so and leaves the host programs as they
// were: the edit buffer is not left stored in the current program (the
// preset save with a program chosen, the bank save with none).
TEST (FxFiles, AFailedSaveStoresNothing)
{
    struct Case
    {
        const char* what;
        int chosenProgram; // -1: none chosen yet
        bool bank;
    };
    for (const auto& c : {Case{"preset, program 6 chosen", 6, false}, Case{"bank, program 6 chosen", 6, true},
                          Case{"bank, no program chosen", -1, true}})
    {
        SCOPED_TRACE (c.what);
        SimulatorProcessor s;
        auto& p = *s.processor;
        if (c.chosenProgram >= 0)
            chooseHostProgram (p, c.chosenProgram);
        s.link().storeParameter (12, 99); // the edit buffer now differs from every slot
        const auto before = StoreSnapshot::of (s);

        const auto target = presetFolder().getChildFile (c.bank ? "Failed.fxb" : "Failed.fxp");
        target.deleteFile();
        FileChooserHook::ScopedScript user ({target});
        FileMan files;
        FileOutcome outcome;
        {
            FileSizeLimit full;
            outcome = c.bank ? files.saveFxBank (p) : files.saveFxPreset (p);
        }
        EXPECT_EQ (outcome.kind, FileOutcome::Kind::failed);
        EXPECT_TRUE (outcome.message.isNotEmpty());
        EXPECT_FALSE (target.exists());
        const auto after = StoreSnapshot::of (s);
        EXPECT_TRUE (after.hostData == before.hostData);
        EXPECT_TRUE (after.editBuffer == before.editBuffer);
        EXPECT_EQ (after.currentHostProgram, before.currentHostProgram);
        EXPECT_EQ (after.firstProgramPending, before.firstProgramPending);
    }
}

TEST (FxFiles, FilesThatAreNotOursChangeNothing)
{
    SimulatorProcessor maker;
    juce::MemoryBlock preset, bank;
    maker.processor->getCurrentProgramStateInformation (preset);
    maker.processor->getStateInformation (bank);
    const auto presetBytes = bytesOfBlock (preset), bankBytes = bytesOfBlock (bank);

    const auto withByte = [] (ByteArray bytes, int index, juce::uint8 value)
    {
        bytes.set (index, value);
        return bytes;
    };
    // The standard VST 2 preset layout around our chunk: "CcnK", size,
    // "FPCh", version, id, program version, count, a 28-byte name, the size
    // of the chunk, then the chunk.
    ByteArray standard;
    const auto field = [&standard] (const char* fourBytes)
    { standard.addArray (reinterpret_cast<const juce::uint8*> (fourBytes), 4); };
    for (const auto* text : {"CcnK", "\0\0\x10\x50", "FPCh", "\0\0\0\1", "Vrlx", "\0\0\0\1", "\0\0\0\1"})
        field (text);
    standard.addArray (repeated ('n', 28));
    field ("\0\0\x10\x1c");
    standard.addArray (presetBytes);

    struct Case
    {
        const char* what;
        ByteArray file;
    };
    const Case cases[] = {
        {"a preset with a wrong header", withByte (presetBytes, 0, 'V')},
        {"a bank with a wrong header", withByte (bankBytes, 23, '1')},
        {"a preset one byte short", ByteArray (presetBytes.begin(), 4123)},
        {"a bank short of its programs", ByteArray (bankBytes.begin(), 524311)},
        {"a preset in the standard layout", standard},
        {"empty", {}},
    };

    SimulatorProcessor s;
    auto& p = *s.processor;
    chooseHostProgram (p, 9);
    s.events->take();
    const auto before = StoreSnapshot::of (s);
    for (const auto& c : cases)
    {
        const auto file = writeTestFile ("foreign.fx", c.file);
        EXPECT_EQ (FileMan::loadFxPresetFile (p, file).kind, FileOutcome::Kind::refused) << c.what;
        EXPECT_EQ (FileMan::loadFxBankFile (p, file).kind, FileOutcome::Kind::refused) << c.what;
        EXPECT_TRUE (StoreSnapshot::of (s) == before) << c.what;
    }
    for (const auto& file : {testHome().getChildFile ("missing.fxp"), testHome()})
    {
        EXPECT_EQ (FileMan::loadFxPresetFile (p, file).kind, FileOutcome::Kind::refused);
        EXPECT_EQ (FileMan::loadFxBankFile (p, file).kind, FileOutcome::Kind::refused);
    }

    // Far larger than a chunk: refused unread, however it starts.
    auto huge = bankBytes;
    huge.addArray (repeated (0, (int)ChunkFile::maxBankFileSize));
    const auto hugeFile = writeTestFile ("huge.fxb", huge);
    EXPECT_EQ (FileMan::loadFxBankFile (p, hugeFile).kind, FileOutcome::Kind::refused);
    EXPECT_TRUE (StoreSnapshot::of (s) == before);
    EXPECT_TRUE (s.events->take().empty());

    // A preset file with bytes behind its chunk still loads: they are not read.
    auto longer = presetBytes;
    longer.addArray (repeated (0x55, 100));
    EXPECT_TRUE (FileMan::loadFxPresetFile (p, writeTestFile ("longer.fxp", longer)).wasDone());
}

// Saves and loads on the message thread while the synthesizer sends program
// and edit-buffer dumps: every store access holds the lock (ThreadSanitizer
// build), and what the files hold is whole.
TEST (FxFiles, SavesAndLoadsWhileTheSynthesizerFloodsDumps)
{
    SimulatorProcessor s;
    auto& p = *s.processor;
    chooseHostProgram (p, 2);
    const auto folder = presetFolder().getChildFile ("flood");
    const auto presetFile = folder.getChildFile ("flood.fxp");
    const auto bankFile = folder.getChildFile ("flood.fxb");

    std::atomic<bool> stop{false};
    std::thread synthesizer (
        [&]
        {
            juce::Random random (7);
            for (int n = 0; !stop; ++n)
            {
                s.sim.waitForRoom (8);
                if (n % 3 == 0)
                    s.sim.sendEditBufferDump();
                else
                    s.sim.sendProgramDump (random.nextInt (32), random.nextInt (16));
            }
        });

    constexpr int rounds = 12;
    int dumpsStored = 0;
    for (int round = 0; round < rounds; ++round)
    {
        FileChooserHook::ScopedScript user ({presetFile, bankFile, bankFile, presetFile});
        FileMan files;
        EXPECT_TRUE (files.saveFxPreset (p).wasDone());
        EXPECT_TRUE (files.saveFxBank (p).wasDone());
        EXPECT_TRUE (files.loadFxBank (p).wasDone());
        EXPECT_TRUE (files.loadFxPreset (p).wasDone());
        EXPECT_EQ (presetFile.getSize(), 4124);
        EXPECT_EQ (bankFile.getSize(), 528409);
        pumpMessages (5);
        const auto codes = s.events->take();
        dumpsStored += (int)std::count (codes.begin(), codes.end(), LinkEvent::ProgramStored);
    }
    stop = true;
    synthesizer.join();
    EXPECT_GT (dumpsStored, rounds);                                          // the dumps did arrive meanwhile
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, "*"), 2); // no temporary left
}
} // namespace
} // namespace fx_file_tests
