// The sequencer window as a real desktop window (run under xvfb-run): its
// size, its content on screen, moving it by the content's drag, the close
// request, the scroll buttons released elsewhere, and deleting it.
#include "SequencerTestSupport.h"
#include "sequencer/SQP_win.h"

namespace sqp_win_tests
{
namespace
{
using namespace vorlix::test;

bool haveDisplay()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

// Stands in for the editor: moves the window on 123, records 122.
struct WindowOwner : winToolListener
{
    explicit WindowOwner (SQP_win& w) : window (w) { window.getContent().getToolStrip().addListener (this); }

    void winToolClicked (WinMovCan*, int code) override
    {
        codes.push_back (code);
        if (code == WinMovCan::moveTool)
            window.moveByContentDrag();
    }

    SQP_win& window;
    std::vector<int> codes;
};

// Shows the window with the display's pointer away from it: the pointer's
// real events would come in among the test's own.
void showAwayFromThePointer (SQP_win& window)
{
    parkMousePointer();
    window.showCentred();
    EXPECT_FALSE (window.getScreenBounds().contains (juce::Desktop::getMousePosition()));
}

// A mouse event on the window's peer, as the platform delivers it.
void peerMouse (SQP_win& window, juce::Component& target, juce::Point<int> at, bool down)
{
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);
    const auto inPeer = window.getLocalPoint (&target, at).toFloat();
    const auto mods = down ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys();
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inPeer, mods,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            juce::Time::currentTimeMillis());
}

TEST (SQP_winOnScreen, OpensAtTheSavedSizeShowsItsContentAndMovesWithItsDrag)
{
    if (!haveDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";

    SequencerRig rig;
    rig.load (SequenceImage (24).note (0, 0, 72, 127, 1).note (0, 4, 67, 90, 3).note (1, 8, 64, 60).unison (false));
    rig.model().windowWidth = 1100;
    rig.model().windowHeight = 760;
    rig.model().setNoteRowHeight (0);

    auto window = std::make_unique<SQP_win> (rig.s.processor.get(), &rig.link());
    WindowOwner owner (*window);
    showAwayFromThePointer (*window);
    runMessageLoop (300);

    auto& content = window->getContent();
    EXPECT_TRUE (window->isOnDesktop());
    EXPECT_TRUE (window->isAlwaysOnTop());
    EXPECT_TRUE (content.isShowing());
    EXPECT_EQ (content.getWidth(), 1100);
    EXPECT_EQ (content.getHeight(), 760);
    EXPECT_EQ (window->getTitleBarHeight(), 0);
    EXPECT_TRUE (window->isResizable());
    EXPECT_EQ (rig.model().noteRowHeight, 22); // the zoom it had
    EXPECT_EQ (rig.model().stepAreaWidth, 990);
    EXPECT_TRUE (content.getGrid().getBlock (0, 4)->isShowing());

    // What the screen shows, for a person to look at, beside the other
    // screenshots in the build folder.
    const auto shot = window->createComponentSnapshot (window->getLocalBounds());
    const auto folder = juce::File (VORLIX_SCREENSHOT_DIR);
    folder.createDirectory();
    EXPECT_TRUE (writePng (shot, folder.getChildFile ("sqp_win_snapshot.png")));
    if (juce::File ("/usr/bin/import").existsAsFile())
    {
        juce::ChildProcess grab;
        const auto file = folder.getChildFile ("sqp_win_screen.png").getFullPathName();
        if (grab.start (juce::StringArray{"/usr/bin/import", "-window", "root", file}))
            grab.waitForProcessToFinish (20000);
    }
    // The grid's rows and a note block where they belong.
    const auto gridAt = content.getGrid().getBounds().getPosition() + content.getPosition();
    const auto block = content.getGrid().getBlock (0, 4)->getBounds().getCentre() + gridAt;
    EXPECT_EQ (shot.getPixelAt (block.x, block.y).getARGB(), Note_Cnt::colourOfVelocity (90));

    // The top strip dragged by (25, 12): the window follows by as much.
    const auto before = window->getPosition();
    content.mouseDown (mouseEvent (content, {400, 8}));
    content.mouseDrag (mouseEvent (content, {425, 20}, juce::ModifierKeys::leftButtonModifier, 1, {400, 8}, true));
    EXPECT_EQ (owner.codes, (std::vector<int>{123}));
    EXPECT_EQ (window->getPosition(), before + juce::Point<int> (25, 12));
    runMessageLoop (100);
    EXPECT_EQ (window->getScreenPosition(), before + juce::Point<int> (25, 12));

    // The window manager's close asks the editor to close it.
    window->closeButtonPressed();
    EXPECT_EQ (owner.codes.back(), 122);

    // It stays on top while it has the focus.
    window->focusLost (juce::Component::focusChangedDirectly);
    EXPECT_FALSE (window->isAlwaysOnTop());
    window->focusGained (juce::Component::focusChangedDirectly);
    EXPECT_TRUE (window->isAlwaysOnTop());

    window.reset();
    runMessageLoop (100);
}

TEST (SQP_winOnScreen, ReleasingAScrollButtonAnywhereStopsTheScrolling)
{
    if (!haveDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";

    SequencerRig rig;
    rig.load (SequenceImage (64));
    auto window = std::make_unique<SQP_win> (rig.s.processor.get(), &rig.link());
    showAwayFromThePointer (*window);
    runMessageLoop (200);
    auto& content = window->getContent();

    for (auto* button : {&content.getForwardButton(), &content.getBackButton()})
    {
        SCOPED_TRACE (button->caption);
        peerMouse (*window, *button, {25, 10}, true);
        EXPECT_TRUE (content.isTimerRunning());
        // Dragged off the button and released far from it.
        peerMouse (*window, *button, {300, -200}, true);
        peerMouse (*window, *button, {300, -200}, false);
        EXPECT_FALSE (content.isTimerRunning());
        // Inside, too.
        peerMouse (*window, *button, {25, 10}, true);
        peerMouse (*window, *button, {25, 10}, false);
        EXPECT_FALSE (content.isTimerRunning());
    }
    window.reset();
}

TEST (SQP_winOnScreen, DeletingItMidPressOrMidRefreshLeavesNothingSoundingOrPending)
{
    if (!haveDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";

    SequencerRig rig;
    rig.load (SequenceImage (16).note (0, 2, 72));
    rig.model().playSelectedNotes = true;
    auto window = std::make_unique<SQP_win> (rig.s.processor.get(), &rig.link());
    showAwayFromThePointer (*window);
    runMessageLoop (200);
    auto& content = window->getContent();
    auto& block = *content.getGrid().getBlock (0, 2);
    ASSERT_TRUE (block.isShowing());

    peerMouse (*window, block, {5, 5}, true);
    rig.s.sentToSynthesizer();
    EXPECT_EQ (rig.s.sim.soundingNotes(), (std::vector<std::pair<int, int>>{{1, 72}}));
    content.getLengthBar().setPosition (30, true); // a refresh pending
    window.reset();
    rig.s.sentToSynthesizer();
    EXPECT_TRUE (rig.s.sim.soundingNotes().empty());
    runMessageLoop (300);
    EXPECT_EQ (rig.byte (231), 31);

    // Opened again: as it was left, the view back at the start.
    rig.model().setNoteRowHeight (3);
    window = std::make_unique<SQP_win> (rig.s.processor.get(), &rig.link());
    showAwayFromThePointer (*window);
    auto& again = window->getContent();
    EXPECT_TRUE (again.getCheckBox().isChecked());
    EXPECT_EQ (rig.model().noteRowHeight, 16);
    EXPECT_EQ (again.getZoomBar().getPosition(), 0);
    EXPECT_EQ (again.getStepBar().getPosition(), 0);
    EXPECT_EQ (again.noteOffset, 48);
    EXPECT_EQ (again.getLengthCaption().getText(), "31");
    // The button held when the first window went is let go somewhere off
    // the window, as the platform reports it after: JUCE's pointer holds no
    // button for the next press (another test's, in this process).
    peerMouse (*window, again, {-400, -400}, false);
    EXPECT_FALSE (juce::Desktop::getInstance().getMainMouseSource().isDragging());
    window.reset();
}
} // namespace
} // namespace sqp_win_tests
