// The editor's keys, buttons, change messages and tool-window tools: each key
// acts only for the view whose routing id it comes with, the top bar's
// command codes, the program grid, the change messages of the page's own
// controls, and the tool windows' close and move tools with the one-shot
// timers behind the sequencer window.
#include "DispatchTestSupport.h"
#include "controls/HorScrollClass.h"
#include "controls/SevenSeg.h"
#include "controls/StsBut.h"
#include "controls/StsGrid.h"
#include "controls/WinMovCan.h"
#include "controls/iScrollClass.h"
#include "editor/AppBar.h"
#include "editor/AppSetBarBut.h"
#include "library/LibraryWindowTestSupport.h"
#include "support/TestHome.h"

#include <functional>

namespace main_comp_dispatch_tests
{
namespace
{
namespace ui = vorlix::test;
using vorlix::test::DispatchRig;
using vorlix::test::fKey;

constexpr juce::uint8 enter = KeyPlayClass::returnCode, esc = KeyPlayClass::escapeCode;
constexpr juce::uint8 left = KeyPlayClass::leftCode, right = KeyPlayClass::rightCode;
// The longest a test waits for the editor's short timers (50 ms) to tick: a loaded
// machine delivers them late.
constexpr int timerTimeoutMs = 10000;
constexpr juce::uint8 up = KeyPlayClass::upCode, down = KeyPlayClass::downCode;
constexpr int page = MainComp::pageRoutingId, sequencer = MainComp::sequencerRoutingId,
              banks = MainComp::banksRoutingId, write = MainComp::writeRoutingId, midi = MainComp::midiSetupRoutingId,
              about = MainComp::aboutRoutingId, library = MainComp::libraryRoutingId;

// A long sequence, so that the sequencer window's step bar can move.
void loadLongSequence (MidiCntrState& link)
{
    auto image = ProgramImage::defaultProgramBytes();
    image.set (ProgramImage::sequenceLengthOffset, 64);
    link.storeReceivedProgram (false, 0, 0, juce::MemoryBlock (image.begin(), (size_t)image.size()));
}

// Opens the view a key comes from.
void openView (DispatchRig& r, int routingId)
{
    auto& m = r.main();
    switch (routingId)
    {
    case sequencer:
        loadLongSequence (r.link());
        r.settle();
        m.openSequencerWindow();
        break;
    case banks:
        m.toggleBanksPanel();
        break;
    case write:
        m.toggleWriteDialog();
        break;
    case midi:
        m.toggleMidiSetup();
        break;
    case about:
        m.toggleAboutPanel (0);
        break;
    case library:
        vorlix::test::writeDefaultLibrary (vorlix::test::libraryFileBytes (vorlix::test::defaultRecords()));
        m.showLibraryWindow();
        m.libraryWindow->content().showLibraryTab();
        break;
    default:
        break;
    }
    r.settle();
}

struct KeyCase
{
    const char* what;
    int routingId; // the view opened first, and the id the key comes with
    juce::uint8 key;
    bool ctrl;
    bool handled;
    std::function<void (DispatchRig&)> check;
};

void nothingOpen (DispatchRig& r)
{
    EXPECT_EQ (r.openOverlays(), "");
    EXPECT_EQ (r.main().libraryWindow, nullptr);
    EXPECT_EQ (r.main().sequencerWindow, nullptr);
}

int scrollPosition (DispatchRig& r)
{
    return r.main().editorPanel->getScrollBar().position;
}

const KeyCase keyCases[] = {
    // Ctrl letters, in either case, on the page only.
    {"Ctrl+T", page, 'T', true, true, nothingOpen},
    {"Ctrl+t", page, 't', true, true, nothingOpen},
    {"Ctrl+R", page, 'R', true, true, nothingOpen},
    {"Ctrl+w", page, 'w', true, true,
     [] (DispatchRig& r)
     {
         EXPECT_EQ (r.openOverlays(), "write");
         EXPECT_EQ (r.main().getRoutingId(), write);
     }},
    {"Ctrl+F", page, 'F', true, true, [] (DispatchRig& r) { EXPECT_EQ (r.openOverlays(), "search"); }},
    {"Ctrl+n", page, 'n', true, true, [] (DispatchRig& r) { EXPECT_EQ (r.openOverlays(), "search"); }},
    {"Ctrl+H", page, 'H', true, true, nothingOpen},
    {"Ctrl+Q", page, 'Q', true, false, nothingOpen},
    {"Ctrl+W under the banks panel", banks, 'W', true, false,
     [] (DispatchRig& r) { EXPECT_EQ (r.openOverlays(), "banks"); }},
    {"Ctrl+F from the sequencer window", sequencer, 'F', true, false,
     [] (DispatchRig& r) { EXPECT_EQ (r.openOverlays(), ""); }},
    {"Ctrl+T from the library window", library, 'T', true, false, [] (DispatchRig&) {}},

    // F1-F4 scroll the page (width 1000: range 2374).
    {"F1", page, fKey (1), false, true, [] (DispatchRig& r) { EXPECT_EQ (scrollPosition (r), 0); }},
    {"F2", page, fKey (2), false, true, [] (DispatchRig& r) { EXPECT_EQ (scrollPosition (r), 783); }},
    {"F3", page, fKey (3), false, true, [] (DispatchRig& r) { EXPECT_EQ (scrollPosition (r), 1566); }},
    {"F4", page, fKey (4), false, true, [] (DispatchRig& r) { EXPECT_EQ (scrollPosition (r), 2374); }},
    {"F4 under the banks panel", banks, fKey (4), false, true,
     [] (DispatchRig& r) { EXPECT_EQ (scrollPosition (r), 0); }},

    // F5 and F8 open their windows from the page only.
    {"F5", page, fKey (5), false, true,
     [] (DispatchRig& r)
     {
         ASSERT_NE (r.main().libraryWindow, nullptr);
         EXPECT_TRUE (r.main().libraryWindow->isShown());
     }},
    {"F5 from the sequencer window", sequencer, fKey (5), false, true,
     [] (DispatchRig& r) { EXPECT_EQ (r.main().libraryWindow, nullptr); }},
    {"F8", page, fKey (8), false, true,
     [] (DispatchRig& r)
     {
         ASSERT_NE (r.main().sequencerWindow, nullptr);
         EXPECT_TRUE (r.main().sequencerOpen);
         EXPECT_TRUE (r.main().sequencerWindow->isShown());
     }},
    {"F8 from the library window", library, fKey (8), false, true,
     [] (DispatchRig& r) { EXPECT_EQ (r.main().sequencerWindow, nullptr); }},
    {"F8 under the write dialog", write, fKey (8), false, true,
     [] (DispatchRig& r) { EXPECT_EQ (r.main().sequencerWindow, nullptr); }},

    // F6 and F7 from every view.
    {"F6", page, fKey (6), false, true, [] (DispatchRig& r) { EXPECT_EQ (r.openOverlays(), "banks"); }},
    {"F6 from the sequencer window", sequencer, fKey (6), false, true,
     [] (DispatchRig& r) { EXPECT_EQ (r.openOverlays(), "banks"); }},
    {"F6 from the library window", library, fKey (6), false, true,
     [] (DispatchRig& r) { EXPECT_EQ (r.openOverlays(), "banks"); }},
    {"F6 under the banks panel", banks, fKey (6), false, true,
     [] (DispatchRig& r) { EXPECT_EQ (r.openOverlays(), ""); }},
    {"F6 under the write dialog", write, fKey (6), false, true,
     [] (DispatchRig& r) { EXPECT_EQ (r.openOverlays(), "banks"); }},
    {"F7", page, fKey (7), false, true, [] (DispatchRig& r) { EXPECT_EQ (r.openOverlays(), "midi"); }},
    {"F7 from the library window", library, fKey (7), false, true,
     [] (DispatchRig& r) { EXPECT_EQ (r.openOverlays(), "midi"); }},
    {"F7 under the MIDI settings", midi, fKey (7), false, true,
     [] (DispatchRig& r) { EXPECT_EQ (r.openOverlays(), ""); }},
    {"F7 under the About panel", about, fKey (7), false, true,
     [] (DispatchRig& r) { EXPECT_EQ (r.openOverlays(), "midi"); }},

    // Enter closes the banks panel only.
    {"Enter under the banks panel", banks, enter, false, true,
     [] (DispatchRig& r)
     {
         EXPECT_EQ (r.openOverlays(), "");
         EXPECT_EQ (r.main().getRoutingId(), page);
     }},
    {"Enter on the page", page, enter, false, true, nothingOpen},
    {"Enter under the write dialog", write, enter, false, true,
     [] (DispatchRig& r) { EXPECT_EQ (r.openOverlays(), "write"); }},

    // Esc closes the view it comes from.
    {"Esc on the page", page, esc, false, true, nothingOpen},
    {"Esc under the banks panel", banks, esc, false, true, [] (DispatchRig& r) { EXPECT_EQ (r.openOverlays(), ""); }},
    {"Esc under the write dialog", write, esc, false, true, [] (DispatchRig& r) { EXPECT_EQ (r.openOverlays(), ""); }},
    {"Esc under the MIDI settings", midi, esc, false, true, [] (DispatchRig& r) { EXPECT_EQ (r.openOverlays(), ""); }},
    {"Esc under the About panel", about, esc, false, true, [] (DispatchRig& r) { EXPECT_EQ (r.openOverlays(), ""); }},
    {"Esc from the sequencer window", sequencer, esc, false, true,
     [] (DispatchRig& r)
     {
         EXPECT_FALSE (r.main().sequencerOpen);
         // Hidden at once, deleted by a timer 50 ms later: a loaded machine
         // can take that long over the settle's turn of the message loop.
         if (r.main().sequencerWindow != nullptr)
         {
             EXPECT_FALSE (r.main().sequencerWindow->isShown());
         }
     }},
    {"Esc from the library window", library, esc, false, true,
     [] (DispatchRig& r)
     {
         ASSERT_NE (r.main().libraryWindow, nullptr); // hidden, kept
         EXPECT_FALSE (r.main().libraryWindow->isShown());
     }},

    // Arrows move what the view shows.
    {"Right from the sequencer window", sequencer, right, false, true,
     [] (DispatchRig& r) { EXPECT_EQ (r.main().sequencerWindow->content().getStepBar().getPosition(), 1); }},
    {"Left from the sequencer window at the start", sequencer, left, false, true,
     [] (DispatchRig& r) { EXPECT_EQ (r.main().sequencerWindow->content().getStepBar().getPosition(), 0); }},
    {"Down from the library window", library, down, false, true,
     [] (DispatchRig& r) { EXPECT_EQ (r.main().libraryWindow->content().libraryPage()->list().selectedRow, 0); }},
    {"Down under the banks panel", banks, down, false, true,
     [] (DispatchRig& r)
     {
         EXPECT_EQ (r.main().banksPanel->programGrid->selectedRow, 1);
         EXPECT_EQ (r.link().currentProgram().load(), 1);
     }},
    {"Up on the banks panel's first row", banks, up, false, true,
     [] (DispatchRig& r)
     {
         EXPECT_EQ (r.main().banksPanel->programGrid->selectedRow, 0);
         EXPECT_EQ (r.link().currentProgram().load(), 0);
     }},
    {"Down under the write dialog", write, down, false, true,
     [] (DispatchRig& r)
     {
         EXPECT_EQ (r.main().writeDialog->programGrid->selectedRow, 1);
         EXPECT_EQ (r.main().writeDialog->slotDisplay->getProgram(), 1);
     }},
    {"Down on the page", page, down, false, true, nothingOpen},
    {"Right under the banks panel", banks, right, false, true,
     [] (DispatchRig& r) { EXPECT_EQ (r.main().banksPanel->programGrid->selectedRow, 0); }},

    // Keys outside the table.
    {"F9", page, fKey (9), false, false, nothingOpen},
    {"F12 under the banks panel", banks, fKey (12), false, false,
     [] (DispatchRig& r) { EXPECT_EQ (r.openOverlays(), "banks"); }},
    {"A without a modifier", page, 'A', false, false, nothingOpen},
};

TEST (MainCompKeys, EachKeyActsForTheViewItComesFrom)
{
    for (const auto& c : keyCases)
    {
        SCOPED_TRACE (c.what);
        DispatchRig r;
        openView (r, c.routingId);
        EXPECT_EQ (r.key (c.routingId, c.key, c.ctrl), c.handled);
        r.settle();
        c.check (r);
    }
}

TEST (MainCompKeys, TheKeyStripsCarryTheirRoutingIdToTheDispatch)
{
    DispatchRig r;
    auto& m = r.main();
    auto& strip = m.keyboardStrip->getKeyPlayer();
    // The page's F6 opens the banks panel, whose Esc closes it again.
    EXPECT_TRUE (strip.keyPressed (juce::KeyPress (juce::KeyPress::F6Key)));
    EXPECT_EQ (strip.getRoutingId(), banks);
    EXPECT_TRUE (strip.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (r.openOverlays(), "");
    // Ctrl+W from a real key press.
    EXPECT_TRUE (strip.keyPressed (juce::KeyPress ('w', juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_EQ (r.openOverlays(), "write");

    // The sequencer window's key strip: F6 toggles the banks panel (which
    // closes the write dialog), F8 there does nothing.
    m.openSequencerWindow();
    auto& seqKeys = m.sequencerWindow->content().getKeyStrip();
    EXPECT_TRUE (seqKeys.keyPressed (juce::KeyPress (juce::KeyPress::F6Key)));
    EXPECT_EQ (r.openOverlays(), "banks");
    EXPECT_TRUE (seqKeys.keyPressed (juce::KeyPress (juce::KeyPress::F8Key)));
    EXPECT_EQ (m.pendingTimerCount(), 0);

    // The library window's: Esc hides it (once, whatever else listens).
    m.showLibraryWindow();
    auto& libKeys = m.libraryWindow->content().keyStrip;
    EXPECT_TRUE (libKeys.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (m.libraryWindow->isShown());
    EXPECT_EQ (r.openOverlays(), "banks");
}

//==============================================================================
TEST (MainCompButtons, TheTopBarsCommandButtonsOpenTheirOverlaysAndKeysResizesTheEditor)
{
    DispatchRig r;
    auto& m = r.main();
    auto& bar = m.editorPanel->getTopBar();
    const auto press = [&] (int code)
    {
        for (auto* b : bar.commandButtons)
            if (b->buttonId == code)
            {
                ui::click (*b, 5.0f, 5.0f);
                r.settle();
                return;
            }
        FAIL() << "no button " << code;
    };

    press (MainComp::banksCode);
    EXPECT_EQ (r.openOverlays(), "banks");
    press (MainComp::writeCode);
    EXPECT_EQ (r.openOverlays(), "write");
    press (MainComp::midiCode);
    EXPECT_EQ (r.openOverlays(), "midi");
    // KEYS is refused under the three.
    press (MainComp::keysCode);
    EXPECT_FALSE (r.link().editorState().keyboardShown);
    press (MainComp::midiCode);
    EXPECT_EQ (r.openOverlays(), "");

    EXPECT_EQ (r.open->editor->getHeight(), 560);
    press (MainComp::keysCode);
    EXPECT_TRUE (r.link().editorState().keyboardShown);
    EXPECT_EQ (m.getHeight(), 712);
    EXPECT_EQ (r.open->editor->getHeight(), 712);
    press (MainComp::keysCode);
    EXPECT_FALSE (r.link().editorState().keyboardShown);
    EXPECT_EQ (r.open->editor->getHeight(), 560);

    // Unknown codes do nothing.
    m.handleCommand (12345);
    EXPECT_EQ (r.openOverlays(), "");
}

TEST (MainCompButtons, KeysUnderTheAboutPanelOrTheSearchStillResizes)
{
    for (const bool search : {false, true})
    {
        DispatchRig r;
        auto& m = r.main();
        if (search)
            m.openProgramSearch();
        else
            m.toggleAboutPanel (0);
        m.handleCommand (MainComp::keysCode);
        EXPECT_EQ (m.getHeight(), 712) << (search ? "search" : "about");
    }
}

TEST (MainCompMessages, ThePagesOwnControlsReachTheirActions)
{
    DispatchRig r;
    auto& m = r.main();
    // The seven-segment display toggles the banks panel.
    m.editorPanel->getSevenSeg().sendChangeMessage();
    r.settle();
    EXPECT_EQ (r.openOverlays(), "banks");
    m.editorPanel->getSevenSeg().sendChangeMessage();
    r.settle();
    EXPECT_EQ (r.openOverlays(), "");

    // The menu button brings up the library window.
    m.editorPanel->getTopBar().menuButton->sendChangeMessage();
    r.settle();
    ASSERT_NE (m.libraryWindow, nullptr);
    EXPECT_TRUE (m.libraryWindow->isShown());

    // A click on the page's program display opens the search (0x423).
    auto* display = m.editorPanel->getProgramDisplay();
    ASSERT_NE (display, nullptr);
    ui::mouseDown (*display, 5.0f, 5.0f);
    r.settle();
    EXPECT_EQ (r.openOverlays(), "search");
    EXPECT_EQ (m.programSearch->getBounds(), m.getLocalBounds());
    // Its own close message closes it; the overlay goes on the next turn.
    juce::Component::SafePointer<ContainerClass> search (m.programSearch.get());
    m.programSearch->sendClose();
    r.settle();
    EXPECT_EQ (r.openOverlays(), "");
    r.settle();
    EXPECT_EQ (search, nullptr);
}

TEST (MainCompMessages, TheKeyboardStripStaysUnderThePageUnlessDraggedWellAbove)
{
    struct Case
    {
        int stripY;
        bool banksOpen;
        int expectedY;
    };
    // Page bottom 540; the banks panel's bottom 480 (a 400-high editor
    // grown to 500).
    const Case cases[] = {{600, false, 540}, {401, false, 540}, {400, false, 400},
                          {200, false, 200}, {400, true, 480},  {340, true, 340}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.stripY) + (c.banksOpen ? " banks" : ""));
        DispatchRig r (c.banksOpen ? 400 : 560);
        auto& m = r.main();
        if (c.banksOpen)
            m.toggleBanksPanel();
        ASSERT_EQ (m.getHeight(), c.banksOpen ? 500 : 560);
        m.keyboardStrip->setTopLeftPosition (0, c.stripY);
        m.keyboardStrip->sendChangeMessage();
        r.settle();
        EXPECT_EQ (m.keyboardStrip->getY(), c.expectedY);
        EXPECT_TRUE (m.keyboardStrip->isAlwaysOnTop());
    }
}

//==============================================================================
TEST (MainCompGrid, AGridRowMakesItsSlotCurrentAndLoadsItWithoutSending)
{
    DispatchRig r;
    auto& m = r.main();
    m.toggleBanksPanel();
    auto& grid = *m.banksPanel->programGrid;
    grid.fillRows (StsGrid::bankMode, 4);

    // "Use Loaded Data" on: the slot as stored here becomes the edit buffer.
    r.link().setUseLoadedData (true);
    ByteArray slot;
    {
        const auto store = r.link().lockStore();
        slot = store->bankHolders[4]->getSlotData (9);
    }
    vorlix::test::PostedEvents posted (r.link());
    grid.selectRow (9);
    EXPECT_EQ (r.link().currentBank().load(), 4);
    EXPECT_EQ (r.link().currentProgram().load(), 9);
    EXPECT_EQ (posted.count (LinkEvent::EditBufferReplaced), 1);
    {
        const auto store = r.link().lockStore();
        EXPECT_EQ (store->hostPrograms->getEditBufferBytes(), slot);
    }
    r.settle();
    EXPECT_EQ (m.editorPanel->getProgramDisplay()->getName().trimEnd(),
               ProgramImage::readNameWorkingRule (slot.begin(), slot.size()).trimEnd());

    // Another list's grid (the write dialog's) is not the editor's.
    m.gridChanged (nullptr);
    EXPECT_EQ (r.link().currentProgram().load(), 9);
}

TEST (MainCompGrid, TheUseLoadedDataSwitchInvertsTheLinksFlagAndTheOpeningShowsIt)
{
    DispatchRig r;
    auto& m = r.main();
    r.link().setUseLoadedData (true);
    m.toggleBanksPanel();
    auto& panel = *m.banksPanel;
    EXPECT_TRUE (panel.useLoadedDataSwitch->state);
    panel.messageCode = BankComp::useLoadedDataChanged;
    panel.sendChangeMessage();
    r.settle();
    EXPECT_FALSE (r.link().useLoadedData().load());
    m.toggleBanksPanel();
    m.toggleBanksPanel();
    EXPECT_FALSE (panel.useLoadedDataSwitch->state);

    // A message of the hidden panel does nothing.
    m.toggleBanksPanel();
    panel.sendChangeMessage();
    r.settle();
    EXPECT_FALSE (r.link().useLoadedData().load());
}

//==============================================================================
TEST (MainCompToolWindows, TheLibraryWindowIsMadeOnceHiddenByItsToolsAndShownAgain)
{
    vorlix::test::writeDefaultLibrary (vorlix::test::libraryFileBytes (vorlix::test::defaultRecords()));
    DispatchRig r;
    auto& m = r.main();
    m.showLibraryWindow();
    ASSERT_NE (m.libraryWindow, nullptr);
    auto* content = &m.libraryWindow->content();
    EXPECT_EQ (content->getBounds().getWidth(), 1000);
    EXPECT_EQ (content->getBounds().getHeight(), 620);
    ASSERT_NE (content->presetBankPage(), nullptr);
    ASSERT_NE (content->presetBankPage()->setCurrentPopup(), nullptr);
    EXPECT_TRUE (content->presetBankPage()->setCurrentPopup()->isVisible());

    // The close tool (DONE and a double click report it too) hides it; a
    // move report changes nothing.
    m.winToolClicked (&content->toolStrip, WinMovCan::moveTool);
    EXPECT_TRUE (m.libraryWindow->isShown());
    ui::click (content->toolStrip, 5.0f, 5.0f);
    EXPECT_FALSE (m.libraryWindow->isShown());

    content->showLibraryTab();
    content->libraryPage()->list().selectRow (2);
    m.showLibraryWindow();
    EXPECT_EQ (&m.libraryWindow->content(), content);
    EXPECT_TRUE (m.libraryWindow->isShown());
    EXPECT_EQ (content->libraryPage()->list().selectedRow, 2);

    // Not while a bank transfer runs.
    m.libraryWindow->hide();
    r.link().setTransferRunning (true);
    m.showLibraryWindow();
    EXPECT_FALSE (m.libraryWindow->isShown());
    r.link().setTransferRunning (false);

    // A strip of neither window is ignored.
    WinMovCan stranger;
    m.showLibraryWindow();
    m.winToolClicked (&stranger, WinMovCan::closeTool);
    EXPECT_TRUE (m.libraryWindow->isShown());
}

TEST (MainCompToolWindows, TheSequencerWindowOpensOnceMovesWithItsDragAndGoes50msAfterClosing)
{
    DispatchRig r;
    auto& m = r.main();
    r.link().sequencerModel.windowWidth = 1100;
    r.link().sequencerModel.windowHeight = 760;

    // F8 twice: one window, and the second request's timer frees itself.
    EXPECT_TRUE (r.key (page, fKey (8)));
    ASSERT_NE (m.sequencerWindow, nullptr);
    auto* content = &m.sequencerWindow->content();
    EXPECT_EQ (content->getWidth(), 1100);
    EXPECT_EQ (content->getHeight(), 760);
    EXPECT_TRUE (r.key (page, fKey (8)));
    EXPECT_EQ (&m.sequencerWindow->content(), content);
    EXPECT_EQ (m.pendingTimerCount(), 1);
    ASSERT_TRUE (ui::pumpUntil ([&] { return m.pendingTimerCount() == 0; }, timerTimeoutMs));
    EXPECT_NE (m.sequencerWindow, nullptr);
    EXPECT_TRUE (m.sequencerOpen);

    // 123: moved by the drag its content recorded.
    const auto before = content->getPosition();
    content->pressPoint = {10, 10};
    content->dragPoint = {35, 2};
    content->getToolStrip().notifyTool (WinMovCan::moveTool);
    EXPECT_EQ (content->getPosition(), before + juce::Point<int> (25, -8));

    // 122: hidden at once, deleted 50 ms later with its timer.
    juce::Component::SafePointer<SeqEditCon> alive (content);
    ui::click (content->getToolStrip(), 5.0f, 5.0f);
    EXPECT_FALSE (m.sequencerOpen);
    EXPECT_FALSE (content->isVisible());
    EXPECT_NE (alive, nullptr);
    EXPECT_EQ (m.pendingTimerCount(), 1);
    ASSERT_TRUE (ui::pumpUntil ([&] { return m.pendingTimerCount() == 0; }, timerTimeoutMs));
    EXPECT_EQ (alive, nullptr);
    EXPECT_EQ (m.sequencerWindow, nullptr);
    EXPECT_EQ (m.pendingTimerCount(), 0);

    // F8 within the 50 ms finds the window still there: after the tick it
    // is gone all the same.
    m.openSequencerWindow();
    EXPECT_TRUE (r.key (sequencer, esc));
    EXPECT_TRUE (r.key (page, fKey (8)));
    EXPECT_TRUE (m.sequencerOpen);
    EXPECT_EQ (m.pendingTimerCount(), 2);
    ASSERT_TRUE (ui::pumpUntil ([&] { return m.pendingTimerCount() == 0; }, timerTimeoutMs));
    EXPECT_EQ (m.sequencerWindow, nullptr);
    EXPECT_FALSE (m.sequencerOpen);
    EXPECT_EQ (m.pendingTimerCount(), 0);

    // And then opens a new one.
    EXPECT_TRUE (r.key (page, fKey (8)));
    EXPECT_NE (m.sequencerWindow, nullptr);
}

TEST (MainCompToolWindows, TheSequencerWindowFollowsTheEditBufferAndThePlaySwitch)
{
    DispatchRig r;
    auto& m = r.main();
    m.openSequencerWindow();
    auto& content = m.sequencerWindow->content();
    const auto refreshes = content.refreshCount;
    loadLongSequence (r.link());
    r.settle();
    EXPECT_EQ (content.refreshCount, refreshes + 1);

    // Closing: no more refreshes while it waits for its deletion. The events
    // are handed over at once: a turn of the loop on a loaded machine may
    // come after the deletion's tick, and the window with it.
    m.closeSequencerWindow();
    loadLongSequence (r.link());
    m.handleUpdateNowIfNeeded();
    ASSERT_NE (m.sequencerWindow, nullptr);
    EXPECT_EQ (content.refreshCount, refreshes + 1);
}

//==============================================================================
// Closing the editor while timers, overlays and windows are pending leaves
// nothing to tick or be told into freed memory (run under the sanitizers).
TEST (MainCompTeardown, TheEditorClosedWithTimersPendingLeavesNothingBehind)
{
    const std::function<void (DispatchRig&)> setups[] = {
        // Within 50 ms of Esc on the sequencer window.
        [] (DispatchRig& r)
        {
            r.main().openSequencerWindow();
            r.key (sequencer, esc);
        },
        // Right after F8 on an open one.
        [] (DispatchRig& r)
        {
            r.main().openSequencerWindow();
            r.key (page, fKey (8));
        },
        // Both, and the library window, the banks panel and the About panel
        // over it, with a link event queued.
        [] (DispatchRig& r)
        {
            auto& m = r.main();
            m.openSequencerWindow();
            r.key (page, fKey (8));
            r.key (sequencer, esc);
            r.key (page, fKey (8));
            m.showLibraryWindow();
            m.toggleBanksPanel();
            m.toggleAboutPanel (40);
            r.link().postLinkEvent (LinkEvent::LinkOnline);
        },
        // The write dialog with its rename box, the search gone a moment ago.
        [] (DispatchRig& r)
        {
            auto& m = r.main();
            m.openProgramSearch();
            m.programSearch->sendClose();
            r.settle();
            m.toggleWriteDialog();
            m.writeDialog->openRenameBox ("Closing Time");
        },
        // The MIDI settings, closed by their own OK a moment ago, then open
        // again.
        [] (DispatchRig& r)
        {
            auto& m = r.main();
            m.toggleMidiSetup();
            ui::click (m.midiSetup->okButton, 5.0f, 5.0f);
            m.toggleMidiSetup();
        },
    };
    for (size_t i = 0; i < std::size (setups); ++i)
    {
        SCOPED_TRACE (i);
        auto r = std::make_unique<DispatchRig>();
        setups[i](*r);
        // A timer still to tick would do so into freed memory.
        if (i < 3)
        {
            EXPECT_GE (r->main().pendingTimerCount(), 1);
        }
        r.reset();
        ui::runMessageLoop (120);
    }
}
} // namespace
} // namespace main_comp_dispatch_tests
