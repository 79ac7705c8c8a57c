// Chunks and files written by an earlier build load in today's: the bank and
// program chunks a host keeps in its projects, and the settings, port and
// bank-data files in the settings folder. The samples were written once by
// that build (host program 5 current and renamed "Sample Five" with two
// edits, slot 7 filled with 0x37 and named "Sample Seven"; MIDI channel 3,
// clock on, octave 2; the simulator's ports; two renamed bank programs).
#include "ProcessorTestSupport.h"
#include "core/BankDataFile.h"
#include "core/SettingsFile.h"
#include "core/SettingsFolder.h"

#include <gtest/gtest.h>

namespace stored_format_tests
{
namespace
{
using vorlix::test::SimulatorProcessor;
using vorlix::test::SynthSimulator;

juce::MemoryBlock storedSample (const char* name)
{
    const auto file = juce::File (VORLIX_STORED_SAMPLES).getChildFile (juce::String (name) + ".zlib");
    juce::FileInputStream in (file);
    EXPECT_TRUE (in.openedOk()) << file.getFullPathName();
    juce::GZIPDecompressorInputStream unzip (in);
    juce::MemoryBlock data;
    unzip.readIntoMemoryBlock (data);
    return data;
}

constexpr PluginKind bothKinds[] = {PluginKind::instrument, PluginKind::control};

TEST (StoredFormats, EarlierBankAndProgramChunksRestore)
{
    const auto bank = storedSample ("bank-chunk.bin");
    const auto program = storedSample ("program-chunk.bin");
    ASSERT_EQ (bank.getSize(), (size_t)StateChunk::bankChunkSize);
    ASSERT_EQ (program.getSize(), (size_t)StateChunk::programChunkSize);

    for (const auto kind : bothKinds)
    {
        SCOPED_TRACE ((int)kind);
        SimulatorProcessor s (kind);
        s.processor->setStateInformation (bank.getData(), (int)bank.getSize());
        EXPECT_EQ (s.processor->getProgramName (5), "Sample Five");
        EXPECT_EQ (s.processor->getProgramName (7), "Sample Seven");
        const auto seven = s.hostSlot (7);
        EXPECT_EQ (seven[0], 0x37);
        EXPECT_EQ (seven[ProgramImage::size - 1], 0x37);
        for (int n = 0; n < VorlixAudioProcessor::numHostPrograms; ++n)
            EXPECT_EQ (0, std::memcmp (s.hostSlot (n).begin(),
                                       static_cast<const char*> (bank.getData()) + StateChunk::bankChunkHeaderSize +
                                           n * ProgramImage::size,
                                       ProgramImage::size))
                << n;

        s.processor->setCurrentProgramStateInformation (program.getData(), (int)program.getSize());
        EXPECT_EQ (s.link().readParameter (40), 77);
        EXPECT_EQ (s.link().readParameter (41), 12);
        const auto store = s.link().lockStore();
        EXPECT_EQ (store->hostPrograms->getEditBufferName().trimEnd(), "Sample Five");
    }
}

TEST (StoredFormats, EarlierSettingsPortAndBankDataFilesLoad)
{
    for (const auto kind : bothKinds)
    {
        SCOPED_TRACE ((int)kind);
        SettingsFolder::location().deleteRecursively();
        SettingsFolder::ensureExists();
        for (const auto* name : {settingsFileName, bankDataFileName, PortSelection::fileName})
        {
            const auto data = storedSample (name);
            ASSERT_TRUE (SettingsFolder::file (name).replaceWithData (data.getData(), data.getSize()));
        }
        const auto bankData = storedSample (bankDataFileName);
        ASSERT_EQ (bankData.getSize(), (size_t)BankDataFile::size);

        VirtualMidiBus bus;
        SynthSimulator sim (bus);
        // Silent: its answer to the opening's globals request would set the
        // channel the synthesizer has, in place of the file's.
        SynthSimulator::Faults silent;
        silent.answerRequests = false;
        sim.setFaults (silent);
        {
            VorlixAudioProcessor p (kind, bus.createBackend());
            auto& link = p.synthLink;
            EXPECT_EQ (link.synthChannel().load(), 3);
            EXPECT_EQ (link.portNames()[0], SynthSimulator::inputName);
            EXPECT_EQ (link.portNames()[1], SynthSimulator::outputName);
            EXPECT_TRUE (link.midiPorts->outputOpen().load());
            EXPECT_TRUE (link.midiPorts->inputOpen().load());
            const auto store = link.lockStore();
            EXPECT_EQ ((int)(juce::int8)store->settings.getSettingsByte (SettingsBlock::keyOctave), 2);
            EXPECT_EQ (store->bankHolders[2]->getProgramName (3), "Sample U3 P4");
            EXPECT_EQ (store->bankHolders[20]->getProgramName (9), "Sample F5 P10");
            for (int b = 0; b < MidiCntrState::numBanks; ++b)
                EXPECT_EQ (0, std::memcmp (store->bankHolders[b]->data.begin(),
                                           static_cast<const char*> (bankData.getData()) + 13 + b * 65536, 65536))
                    << b;
            if (kind == PluginKind::instrument)
            {
                EXPECT_TRUE (link.midiClockOn().load());
            }
        }
    }
}
} // namespace
} // namespace stored_format_tests
