// The note blocks of the sequencer window: what they show, and the pitch,
// length, delete and audition gestures, checked in the edit buffer and on
// the simulator's side of the cable.
#include "SequencerTestSupport.h"
#include "controls/MenuRunner.h"

namespace note_block_tests
{
namespace
{
using namespace vorlix::test;

constexpr int rowHeight = 18; // the model's row height at start
constexpr int firstNote = 79; // the top row's note with the view at note offset 48
constexpr int stepWidth = 30;

Note_Cnt& blockOf (SeqEditCon& content, int track, int step)
{
    return *content.getGrid().getBlock (track, step);
}

// The y of a note's row in the grid, with the view at note offset 48.
int rowY (int note)
{
    return (firstNote - note) * rowHeight;
}

TEST (Note_Cnt, ItsColourRisesInRedWithTheVelocity)
{
    struct Case
    {
        int velocity;
        juce::uint32 colour;
    };
    const Case cases[] = {{0, 0xff80403f}, {1, 0xff81403c}, {64, 0xffc01f9f}, {100, 0xffe40d45}, {127, 0xffff0001}};

    SequencerRig rig;
    SequenceImage sequence (16);
    for (int i = 0; i < (int)std::size (cases); ++i)
        sequence.note (0, 2 * i + 1, 60, cases[i].velocity);
    rig.load (sequence);
    auto& content = rig.open();
    for (int i = 0; i < (int)std::size (cases); ++i)
    {
        SCOPED_TRACE (cases[i].velocity);
        EXPECT_EQ (Note_Cnt::colourOfVelocity (cases[i].velocity), cases[i].colour);
        auto& block = blockOf (content, 0, 2 * i + 1);
        // Velocity 0 is no note: that block hides; painted, it would show the colour.
        EXPECT_EQ (block.isVisible(), cases[i].velocity > 0);
        block.velocity = cases[i].velocity;
        const auto image = paintComponent (block);
        EXPECT_EQ (pixelAt (image, 10, 8), cases[i].colour);
        EXPECT_EQ (pixelAt (image, 0, 0), Note_Cnt::frameColour);
    }
}

TEST (Note_Cnt, ShowsOnlyWhereANoteStartsAndSpansItsTiedSteps)
{
    SequencerRig rig;
    rig.load (SequenceImage (16)
                  .note (0, 0, 60)
                  .note (0, 2, 62, 100, 2) // tied over steps 3 and 4
                  .note (1, 5, 64, 0x80)   // deleted
                  .note (1, 6, 64, 0)      // never a note
                  .note (1, 7, 64, 1)      // the softest note
                  .note (2, 8, 64, 228)    // a new note: velocity 100
                  .note (0, 9, 120)        // above the view
                  .note (0, 20, 60));      // beyond 16 steps
    auto& content = rig.open();

    struct Case
    {
        int track, step;
        bool shown;
        int x, y, width;
    };
    const Case cases[] = {
        {0, 0, true, 0, rowY (60) + 1, 28},
        {0, 2, true, 60, rowY (62) + 1, 88},
        {0, 3, false, 0, 0, 0},
        {0, 4, false, 0, 0, 0},
        {1, 5, false, 0, 0, 0},
        {1, 6, false, 0, 0, 0},
        {1, 7, true, 210, rowY (64) + 1, 28},
        {2, 8, true, 240, rowY (64) + 1, 28},
        {0, 9, false, 0, 0, 0},
        {0, 20, false, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.track) + "/" + juce::String (c.step));
        auto& block = blockOf (content, c.track, c.step);
        ASSERT_EQ (block.isVisible(), c.shown);
        if (!c.shown)
            continue;
        EXPECT_EQ (block.getBounds(), juce::Rectangle<int> (c.x, c.y, c.width, rowHeight - 2));
    }
    EXPECT_EQ (blockOf (content, 1, 7).velocity, 1);
    EXPECT_EQ (blockOf (content, 2, 8).velocity, 100);
    // The sixth track has no data and no blocks.
    EXPECT_EQ (content.getGrid().getBlock (5, 0), nullptr);
}

TEST (Note_Cnt, APressOnItsRightThirdDragsTheLengthAndElsewhereThePitch)
{
    SequencerRig rig;
    rig.load (SequenceImage (16).note (0, 2, 60));
    auto& content = rig.open();
    auto& block = blockOf (content, 0, 2); // 28 wide: the right end from x 18
    for (const auto& [x, length] : {std::pair{17, false}, {18, true}, {0, false}, {27, true}})
    {
        SCOPED_TRACE (x);
        EXPECT_EQ (block.isOnRightEnd (x), length);
        mouseMove (block, (float)x, 5);
        EXPECT_EQ (block.getMouseCursor() == content.getGrid().handCursor, !length);
        mouseDown (block, (float)x, 5);
        EXPECT_EQ (block.lengthDrag, length);
        EXPECT_EQ (block.pitchDrag, !length);
        mouseUp (block, (float)x, 5, (float)x, 5);
    }
}

TEST (Note_Cnt, APitchDragAnnouncesItsOwnStepsNoteOncePerRowAndTheBlockFollows)
{
    SequencerRig rig;
    rig.load (SequenceImage (16).note (1, 9, 60));
    auto& content = rig.open();
    auto& block = blockOf (content, 1, 9);
    const int id = 313 + 128 + 9;
    rig.nrpnHeard();

    mouseDown (block, 5, 5);
    mouseDrag (block, 5, 5, 5, 5 + rowHeight);     // a row down
    mouseDrag (block, 5, 5, 5, 5 + rowHeight + 5); // the same row: nothing new
    mouseDrag (block, 5, 5, 5, 5 - 2 * rowHeight); // two rows up from the press
    mouseUp (block, 5, 5, 5, 5 - 2 * rowHeight);
    EXPECT_EQ (rig.nrpnHeard(), (std::vector<std::pair<int, int>>{{nrpnOf (id), 59}, {nrpnOf (id), 62}}));
    EXPECT_EQ (rig.byte (id), 62);

    // The edit refreshes the block on the next turn of the message loop.
    dispatchPendingMessages();
    EXPECT_EQ (block.getY(), rowY (62) + 1);

    // Dragged far above the grid the note stops at 120.
    mouseDown (block, 5, 5);
    mouseDrag (block, 5, 5, 5, -2000);
    mouseUp (block, 5, 5, 5, -2000);
    EXPECT_EQ (rig.byte (id), 120);
    dispatchPendingMessages();
    EXPECT_FALSE (block.isVisible()); // above the view
}

TEST (Note_Cnt, ALengthDragTiesUpToThePointerAndStopsBeforeTheNextNote)
{
    struct Case
    {
        const char* what;
        int length;
        std::vector<int> dragCells; // pointer cells from the block's start, in order
        std::vector<int> tiedAfterRelease;
        std::vector<int> tiedAfterLastDrag;
    };
    const Case cases[] = {
        // Step 8 is the next note's own tie throughout.
        {"two cells right: the next step only", 16, {2}, {3, 8}, {3, 8}},
        {"the pointer in the next cell: unchanged", 16, {1}, {8}, {8}},
        {"five steps, then two: one tie stays", 16, {5, 2}, {3, 8}, {3, 5, 6, 8}},
        {"up to the next note at step 7, not over it", 16, {9}, {3, 4, 5, 6, 8}, {3, 4, 5, 6, 8}},
        {"no tie past the sequence", 5, {6}, {3, 4, 8}, {3, 4, 8}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SequencerRig rig;
        // A one-step note at step 2 and the next one at 7, held over step 8.
        rig.load (SequenceImage (c.length).note (0, 2, 60).note (0, 7, 64, 100, 1));
        auto& content = rig.open();
        auto& block = blockOf (content, 0, 2);
        const auto tiedSteps = [&]
        {
            std::vector<int> tied;
            for (int step = 0; step < SeqPolyModel::numSteps; ++step)
                if (rig.model().stepIsTied (0, step))
                    tied.push_back (step);
            return tied;
        };

        const float pressX = 20.0f; // the right end
        mouseDown (block, pressX, 5);
        for (const int cells : c.dragCells)
            mouseDrag (block, pressX, 5, (float)(cells * stepWidth + 5), 5);
        EXPECT_EQ (tiedSteps(), c.tiedAfterLastDrag);
        const float lastX = (float)(c.dragCells.back() * stepWidth + 5);
        mouseUp (block, pressX, 5, lastX, 5);
        EXPECT_EQ (tiedSteps(), c.tiedAfterRelease);
        // The next note keeps its start and its own tie.
        if (c.length == 16)
        {
            EXPECT_TRUE (rig.model().stepHasNote (0, 7));
            dispatchPendingMessages();
            EXPECT_TRUE (blockOf (content, 0, 7).isVisible());
        }
    }
}

TEST (Note_Cnt, ARightClickDeletesTheNoteOnceChosen)
{
    SequencerRig rig;
    rig.load (SequenceImage (16).note (1, 3, 60).note (0, 0, 48));
    auto& content = rig.open();
    auto& block = blockOf (content, 1, 3);
    const int velocityId = 377 + 128 + 3;
    rig.nrpnHeard();

    {
        MenuRunner::ScopedScript dismiss (MenuRunner::answer (0));
        rightClick (block, 5, 5);
        ASSERT_EQ (dismiss.menusShown(), 1);
        ASSERT_EQ (dismiss.lastItems().size(), 1u);
        EXPECT_EQ (dismiss.lastItems()[0].text, "Delete note C5 on Step 4");
        EXPECT_EQ (dismiss.lastItems()[0].id, 1);
    }
    EXPECT_EQ (rig.byte (velocityId), 100);

    {
        MenuRunner::ScopedScript choose (MenuRunner::answer (1));
        rightClick (block, 5, 5);
    }
    EXPECT_EQ (rig.byte (velocityId), 0x80);
    EXPECT_EQ (rig.byte (313 + 128 + 3), 60);
    EXPECT_EQ (rig.nrpnHeard(), (std::vector<std::pair<int, int>>{{nrpnOf (velocityId), 128}}));
    dispatchPendingMessages();
    EXPECT_FALSE (block.isVisible());

    // The first note of the first track is not offered.
    MenuRunner::ScopedScript choose (MenuRunner::answer (1));
    rightClick (blockOf (content, 0, 0), 5, 5);
    EXPECT_EQ (choose.menusShown(), 0);
    EXPECT_EQ (rig.byte (377), 100);
}

TEST (Note_Cnt, APressOnAnotherTracksNoteSelectsThatTrack)
{
    SequencerRig rig;
    rig.load (SequenceImage (16).note (2, 4, 60).note (0, 4, 64));
    auto& content = rig.open();
    ASSERT_EQ (rig.model().selectedTrack[0], 0);

    auto& block = blockOf (content, 2, 4);
    mouseDown (block, 5, 5);
    mouseDrag (block, 5, 5, 5, 6); // the start of a drag
    EXPECT_EQ (rig.model().selectedTrack[0], 2);
    EXPECT_EQ (content.getVelocityLane().getTrack(), 2);
    EXPECT_EQ (content.getTieLane().getTrack(), 2);
    for (int track = 0; track < SeqEditCon::numTrackButtons; ++track)
        EXPECT_EQ (content.getTrackButton (track).getToggleState(), track == 2) << track;
    mouseUp (block, 5, 5, 5, 6);
}

TEST (Note_Cnt, PlaySelectedNotesSoundsThePressedNoteAndLeavesNothingSounding)
{
    SequencerRig rig;
    rig.load (SequenceImage (16).note (0, 3, 60, 228).note (0, 5, 67, 90));
    auto& content = rig.open();
    content.getCheckBox().mouseDown (mouseEvent (content.getCheckBox(), {10, 10}));
    ASSERT_TRUE (rig.model().playSelectedNotes);
    using Notes = std::vector<std::pair<int, int>>;
    const auto sounding = [&]
    {
        rig.s.sentToSynthesizer();
        return rig.s.sim.soundingNotes();
    };

    auto& block = blockOf (content, 0, 3);
    mouseDown (block, 5, 5);
    EXPECT_EQ (sounding(), (Notes{{1, 60}}));
    mouseDrag (block, 5, 5, 5, 5 + rowHeight); // the note moves to 59; silent meanwhile
    EXPECT_EQ (sounding(), Notes{});
    mouseDrag (block, 5, 5, 5, 5 + rowHeight + 2); // the new note sounds
    EXPECT_EQ (sounding(), (Notes{{1, 59}}));
    mouseUp (block, 5, 5, 5, 5 + rowHeight + 2);
    EXPECT_EQ (sounding(), Notes{});

    // A length drag sounds too, and the release silences it.
    auto& other = blockOf (content, 0, 5);
    mouseDown (other, 25, 5);
    EXPECT_EQ (sounding(), (Notes{{1, 67}}));
    mouseUp (other, 25, 5, 25, 5);
    EXPECT_EQ (sounding(), Notes{});

    // The window closing while a note is held.
    mouseDown (other, 5, 5);
    EXPECT_EQ (sounding(), (Notes{{1, 67}}));
    rig.content.reset();
    EXPECT_EQ (sounding(), Notes{});
}
} // namespace
} // namespace note_block_tests
