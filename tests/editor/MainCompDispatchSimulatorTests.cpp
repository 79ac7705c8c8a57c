// The editor's commands against the synthesizer simulator: what a bank
// button, a program row, RECV, the write dialog and the program search send,
// and what the MIDI settings' options, port menus and OK change in the link,
// the settings and port files and on the virtual bus.
#include "DispatchTestSupport.h"
#include "controls/Check_But.h"
#include "controls/LCD_Comp.h"
#include "controls/MenuRunner.h"
#include "controls/StsBut.h"
#include "controls/StsGrid.h"
#include "core/PortSelection.h"
#include "core/ProcessorTestSupport.h"
#include "core/SettingsFile.h"
#include "core/SettingsFolder.h"

#include <algorithm>

namespace main_comp_dispatch_simulator_tests
{
namespace
{
namespace ui = vorlix::test;
using vorlix::test::OpenEditor;
using vorlix::test::PostedEvents;
using vorlix::test::SimulatorProcessor;
using vorlix::test::storeSizes;
using Bytes = std::vector<juce::uint8>;

// Request types as the simulator records them; requestsOf compares these numbers with each entry's
// type.
constexpr int editBufferRequest = 0x06, globalsRequest = 0x0e;
constexpr int timeoutMs = vorlix::test::linkTimeoutMs;

// The editor open on a processor whose ports reach the simulator.
struct SynthRig
{
    // The kind goes to the processor, so the same rig serves as instrument or control. The
    // constructor returns only once the opening traffic has died down, which lets a test count
    // exact numbers of requests afterwards.
    explicit SynthRig (PluginKind kind = PluginKind::control) : s (kind)
    {
        // The editor drains the link events itself.
        s.events.reset();
        storeSizes (s.link(), {});
        open = std::make_unique<OpenEditor> (*s.processor);
        open->settle();
        // The editor's own globals request answered and its events taken.
        EXPECT_TRUE (ui::pumpUntil (
            [this] { return ui::linkAndSimulatorQuiet (s.link(), s.sim, s.bus) && ui::noLinkEventQueued (s.link()); },
            timeoutMs));
        // Called for its side effect: each call hands over what has arrived since the previous
        // one, so the opening traffic is dropped here and the tests start from nothing.
        s.sentToSynthesizer();
    }

    // The editor goes first, while the processor and its link still exist, and the messages it
    // left behind are dispatched before the other members are destroyed.
    ~SynthRig()
    {
        open.reset();
        ui::dispatchPendingMessages();
    }

    MainComp& main() const { return open->main(); }
    juce::String openOverlays() const { return vorlix::test::openOverlays (main()); }
    MidiCntrState& link() { return s.link(); }
    void settle() const { open->settle(); }

    // The link counts channels from 1 and the status byte from 0, hence the minus one: on channel
    // 1, controller 32 with value 20 becomes b0 20 14 in hex.
    Bytes controller (int number, int value)
    {
        return {(juce::uint8) (0xb0 + channel() - 1), (juce::uint8)number, (juce::uint8)value};
    }
    // A program change carries a single data byte, so the message has two bytes: program 6 on
    // channel 1 is c0 06.
    Bytes programChange (int program) { return {(juce::uint8) (0xc0 + channel() - 1), (juce::uint8)program}; }
    int channel() { return s.link().synthChannel().load(); }

    // The bank select and program change of a recall, and nothing else of
    // the kind, in what reached the simulator.
    void expectRecallSent (const SimulatorProcessor::Received& got, int bank, int program)
    {
        // Both searches run over this one list and look for exact bytes, channel included, so
        // their iterators can be compared with each other below.
        const auto& m = got.messages;
        const auto bankSelect = std::find (m.begin(), m.end(), controller (32, bank));
        const auto change = std::find (m.begin(), m.end(), programChange (program));
        EXPECT_NE (bankSelect, m.end()) << "controller 32 = " << bank;
        EXPECT_NE (change, m.end()) << "program change " << program;
        // The order matters because a bank select takes effect with the program change that
        // follows it. A missing program change would pass this line, as end() lies behind
        // everything; the check above catches that.
        EXPECT_LT (bankSelect, change);
    }

    // Looks for either half of a recall on any channel, unlike expectRecallSent, which wants the
    // link's own channel.
    static bool sentNoRecall (const SimulatorProcessor::Received& got)
    {
        return std::none_of (got.messages.begin(), got.messages.end(),
                             [] (const Bytes& b) {
                                 // Masking with 0xf0 drops the channel: b3 20 05 counts as a bank
                                 // select just as b0 20 05 does. The size is tested before the
                                 // second byte is read.
                                 return (b[0] & 0xf0) == 0xc0 || ((b[0] & 0xf0) == 0xb0 && b.size() > 1 && b[1] == 32);
                             });
    }

    static int requestsOf (const SimulatorProcessor::Received& got, int type)
    {
        return (int)std::count_if (got.requests.begin(), got.requests.end(),
                                   [type] (const auto& r) { return r.type == type; });
    }

    // Members are destroyed in reverse order, so the headless setting is in force before the
    // processor and editor exist and until both are gone.
    ToolWindowFactory::ScopedHeadless headless;
    SimulatorProcessor s;
    std::unique_ptr<OpenEditor> open;
};

// Holds nothing itself: a test passes GetParam() to its own SynthRig, so no state is carried from
// one kind or test to the next.
class DispatchWithSynth : public ::testing::TestWithParam<PluginKind>
{
};

TEST_P (DispatchWithSynth, ABankButtonMakesItsBankCurrentAndRecallsTheProgramOnTheSynthesizer)
{
    SynthRig r (GetParam());
    auto& m = r.main();
    // A program other than 0 shows that the bank button keeps the link's current program: the
    // recall expected at the end is bank 20 with program 6.
    r.link().setCurrentProgram (6);
    m.toggleBanksPanel();
    auto& grid = *m.banksPanel->programGrid;
    ui::click (*m.banksPanel->bankButtons[20], 5.0f, 5.0f);
    r.settle();
    EXPECT_EQ (r.link().currentBank().load(), 20);
    EXPECT_EQ (grid.fillMode, StsGrid::bankMode);
    EXPECT_EQ (grid.fillValue, 20);
    EXPECT_EQ (grid.rowBank (0), 20);
    r.expectRecallSent (r.s.sentToSynthesizer(), 20, 6);
}

TEST_P (DispatchWithSynth, AProgramRowRecallsUnlessTheLoadedDataIsToBeUsed)
{
    SynthRig r (GetParam());
    auto& m = r.main();
    m.toggleBanksPanel();
    auto& grid = *m.banksPanel->programGrid;
    // Rows now stand for the programs of bank 3, so selecting row 5 must give bank 3, program 5.
    grid.fillRows (StsGrid::bankMode, 3);

    grid.selectRow (5);
    r.settle();
    EXPECT_EQ (r.link().currentBank().load(), 3);
    EXPECT_EQ (r.link().currentProgram().load(), 5);
    r.expectRecallSent (r.s.sentToSynthesizer(), 3, 5);

    // From here a row is served from the link's own store: slot 11 of bank 3 becomes the edit
    // buffer and no message may go out.
    r.link().setUseLoadedData (true);
    PostedEvents posted (r.link());
    grid.selectRow (11);
    r.settle();
    EXPECT_EQ (r.link().currentProgram().load(), 11);
    EXPECT_EQ (posted.count (LinkEvent::EditBufferReplaced), 1);
    ByteArray slot;
    {
        // The block gives the store back before the rig is asked for its edit buffer.
        const auto store = r.link().lockStore();
        slot = store->bankHolders[3]->getSlotData (11);
    }
    EXPECT_EQ (r.s.editBuffer(), slot);
    // Kept in a variable because the failure text needs the count too, and a second call would
    // return only what came later.
    const auto got = r.s.sentToSynthesizer();
    EXPECT_TRUE (got.empty()) << got.messages.size() << " messages";
}

TEST_P (DispatchWithSynth, RecvAndCtrlRAskForTheEditBuffer)
{
    SynthRig r (GetParam());
    auto& m = r.main();
    m.handleCommand (MainComp::receiveCode);
    EXPECT_EQ (SynthRig::requestsOf (r.s.sentToSynthesizer(), editBufferRequest), 1);
    // Routing id 0 is what the editor reports with no panel open. The count below is again 1, not
    // 2, since the line before took the first request.
    EXPECT_TRUE (r.main().keyCommand (0, 'r', false, false, true, true));
    EXPECT_EQ (SynthRig::requestsOf (r.s.sentToSynthesizer(), editBufferRequest), 1);
    // Not from an overlay.
    m.toggleBanksPanel();
    EXPECT_FALSE (r.main().keyCommand (MainComp::banksRoutingId, 'R', false, false, true, true));
    EXPECT_EQ (SynthRig::requestsOf (r.s.sentToSynthesizer(), editBufferRequest), 0);
}

TEST_P (DispatchWithSynth, WriteStoresTheEditBufferInTheDialogsSlotAndSendsItsDump)
{
    SynthRig r (GetParam());
    auto& m = r.main();
    m.toggleBanksPanel();
    m.toggleWriteDialog();
    // Opening the write dialog has replaced the banks panel. The test stops here if it did not, as
    // the next line dereferences the dialog.
    ASSERT_EQ (r.openOverlays(), "write");
    auto& dialog = *m.writeDialog;
    ui::click (*dialog.bankButtons[4], 5.0f, 5.0f);
    dialog.programGrid->selectRow (9);
    dialog.applyName ("Dispatch Lead");
    PostedEvents posted (r.link());
    ui::click (*dialog.writeButton, 5.0f, 5.0f);
    r.settle();

    EXPECT_EQ (r.openOverlays(), "");
    EXPECT_EQ (r.link().currentBank().load(), 4);
    EXPECT_EQ (r.link().currentProgram().load(), 9);
    EXPECT_EQ (posted.count (LinkEvent::ProgramStored), 1);
    {
        const auto store = r.link().lockStore();
        // The stored name may carry trailing blanks, so they are cut before comparing.
        EXPECT_EQ (store->bankHolders[4]->getProgramName (9).trimEnd(), "Dispatch Lead");
    }
    // The dump reaches the simulator some time after the click. Without a successful wait, front()
    // below would be called on an empty list.
    ASSERT_TRUE (ui::pumpUntil ([&] { return r.s.sim.receivedDumpCount() >= 1; }, timeoutMs));
    const auto dump = r.s.sim.receivedDumps().front();
    EXPECT_EQ (dump.type, 0x02);
    EXPECT_EQ (dump.bank, 4);
    EXPECT_EQ (dump.program, 9);
    EXPECT_TRUE (dump.stored);
    EXPECT_FALSE (m.keyboardStrip->isShowingNotice());
}

TEST_P (DispatchWithSynth, TheSearchRecallsWithRightStaysAndWithEnterCloses)
{
    SynthRig r (GetParam());
    auto& m = r.main();
    {
        // Plants a name that only one slot has, so the search yields a single result and Right and
        // Enter need no selection first. The lower-case query also shows that case is ignored.
        const auto store = r.link().lockStore();
        store->bankHolders[9]->setProgramName (4, "Qwzx Unique");
    }
    EXPECT_TRUE (m.keyCommand (0, 'F', false, false, true, true));
    ASSERT_EQ (r.openOverlays(), "search");
    // Good only until Enter closes the overlay; the last part opens a new search and reaches it
    // through the editor again.
    auto* search = m.programSearch.get();
    search->searchByName ("qwzx");
    ASSERT_EQ (search->getResults().size(), 1);

    EXPECT_TRUE (ui::pressKey (*search, juce::KeyPress (juce::KeyPress::rightKey)));
    r.settle();
    EXPECT_EQ (r.openOverlays(), "search");
    r.expectRecallSent (r.s.sentToSynthesizer(), 9, 4);
    EXPECT_EQ (r.link().currentBank().load(), 9);

    // Right has already made bank 9 current. Moving away first means that the check for bank 9
    // below can only be met by Enter's own recall.
    r.link().setCurrentBank (0);
    EXPECT_TRUE (ui::pressKey (*search, juce::KeyPress (juce::KeyPress::returnKey)));
    r.settle();
    EXPECT_EQ (r.openOverlays(), "");
    r.expectRecallSent (r.s.sentToSynthesizer(), 9, 4);
    EXPECT_EQ (r.link().currentBank().load(), 9);

    // A press outside the field closes without recalling.
    EXPECT_TRUE (m.keyCommand (0, 'N', false, false, true, true));
    // Gives the search a result it could recall, so that the silence checked at the end comes from
    // the way it was closed.
    m.programSearch->searchByName ("qwzx");
    ui::mouseDown (*m.programSearch, 3.0f, 3.0f);
    r.settle();
    EXPECT_EQ (r.openOverlays(), "");
    EXPECT_TRUE (SynthRig::sentNoRecall (r.s.sentToSynthesizer()));
}

// Runs each DispatchWithSynth test once per kind. The returned text becomes part of the test's
// name, so it must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P (Kinds, DispatchWithSynth, ::testing::Values (PluginKind::instrument, PluginKind::control),
                          [] (const auto& info)
                          { return std::string (info.param == PluginKind::instrument ? "Instrument" : "Control"); });

//==============================================================================
juce::MemoryBlock fileBytes (const juce::File& f)
{
    // Stays empty if the file can't be read, so callers check the size or content before relying
    // on a byte.
    juce::MemoryBlock block;
    f.loadFileAsData (block);
    return block;
}

TEST (MidiSettingsWithSynth, EachOptionSetsItsFlagItsSettingsByteAndTheFileAndAsksForTheGlobals)
{
    struct Option
    {
        int code;
        // Points to the link's accessor, not to the flag, so the table needs no link and the same
        // row works for the rig of either kind.
        const std::atomic<bool>& (MidiCntrState::*flag)() const noexcept;
        int settingsByte;
    };
    const Option options[] = {
        {MIDI_Setup::hostThruToggled, &MidiCntrState::thruHostToMidiOut, 4},
        {MIDI_Setup::clockToggled, &MidiCntrState::midiClockOn, 7},
        {MIDI_Setup::inputThruToggled, &MidiCntrState::thruMidiInToHost, 10},
        {MIDI_Setup::programChangeToggled, &MidiCntrState::programChangeWithAutomation, 11},
    };
    for (const auto kind : {PluginKind::instrument, PluginKind::control})
    {
        SynthRig r (kind);
        auto& m = r.main();
        m.toggleMidiSetup();
        r.s.sentToSynthesizer();
        for (const auto& o : options)
        {
            SCOPED_TRACE (juce::String (o.code) + (kind == PluginKind::instrument ? " instrument" : " control"));
            auto* box = m.midiSetup->optionBox (o.code);
            // The control build shows only the automation option.
            if (kind == PluginKind::control && o.code != MIDI_Setup::programChangeToggled)
            {
                EXPECT_EQ (box, nullptr);
                // With no box to click, the change is reported to the editor directly; it must
                // still leave the flag off and send nothing.
                m.midiSetupChanged (o.code, 1);
                EXPECT_FALSE ((r.link().*o.flag)().load());
                EXPECT_EQ (SynthRig::requestsOf (r.s.sentToSynthesizer(), globalsRequest), 0);
                continue;
            }
            ASSERT_NE (box, nullptr);
            // Each box shows the link's flag as the panel opens.
            const bool initial = (r.link().*o.flag)().load();
            EXPECT_EQ (box->isOn, initial);
            // Two clicks cover both directions and leave the option as it was found: a flag that
            // starts off is expected on, then off.
            for (const bool on : {!initial, initial})
            {
                ui::click (*box, 5.0f, 5.0f);
                r.settle();
                EXPECT_EQ ((r.link().*o.flag)().load(), on);
                {
                    const auto store = r.link().lockStore();
                    EXPECT_EQ (store->settings.getSettingsByte (o.settingsByte), on ? 1 : 0);
                }
                // The file is written in the background after the store has changed, so it is read
                // only once no write is pending.
                ASSERT_TRUE (
                    vorlix::test::pumpUntil ([&] { return !r.link().fileWritePending(); }, vorlix::test::eventuallyMs));
                const auto file = fileBytes (settingsFilePath());
                // Strictly greater, because the offset counts from 0: reading byte 11 takes a file
                // of at least 12 bytes.
                ASSERT_GT (file.getSize(), (size_t)o.settingsByte);
                EXPECT_EQ (static_cast<const juce::uint8*> (file.getData())[o.settingsByte], on ? 1 : 0);
                EXPECT_EQ (SynthRig::requestsOf (r.s.sentToSynthesizer(), globalsRequest), 1);
            }
        }
    }
}

TEST (MidiSettingsWithSynth, ThePortMenusReopenThePortsAndOkWritesThePortFile)
{
    SynthRig r;
    auto& m = r.main();
    auto& ports = *r.link().midiPorts;
    m.toggleMidiSetup();
    auto* panel = m.midiSetup.get();
    // The script must exist before the click, since it answers the menu the click opens. The
    // height picks the box: 80 for the input, 130 for the output. The ASSERT leaves only this
    // lambda, not the test.
    const auto choose = [&] (bool isInput, const juce::String& name)
    {
        MenuRunner::ScopedScript script (MenuRunner::choose (name));
        ui::click (*panel, 100.0f, isInput ? 80.0f : 130.0f);
        ASSERT_EQ (script.menusShown(), 1);
        r.settle();
    };
    r.s.sentToSynthesizer();

    // In: none, then the simulator's port again.
    choose (true, "NONE");
    EXPECT_FALSE (ports.inputOpen().load());
    EXPECT_EQ (panel->selectedInput, 0);
    choose (true, vorlix::test::SynthSimulator::inputName);
    EXPECT_TRUE (ports.inputOpen().load());
    EXPECT_EQ (panel->portBoxText (true), vorlix::test::SynthSimulator::inputName);
    EXPECT_TRUE (panel->inputOpen);
    // Out: chosen again, it stays open; the synthesizer answers through both.
    choose (false, vorlix::test::SynthSimulator::outputName);
    EXPECT_TRUE (ports.outputOpen().load());
    EXPECT_TRUE (panel->outputOpen);
    // At least one rather than exactly one: the count covers all three port choices since the last
    // call, and also empties the list for the exact count after OK.
    EXPECT_GE (SynthRig::requestsOf (r.s.sentToSynthesizer(), globalsRequest), 1);
    EXPECT_TRUE (ui::pumpUntil ([&] { return panel->statusLabel.text == MIDI_Setup::onlineText; }, timeoutMs));

    // OK: the globals once more, both files written, the panel closed.
    const auto portFile = SettingsFolder::file (PortSelection::fileName);
    // Both files may exist already from the choices above; with them deleted, finding them later
    // proves that OK wrote them.
    portFile.deleteFile();
    settingsFilePath().deleteFile();
    // Turns null when the panel is deleted. The click comes from a button inside the panel, so the
    // deletion is waited for at the end and not expected at once.
    juce::Component::SafePointer<MIDI_Setup> alive (panel);
    ui::click (panel->okButton, 5.0f, 5.0f);
    r.settle();
    EXPECT_EQ (r.openOverlays(), "");
    EXPECT_EQ (m.getRoutingId(), 0);
    ASSERT_TRUE (vorlix::test::pumpUntil ([&] { return !r.link().fileWritePending(); }, vorlix::test::eventuallyMs));
    ASSERT_TRUE (portFile.existsAsFile());
    const auto portText = fileBytes (portFile).toString();
    EXPECT_TRUE (portText.contains (vorlix::test::SynthSimulator::inputName));
    EXPECT_TRUE (portText.contains (vorlix::test::SynthSimulator::outputName));
    EXPECT_TRUE (settingsFilePath().existsAsFile());
    EXPECT_EQ (SynthRig::requestsOf (r.s.sentToSynthesizer(), globalsRequest), 1);
    EXPECT_TRUE (ui::pumpUntil ([&] { return alive == nullptr; }, timeoutMs));
}

TEST (MidiSettingsWithSynth, APortChosenJustBeforeTheEditorClosesIsRemembered)
{
    SynthRig r;
    r.main().toggleMidiSetup();
    {
        // Scoped so that the script is gone before the editor is closed. Nothing settles between
        // the choice and the closing, which is the case under test.
        MenuRunner::ScopedScript script (MenuRunner::choose ("NONE"));
        ui::click (*r.main().midiSetup, 100.0f, 80.0f);
        ASSERT_EQ (script.menusShown(), 1);
    }
    EXPECT_FALSE (r.link().midiPorts->inputOpen().load());
    // Only the editor goes; processor and link live on in the rig and must finish the write.
    // main() can't be used after this, and the rig's destructor finds the pointer already empty.
    r.open.reset();
    // Written by the link's writer within a second of the choice.
    ASSERT_TRUE (vorlix::test::pumpUntil ([&] { return !r.link().fileWritePending(); }, vorlix::test::eventuallyMs));
    const auto portText = fileBytes (SettingsFolder::file (PortSelection::fileName)).toString();
    // Only the input was set to NONE, so its name must be missing while the untouched output is
    // still recorded.
    EXPECT_FALSE (portText.contains (vorlix::test::SynthSimulator::inputName));
    EXPECT_TRUE (portText.contains (vorlix::test::SynthSimulator::outputName));
}
} // namespace
} // namespace main_comp_dispatch_simulator_tests
