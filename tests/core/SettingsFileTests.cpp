// The settings file: created with the defaults, loaded by its size rule, and
// saved from memory whatever happened to the file meanwhile.
#include "core/SettingsBlock.h"
#include "core/SettingsFile.h"
#include "core/SettingsFolder.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

namespace settings_file_tests
{
namespace
{
// The values vary from byte to byte, so a shifted or cut copy does not compare equal.
juce::MemoryBlock patterned (size_t size)
{
    juce::MemoryBlock block (size);
    for (size_t i = 0; i < size; ++i)
        block[i] = (char)(i * 13 + 1);
    // Blocks too short to reach this offset, such as the empty one, must skip the write, which
    // would otherwise land outside their memory.
    if (size > (size_t)SettingsBlock::keyVelocity)
        block[SettingsBlock::keyVelocity] = 90; // kept by the load rule
    return block;
}

// Compares contents; juce::MemoryBlock's own comparison passes null to
// memcmp for empty blocks.
bool sameBytes (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    // Sizes are compared first, so memcmp is never given a length longer than b.
    return a.getSize() == b.getSize() && (a.isEmpty() || std::memcmp (a.getData(), b.getData(), a.getSize()) == 0);
}

TEST (SettingsFile, FreshHomeGetsTheFolderAndADefaultFile)
{
    // Needs a home that no earlier test has left a settings folder in; otherwise the creation
    // checked below would prove nothing.
    ASSERT_FALSE (SettingsFolder::location().exists());
    EXPECT_EQ (settingsFilePath(), SettingsFolder::location().getChildFile ("VIRE5_plugst.dat"));
    EXPECT_EQ (bankDataFilePath(), SettingsFolder::location().getChildFile ("VIRE5_data.dat"));
    EXPECT_TRUE (settingsFilePath().isAChildOf (vorlix::test::testHome()));

    SettingsBlock settings;
    // Mode 0 loads. With no file to load, the 900 set here is discarded and defaults end up both
    // in memory and on disk.
    settings.setSettingsInt (SettingsBlock::editorWidth, 900);
    EXPECT_TRUE (syncSettingsFile (settings, 0));

    EXPECT_TRUE (SettingsFolder::location().isDirectory());
    EXPECT_EQ (readFileToBlock (settingsFilePath()), SettingsBlock().getBlock());
    EXPECT_EQ (settings.getBlock(), SettingsBlock().getBlock());
}

TEST (SettingsFile, LoadBySize)
{
    struct Case
    {
        const char* what;
        size_t size;
        bool taken;
    };
    const Case cases[] = {
        {"399 bytes: defaults in memory, file untouched", 399, false},
        {"400 bytes", 400, true},
        {"500 bytes are kept whole", 500, true},
        {"empty", 0, false},
    };
    // The cases share one path, so each write has to replace the previous file completely: the
    // empty case follows a 500 byte file and must leave nothing of it.
    for (const auto& c : cases)
    {
        const auto content = patterned (c.size);
        ASSERT_TRUE (writeBlockToFile (settingsFilePath(), content));

        SettingsBlock settings;
        settings.setSettingsInt (SettingsBlock::editorWidth, 900);
        // Loading succeeds even when the file is too short to be taken; only memory falls back to
        // defaults, and the file changes at the next save.
        EXPECT_TRUE (syncSettingsFile (settings, 0));
        EXPECT_EQ (settings.getBlock(), c.taken ? content : SettingsBlock().getBlock()) << c.what;
        // Goes through sameBytes because both sides are empty in the last case. The block
        // comparison above needs no such care, since its expected side holds at least 400 bytes.
        EXPECT_TRUE (sameBytes (readFileToBlock (settingsFilePath()), content)) << c.what;

        // The next save writes the block as it is: 400 bytes of defaults or the whole file.
        EXPECT_TRUE (syncSettingsFile (settings, 1));
        EXPECT_EQ (readFileToBlock (settingsFilePath()), settings.getBlock()) << c.what;
    }
}

TEST (SettingsFile, SaveAfterTheFileVanishedWritesWhatIsInMemory)
{
    SettingsBlock settings;
    // The first load creates the file, so that there is one to delete further down.
    ASSERT_TRUE (syncSettingsFile (settings, 0));
    settings.setSettingsInt (SettingsBlock::editorWidth, 1234);
    settings.setSettingsByte (SettingsBlock::midiChannel, 9);
    // A copy taken before the file goes, so a save that reset or reloaded the block would show up
    // as a difference.
    const auto inMemory = settings.getBlock();

    ASSERT_TRUE (settingsFilePath().deleteFile());
    // Mode 1 saves. A missing file is written anew from memory here, while the same situation
    // under mode 0 would reset the block to defaults.
    EXPECT_TRUE (syncSettingsFile (settings, 1));
    EXPECT_EQ (settings.getBlock(), inMemory);
    EXPECT_EQ (readFileToBlock (settingsFilePath()), inMemory);

    // So does a save after the whole folder vanished.
    ASSERT_TRUE (SettingsFolder::location().deleteRecursively());
    EXPECT_TRUE (syncSettingsFile (settings, 1));
    EXPECT_EQ (readFileToBlock (settingsFilePath()), inMemory);

    // Modes other than load and save do nothing.
    settings.setSettingsInt (SettingsBlock::editorWidth, 77);
    EXPECT_TRUE (syncSettingsFile (settings, 2));
    EXPECT_EQ (readFileToBlock (settingsFilePath()), inMemory);
}

TEST (SettingsFile, AFolderInPlaceOfTheFile)
{
    // Creates the parent folders as well, leaving a directory at the exact path where the file
    // belongs.
    ASSERT_TRUE (settingsFilePath().createDirectory().wasOk());
    EXPECT_TRUE (readFileToBlock (settingsFilePath()).isEmpty());

    SettingsBlock settings;
    settings.setSettingsInt (SettingsBlock::editorWidth, 900);
    // The result reports the failed write, not the state of memory: the block has been reset to
    // defaults all the same.
    EXPECT_FALSE (syncSettingsFile (settings, 0)) << "the defaults cannot be written over a folder";
    EXPECT_EQ (settings.getBlock(), SettingsBlock().getBlock());
    EXPECT_FALSE (syncSettingsFile (settings, 1));
    EXPECT_TRUE (settingsFilePath().isDirectory());
}

TEST (SettingsFile, StringToBytes)
{
    // The length is 13 with the three inner spaces and without a terminating zero.
    EXPECT_EQ (stringToBytes ("VIRE5   Data>"), ByteArray ((const juce::uint8*)"VIRE5   Data>", 13));
    // One character gives one byte, its low eight bits: 0x1e9 becomes 0xe9, where UTF-8 would need
    // two bytes.
    EXPECT_EQ (stringToBytes (juce::String::charToString (0x1e9)), ByteArray ((const juce::uint8*)"\xe9", 1));
    EXPECT_TRUE (stringToBytes ({}).isEmpty());
}
} // namespace
} // namespace settings_file_tests
