// The velocity, velocity-caption and tie lanes under the note grid: what
// their cells show, how they edit, the sixth track, and sizes too small for
// them.
#include "SequencerTestSupport.h"

namespace lane_tests
{
namespace
{
using namespace vorlix::test;

// Steps are 30 pixels apart and a single cell is 26 wide, so a note on step 2 with two ties starts
// at 62 and is 26 + 2 x 30 = 86 wide.
TEST (SqpLanes, ANoteTiedOverTwoStepsShowsOneBarAndCaptionOverItsLength)
{
    SequencerRig rig;
    rig.load (SequenceImage (16).note (0, 2, 60, 100, 2));
    auto& content = rig.open();
    auto& bars = content.getVelocityLane();
    auto& captions = content.getVelocityCaptions();
    auto& ties = content.getTieLane();

    EXPECT_EQ (bars.getCell (2)->getBounds(), juce::Rectangle<int> (62, 0, 86, 128));
    EXPECT_EQ (captions.getCell (2)->getBounds(), juce::Rectangle<int> (62, 0, 86, 20));
    EXPECT_EQ (captions.getCell (2)->text, "100");
    // The long cell of step 2 covers these steps, so their own bars and captions hide. The tie
    // cells keep their single width, because each tie is switched separately.
    for (const int tied : {3, 4})
    {
        EXPECT_FALSE (bars.getCell (tied)->isVisible());
        EXPECT_FALSE (captions.getCell (tied)->isVisible());
        EXPECT_TRUE (ties.getCell (tied)->isVisible());
        EXPECT_EQ (ties.getCell (tied)->text, "ON");
        EXPECT_EQ (ties.getCell (tied)->getWidth(), 26);
    }
    // A tie belongs to the step that continues a note. The step where the note starts shows none,
    // nor does the first one after it.
    EXPECT_EQ (ties.getCell (2)->text, "");
    EXPECT_EQ (ties.getCell (5)->text, "");

    // The bar stands 100 pixels high on the cell's bottom, outlined in black.
    const auto image = paintComponent (*bars.getCell (2));
    // The cell is 128 high, so a bar of 100 has its top edge at y = 28. Column 40 lies beyond the
    // 26 pixels of a single cell, which shows that the bar is painted over the tied steps too.
    EXPECT_EQ (pixelAt (image, 40, 27), Sqp_Vel_Slider::boxColour);
    EXPECT_EQ (pixelAt (image, 40, 28), 0xff000000u);
    EXPECT_EQ (pixelAt (image, 40, 30), Sqp_Vel_Slider::barColour);
    EXPECT_EQ (pixelAt (image, 40, 127), Sqp_Vel_Slider::frameColour);
}

TEST (SqpLanes, DraggingABarSetsTheVelocityWithinItsRange)
{
    struct Case
    {
        const char* what;
        int dy, velocity;
    };
    // One pixel is one unit, and y grows downwards, so a negative dy raises the value. From 90, 30
    // up gives 120; 200 either way is held at 127 or 0.
    const Case cases[] = {
        {"30 pixels up from 90", -30, 120},
        {"200 up", -200, 127},
        {"200 down", 200, 0},
        {"5 down", 5, 85},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SequencerRig rig;
        rig.load (SequenceImage (16).note (1, 6, 60, 90));
        auto& content = rig.open();
        // The lanes show and edit the selected track only, so the note's track has to be chosen
        // before its bar can be dragged.
        content.selectTrack (1);
        auto& bar = *content.getVelocityLane().getCell (6);
        const int id = SeqPolyModel::velocityId (1, 6);
        // Clears what was heard up to now, since the check after the drag expects this one edit
        // and nothing else.
        rig.nrpnHeard();
        mouseDown (bar, 10, 64);
        mouseDrag (bar, 10, 64, 10, (float)(64 + c.dy));
        mouseUp (bar, 10, 64, 10, (float)(64 + c.dy));
        EXPECT_EQ (rig.byte (id), c.velocity);
        EXPECT_EQ (rig.nrpnHeard(), (std::vector<std::pair<int, int>>{{nrpnOf (id), c.velocity}}));
        // The bar follows on the next turn of the message loop.
        dispatchPendingMessages();
        EXPECT_EQ (bar.shownVelocity, c.velocity);
        // A velocity of 0 is shown as an empty caption, not as "0".
        EXPECT_EQ (content.getVelocityCaptions().getCell (6)->text, c.velocity == 0 ? "" : juce::String (c.velocity));
    }
}

TEST (SqpLanes, AVelocityCaptionSwitchesItsNoteOffAndBackOn)
{
    SequencerRig rig;
    rig.load (SequenceImage (16).note (0, 2, 60, 100).note (0, 9, 64, 0));
    auto& content = rig.open();
    auto& caption = *content.getVelocityCaptions().getCell (2);
    const int id = SeqPolyModel::velocityId (0, 2);

    // Switching off sets only the velocity to 0. The note byte stays, so the second click can
    // bring the same note back. The caption changes at once, while the bar and the grid follow
    // after the pending messages.
    click (caption, 5, 5);
    EXPECT_EQ (rig.byte (id), 0);
    EXPECT_EQ (rig.byte (SeqPolyModel::noteId (0, 2)), 60);
    EXPECT_EQ (caption.text, "");
    dispatchPendingMessages();
    EXPECT_EQ (content.getVelocityLane().getCell (2)->shownVelocity, 0);
    EXPECT_FALSE (content.getGrid().getBlock (0, 2)->isVisible());

    click (caption, 5, 5);
    EXPECT_EQ (rig.byte (id), 100);
    EXPECT_EQ (caption.text, "100");
    dispatchPendingMessages();
    EXPECT_TRUE (content.getGrid().getBlock (0, 2)->isVisible());

    // A step that never held a note on this cell gets 100, its note byte kept.
    click (*content.getVelocityCaptions().getCell (9), 5, 5);
    EXPECT_EQ (rig.byte (SeqPolyModel::velocityId (0, 9)), 100);
    EXPECT_EQ (rig.byte (SeqPolyModel::noteId (0, 9)), 64);
}

TEST (SqpLanes, ATieCaptionTogglesTheTieOfItsStepButNotOfTheFirst)
{
    SequencerRig rig;
    rig.load (SequenceImage (16).note (0, 4, 60));
    auto& content = rig.open();
    auto& ties = content.getTieLane();
    const int tieByte = SeqPolyModel::tieId (0, 5);

    // The first step has no step before it that it could continue, so its tie byte must stay 0.
    click (*ties.getCell (0), 5, 5);
    EXPECT_EQ (rig.byte (SeqPolyModel::tieId (0, 0)), 0);

    click (*ties.getCell (5), 5, 5);
    // Ties are stored as one bit per step. Step 5 sets bit 5, so the byte becomes 32.
    EXPECT_EQ (rig.byte (tieByte), 1 << 5);
    dispatchPendingMessages();
    EXPECT_EQ (ties.getCell (5)->text, "ON");
    // The tied step joins the note before it.
    EXPECT_EQ (content.getGrid().getBlock (0, 4)->getWidth(), 58);
    // One tied step adds one step of 30 pixels: the block in the grid grows from 28 to 58, the bar
    // from 26 to 56.
    EXPECT_EQ (content.getVelocityLane().getCell (4)->getWidth(), 56);

    click (*ties.getCell (5), 5, 5);
    EXPECT_EQ (rig.byte (tieByte), 0);
    dispatchPendingMessages();
    EXPECT_EQ (ties.getCell (5)->text, "");
    EXPECT_EQ (content.getGrid().getBlock (0, 4)->getWidth(), 28);
}

TEST (SqpLanes, CellsBeyondTheSequenceHideInEveryLane)
{
    SequencerRig rig;
    rig.load (SequenceImage (16).note (0, 15, 60).note (0, 16, 60));
    // Taken before the window opens, so opening it must leave the data unchanged as well as the
    // clicks at the end.
    const auto before = rig.s.editBuffer();
    auto& content = rig.open();
    for (int step = 0; step < SeqPolyModel::numSteps; ++step)
    {
        SCOPED_TRACE (step);
        // With 16 steps, step 15 is the last one shown. Step 16 holds a note in the data but still
        // has to stay hidden.
        const bool inside = step < 16;
        EXPECT_EQ (content.getVelocityLane().getCell (step)->isVisible(), inside);
        EXPECT_EQ (content.getVelocityCaptions().getCell (step)->isVisible(), inside);
        EXPECT_EQ (content.getTieLane().getCell (step)->isVisible(), inside);
    }
    // And a click there changes nothing.
    click (*content.getTieLane().getCell (16), 5, 5);
    // Step 16 does have a note, so a click that was not ignored would change its velocity and show
    // up in the comparison.
    click (*content.getVelocityCaptions().getCell (16), 5, 5);
    EXPECT_EQ (rig.s.editBuffer(), before);
}

TEST (SqpLanes, TheSixthTrackShowsEmptyStepsAndIgnoresEveryEdit)
{
    SequencerRig rig;
    // Tracks count from 0, so this note is on the fifth track, with a tie on step 4. If the sixth
    // track were read from the fifth one's data, these steps would show it.
    rig.load (SequenceImage (16).note (4, 3, 60, 90, 1));
    auto& content = rig.open();
    click (content.getTrackButton (5), 5, 5);
    EXPECT_EQ (rig.model().selectedTrack[0], 5);
    EXPECT_EQ (content.getVelocityLane().getTrack(), 5);
    // Copied after the track was chosen, so that the comparison covers only the edits that follow.
    const auto before = rig.s.editBuffer();
    rig.nrpnHeard();

    for (int step = 0; step < 16; ++step)
    {
        EXPECT_TRUE (content.getVelocityLane().getCell (step)->isVisible());
        EXPECT_EQ (content.getVelocityLane().getCell (step)->shownVelocity, 0);
        EXPECT_EQ (content.getVelocityCaptions().getCell (step)->text, "");
        EXPECT_EQ (content.getTieLane().getCell (step)->text, "");
    }
    // The edits go to steps 3 and 4, just where the fifth track has its note and its tie. An edit
    // that landed on the wrong track would change the buffer.
    auto& bar = *content.getVelocityLane().getCell (3);
    mouseDown (bar, 5, 100);
    mouseDrag (bar, 5, 100, 5, 40);
    mouseUp (bar, 5, 100, 5, 40);
    click (*content.getVelocityCaptions().getCell (3), 5, 5);
    click (*content.getTieLane().getCell (4), 5, 5);
    dispatchPendingMessages();
    EXPECT_EQ (rig.s.editBuffer(), before);
    // No change may be sent out either, even though the bar was dragged and both captions were
    // clicked.
    EXPECT_TRUE (rig.nrpnHeard().empty());
    EXPECT_EQ (content.getVelocityCaptions().getCell (3)->text, "");
}

TEST (SqpLanes, ABarLowerThan127PixelsAndAContentNarrowerThanItsColumnsStillWork)
{
    SequencerRig rig;
    rig.load (SequenceImage (16).note (0, 1, 60, 90));
    auto& content = rig.open();

    // A bar cell of 100 pixels: one pixel a unit still, the bar cut at the top.
    auto& bar = *content.getVelocityLane().getCell (1);
    bar.setSize (26, 100);
    // 100 pixels are fewer than the 127 units, and a scale in whole pixels would come out as 0. It
    // has to stay at 1 for dragging to work.
    EXPECT_EQ (bar.pixelsPerUnit(), 1);
    auto image = paintComponent (bar);
    EXPECT_EQ (pixelAt (image, 10, 50), Sqp_Vel_Slider::barColour);
    mouseDown (bar, 5, 50);
    mouseDrag (bar, 5, 50, 5, 20);
    mouseUp (bar, 5, 50, 5, 20);
    // Dragging from y = 50 to y = 20 is 30 pixels up, so 90 becomes 120 just as in a cell of full
    // height.
    EXPECT_EQ (rig.byte (SeqPolyModel::velocityId (0, 1)), 120);
    dispatchPendingMessages(); // the refresh gives it its lane's height again
    bar.setSize (26, 3);       // the whole cell is bar and outline
    bar.shownVelocity = 127;
    image = paintComponent (bar);
    EXPECT_EQ (pixelAt (image, 10, 1), 0xff000000u);

    // Contents too small for the note column and a step: no grid, no
    // negative sizes, and everything still paints and scrolls.
    for (const auto& [w, h] : {std::pair{50, 50}, {95, 99}, {0, 0}, {1, 748}})
    {
        SCOPED_TRACE (juce::String (w) + " x " + juce::String (h));
        content.setSize (w, h);
        // A width of 0 means that not one step fits. Either side can cause it: 1 x 748 is high
        // enough but far too narrow.
        EXPECT_EQ (rig.model().stepAreaWidth, 0);
        EXPECT_GE (content.getStepBar().getWidth(), 0);
        EXPECT_TRUE (content.getGrid().gridImage.isValid());
        paintComponent (content);
        // Scrolling and zooming must also work without a step area, where any calculation that
        // divides by its size would fail.
        content.scrollTo (3, 60);
        content.setNoteZoom (8);
        content.setNoteZoom (0);
        paintComponent (content);
    }
    // The same content goes back to full size, which shows that it recovers from the small sizes:
    // 900 pixels are 30 steps of 30.
    content.setSize (1024, 748);
    EXPECT_EQ (rig.model().stepAreaWidth, 900);
}
} // namespace
} // namespace lane_tests
