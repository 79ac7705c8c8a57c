// The host programs as a host and the user drive them: a project saved and
// reopened in a new instance gives back the sound that was saved and changes
// no host program; every load of a stored program reaches the synthesizer;
// renaming renames only.
#include "ProcessorTestSupport.h"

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

juce::MemoryBlock blockOf (const ByteArray& bytes) { return juce::MemoryBlock (bytes.begin(), (size_t) bytes.size()); }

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
    const Case cases[] = { { "no host program chosen", -1, 0 }, { "host program 5", 5, 5 } };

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
            EXPECT_EQ (first.link().currentHostProgram.load(), c.chosen);
        }

        SimulatorProcessor reopened;
        auto& p = *reopened.processor;
        p.setStateInformation (chunk.getData(), (int) chunk.getSize());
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

TEST (HostPrograms, TheRestoredSoundGoesToTheSynthesizerWhenItComesOnLine)
{
    juce::MemoryBlock chunk;
    ByteArray sound;
    {
        SimulatorProcessor first;
        first.link().storeParameter (osc1Level, 42);
        sound = first.editBuffer();
        chunk = bankChunkOf (*first.processor);
    }

    SimulatorProcessor reopened;
    reopened.processor->setStateInformation (chunk.getData(), (int) chunk.getSize());
    vorlix::test::pumpMessages (50);
    EXPECT_EQ (reopened.sim.receivedDumpCount(), 0u) << "sent before the synthesizer answered";
    ASSERT_NE (reopened.sim.getEditBuffer(), sound);

    reopened.link().requestGlobals(); // what an editor does as it opens
    EXPECT_TRUE (synthesizerHolds (reopened, sound));
    EXPECT_EQ (reopened.editBuffer(), sound) << "the synthesizer's sound replaced the project's";

    // Once only: the next time it comes on line the synthesizer keeps its own.
    reopened.sim.clearLogs();
    reopened.link().requestGlobals();
    ASSERT_TRUE (reopened.events->waitForCode (LinkEvent::LinkOnline));
    vorlix::test::pumpMessages (50);
    EXPECT_EQ (reopened.sim.receivedDumpCount(), 0u);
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
        { "host program change", [] (VorlixAudioProcessor& p) { p.setCurrentProgram (2); p.setCurrentProgram (9); } },
        { "preset bank list row", [] (VorlixAudioProcessor& p) { p.selectHostProgram (9); } },
        { "library row", [&] (VorlixAudioProcessor& p) { p.loadProgramIntoEditBuffer (blockOf (record)); } },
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
    s.link().midiPorts->closePort (false, s.link().midiPorts->openOutputNumber);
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
    EXPECT_EQ (s.events->take(), (std::vector<int> { LinkEvent::EditBufferReplaced }));

    // Renaming another slot leaves the current one current.
    p.changeProgramName (7, "Seven");
    EXPECT_EQ (p.getProgramName (7), "Seven");
    EXPECT_EQ (p.getCurrentProgram(), 3);
    EXPECT_EQ (s.editBuffer(), renamed);
    EXPECT_TRUE (s.events->take().empty());
}
}
} // namespace host_program_tests
