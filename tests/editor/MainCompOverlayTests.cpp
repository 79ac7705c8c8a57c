// The five overlays: which one an opener closes, the routing id it leaves,
// how the editor grows for the banks panel and the write dialog and shrinks
// again, what a bank transfer refuses, and each overlay closed by its own
// button and by Esc, taken out at once and deleted on the next turn.
#include "DispatchTestSupport.h"
#include "controls/LCD_Comp.h"
#include "controls/StsBut.h"
#include "controls/StsGrid.h"
#include "controls/StsLabel.h"
#include "editor/AboutPanel.h"
#include "editor/AppBar.h"
#include "editor/AppSetBarBut.h"
#include "support/TestHome.h"

#include <functional>

namespace main_comp_overlay_tests
{
namespace
{
namespace ui = vorlix::test;
using vorlix::test::DispatchRig;
using vorlix::test::fKey;
using vorlix::test::PostedEvents;

// One letter per opener: W write dialog, B banks panel, M MIDI settings,
// A About panel, S program search.
void run (DispatchRig& r, const juce::String& actions)
{
    auto& m = r.main();
    for (const auto& letter : juce::StringArray::fromTokens (actions, " ", ""))
    {
        if (letter == "W")
            m.toggleWriteDialog();
        else if (letter == "B")
            m.toggleBanksPanel();
        else if (letter == "M")
            m.toggleMidiSetup();
        else if (letter == "A")
            m.toggleAboutPanel (0);
        else if (letter == "S")
            m.openProgramSearch();
        r.settle();
    }
}

struct OverlayCase
{
    const char* actions;
    const char* open;
    int routingId;
};

const OverlayCase overlayCases[] = {
    {"W", "write", MainComp::writeRoutingId},
    {"B", "banks", MainComp::banksRoutingId},
    {"M", "midi", MainComp::midiSetupRoutingId},
    {"A", "about", MainComp::aboutRoutingId},
    {"S", "search", MainComp::pageRoutingId},
    // A toggle closes its own overlay; the search is no toggle.
    {"W W", "", 0},
    {"B B", "", 0},
    {"M M", "", 0},
    {"A A", "", 0},
    {"S S", "search", 0},
    // The write dialog, the banks panel and the MIDI settings exclude each
    // other and close the About panel.
    {"B W", "write", MainComp::writeRoutingId},
    {"M W", "write", MainComp::writeRoutingId},
    {"A W", "write", MainComp::writeRoutingId},
    {"W B", "banks", MainComp::banksRoutingId},
    {"M B", "banks", MainComp::banksRoutingId},
    {"A B", "banks", MainComp::banksRoutingId},
    {"W M", "midi", MainComp::midiSetupRoutingId},
    {"B M", "midi", MainComp::midiSetupRoutingId},
    {"A M", "midi", MainComp::midiSetupRoutingId},
    // The About panel closes nothing.
    {"B A", "banks about", MainComp::aboutRoutingId},
    {"W A", "write about", MainComp::aboutRoutingId},
    {"M A", "midi about", MainComp::aboutRoutingId},
    // The search closes the other four; no toggle closes the search.
    {"W S", "search", 0},
    {"B S", "search", 0},
    {"M S", "search", 0},
    {"B A S", "search", 0},
    {"S B", "banks search", MainComp::banksRoutingId},
    {"S W", "write search", MainComp::writeRoutingId},
};

TEST (MainCompOverlays, EachOpenerClosesTheOthersItExcludesAndSetsItsRoutingId)
{
    for (const auto& c : overlayCases)
    {
        SCOPED_TRACE (c.actions);
        DispatchRig r;
        run (r, c.actions);
        auto& m = r.main();
        EXPECT_EQ (r.openOverlays(), c.open);
        EXPECT_EQ (m.getRoutingId(), c.routingId);
        // A pointer exactly while its flag is set; the banks panel is kept.
        EXPECT_EQ (m.writeDialog != nullptr, m.writeOpen);
        EXPECT_EQ (m.midiSetup != nullptr, m.midiSetupOpen);
        EXPECT_EQ (m.aboutPanel != nullptr, m.aboutOpen);
        EXPECT_EQ (m.programSearch != nullptr, m.searchOpen);
        ASSERT_NE (m.banksPanel, nullptr);
        EXPECT_EQ (m.banksPanel->isVisible(), m.banksOpen);
        // Closed overlays are gone from the editor.
        int children = 0;
        for (auto* child : m.getChildren())
            if (child->isVisible())
                ++children;
        const auto shown = juce::StringArray::fromTokens (c.open, " ", "").size();
        EXPECT_EQ (children, 2 + shown); // the page and the strip
    }
}

TEST (MainCompOverlays, TheBanksPanelAndTheWriteDialogGrowTheEditorTo500AndGiveItBack)
{
    struct Case
    {
        const char* actions;
        int height;
        int heightBeforeGrow;
    };
    // A 400-high editor. The banks panel gives the height back itself, the
    // write dialog's closing leaves it to the page's height (the stored one
    // stays behind); a write dialog opened over the banks panel has the
    // panel's height restored first, then grows again; so does a banks panel
    // opened over the write dialog.
    const Case cases[] = {{"B", 500, 400},   {"B B", 400, 0},     {"W", 500, 400},   {"W W", 400, 400},
                          {"B W", 500, 400}, {"B W W", 400, 400}, {"W B", 500, 400}, {"W B B", 400, 0},
                          {"B M", 400, 0},   {"B A", 500, 400},   {"B S", 400, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.actions);
        DispatchRig r (400);
        run (r, c.actions);
        auto& m = r.main();
        EXPECT_EQ (m.getHeight(), c.height);
        EXPECT_EQ (r.open->editor->getHeight(), c.height);
        EXPECT_EQ (m.heightBeforeGrow, c.heightBeforeGrow);
        if (!m.banksOpen && !m.writeOpen)
        {
            EXPECT_EQ (m.editorPanel->getHeight(), 380);
            EXPECT_EQ (m.keyboardStrip->getY(), 380);
        }
    }

    // Tall enough already: nothing grows, nothing is given back.
    DispatchRig r;
    run (r, "B");
    EXPECT_EQ (r.main().getHeight(), 560);
    EXPECT_EQ (r.main().heightBeforeGrow, 0);
    run (r, "B");
    EXPECT_EQ (r.main().getHeight(), 560);
}

TEST (MainCompOverlays, TheBanksPanelAndTheWriteDialogLieUnderTheTopBarWithTheStripBelow)
{
    DispatchRig r (400);
    auto& m = r.main();
    run (r, "B");
    EXPECT_EQ (m.banksPanel->getBounds(), juce::Rectangle<int> (0, 24, 1000, 456));
    EXPECT_EQ (m.keyboardStrip->getY(), 480);
    run (r, "W");
    EXPECT_EQ (m.banksPanel->getBounds(), juce::Rectangle<int> (-20, 24, 10, 10));
    EXPECT_EQ (m.writeDialog->getBounds(), juce::Rectangle<int> (0, 24, 1000, 456));
    EXPECT_EQ (m.keyboardStrip->getY(), 480);
    // The write dialog opens on the current slot.
    EXPECT_EQ (m.writeDialog->slotDisplay->getBank(), r.link().currentBank().load());
    EXPECT_EQ (m.writeDialog->programGrid->selectedRow, r.link().currentProgram().load());
}

TEST (MainCompOverlays, TheAboutPanelOverTheBanksPanelLeavesItOpenWithItsKeys)
{
    DispatchRig r;
    auto& m = r.main();
    run (r, "B A");
    EXPECT_TRUE (r.key (MainComp::aboutRoutingId, KeyPlayClass::escapeCode));
    r.settle();
    EXPECT_EQ (r.openOverlays(), "banks");
    EXPECT_EQ (m.getRoutingId(), MainComp::banksRoutingId);
    // The keys are the panel's again: Enter closes it.
    EXPECT_TRUE (m.keyboardStrip->getKeyPlayer().keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    r.settle();
    EXPECT_EQ (r.openOverlays(), "");
}

TEST (MainCompOverlays, NothingOpensWhileABankTransferRuns)
{
    const char* openers[] = {"W", "B", "M", "A", "S"};
    for (const auto* opener : openers)
    {
        SCOPED_TRACE (opener);
        DispatchRig r;
        r.link().setTransferRunning (true);
        run (r, opener);
        EXPECT_EQ (r.openOverlays(), "");
        EXPECT_EQ (r.main().getRoutingId(), 0);
    }

    DispatchRig r;
    auto& m = r.main();
    run (r, "B");
    r.link().setTransferRunning (true);
    // Not even closed by its toggle; nor the library window, by F5 or the
    // menu button; nor the search by its link event.
    run (r, "B");
    EXPECT_EQ (r.openOverlays(), "banks");
    EXPECT_TRUE (r.key (0, fKey (5)));
    m.editorPanel->getTopBar().menuButton->sendChangeMessage();
    r.link().postLinkEvent (LinkEvent::OpenProgramSearch);
    r.settle();
    EXPECT_EQ (m.libraryWindow, nullptr);
    EXPECT_EQ (r.openOverlays(), "banks");
    // Closers still close.
    m.closeBanksPanel();
    EXPECT_EQ (r.openOverlays(), "");
}

TEST (MainCompOverlays, TheSearchOpensOnItsLinkEvent)
{
    DispatchRig r;
    run (r, "M");
    r.link().postLinkEvent (LinkEvent::OpenProgramSearch);
    r.settle();
    EXPECT_EQ (r.openOverlays(), "search");
    EXPECT_EQ (r.main().getRoutingId(), 0);
    EXPECT_TRUE (r.main().programSearch->isAlwaysOnTop());
    EXPECT_EQ (r.main().programSearch->getResults().size(), 0);
    EXPECT_EQ (r.main().programSearch->getEntries().size(), ContainerClass::numPrograms);
}

//==============================================================================
// Each overlay closed by its own control and by Esc: detached at once, the
// routing id back to 0, the object deleted on the next turn.
struct CloseCase
{
    const char* what;
    const char* opener;
    std::function<juce::Component*(MainComp&)> overlay;
    std::function<void (DispatchRig&)> close;
};

const CloseCase closeCases[] = {
    {"write dialog, CANCEL", "W", [] (MainComp& m) { return (juce::Component*)m.writeDialog.get(); },
     [] (DispatchRig& r) { ui::click (*r.main().writeDialog->cancelButton, 5.0f, 5.0f); }},
    {"write dialog, WRITE", "W", [] (MainComp& m) { return (juce::Component*)m.writeDialog.get(); },
     [] (DispatchRig& r) { ui::click (*r.main().writeDialog->writeButton, 5.0f, 5.0f); }},
    {"write dialog, Esc", "W", [] (MainComp& m) { return (juce::Component*)m.writeDialog.get(); },
     [] (DispatchRig& r) { r.key (MainComp::writeRoutingId, KeyPlayClass::escapeCode); }},
    {"banks panel, OK", "B", [] (MainComp& m) { return (juce::Component*)m.banksPanel.get(); },
     [] (DispatchRig& r) { ui::click (*r.main().banksPanel->okButton, 5.0f, 5.0f); }},
    {"banks panel, Esc", "B", [] (MainComp& m) { return (juce::Component*)m.banksPanel.get(); },
     [] (DispatchRig& r) { r.key (MainComp::banksRoutingId, KeyPlayClass::escapeCode); }},
    {"banks panel, Enter", "B", [] (MainComp& m) { return (juce::Component*)m.banksPanel.get(); },
     [] (DispatchRig& r) { r.key (MainComp::banksRoutingId, KeyPlayClass::returnCode); }},
    {"MIDI settings, OK", "M", [] (MainComp& m) { return (juce::Component*)m.midiSetup.get(); },
     [] (DispatchRig& r) { ui::click (r.main().midiSetup->okButton, 5.0f, 5.0f); }},
    {"MIDI settings, Esc", "M", [] (MainComp& m) { return (juce::Component*)m.midiSetup.get(); },
     [] (DispatchRig& r) { r.key (MainComp::midiSetupRoutingId, KeyPlayClass::escapeCode); }},
    {"About panel, a click", "A", [] (MainComp& m) { return (juce::Component*)m.aboutPanel.get(); },
     [] (DispatchRig& r) { ui::click (*r.main().aboutPanel, 5.0f, 5.0f); }},
    {"About panel, its own Esc", "A", [] (MainComp& m) { return (juce::Component*)m.aboutPanel.get(); },
     [] (DispatchRig& r) { ui::pressKey (*r.main().aboutPanel, juce::KeyPress (juce::KeyPress::escapeKey)); }},
    {"About panel, Esc", "A", [] (MainComp& m) { return (juce::Component*)m.aboutPanel.get(); },
     [] (DispatchRig& r) { r.key (MainComp::aboutRoutingId, KeyPlayClass::escapeCode); }},
    {"program search, a press outside its field", "S",
     [] (MainComp& m) { return (juce::Component*)m.programSearch.get(); },
     [] (DispatchRig& r) { ui::mouseDown (*r.main().programSearch, 5.0f, 5.0f); }},
    {"program search, its Esc", "S", [] (MainComp& m) { return (juce::Component*)m.programSearch.get(); },
     [] (DispatchRig& r) { ui::pressKey (*r.main().programSearch, juce::KeyPress (juce::KeyPress::escapeKey)); }},
};

TEST (MainCompOverlays, EachOverlayClosedByItsOwnControlOrEscGoesOnTheNextTurn)
{
    for (const auto& c : closeCases)
    {
        SCOPED_TRACE (c.what);
        DispatchRig r;
        auto& m = r.main();
        run (r, c.opener);
        juce::Component::SafePointer<juce::Component> overlay (c.overlay (m));
        ASSERT_NE (overlay, nullptr);
        c.close (r);
        // Change messages first; the deletion waits for the turn after.
        ui::dispatchPendingMessages();
        EXPECT_EQ (r.openOverlays(), "");
        EXPECT_EQ (m.getRoutingId(), 0);
        ui::deliverQueuedMessages (2);
        if (juce::String (c.opener) == "B")
        {
            ASSERT_NE (overlay, nullptr);
            EXPECT_FALSE (overlay->isVisible());
        }
        else
        {
            EXPECT_EQ (overlay, nullptr);
        }
        EXPECT_EQ (m.getHeight(), 560);
    }
}

TEST (MainCompOverlays, ClosingTheAboutPanelStopsItsTimer)
{
    DispatchRig r;
    auto& m = r.main();
    m.toggleAboutPanel (5000);
    juce::Component::SafePointer<AboutPanel> panel (m.aboutPanel.get());
    ASSERT_TRUE (panel->isTimerRunning());
    EXPECT_TRUE (panel->isCurrentlyModal());
    // The panel's change message, as its click sends it.
    m.changeListenerCallback (panel.getComponent());
    EXPECT_FALSE (m.aboutOpen);
    ASSERT_NE (panel, nullptr);
    EXPECT_FALSE (panel->isTimerRunning());
    EXPECT_FALSE (panel->isCurrentlyModal());
    EXPECT_FALSE (panel->isVisible());
    EXPECT_EQ (panel->getParentComponent(), nullptr);

    // Closing by itself after its time.
    m.toggleAboutPanel (30);
    EXPECT_TRUE (ui::pumpUntil ([&] { return !m.aboutOpen; }, ui::eventuallyMs));
    EXPECT_EQ (m.getRoutingId(), 0);
}

//==============================================================================
TEST (MainCompWriteDialog, WriteMakesTheDialogsSlotCurrentAndCancelDoesNot)
{
    for (const bool write : {true, false})
    {
        SCOPED_TRACE (write ? "WRITE" : "CANCEL");
        DispatchRig r;
        auto& m = r.main();
        auto& link = r.link();
        link.setCurrentBank (2);
        link.setCurrentProgram (3);
        ByteArray slotBefore;
        {
            const auto store = link.lockStore();
            slotBefore = store->bankHolders[5]->getSlotData (7);
        }
        m.toggleWriteDialog();
        auto& dialog = *m.writeDialog;
        // Bank 5 on the dialog's own buttons, program 8 in its grid.
        ui::click (*dialog.bankButtons[5], 5.0f, 5.0f);
        dialog.programGrid->selectRow (7);
        ASSERT_EQ (dialog.slotDisplay->getBank(), 5);
        ASSERT_EQ (dialog.slotDisplay->getProgram(), 7);

        PostedEvents posted (link);
        ui::click (write ? *dialog.writeButton : *dialog.cancelButton, 5.0f, 5.0f);
        r.settle();
        EXPECT_EQ (r.openOverlays(), "");
        ByteArray slotAfter;
        {
            const auto store = link.lockStore();
            slotAfter = store->bankHolders[5]->getSlotData (7);
        }
        if (write)
        {
            EXPECT_EQ (link.currentBank().load(), 5);
            EXPECT_EQ (link.currentProgram().load(), 7);
            EXPECT_EQ (posted.count (LinkEvent::ProgramStored), 1);
            EXPECT_NE (slotAfter, slotBefore);
            // No MIDI output here: stored, and the musician is told so.
            EXPECT_EQ (m.keyboardStrip->getCaption(), writtenNotSentText());
        }
        else
        {
            EXPECT_EQ (link.currentBank().load(), 2);
            EXPECT_EQ (link.currentProgram().load(), 3);
            EXPECT_EQ (posted.count (LinkEvent::ProgramStored), 0);
            EXPECT_EQ (slotAfter, slotBefore);
            EXPECT_EQ (m.keyboardStrip->getCaption(), KeyBrd::offlineText);
        }
    }
}

TEST (MainCompWriteDialog, TheDisplaysNameFieldOpensOneRenameBox)
{
    DispatchRig r;
    auto& m = r.main();
    m.toggleWriteDialog();
    auto& display = *m.writeDialog->slotDisplay;
    display.selectedField = MainComp::renameField;
    display.sendChangeMessage();
    r.settle();
    ASSERT_TRUE (m.writeDialog->renameOpen);
    auto* box = m.writeDialog->renameBox.get();
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->nameEditor->getText(), display.getName().substring (0, 16).trim());
    // A second click stacks no second box.
    display.sendChangeMessage();
    r.settle();
    EXPECT_EQ (m.writeDialog->renameBox.get(), box);
    int boxes = 0;
    for (auto* child : m.writeDialog->getChildren())
        if (dynamic_cast<RenameCnt*> (child) != nullptr)
            ++boxes;
    EXPECT_EQ (boxes, 1);

    // A message of a display that is no longer the dialog's does nothing.
    m.closeWriteDialog();
    display.sendChangeMessage();
    r.settle();
    EXPECT_EQ (r.openOverlays(), "");
}

//==============================================================================
TEST (MainCompMidiSettings, OpeningFillsThePanelAsksForTheGlobalsAndShowsTheLinkState)
{
    for (const auto kind : {PluginKind::instrument, PluginKind::control})
    {
        SCOPED_TRACE (kind == PluginKind::instrument ? "instrument" : "control");
        DispatchRig r (560, kind);
        auto& m = r.main();
        r.link().setProgramChangeWithAutomation (true);
        PostedEvents posted (r.link());
        run (r, "M");
        auto& panel = *m.midiSetup;
        EXPECT_EQ (panel.getBounds(), m.getLocalBounds());
        EXPECT_TRUE (panel.programChangeBox.isOn);
        EXPECT_EQ (panel.latencyPanel != nullptr, kind == PluginKind::instrument);
        EXPECT_EQ (posted.count (LinkEvent::LinkOffline), 1);
        EXPECT_EQ (panel.statusLabel.text, MIDI_Setup::offlineText);
        r.link().postLinkEvent (LinkEvent::LinkOnline);
        r.settle();
        EXPECT_EQ (panel.statusLabel.text, MIDI_Setup::onlineText);
        EXPECT_EQ (m.keyboardStrip->getCaption(), KeyBrd::onlineText);
    }
}
} // namespace
} // namespace main_comp_overlay_tests
