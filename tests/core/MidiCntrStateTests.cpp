// The synth link as an object: start-up, the parameter store, the two
// queues and their listeners, program loading, the sequencer model, the
// controller parser and the requests it sends.
#include "SynthLinkTestSupport.h"
#include "core/MidiCntrState.h"
#include "core/ProgramPacking.h"
#include "core/SettingsFile.h"

#include <gtest/gtest.h>

namespace midi_cntr_state_tests
{
namespace
{
using vorlix::test::LinkEvents;
using vorlix::test::linkTimeoutMs;
using vorlix::test::pumpUntil;
using vorlix::test::SimulatorLink;
using vorlix::test::SynthSimulator;
using Bytes = std::vector<juce::uint8>;

// Links read this file as they are built, so a test calls this before it makes one. The channel is
// not checked here, which lets a test store 0 or 17. A failed ASSERT_TRUE returns from this helper
// but does not stop the calling test.
void writeSettings (int channel)
{
    SettingsBlock settings;
    settings.setSettingsByte (SettingsBlock::midiChannel, (juce::uint8)channel);
    settings.setOption (SettingsBlock::thruMidiInToHost, true);
    settings.setOption (SettingsBlock::midiClockOn, true);
    settings.setOption (SettingsBlock::programChangeWithAutomation, true);
    ASSERT_TRUE (syncSettingsFile (settings, 1));
}

// A link without ports: no port file names any.
struct Link
{
    // The backend comes from bus, so bus has to stay declared above link: members are built in
    // declaration order and destroyed in reverse, which also keeps the bus alive until the link is
    // gone.
    explicit Link (PluginKind kind = PluginKind::instrument) : link (kind, bus.createBackend()) {}
    VirtualMidiBus bus;
    MidiCntrState link;
};

// Records in registration order which listener was told.
struct OrderListener : stateListener
{
    // The log is held by reference so that several listeners can write into one list; that shared
    // list is what shows the order between them.
    OrderListener (std::vector<int>& l, int n) : log (l), id (n) {}
    void linkEventQueued() override { log.push_back (id); }
    std::vector<int>& log;
    int id;
};

// The processor's side of the parameter queue.
using FakeProcessor = vorlix::test::HostQueueDrain;

TEST (MidiCntrState, StartsWithTheDefaults)
{
    Link l;
    auto& link = l.link;
    EXPECT_EQ (link.volume().load(), 100);
    EXPECT_EQ (link.currentHostProgram().load(), -1);
    EXPECT_TRUE (link.firstProgramPending().load());
    EXPECT_EQ (link.sampleRate().load(), 44100.0);
    EXPECT_EQ (link.currentBank().load(), 0);
    EXPECT_EQ (link.currentProgram().load(), 0);
    EXPECT_EQ (link.transferMode().load(), MidiCntrState::noTransfer);
    EXPECT_TRUE (link.events().isEmpty());
    EXPECT_EQ (link.synthChannel().load(), 1);
    // 255 cannot arrive as a 7-bit MIDI data byte, so these registers mean that no number has been
    // received yet.
    EXPECT_EQ (link.input().nrpnRegisters().numberMsb, 255);
    EXPECT_EQ (link.input().nrpnRegisters().numberLsb, 255);

    {
        // The braces end the life of the store handle before the test calls back into the link, as
        // storeParameter does further down.
        const auto store = link.lockStore();
        EXPECT_EQ (store->globals.getSize(), 100u);
        const auto* globals = static_cast<const juce::uint8*> (store->globals.getData());
        EXPECT_TRUE (std::all_of (globals, globals + 100, [] (juce::uint8 b) { return b == 0; }));
    }
    EXPECT_FALSE (link.thru().notesOnSynth().any() || link.thru().notesInHost().any() ||
                  link.thru().noteOffsForHost().any());
    // The two tables run in opposite directions, from NRPN number to parameter id and from id to
    // number. NRPN 8 belongs to id 0, which the parser tests rely on as well.
    EXPECT_EQ (link.parameterOfNrpn[8], 0);
    EXPECT_EQ (link.nrpnOfParameter[ParameterId::sequencerPlay], ParameterModel::sequencerPlayNrpn);

    {
        const auto store = link.lockStore();
        // ASSERT rather than EXPECT, because the lines after it index holders up to 31 and would
        // read past a shorter list.
        ASSERT_EQ (store->bankHolders.size(), 32);
        EXPECT_EQ (store->bankHolders[0]->name, "User 1");
        EXPECT_EQ (store->bankHolders[31]->name, "Factory G");
        EXPECT_EQ (store->bankHolders[16]->getProgramName (0), "80s Cali Dreamin");
        ASSERT_NE (store->hostPrograms, nullptr);
        EXPECT_EQ (store->hostPrograms->name, "Program Bank");
        EXPECT_EQ (store->hostPrograms->data.size(), 128 * ProgramImage::size);
        EXPECT_EQ (store->hostPrograms->getEditBufferBytes(), ProgramImage::defaultProgramBytes());
    }

    // The sequencer model reads the sequence of the link's edit buffer.
    const auto& model = link.sequencerModel;
    // The step index counts from 0, so a stored length of 9 makes 8 the last step. Writing through
    // the link and reading through the model shows that both use one buffer.
    constexpr int lengthByte = 231;
    link.storeParameter (lengthByte, 9);
    EXPECT_EQ (model.lastStep(), 8);
    // The link has registered itself, which is how notes auditioned in the model get out to the
    // synthesizer.
    EXPECT_EQ (model.requestListeners, juce::Array<SeqPolyClass_Listener*>{&link});
    EXPECT_EQ (model.noteRowHeight, 18);
    EXPECT_EQ (model.stepWidth, 30);
    EXPECT_EQ (model.noteAreaHeight, 484);
    EXPECT_EQ (model.stepAreaWidth, 946);
    EXPECT_EQ (model.layoutOffset, 70);
    EXPECT_EQ (model.windowWidth, 1024);
    EXPECT_EQ (model.windowHeight, 748);
    EXPECT_FALSE (model.editing);
    EXPECT_TRUE (model.auditionNotes.isEmpty());
}

TEST (MidiCntrState, TakesTheSynthChannelAndOptionsFromTheSettings)
{
    struct Case
    {
        int stored;
        int channel;
    };
    // 0 and 17 lie just outside the channels 1 to 16 and fall back to 1, while 16 and 5 are kept.
    // The link is built inside the loop because it has to see the file just written.
    for (const auto c : {Case{0, 1}, Case{17, 1}, Case{16, 16}, Case{5, 5}})
    {
        SCOPED_TRACE (c.stored);
        writeSettings (c.stored);
        Link l;
        EXPECT_EQ (l.link.synthChannel().load(), c.channel);
        // The corrected channel must also stand in the settings held in memory, so that the value
        // outside the range does not live on there.
        EXPECT_EQ (l.link.lockStore()->settings.getSettingsByte (SettingsBlock::midiChannel), c.channel);
    }

    // The instrument takes the thru options (host thru is on after every
    // start); the control build only the clock and automation options.
    writeSettings (1);
    // Both kinds of link read the same file, so the differences below come from the PluginKind
    // alone.
    Link instrument;
    EXPECT_TRUE (instrument.link.thruHostToMidiOut().load());
    EXPECT_TRUE (instrument.link.thruMidiInToHost().load());
    EXPECT_TRUE (instrument.link.midiClockOn().load());
    EXPECT_TRUE (instrument.link.programChangeWithAutomation().load());
    Link control (PluginKind::control);
    EXPECT_FALSE (control.link.thruHostToMidiOut().load());
    EXPECT_FALSE (control.link.thruMidiInToHost().load());
    EXPECT_TRUE (control.link.midiClockOn().load());
    EXPECT_TRUE (control.link.programChangeWithAutomation().load());
}

TEST (MidiCntrState, StoresAndReadsParametersByTheSixteenBitRule)
{
    Link l;
    auto& link = l.link;
    const auto before = link.lockStore()->hostPrograms->getEditBufferBytes();

    // 1023 is 3 * 256 + 255: the low byte goes to the id's own place, 27, and the high byte to the
    // next one, 28.
    link.storeParameter (27, 1023);
    EXPECT_EQ (link.lockStore()->hostPrograms->workImage[27], 255);
    EXPECT_EQ (link.lockStore()->hostPrograms->workImage[28], 3);
    EXPECT_EQ (link.readParameter (27), 1023);

    // Id 2 keeps its high byte two places on, at 4 and not at 3: 1400 is 5 * 256 + 120, so byte 2
    // holds 120 and byte 4 holds 5.
    link.storeParameter (2, 1400);
    EXPECT_EQ (link.lockStore()->hostPrograms->workImage[2], 120);
    EXPECT_EQ (link.lockStore()->hostPrograms->workImage[4], 5);
    EXPECT_EQ (link.readParameter (2), 1400);

    link.storeParameter (861, 7);
    EXPECT_EQ (link.readParameter (861), 7);
    // The sequence's last bytes are stored like every other program id.
    link.storeParameter (862, 8);
    link.storeParameter (952, 9);
    EXPECT_EQ (link.readParameter (862), 8);
    EXPECT_EQ (link.readParameter (952), 9);

    auto image = link.lockStore()->hostPrograms->getEditBufferBytes();
    // 952 is the last id with a place in the image. Ids past it, past the special ones or below 0
    // must be dropped without touching a byte.
    for (int id : {953, 999, 1005, -1})
        link.storeParameter (id, 5);
    EXPECT_EQ (link.lockStore()->hostPrograms->getEditBufferBytes(), image);

    // Ids 1000 to 1004 are no bytes of the program: they go to values of their own, and the image
    // taken above must still match afterwards.
    link.storeParameter (1000, 6);
    link.storeParameter (1001, 9);
    link.storeParameter (1002, 1);
    link.storeParameter (1003, 1);
    link.storeParameter (1004, 64);
    EXPECT_EQ (link.currentBank().load(), 6);
    EXPECT_EQ (link.currentProgram().load(), 9);
    EXPECT_EQ (link.sequencerPlay().load(), 1);
    EXPECT_EQ (link.sequencerRec().load(), 1);
    EXPECT_EQ (link.volume().load(), 64);
    EXPECT_EQ (link.lockStore()->hostPrograms->getEditBufferBytes(), image);
    EXPECT_NE (image, before);

    // An id outside the tables reads as 0, so a caller need not check the range first.
    EXPECT_EQ (link.readParameter (-1), 0);
    EXPECT_EQ (link.readParameter (4096), 0);
}

TEST (MidiCntrState, TellsLinkListenersLastRegisteredFirstAndKeepsEarlierCodes)
{
    Link l;
    auto& link = l.link;
    link.postLinkEvent (LinkEvent::LinkOffline); // nobody listens yet

    std::vector<int> order;
    OrderListener first (order, 1), second (order, 2);
    link.addLinkListener (&first);
    link.addLinkListener (&second);
    // Registering again neither adds a second call nor moves the listener to the end; either would
    // change the expected order 2, 1.
    link.addLinkListener (&first); // no duplicates
    link.postLinkEvent (LinkEvent::LinkOnline);
    EXPECT_EQ (order, (std::vector<int>{2, 1}));

    // Taking hands over the codes oldest first and empties the queue. The code posted before there
    // was a listener is still among them, since a listener is merely told that something waits.
    EXPECT_EQ (link.takeLinkEvents(), (juce::Array<int>{LinkEvent::LinkOffline, LinkEvent::LinkOnline}));
    EXPECT_TRUE (link.events().isEmpty());

    link.removeLinkListener (&second);
    order.clear();
    link.postLinkEvent (LinkEvent::ProgramStored);
    EXPECT_EQ (order, (std::vector<int>{1}));
    // The listeners are destroyed before the link, being declared after it, so each is removed
    // while it still exists.
    link.removeLinkListener (&first);
}

TEST (MidiCntrState, AFullLinkEventQueueDropsMidiCodesFirstThenCollapses)
{
    Link l;
    auto& link = l.link;
    constexpr int limit = MidiCntrState::maxLinkEvents;
    const int note = LinkEvent::NoteOn (1, 60, 100);

    // Half display codes: they go, the rest stays in order.
    for (int i = 0; i < limit; ++i)
        link.postLinkEvent (i % 2 == 0 ? note : LinkEvent::parameterChanged (i % 900));
    // This post is the one too many. The notes at even i go, the parameter codes at odd i stay,
    // and with this code that makes limit / 2 + 1, the oldest being the one from i = 1.
    link.postLinkEvent (LinkEvent::LinkOnline);
    auto codes = link.takeLinkEvents();
    ASSERT_EQ (codes.size(), limit / 2 + 1);
    EXPECT_EQ (codes[0], LinkEvent::parameterChanged (1));
    EXPECT_EQ (codes.getLast(), LinkEvent::LinkOnline);
    EXPECT_FALSE (codes.contains (note));

    // Nothing but link codes: one refresh of the edit buffer, then the newest.
    struct Case
    {
        const char* what;
        int code;
        juce::Array<int> expected;
    };
    // With no display code left to drop, the whole queue shrinks to one EditBufferReplaced, which
    // makes the editor read everything anew. A new link code follows it, a new display code is
    // dropped, and a second EditBufferReplaced is not added.
    const Case cases[] = {
        {"link code", LinkEvent::BulkReceiveDone, {LinkEvent::EditBufferReplaced, LinkEvent::BulkReceiveDone}},
        {"display code", note, {LinkEvent::EditBufferReplaced}},
        {"edit buffer code", LinkEvent::EditBufferReplaced, {LinkEvent::EditBufferReplaced}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        for (int i = 0; i < limit; ++i)
            link.postLinkEvent (LinkEvent::parameterChanged (i % 900));
        // A queue of exactly the limit is still whole; it is the next post that collapses it.
        // Taking the codes at the end of each case leaves an empty queue for the next.
        EXPECT_EQ (link.events().size(), limit);
        link.postLinkEvent (c.code);
        EXPECT_EQ (link.takeLinkEvents(), c.expected);
    }
}

TEST (MidiCntrState, QueuedParametersReachTheProcessorInOrder)
{
    Link l;
    FakeProcessor processor (l.link);
    l.link.queueParameterForHost (10, 77);
    l.link.queueParameterForHost (1004, 90);
    l.link.queueParameterForHost (10, 78);
    ASSERT_TRUE (pumpUntil ([&] { return processor.pairs.size() == 3; }, linkTimeoutMs));
    // Both values of id 10 arrive, with the volume between them: the queue does not merge repeated
    // ids or reorder them.
    EXPECT_EQ (processor.pairs, (std::vector<std::pair<int, int>>{{10, 77}, {1004, 90}, {10, 78}}));
}

TEST (MidiCntrState, LoadsTheCurrentHostProgramIntoTheEditBuffer)
{
    Link l;
    auto& link = l.link;
    LinkEvents events (link);

    // No host program has been chosen yet, so the number is still -1. Loading settles on slot 0
    // and records that choice.
    link.loadCurrentProgram();
    EXPECT_EQ (link.currentHostProgram().load(), 0);
    EXPECT_EQ (link.lockStore()->hostPrograms->getEditBufferBytes(), link.lockStore()->hostPrograms->getSlotData (0));
    EXPECT_EQ (events.take(), (std::vector<int>{LinkEvent::EditBufferReplaced}));

    // A slot the list's data ends inside reads as zeros past its end.
    link.lockStore()->hostPrograms->data.removeRange (127 * ProgramImage::size + 100, ProgramImage::size);
    // Slot 127 is the last one, and removeRange stops at the end of the array, so the slot now has
    // just its first 100 bytes.
    link.setCurrentHostProgram (127);
    link.loadCurrentProgram();
    const auto image = link.lockStore()->hostPrograms->getEditBufferBytes();
    EXPECT_TRUE (std::equal (image.begin(), image.begin() + 100,
                             link.lockStore()->hostPrograms->data.begin() + 127 * ProgramImage::size));
    EXPECT_TRUE (std::all_of (image.begin() + 100, image.end(), [] (juce::uint8 b) { return b == 0; }));
}

TEST (MidiCntrState, ResetHeldNotesClearsFlagsAndHostBoundMidi)
{
    Link l;
    auto& link = l.link;
    // One flag at each end of the table, so that a reset which stops short of the last channel or
    // note is noticed.
    link.thru().notesOnSynth().set (0, 60, true);
    link.thru().notesOnSynth().set (15, 127, true);
    link.queueHostNoteOn (1, 60, 100);
    link.resetHeldNotes();
    EXPECT_FALSE (link.thru().notesOnSynth().any());
    // The buffer starts empty, so a note found in it after passHostMidi could have come only from
    // the link's own queue.
    juce::MidiBuffer host;
    link.passHostMidi (host, 512, 48000);
    EXPECT_TRUE (host.isEmpty());
}

TEST (MidiCntrState, StoresAProgramTheEditorLoadedOrPasted)
{
    Link l;
    auto& link = l.link;
    LinkEvents events (link);
    juce::Random random (3);
    auto image = SynthSimulator::randomImage (random);
    // Copied beforehand to catch the three surplus bytes below, should they spill into the
    // neighbouring slot.
    const auto nextSlot = link.lockStore()->bankHolders[4]->getSlotData (8);

    // A block longer than one program fills the slot and no more.
    juce::MemoryBlock longer (image.begin(), (size_t)image.size());
    longer.append ("\x11\x22\x33", 3);
    // True stores into bank holder 4, slot 7; false, as further down, stores into the edit buffer.
    // Storing in a slot also announces a replaced edit buffer, after ProgramStored.
    link.storeReceivedProgram (true, 4, 7, longer);
    EXPECT_EQ (link.lockStore()->bankHolders[4]->getSlotData (7), image);
    EXPECT_EQ (link.lockStore()->bankHolders[4]->getSlotData (8), nextSlot);
    EXPECT_EQ (events.take(), (std::vector<int>{LinkEvent::ProgramStored, LinkEvent::EditBufferReplaced}));

    // Into the edit buffer, zero-filled past a short block.
    link.storeReceivedProgram (false, 0, 0, juce::MemoryBlock (image.begin(), 300));
    const auto edit = link.lockStore()->hostPrograms->getEditBufferBytes();
    EXPECT_TRUE (std::equal (edit.begin(), edit.begin() + 300, image.begin()));
    EXPECT_TRUE (std::all_of (edit.begin() + 300, edit.end(), [] (juce::uint8 b) { return b == 0; }));
    EXPECT_EQ (events.take(), (std::vector<int>{LinkEvent::EditBufferReplaced}));
}

//==============================================================================
struct FakeChangeListener : SeqPolyChange_Listener
{
    FakeChangeListener (std::vector<std::string>& l, const char* n) : log (l), name (n) {}
    void sequencerValueChanged (int id, int value, bool reportToHost, bool announce) override
    {
        // Gives one text per call, such as "other 231 15 host". A flag's word appears only when
        // the flag is true, so an unexpected flag fails the comparison too.
        log.push_back (name + std::string (" ") + std::to_string (id) + " " + std::to_string (value) +
                       (reportToHost ? " host" : "") + (announce ? " announce" : ""));
    }
    std::vector<std::string>& log;
    std::string name;
};

struct FakeRequestListener : SeqPolyClass_Listener
{
    void requestEditBuffer() override { log.push_back ("request"); }
    void sendRequest (int, int, int) override {}
    void noteOn (int note, int velocity) override
    {
        log.push_back ("on " + std::to_string (note) + " " + std::to_string (velocity));
    }
    void noteOff (int note) override { log.push_back ("off " + std::to_string (note)); }
    std::vector<std::string> log;
};

TEST (SeqPolyModel, TellsChangeListenersLastFirst)
{
    SeqPolyModel model;
    std::vector<std::string> log;
    FakeChangeListener processor (log, "processor"), other (log, "other");
    model.addChangeListener (&processor);
    model.addChangeListener (&other);
    model.addChangeListener (&processor);
    model.notifyParameterChange (231, 15);
    // The word host without announce shows how notifyParameterChange sets the two flags. A
    // processor entry at both ends would mean the repeated registration had counted.
    EXPECT_EQ (log, (std::vector<std::string>{"other 231 15 host", "processor 231 15 host"}));
}

TEST (SeqPolyModel, AuditionSoundsAndReleasesEachNoteOnce)
{
    SeqPolyModel model;
    FakeRequestListener first, second;
    model.addRequestListener (&first);
    model.addRequestListener (&second);

    model.auditionNoteOn (60, 100);
    model.auditionNoteOn (64, 90);
    model.auditionNoteOn (200, 1); // sounds, but no flag to remember it by
    // There is one flag for each MIDI note, 0 to 127. Note 200 has no place among them, so no
    // release follows for it below.
    EXPECT_EQ (model.auditionNotes.size(), 128);
    model.auditionAllOff();
    // The first call clears the flags as it releases the notes, so this second one finds nothing
    // to send.
    model.auditionAllOff();
    const std::vector<std::string> expected{"on 60 100", "on 64 90", "on 200 1", "off 60", "off 64"};
    EXPECT_EQ (second.log, expected);
    EXPECT_EQ (first.log, expected);
    EXPECT_TRUE (
        std::all_of (model.auditionNotes.begin(), model.auditionNotes.end(), [] (juce::uint8 b) { return b == 0; }));
}

TEST (SeqPolyModel, AuditionReachesTheSynthesizerOnTheSynthChannel)
{
    SimulatorLink s;
    s.sim.setGlobal (SynthSimulator::channelGlobal, 3);
    s.link->setSynthChannel (3);
    // Velocity 200 does not fit a MIDI data byte and is sent as 127. Channel 3 appears in the
    // status byte as 2, giving 0x92 for the note on and 0x82 for its release.
    s.link->sequencerModel.auditionNoteOn (60, 200);
    s.link->sequencerModel.auditionAllOff();
    s.link->sendNoteOn (17, 60, 100); // no channel 17
    s.link->sendNoteOn (3, 128, 100); // no note 128
    s.link->sendNoteOff (3, 61);
    // The messages arrive later, on their own time. The valid note off comes last on purpose: had
    // either invalid note been sent, it would stand before it and break the comparison.
    ASSERT_TRUE (pumpUntil ([&] { return s.sim.channelMessages().size() >= 3; }, linkTimeoutMs));
    EXPECT_EQ (s.sim.channelMessages(), (std::vector<Bytes>{{0x92, 60, 127}, {0x82, 60, 0}, {0x82, 61, 0}}));
}

//==============================================================================
// The controller parser, fed directly as the MIDI input thread would.
struct Parser : ::testing::Test
{
    Parser() { link.setThruMidiInToHost (false); } // whatever an earlier test saved

    Link l;
    // The order of these members matters: the reference binds to the link inside l, and the
    // processor is then built from that reference.
    MidiCntrState& link = l.link;
    FakeProcessor processor{link};

    void controllers (std::initializer_list<std::pair<int, int>> list, int channel = 1)
    {
        for (auto [number, value] : list)
            link.handleIncomingMidiMessage (nullptr, juce::MidiMessage::controllerEvent (channel, number, value));
    }
    // Number and value each travel as two 7-bit halves, high half first. For number 4198 and value
    // 1400 the controllers are 99 = 32, 98 = 102, 6 = 10 and 38 = 120; the last one completes the
    // value.
    void nrpn (int number, int value)
    {
        controllers ({{99, number / 128}, {98, number % 128}, {6, value / 128}, {38, value % 128}});
    }
    // Calling the callback by hand drains the queue without waiting for a notification, so an
    // empty result needs no timeout. The exchange leaves pairs empty, and the next call returns
    // only what came since.
    std::vector<std::pair<int, int>> queued()
    {
        vorlix::test::pumpMessages (1);
        processor.changeListenerCallback (nullptr);
        return std::exchange (processor.pairs, {});
    }
};

TEST_F (Parser, AValueBeforeAnyNumberChangesNothing)
{
    controllers ({{6, 0}, {38, 5}});
    EXPECT_TRUE (queued().empty());
}

TEST_F (Parser, CompletedNrpnQueuesThePanelParameter)
{
    // Despite its name this is the NRPN number that belongs to id 2, not an id.
    const int idOf2 = link.nrpnOfParameter[2];
    const int sequenceNumber = link.nrpnOfParameter[300];
    struct Case
    {
        const char* what;
        int number;
        int value;
        std::vector<std::pair<int, int>> expected;
    };
    // The sequencer switches turn a value such as 5 into 1. A number that belongs to a sequence
    // byte, a global parameter or nothing at all queues no pair.
    const Case cases[] = {
        {"sequencer play", 4198, 5, {{1002, 1}}},    {"sequencer rec on", 4199, 1, {{1003, 1}}},
        {"id 0 through its number", 8, 3, {{0, 3}}}, {"a panel parameter", idOf2, 1400, {{2, 1400}}},
        {"vacant entry 17", 5, 3, {{17, 3}}},        {"vacant entry 18", 4, 3, {{18, 3}}},
        {"a sequence byte", sequenceNumber, 3, {}},  {"a global parameter", 1024, 3, {}},
        {"no parameter above 999", 1000, 3, {}},     {"no parameter", 4095, 3, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        nrpn (c.number, c.value);
        EXPECT_EQ (queued(), c.expected);
    }
}

// The synthesizer's value travels as it came, past the host's range too;
// only what the edit buffer cannot store (a byte, or two for the 16-bit
// ids) is held to the most it can.
TEST_F (Parser, IncomingValuesAreKeptAsFarAsTheEditBufferHoldsThem)
{
    struct Case
    {
        const char* what;
        int id;
        int number;
        int value;
        int queued;
    };
    // Id 10 has one byte, so 1400 is held at 255. Id 2 has two, so even 16383, the largest value
    // two 7-bit halves can carry, passes unchanged.
    const Case cases[] = {
        {"OSC 1 OCTAVE past the host's 0-4", 0, 8, 9, 9},
        {"a switch past its 0-1", 10, link.nrpnOfParameter[10], 3, 3},
        {"a switch past a byte", 10, link.nrpnOfParameter[10], 1400, 255},
        {"a 16-bit parameter past the host's 0-1400", 2, link.nrpnOfParameter[2], 16383, 16383},
        {"within range", 2, link.nrpnOfParameter[2], 1399, 1399},
        {"FX DEPTH/MIX as wide as any effect type makes it", 47, link.nrpnOfParameter[47], 200, 200},
        {"FX DEPTH/MIX past a byte", 47, link.nrpnOfParameter[47], 300, 255},
        {"a vacant entry without a range: one byte", 17, 5, 1000, 255},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        nrpn (c.number, c.value);
        EXPECT_EQ (queued(), (std::vector<std::pair<int, int>>{{c.id, c.queued}}));
    }
}

TEST_F (Parser, VolumeAndTheSequencerAreQueuedOnlyWhenChanged)
{
    using Pairs = std::vector<std::pair<int, int>>;
    // Volume is 100: the same value is no change.
    controllers ({{7, 100}});
    EXPECT_TRUE (queued().empty());

    controllers ({{7, 90}});
    EXPECT_EQ (queued(), (Pairs{{1004, 90}}));
    link.storeParameter (ParameterId::volume, 90); // the processor applied it and sent it back...
    controllers ({{7, 90}});                       // ...and the echo ends there
    EXPECT_TRUE (queued().empty());

    // A return to the stored value while another one waits is not lost.
    controllers ({{7, 100}, {7, 90}});
    // The stored volume is 90 here. Comparing with that alone would drop the second pair and leave
    // the host at 100.
    EXPECT_EQ (queued(), (Pairs{{1004, 100}, {1004, 90}}));

    nrpn (4198, 0);
    nrpn (4199, 0);
    EXPECT_TRUE (queued().empty());
    nrpn (4198, 7);
    EXPECT_EQ (queued(), (Pairs{{1002, 1}}));
    // Does the processor's part of storing the 1 it was given; without it the repeated 1 below
    // would not be compared with an applied value.
    link.storeParameter (ParameterId::sequencerPlay, 1);
    nrpn (4198, 1);
    EXPECT_TRUE (queued().empty());

    // Program parameters are queued every time; the processor compares.
    nrpn (link.nrpnOfParameter[2], 5);
    nrpn (link.nrpnOfParameter[2], 5);
    EXPECT_EQ (queued(), (Pairs{{2, 5}, {2, 5}}));
}

TEST_F (Parser, RegistersPersistSoALone38RepeatsTheNumber)
{
    const int number = link.nrpnOfParameter[2];
    nrpn (number, 300);
    controllers ({{38, 1}});
    controllers ({{6, 0}, {38, 2}});
    // 300 is 2 * 128 + 44. The lone controller 38 replaces the low half and keeps the 2, giving
    // 257. Controller 6 by itself queues nothing, so the final pair of controllers adds a single
    // entry, 2.
    EXPECT_EQ (queued(), (std::vector<std::pair<int, int>>{{2, 300}, {2, 257}, {2, 2}}));
}

TEST_F (Parser, VolumeQueuesAndTheModWheelPosts)
{
    LinkEvents events (link);
    controllers ({{7, 90}, {1, 33}, {0, 5}, {32, 2}});
    controllers ({{1, 34}}, 16);
    EXPECT_EQ (queued(), (std::vector<std::pair<int, int>>{{1004, 90}}));
    // The channel is added to 0xb0 counted from 1, so channel 16 yields 0xc0 in the top bits and
    // not 0xbf. Volume and the bank controllers 0 and 32 leave no code here.
    EXPECT_EQ (events.take(), (std::vector<int>{0x0b100000 | (1 << 7) | 33, (0xb0 + 16) << 20 | (1 << 7) | 34}));
}

TEST_F (Parser, NotesAndBendPostMidiShapedCodes)
{
    LinkEvents events (link);
    const auto send = [&] (juce::MidiMessage m) { link.handleIncomingMidiMessage (nullptr, m); };
    send (juce::MidiMessage::noteOn (2, 60, (juce::uint8)100));
    send (juce::MidiMessage::noteOn (2, 61, (juce::uint8)0));
    send (juce::MidiMessage::noteOff (16, 62));
    send (juce::MidiMessage::pitchWheel (3, 0x1234));
    send (juce::MidiMessage::programChange (1, 5)); // nothing while no SysEx is pending
    send (juce::MidiMessage::aftertouchChange (1, 60, 5));
    // A note on with velocity 0 is posted as a note off, and a note off carries its note in the
    // lowest bits, without the shift by 7. Of the bend only the upper seven bits remain: 0x1234
    // becomes 0x24. Aftertouch posts nothing.
    EXPECT_EQ (events.take(), (std::vector<int>{(0x92 << 20) | (60 << 7) | 100, (0x82 << 20) | 61, (0x90 << 20) | 62,
                                                (0xe3 << 20) | (0x1234 >> 7)}));
}

TEST_F (Parser, APartialSysExCallbackEndsTheMessageCollectedSoFar)
{
    // An edit-buffer dump in two pieces, the second without its F0. JUCE's
    // partial callback between them hands on what was collected as it
    // stands: too short to store, and the second piece then continues
    // nothing. Without the callback the pieces make the dump whole.
    juce::Random random (5);
    const auto image = SynthSimulator::randomImage (random);
    const auto dump = packEditBufferDump (image);
    constexpr int cut = 2000;
    const auto before = link.lockStore()->hostPrograms->getEditBufferBytes();
    // Were the two images equal, the checks below could not tell a stored dump from an ignored
    // one.
    ASSERT_NE (before, image);

    // The partial case has to run first: the other one stores the image, after which the buffer
    // would no longer equal before.
    for (const bool partial : {true, false})
    {
        SCOPED_TRACE (partial ? "partial callback between the pieces" : "no partial callback");
        LinkEvents events (link);
        link.handleIncomingMidiMessage (nullptr, juce::MidiMessage (dump.begin(), cut, 0.0));
        if (partial)
            link.handlePartialSysexMessage (nullptr, dump.begin() + cut, 16, 0.0);
        link.handleIncomingMidiMessage (nullptr, juce::MidiMessage (dump.begin() + cut, dump.size() - cut, 0.0));

        // Nothing may stay collected in either case, or the leftover bytes would be joined to the
        // next message.
        EXPECT_TRUE (link.input().collected().isEmpty());
        EXPECT_EQ (events.take(), partial ? std::vector<int>{} : std::vector<int>{LinkEvent::EditBufferReplaced});
        EXPECT_EQ (link.lockStore()->hostPrograms->getEditBufferBytes(), partial ? before : image);
    }
}
} // namespace
} // namespace midi_cntr_state_tests
