// The host programs as a host and the user drive them: a project saved and
// reopened in a new instance gives back the sound that was saved, changes no
// host program and reaches the synthesizer without an editor; every load of
// a stored program reaches the synthesizer; browsing and the current program
// chosen again change no host program and no sound; renaming renames only;
// the host hears of every change of its programs.
#include "ProcessorTestSupport.h"
#include "core/ChunkFile.h"
#include "library/FileMan.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

namespace host_program_tests
{
namespace
{
using vorlix::test::linkTimeoutMs;
using vorlix::test::pumpUntil;
using vorlix::test::SimulatorProcessor;
using vorlix::test::SynthSimulator;

constexpr int slotSize = ProgramImage::size;
constexpr int osc1Level = 23;
constexpr int osc2Level = 24;

juce::MemoryBlock bankChunkOf (VorlixAudioProcessor& p)
{
    juce::MemoryBlock chunk;
    p.getStateInformation (chunk);
    return chunk;
}

juce::MemoryBlock programChunkOf (VorlixAudioProcessor& p)
{
    juce::MemoryBlock chunk;
    p.getCurrentProgramStateInformation (chunk);
    return chunk;
}

juce::MemoryBlock blockOf (const ByteArray& bytes)
{
    return juce::MemoryBlock (bytes.begin(), (size_t)bytes.size());
}

// Whether the simulator's edit buffer holds image (it stores what it receives).
bool synthesizerHolds (SimulatorProcessor& s, const ByteArray& image)
{
    return pumpUntil ([&] { return s.sim.getEditBuffer() == image; }, linkTimeoutMs);
}

// The musician's session: a host program chosen (or none), edits made, the
// project saved twice with both kinds of chunk.
TEST (HostPrograms, SavingChangesNoHostProgramAndReopeningGivesBackTheSound)
{
    struct Case
    {
        const char* name;
        int chosen; // -1: the host chose none
        int reopenedIndex;
    };
    const Case cases[] = {{"no host program chosen", -1, 0}, {"host program 5", 5, 5}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::MemoryBlock chunk;
        ByteArray savedSound, savedPrograms;
        {
            SimulatorProcessor first;
            auto& p = *first.processor;
            if (c.chosen >= 0)
            {
                p.setCurrentProgram (c.chosen); // the first call after construction only stores it
                p.setCurrentProgram (c.chosen);
            }
            first.link().storeParameter (osc1Level, 11);
            first.link().storeParameter (osc2Level, 99);
            savedSound = first.editBuffer();
            savedPrograms = first.hostData();

            chunk = bankChunkOf (p);
            programChunkOf (p);
            EXPECT_TRUE (bankChunkOf (p) == chunk) << "a save changed what the next one writes";
            EXPECT_EQ (first.hostData(), savedPrograms) << "a save wrote a host program";
            EXPECT_EQ (first.link().currentHostProgram().load(), c.chosen);
        }

        SimulatorProcessor reopened;
        auto& p = *reopened.processor;
        p.setStateInformation (chunk.getData(), (int)chunk.getSize());
        EXPECT_EQ (reopened.editBuffer(), savedSound);
        EXPECT_EQ (reopened.hostData(), savedPrograms);
        EXPECT_EQ (p.getCurrentProgram(), c.reopenedIndex);
        EXPECT_TRUE (reopened.events->waitForCode (LinkEvent::EditBufferReplaced));

        // The host selects the project's program as it restores it; then saves twice.
        p.setCurrentProgram (c.reopenedIndex);
        EXPECT_EQ (reopened.editBuffer(), savedSound);
        p.setCurrentProgram (c.reopenedIndex);
        EXPECT_EQ (reopened.editBuffer(), savedSound) << "restored index chosen again must not reload the slot";
        EXPECT_TRUE (bankChunkOf (p) == chunk);
        EXPECT_TRUE (bankChunkOf (p) == chunk);
        EXPECT_EQ (reopened.hostData(), savedPrograms);
    }
}

size_t globalsRequests (const SimulatorProcessor::Received& received)
{
    return (size_t)std::count_if (received.requests.begin(), received.requests.end(),
                                  [] (const auto& r)
                                  {
                                      constexpr int globalsRequest = 0x0e;
                                      return r.type == globalsRequest;
                                  });
}

// A reopened project's sound reaches the synthesizer with no editor ever
// opened: the processor asks for the synthesizer's globals itself as it
// starts, and again as it restores when nothing answered yet; the answer
// sends the sound, once.
TEST (HostPrograms, TheRestoredSoundReachesTheSynthesizerWithoutAnEditor)
{
    constexpr int savedIndex = 6;
    juce::MemoryBlock chunk;
    ByteArray sound;
    {
        SimulatorProcessor first;
        first.processor->setCurrentProgram (savedIndex);
        first.link().storeParameter (osc1Level, 42);
        sound = first.editBuffer();
        chunk = bankChunkOf (*first.processor);
    }

    struct Case
    {
        const char* name;
        bool answersAtStart;
    };
    for (const auto& c : {Case{"on line since the instance started", true},
                          Case{"silent at the start, answering by the restore", false}})
    {
        SCOPED_TRACE (c.name);
        SynthSimulator::Faults atStart;
        atStart.answerRequests = c.answersAtStart;
        SimulatorProcessor reopened (PluginKind::instrument, nullptr, atStart);
        ASSERT_NE (reopened.sim.getEditBuffer(), sound);
        reopened.sim.setFaults ({});

        // The host restores the project and selects its program.
        auto& p = *reopened.processor;
        p.setStateInformation (chunk.getData(), (int)chunk.getSize());
        p.setCurrentProgram (savedIndex);
        EXPECT_TRUE (synthesizerHolds (reopened, sound));
        EXPECT_EQ (reopened.editBuffer(), sound) << "the synthesizer's sound replaced the project's";
        ASSERT_TRUE (pumpUntil ([&] { return reopened.link().midiPorts->trackedSysExPending() == 0; }, linkTimeoutMs));
        const auto received = reopened.sentToSynthesizer();
        EXPECT_EQ (received.dumps, 1u);
        EXPECT_EQ (globalsRequests (received), c.answersAtStart ? 0u : 1u);

        // Once only: the next time it comes on line the synthesizer keeps its own.
        reopened.link().requestGlobals(); // what an editor does as it opens
        ASSERT_TRUE (reopened.events->waitForCode (LinkEvent::LinkOnline));
        EXPECT_EQ (reopened.sentToSynthesizer().dumps, 0u);
    }
}

// A host may select the current program again, once or many times, right
// after a restore or in the middle of a session: the sound in the edit
// buffer, restored or edited, stays; only another program loads.
TEST (HostPrograms, SelectingTheCurrentProgramAgainKeepsTheSound)
{
    constexpr int savedIndex = 5;
    juce::MemoryBlock chunk;
    {
        SimulatorProcessor first;
        first.processor->setCurrentProgram (savedIndex);
        first.link().storeParameter (osc1Level, 11);
        chunk = bankChunkOf (*first.processor);
    }

    struct Case
    {
        const char* name;
        std::function<void (SimulatorProcessor&)> before; // leaves savedIndex current with a sound of its own
    };
    const Case cases[] = {
        {"a restored project, the host's first call spent before it",
         [&] (SimulatorProcessor& s)
         {
             s.processor->setCurrentProgram (0);
             s.processor->setStateInformation (chunk.getData(), (int)chunk.getSize());
         }},
        {"a restored project",
         [&] (SimulatorProcessor& s) { s.processor->setStateInformation (chunk.getData(), (int)chunk.getSize()); }},
        {"edits of a program the host chose",
         [] (SimulatorProcessor& s)
         {
             s.processor->setCurrentProgram (0);
             s.processor->setCurrentProgram (savedIndex);
             s.link().storeParameter (osc1Level, 11);
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SimulatorProcessor s;
        auto& p = *s.processor;
        c.before (s);
        const auto sound = s.editBuffer();
        ASSERT_NE (sound, s.hostSlot (savedIndex));
        // What the restore or the choice sent has arrived.
        ASSERT_TRUE (pumpUntil ([&] { return s.link().midiPorts->trackedSysExPending() == 0; }, linkTimeoutMs));
        s.sentToSynthesizer();
        s.sim.clearLogs();

        for (int call = 1; call <= 3; ++call)
        {
            SCOPED_TRACE (call);
            p.setCurrentProgram (savedIndex);
            EXPECT_EQ (p.getCurrentProgram(), savedIndex);
            EXPECT_EQ (s.editBuffer(), sound);
        }
        EXPECT_EQ (s.sentToSynthesizer().dumps, 0u) << "a reload was sent";

        p.setCurrentProgram (savedIndex + 1);
        EXPECT_EQ (s.editBuffer(), s.hostSlot (savedIndex + 1));
    }
}

// Browsing changes the edit buffer only: library rows (ADD CURRENT selects
// its new row the same way) are heard one after another, and the host
// programs, which the project keeps, stay as they were.
TEST (HostPrograms, BrowsingTheLibraryChangesNoHostProgram)
{
    SimulatorProcessor s;
    auto& p = *s.processor;
    p.setCurrentProgram (4);
    p.setCurrentProgram (5);
    const auto programs = s.hostData();
    const auto stored = s.hostSlot (5);

    juce::Random random (54);
    ByteArray heard;
    for (int row = 0; row < 3; ++row)
    {
        heard = SynthSimulator::randomImage (random);
        p.loadProgramIntoEditBuffer (blockOf (heard));
    }
    EXPECT_EQ (s.editBuffer(), heard);
    EXPECT_TRUE (synthesizerHolds (s, heard));
    EXPECT_EQ (s.hostData(), programs) << "browsing wrote a host program";
    EXPECT_EQ (p.getCurrentProgram(), 5);

    // The project keeps the 128 as they were and the sound heard.
    const auto chunk = bankChunkOf (p);
    SimulatorProcessor reopened;
    reopened.processor->setStateInformation (chunk.getData(), (int)chunk.getSize());
    EXPECT_EQ (reopened.hostData(), programs);
    EXPECT_EQ (reopened.editBuffer(), heard);

    // A record shorter than a program counts as zero-padded.
    p.loadProgramIntoEditBuffer (juce::MemoryBlock (heard.begin(), 100));
    auto padded = heard;
    std::fill (padded.begin() + 100, padded.end(), (juce::uint8)0);
    EXPECT_EQ (s.editBuffer(), padded);
    EXPECT_EQ (s.hostSlot (5), stored);
}

// Each action that says it loads a stored program into the edit buffer.
TEST (HostPrograms, EveryLoadOfAStoredProgramReachesTheSynthesizer)
{
    juce::Random random (36);
    const auto record = SynthSimulator::randomImage (random);
    struct Case
    {
        const char* name;
        std::function<void (VorlixAudioProcessor&)> load;
    };
    const Case cases[] = {
        {"host program change",
         [] (VorlixAudioProcessor& p)
         {
             p.setCurrentProgram (2);
             p.setCurrentProgram (9);
         }},
        {"preset bank list row", [] (VorlixAudioProcessor& p) { p.selectHostProgram (9); }},
        {"library row", [&] (VorlixAudioProcessor& p) { p.loadProgramIntoEditBuffer (blockOf (record)); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SimulatorProcessor s;
        c.load (*s.processor);
        const auto shown = s.editBuffer();
        EXPECT_TRUE (synthesizerHolds (s, shown));
        EXPECT_EQ (s.sim.receivedDumpCount(), 1u);
    }

    // The first host call after construction loads nothing, so sends nothing.
    SimulatorProcessor s;
    s.processor->setCurrentProgram (9);
    s.sentToSynthesizer();
    EXPECT_EQ (s.sim.receivedDumpCount(), 0u);

    // Without an output the refusal is returned to say.
    s.link().midiPorts->closePort (false, s.link().midiPorts->openOutputNumber());
    EXPECT_EQ (s.processor->selectHostProgram (3).status, MidiCntrState::DumpSend::Status::noOutput);
}

// A dump takes 1.5 s on the wire: browsing five programs within it sends at
// most the first (when already on its way) and the last.
TEST (HostPrograms, BrowsingFasterThanTheWireSendsTheLastSound)
{
    SimulatorProcessor s;
    for (int index = 1; index <= 5; ++index)
        s.processor->selectHostProgram (index);
    const auto last = s.editBuffer();
    ASSERT_EQ (last, s.hostSlot (5));

    EXPECT_TRUE (synthesizerHolds (s, last));
    ASSERT_TRUE (pumpUntil ([&] { return s.link().midiPorts->trackedSysExPending() == 0; }, linkTimeoutMs));
    EXPECT_LE (s.sim.receivedDumpCount(), 2u);
    EXPECT_EQ (s.sim.getEditBuffer(), last);
}

// The host's program list follows every change of a host program's name or
// content, and a selection made in the plug-in; nothing else tells it.
TEST (HostPrograms, TheHostIsToldOfEveryChangeOfItsPrograms)
{
    struct ProgramChanges : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            if (details.programChanged)
                ++count;
        }
        int count = 0;
    };

    const auto folder = vorlix::test::testHome().getChildFile ("told");
    folder.createDirectory();
    const auto bankFile = folder.getChildFile ("set.fxb"), presetFile = folder.getChildFile ("one.fxp");
    juce::MemoryBlock bank, program;
    {
        SimulatorProcessor source;
        source.processor->changeProgramName (2, "Saved Two");
        bank = bankChunkOf (*source.processor);
        program = programChunkOf (*source.processor);
        ASSERT_TRUE (ChunkFile::saveBank (source.link(), bankFile));
        ASSERT_TRUE (ChunkFile::saveProgram (source.link(), presetFile));
    }

    struct Case
    {
        const char* name;
        std::function<void (VorlixAudioProcessor&)> act;
        bool told;
    };
    const Case cases[] = {
        {"the host renames a program", [] (VorlixAudioProcessor& p) { p.changeProgramName (7, "Seven"); }, true},
        {"a project restored",
         [&] (VorlixAudioProcessor& p) { p.setStateInformation (bank.getData(), (int)bank.getSize()); }, true},
        {"a program chunk restored",
         [&] (VorlixAudioProcessor& p)
         { p.setCurrentProgramStateInformation (program.getData(), (int)program.getSize()); },
         true},
        {"an FX preset bank file loaded",
         [&] (VorlixAudioProcessor& p) { EXPECT_TRUE (FileMan::loadFxBankFile (p, bankFile).wasDone()); }, true},
        {"an FX preset file loaded",
         [&] (VorlixAudioProcessor& p) { EXPECT_TRUE (FileMan::loadFxPresetFile (p, presetFile).wasDone()); }, true},
        {"a preset bank row", [] (VorlixAudioProcessor& p) { p.selectHostProgram (3); }, true},
        {"the host's own program change",
         [] (VorlixAudioProcessor& p)
         {
             p.setCurrentProgram (1);
             p.setCurrentProgram (3);
         },
         false},
        {"a library row", [&] (VorlixAudioProcessor& p) { p.loadProgramIntoEditBuffer (program); }, false},
        {"a chunk too short to restore", [&] (VorlixAudioProcessor& p) { p.setStateInformation (bank.getData(), 100); },
         false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SimulatorProcessor s;
        ProgramChanges host;
        s.processor->addListener (&host);
        c.act (*s.processor);
        s.processor->removeListener (&host);
        EXPECT_EQ (host.count > 0, c.told) << host.count;
    }
}

TEST (HostPrograms, RenamingTheCurrentProgramKeepsTheEdits)
{
    SimulatorProcessor s;
    auto& p = *s.processor;
    p.setCurrentProgram (3);
    p.setCurrentProgram (3);
    s.link().storeParameter (osc1Level, 17);
    const auto edited = s.editBuffer();
    s.events->take();

    // The sound keeps its edits and takes the name.
    p.changeProgramName (3, "Renamed Three");
    EXPECT_EQ (p.getProgramName (3), "Renamed Three");
    auto renamed = edited;
    const auto slot = s.hostSlot (3);
    for (int i = ProgramImage::nameOffset; i < ProgramImage::nameOffset + ProgramImage::nameLength; ++i)
        renamed.set (i, slot[i]);
    ASSERT_NE (renamed, edited);
    EXPECT_EQ (s.editBuffer(), renamed);
    EXPECT_EQ (s.link().readParameter (osc1Level), 17);
    EXPECT_EQ (p.getCurrentProgram(), 3);
    EXPECT_EQ (s.events->take(), (std::vector<int>{LinkEvent::EditBufferReplaced}));

    // Renaming another slot leaves the current one current.
    p.changeProgramName (7, "Seven");
    EXPECT_EQ (p.getProgramName (7), "Seven");
    EXPECT_EQ (p.getCurrentProgram(), 3);
    EXPECT_EQ (s.editBuffer(), renamed);
    EXPECT_TRUE (s.events->take().empty());
}
} // namespace
} // namespace host_program_tests
