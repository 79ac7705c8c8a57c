// Parameter changes, recalls, bend and modulation from the link to the
// synthesizer (the simulator's own NRPN registers decide what it heard),
// and the timing offsets that delay them.
#include "MidiTestSupport.h"
#include "SynthLinkTestSupport.h"
#include "core/ProgramImage.h"
#include "core/SettingsFile.h"

#include <gtest/gtest.h>

namespace parameter_traffic_tests
{
namespace
{
using vorlix::test::linkTimeoutMs;
using vorlix::test::ManualClock;
using vorlix::test::pumpUntil;
using vorlix::test::SimulatorLink;
using vorlix::test::SynthSimulator;
using Bytes = SynthSimulator::Bytes;
using Messages = std::vector<Bytes>;
using Pairs = std::vector<std::pair<int, int>>;

constexpr int osc1Level = 23; // 0-127, NRPN 36
constexpr int osc2Level = 24; // 0-127, NRPN 37
constexpr int osc1Pitch = 2;  // 0-1400, NRPN 9
constexpr int glideMode = 19; // no NRPN number

// Hands the link one empty block of 512 samples at 48 kHz and returns, in buffer order, what
// passHostMidi put into it. Since the buffer starts empty, an empty result means the link had
// nothing for the host.
Messages heardFromHost (MidiCntrState& link)
{
    juce::MidiBuffer host;
    link.passHostMidi (host, 512, 48000);
    Messages out;
    for (const auto event : host)
        out.emplace_back (event.data, event.data + event.numBytes);
    return out;
}

// The processor's side of the parameter queue.
struct QueuedPairs : juce::ChangeListener
{
    // The listener stays registered for the life of this object and the destructor uses the link
    // again, so the link must outlive it. The tests declare it after the link for that reason.
    explicit QueuedPairs (MidiCntrState& l) : link (l) { link.addChangeListener (this); }
    ~QueuedPairs() override { link.removeChangeListener (this); }
    void changeListenerCallback (juce::ChangeBroadcaster*) override {}

    // Runs the message loop first, because change messages are delivered asynchronously, and then
    // empties the host queue into (parameter, value) pairs.
    Pairs take()
    {
        vorlix::test::pumpMessages (1);
        return vorlix::test::takeHostQueue (link);
    }

    MidiCntrState& link;
};

// Controllers 99 and 98 carry the upper and lower seven bits of the NRPN number, 6 and 38 those of
// the value. The link leaves out whatever the synthesizer already holds from earlier messages, so
// the steps form one sequence: moving or removing one changes what the following ones must send.
TEST (ParameterTraffic, NrpnSendsOnlyWhatTheSynthesizerDoesNotHoldYet)
{
    SimulatorLink s;
    auto& link = *s.link;
    struct Step
    {
        const char* what;
        std::function<void()> send;
        Messages expected;
    };
    // The id and value are captured by copy because the lambda runs later, in the loop, when the
    // arguments of this call are gone.
    const auto change = [&] (int id, int value)
    { return [&link, id, value] { link.sendParameterChange (id, value); }; };
    // Numbers split by 128: NRPN 1027 is 8 * 128 + 3, and value 1400 is 10 * 128 + 120. The step
    // from 100 to 1400 leaves out the number, which still stands, but needs controller 6 because
    // the upper part goes from 0 to 10. Volume uses a plain controller and so leaves the selected
    // NRPN in place, while a different NRPN forces all four messages again.
    const Step steps[] = {
        {"another parameter first",
         change (osc2Level, 50),
         {{0xb0, 99, 0}, {0xb0, 98, 37}, {0xb0, 6, 0}, {0xb0, 38, 50}}},
        {"drag to 5: all four", change (osc1Level, 5), {{0xb0, 99, 0}, {0xb0, 98, 36}, {0xb0, 6, 0}, {0xb0, 38, 5}}},
        {"6: the lsb alone", change (osc1Level, 6), {{0xb0, 38, 6}}},
        {"7: the lsb alone", change (osc1Level, 7), {{0xb0, 38, 7}}},
        {"7 again: nothing", change (osc1Level, 7), {}},
        {"volume: controller 7", change (ParameterId::volume, 90), {{0xb0, 7, 90}}},
        {"volume keeps the short form", change (osc1Level, 8), {{0xb0, 38, 8}}},
        {"a global NRPN",
         [&link] { link.sendNrpn (1027, 2); },
         {{0xb0, 99, 8}, {0xb0, 98, 3}, {0xb0, 6, 0}, {0xb0, 38, 2}}},
        {"after it all four again",
         change (osc1Level, 9),
         {{0xb0, 99, 0}, {0xb0, 98, 36}, {0xb0, 6, 0}, {0xb0, 38, 9}}},
        {"16-bit 100", change (osc1Pitch, 100), {{0xb0, 99, 0}, {0xb0, 98, 9}, {0xb0, 6, 0}, {0xb0, 38, 100}}},
        {"16-bit 1400: msb and lsb", change (osc1Pitch, 1400), {{0xb0, 6, 10}, {0xb0, 38, 120}}},
        {"sequencer play",
         change (ParameterId::sequencerPlay, 1),
         {{0xb0, 99, 32}, {0xb0, 98, 102}, {0xb0, 6, 0}, {0xb0, 38, 1}}},
        {"an id without a number: nothing", change (glideMode, 2), {}},
        {"and the last parameter still stands", change (ParameterId::sequencerPlay, 0), {{0xb0, 38, 0}}},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        step.send();
        // Compares the messages of this step alone, so an expected empty list proves that the link
        // kept silent.
        EXPECT_EQ (s.heard(), step.expected);
    }
    EXPECT_EQ (s.sim.getVolume(), 90);
}

// The channel is the low nibble of the status byte, counted from zero, so channel 16 turns 0xb0
// into 0xbf. The volume 200 does not fit a data byte and goes out as 200 & 0x7f, which is 72.
TEST (ParameterTraffic, ChangesGoOnTheSynthChannelAndNeedAnOutput)
{
    SimulatorLink s;
    s.sim.setGlobal (SynthSimulator::channelGlobal, 0); // the simulator hears every channel
    s.link->setSynthChannel (16);
    s.link->sendParameterChange (osc1Level, 3);
    s.link->sendParameterChange (ParameterId::volume, 200);
    EXPECT_EQ (s.heard(),
               (Messages{{0xbf, 99, 0}, {0xbf, 98, 36}, {0xbf, 6, 0}, {0xbf, 38, 3}, {0xbf, 7, 200 & 0x7f}}));

    // With the output closed, both the parameter change and the direct NRPN must be dropped
    // without reaching the simulator.
    s.link->midiPorts->closePort (false, s.link->midiPorts->openOutputNumber());
    s.link->sendParameterChange (osc1Level, 4);
    s.link->sendNrpn (1024, 1);
    EXPECT_TRUE (s.sim.channelMessages().empty());
}

// Sends the same two changes through both builds. Time comes from the manual clock, so the 30 ms
// delay is exact and does not depend on how fast the test runs.
TEST (ParameterTraffic, TheInstrumentDelaysChangesByTheTimingOffsetAndTheControlBuildDoesNot)
{
    for (const auto kind : {PluginKind::instrument, PluginKind::control})
    {
        SCOPED_TRACE (kind == PluginKind::instrument ? "instrument" : "control");
        ManualClock clock;
        SimulatorLink s ({}, kind, &clock);
        // The sample rate code picks the entry of this list: code 1 selects the second one, 30 ms.
        // The other entries are zero, so a wrong choice would show as a missing delay.
        s.link->timing().setTimingOffsets ({0, 30, 0, 0, 0, 0, 0});
        s.link->timing().setSampleRateCode (1);
        s.link->setSampleRate (48000.0);

        s.link->sendParameterChange (osc1Level, 5);
        s.link->sendParameterChange (ParameterId::volume, 64);
        const Messages change{{0xb0, 99, 0}, {0xb0, 98, 36}, {0xb0, 6, 0}, {0xb0, 38, 5}, {0xb0, 7, 64}};
        if (kind == PluginKind::instrument)
        {
            // Nothing may leave before the clock moves. The volume controller waits along with the
            // NRPN, which keeps the two in the order they were sent.
            EXPECT_TRUE (s.heard().empty());
            clock.advance (30.0);
            EXPECT_EQ (s.heard(), change);
        }
        else
        {
            EXPECT_EQ (s.heard(), change);
        }

        // The sequencer editor's sends are never delayed.
        s.link->sendParameter (300, 12, 0, 0.0);
        // Parameter 300 travels as NRPN 240, split into 1 and 112. The clock is not advanced after
        // the send, so its arrival shows that no delay applies, even on the instrument with its 30
        // ms offset.
        EXPECT_EQ (s.heard(), (Messages{{0xb0, 99, 1}, {0xb0, 98, 240 - 128}, {0xb0, 6, 0}, {0xb0, 38, 12}}));
    }
}

// A change delayed by the timing offset may leave on a channel the
// synthesizer no longer listens to; once both come back to it, the same
// value must be sent again, not taken for one the synthesizer holds.
TEST (ParameterTraffic, AValueLostWhileTheChannelMovedIsSentAgainOnItsReturn)
{
    ManualClock clock;
    SimulatorLink s ({}, PluginKind::instrument, &clock);
    auto& link = *s.link;
    // Kept for the last line of the test, which puts the offsets back so that the 30 ms do not
    // stay behind in the settings.
    const auto offsetsBefore = link.timing().getTimingOffsets();
    link.timing().setTimingOffsets ({0, 30, 0, 0, 0, 0, 0});
    link.timing().setSampleRateCode (1);
    link.setSampleRate (48000.0);
    // Reads the parameter out of the simulator's own edit buffer, which shows what the synthesizer
    // really holds and not what the link believes it holds.
    const auto heldBySynthesizer = [&s]
    { return ProgramImage::readValue (s.sim.getEditBuffer().getRawDataPointer(), ProgramImage::size, osc1Level); };
    // Moves the link and the simulator together. The simulator's setting must be a real channel
    // here, since 0 would make it hear every channel and nothing could get lost.
    const auto moveBothTo = [&] (int channel)
    {
        link.chooseMidiChannel (channel);
        s.sim.setGlobal (SynthSimulator::channelGlobal, (juce::uint8)channel);
    };

    // Gives both sides a known starting value of 14, so that a lost 41 can be told from one that
    // arrived.
    link.sendParameterChange (osc1Level, 14);
    clock.advance (30.0);
    EXPECT_EQ (s.heard(), (Messages{{0xb0, 99, 0}, {0xb0, 98, 36}, {0xb0, 6, 0}, {0xb0, 38, 14}}));

    link.sendParameterChange (osc1Level, 41); // leaves on channel 1 after the move
    moveBothTo (2);
    clock.advance (30.0);
    // A note-off on channel 2, the channel the simulator now listens to. It is sent after the
    // delayed change, so once it shows up the change has had its turn; without this wait the check
    // for 14 could pass simply because the change was still on its way.
    const Bytes fence{0x81, 127, 0};
    link.sendNoteOff (2, 127);
    ASSERT_TRUE (pumpUntil (
        [&]
        {
            const auto m = s.sim.channelMessages();
            return std::find (m.begin(), m.end(), fence) != m.end();
        },
        linkTimeoutMs));
    // Removes the fence and whatever came before it, so the last comparison sees the resent change
    // alone.
    s.sim.clearLogs();
    EXPECT_EQ (heldBySynthesizer(), 14);

    moveBothTo (1);
    link.sendParameterChange (osc1Level, 41);
    clock.advance (30.0);
    // The value 41 equals the last one sent and the NRPN number is also the last one selected, yet
    // all four messages must go out. After the channel change neither may be taken as held by the
    // synthesizer.
    EXPECT_EQ (s.heard(), (Messages{{0xb0, 99, 0}, {0xb0, 98, 36}, {0xb0, 6, 0}, {0xb0, 38, 41}}));
    EXPECT_EQ (heldBySynthesizer(), 41);
    link.timing().setTimingOffsets (offsetsBefore);
}

// Follows the offsets from the settings file into the link and from the panel's list back into the
// settings block. The parts build on each other: the stored file must be written before the two
// later links are constructed, because they read it then.
TEST (ParameterTraffic, TimingOffsetsLoadInitialiseAndApply)
{
    {
        // No marker yet: the block is initialised and the offsets are zero.
        settingsFilePath().deleteFile();
        VirtualMidiBus bus;
        MidiCntrState link (PluginKind::control, bus.createBackend());
        EXPECT_EQ (link.lockStore()->settings.getSettingsInt (SettingsBlock::timingMarker), 333);
        EXPECT_EQ (link.lockStore()->settings.getSettingsInt (SettingsBlock::latencyMode), 402);
        EXPECT_EQ (link.timing().getTimingOffsets(), juce::Array<int> ({0, 0, 0, 0, 0, 0, 0}));
    }

    SettingsBlock stored;
    stored.setSettingsInt (SettingsBlock::timingMarker, 333);
    // The first six offsets lie four bytes apart, so code 5 sits at timingOffsets + 20 and holds
    // 60. The seventh has a field of its own, with latencyMode set apart from the offsets, and is
    // written separately below.
    for (int code = 0; code < 6; ++code)
        stored.setSettingsInt (SettingsBlock::timingOffsets + 4 * code, 10 * (code + 1));
    stored.setSettingsInt (SettingsBlock::latencyMode, 401);
    stored.setSettingsInt (SettingsBlock::seventhTimingOffset, 70);
    // A failed write has to end the test here, since the offsets expected below come from this
    // file.
    ASSERT_TRUE (syncSettingsFile (stored, 1));

    VirtualMidiBus bus;
    MidiCntrState link (PluginKind::instrument, bus.createBackend());
    EXPECT_EQ (link.timing().getTimingOffsets(), juce::Array<int> ({10, 20, 30, 40, 50, 60, 70}));
    // The field after the sixth offset is kept as stored and read by nothing.
    EXPECT_EQ (link.lockStore()->settings.getSettingsInt (SettingsBlock::latencyMode), 401);
    // Made now, while the file holds the stored offsets: the instrument's
    // changes below reach the file within a second.
    MidiCntrState control (PluginKind::control, bus.createBackend());

    struct Case
    {
        int code;
        int offset;
    };
    // Codes 0 to 6 select an entry. 7 and -1 lie just outside the list and must give zero instead
    // of reading past its ends.
    const Case cases[] = {{0, 10}, {1, 20}, {5, 60}, {6, 70}, {7, 0}, {-1, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.code);
        EXPECT_EQ (link.timing().timingOffsetForCode (c.code), c.offset);
    }

    // The panel's list into the link and the block; entries it lacks are 0.
    link.timing().setTimingOffsets ({5, 6, 7});
    // The link keeps the list at the length it was given, three entries, and code 3 beyond its end
    // reads as zero. The block has fixed fields, so there the absent entries are written as zeros.
    EXPECT_EQ (link.timing().getTimingOffsets(), juce::Array<int> ({5, 6, 7}));
    EXPECT_EQ (link.timing().timingOffsetForCode (3), 0);
    EXPECT_EQ (link.lockStore()->settings.getSettingsInt (SettingsBlock::timingOffsets + 4 * 2), 7);
    EXPECT_EQ (link.lockStore()->settings.getSettingsInt (SettingsBlock::timingOffsets + 4 * 5), 0);
    // Setting the offsets also clears this field, which still held 401 after loading.
    EXPECT_EQ (link.lockStore()->settings.getSettingsInt (SettingsBlock::latencyMode), 0);
    EXPECT_EQ (link.lockStore()->settings.getSettingsInt (SettingsBlock::seventhTimingOffset), 0);

    // Offsets past the panel's range are held to it; a longer list keeps seven.
    link.timing().setTimingOffsets ({-5, 5000, 1, 2, 3, 4, 77, 88});
    // The list keeps the values as passed, and the limits apply when an offset is looked up: -5
    // reads as 0 and 5000 as maxTimingOffsetMs. The eighth entry, 88, is dropped.
    EXPECT_EQ (link.timing().getTimingOffsets(), juce::Array<int> ({-5, 5000, 1, 2, 3, 4, 77}));
    EXPECT_EQ (link.timing().timingOffsetForCode (0), 0);
    EXPECT_EQ (link.timing().timingOffsetForCode (1), TimingOffsets::maxTimingOffsetMs);
    EXPECT_EQ (link.lockStore()->settings.getSettingsInt (SettingsBlock::seventhTimingOffset), 77);

    // Code 2 selects the third entry of the list just set, which is 1.
    link.timing().setSampleRateCode (2);
    EXPECT_EQ (link.timing().currentTimingOffset(), 1);

    // The control build has no offsets and keeps none the panel passes.
    control.timing().setTimingOffsets ({50, 50, 50, 50, 50, 50, 50});
    // The control link still shows the list it loaded from the file when it was made, so the
    // fifties were ignored. Looking up a code gives zero there even though the first entry is 10.
    EXPECT_EQ (control.timing().getTimingOffsets(), juce::Array<int> ({10, 20, 30, 40, 50, 60, 70}));
    EXPECT_EQ (control.timing().timingOffsetForCode (0), 0);
}

// A recall makes the slot current and copies it into the edit buffer whatever the flags say. The
// flags, the build and the automation option decide only who is told: the synthesizer, the host's
// MIDI, or the host's parameter queue.
TEST (ParameterTraffic, ARecallCopiesTheSlotAnnouncesItAndSendsBankAndProgram)
{
    struct Case
    {
        const char* what;
        PluginKind kind;
        bool toSynth, toHost, option;
        Messages synth;
        Messages host;
        Pairs queued;
    };
    // The bank goes first, as controller 32, because a program change takes effect in the bank
    // selected before it.
    const Messages recall{{0xb0, 32, 5}, {0xc0, 3}};
    // Parameters 1000 and 1001 carry bank and program, and are queued when both toHost and option
    // are set. The "host MIDI" row has the option on but toHost off, and so queues nothing. The
    // control build sends to the synthesizer even with toSynth off.
    const Case cases[] = {
        {"the banks panel", PluginKind::instrument, true, true, false, recall, recall, {}},
        {"the banks panel, automation on",
         PluginKind::instrument,
         true,
         true,
         true,
         recall,
         recall,
         {{1000, 5}, {1001, 3}}},
        {"host MIDI", PluginKind::instrument, true, false, true, recall, {}, {}},
        {"the synthesizer's own choice", PluginKind::instrument, false, true, true, {}, recall, {{1000, 5}, {1001, 3}}},
        {"control: always sent, never host MIDI",
         PluginKind::control,
         false,
         true,
         true,
         recall,
         {},
         {{1000, 5}, {1001, 3}}},
        {"control, automation off", PluginKind::control, true, true, false, recall, {}, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SimulatorLink s ({}, c.kind);
        QueuedPairs pairs (*s.link);
        s.link->setProgramChangeWithAutomation (c.option);
        s.link->recallProgram (5, 3, c.toSynth, c.toHost);

        EXPECT_EQ (s.link->currentBank().load(), 5);
        EXPECT_EQ (s.link->currentProgram().load(), 3);
        EXPECT_EQ (s.editBuffer(), s.slot (5, 3));
        // Exactly one event is expected, so listeners refresh once for the whole recall and not
        // separately for bank and program.
        EXPECT_EQ (s.events->take(), std::vector<int>{LinkEvent::EditBufferReplaced});
        EXPECT_EQ (s.heard(), c.synth);
        EXPECT_EQ (heardFromHost (*s.link), c.host);
        EXPECT_EQ (pairs.take(), c.queued);
    }
}

// The store spans banks 0 to 31 and programs 0 to 15. The automation option is switched on so that
// a refused recall would also be noticed in the parameter queue.
TEST (ParameterTraffic, ARecallOutsideTheStoreOrOfTheCurrentPairFromMidiDoesNothing)
{
    SimulatorLink s;
    QueuedPairs pairs (*s.link);
    s.link->setProgramChangeWithAutomation (true);
    s.link->setCurrentBank (2);
    s.link->setCurrentProgram (4);
    const auto before = s.editBuffer();

    struct Case
    {
        int bank, program;
    };
    // 32 and 16 are the first values past the end, -1 the first before the start. Both directions
    // are enabled, so any recall that got through would leave a trace.
    for (const auto c : {Case{32, 0}, Case{0, 16}, Case{-1, 0}, Case{0, -1}, Case{127, 127}})
        s.link->recallProgram (c.bank, c.program, true, true);
    // The pair 2, 4 is already current and must not be recalled again, which would overwrite the
    // edit buffer. The next call names a bank outside the store.
    s.link->selectProgramFromMidi (2, 4);
    s.link->selectProgramFromMidi (40, 4);

    EXPECT_EQ (s.link->currentBank().load(), 2);
    EXPECT_EQ (s.link->currentProgram().load(), 4);
    EXPECT_EQ (s.editBuffer(), before);
    EXPECT_TRUE (s.events->take().empty());
    EXPECT_TRUE (s.heard().empty());
    EXPECT_TRUE (heardFromHost (*s.link).empty());
    EXPECT_TRUE (pairs.take().empty());

    // A new pair from the synthesizer recalls without sending it back.
    s.link->selectProgramFromMidi (2, 5);
    EXPECT_EQ (s.editBuffer(), s.slot (2, 5));
    EXPECT_TRUE (s.heard().empty());
    // The host does hear of the choice, through MIDI and through the parameter queue; only the way
    // back to the synthesizer stays closed.
    EXPECT_EQ (heardFromHost (*s.link), (Messages{{0xb0, 32, 2}, {0xc0, 5}}));
    EXPECT_EQ (pairs.take(), (Pairs{{1000, 2}, {1001, 5}}));

    // The control build does not select from MIDI at all.
    SimulatorLink control ({}, PluginKind::control);
    control.link->selectProgramFromMidi (2, 5);
    EXPECT_EQ (control.link->currentBank().load(), 0);
    EXPECT_TRUE (control.heard().empty());
}

// The bend 8192 is the centre position and splits into 0 and 64, lower part first. For the host, a
// bend on channel 17 is held to channel 16 and arrives as 0xef, whereas a controller on channel 17
// is dropped. The control build gives the host nothing.
TEST (ParameterTraffic, BendAndModulationReachTheHostAndTheSynthesizer)
{
    for (const auto kind : {PluginKind::instrument, PluginKind::control})
    {
        SCOPED_TRACE (kind == PluginKind::instrument ? "instrument" : "control");
        SimulatorLink s ({}, kind);
        s.link->sendPitchBend (1, 8192);
        s.link->sendControllerToHostAndSynth (1, 64);
        s.link->sendPitchBend (17, 8192);             // no channel 17 on the synthesizer
        s.link->sendControllerToHostAndSynth (17, 1); // nor for the host
        EXPECT_EQ (s.heard(), (Messages{{0xe0, 0, 64}, {0xb0, 1, 64}}));
        const Messages host =
            kind == PluginKind::instrument ? Messages{{0xe0, 0, 64}, {0xb0, 1, 64}, {0xef, 0, 64}} : Messages{};
        EXPECT_EQ (heardFromHost (*s.link), host);
    }
}

// Queues valid and invalid messages in one run and compares the whole output, so a refused message
// must leave no gap and the rest must keep their order.
TEST (ParameterTraffic, TheHostBoundFamilyShapesAndRefusesAsItShould)
{
    VirtualMidiBus bus;
    MidiCntrState link (PluginKind::instrument, bus.createBackend());
    link.queueHostController (0, 7, 200); // channel 0 counts as 1; value masked
    link.queueHostController (17, 7, 1);  // refused
    link.queueHostController (1, 128, 1); // refused
    link.queueHostProgramChange (16, 127);
    link.queueHostProgramChange (1, 128); // refused
    link.queueHostNoteOn (2, 60, 200);    // bit 7 set: 127
    link.queueHostNoteOn (2, 61, 300);    // the byte 44
    link.queueHostNoteOn (17, 60, 1);     // refused
    link.queueHostNoteOff (40, 200);      // never refused
    // The largest bend, 16383, fills both data bytes with 127.
    link.queueHostPitchBend (1, 0x3fff);
    link.queueHostMessage (juce::MidiMessage (0xf2, 1, 2));
    link.queueHostMessage (juce::MidiMessage::createSysExMessage ("\x01\x35", 2)); // too long for the host road
    // The note-off for channel 40 comes out on channel 16 as 0x8f, with note 200 masked to 72.
    // Note-on velocities are first cut to a byte: 200 stays 200 and is raised to no more than 127,
    // while 300 becomes 300 - 256, or 44.
    EXPECT_EQ (heardFromHost (link), (Messages{{0xb0, 7, 200 & 0x7f},
                                               {0xcf, 127},
                                               {0x91, 60, 127},
                                               {0x91, 61, 44},
                                               {0x8f, 200 & 0x7f, 0},
                                               {0xe0, 0x7f, 0x7f},
                                               {0xf2, 1, 2}}));
}
} // namespace
} // namespace parameter_traffic_tests
