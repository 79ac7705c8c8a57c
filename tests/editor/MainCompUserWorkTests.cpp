// The editor shows only what the synthesizer and the disk have, against the
// synthesizer simulator: a right click on a library row loads nothing; a
// program pasted or loaded into the edit buffer goes out, or the refusal is
// said; so is a recall without an output; the globals panel keeps nothing
// it could not send and shows nothing the synthesizer did not answer; a
// channel chosen here stays while the synthesizer receives on every
// channel; ADD CURRENT of a kept program selects it; RECV without an answer
// says so; the keys go back to an open banks panel after a transfer; a
// cancelled receive's next dump and the sequencer's request without an
// output change nothing.
#include "MenuTestSupport.h"
#include "controls/KeyBrd.h"
#include "controls/KeyPlayClass.h"
#include "controls/StsGrid.h"
#include "core/ChunkFile.h"
#include "editor/AppBar.h"
#include "editor/EditorPanel.h"
#include "editor/ToolWindowFactory.h"
#include "library/ContainerClass.h"
#include "library/LibClass.h"
#include "library/Lib_Manager_Comp.h"
#include "library/LibraryWindowTestSupport.h"
#include "library/Plugin_Bank.h"
#include "sequencer/SeqEditCon.h"
#include "setup/GlbCont.h"
#include "setup/MIDI_Setup.h"

namespace main_comp_user_work_tests
{
namespace
{
namespace ui = vorlix::test;
using ui::SynthRig;

constexpr int rowH = 34;
constexpr const char* noOutputText = MidiCntrState::DumpSend::noOutputText;

juce::MemoryBlock imageBlock (const ByteArray& a)
{
    return juce::MemoryBlock (a.begin(), (size_t)a.size());
}

// The user's own sound in the edit buffer (as after knob edits), and the
// simulator's logs emptied.
ByteArray userSound (SynthRig& rig, int seed)
{
    rig.link().storeReceivedProgram (false, 0, 0, imageBlock (ui::randomProgram (seed)));
    rig.runFor (50.0);
    rig.sim.clearLogs();
    rig.posted->take();
    return rig.editBuffer();
}

juce::String statusLine (SynthRig& rig)
{
    return rig.main().keyboardStrip->getCaption();
}

// The library window made the way F5 makes it, as a bare content.
Lib_Manager_Comp& libraryContent (SynthRig& rig)
{
    rig.main().showLibraryWindow();
    return rig.main().libraryWindow->content();
}

LibBut& libraryButton (LibClass& lib, const juce::String& caption)
{
    for (auto* b : lib.buttons)
        if (b->caption == caption)
            return *b;
    ADD_FAILURE() << "no button " << caption;
    return *lib.buttons.getFirst();
}

//==============================================================================
// A right click on a row of either library tab marks the row for the tab's
// buttons and loads nothing: the user's sound stays, nothing goes out. A
// left click afterwards loads and sends as ever, and is the only dump.
TEST (LibraryRows, ARightClickMarksTheRowAndLoadsNothing)
{
    struct Case
    {
        const char* what;
        bool presetBank;
        float x; // the name column, or the category column of PRESET BANK
    };
    const Case cases[] = {
        {"PRESET BANK, name", true, 100.0f},
        {"PRESET BANK, category", true, 200.0f},
        {"LIBRARY", false, 100.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ToolWindowFactory::ScopedHeadless headless;
        ui::writeDefaultLibrary (ui::libraryFileBytes (ui::defaultRecords()));
        SynthRig rig;
        for (int n = 0; n < 3; ++n)
        {
            const auto store = rig.link().lockStore();
            store->hostPrograms->writeSlot (n, ui::randomProgram (70 + n));
        }
        const auto sound = userSound (rig, 41);
        auto& content = libraryContent (rig);
        LibListView* list = nullptr;
        ByteArray leftClicked;
        if (c.presetBank)
        {
            content.showPresetBankTab();
            list = &content.presetBankPage()->list();
            leftClicked = ui::randomProgram (70);
        }
        else
        {
            content.showLibraryTab();
            auto& records = content.libraryPage()->list();
            list = &records;
            leftClicked = ui::bytesOfBlock (records.recordAt (0));
        }
        const auto programBefore = rig.link().currentHostProgram().load();

        ui::rightClick (*list, c.x, 2 * rowH + 5);
        EXPECT_EQ (list->selectedRow, 2);
        EXPECT_EQ (rig.editBuffer(), sound);
        EXPECT_EQ (rig.link().currentHostProgram().load(), programBefore);
        EXPECT_FALSE (rig.posted->contains (LinkEvent::EditBufferReplaced));

        // The left click's dump, and no other before it.
        ui::mouseDown (*list, 100.0f, 5.0f);
        EXPECT_EQ (rig.editBuffer(), leftClicked);
        ASSERT_TRUE (rig.runUntil ([&] { return rig.sim.receivedDumpCount() >= 1; }));
        rig.runFor (200.0);
        ASSERT_EQ (rig.sim.receivedDumpCount(), 1u);
        EXPECT_EQ (rig.sim.getEditBuffer(), leftClicked);
    }
}

//==============================================================================
// EDIT > Paste, FILE > Load Single Program and the PRESET BANK tab's FX
// file loads put a program into the edit buffer: it goes to the
// synthesizer as an edit-buffer dump, or, without an output, the refused
// send is said (the program stays, as a browsed one).
TEST (EditBufferLoads, PasteAndLoadSingleProgramSendTheEditBufferOrSayWhy)
{
    const auto loaded = ui::randomProgram (52);
    const auto file = ui::fileWith ("single.syx", packEditBufferDump (loaded));
    struct Case
    {
        const char* what;
        std::function<void (SynthRig&)> load;
    };
    const Case cases[] = {
        {"EDIT > Paste",
         [&] (SynthRig& rig)
         {
             const auto sound = rig.editBuffer();
             rig.link().storeReceivedProgram (false, 0, 0, imageBlock (loaded));
             rig.main().copyCurrentProgram();
             rig.link().storeReceivedProgram (false, 0, 0, imageBlock (sound));
             rig.sim.clearLogs();
             MenuRunner::ScopedScript script (MenuRunner::answer (2)); // "Paste <name>"
             rig.main().showEditMenu();
             EXPECT_EQ (script.menusShown(), 1);
         }},
        {"FILE > Load Single Program",
         [&] (SynthRig& rig)
         {
             FileChooserHook::ScopedScript chooser ({file});
             MenuRunner::ScopedScript script (MenuRunner::choose ("Load Single Program"));
             rig.main().showFileMenu();
             EXPECT_EQ (script.menusShown(), 1);
         }},
    };
    // The PRESET BANK tab's LOAD of an FX preset (into the current program)
    // and of an FX preset bank (whose current program it brings), each
    // saved with the loaded sound as the edit buffer.
    const auto fxLoad = [&] (SynthRig& rig, const char* fileName, const char* item)
    {
        ToolWindowFactory::ScopedHeadless headless;
        const auto sound = rig.editBuffer();
        const auto fxFile = ui::testHome().getChildFile (fileName);
        rig.link().storeReceivedProgram (false, 0, 0, imageBlock (loaded));
        ASSERT_TRUE (juce::String (fileName).endsWith (".fxp") ? ChunkFile::saveProgram (rig.link(), fxFile)
                                                               : ChunkFile::saveBank (rig.link(), fxFile));
        rig.link().storeReceivedProgram (false, 0, 0, imageBlock (sound));
        rig.runFor (50.0);
        rig.sim.clearLogs();
        auto& content = libraryContent (rig);
        content.showPresetBankTab();
        FileChooserHook::ScopedScript chooser ({fxFile});
        MenuRunner::ScopedScript script (MenuRunner::choose (item));
        for (auto* b : content.presetBankPage()->buttons)
            if (b->caption == "LOAD")
                ui::mouseDown (*b, 10.0f, 10.0f);
        EXPECT_EQ (script.menusShown(), 1);
    };
    const Case fxCases[] = {
        {"PRESET BANK > Load Single Preset File",
         [&] (SynthRig& rig) { fxLoad (rig, "one.fxp", "Load Single Preset File"); }},
        {"PRESET BANK > Load Preset Bank File",
         [&] (SynthRig& rig) { fxLoad (rig, "all.fxb", "Load Preset Bank File"); }},
    };
    std::vector<Case> allCases (std::begin (cases), std::end (cases));
    allCases.insert (allCases.end(), std::begin (fxCases), std::end (fxCases));
    for (const bool withOutput : {true, false})
        for (const auto& c : allCases)
        {
            SCOPED_TRACE (juce::String (c.what) + (withOutput ? ", output open" : ", no output"));
            SynthRig rig (withOutput);
            userSound (rig, 51);
            c.load (rig);
            EXPECT_EQ (rig.editBuffer(), loaded);
            if (withOutput)
            {
                ASSERT_TRUE (rig.runUntil ([&] { return rig.sim.receivedDumpCount() == 1; }));
                EXPECT_EQ (rig.sim.receivedDumps()[0].type, ProgramPacking::editBufferDumpType);
                EXPECT_EQ (rig.sim.getEditBuffer(), loaded);
                EXPECT_NE (statusLine (rig), noOutputText);
            }
            else
            {
                rig.runFor (200.0);
                EXPECT_EQ (statusLine (rig), noOutputText);
                EXPECT_EQ (rig.sim.receivedDumpCount(), 0u);
            }
        }
}

//==============================================================================
// A recall from the editor without an output still makes the program
// current here, and says that the synthesizer was not told; with an output
// nothing is said.
TEST (Recalls, WithoutAnOutputARecallIsSaid)
{
    struct Case
    {
        const char* what;
        std::function<void (MainComp&)> recall; // recalls bank 3, program 5
    };
    const Case cases[] = {
        {"banks-panel row",
         [] (MainComp& m)
         {
             m.toggleBanksPanel();
             auto& grid = *m.banksPanel->programGrid;
             grid.fillRows (StsGrid::bankMode, 3);
             grid.selectRow (5);
         }},
        {"bank button",
         [] (MainComp& m)
         {
             m.link().setCurrentProgram (5);
             m.toggleBanksPanel();
             ui::click (*m.banksPanel->bankButtons[3], 5.0f, 5.0f);
         }},
        {"program search",
         [] (MainComp& m)
         {
             m.openProgramSearch();
             m.programSearch->selectProgram (3 * 16 + 5);
         }},
    };
    for (const bool withOutput : {false, true})
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.what) + (withOutput ? ", output open" : ", no output"));
            SynthRig rig (withOutput);
            const auto sound = userSound (rig, 61);
            c.recall (rig.main());
            rig.runFor (100.0);
            EXPECT_EQ (rig.link().currentBank().load(), 3);
            EXPECT_EQ (rig.link().currentProgram().load(), 5);
            EXPECT_EQ (rig.editBuffer(), rig.slot (3, 5));
            EXPECT_EQ (statusLine (rig) == noOutputText, !withOutput) << statusLine (rig);
        }
}

//==============================================================================
// The globals panel without an output: a change is refused, leaves the
// block and the channel as they were and is said on the MIDI settings'
// status line. Before the synthesizer answered, its controls show no
// values; its dump fills them.
TEST (GlobalsPanel, WithoutAnOutputAChangeIsRefusedAndBeforeAnAnswerNothingShows)
{
    constexpr int midiChannel = 2, coarse = 0, controllerEnable = 7;
    {
        SynthRig rig (false);
        auto& main = rig.main();
        main.toggleMidiSetup();
        ASSERT_NE (main.midiSetup, nullptr);
        main.midiSetup->openGlobals();
        auto* globals = main.midiSetup->getGlobals();
        ASSERT_NE (globals, nullptr);
        for (const int item : {coarse, midiChannel, controllerEnable})
            EXPECT_EQ (globals->control (item)->valueText(), "") << item;

        struct Edit
        {
            const char* what;
            std::function<void (GlbCont&)> act;
        };
        const Edit edits[] = {
            {"MIDI CHANNEL wheeled", [] (GlbCont& c) { ui::wheel (c, 5, 5, 1.0f); }},
            {"MIDI CHANNEL from its menu",
             [] (GlbCont& c)
             {
                 MenuRunner::ScopedScript script (MenuRunner::choose ("Channel 5"));
                 ui::click (c, 50, 5);
             }},
        };
        for (const auto& e : edits)
        {
            SCOPED_TRACE (e.what);
            e.act (*globals->control (midiChannel));
            rig.runFor (100.0);
            EXPECT_EQ (rig.link().synthChannel().load(), 1);
            EXPECT_EQ (main.editorPanel->getTopBar().statusLabel->text, "Channel: 1");
            EXPECT_EQ (globals->control (midiChannel)->valueText(), "");
            EXPECT_EQ (main.midiSetup->statusLabel.text, noOutputText);
            EXPECT_EQ (statusLine (rig), noOutputText);
        }
        ui::click (*globals->control (controllerEnable), 5, 5);
        const auto store = rig.link().lockStore();
        EXPECT_EQ (static_cast<const juce::uint8*> (store->globals.getData())[controllerEnable], 0);
        EXPECT_FALSE (store->globalsKnown.any());
    }
    {
        // With the synthesizer's answer the controls show its block.
        SynthRig rig;
        auto& main = rig.main();
        main.toggleMidiSetup();
        main.midiSetup->openGlobals();
        rig.sim.setGlobal (coarse, 12);
        rig.sim.sendGlobalsDump();
        auto& knob = *main.midiSetup->getGlobals()->control (coarse);
        ASSERT_TRUE (rig.runUntil ([&] { return knob.valueText() == "0"; }));
        EXPECT_EQ (main.midiSetup->getGlobals()->control (midiChannel)->valueText(), "Channel 1");
    }
}

//==============================================================================
// While the synthesizer receives on every channel (its globals' channel 0),
// the channel chosen in the top bar stays through its next globals dump,
// and the next message goes out on it.
TEST (Channel, AChosenChannelStaysWhileTheSynthesizerReceivesOnEveryChannel)
{
    SynthRig rig;
    rig.sim.setGlobal (ui::SynthSimulator::channelGlobal, 0);
    auto& label = *rig.main().editorPanel->getTopBar().statusLabel;
    {
        MenuRunner::ScopedScript script (MenuRunner::choose ("Channel 5"));
        ui::click (label, 30.0f, 8.0f);
        rig.runFor (50.0);
        ASSERT_EQ (script.menusShown(), 1);
    }
    ASSERT_EQ (label.text, "Channel: 5");

    rig.posted->take();
    rig.sim.sendGlobalsDump();
    ASSERT_TRUE (rig.runUntil ([&] { return rig.posted->contains (LinkEvent::LinkOnline); }));
    rig.runFor (100.0);
    EXPECT_EQ (label.text, "Channel: 5");
    EXPECT_EQ (rig.link().synthChannel().load(), 5);

    rig.sim.clearLogs();
    constexpr int osc1Level = 23;
    rig.link().sendParameterChange (osc1Level, 77);
    ASSERT_TRUE (rig.runUntil ([&] { return rig.sim.getEditBuffer()[osc1Level] == 77; }));
    const auto heard = rig.sim.channelMessages();
    ASSERT_FALSE (heard.empty());
    for (const auto& m : heard)
        EXPECT_EQ (m[0], 0xb4);
}

//==============================================================================
// ADD CURRENT of a program the library holds already adds nothing and loads
// nothing: its row is selected (all rows shown where the chosen category
// hid it) and the notice says so.
TEST (LibraryAdd, AddCurrentOfAKeptProgramSelectsItsRow)
{
    for (const bool filtered : {false, true})
    {
        SCOPED_TRACE (filtered ? "another category shown" : "all rows shown");
        ToolWindowFactory::ScopedHeadless headless;
        ui::writeDefaultLibrary (ui::libraryFileBytes (ui::defaultRecords()));
        SynthRig rig;
        auto& content = libraryContent (rig);
        content.showLibraryTab();
        auto& lib = *content.libraryPage();
        if (filtered)
            lib.categorySelected (2); // Warm Pad's; Fat Bass is 9
        const auto fatBass = ui::bytesOfBlock (lib.list().recordAt (1));
        rig.link().storeReceivedProgram (false, 0, 0, imageBlock (fatBass));
        rig.runFor (50.0);
        rig.sim.clearLogs();

        ASSERT_TRUE (libraryButton (lib, "ADD CURRENT").performClick());
        EXPECT_EQ (lib.list().recordCount(), 3);
        EXPECT_EQ (lib.list().rowCount, 3);
        EXPECT_EQ (lib.list().selectedRecord, 1);
        EXPECT_EQ (lib.list().selectedRow, 1);
        const auto notice = ui::PopupView::of (lib.popup());
        EXPECT_TRUE (notice.isNotice());
        EXPECT_EQ (notice.title, "Fat Bass Program already exists in the library.");
        EXPECT_EQ (rig.editBuffer(), fatBass);
        rig.runFor (200.0);
        EXPECT_EQ (rig.sim.receivedDumpCount(), 0u);
    }
}

//==============================================================================
// RECV that the synthesizer leaves unanswered is said after 5 s; a dump that
// comes later is still taken. An answer in time says nothing.
TEST (Recv, NoAnswerIsSaidAfterFiveSecondsAndALateDumpIsStillTaken)
{
    {
        SynthRig rig;
        auto faults = rig.sim.getFaults();
        faults.answerRequests = false;
        rig.sim.setFaults (faults);
        userSound (rig, 81);
        rig.main().requestEditBuffer();
        rig.runFor (4800.0);
        EXPECT_NE (statusLine (rig), MainComp::noAnswerText);
        ASSERT_TRUE (rig.runUntil ([&] { return statusLine (rig) == MainComp::noAnswerText; }));

        rig.sim.setEditBuffer (ui::randomProgram (82));
        rig.sim.sendEditBufferDump();
        ASSERT_TRUE (rig.runUntil ([&] { return rig.editBuffer() == ui::randomProgram (82); }));
    }
    {
        SynthRig rig;
        rig.sim.setEditBuffer (ui::randomProgram (83));
        rig.main().requestEditBuffer();
        ASSERT_TRUE (rig.runUntil ([&] { return rig.editBuffer() == ui::randomProgram (83); }));
        rig.runFor (6000.0);
        EXPECT_NE (statusLine (rig), MainComp::noAnswerText);
        EXPECT_FALSE (rig.main().isTimerRunning());
    }
}

//==============================================================================
// A transfer started from the banks panel ends (by itself or by CANCEL) with
// the keys back on the panel: Esc closes it.
TEST (Transfers, AfterATransferTheKeysGoBackToTheOpenBanksPanel)
{
    for (const bool cancel : {false, true})
    {
        SCOPED_TRACE (cancel ? "cancelled" : "done");
        SynthRig rig;
        auto& main = rig.main();
        main.toggleBanksPanel();
        ASSERT_EQ (main.getRoutingId(), MainComp::banksRoutingId);
        {
            MenuRunner::ScopedScript script (MenuRunner::choose ("Receive Program Bank /User 3"));
            main.showTransferMenu();
        }
        ASSERT_NE (main.progressBar, nullptr);
        if (cancel)
            ui::click (*main.progressBar->cancelButton, 4.0f, 4.0f);
        ASSERT_TRUE (rig.runUntil ([&] { return main.progressBar == nullptr; }));
        EXPECT_TRUE (main.banksOpen);
        EXPECT_EQ (main.getRoutingId(), MainComp::banksRoutingId);
        main.keyboardStrip->getKeyPlayer().keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        EXPECT_FALSE (main.banksOpen);
    }
}

//==============================================================================
// The About panel over an open panel: Esc closes the About panel, and the
// next Esc the panel under it, whose keys they are again.
TEST (AboutPanel, ClosedTheKeysGoBackToThePanelUnderIt)
{
    struct Case
    {
        const char* what;
        std::function<void (MainComp&)> open;
        int routingId;
        std::function<bool (MainComp&)> isOpen;
    };
    const Case cases[] = {
        {"banks panel", [] (MainComp& m) { m.toggleBanksPanel(); }, MainComp::banksRoutingId,
         [] (MainComp& m) { return m.banksOpen; }},
        {"write dialog", [] (MainComp& m) { m.toggleWriteDialog(); }, MainComp::writeRoutingId,
         [] (MainComp& m) { return m.writeOpen; }},
        {"MIDI settings", [] (MainComp& m) { m.toggleMidiSetup(); }, MainComp::midiSetupRoutingId,
         [] (MainComp& m) { return m.midiSetupOpen; }},
        {"nothing", [] (MainComp&) {}, MainComp::pageRoutingId, [] (MainComp&) { return false; }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SynthRig rig;
        auto& main = rig.main();
        c.open (main);
        main.toggleAboutPanel (0);
        ASSERT_TRUE (main.aboutOpen);
        const auto escape = [&]
        { main.keyboardStrip->getKeyPlayer().keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)); };
        escape();
        EXPECT_FALSE (main.aboutOpen);
        EXPECT_EQ (main.getRoutingId(), c.routingId);
        EXPECT_EQ (c.isOpen (main), c.routingId != MainComp::pageRoutingId);
        escape();
        EXPECT_FALSE (c.isOpen (main));
        EXPECT_EQ (main.getRoutingId(), MainComp::pageRoutingId);
    }
}

//==============================================================================
// CANCEL (or an editor opening) between the link's check of a receive's
// dump and its request for the next: the next program's dump, arriving
// later, only fills its slot; the user's sound and the current program stay.
// The flags change from the MIDI input thread, right at the receive's
// progress event, as CANCEL changes them on the message thread.
struct CancelAtProgress : stateListener
{
    CancelAtProgress (MidiCntrState& l, int c) : link (l), code (c) { link.addLinkListener (this); }
    ~CancelAtProgress() override { link.removeLinkListener (this); }

    void linkEventQueued() override
    {
        if (link.events().last() != code || done.exchange (true))
            return;
        link.setBulkReceive (false);
        link.setTransferRunning (false);
    }

    MidiCntrState& link;
    const int code;
    std::atomic<bool> done{false};
};

TEST (BankReceive, ACancelAtADumpLeavesTheNextDumpOnlyItsSlot)
{
    SynthRig rig;
    const auto sound = userSound (rig, 91);
    rig.link().setCurrentBank (1);
    rig.link().setCurrentProgram (2);
    constexpr int bank = 6;
    CancelAtProgress cancel (rig.link(), LinkEvent::bulkReceiveProgress (bank, 0));
    rig.main().startBankTransfer (MidiCntrState::receiveOneBank, bank);
    ASSERT_TRUE (rig.runUntil ([&] { return cancel.done.load(); }));
    rig.main().closeTransferProgress();

    // Whether or not the request went, the slot's dump comes.
    rig.sim.sendProgramDump (bank, 1);
    ASSERT_TRUE (rig.runUntil ([&] { return rig.slot (bank, 1) == rig.sim.getProgram (bank, 1); }));
    rig.runFor (3000.0);
    EXPECT_EQ (rig.editBuffer(), sound);
    EXPECT_EQ (rig.link().currentBank().load(), 1);
    EXPECT_EQ (rig.link().currentProgram().load(), 2);
    EXPECT_EQ (rig.link().askedProgram().load(), -1);
}

//==============================================================================
// A double click on the sequencer window's background asks for the edit
// buffer only with an output; without one the refusal is said.
TEST (Sequencer, ADoubleClickWithoutAnOutputAsksNothingAndSaysWhy)
{
    for (const bool withOutput : {true, false})
    {
        SCOPED_TRACE (withOutput ? "output open" : "no output");
        ToolWindowFactory::ScopedHeadless headless;
        SynthRig rig (withOutput);
        rig.main().openSequencerWindow();
        ASSERT_NE (rig.main().sequencerWindow, nullptr);
        rig.sim.clearLogs();
        auto& content = rig.main().sequencerWindow->content();
        ui::doubleClick (content, 5.0f, (float)content.getHeight() - 5.0f);
        rig.runFor (200.0);
        const auto requests = rig.sim.requests();
        const auto asked = std::count_if (requests.begin(), requests.end(),
                                          [] (const auto& r) { return r.type == MidiCntrState::editBufferRequest; });
        EXPECT_EQ (asked, withOutput ? 1 : 0);
        EXPECT_EQ (statusLine (rig) == noOutputText, !withOutput);
    }
}
} // namespace
} // namespace main_comp_user_work_tests
