// The sequencer window's content: its layout, scrolling, the length menu and
// bar, the TRACK buttons, the play switch and check box, the edit buffer
// requested from the synthesizer, the window drag, the refresh after edits,
// and closing it in the middle of things.
#include "SequencerTestSupport.h"
#include "controls/MenuRunner.h"
#include "controls/StsResor.h"

namespace seq_edit_con_tests
{
namespace
{
using namespace vorlix::test;
using Pairs = std::vector<std::pair<int, int>>;

// Records the codes sent by the close tool and by window drags, which arrive through the same
// callback: 122 for the tool and 123 for a drag. A drag's distance is not part of the call and is
// read from the content.
struct ToolLog : winToolListener
{
    void winToolClicked (WinMovCan*, int code) override { codes.push_back (code); }
    std::vector<int> codes;
};

// Records the routing id with each key and reports the key as handled, in the place where the
// editor would listen.
struct KeyLog : KeyPlayListener
{
    bool keyCommand (int source, juce::uint8 key, bool, bool, bool, bool) override
    {
        keys.emplace_back (source, key);
        return true;
    }
    Pairs keys;
};

// The note at step 40 lies beyond the 30 steps that fit the smallest window, so it comes into view
// only after scrolling.
SequenceImage steps64()
{
    return SequenceImage (64).note (0, 0, 60).note (0, 40, 64);
}

TEST (SeqEditCon, ItsChildrenTakeTheirPlacesAndTheGridWholeSteps)
{
    SequencerRig rig;
    rig.load (SequenceImage (16));
    auto& c = rig.open();
    ASSERT_EQ (c.getBounds(), juce::Rectangle<int> (0, 0, 1024, 748));
    EXPECT_EQ (rig.model().stepAreaWidth, 900);
    EXPECT_EQ (rig.model().visibleSteps(), 30);

    struct Place
    {
        const char* what;
        juce::Component& child;
        juce::Rectangle<int> bounds;
    };
    // The parts from the ruler down to the tie lane share x 70 and the grid's width, so a step
    // stands in the same column in each of them. The note bar and the zoom bar together fill the
    // grid's height: 451 + 33 = 484. The TRACK buttons are 21 pixels apart, which puts the sixth
    // at 546 + 5 * 21 = 651.
    const Place places[] = {
        {"check box", c.getCheckBox(), {750, 8, 160, 20}},
        {"<<<", c.getBackButton(), {70, 720, 50, 20}},
        {">>>", c.getForwardButton(), {124, 720, 50, 20}},
        {"TRACK 1", c.getTrackButton (0), {4, 546, 50, 16}},
        {"TRACK 6", c.getTrackButton (5), {4, 651, 50, 16}},
        {"ruler", c.getRuler(), {70, 38, 900, 19}},
        {"note column", c.getNoteColumn(), {0, 58, 70, 484}},
        {"velocity lane", c.getVelocityLane(), {70, 544, 900, 128}},
        {"velocity captions", c.getVelocityCaptions(), {70, 674, 900, 20}},
        {"tie lane", c.getTieLane(), {70, 696, 900, 20}},
        {"grid", c.getGrid(), {70, 58, 900, 484}},
        {"length bar", c.getLengthBar(), {230, 10, 510, 16}},
        {"step bar", c.getStepBar(), {178, 720, 800, 16}},
        {"note bar", c.getNoteBar(), {972, 58, 16, 451}},
        {"zoom bar", c.getZoomBar(), {972, 509, 16, 33}},
        {"length caption", c.getLengthCaption(), {200, 10, 26, 16}},
        {"close tool", c.getToolStrip(), {998, 6, 17, 30}},
        {"play switch", c.getPlaySwitch(), {20, 6, 36, 24}},
        {"key strip", c.getKeyStrip(), {900, 10, 200, 20}},
    };
    for (const auto& p : places)
        EXPECT_EQ (p.child.getBounds(), p.bounds) << p.what;

    // The close tool stays reachable over the key strip.
    c.setVisible (true);
    EXPECT_EQ (c.getComponentAt (1005, 15), &c.getToolStrip());

    // Widening the window shows more steps; heights stay.
    for (const auto& [width, grid] : {std::pair{1100, 990}, {3200, 3090}, {1053, 930}})
    {
        c.setSize (width, 900);
        EXPECT_EQ (rig.model().stepAreaWidth, grid) << width;
        EXPECT_EQ (c.getGrid().getBounds(), juce::Rectangle<int> (70, 58, grid, 484));
        // The tool keeps its distance from the right edge: 1024 - 26 is the 998 of the table
        // above.
        EXPECT_EQ (c.getToolStrip().getX(), width - 26);
        EXPECT_EQ (rig.model().windowWidth, width);
        EXPECT_EQ (rig.model().windowHeight, 900);
    }
}

TEST (SeqEditCon, ScrollingKeepsTheViewWithinTheSequenceAndTheNotes)
{
    struct Case
    {
        const char* what;
        int length, zoomStep;
        std::function<void (SeqEditCon&)> scroll;
        int step, note;
    };
    // Returns a gesture that moves the bar through the values in order, so a case can show what a
    // position out of range does after a valid one. The values are captured by copy because the
    // gesture runs long after this call.
    const auto steps = [] (std::vector<int> values)
    {
        return [values] (SeqEditCon& c)
        {
            for (const int v : values)
                c.getStepBar().setPosition (v, true);
        };
    };
    const auto notes = [] (std::vector<int> values)
    {
        return [values] (SeqEditCon& c)
        {
            for (const int v : values)
                c.getNoteBar().setPosition (v, true);
        };
    };
    // The last step offset is the length less the visible steps, 64 - 30 = 34; a larger one is
    // dropped and not clamped, so 35 after 20 leaves 20. The note offset ends at 128 less the
    // visible rows. Zoom step 8 makes rows of 6, 484 / 6 shows 80 of them, and 128 - 80 = 48,
    // which is also where the view starts.
    const Case cases[] = {
        {"16 steps fit: the step bar moves nothing", 16, 2, steps ({5, 20}), 0, 48},
        {"64 steps: up to 34", 64, 2, steps ({34}), 34, 48},
        {"64 steps: 35 and beyond are ignored", 64, 2, steps ({20, 35, 63}), 20, 48},
        {"rows of 18: up to 102", 64, 2, notes ({100}), 0, 100},
        {"rows of 6: the note offset stops at 48", 64, 8, notes ({90, 100}), 0, 48},
        {"and moves back at once", 64, 8, notes ({90, 47}), 0, 47},
        {"auto-scrolling down stops there too", 64, 8,
         [] (SeqEditCon& c)
         {
             c.autoScrollRequested (SeqEditCon::rowDown, 50);
             // Ticks are made by calling the timer's callback directly, so the number of steps
             // does not depend on the clock.
             for (int i = 0; i < 10; ++i)
                 c.timerCallback();
         },
         0, 48},
        {"auto-scrolling back", 64, 2,
         [] (SeqEditCon& c)
         {
             c.autoScrollRequested (SeqEditCon::rowUp, 50);
             // Two more ticks than the 48 rows above the view, so the last ones have to stop at
             // row 0 and not go negative. The step back that follows likewise stays at step 0.
             for (int i = 0; i < 50; ++i)
                 c.timerCallback();
             c.autoScrollRequested (SeqEditCon::stepBack, 50);
             c.timerCallback();
         },
         0, 0},
        {"the column's drag and wheel", 64, 2,
         [] (SeqEditCon& c)
         {
             // The drag reports an absolute row and the wheel a distance: 60, then 2 less.
             c.verticalOffsetChanged (60);
             c.verticalScrollBy (-2);
         },
         0, 58},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SequencerRig rig;
        rig.load (SequenceImage (c.length));
        auto& content = rig.open();
        content.setNoteZoom (c.zoomStep);
        // The expected offsets assume this start, and it has to hold after the zoom as well, since
        // the zoom changes how many rows fit.
        ASSERT_EQ (rig.model().noteScroll, 48);
        c.scroll (content);
        EXPECT_EQ (content.stepOffset, c.step);
        EXPECT_EQ (content.noteOffset, c.note);
        // The offsets are kept twice, in the content and in the model that the painting reads.
        // They must agree after each kind of scroll.
        EXPECT_EQ (rig.model().stepScroll, c.step);
        EXPECT_EQ (rig.model().noteScroll, c.note);
        // The auto-scroll cases leave the timer running; stopping it ends their scrolling before
        // the next case.
        content.stopTimer();
    }
}

TEST (SeqEditCon, AScrollMovesEveryPartOfTheViewAndARequestForTheSameViewDoesNothing)
{
    SequencerRig rig;
    rig.load (steps64());
    auto& c = rig.open();
    int edited = 0;
    // Counts how often the grid reports a change, as the measure of whether a scroll did any work.
    // It is added after the window is open, so the opening does not count.
    struct Count : Surface_Listener
    {
        explicit Count (int& n) : count (n) {}
        void surfaceEdited() override { ++count; }
        void noteOffsetChanged (int) override {}
        void stepOffsetChanged (int) override {}
        void autoScrollRequested (int, int) override {}
        int& count;
    } count (edited);
    c.getGrid().addListener (&count);

    c.scrollTo (30, 48);
    EXPECT_EQ (edited, 1);
    // The note of step 40 now stands in column 10, its lane cells under it.
    EXPECT_EQ (c.getGrid().getBlock (0, 40)->getX(), 300);
    // Column 10 begins at 300; the lane cells are set in by 2 pixels while the note's block begins
    // at the column's edge.
    EXPECT_EQ (c.getVelocityLane().getCell (40)->getX(), 302);
    EXPECT_EQ (c.getTieLane().getCell (40)->getX(), 302);
    c.scrollTo (30, 48);
    c.getStepBar().setPosition (30, true);
    EXPECT_EQ (edited, 1);
    // Back at step 0, step 40 would stand at 40 * 30 = 1200, past the grid's 900 pixels, so its
    // block hides.
    c.stepOffsetChanged (0);
    EXPECT_EQ (edited, 2);
    EXPECT_FALSE (c.getGrid().getBlock (0, 40)->isVisible()); // right of the grid
}

TEST (SeqEditCon, TheStepsMenuSetsTheLengthAndTheWindowFollowsOnce)
{
    SequencerRig rig;
    rig.load (SequenceImage (16).note (0, 20, 60));
    auto& c = rig.open();
    // Takes what was heard while opening out of the way, so the later comparison holds just the
    // length change.
    rig.nrpnHeard();
    const int before = c.refreshCount;

    {
        MenuRunner::ScopedScript dismiss (MenuRunner::answer (0));
        click (c.getLengthCaption(), 5, 5);
        std::vector<std::pair<int, juce::String>> items;
        for (const auto& item : dismiss.lastItems())
            items.emplace_back (item.id, item.text);
        // An item's id is its length less one, because a dismissed menu answers 0. The length bar
        // counts the same way, so 24 steps are id 23 and bar position 23.
        EXPECT_EQ (items, (std::vector<std::pair<int, juce::String>>{{7, "8 Steps"},
                                                                     {15, "16 Steps"},
                                                                     {23, "24 Steps"},
                                                                     {31, "32 Steps"},
                                                                     {47, "48 Steps"},
                                                                     {63, "64 Steps"}}));
    }
    EXPECT_EQ (rig.byte (231), 16);
    // Dismissing the menu neither changes the length nor schedules a refresh.
    EXPECT_FALSE (c.isRefreshPending());

    {
        MenuRunner::ScopedScript choose (MenuRunner::choose ("24 Steps"));
        click (c.getLengthCaption(), 5, 5);
    }
    EXPECT_EQ (rig.byte (231), 24);
    // Looked at before the message loop runs again: its tick may come at
    // any turn of it on a loaded machine.
    EXPECT_TRUE (c.isRefreshPending());
    EXPECT_EQ (rig.nrpnHeard(), (Pairs{{171, 24}}));
    ASSERT_TRUE (pumpUntil ([&] { return !c.isRefreshPending(); }, 10000));
    EXPECT_EQ (c.getLengthCaption().getText(), "24");
    EXPECT_EQ (c.getLengthBar().getPosition(), 23);
    // The note at step 20 was loaded while the sequence had 16 steps, and appears once the length
    // covers it.
    EXPECT_TRUE (c.getGrid().getBlock (0, 20)->isVisible());
    EXPECT_EQ (c.refreshCount, before + 1);
}

TEST (SeqEditCon, TenLengthBarMovesSendTenLengthsAndRefreshOnce)
{
    SequencerRig rig;
    rig.load (SequenceImage (16));
    auto& c = rig.open();
    rig.nrpnHeard();
    const int before = c.refreshCount;

    Pairs expected;
    // The message loop does not run in between, so the ten changes are all made before a refresh
    // can happen. Position 20 sends length 21, and the last one, 29, sends 30.
    for (int v = 20; v < 30; ++v)
    {
        c.getLengthBar().setPosition (v, true);
        expected.emplace_back (171, v + 1);
    }
    c.getLengthBar().setPosition (29, true); // the same length: nothing
    EXPECT_EQ (rig.byte (231), 30);
    EXPECT_EQ (rig.nrpnHeard(), expected);
    // Long enough for the pending refresh and for a second one, if there were any, to be counted.
    runMessageLoop (400);
    EXPECT_EQ (c.refreshCount, before + 1);
    EXPECT_EQ (c.getLengthCaption().getText(), "30");
}

TEST (SeqEditCon, TheScrollButtonsStepTheViewEvery200MsWhileHeld)
{
    SequencerRig rig;
    rig.load (steps64());
    auto& c = rig.open();
    auto& forward = c.getForwardButton();

    mouseDown (forward, 10, 10);
    EXPECT_TRUE (c.isTimerRunning());
    EXPECT_EQ (c.getTimerInterval(), 200);
    EXPECT_EQ (c.getAutoScrollDirection(), SeqEditCon::stepForward);
    EXPECT_EQ (c.stepOffset, 0); // the first step comes one interval later
    for (int i = 0; i < 5; ++i)
        c.timerCallback();
    EXPECT_EQ (c.stepOffset, 5);
    mouseUp (forward, 10, 10, 10, 10);
    EXPECT_FALSE (c.isTimerRunning());

    // Held on the message loop: it keeps stepping, a step every 200 ms.
    // The steps are waited for, as long as a loaded machine takes; they
    // never come faster (JUCE's timers may bring the first tick early, and
    // a loaded machine only makes them later).
    constexpr int heldSteps = 4;
    // Read before the press, so the measured time is no shorter than the time the button was held,
    // and the limit on the steps is not too strict.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    mouseDown (forward, 10, 10);
    EXPECT_TRUE (pumpUntil ([&] { return c.stepOffset - 5 >= heldSteps; }, 20000)) << "it stopped stepping";
    mouseUp (forward, 10, 10, 10, 10);
    const int held = (int)(juce::Time::getMillisecondCounterHiRes() - start);
    const int moved = c.stepOffset - 5;
    // One step is allowed beyond the whole intervals, for a first tick that comes early. Four
    // steps therefore need at least 600 ms: 600 / 200 + 1 = 4.
    EXPECT_LE (moved, held / 200 + 1) << held << " ms";
    // Longer than one interval, so a timer that survived the release would move the view again.
    runMessageLoop (300);
    EXPECT_EQ (c.stepOffset - 5, moved);

    auto& back = c.getBackButton();
    mouseDown (back, 10, 10);
    EXPECT_EQ (c.getAutoScrollDirection(), SeqEditCon::stepBack);
    c.timerCallback();
    // One step back from 5 + moved.
    EXPECT_EQ (c.stepOffset, 4 + moved);
    // The grid's drag retimes it; its release stops it.
    c.autoScrollRequested (SeqEditCon::stepForward, 133);
    EXPECT_EQ (c.getTimerInterval(), 133);
    c.autoScrollRequested (SeqEditCon::stepForward, 133);
    EXPECT_EQ (c.getTimerInterval(), 133);
    c.autoScrollRequested (SeqEditCon::noScroll, 0);
    EXPECT_FALSE (c.isTimerRunning());
}

TEST (SeqEditCon, TrackButtonsSwitchTheLanesAndLightOnlyTheirOwn)
{
    SequencerRig rig;
    rig.load (SequenceImage (16).note (2, 3, 60, 77).note (0, 3, 62, 99));
    auto& c = rig.open();
    EXPECT_TRUE (c.getTrackButton (0).getToggleState());

    // Checked before the button is released: the selection must not wait for the end of a click.
    mouseDown (c.getTrackButton (2), 5, 5); // a press is enough
    EXPECT_EQ (rig.model().selectedTrack[0], 2);
    for (int n = 0; n < 6; ++n)
        EXPECT_EQ (c.getTrackButton (n).getToggleState(), n == 2) << n;
    EXPECT_EQ (c.getVelocityCaptions().getCell (3)->text, "77");
    mouseUp (c.getTrackButton (2), 5, 5, 5, 5);

    click (c.getTrackButton (0), 5, 5);
    EXPECT_EQ (c.getVelocityCaptions().getCell (3)->text, "99");
    // The model's other listeners select it too.
    rig.model().selectTrack (SeqEditCon::modeId, 5);
    EXPECT_TRUE (c.getTrackButton (5).getToggleState());
    EXPECT_EQ (c.getVelocityCaptions().getCell (3)->text, "");
    // The selection is announced with its owner's id, and the content has to ignore ids other than
    // its own; otherwise the third button would light here.
    rig.model().selectTrack (7, 2); // another owner's id: not this window's
    EXPECT_TRUE (c.getTrackButton (5).getToggleState());
}

TEST (SeqEditCon, ThePlaySwitchStartsTheSynthesizersSequencerAndShowsIt)
{
    SequencerRig rig (PluginKind::instrument);
    rig.load (SequenceImage (16));
    auto& c = rig.open();
    auto& playSwitch = c.getPlaySwitch();
    const auto strip = StsResor::loadImage ("skin_seq_play_switch.png");
    ASSERT_EQ (strip.getWidth(), 56);
    ASSERT_EQ (strip.getHeight(), 20);
    // The middle of the play triangle in each frame.
    const auto shows = [&] (int frameX)
    {
        const auto image = paintComponent (playSwitch);
        return image.getPixelAt (13, 10) == strip.getPixelAt (frameX + 13, 10);
    };
    // The check by one pixel means something only if the two frames differ at that pixel. The
    // second frame begins at x 29.
    ASSERT_NE (strip.getPixelAt (13, 10), strip.getPixelAt (29 + 13, 10));
    EXPECT_TRUE (shows (0));

    // The instrument sends it behind its timing offset.
    click (playSwitch, 10, 10);
    // Starting is not immediate, so the message loop has to run until the simulator reports it.
    // The link's own state and the event are checked after that, and the picture last.
    EXPECT_TRUE (pumpUntil ([&] { return rig.s.sim.isSequencerPlaying(); }, linkTimeoutMs));
    EXPECT_EQ (rig.link().sequencerPlay().load(), 1);
    EXPECT_TRUE (rig.s.events->waitForCode (LinkEvent::parameterChanged (1002)));
    EXPECT_TRUE (shows (29));

    click (playSwitch, 10, 10);
    EXPECT_TRUE (pumpUntil ([&] { return !rig.s.sim.isSequencerPlaying(); }, linkTimeoutMs));
    EXPECT_TRUE (shows (0));
}

TEST (SeqEditCon, TheCheckBoxChoosesPlaySelectedNotes)
{
    SequencerRig rig;
    rig.load (SequenceImage (16));
    auto& c = rig.open();
    auto& box = c.getCheckBox();
    // A spot of the box away from the tick: dark when empty, red when ticked.
    const auto spot = [&] { return paintComponent (box).getPixelAt (6 + 1, 6 + 8); };
    const auto shows = [&] (bool ticked)
    {
        const auto p = spot();
        // Wide limits instead of exact colours: clearly red when ticked, dark when empty. A value
        // between the two satisfies neither and fails whichever state is expected.
        return ticked ? p.getRed() > 150 && p.getRed() > p.getGreen() + 50 : p.getBrightness() < 0.3f;
    };
    EXPECT_FALSE (box.isChecked());
    EXPECT_TRUE (shows (false));
    click (box, 5, 5);
    EXPECT_TRUE (box.isChecked());
    EXPECT_TRUE (rig.model().playSelectedNotes);
    EXPECT_TRUE (shows (true));
    click (box, 5, 5);
    EXPECT_FALSE (rig.model().playSelectedNotes);
}

TEST (SeqEditCon, ADoubleClickOnTheBackgroundBringsTheSynthesizersSequence)
{
    SequencerRig rig;
    rig.load (SequenceImage (8));
    auto& c = rig.open();
    ASSERT_EQ (c.getLengthCaption().getText(), "8");
    rig.s.sentToSynthesizer();

    const auto theirs = SequenceImage (24).note (0, 2, 70, 90).note (0, 21, 66, 100, 2).note (1, 2, 50, 40);
    // Put straight into the simulator, so the plugin's side still holds the 8 steps and can learn
    // of the 24 only by asking for them.
    rig.s.sim.setEditBuffer (theirs.image);
    c.setVisible (true);
    // The double click has to land on the content itself. On a child it would be that child's
    // gesture and bring no request.
    ASSERT_EQ (c.getComponentAt (100, 30), &c); // no child there
    doubleClick (c, 100, 30);
    ASSERT_TRUE (rig.s.events->waitForCode (LinkEvent::EditBufferReplaced));
    EXPECT_EQ (rig.s.sim.requests(), (std::vector<SynthSimulator::Request>{{6, -1, -1}}));
    c.refreshFromProgram(); // as the editor does on the event

    EXPECT_EQ (c.getLengthCaption().getText(), "24");
    EXPECT_EQ (c.getLengthBar().getPosition(), 23);
    auto* block = c.getGrid().getBlock (0, 2);
    EXPECT_TRUE (block->isVisible());
    // Note 70 is 79 - 70 = 9 rows below the top of the view. The block is a pixel lower than its
    // row and 2 pixels shorter.
    EXPECT_EQ (block->getBounds(), juce::Rectangle<int> (60, 9 * 18 + 1, 28, 16));
    EXPECT_TRUE (c.getGrid().getBlock (0, 21)->isVisible());
    // The note at step 21 is tied over 22 and 23, so it spans three columns: 3 * 30 - 2 = 88 for
    // the block and 3 * 30 - 4 = 86 for the velocity cell.
    EXPECT_EQ (c.getGrid().getBlock (0, 21)->getWidth(), 88);
    EXPECT_FALSE (c.getGrid().getBlock (1, 2)->isVisible()); // note 50 lies below the view
    EXPECT_EQ (c.getVelocityCaptions().getCell (2)->text, "90");
    EXPECT_EQ (c.getVelocityLane().getCell (21)->getWidth(), 86);
    EXPECT_TRUE (c.getTieLane().getCell (23)->isVisible());
    EXPECT_EQ (c.getTieLane().getCell (23)->text, "ON");
    // Step 24 is the first one past the new length, so its tie cell hides, while step 23 before it
    // shows the tie.
    EXPECT_FALSE (c.getTieLane().getCell (24)->isVisible());
}

TEST (SeqEditCon, TheArrowKeysMoveTheBarsAndTheTopStripDragsTheWindow)
{
    SequencerRig rig;
    rig.load (steps64());
    auto& c = rig.open();
    ToolLog tools;
    KeyLog keys;
    c.getToolStrip().addListener (&tools);
    c.getKeyStrip().addListener (&keys); // where the editor listens

    // The key strip hands every key to its listeners with routing id 102;
    // the content itself takes none.
    c.getKeyStrip().keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    c.getKeyStrip().keyPressed (juce::KeyPress (juce::KeyPress::rightKey));
    EXPECT_EQ (keys.keys, (Pairs{{102, 27}, {102, 29}}));
    EXPECT_FALSE (c.keyCommand (102, 27, false, false, false, false));

    // What the editor does with the arrows.
    EXPECT_TRUE (c.moveBarsForKey (KeyPlayClass::rightCode));
    EXPECT_EQ (c.getStepBar().getPosition(), 1);
    EXPECT_EQ (c.stepOffset, 1);
    EXPECT_TRUE (c.moveBarsForKey (KeyPlayClass::leftCode));
    EXPECT_TRUE (c.moveBarsForKey (KeyPlayClass::leftCode)); // at 0 already
    EXPECT_EQ (c.stepOffset, 0);
    EXPECT_TRUE (c.moveBarsForKey (KeyPlayClass::downCode));
    EXPECT_EQ (c.getNoteBar().getPosition(), 1);
    EXPECT_EQ (c.noteOffset, 1);
    EXPECT_TRUE (c.moveBarsForKey (KeyPlayClass::upCode));
    EXPECT_EQ (c.noteOffset, 0);
    EXPECT_FALSE (c.moveBarsForKey (KeyPlayClass::escapeCode));

    // A drag on the top 20 pixels asks to move the window by its delta.
    mouseDown (c, 300, 10);
    mouseDrag (c, 300, 10, 320, 15);
    EXPECT_EQ (tools.codes, (std::vector<int>{123}));
    // The listener gets just the code, so the distance has to be read here. It is measured from
    // the press: 320 - 300 and 15 - 10.
    EXPECT_EQ (c.getDragDelta(), juce::Point<int> (20, 5));
    mouseDown (c, 300, 30); // below the strip
    mouseDrag (c, 300, 30, 340, 40);
    EXPECT_EQ (tools.codes.size(), 1u);
    // And a drag on the key strip, in the content's coordinates.
    mouseDown (c.getKeyStrip(), 10, 5);
    mouseDrag (c.getKeyStrip(), 10, 5, 4, 15);
    EXPECT_EQ (tools.codes, (std::vector<int>{123, 123}));
    // The distance may be negative: 4 - 10 = -6 to the left and 15 - 5 = 10 down.
    EXPECT_EQ (c.getDragDelta(), juce::Point<int> (-6, 10));
    // The close tool.
    click (c.getToolStrip(), 5, 5);
    EXPECT_EQ (tools.codes.back(), 122);

    mouseMove (c, 300, 10);
    EXPECT_EQ (c.getMouseCursor(), c.getGrid().handCursor);
    mouseMove (c, 300, 30);
    EXPECT_EQ (c.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
}

TEST (SeqEditCon, AnEditShowsOnTheNextTurnOfTheMessageLoopAndOneRefreshCoversMany)
{
    SequencerRig rig;
    rig.load (SequenceImage (16).note (0, 2, 60, 80));
    auto& c = rig.open();
    auto& grid = c.getGrid();

    {
        MenuRunner::ScopedScript choose (MenuRunner::answer (1));
        rightClick (grid, 5 * 30 + 5, (79 - 65) * 18 + 5); // note 65 at step 5
        // The first note is in the edit buffer already, though its block is still hidden. Track 0
        // is therefore taken at step 5, and this note goes to track 1.
        rightClick (grid, 5 * 30 + 5, (79 - 67) * 18 + 5); // 67 on the second track
    }
    click (*c.getVelocityCaptions().getCell (2), 5, 5); // off
    click (*c.getTieLane().getCell (6), 5, 5);          // ties step 6 to the note at 5
    // Nothing is shown yet: the edits wait for the message loop, which has not run since.
    EXPECT_FALSE (grid.getBlock (0, 5)->isVisible());
    EXPECT_FALSE (grid.getBlock (1, 5)->isVisible());

    const int refreshes = c.refreshCount;
    dispatchPendingMessages();
    // The full refresh is not used for these edits, so its counter must stand still while the
    // touched cells change.
    EXPECT_EQ (c.refreshCount, refreshes); // only the touched cells
    EXPECT_TRUE (grid.getBlock (0, 5)->isVisible());
    // Two columns wide, 2 * 30 - 2 = 58, because step 6 was tied in the meantime. The one update
    // shows the final state of all the edits.
    EXPECT_EQ (grid.getBlock (0, 5)->getBounds(), juce::Rectangle<int> (150, (79 - 65) * 18 + 1, 58, 16));
    EXPECT_EQ (grid.getBlock (0, 5)->velocity, 100);
    EXPECT_TRUE (grid.getBlock (1, 5)->isVisible());
    EXPECT_EQ (grid.getBlock (1, 5)->getY(), (79 - 67) * 18 + 1);
    EXPECT_FALSE (grid.getBlock (0, 2)->isVisible());
    EXPECT_EQ (c.getVelocityCaptions().getCell (5)->text, "100");
    EXPECT_EQ (c.getVelocityLane().getCell (5)->getWidth(), 56);
    // A tied step has no velocity cell of its own; the cell of step 5 reaches over it.
    EXPECT_FALSE (c.getVelocityLane().getCell (6)->isVisible());
    EXPECT_EQ (c.getTieLane().getCell (6)->text, "ON");
}

TEST (SeqEditCon, ClosingWithinALengthChangeAMenuOrADragLeavesNothingBehind)
{
    // A length change, then the window goes before its refresh.
    {
        SequencerRig rig;
        rig.load (SequenceImage (16));
        auto& c = rig.open();
        // The new length is written at once and just the redrawing waits, so byte 231 holds 41
        // even though the window goes before its refresh.
        c.getLengthBar().setPosition (40, true);
        ASSERT_TRUE (c.isRefreshPending());
        rig.content.reset();
        // Runs the loop with the content gone, so a refresh or timer still aimed at it would be
        // called here.
        runMessageLoop (300);
        EXPECT_EQ (rig.byte (231), 41);
    }
    // A drag on the grid with its auto-scroll running.
    {
        SequencerRig rig;
        rig.load (steps64());
        auto& c = rig.open();
        mouseDown (c.getGrid(), 100, 100);
        // Dragged 100 pixels, three whole columns, which starts the auto-scroll at 133 ms. The
        // release never comes, so closing the window has to stop the timer, and the 300 ms below
        // leave room for it to tick.
        mouseDrag (c.getGrid(), 100, 100, 200, 100);
        ASSERT_TRUE (c.isTimerRunning());
        rig.content.reset();
        runMessageLoop (300);
    }
    // The window closes while one of its menus is open; the menu's answer
    // then changes nothing.
    struct Case
    {
        const char* what;
        std::function<void (SeqEditCon&)> open;
        std::vector<int> answers;
    };
    // The last answer in each list is given after the window has closed. The create menu has one
    // answer although UNISON is on and track 0 is taken at step 3: with the window gone, the
    // second question must not follow. The delete case uses step 3 because the first note of the
    // first track has no menu.
    const Case cases[] = {
        {"steps menu", [] (SeqEditCon& c) { click (c.getLengthCaption(), 5, 5); }, {23}},
        {"delete menu", [] (SeqEditCon& c) { rightClick (*c.getGrid().getBlock (0, 3), 5, 5); }, {1}},
        {"create menu", [] (SeqEditCon& c) { rightClick (c.getGrid(), 3 * 30 + 5, 5); }, {1}},
        {"unison question", [] (SeqEditCon& c) { rightClick (c.getGrid(), 3 * 30 + 5, (79 - 60) * 18 + 5); }, {1, 1}},
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.what);
        SequencerRig rig;
        rig.load (SequenceImage (16).note (0, 3, 60).unison (true));
        auto& c = rig.open();
        const auto before = rig.s.editBuffer();
        size_t shown = 0;
        MenuRunner::ScopedScript script (
            [&] (const juce::PopupMenu&, const juce::PopupMenu::Options&)
            {
                // Read into a local before the window is destroyed, and counted first, so the
                // closing happens within the last menu. A menu too many would read past the end of
                // the answers.
                const int answer = k.answers[shown++];
                if (shown == k.answers.size())
                    rig.content.reset(); // the host closes the editor meanwhile
                return answer;
            });
        // The content is destroyed inside this call, so the reference c must not be used after it.
        k.open (c);
        EXPECT_EQ (shown, k.answers.size());
        EXPECT_EQ (rig.content, nullptr);
        runMessageLoop (200);
        // Compares the whole edit buffer, so a length, a note, a velocity or a tie written by the
        // late answer would show.
        EXPECT_EQ (rig.s.editBuffer(), before);
    }
}
} // namespace
} // namespace seq_edit_con_tests
