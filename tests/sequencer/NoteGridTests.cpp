// The note grid: creating notes with the right click, auto-scroll requests
// while dragged, centring on a double click, and the dimmed steps beyond the
// sequence.
#include "SequencerTestSupport.h"
#include "controls/MenuRunner.h"

namespace note_grid_tests
{
namespace
{
using namespace vorlix::test;

// Takes the place of the window as the grid's listener and keeps the requests in the order they
// came, so a test can compare a whole gesture at once. Recording a request carries nothing out:
// after a scroll request the model's view is still where it was.
struct SurfaceLog : Surface_Listener
{
    void surfaceEdited() override { ++edited; }
    void noteOffsetChanged (int row) override { rows.push_back (row); }
    void stepOffsetChanged (int step) override { steps.push_back (step); }
    void autoScrollRequested (int direction, int interval) override { scrolls.emplace_back (direction, interval); }

    int edited = 0;
    std::vector<int> rows, steps;
    std::vector<std::pair<int, int>> scrolls;
};

// The grid alone on the rig's model, at the window's smallest size.
struct GridRig
{
    // Does by hand what the window would do before the grid is usable: the sequence must be loaded
    // and the step area's width set before the notes are laid out. The log joins last, so it holds
    // nothing from the setup. At 484 pixels and rows of 18 there are 26 whole rows and a partial
    // one.
    explicit GridRig (const SequenceImage& sequence)
    {
        rig.load (sequence);
        grid.setBounds (0, 0, 900, 484);
        rig.model().stepAreaWidth = 900;
        grid.renderGrid();
        grid.layoutNotes();
        grid.addListener (&log);
    }

    // Declared before the grid because the grid's initializer takes the rig's link. Members are
    // destroyed in reverse order, so the grid also goes before the model it draws from.
    SequencerRig rig;
    SqS_Surface_Control grid{&rig.link(), 0};
    SurfaceLog log;
};

// Answers the menus in turn with the ids given, then dismisses.
MenuRunner::Script answers (std::vector<int> ids, std::vector<juce::String>& texts)
{
    // The position is shared because a script may be copied and its call operator is const; with a
    // plain captured counter the lambda could not advance. The texts are held by reference, so the
    // caller's vector must outlive the script.
    auto next = std::make_shared<size_t> (0);
    return [ids = std::move (ids), next, &texts] (const juce::PopupMenu& menu, const juce::PopupMenu::Options&)
    {
        const auto items = MenuRunner::items (menu);
        // A menu of several items is recorded by its size, so an unexpected menu shows up as a
        // mismatch in the compared texts.
        texts.push_back (items.size() == 1 ? items[0].text
                                           : juce::String ("(" + juce::String ((int)items.size()) + " items)"));
        return *next < ids.size() ? ids[(*next)++] : 0;
    };
}

TEST (SqS_Surface_Control, ARightClickCreatesTheNoteOnTheFirstFreeTrackAfterAsking)
{
    const juce::String create = "Create note C5 on Step 5", unison = "Unison Mode ON - Create anyway?";
    struct Case
    {
        const char* what;
        SequenceImage sequence;
        int step;
        std::vector<int> answers;
        std::vector<juce::String> menus;
        int createdOn; // -1: nothing created
    };
    // Occupies step 4 on the first tracks with notes from 40 up. None of them is 60, so an
    // overwritten note would show in the comparison.
    const auto takenUpTo = [] (int tracks, bool unisonOn)
    {
        SequenceImage s (16);
        for (int t = 0; t < tracks; ++t)
            s.note (t, 4, 40 + t);
        s.unison (unisonOn);
        return s;
    };
    // A track counts as taken when a note starts at the step or is held over it. A note at step 2
    // with two ties covers steps 3 and 4, so with tracks 0 to 2 taken as well the new note goes to
    // track 4. The UNISON question comes second, and not when track 0 is free.
    const Case cases[] = {
        {"track 0 free", takenUpTo (0, false), 4, {1}, {create}, 0},
        {"track 0 taken", takenUpTo (1, false), 4, {1}, {create}, 1},
        {"track 0 tied from step 3", SequenceImage (16).note (0, 3, 50, 100, 1), 4, {1}, {create}, 1},
        {"tracks 0-2 taken, track 3 tied", takenUpTo (3, false).note (3, 2, 50, 100, 2), 4, {1}, {create}, 4},
        {"all five taken", takenUpTo (5, false), 4, {1}, {create}, -1},
        {"UNISON with track 0 free: no question", takenUpTo (0, true), 4, {1}, {create}, 0},
        {"UNISON, track 0 taken: asked and chosen", takenUpTo (1, true), 4, {1, 1}, {create, unison}, 1},
        {"UNISON question dismissed", takenUpTo (1, true), 4, {1, 0}, {create, unison}, -1},
        {"dismissed", takenUpTo (0, false), 4, {0}, {create}, -1},
        {"beyond the sequence: asked, nothing made", takenUpTo (0, false), 16, {1}, {"Create note C5 on Step 17"}, -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        GridRig g (c.sequence);
        const auto before = g.rig.s.editBuffer();
        std::vector<juce::String> texts;
        {
            MenuRunner::ScopedScript script (answers (c.answers, texts));
            g.grid.createNoteAt (c.step, 60);
        }
        EXPECT_EQ (texts, c.menus);
        const auto after = g.rig.s.editBuffer();
        for (int track = 0; track < SeqPolyModel::numTracks; ++track)
        {
            // The tracks that were not chosen are compared with their old bytes, so a note written
            // to a second track fails too. A created note's velocity byte is 228, which is 128 +
            // 100 and shows as velocity 100.
            const int note = SeqPolyModel::noteId (track, c.step), velocity = SeqPolyModel::velocityId (track, c.step);
            if (track == c.createdOn)
            {
                EXPECT_EQ (after[note], 60);
                EXPECT_EQ (after[velocity], 228);
            }
            else
            {
                EXPECT_EQ (after[note], before[note]) << track;
                EXPECT_EQ (after[velocity], before[velocity]) << track;
            }
        }
    }
}

TEST (SqS_Surface_Control, TheRightClickTakesStepAndNoteFromWhereItLands)
{
    GridRig g (SequenceImage (64));
    auto& model = g.rig.model();
    std::vector<juce::String> texts;
    // With no ids given, each menu is dismissed, so the clicks leave the sequence empty and the
    // texts alone tell where they landed.
    MenuRunner::ScopedScript script (answers ({}, texts));

    rightClick (g.grid, 3, 3); // the top-left cell, unscrolled
    model.stepScroll = 10;
    model.noteScroll = 48;
    // Column 35 / 30 = 1 plus the scroll of 10 is step index 11, named Step 12. The note is 127 -
    // 12 - 48 = 67, which is G5.
    rightClick (g.grid, 35, 18 * 12 + 2); // second column, row 12: note 127 - 12 - 48
    // Scrolled to the end, the partial row at the bottom lies below note 0.
    model.noteScroll = 128 - model.visibleRows();
    // The scroll is 128 - 26 = 102 here, so row 26 would be note 127 - 26 - 102 = -1. No menu
    // opens, which is why three clicks give two texts.
    rightClick (g.grid, 3, 18 * 26 + 2);
    EXPECT_EQ (texts, (std::vector<juce::String>{"Create note G10 on Step 1", "Create note G5 on Step 12"}));
    EXPECT_EQ (script.menusShown(), 2);
}

TEST (SqS_Surface_Control, DraggingAsksForFasterAutoScrollTheFartherItGoesAndTheReleaseStopsIt)
{
    struct Case
    {
        const char* what;
        int dx, dy;
        std::vector<std::pair<int, int>> requests;
    };
    // The interval is 400 ms divided by the whole cells crossed: 95 pixels are three columns, and
    // 400 / 3 gives 133. Movement across wins over movement up or down.
    const Case cases[] = {
        {"one column right", 30, 0, {{3, 400}}},
        {"two columns right", 61, 0, {{3, 200}}},
        {"three columns right", 95, 0, {{3, 133}}},
        {"one column left", -30, 0, {{4, 400}}},
        {"one row down: lower notes", 0, 18, {{1, 400}}},
        {"two rows up", 0, -36, {{2, 200}}},
        {"a row down and three columns right: only across", 90, 18, {{3, 133}}},
        {"less than a cell", 29, 17, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        GridRig g (SequenceImage (64));
        mouseDown (g.grid, 100, 200);
        mouseDrag (g.grid, 100, 200, (float)(100 + c.dx), (float)(200 + c.dy));
        // Compared before the release, which adds its own stop request of (0, 0) to the log.
        EXPECT_EQ (g.log.scrolls, c.requests);
        mouseUp (g.grid, 100, 200, (float)(100 + c.dx), (float)(200 + c.dy));
        // Must be an assertion that ends the test, since back() on an empty vector is undefined.
        ASSERT_FALSE (g.log.scrolls.empty());
        EXPECT_EQ (g.log.scrolls.back(), std::make_pair (0, 0));
    }

    // A release stops it also without a drag.
    GridRig g (SequenceImage (64));
    click (g.grid, 10, 10);
    EXPECT_EQ (g.log.scrolls, (std::vector<std::pair<int, int>>{{0, 0}}));
}

TEST (SqS_Surface_Control, ADoubleClickCentresTheViewOnTheFirstTracksNotes)
{
    // Track 0 spans 48 to 72 over steps 0-15; every step's note byte counts,
    // held or not, except a tied step's, and nothing past the sequence.
    SequenceImage sequence (16);
    // Gives each step of the sequence a note inside the expected range first, so the lowest and
    // highest notes come from the lines below and not from the image's initial bytes.
    for (int step = 0; step < 16; ++step)
        sequence.note (0, step, 60, 0);
    sequence.note (0, 0, 60).note (0, 3, 48).note (0, 7, 72, 100, 1).note (0, 11, 64, 0);
    // Set after the notes, because the loop has already written step 8. If the 5 counted, the
    // range would begin there instead of at 48.
    sequence.set (SeqPolyModel::noteId (0, 8), 5);   // tied: not counted
    sequence.set (SeqPolyModel::noteId (0, 20), 2);  // past 16 steps
    sequence.set (SeqPolyModel::noteId (1, 5), 100); // another track
    GridRig g (sequence);
    ASSERT_EQ (g.rig.model().visibleRows(), 26);

    doubleClick (g.grid, 50, 50);
    // The middle of 48 to 72 is 60, whose row is 127 - 60 = 67. Half of the 26 visible rows above
    // it gives a top row of 54.
    EXPECT_EQ (g.log.rows, (std::vector<int>{127 - 48 - 12 - 13}));
}

TEST (SqS_Surface_Control, StepsBeyondTheSequenceAreDimmedAndRowsFollowTheView)
{
    GridRig g (SequenceImage (16));
    auto image = paintComponent (g.grid);
    const int y = 18 * 10 + 9; // the middle of row 10: note 117, a white key
    EXPECT_EQ (pixelAt (image, 15 * 30 + 10, y), SqS_Surface_Control::whiteKeyRowColour);
    // The dimmed steps: the row's colour under the translucent black.
    const auto dimmed = juce::Colour (SqS_Surface_Control::whiteKeyRowColour)
                            .overlaidWith (juce::Colour (SqS_Surface_Control::dimColour));
    // Allows for rounding in the blend, which need not match between the painted image and the
    // colour computed here.
    const auto near = [] (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) <= 2 && std::abs (a.getGreen() - b.getGreen()) <= 2 &&
               std::abs (a.getBlue() - b.getBlue()) <= 2;
    };
    EXPECT_TRUE (near (image.getPixelAt (16 * 30 + 10, y), dimmed));
    // The last pixel column, to show that the dimming reaches the grid's right edge and not just
    // the first step past the end.
    EXPECT_TRUE (near (image.getPixelAt (899, y), dimmed));

    // The rows scroll with the view: row 0 shows note 117, then 116.
    g.rig.model().noteScroll = 10;
    image = paintComponent (g.grid);
    EXPECT_EQ (pixelAt (image, 10, 9), SqS_Surface_Control::whiteKeyRowColour);
    g.rig.model().noteScroll = 11;
    image = paintComponent (g.grid);
    EXPECT_EQ (pixelAt (image, 10, 9), SqS_Surface_Control::blackKeyRowColour);
}
} // namespace
} // namespace note_grid_tests
