// The processor as the host sees it: start-up, the host programs with the
// first-selection rule, prepareToPlay and teardown.
#include "ProcessorTestSupport.h"
#include "core/SettingsFolder.h"

#include <gtest/gtest.h>

namespace vorlix_audio_processor_tests
{
namespace
{
using vorlix::test::linkTimeoutMs;
using vorlix::test::pumpUntil;
using vorlix::test::SimulatorProcessor;
using vorlix::test::SynthSimulator;

TEST (VorlixAudioProcessor, StartsAsTheHostExpects)
{
    for (auto kind : {PluginKind::instrument, PluginKind::control})
    {
        SCOPED_TRACE (kind == PluginKind::instrument ? "instrument" : "control");
        SimulatorProcessor s (kind);
        auto& p = *s.processor;

        EXPECT_EQ (p.getName(), "VIRE 5 Vorlix");
        EXPECT_EQ (p.getNumPrograms(), 128);
        EXPECT_EQ (p.getNumParameters(), 862);
        EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
        EXPECT_TRUE (p.acceptsMidi());
        EXPECT_TRUE (p.producesMidi());
        EXPECT_EQ (p.getLatencySamples(), 0);
        EXPECT_EQ (p.getBusCount (true), 1);
        EXPECT_EQ (p.getBusCount (false), 1);
        EXPECT_EQ (p.getChannelLayoutOfBus (true, 0), juce::AudioChannelSet::stereo());
        EXPECT_EQ (p.getChannelLayoutOfBus (false, 0), juce::AudioChannelSet::stereo());
        EXPECT_EQ (p.getInputChannelName (0), "1");
        EXPECT_EQ (p.getOutputChannelName (1), "2");

        // No transport read yet: standing, nothing else known.
        ASSERT_TRUE (p.clock().lastPosition().hasValue());
        EXPECT_FALSE (p.clock().lastPosition()->getIsPlaying());
        EXPECT_FALSE (p.clock().lastPosition()->getPpqPosition().hasValue());
        EXPECT_FALSE (p.clock().lastPosition()->getBpm().hasValue());

        // The link as the processor leaves it, with the processor registered.
        EXPECT_EQ (s.link().volume().load(), 100);
        EXPECT_TRUE (s.link().firstProgramPending().load());
        EXPECT_EQ (s.link().currentHostProgram().load(), -1);
        EXPECT_TRUE (s.link().sequencerModel.changeListeners.contains (&p));
        EXPECT_EQ (s.editBuffer(), ProgramImage::defaultProgramBytes());

        // The parameter table and the host map are filled; nothing is open.
        EXPECT_EQ (p.hostToParameter[2], ParameterId::volume);
        EXPECT_EQ (p.parameterToHost[ParameterId::volume], 2);
        EXPECT_EQ (p.parameterTable.maxValue[ParameterId::volume], 127.0f);
        EXPECT_EQ (p.openGestureFlags().size(), 1200);
        EXPECT_FALSE (p.openGestureFlags().contains (1));
        EXPECT_TRUE (p.gestureEndsPending().isEmpty());
        EXPECT_FALSE (p.isTimerRunning());

        // Only the instrument has a clock.
        EXPECT_EQ (p.clock().sender() != nullptr, kind == PluginKind::instrument);
        EXPECT_TRUE (p.clock().buffer().isEmpty());

        // Asking for the current program makes 0 current.
        EXPECT_EQ (p.getCurrentProgram(), 0);
        EXPECT_EQ (s.link().currentHostProgram().load(), 0);
        EXPECT_TRUE (s.link().firstProgramPending().load());
        EXPECT_TRUE (s.events->take().empty());
    }
}

TEST (VorlixAudioProcessor, ProgramNamesAreTheNamesOfTheFactoryProgramsInTheList)
{
    SimulatorProcessor s;
    auto& p = *s.processor;
    // The list starts with factory banks 0-7, which the factory holders hold too.
    for (int i = 0; i < 128; ++i)
    {
        const auto expected = s.link().lockStore()->bankHolders[16 + i / 16]->getProgramName (i % 16);
        ASSERT_FALSE (expected.isEmpty());
        EXPECT_EQ (p.getProgramName (i), expected) << i;
    }

    juce::Random random (7);
    auto image = SynthSimulator::randomImage (random);
    const char name[] = "Lead Two        \0\0\0\0";
    std::copy (name, name + 20, image.begin() + ProgramImage::nameOffset);
    s.link().lockStore()->hostPrograms->writeSlot (9, image);
    EXPECT_EQ (p.getProgramName (9), "Lead Two");
}

// The host's first selection after construction (a project being restored)
// must not replace the edit buffer; the same program chosen again loads
// what that call only stored, and once the edit buffer holds the program,
// choosing it again keeps it, edits and all. Every change of program loads
// the slot.
TEST (VorlixAudioProcessor, FirstProgramSelectionOnlyStoresTheIndex)
{
    SimulatorProcessor s;
    auto& p = *s.processor;
    const auto before = s.editBuffer();
    ASSERT_NE (s.hostSlot (5), before);

    p.setCurrentProgram (5);
    EXPECT_EQ (s.editBuffer(), before);
    EXPECT_EQ (p.getCurrentProgram(), 5);
    EXPECT_FALSE (s.link().firstProgramPending().load());
    EXPECT_TRUE (s.events->take().empty());

    p.setCurrentProgram (5);
    EXPECT_EQ (s.editBuffer(), s.hostSlot (5));
    EXPECT_EQ (s.events->take(), (std::vector<int>{LinkEvent::EditBufferReplaced, LinkEvent::HostProgramSelected}));

    s.link().storeParameter (10, s.link().readParameter (10) ^ 1);
    const auto edited = s.editBuffer();
    s.events->take();
    p.setCurrentProgram (5);
    EXPECT_EQ (s.editBuffer(), edited);
    EXPECT_TRUE (s.events->take().empty());

    p.setCurrentProgram (6);
    EXPECT_EQ (s.editBuffer(), s.hostSlot (6));
    EXPECT_EQ (s.events->take(), (std::vector<int>{LinkEvent::EditBufferReplaced, LinkEvent::HostProgramSelected}));

    p.setCurrentProgram (127);
    EXPECT_EQ (p.getCurrentProgram(), 127);
    EXPECT_EQ (s.editBuffer(), s.hostSlot (127));
    EXPECT_EQ (s.events->take(), (std::vector<int>{LinkEvent::EditBufferReplaced, LinkEvent::HostProgramSelected}));

    // A host program reaches the synthesizer as its sound (an edit-buffer
    // dump), never as a program change.
    EXPECT_TRUE (s.sentToSynthesizer().empty());
}

TEST (VorlixAudioProcessor, ChangeProgramNameOnlyRenames)
{
    SimulatorProcessor s;
    auto& p = *s.processor;
    const auto otherSlot = s.hostSlot (4);
    const auto edit = s.editBuffer();

    p.changeProgramName (3, "Night Drive");
    EXPECT_EQ (p.getProgramName (3), "Night Drive");
    EXPECT_EQ (s.link().currentHostProgram().load(), -1);
    EXPECT_EQ (s.editBuffer(), edit);
    EXPECT_TRUE (s.link().firstProgramPending().load());
    EXPECT_TRUE (s.events->take().empty());
    EXPECT_EQ (s.hostSlot (4), otherSlot);

    // Sixteen characters survive.
    p.changeProgramName (3, "A Name Longer Than Sixteen");
    EXPECT_EQ (p.getProgramName (3), "A Name Longer Th");

    // The first selection is still the one that only stores.
    p.setCurrentProgram (8);
    EXPECT_EQ (s.editBuffer(), edit);
    EXPECT_TRUE (s.events->take().empty());
}

// The list must keep exactly its 128 programs and the chunk's index byte
// must hold the index: callers other than the host's wrapper (which checks)
// are refused out-of-range indexes.
TEST (VorlixAudioProcessor, ProgramIndexesOutsideTheListAreIgnored)
{
    SimulatorProcessor s;
    auto& p = *s.processor;
    const auto data = s.hostData();
    const auto edit = s.editBuffer();

    for (int index : {-1, 128, 1000, std::numeric_limits<int>::min()})
    {
        SCOPED_TRACE (index);
        p.setCurrentProgram (index);
        p.changeProgramName (index, "Stray");
        EXPECT_TRUE (s.link().firstProgramPending().load());
        EXPECT_EQ (s.link().currentHostProgram().load(), -1);
        EXPECT_EQ (s.hostData(), data);
        EXPECT_EQ (s.editBuffer(), edit);
        EXPECT_TRUE (s.events->take().empty());
        EXPECT_EQ (p.getProgramName (index), "");
    }
}

TEST (VorlixAudioProcessor, PrepareToPlaySetsTheRateCodeFromTheTruncatedRate)
{
    struct Case
    {
        double rate;
        double stored;
        int code;
    };
    const Case cases[] = {
        {44100.0, 44100.0, 0},
        {48000.0, 48000.0, 1},
        {88200.0, 88200.0, 2},
        {96000.0, 96000.0, 3},
        {176400.0, 176400.0, 4},
        {192000.0, 192000.0, 5},
        {22050.0, 22050.0, 0},
        {48000.9, 48000.0, 1},
        {47999.99, 47999.0, 0},
        {96000.5, 96000.0, 3},
        {0.0, 0.0, 0},
        // What no host should send still leaves a defined rate.
        {std::numeric_limits<double>::quiet_NaN(), 0.0, 0},
        {1.0e12, 0.0, 0},
    };
    SimulatorProcessor s;
    auto& p = *s.processor;
    int block = 64;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        p.prepareToPlay (c.rate, ++block);
        EXPECT_EQ (s.link().sampleRate().load(), c.stored);
        EXPECT_EQ (s.link().timing().getSampleRateCode(), c.code);
        EXPECT_EQ (s.link().blockSize().load(), block);
        EXPECT_EQ (p.getLatencySamples(), 0);
    }
}

TEST (VorlixAudioProcessor, PrepareAndReleaseCopyTheClockOptionAndDropHeldNotes)
{
    for (auto kind : {PluginKind::instrument, PluginKind::control})
    {
        SimulatorProcessor s (kind);
        auto& p = *s.processor;
        auto& link = s.link();
        using Step = std::function<void()>;
        const std::pair<const char*, Step> steps[] = {
            {"prepare", [&] { p.prepareToPlay (48000.0, 256); }},
            {"release", [&] { p.releaseResources(); }},
        };
        for (const auto& [name, step] : steps)
        {
            for (bool clockOn : {true, false})
            {
                SCOPED_TRACE (std::string (name) + (clockOn ? " clock on" : " clock off"));
                link.setMidiClockOn (clockOn);
                if (auto* sender = p.clock().sender())
                    sender->enabled = !clockOn;
                link.thru().notesOnSynth().set (0, 60, true);
                link.thru().notesOnSynth().set (15, 127, true);
                const juce::uint8 noteOn[] = {0x90, 60, 100};
                ASSERT_TRUE (link.thru().hostBound().add (noteOn, 3));

                step();

                if (kind == PluginKind::instrument)
                {
                    EXPECT_EQ (p.clock().sender()->enabled, clockOn);
                }
                EXPECT_FALSE (link.thru().notesOnSynth().any());
                juce::MidiBuffer left;
                EXPECT_EQ (link.thru().hostBound().handOver (left, 512, 2048), 0);
            }
        }
    }
}

// Records the gestures the host hears of, and whether the link had saved its
// bank file by then.
struct GestureLog : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        begun.push_back (index);
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        ended.push_back (index);
        bankFileSavedBeforeAnEnd = bankFileSavedBeforeAnEnd || bankFile().existsAsFile();
    }

    static juce::File bankFile() { return SettingsFolder::file ("VIRE5_data.dat"); }

    std::vector<int> begun, ended;
    bool bankFileSavedBeforeAnEnd = false;
};

TEST (VorlixAudioProcessor, DestructionEndsOpenGesturesBeforeTheLinkSavesItsFiles)
{
    ASSERT_FALSE (GestureLog::bankFile().exists());
    GestureLog log;
    {
        SimulatorProcessor s;
        auto& p = *s.processor;
        p.addListener (&log);
        for (int h : {861, 0, 2, 40})
            p.beginHostGesture (h);
        p.beginHostGesture (2); // already open: no second begin
        p.endHostGesture (40);
        p.endHostGesture (41); // never opened: no end
        p.beginHostGesture (862);
        p.beginHostGesture (-1);
        EXPECT_EQ (log.begun, (std::vector<int>{861, 0, 2, 40}));
        EXPECT_EQ (log.ended, (std::vector<int>{40}));
        log.ended.clear();
    }
    EXPECT_EQ (log.ended, (std::vector<int>{0, 2, 861}));
    EXPECT_FALSE (log.bankFileSavedBeforeAnEnd);
    EXPECT_TRUE (GestureLog::bankFile().existsAsFile());
}

// The synthesizer keeps talking while the instance goes: the link stops its
// input before anything it feeds is freed, and no queued change message
// reaches the processor afterwards.
struct HostChanges : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++count; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    std::atomic<int> count{0};
};

TEST (VorlixAudioProcessor, TearsDownWhileTheSynthesizerFloodsItWithChanges)
{
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        HostChanges host;
        auto s = std::make_unique<SimulatorProcessor>();
        s->processor->addListener (&host);
        const auto input = s->sim.inputIdentifier(), output = s->sim.outputIdentifier();
        ASSERT_EQ (s->bus.numOpenPorts (input), 1);
        ASSERT_EQ (s->bus.numOpenPorts (output), 1);
        for (int i = 0; i < 2000; ++i)
            s->sim.sendNrpn (1, 10 + i % 50, i % 128);
        // In the later rounds some of it reaches the host through the
        // processor's queue drain on this thread first.
        if (round > 0)
        {
            ASSERT_TRUE (pumpUntil ([&] { return host.count.load() >= round * 10; }, linkTimeoutMs));
        }

        s->events.reset();
        s->processor.reset(); // the simulator goes on sending
        const auto atTeardown = host.count.load();
        EXPECT_EQ (s->bus.numOpenPorts (input), 0);
        EXPECT_EQ (s->bus.numOpenPorts (output), 0);
        // Whatever was queued before the teardown has run, or was dropped,
        // once a message posted after it has run.
        auto markerRan = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync ([markerRan] { *markerRan = true; });
        ASSERT_TRUE (pumpUntil ([&] { return markerRan->load(); }, linkTimeoutMs));
        EXPECT_EQ (host.count.load(), atTeardown) << "a change reached the host after the processor was gone";
        s.reset();
    }
}
} // namespace
} // namespace vorlix_audio_processor_tests
