// The keyboard strip: its children as the settings leave them, its layout,
// the handle drag, the status line with its notices, and the sequences of
// playing after which no note may be left sounding.
#include "KeyboardTestSupport.h"

#include <gtest/gtest.h>

namespace key_brd_tests
{
namespace
{
using namespace vorlix::test;

// Drives the keyboard strip through a KeyboardRig, which supplies the link and settings the strip
// is built on and records the notes that go out. Layout, dragging and captions are checked on the
// strip itself, by bounds, messages and painted pixels. The playing tests instead run steps
// against the pad, the computer keys and the settings, then ask rig.sounding() which notes are
// still on. Because that record belongs to the rig, it can be read even after the strip has been
// destroyed. The last test repeats the focus cases in a real window, where the window system takes
// part.
TEST (KeyBrd, BuildsItsChildrenFromTheSettings)
{
    // The first two numbers come back below as the octave selector's base note, 60, and the
    // indicator's velocity, 90. The third switches computer-key playing, off here.
    KeyboardRig rig ({60, 90, 0});
    KeyBrd strip (&rig.link);
    EXPECT_TRUE (strip.isOpaque());
    EXPECT_EQ (strip.getCaption(), "OFF-LINE");
    EXPECT_EQ (strip.getLinkState(), "OFF-LINE");

    // JUCE keeps children in back-to-front order, so this fixes the stacking as well as the set.
    // The key player comes last and therefore lies in front of its siblings.
    const juce::Component* order[] = {&strip.getVelocityIndicator(), &strip.getPianoPad(),       &strip.getPitchWheel(),
                                      &strip.getModulationWheel(),   &strip.getOctaveSelector(), &strip.getKeyPlayer()};
    ASSERT_EQ (strip.getNumChildComponents(), 6);
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ (strip.getChildComponent (i), order[i]) << i;
        EXPECT_TRUE (order[i]->isVisible()) << i;
    }

    EXPECT_EQ (strip.getVelocityIndicator().getVelocity(), 90);
    EXPECT_EQ (strip.getVelocityIndicator().getBounds(), juce::Rectangle<int> (35, 38, 70, 120));
    EXPECT_EQ (strip.getPianoPad().getBounds(), juce::Rectangle<int> (232, 20, 950, 151));
    EXPECT_EQ (strip.getPianoPad().getOverlay().keyCount, 65);
    // 64 is the middle of the 7-bit MIDI range, the pitch wheel's rest position; the modulation
    // wheel rests at 0.
    EXPECT_EQ (strip.getPitchWheel().getValue(), 64);
    EXPECT_TRUE (strip.getPitchWheel().isPitchWheel());
    EXPECT_EQ (strip.getPitchWheel().getBounds(), juce::Rectangle<int> (110, 45, 31, 112));
    EXPECT_EQ (strip.getModulationWheel().getValue(), 0);
    EXPECT_EQ (strip.getModulationWheel().getBounds(), juce::Rectangle<int> (170, 45, 31, 112));
    EXPECT_EQ (strip.getOctaveSelector().getBaseNote(), 60);
    EXPECT_EQ (strip.getOctaveSelector().getBounds(), juce::Rectangle<int> (27, 18, 134, 8))
        << "half size until laid out";

    auto& player = strip.getKeyPlayer();
    EXPECT_EQ (player.getRoutingId(), 0);
    // The player occupies y 4 to 16, inside the 20-pixel handle along the strip's top edge. That
    // is why it shows the same up-down cursor as the handle.
    EXPECT_EQ (player.getBounds(), juce::Rectangle<int> (400, 4, 200, 12));
    EXPECT_TRUE (player.getWantsKeyboardFocus());
    EXPECT_TRUE (player.getMouseCursor() == juce::MouseCursor (juce::MouseCursor::UpDownResizeCursor));
    // Setting the wheels and the base note during construction must not reach the synthesizer.
    EXPECT_TRUE (rig.heard().empty()) << "building the strip sends nothing";
}

TEST (KeyBrd, LaysOutOncePerWidth)
{
    KeyboardRig rig;
    KeyBrd strip (&rig.link);
    // Width 0 is the awkward first value: compared with a remembered width that starts at 0, it
    // would look unchanged and the layout would be skipped.
    strip.layoutChildren (1.0f, 10, 0, 172);
    EXPECT_EQ (strip.getBounds(), juce::Rectangle<int> (0, 10, 0, 172)) << "the first layout always runs";

    strip.layoutChildren (1.0f, 500, 1300, 172);
    EXPECT_EQ (strip.getBounds(), juce::Rectangle<int> (0, 500, 1300, 172));
    EXPECT_EQ (strip.getOctaveSelector().getBounds(), juce::Rectangle<int> (38, 25, 188, 11));
    EXPECT_TRUE (strip.isAlwaysOnTop());

    // Position and height differ from the previous call but the width does not, so the whole call
    // is ignored. A caller cannot use this method to move the strip at an unchanged width.
    strip.layoutChildren (1.0f, 300, 1300, 100);
    EXPECT_EQ (strip.getBounds(), juce::Rectangle<int> (0, 500, 1300, 172)) << "the same width: nothing moves";

    // The zoom scales the height, 172 to 86, and the children, but not the width or the top, which
    // are taken as given. Halves are cut off: the pitch wheel's 110, 45, 31, 112 becomes 55, 22,
    // 15, 56.
    strip.layoutChildren (0.5f, 300, 1200, 172);
    EXPECT_EQ (strip.getBounds(), juce::Rectangle<int> (0, 300, 1200, 86));
    EXPECT_EQ (strip.getOctaveSelector().getBounds(), juce::Rectangle<int> (19, 12, 94, 5));
    EXPECT_EQ (strip.getPitchWheel().getBounds(), juce::Rectangle<int> (55, 22, 15, 56));
    EXPECT_EQ (strip.getModulationWheel().getBounds(), juce::Rectangle<int> (85, 22, 15, 56));
    EXPECT_EQ (strip.getPianoPad().getBounds(), juce::Rectangle<int> (116, 10, 456, 75));
    EXPECT_EQ (strip.getVelocityIndicator().getBounds(), juce::Rectangle<int> (17, 19, 35, 60));
    EXPECT_EQ (strip.getVelocityIndicator().getZoom(), 0.5f);

    // The new width makes the layout run although its zoom is refused, so the height is still 172
    // x 0.5 = 86.
    strip.layoutChildren (1.5f, 0, 1000, 172);
    EXPECT_EQ (strip.getZoom(), 0.5f) << "a zoom above 1 keeps the previous one";
    EXPECT_EQ (strip.getBounds(), juce::Rectangle<int> (0, 0, 1000, 86));
    EXPECT_EQ (strip.getPianoPad().getZoom(), 0.5f);
}

TEST (KeyBrd, TheHandleMovesTheStripWithinTheEditor)
{
    // press and drags are in the coordinates of the component pressed, drags being positions and
    // not distances. top is the strip's final y, starting from 500, and messages is the number of
    // change messages delivered.
    struct Case
    {
        const char* what;
        float zoom;
        bool onKeyPlayer;
        juce::Point<float> press;
        std::vector<juce::Point<float>> drags;
        int top, messages;
    };
    // The window opens 600 high: the strip may go down to 618 x zoom.
    const Case cases[] = {
        {"up by 100", 1.0f, false, {100, 10}, {{100, -90}}, 400, 1},
        {"not above the top bar", 1.0f, false, {100, 10}, {{100, -600}}, 24, 1},
        {"not below the window", 1.0f, false, {100, 10}, {{100, 400}}, 618, 1},
        {"a press without a move still tells", 1.0f, false, {100, 19}, {}, 500, 1},
        {"a press below the handle drags nothing", 1.0f, false, {100, 20}, {{100, -90}}, 500, 0},
        {"into the rightmost 60 pixels the drag ends", 1.0f, false, {100, 10}, {{1241, -50}, {100, -50}}, 500, 0},
        {"at x 1240 it goes on", 1.0f, false, {100, 10}, {{1240, -50}}, 440, 1},
        {"the key player lies on the handle", 1.0f, true, {150, 8}, {{150, -92}}, 400, 1},
        {"zoom 0.5: the handle is 10 high", 0.5f, false, {100, 10}, {{100, -90}}, 500, 0},
        {"zoom 0.5: the lowest top halves", 0.5f, false, {100, 9}, {{100, 400}}, 309, 1},
    };
    KeyboardRig rig;
    rig.link.editorState().displayArea.height = 1000;
    {
        // The braces end the lock on the store before the loop starts building strips on the same
        // link.
        const auto store = rig.link.lockStore();
        store->settings.setSettingsInt (SettingsBlock::editorHeight, 600);
    }
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        KeyBrd strip (&rig.link);
        strip.layoutChildren (c.zoom, 500, 1300, 172);
        ChangeCounter changes (strip);
        // The player covers part of the handle, so a press there reaches the player first. The
        // strip moves only because the player forwards its pointer events.
        juce::Component& target = c.onKeyPlayer ? static_cast<juce::Component&> (strip.getKeyPlayer()) : strip;
        mouseDown (target, c.press.x, c.press.y);
        auto last = c.press;
        // Passing x also stores the point in last, so the release below happens where the drag
        // ended, or at the press if there were no drags. y is read from d, which keeps the call
        // independent of the order in which arguments are evaluated.
        for (const auto& d : c.drags)
            mouseDrag (target, c.press.x, c.press.y, (last = d).x, d.y);
        mouseUp (target, c.press.x, c.press.y, last.x, last.y);
        EXPECT_EQ (strip.getY(), c.top);
        // Setting y to 0 leaves the top out of the comparison: a drag must change nothing but the
        // top.
        EXPECT_EQ (strip.getBounds().withY (0), juce::Rectangle<int> (0, 0, 1300, (int)(172 * c.zoom)));
        // One gesture tells its listeners at most once, even where it consists of a press, a drag
        // and a release.
        EXPECT_EQ (changes.delivered(), c.messages);
    }
}

TEST (KeyBrd, TheHandleShowsItsCursor)
{
    KeyboardRig rig;
    auto& strip = rig.makeStrip();
    const juce::MouseCursor upDown (juce::MouseCursor::UpDownResizeCursor), normal (juce::MouseCursor::NormalCursor);
    mouseMove (strip, 100, 19);
    EXPECT_TRUE (strip.getMouseCursor() == upDown);
    // Height 10 is within the handle, but x 1245 is in the rightmost 60 pixels, where no drag is
    // possible, so the cursor must not promise one.
    mouseMove (strip, 1245, 10);
    EXPECT_TRUE (strip.getMouseCursor() == normal);
    mouseMove (strip, 100, 20);
    EXPECT_TRUE (strip.getMouseCursor() == normal);
}

TEST (KeyBrd, NoticesShowForAWhileThenTheLinkStateComesBack)
{
    KeyboardRig rig;
    auto& strip = rig.makeStrip();
    const juce::Rectangle<int> captionArea (20, 0, 600, 20);
    // Captions are compared as painted too, since a correct getCaption() would not show that the
    // strip was redrawn with the new text.
    const auto paintedCaption = [&] { return paintComponent (strip).getClippedImage (captionArea); };
    const auto same = [] (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    };

    const auto offline = paintedCaption();
    // The on-line and off-line texts are recognised as link states: they change what
    // getLinkState() returns and stay. Other non-empty texts count as notices and expire.
    strip.setLinkStatusText (KeyBrd::onlineText);
    EXPECT_EQ (strip.getCaption(), "TALVERIN: VIRE 5 ON-LINE");
    EXPECT_FALSE (strip.isShowingNotice());
    const auto online = paintedCaption();
    EXPECT_FALSE (same (offline, online));

    strip.setLinkStatusText ("MIDI OUT not open");
    EXPECT_EQ (strip.getCaption(), "MIDI OUT not open");
    EXPECT_TRUE (strip.isShowingNotice());
    EXPECT_FALSE (same (paintedCaption(), online));

    // The link goes off-line meanwhile: the notice stays its time, then the
    // new link state shows.
    strip.setLinkStatusText (KeyBrd::offlineText);
    EXPECT_EQ (strip.getCaption(), "MIDI OUT not open");
    EXPECT_EQ (strip.getLinkState(), "OFF-LINE");
    // Twenty times the notice's duration is a generous limit for a slow machine; the wait ends
    // with the notice.
    ASSERT_TRUE (pumpUntil ([&] { return !strip.isShowingNotice(); }, 20 * KeyBrd::noticeMs));
    EXPECT_EQ (strip.getCaption(), "OFF-LINE");
    EXPECT_FALSE (strip.isShowingNotice());
    // Matching the first picture pixel for pixel shows that nothing of the longer notice stays on
    // the strip.
    EXPECT_TRUE (same (paintedCaption(), offline));

    // A notice replaces a notice; an empty one brings the link state back at once.
    strip.setLinkStatusText ("Nothing sent");
    strip.setLinkStatusText ("Stored locally only");
    EXPECT_EQ (strip.getCaption(), "Stored locally only");
    strip.setLinkStatusText ({});
    EXPECT_EQ (strip.getCaption(), "OFF-LINE");
    EXPECT_FALSE (strip.isShowingNotice());
}

// Sequences of playing, each of which must end with the synthesizer playing
// no note, whatever happened while keys were held.
TEST (KeyBrd, NoSequenceOfPlayingLeavesANoteSounding)
{
    using Step = std::function<void (KeyboardRig&)>;
    // The return type is spelled out because a lambda would otherwise deduce a plain PianoPad and
    // try to copy the component.
    const auto pad = [] (KeyboardRig& r) -> PianoPad& { return r.strip->getPianoPad(); };
    const auto padDown = [&] (int k) -> Step
    {
        // The step runs long after padDown has returned, so it must hold its own copy of k; a
        // reference would dangle. The key's position is worked out when the step runs, because the
        // strip does not exist while the scenarios are being listed.
        return [=] (KeyboardRig& r)
        {
            const auto at = KeyboardRig::keyPoint (pad (r), k);
            mouseDown (pad (r).getOverlay(), at.x, at.y);
        };
    };
    const auto padUp = [&] (int k) -> Step
    {
        return [=] (KeyboardRig& r)
        {
            const auto at = KeyboardRig::keyPoint (pad (r), k);
            mouseUp (pad (r).getOverlay(), at.x, at.y, at.x, at.y);
        };
    };
    const auto keyDown = [] (char c) -> Step
    { return [=] (KeyboardRig& r) { r.pressComputerKey (r.strip->getKeyPlayer(), c); }; };
    const auto keysUp = [] (std::initializer_list<char> cs) -> Step
    {
        // An initializer_list does not own its elements, so they are copied into a vector that
        // lives as long as the step.
        std::vector<char> keys (cs);
        return [=] (KeyboardRig& r)
        {
            for (auto c : keys)
                r.keysDown.erase (c);
            auto& player = r.strip->getKeyPlayer();
            // Several keys can go up in this one event, as the player is told only that the key
            // state changed and not which key. Each key must be out of keysDown before the call.
            player.keyStateChanged (false);
            // A release is acted on only after a short delay, so the step waits for it to settle.
            // Without this, the next step would run while the note was still on.
            EXPECT_TRUE (pumpUntil ([&] { return !player.getReleaseWatch().releasePending(); }, linkTimeoutMs));
        };
    };
    const auto channel = [] (int n) -> Step { return [=] (KeyboardRig& r) { r.link.setSynthChannel (n); }; };
    // Checks that notes really started. Without it a scenario in which nothing ever played would
    // pass too.
    const auto sounding = [] (size_t n) -> Step
    { return [=] (KeyboardRig& r) { EXPECT_EQ (r.sounding().size(), n) << "while held"; }; };
    const Step octaveClickTo72 = [] (KeyboardRig& r) { mouseDown (r.strip->getOctaveSelector(), 120, 5); };
    const Step focusLost = [] (KeyboardRig& r)
    { r.strip->getKeyPlayer().focusLost (juce::Component::focusChangedByMouseClick); };
    // Has to be the last step of its scenario, since the others reach the player, pad or selector
    // through r.strip.
    const Step closeEditor = [] (KeyboardRig& r) { r.strip.reset(); };
    const Step hideStrip = [] (KeyboardRig& r) { r.strip->setVisible (false); };
    const Step switchOff = [] (KeyboardRig& r) { r.link.computerKeys().setComputerKeyPlaying (false); };
    // Only changes the stored byte, whereas switchOff goes through the computer-key object. The
    // held note is therefore expected to stop at the next key event, which keysUp ({}) supplies
    // without lifting any key.
    const Step byteOff = [] (KeyboardRig& r) { setSettingsByte (r.link, SettingsBlock::playNotesWithKeys, 0); };

    struct Scenario
    {
        const char* what;
        std::vector<Step> steps;
    };
    // Where the base or channel moves, the release must stop the note that was started, not the
    // one the key would play now. For example, Z starts 60 at base 60, P raises the base to 72,
    // and letting go of Z must stop 60. Likewise a note begun on channel 1 has to be stopped there
    // after the switch to another channel.
    const Scenario scenarios[] = {
        {"pad key held while the octave selector moves the base",
         {padDown (0), sounding (1), octaveClickTo72, padUp (0)}},
        {"pad key held while the computer keys move the base",
         {padDown (4), keyDown ('P'), keysUp ({'P'}), sounding (1), padUp (4)}},
        {"pad key held while the synth channel changes", {padDown (0), channel (5), padUp (0)}},
        {"computer key held while the base goes up",
         {keyDown ('Z'), keyDown ('P'), keysUp ({'P'}), sounding (1), keysUp ({'Z'})}},
        {"computer key held while the base goes down", {keyDown ('Z'), keyDown ('O'), keysUp ({'O'}), keysUp ({'Z'})}},
        {"computer key held while the synth channel changes", {keyDown ('Z'), channel (2), keysUp ({'Z'})}},
        {"two computer keys released in one event", {keyDown ('Z'), keyDown ('C'), sounding (2), keysUp ({'Z', 'C'})}},
        {"focus lost while a computer key is held", {keyDown ('M'), sounding (1), focusLost}},
        {"editor closed with a pad key and a computer key held",
         {padDown (2), keyDown ('C'), sounding (2), closeEditor}},
        {"strip hidden mid-press", {padDown (7), sounding (1), hideStrip}},
        {"computer-key playing switched off while a key is held", {keyDown ('Z'), switchOff}},
        {"playing switched off in the settings, then any key event", {keyDown ('Z'), byteOff, keysUp ({})}},
        {"a slide while a computer key is held", {keyDown ('B'), padDown (0), padUp (3), keysUp ({'B'})}},
    };
    for (const auto& scenario : scenarios)
    {
        SCOPED_TRACE (scenario.what);
        KeyboardRig rig;
        // The strip must be visible beforehand, as JUCE reports a visibility change only when the
        // state really changes; otherwise hideStrip would do nothing.
        rig.makeStrip().setVisible (true);
        for (const auto& step : scenario.steps)
            step (rig);
        EXPECT_EQ (rig.sounding(), Notes{});
    }
}
} // namespace

namespace
{
using namespace vorlix::test;

// In a real window (xvfb-run): the key player holds the focus, and a note a
// computer key holds stops when the focus goes elsewhere or the strip hides.
TEST (KeyBrdOnScreen, TheFocusLeavingStopsComputerKeyNotes)
{
    // JUCE returns null here when there is no display, in which case no window could take the
    // focus.
    if (!juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        GTEST_SKIP() << "no display";

    KeyboardRig rig;
    juce::Component window;
    juce::TextEditor elsewhere;
    // The rig owns the strip. Adding it to the window makes it a child without handing over
    // ownership.
    auto& strip = rig.makeStrip();
    window.setSize (1300, 700);
    window.addAndMakeVisible (strip);
    window.addAndMakeVisible (elsewhere);
    elsewhere.setBounds (10, 10, 100, 20);
    window.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    window.setVisible (true);

    // Shows the strip first, because JUCE gives the focus only to a component that is showing. The
    // window system may answer late, hence the pumping. The result is returned so that the test
    // body itself can assert on it.
    const auto takeFocus = [&]
    {
        strip.setVisible (true);
        strip.getKeyPlayer().grabKeyboardFocus();
        return pumpUntil ([&] { return strip.getKeyPlayer().hasKeyboardFocus (false); }, 10000);
    };
    ASSERT_TRUE (takeFocus()) << "the window got no keyboard focus";

    rig.pressComputerKey (strip.getKeyPlayer(), 'Z');
    // The pair is channel and note: Z plays the base note 60 on channel 1, and X further down
    // plays 62, two semitones higher.
    EXPECT_EQ (rig.sounding(), (Notes{{1, 60}}));
    elsewhere.grabKeyboardFocus();
    ASSERT_TRUE (pumpUntil ([&] { return elsewhere.hasKeyboardFocus (false); }, 10000));
    EXPECT_EQ (rig.sounding(), Notes{}) << "focus moved to another component";

    ASSERT_TRUE (takeFocus());
    rig.pressComputerKey (strip.getKeyPlayer(), 'X');
    EXPECT_EQ (rig.sounding(), (Notes{{1, 62}}));
    strip.setVisible (false); // the KEYS command
    EXPECT_FALSE (strip.getKeyPlayer().hasKeyboardFocus (false));
    // Lets anything queued by the hiding run before the notes are counted.
    dispatchPendingMessages();
    EXPECT_EQ (rig.sounding(), Notes{}) << "the strip was hidden";

    // Closes the native window while the strip and the text field in it still exist.
    window.removeFromDesktop();
}
} // namespace
} // namespace key_brd_tests
