// The settings folder's files as the musician's work: two instances that
// share them keep each other's changes, a damaged file is kept aside and
// what of it is whole is loaded, and refusals and failed writes are said.
#include "ProcessorTestSupport.h"
#include "core/BankDataFile.h"
#include "core/PortSelection.h"
#include "core/SettingsFile.h"
#include "core/SettingsFolder.h"

#include <functional>
#include <gtest/gtest.h>

namespace shared_files_tests
{
namespace
{

constexpr int bankSize = 16 * ProgramImage::size;

// A processor on a bus of its own without ports, as a second plug-in
// instance in the same host.
struct Instance
{
    Instance() : processor (std::make_unique<VorlixAudioProcessor> (PluginKind::instrument, bus.createBackend())) {}
    MidiCntrState& link() { return processor->synthLink; }

    void rename (int bank, int program, const juce::String& name)
    {
        const juce::ScopedLock sl (link().storeLock);
        link().bankHolders[bank]->setProgramName (program, name);
    }

    void setByte (int offset, int value)
    {
        const juce::ScopedLock sl (link().storeLock);
        link().settings.setSettingsByte (offset, (juce::uint8) value);
    }

    VirtualMidiBus bus;
    std::unique_ptr<VorlixAudioProcessor> processor;
};

juce::String programNameInFile (int bank, int program)
{
    juce::OwnedArray<Bank_Program> holders;
    BankDataFile::createBankHolders (holders);
    const auto image = BankDataFile::loadBankDataFile();
    EXPECT_TRUE (BankDataFile::isLoadable (image));
    BankDataFile::loadAllBanks (holders, image);
    return holders[bank]->getProgramName (program);
}

int settingsByteInFile (int offset)
{
    const auto file = readFileToBlock (settingsFilePath());
    return file.getSize() > (size_t) offset ? (int) (juce::uint8) file[offset] : -1;
}

void freshFolder()
{
    SettingsFolder::location().deleteRecursively();
}

juce::Array<juce::File> keptAside()
{
    return SettingsFolder::location().findChildFiles (juce::File::findFiles, false, "*.damaged*");
}

// A bank of 6.5 minutes' receive in one instance, a rename in the other,
// settings changed in both: whichever closes last, all of it is on disk.
TEST (SharedFiles, TwoInstancesKeepEachOthersChanges)
{
    for (const bool firstClosesFirst : { true, false })
    {
        SCOPED_TRACE (firstClosesFirst ? "first closes first" : "second closes first");
        freshFolder();
        {
            Instance setUp; // the file exists before both start
        }
        auto first = std::make_unique<Instance>();
        auto second = std::make_unique<Instance>();

        for (int p = 0; p < 16; ++p)
            first->rename (4, p, "Received " + juce::String (p));
        first->setByte (SettingsBlock::keyOctave, 3);
        second->rename (20, 9, "Second's");
        second->setByte (SettingsBlock::playNotesWithKeys, 1);
        // The MIDI settings panel saves while both run.
        EXPECT_TRUE (second->link().syncSettingsFile (1));

        if (firstClosesFirst)
            std::swap (first, second);
        first.reset();
        second.reset();

        for (int p = 0; p < 16; ++p)
            EXPECT_EQ (programNameInFile (4, p), "Received " + juce::String (p));
        EXPECT_EQ (programNameInFile (20, 9), "Second's");
        EXPECT_EQ (settingsByteInFile (SettingsBlock::keyOctave), 3);
        EXPECT_EQ (settingsByteInFile (SettingsBlock::playNotesWithKeys), 1);
    }
}

// The user's 32 banks, the file cut short by a failed copy.
TEST (SharedFiles, ABankDataFileCutShortKeepsItsWholeBanks)
{
    struct Case
    {
        const char* name;
        size_t cut;
        int wholeBanks;
    };
    const Case cases[] = {
        { "its last bytes missing", 100, 31 },
        { "half of it", BankDataFile::size / 2, 16 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        freshFolder();
        {
            Instance user;
            for (int b = 0; b < 32; ++b)
                user.rename (b, 0, "Mine " + juce::String (b));
        }
        auto original = readFileToBlock (bankDataFilePath());
        ASSERT_EQ (original.getSize(), (size_t) BankDataFile::size);
        original.setSize (original.getSize() - c.cut);
        ASSERT_TRUE (writeBlockToFile (bankDataFilePath(), original));

        {
            Instance next;
            const juce::ScopedLock sl (next.link().storeLock);
            for (int b = 0; b < 32; ++b)
            {
                if (b < c.wholeBanks)
                    EXPECT_EQ (next.link().bankHolders[b]->getProgramName (0), "Mine " + juce::String (b));
                else
                    EXPECT_EQ (next.link().bankHolders[b]->data,
                               ByteArray (FactoryBankImage::data() + FactoryBankImage::bankOffset (b % 16), bankSize));
            }
            const auto notices = next.link().takeNotices();
            ASSERT_EQ (notices.size(), 1);
            EXPECT_TRUE (notices[0].startsWith ("Bank data file damaged: " + juce::String (c.wholeBanks) + " of 32 banks loaded, kept as "))
                << notices[0];
        }

        // Kept aside byte for byte, once; the teardown wrote a loadable file.
        const auto kept = keptAside();
        ASSERT_EQ (kept.size(), 1);
        EXPECT_TRUE (readFileToBlock (kept[0]) == original);
        EXPECT_EQ (programNameInFile (0, 0), "Mine 0");
    }
}

TEST (SharedFiles, RefusedSettingsAndPortFilesAreKeptAsideAndSaid)
{
    struct Case
    {
        const char* name;
        juce::File file;
        juce::MemoryBlock content;
        const char* notice;
    };
    const Case cases[] = {
        { "settings file of 399 bytes", settingsFilePath(), juce::MemoryBlock (399, true), "Settings file damaged: kept as " },
        { "port file of two bytes", portSelectionFilePath(), juce::MemoryBlock ("ab", 2), "Port file damaged: kept as " },
        { "port file without its separators", portSelectionFilePath(), juce::MemoryBlock ("SIM In", 6), "Port file damaged: kept as " },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        freshFolder();
        {
            Instance setUp;
        }
        ASSERT_TRUE (writeBlockToFile (c.file, c.content));
        {
            Instance next;
            const auto notices = next.link().takeNotices();
            ASSERT_EQ (notices.size(), 1);
            EXPECT_TRUE (notices[0].startsWith (c.notice)) << notices[0];
        }
        const auto kept = keptAside();
        ASSERT_EQ (kept.size(), 1);
        EXPECT_TRUE (kept[0].getFileName().startsWith (c.file.getFileName()));
        EXPECT_TRUE (readFileToBlock (kept[0]) == c.content);
    }

    // A sound file keeps nothing aside and says nothing.
    {
        Instance again;
        EXPECT_TRUE (again.link().takeNotices().isEmpty());
    }
}

TEST (SharedFiles, RefusedChunksAndFailedWritesAreSaid)
{
    freshFolder();
    Instance instance;
    auto& p = *instance.processor;
    const juce::MemoryBlock shortChunk (100, true);
    p.setStateInformation (shortChunk.getData(), (int) shortChunk.getSize());
    EXPECT_EQ (instance.link().takeNotices(), juce::StringArray (VorlixAudioProcessor::refusedChunkNotice));
    p.setCurrentProgramStateInformation (shortChunk.getData(), (int) shortChunk.getSize());
    EXPECT_EQ (instance.link().takeNotices(), juce::StringArray (VorlixAudioProcessor::refusedChunkNotice));

    // A folder where the file belongs cannot be replaced.
    struct Write
    {
        juce::File path;
        std::function<bool()> save;
        const char* notice;
    };
    auto& link = instance.link();
    const Write writes[] = {
        {settingsFilePath(), [&] { return link.syncSettingsFile (1); }, MidiCntrState::settingsNotSavedNotice},
        {portSelectionFilePath(), [&] { return link.syncPortSelectionFile (1); }, MidiCntrState::portNotSavedNotice},
    };
    for (const auto& w : writes)
    {
        SCOPED_TRACE (w.path.getFileName());
        ASSERT_TRUE (w.path.deleteFile());
        ASSERT_TRUE (w.path.createDirectory());
        EXPECT_FALSE (w.save());
        EXPECT_EQ (link.takeNotices(), juce::StringArray (w.notice));
        w.path.deleteRecursively();
    }
}
}
} // namespace shared_files_tests
