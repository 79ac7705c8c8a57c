// The library window's content (tabs, closing, keys, moving), the window
// going while one of its menus or dialogs is open, painting the preset list
// while the host restores programs, and the real window under Xvfb.
#include "LibraryWindowTestSupport.h"
#include "controls/KeyState.h"
#include "controls/MenuRunner.h"
#include "core/LinkEvent.h"
#include "core/ProcessorTestSupport.h"
#include "library/FileChooserHook.h"
#include "library/Lib_Manager_Comp.h"
#include "library/Lib_Manager_Win.h"

#include <atomic>
#include <set>
#include <thread>

namespace library_window_tests
{
namespace
{
using namespace vorlix::test;
constexpr int rowH = 34;

struct ToolRecorder : winToolListener
{
    void winToolClicked (WinMovCan*, int code) override
    {
        codes.push_back (code);
        if (onTool)
            onTool (code);
    }
    std::vector<int> codes;
    std::function<void (int)> onTool;
};

struct KeyRecorder : KeyPlayListener
{
    bool keyCommand (int source, juce::uint8 key, bool, bool, bool, bool) override
    {
        keys.emplace_back (source, key);
        return false;
    }
    std::vector<std::pair<int, int>> keys;
};

struct Window
{
    Window()
    {
        writeDefaultLibrary (libraryFileBytes (defaultRecords()));
        content = std::make_unique<Lib_Manager_Comp> (&rig.processor);
        content->setSize (1000, 620);
        content->toolStrip.addListener (&tools);
    }

    LibraryRig rig;
    std::unique_ptr<Lib_Manager_Comp> content;
    ToolRecorder tools;
};

//==============================================================================
TEST (LibraryWindowContent, OpensOnThePresetBankAndMakesTheLibraryOnce)
{
    Window w;
    auto& c = *w.content;
    EXPECT_EQ (c.pageTitle, "PRESET BANK");
    ASSERT_NE (c.presetBankPage(), nullptr);
    EXPECT_EQ (c.libraryPage(), nullptr);
    EXPECT_EQ (c.presetBankPage()->getBounds(), juce::Rectangle<int> (0, 50, 1000, 528));
    EXPECT_EQ (c.presetBankPage()->list().selectedRow, 0); // the current program, -1 stored as 0
    EXPECT_EQ (w.rig.link().currentHostProgram().load(), 0);

    mouseDown (c.libraryTab, 10, 10);
    EXPECT_EQ (c.pageTitle, "LIBRARY");
    auto* library = c.libraryPage();
    ASSERT_NE (library, nullptr);
    EXPECT_EQ (library->list().rowCount, 3); // the default library
    EXPECT_FALSE (c.presetBankPage()->isVisible());
    EXPECT_EQ (c.presetBankPage()->getBounds(), juce::Rectangle<int> (-1000, -1000, 20, 20));
    library->list().selectRecordRow (2);

    mouseDown (c.presetBankTab, 10, 10);
    mouseDown (c.libraryTab, 10, 10);
    EXPECT_EQ (c.libraryPage(), library);
    EXPECT_EQ (library->list().selectedRow, 2);
    EXPECT_TRUE (library->isVisible());

    // Hints of the pages' buttons show in the page's own hint line.
    library->buttons[0]->mouseEnter (mouseEvent (*library->buttons[0], {5, 5}));
    EXPECT_EQ (library->hintLabel.getText(), "Load Library or Bank Files");
    library->buttons[0]->mouseExit (mouseEvent (*library->buttons[0], {5, 5}));
    EXPECT_EQ (library->hintLabel.getText(), "");
}

TEST (LibraryWindowContent, DoneDoubleClickAndEscapeAskToClose)
{
    Window w;
    auto& c = *w.content;
    mouseDown (*c.presetBankPage()->doneButton(), 10, 10);
    mouseDown (c.libraryTab, 10, 10);
    mouseDown (*c.libraryPage()->doneButton(), 10, 10);
    EXPECT_EQ (w.tools.codes, (std::vector<int>{122, 122}));

    // A double click on a library row: the row is applied (into the edit
    // buffer, no host program), then the window closes.
    w.rig.link().takeLinkEvents();
    auto& list = c.libraryPage()->list();
    const auto stored = w.rig.hostSlot (0);
    mouseDown (list, 100, rowH + 5);
    doubleClick (list, 100, rowH + 5);
    EXPECT_EQ (w.tools.codes.size(), 3u);
    EXPECT_TRUE (sameBlock (w.rig.editBuffer(), list.recordAt (1)));
    EXPECT_TRUE (sameBlock (w.rig.hostSlot (0), stored));
    EXPECT_TRUE (w.rig.link().takeLinkEvents().contains (LinkEvent::EditBufferReplaced));

    // Esc on the key strip: handled and a close; other keys go on to the editor.
    KeyRecorder editor;
    c.keyStrip.addListener (&editor);
    EXPECT_TRUE (pressKey (c.keyStrip, juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (w.tools.codes.size(), 4u);
    EXPECT_FALSE (pressKey (c.keyStrip, juce::KeyPress (juce::KeyPress::F9Key)));
    // A key reaching the content (the list held the focus) takes the strip's road.
    c.keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    ASSERT_FALSE (editor.keys.empty());
    EXPECT_EQ (editor.keys.back(), std::make_pair (110, 31));
}

// As a window delivers a key press and a key's change of state: to the
// component holding the focus, then up its parents until one takes it.
bool pressKeyInWindow (juce::Component& focused, const juce::KeyPress& key)
{
    for (auto* c = &focused; c != nullptr; c = c->getParentComponent())
        if (c->keyPressed (key))
            return true;
    return false;
}

bool keyStateInWindow (juce::Component& focused, bool down)
{
    for (auto* c = &focused; c != nullptr; c = c->getParentComponent())
        if (c->keyStateChanged (down))
            return true;
    return false;
}

// A list holding the focus passes Shift and a letter on to the content,
// which plays it; the key's release takes the same road and must stop the
// note, on either page.
TEST (LibraryWindowContent, ANotePlayedWhileAListHasTheFocusStopsWithItsKey)
{
    writeDefaultLibrary (libraryFileBytes (defaultRecords()));
    SimulatorProcessor p;
    {
        const auto store = p.link().lockStore();
        store->settings.setSettingsByte (SettingsBlock::playNotesWithKeys, 1);
        store->settings.setSettingsByte (SettingsBlock::keyOctave, 60);
    }
    Lib_Manager_Comp content (p.processor.get());
    content.setSize (1000, 620);
    content.showLibraryTab();
    std::set<int> held;
    KeyState::ScopedFunction keys ([&] (int code) { return held.count (code) > 0; });
    const auto sounding = [&] (size_t n)
    { return pumpUntil ([&] { return p.sim.soundingNotes().size() == n; }, linkTimeoutMs); };

    for (auto* list :
         std::initializer_list<juce::Component*>{&content.presetBankPage()->list(), &content.libraryPage()->list()})
    {
        SCOPED_TRACE (list == &content.libraryPage()->list() ? "library list" : "preset list");
        held.insert ('C');
        EXPECT_TRUE (pressKeyInWindow (*list, juce::KeyPress ('C', juce::ModifierKeys::shiftModifier, 'C')));
        keyStateInWindow (*list, true);
        EXPECT_TRUE (sounding (1));
        EXPECT_EQ (p.sim.soundingNotes(), (std::vector<std::pair<int, int>>{{p.link().synthChannel().load(), 64}}));

        held.erase ('C');
        EXPECT_TRUE (keyStateInWindow (*list, false));
        EXPECT_TRUE (sounding (0));
    }
}

TEST (LibraryWindowContent, TheEditorsUpDownAndHostProgramCalls)
{
    Window w;
    auto& c = *w.content;
    c.moveLibrarySelection (1); // no LIBRARY page yet: nothing
    w.rig.processor.setCurrentProgram (70);
    c.hostProgramSelected();
    EXPECT_EQ (c.presetBankPage()->list().selectedRow, 70);
    EXPECT_EQ (c.presetBankPage()->list().firstVisibleRow, 70);

    c.showLibraryTab();
    auto& list = c.libraryPage()->list();
    c.moveLibrarySelection (-1); // Up with none selected: nothing
    EXPECT_EQ (list.selectedRow, -1);
    c.moveLibrarySelection (1); // Down with none selected: the first row
    EXPECT_EQ (list.selectedRow, 0);
    EXPECT_TRUE (sameBlock (w.rig.editBuffer(), list.recordAt (0)));
    c.moveLibrarySelection (1);
    c.moveLibrarySelection (1);
    c.moveLibrarySelection (1); // past the last: stays
    EXPECT_EQ (list.selectedRow, 2);
    c.moveLibrarySelection (-1);
    EXPECT_EQ (list.selectedRow, 1);
}

TEST (LibraryWindowContent, TheTopStripAndTheKeyStripMoveTheWindow)
{
    Window w;
    auto& c = *w.content;
    juce::Component window;
    window.setBounds (200, 100, 1000, 620);
    c.setWindow (&window);

    mouseDown (c, 400, 10);
    mouseDrag (c, 400, 10, 430, 30);
    EXPECT_EQ (window.getPosition(), juce::Point<int> (230, 120));
    mouseDown (c, 400, 20); // not the strip
    mouseDrag (c, 400, 20, 500, 90);
    EXPECT_EQ (window.getPosition(), juce::Point<int> (230, 120));

    c.pointerDown (150, 10);
    c.pointerDrag (140, 15);
    EXPECT_EQ (window.getPosition(), juce::Point<int> (220, 125));

    c.mouseMove (mouseEvent (c, {400, 21}));
    EXPECT_EQ (c.getMouseCursor(), juce::MouseCursor (Lib_Manager_Comp::stripCursor));
    c.mouseMove (mouseEvent (c, {400, 22}));
    EXPECT_EQ (c.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
}

//==============================================================================
// The window may go while a menu or a dialog of its pages is open (the host
// closes the editor): nothing of it may be touched afterwards.
TEST (LibraryWindowContent, ClosedInsideAMenuOrADialog)
{
    struct Case
    {
        const char* what;
        bool libraryTab;
        std::function<void (Lib_Manager_Comp&)> prepare;
        const char* button;   // pressed on the page
        const char* menuItem; // answered after the window went (none: the first item)
        bool closeInDialog;
    };
    const Case cases[] = {
        {"LIBRARY LOAD menu", true, {}, "LOAD", "Load From User 3", false},
        {"LIBRARY library-file dialog", true, {}, "LOAD", "From Library File", true},
        {"LIBRARY bank-file dialog", true, {}, "LOAD", "From Program Bank File", true},
        {"LIBRARY SAVE dialog", true, {}, "SAVE", "", true},
        {"LIBRARY save before replacing", true,
         [] (Lib_Manager_Comp& c)
         {
             MenuRunner::ScopedScript user (MenuRunner::choose ("Load From User 2"));
             mouseDown (*c.libraryPage()->buttons[0], 5, 5);
             answer (c.libraryPage()->popup(), "NO");
         },
         "", "", true},
        {"PRESET BANK LOAD menu", false, {}, "LOAD", "Load From Factory 2", false},
        {"PRESET BANK preset bank dialog", false, {}, "LOAD", "Load Preset Bank File", true},
        {"PRESET BANK program bank dialog", false, {}, "LOAD", "Load Program Bank from File", true},
        {"PRESET BANK SAVE menu", false, {}, "SAVE", "Save Preset Bank as", false},
        {"PRESET BANK preset save dialog", false, {}, "SAVE", "Save Preset Bank as", true},
        {"PRESET BANK set-current slot menu", false, [] (Lib_Manager_Comp& c) { c.presetBankPage()->showSetCurrent(); },
         "slot box", "", false},
        {"LIBRARY rename category menu", true,
         [] (Lib_Manager_Comp& c)
         {
             c.libraryPage()->list().selectRecordRow (0);
             mouseDown (*c.libraryPage()->buttons[3], 5, 5); // RENAME
         },
         "category box", "Keys", false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Window w;
        if (c.libraryTab)
            w.content->showLibraryTab();
        if (c.prepare)
            c.prepare (*w.content);

        auto closeWindow = [&w] { w.content.reset(); };
        MenuRunner::ScopedScript menus (
            [&] (const juce::PopupMenu& menu, const juce::PopupMenu::Options&)
            {
                const auto items = MenuRunner::items (menu);
                const auto* item = MenuRunner::find (items, c.menuItem);
                if (!c.closeInDialog)
                    closeWindow();
                // Without a named item, the first.
                return item != nullptr ? item->id : (items.empty() ? 0 : items.front().id);
            });
        FileChooserHook::ScopedHook dialogs (
            [&] (const FileChooserHook::Request&)
            {
                closeWindow();
                return testHome().getChildFile ("closing.vire5_lib");
            });

        juce::Component* page =
            c.libraryTab ? (juce::Component*)w.content->libraryPage() : (juce::Component*)w.content->presetBankPage();
        if (juce::String (c.button) == "slot box")
        {
            mouseDown (*w.content->presetBankPage()->setCurrentPopup(), 500, 150);
        }
        else if (juce::String (c.button) == "category box")
        {
            mouseDown (*w.content->libraryPage()->popup(), 500, 105);
        }
        else if (juce::String (c.button).isEmpty())
        {
            auto* popup = w.content->libraryPage()->popup();
            answer (popup, "YES");
        }
        else
        {
            for (auto* child : page->getChildren())
                if (auto* b = dynamic_cast<LibBut*> (child); b != nullptr && b->caption == c.button && b->isVisible())
                {
                    mouseDown (*b, 5, 5);
                    break;
                }
        }
        EXPECT_EQ (w.content, nullptr);
    }
}

//==============================================================================
// The preset list reads the host programs under the store lock while the
// host restores its chunk on another thread (a sanitizer build watches).
TEST (LibraryWindowContent, PresetListPaintsWhileTheHostRestoresPrograms)
{
    LibraryRig rig;
    Plugin_Bank bank (&rig.processor);
    bank.setBounds (0, 50, 1000, 528);

    juce::MemoryBlock chunkA, chunkB;
    rig.processor.getStateInformation (chunkA);
    {
        const auto store = rig.link().lockStore();
        for (int n = 0; n < 128; ++n)
            store->hostPrograms->setProgramName (n, "Restored " + juce::String (n));
    }
    rig.processor.getStateInformation (chunkB);

    std::atomic<bool> stop{false};
    std::atomic<int> restores{0};
    std::thread host (
        [&]
        {
            while (!stop.load())
            {
                const auto& chunk = (restores.load() % 2 == 0) ? chunkA : chunkB;
                rig.processor.setStateInformation (chunk.getData(), (int)chunk.getSize());
                ++restores;
            }
        });
    for (int i = 0; i < 60; ++i)
    {
        bank.list().setFirstVisibleRow ((i * 7) % 113);
        const auto image = paintComponent (bank.list());
        EXPECT_EQ (pixelAt (image, 150, 7), StsFile::rowFill);
    }
    stop = true;
    host.join();
    EXPECT_GT (restores.load(), 0);
}

//==============================================================================
// The real window, under Xvfb.
TEST (LibraryWindowOnScreen, ShownCentredMovedHiddenAndShownAgain)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "no display";

    writeDefaultLibrary (libraryFileBytes (defaultRecords()));
    LibraryRig rig;
    Lib_Manager_Win window (&rig.processor);
    ToolRecorder editor;
    editor.onTool = [&window] (int code)
    {
        if (code == WinMovCan::closeTool)
            window.hideWindow();
    };
    auto& content = window.content();
    content.toolStrip.addListener (&editor);

    window.showWindow();
    pumpMessages (100);
    EXPECT_TRUE (window.isOnDesktop());
    EXPECT_TRUE (window.isVisible());
    EXPECT_EQ (window.getWidth(), 1000);
    EXPECT_EQ (window.getHeight(), 620);
    EXPECT_EQ (content.getBounds(), juce::Rectangle<int> (0, 0, 1000, 620));
    const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    EXPECT_NEAR (window.getBounds().getCentreX(), area.getCentreX(), 1);
    EXPECT_NEAR (window.getBounds().getCentreY(), area.getCentreY(), 1);
    EXPECT_TRUE (window.isAlwaysOnTop());
    ASSERT_NE (content.presetBankPage()->setCurrentPopup(), nullptr);
    EXPECT_TRUE (content.presetBankPage()->setCurrentPopup()->isVisible());

    // A drag on the top strip moves it; a press at y 20 does not.
    const auto start = window.getPosition();
    mouseDown (content, 500, 8);
    mouseDrag (content, 500, 8, 460, 38);
    pumpMessages (50);
    EXPECT_EQ (window.getPosition(), start + juce::Point<int> (-40, 30));
    mouseDown (content, 500, 20);
    mouseDrag (content, 500, 20, 560, 80);
    EXPECT_EQ (window.getPosition(), start + juce::Point<int> (-40, 30));

    // The library page, a selection; the close tool hides the window.
    content.presetBankPage()->setCurrentPopup()->setVisible (false);
    mouseDown (content.libraryTab, 5, 5);
    auto* library = content.libraryPage();
    ASSERT_NE (library, nullptr);
    mouseDown (library->list(), 100, 2 * rowH + 5);
    mouseDown (content.toolStrip, 5, 5);
    content.toolStrip.mouseUp (mouseEvent (content.toolStrip, {5, 5}));
    pumpMessages (50);
    EXPECT_FALSE (window.isVisible());
    ASSERT_FALSE (editor.codes.empty());
    EXPECT_EQ (editor.codes.back(), 122);

    // Not while a bank transfer runs.
    rig.link().setTransferRunning (true);
    EXPECT_FALSE (window.showWindow());
    EXPECT_FALSE (window.isVisible());
    rig.link().setTransferRunning (false);

    // Shown again: the same page, library and selection.
    EXPECT_TRUE (window.showWindow());
    pumpMessages (50);
    EXPECT_TRUE (window.isVisible());
    EXPECT_EQ (content.libraryPage(), library);
    EXPECT_TRUE (library->isVisible());
    EXPECT_EQ (library->list().selectedRow, 2);
    EXPECT_EQ (library->list().recordCount(), 3);

    // Esc on the key strip hides it too.
    content.keyStrip.grabKeyboardFocus();
    EXPECT_TRUE (content.keyStrip.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    pumpMessages (50);
    EXPECT_FALSE (window.isVisible());
}
} // namespace
} // namespace library_window_tests
