// The editor's tool windows and the MIDI settings as real windows over the
// editor, under Xvfb, driven through the editor's keys and tools: the
// library window made once, centred, moved by its top strip, hidden by Esc,
// DONE and its close tool and shown again as it was left; the sequencer
// window made once at its saved size, moved by its content's drag and
// deleted 50 ms after Esc. Screenshots of the screen land in
// build/<config>/screenshots for a person to look at.
#include "DispatchTestSupport.h"
#include "controls/WinMovCan.h"
#include "core/ProcessorTestSupport.h"
#include "host/XScreenGrab.h"
#include "library/LibraryWindowTestSupport.h"
#include "library/TextSetCurCont.h"
#include "support/TestHome.h"

namespace
{
namespace ui = vorlix::test;
using vorlix::test::fKey;
using vorlix::test::OpenEditor;
using vorlix::test::SimulatorProcessor;

// A pass takes the 50 ms tick's own time.
constexpr int tickTimeoutMs = vorlix::test::eventuallyMs;

bool haveDisplay()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

template <typename Window> int windowsOnDesktop()
{
    auto& desktop = juce::Desktop::getInstance();
    int n = 0;
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (dynamic_cast<Window*> (desktop.getComponent (i)) != nullptr)
            ++n;
    return n;
}

// The editor in a window of its own at the screen's top left, on the
// simulator's ports.
struct EditorOnScreen
{
    EditorOnScreen() : s (PluginKind::instrument)
    {
        s.events.reset();
        vorlix::test::storeSizes (s.link(), {});
        open = std::make_unique<OpenEditor> (*s.processor);
        auto& editor = *open->editor;
        editor.setTopLeftPosition (0, 0);
        editor.addToDesktop (0);
        editor.setVisible (true);
        open->settle();
        ui::pumpUntil ([this] { return main().keyboardStrip->getLinkState() == KeyBrd::onlineText; },
                       vorlix::test::linkTimeoutMs);
        ui::pumpMessages (200);
    }

    ~EditorOnScreen()
    {
        open.reset();
        ui::pumpMessages (100);
    }

    MainComp& main() const { return open->main(); }
    bool key (int routingId, juce::uint8 code) const
    {
        return main().keyCommand (routingId, code, false, false, false, false);
    }

    // The screen as it shows now, cut to the editor and the window over it.
    void screenshot (const juce::String& name, juce::Rectangle<int> windowArea) const
    {
        ui::pumpMessages (300);
        const auto pixels = vorlix::test::grabScreen();
        ASSERT_FALSE (pixels.empty());
        const auto area =
            open->editor->getScreenBounds().getUnion (windowArea).getIntersection ({0, 0, pixels.width, pixels.height});
        juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), true);
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
                image.setPixelAt (x, y, juce::Colour (pixels.at (area.getX() + x, area.getY() + y)));
        const auto folder = juce::File (VORLIX_SCREENSHOT_DIR);
        folder.createDirectory();
        EXPECT_TRUE (ui::writePng (image, folder.getChildFile (name + ".png")));
    }

    SimulatorProcessor s;
    std::unique_ptr<OpenEditor> open;
};

TEST (ToolWindowsOnScreen, TheLibraryWindowComesUpCentredMovesHidesAndComesBackAsLeft)
{
    if (!haveDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";
    vorlix::test::writeDefaultLibrary (vorlix::test::libraryFileBytes (vorlix::test::defaultRecords()));
    EditorOnScreen e;
    auto& m = e.main();

    EXPECT_TRUE (e.key (0, fKey (5)));
    ASSERT_NE (m.libraryWindow, nullptr);
    auto* window = m.libraryWindow->window();
    ASSERT_NE (window, nullptr);
    ui::pumpMessages (200);
    EXPECT_EQ (windowsOnDesktop<Lib_Manager_Win>(), 1);
    EXPECT_TRUE (window->isOnDesktop());
    EXPECT_TRUE (window->isVisible());
    EXPECT_TRUE (window->isAlwaysOnTop());
    EXPECT_EQ (window->getWidth(), 1000);
    EXPECT_EQ (window->getHeight(), 620);
    const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    EXPECT_NEAR (window->getBounds().getCentreX(), area.getCentreX(), 1);
    EXPECT_NEAR (window->getBounds().getCentreY(), area.getCentreY(), 1);
    auto& content = window->content();
    EXPECT_TRUE (content.presetBankShown());
    ASSERT_NE (content.presetBankPage()->setCurrentPopup(), nullptr);
    EXPECT_TRUE (content.presetBankPage()->setCurrentPopup()->isVisible());
    e.screenshot ("library_window_over_editor", window->getScreenBounds());

    // A drag on the top strip moves it.
    const auto start = window->getPosition();
    ui::mouseDown (content, 500, 8);
    ui::mouseDrag (content, 500, 8, 460, 38);
    ui::pumpMessages (50);
    EXPECT_EQ (window->getPosition(), start + juce::Point<int> (-40, 30));

    // The LIBRARY page with a row selected; Esc hides the window, kept.
    content.presetBankPage()->setCurrentPopup()->setVisible (false);
    content.showLibraryTab();
    auto* library = content.libraryPage();
    ASSERT_NE (library, nullptr);
    library->list().selectRow (2);
    EXPECT_TRUE (content.keyStrip.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    ui::pumpMessages (50);
    EXPECT_FALSE (window->isVisible());
    EXPECT_EQ (m.libraryWindow->window(), window);

    // F5 again: the same window, page and selection, where it was left.
    EXPECT_TRUE (e.key (0, fKey (5)));
    ui::pumpMessages (50);
    EXPECT_TRUE (window->isVisible());
    EXPECT_EQ (window->getPosition(), start + juce::Point<int> (-40, 30));
    EXPECT_EQ (content.libraryPage(), library);
    EXPECT_TRUE (library->isVisible());
    EXPECT_EQ (library->list().selectedRow, 2);
    EXPECT_EQ (windowsOnDesktop<Lib_Manager_Win>(), 1);

    // DONE and the close tool hide it too.
    content.libButClicked (nullptr, Lib_Manager_Comp::doneId);
    EXPECT_FALSE (window->isVisible());
    e.key (0, fKey (5));
    ui::click (content.toolStrip, 5.0f, 5.0f);
    EXPECT_FALSE (window->isVisible());

    // Not during a bank transfer; gone with the editor.
    e.s.link().setTransferRunning (true);
    e.key (0, fKey (5));
    EXPECT_FALSE (window->isVisible());
    e.s.link().setTransferRunning (false);
    e.open.reset();
    ui::pumpMessages (50);
    EXPECT_EQ (windowsOnDesktop<Lib_Manager_Win>(), 0);
}

TEST (ToolWindowsOnScreen, TheSequencerWindowOpensOnceMovesAndGoes50msAfterEsc)
{
    if (!haveDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";
    EditorOnScreen e;
    auto& m = e.main();
    auto& model = e.s.link().sequencerModel;
    model.windowWidth = 1100;
    model.windowHeight = 760;

    EXPECT_TRUE (e.key (0, fKey (8)));
    EXPECT_TRUE (e.key (0, fKey (8)));
    ASSERT_NE (m.sequencerWindow, nullptr);
    auto* window = m.sequencerWindow->window();
    ASSERT_NE (window, nullptr);
    // The second F8's tick: the timer thread may be slow to post it on a
    // loaded machine, so the test waits for it rather than a fixed time.
    EXPECT_TRUE (ui::pumpUntil ([&] { return m.pendingTimerCount() == 0; }, tickTimeoutMs));
    EXPECT_EQ (windowsOnDesktop<SQP_win>(), 1);
    auto& content = window->getContent();
    EXPECT_EQ (content.getWidth(), 1100);
    EXPECT_EQ (content.getHeight(), 760);
    EXPECT_TRUE (window->isVisible());
    EXPECT_TRUE (window->isAlwaysOnTop());
    e.screenshot ("sequencer_window_over_editor", window->getScreenBounds());

    // Dragged by its content: moved by the recorded distance.
    const auto before = window->getPosition();
    content.mouseDown (ui::mouseEvent (content, {400, 8}));
    content.mouseDrag (ui::mouseEvent (content, {425, 20}, juce::ModifierKeys::leftButtonModifier, 1, {400, 8}, true));
    EXPECT_EQ (window->getPosition(), before + juce::Point<int> (25, 12));

    // Esc from its key strip: hidden now, deleted 50 ms later.
    EXPECT_TRUE (content.getKeyStrip().keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (window->isVisible());
    EXPECT_EQ (windowsOnDesktop<SQP_win>(), 1);
    EXPECT_TRUE (ui::pumpUntil ([&] { return m.pendingTimerCount() == 0; }, tickTimeoutMs));
    EXPECT_EQ (m.sequencerWindow, nullptr);
    EXPECT_EQ (windowsOnDesktop<SQP_win>(), 0);

    // F8 within the 50 ms: none after the tick.
    e.key (0, fKey (8));
    ui::pumpMessages (100);
    ASSERT_NE (m.sequencerWindow, nullptr);
    e.key (MainComp::sequencerRoutingId, KeyPlayClass::escapeCode);
    e.key (0, fKey (8));
    EXPECT_TRUE (ui::pumpUntil ([&] { return m.pendingTimerCount() == 0; }, tickTimeoutMs));
    EXPECT_EQ (m.sequencerWindow, nullptr);
    EXPECT_EQ (windowsOnDesktop<SQP_win>(), 0);

    // Open when the editor closes: deleted with it.
    e.key (0, fKey (8));
    ui::pumpMessages (50);
    e.open.reset();
    ui::pumpMessages (100);
    EXPECT_EQ (windowsOnDesktop<SQP_win>(), 0);
}

TEST (ToolWindowsOnScreen, TheMidiSettingsCoverTheEditorUntilEsc)
{
    if (!haveDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";
    EditorOnScreen e;
    auto& m = e.main();
    EXPECT_TRUE (e.key (0, fKey (7)));
    ASSERT_TRUE (m.midiSetupOpen);
    ui::pumpUntil ([&] { return m.midiSetup->statusLabel.text == MIDI_Setup::onlineText; },
                   vorlix::test::linkTimeoutMs);
    EXPECT_TRUE (m.midiSetup->isShowing());
    EXPECT_EQ (m.midiSetup->getScreenBounds(), m.getScreenBounds());
    e.screenshot ("midi_settings_over_editor", m.midiSetup->getScreenBounds());
    EXPECT_TRUE (m.keyboardStrip->getKeyPlayer().keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (m.midiSetupOpen);
    EXPECT_EQ (m.getRoutingId(), 0);
}
} // namespace
